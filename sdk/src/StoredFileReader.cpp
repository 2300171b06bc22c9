/*
 * Holds one read-only descriptor of a stored file together with its size at open time. The reader
 * can be moved but not copied, so exactly one owner closes each descriptor.
 */
#include "StoredFileReader.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace kstsim {

StoredFileReader::~StoredFileReader() {
    if (m_fd >= 0) ::close(m_fd);
}

StoredFileReader::StoredFileReader(StoredFileReader&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_size(std::exchange(other.m_size, 0)) {}

StoredFileReader& StoredFileReader::operator=(StoredFileReader&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

bool StoredFileReader::open(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    *this = StoredFileReader();
    m_fd = fd;
    m_size = static_cast<uint64_t>(st.st_size);
    return true;
}

bool StoredFileReader::read(uint64_t offset, uint64_t n, std::vector<uint8_t>& bytes) const {
    // Reads are clamped to the size at open. An offset at or past that size gives no bytes and
    // success, as does a reader never opened.
    const uint64_t take = offset < m_size ? std::min(n, m_size - offset) : 0;
    bytes.resize(static_cast<size_t>(take));
    uint64_t done = 0;
    while (done < take) {
        const ssize_t got = ::pread(m_fd, bytes.data() + done, static_cast<size_t>(take - done),
                                    static_cast<off_t>(offset + done));
        // Interrupted reads are retried. An error or an early end of file returns false.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += static_cast<uint64_t>(got);
    }
    return true;
}

}  // namespace kstsim
