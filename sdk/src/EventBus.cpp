#include "EventBus.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kstsim {

namespace {

const char kPrefix[] = "events.";

// Holds "events.lock" exclusively: writers, segment changes and deletions take turns.
class BusLock {
public:
    explicit BusLock(const std::string& dir) {
        m_fd = ::open((dir + "/events.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0) return;
        while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~BusLock() {
        if (m_fd >= 0) ::close(m_fd);  // releases the lock
    }
    BusLock(const BusLock&) = delete;
    BusLock& operator=(const BusLock&) = delete;

private:
    int m_fd = -1;
};

std::vector<uint64_t> segmentsIn(const std::string& dir) {
    std::vector<uint64_t> out;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return out;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.compare(0, sizeof kPrefix - 1, kPrefix) != 0 || name.size() == sizeof kPrefix - 1) continue;
        const std::string digits = name.substr(sizeof kPrefix - 1);
        if (digits.find_first_not_of("0123456789") != std::string::npos) continue;
        out.push_back(std::strtoull(digits.c_str(), nullptr, 10));
    }
    ::closedir(d);
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

std::string EventBus::segmentPath(uint64_t n) const { return m_dir + "/" + kPrefix + std::to_string(n); }

uint64_t EventBus::newestSegment() const {
    const std::vector<uint64_t> all = segmentsIn(m_dir);
    return all.empty() ? 0 : all.back();
}

void EventBus::open(const std::string& stateDir) {
    close();
    m_dir = stateDir;
    BusLock lock(m_dir);
    ::unlink((m_dir + "/events").c_str());  // the single, never trimmed file of earlier versions
    uint64_t newest = newestSegment();
    if (newest == 0) {
        newest = 1;
        const int fd = ::open(segmentPath(newest).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) ::close(fd);
    }
    if (!follow(newest)) return;
    struct stat st;
    m_offset = ::fstat(m_fd, &st) == 0 ? static_cast<long long>(st.st_size) : 0;
}

void EventBus::close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_segment = 0;
    m_offset = 0;
    m_partial.clear();
}

bool EventBus::follow(uint64_t n) {
    const int fd = ::open(segmentPath(n).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    while (::flock(fd, LOCK_SH) != 0 && errno == EINTR) {
    }
    // The old segment is released only now, so no writer deletes the new one meanwhile: it
    // deletes segments in order and stops at the first one that someone holds.
    if (m_fd >= 0) ::close(m_fd);
    m_fd = fd;
    m_segment = n;
    m_offset = 0;
    return true;
}

void EventBus::post(const std::string& line) {
    if (m_dir.empty()) return;
    BusLock lock(m_dir);
    const uint64_t newest = std::max<uint64_t>(1, newestSegment());
    const int fd = ::open(segmentPath(newest).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const std::string text = line + "\n";
    if (::write(fd, text.data(), text.size()) < 0) {
        // Nothing to do: other processes simply miss this note.
    }
    struct stat st;
    const bool full = ::fstat(fd, &st) == 0 && st.st_size >= kSegmentLimit;
    ::close(fd);
    if (!full) return;
    const int next = ::open(segmentPath(newest + 1).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (next < 0) return;
    ::close(next);
    prune(newest + 1);
}

void EventBus::prune(uint64_t newest) const {
    for (uint64_t n : segmentsIn(m_dir)) {
        if (n >= newest) break;
        const std::string path = segmentPath(n);
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        const bool unread = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
        if (!unread) ::unlink(path.c_str());
        ::close(fd);
        // A reader still in this segment will go on to the next ones: keep them.
        if (unread) break;
    }
}

void EventBus::readToEnd(std::string& out) {
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::pread(m_fd, buffer, sizeof buffer, m_offset);
        if (n <= 0) break;
        m_partial.append(buffer, static_cast<size_t>(n));
        m_offset += n;
    }
    const size_t end = m_partial.find_last_of('\n');
    if (end == std::string::npos) return;
    out.append(m_partial, 0, end + 1);
    m_partial.erase(0, end + 1);
}

std::string EventBus::take() {
    std::string out;
    if (m_fd < 0) {
        if (!m_dir.empty()) open(m_dir);
        return out;
    }
    for (;;) {
        readToEnd(out);
        const uint64_t newest = newestSegment();
        if (newest <= m_segment) break;
        // The next segment exists, so this one is complete: read what came since, then move on.
        readToEnd(out);
        m_partial.clear();
        uint64_t next = m_segment + 1;
        while (next <= newest && !follow(next)) ++next;  // a gap: nothing can be read from it
        if (next > newest) break;
    }
    return out;
}

}  // namespace kstsim
