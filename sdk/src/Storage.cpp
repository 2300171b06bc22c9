/*
 * Resolves the simulator's folders (library, configuration, per-user state, transport-layer
 * modules) and provides the file helpers that the camera storage builds on. Whole files are
 * written under a hidden temporary name beside the target and then renamed over it. Names are
 * escaped so each fits in a single path component. CameraStorage lays out one camera's flash as
 * <state>/cameras/<encoded id>/files/<encoded entry>/<stored name>, with blobs, the factory marker
 * and the lock file directly in the camera folder. It also counts the changes it makes to the
 * files, so callers can tell when totals they worked out earlier are out of date.
 */
#include "Storage.h"

#include <tinyxml.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kstsim {

namespace {

bool isDir(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A bare name yields "." and a top-level path yields "/". Both always exist, so the recursion in
// MakeDirs always stops; "/a/b" yields "/a".
std::string parentDir(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Drops a namespace prefix, so "ns:CtiPaths" and "CtiPaths" match alike.
std::string localName(const std::string& tag) {
    const auto colon = tag.find_last_of(':');
    return colon == std::string::npos ? tag : tag.substr(colon + 1);
}

// Walks every element of the tree. A Path element counts only when some ancestor is named CtiPaths
// (compared without case), which `inside` carries down the recursion.
void collectPaths(const TiXmlElement* e, bool inside, std::vector<std::string>& out) {
    for (; e; e = e->NextSiblingElement()) {
        const std::string name = localName(e->ValueStr());
        const bool isCti = strcasecmp(name.c_str(), "CtiPaths") == 0;
        if (inside && strcasecmp(name.c_str(), "Path") == 0 && e->GetText()) {
            std::string text = e->GetText();
            // Surrounding whitespace is trimmed and blank texts are dropped, so every collected
            // text has a first character.
            text.erase(0, text.find_first_not_of(" \t\r\n"));
            text.erase(text.find_last_not_of(" \t\r\n") + 1);
            if (!text.empty()) out.push_back(text);
        }
        collectPaths(e->FirstChildElement(), inside || isCti, out);
    }
}

}  // namespace

std::string LibraryDir() {
    Dl_info info;
    // The address of this function locates the shared object that contains it, so the folder is
    // the library's own and not the calling program's.
    if (dladdr(reinterpret_cast<void*>(&LibraryDir), &info) && info.dli_fname) {
        char resolved[PATH_MAX];
        // Symbolic links are resolved where possible, so a linked library still finds KstC.xml in
        // its real folder.
        if (realpath(info.dli_fname, resolved)) return parentDir(resolved);
        return parentDir(info.dli_fname);
    }
    return ".";
}

std::string DefaultConfigDir() { return LibraryDir() + "/" KSTSIM_SET_DIRNAME; }

std::string ConfigDirFromEnvironment() {
    const char* env = std::getenv("KST_SIM_CONFIG_DIR");
    if (env && *env) return env;
    return DefaultConfigDir();
}

std::string StateDirFromEnvironment() {
    const char* env = std::getenv("KST_SIM_STATE_DIR");
    if (env && *env) return env;
    const char* xdg = std::getenv("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME is ignored. With HOME also unset or empty, the state lives under
    // /tmp/.local/state/kstsim.
    if (xdg && *xdg && xdg[0] == '/') return std::string(xdg) + "/kstsim";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.local/state/kstsim";
}

std::vector<std::string> CtiFolders() {
    const std::string libDir = LibraryDir();
    const std::string root = parentDir(libDir);
    std::vector<std::string> texts;
    TiXmlDocument doc;
    if (doc.LoadFile((libDir + "/KstC.xml").c_str())) collectPaths(doc.RootElement(), false, texts);
    std::vector<std::string> folders;
    for (const auto& t : texts) {
        // Absolute texts are kept as given. Relative ones are tried against the library's parent
        // folder, then the library folder, and are dropped when neither holds such a folder.
        if (t[0] == '/') folders.push_back(t);
        else if (isDir(root + "/" + t)) folders.push_back(root + "/" + t);
        else if (isDir(libDir + "/" + t)) folders.push_back(libDir + "/" + t);
    }
    // The list is never empty, which FindCti relies on when it takes the first folder.
    if (folders.empty()) folders.push_back(root + "/cti");
    return folders;
}

std::string FindCti(const std::string& fileName) {
    if (fileName.empty()) return std::string();
    const auto folders = CtiFolders();
    for (const auto& f : folders) {
        const std::string path = f + "/" + fileName;
        if (::access(path.c_str(), F_OK) == 0) return path;
    }
    // When no folder holds the file, the path it would have in the first folder is still returned.
    return folders.front() + "/" + fileName;
}

bool MakeDirs(const std::string& path) {
    if (path.empty() || isDir(path)) return true;
    if (!MakeDirs(parentDir(path))) return false;
    // EEXIST is accepted in case the folder appeared in between; new folders are private to the
    // user.
    return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::vector<uint8_t> out;
    struct stat st;
    if (::fstat(fileno(f), &st) == 0 && st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    // `bytes` is replaced only on success and is otherwise left as it was.
    if (ok) bytes.swap(out);
    return ok;
}

bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes, uint64_t zeros) {
    return WriteWholeFile(path, bytes.data(), bytes.size(), zeros);
}

bool WriteWholeFile(const std::string& path, const uint8_t* bytes, size_t size, uint64_t zeros) {
    if (!MakeDirs(parentDir(path))) return false;
    // Hidden beside the target (stored names never begin with a dot), and short, so that a target
    // name of the longest length still leaves room for it.
    static std::atomic<unsigned> counter{0};
    const auto slash = path.find_last_of('/');
    // A process id plus a per-process counter keeps concurrent writers apart. For "/s/a.bin" in
    // process 42, the first name is "/s/.tmp42-0".
    const std::string tmp = path.substr(0, slash + 1) + ".tmp" + std::to_string(::getpid()) + "-" +
                            std::to_string(counter.fetch_add(1));
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return false;
    bool ok = size == 0 || std::fwrite(bytes, 1, size, f) == size;
    // Trailing zeros (a factory map's words) as a hole: nothing of them is written or held.
    if (ok && zeros > 0)
        ok = std::fflush(f) == 0 && ::ftruncate(::fileno(f), static_cast<off_t>(size + zeros)) == 0;
    // Closing is checked too, since buffered data can fail to reach the file only then.
    ok = (std::fclose(f) == 0) && ok;
    // The rename replaces the target in one step. Any failure before it leaves the old target in
    // place and deletes the temporary file.
    if (ok) ok = std::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) std::remove(tmp.c_str());
    return ok;
}

bool RemoveTree(const std::string& path) {
    DIR* d = ::opendir(path.c_str());
    // A path that is not a folder is removed as a file; a path that does not exist counts as
    // removed.
    if (!d) return std::remove(path.c_str()) == 0 || errno == ENOENT;
    while (dirent* e = ::readdir(d)) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
        // Failures below are not reported directly. They show through the final rmdir, which fails
        // while anything remains in the folder.
        RemoveTree(path + "/" + e->d_name);
    }
    ::closedir(d);
    return ::rmdir(path.c_str()) == 0;
}

std::string EncodeName(const std::string& name) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        // A dot is plain except in first place, so no encoded name starts with a dot and none can
        // be confused with ".", ".." or the temporary files. "a b.txt" becomes "a%20b.txt".
        const bool plain = std::isalnum(c) || c == '_' || c == '-' || (c == '.' && i > 0);
        if (plain) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    // The empty name becomes "%", which no other name encodes to, since every other '%' is
    // followed by two hex digits; DecodeName maps it back.
    return out.empty() ? std::string("%") : out;
}

std::string StoredName(const std::string& name) {
    std::string out = EncodeName(name);
    if (out.size() <= kMaxNameBytes) return out;
    // Too long escaped: only what one path component cannot hold is escaped, so that every name
    // of up to 255 bytes without "/" or "%" is stored as written.
    static const char* hex = "0123456789abcdef";
    out.clear();
    for (size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        // A 200-byte name of spaces would be 600 bytes escaped, so it is kept here with its spaces
        // as written. Since '%' itself is always escaped, every '%' in either form starts an
        // escape.
        if (c == '/' || c == '%' || c == 0 || (c == '.' && i == 0)) {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

std::string DecodeName(const std::string& name) {
    if (name == "%") return std::string();
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        // A '%' without two characters after it is kept as written; otherwise the two characters
        // are read as hex.
        if (name[i] == '%' && i + 2 < name.size()) {
            out.push_back(static_cast<char>(std::strtol(name.substr(i + 1, 2).c_str(), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(name[i]);
        }
    }
    return out;
}

CameraStorage::~CameraStorage() { unlock(); }

void CameraStorage::setRoot(const std::string& stateDir, const std::string& cameraId) {
    m_root = stateDir + "/cameras/" + EncodeName(cameraId);
}

void CameraStorage::ensureFactory(const ModelDef& model) {
    ++m_changes;  // the folder may just have been emptied
    const std::string marker = m_root + "/factory";
    // The marker is written after the factory files, so they are written only once. If a run stops
    // before the marker exists, they are written again next time. Write errors are not reported.
    if (::access(marker.c_str(), F_OK) == 0) return;
    MakeDirs(m_root);
    for (const auto& entry : model.files)
        for (const auto& file : entry.factory) WriteWholeFile(filePath(entry.entry, file.name), file.bytes, file.zeros);
    const std::string text = model.model + "\n";
    WriteWholeFile(marker, std::vector<uint8_t>(text.begin(), text.end()));
}

std::string CameraStorage::filePath(const std::string& entry, const std::string& name) const {
    // The entry is always fully escaped, while the file name goes through StoredName, so long file
    // names still fit one component.
    return m_root + "/files/" + EncodeName(entry) + "/" + StoredName(name);
}

bool CameraStorage::exists(const std::string& entry, const std::string& name) const {
    struct stat st;
    return ::stat(filePath(entry, name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int64_t CameraStorage::size(const std::string& entry, const std::string& name) const {
    struct stat st;
    // A missing file gives -1. A file with trailing zeros held as a hole reports its full logical
    // size.
    if (::stat(filePath(entry, name).c_str(), &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

bool CameraStorage::read(const std::string& entry, const std::string& name, std::vector<uint8_t>& bytes) const {
    return ReadWholeFile(filePath(entry, name), bytes);
}

bool CameraStorage::open(const std::string& entry, const std::string& name, StoredFileReader& reader) const {
    return reader.open(filePath(entry, name));
}

bool CameraStorage::write(const std::string& entry, const std::string& name, const std::vector<uint8_t>& bytes) {
    return write(entry, name, bytes.data(), bytes.size());
}

bool CameraStorage::write(const std::string& entry, const std::string& name, const uint8_t* bytes, size_t size) {
    ++m_changes;
    return WriteWholeFile(filePath(entry, name), bytes, size);
}

bool CameraStorage::remove(const std::string& entry, const std::string& name) {
    ++m_changes;
    return std::remove(filePath(entry, name).c_str()) == 0;
}

std::vector<std::string> CameraStorage::names(const std::string& entry) const {
    std::vector<std::string> out;
    DIR* d = ::opendir((m_root + "/files/" + EncodeName(entry)).c_str());
    if (!d) return out;
    while (dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        // Dot-prefixed entries are skipped: ".", ".." and temporary files of writes in progress,
        // since no stored name starts with a dot. Names come back decoded and sorted.
        if (n.empty() || n[0] == '.') continue;
        out.push_back(DecodeName(n));
    }
    ::closedir(d);
    std::sort(out.begin(), out.end());
    return out;
}

uint64_t CameraStorage::usedBytes() const {
    uint64_t total = 0;
    const std::string files = m_root + "/files";
    DIR* d = ::opendir(files.c_str());
    if (!d) return 0;
    while (dirent* e = ::readdir(d)) {
        // Sums the logical sizes of the regular files in every entry folder. Hidden temporary
        // files are left out, and a missing files folder gives 0.
        if (e->d_name[0] == '.') continue;
        const std::string sub = files + "/" + e->d_name;
        DIR* s = ::opendir(sub.c_str());
        if (!s) continue;
        while (dirent* f = ::readdir(s)) {
            struct stat st;
            if (f->d_name[0] != '.' && ::stat((sub + "/" + f->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
                total += static_cast<uint64_t>(st.st_size);
        }
        ::closedir(s);
    }
    ::closedir(d);
    return total;
}

bool CameraStorage::readBlob(const std::string& name, std::vector<uint8_t>& bytes) const {
    // Blobs sit directly in the camera folder, outside files/. They are neither listed nor counted
    // in usedBytes, and writing one leaves the change count as it is.
    return ReadWholeFile(m_root + "/" + name, bytes);
}

bool CameraStorage::writeBlob(const std::string& name, const std::vector<uint8_t>& bytes) {
    return WriteWholeFile(m_root + "/" + name, bytes);
}

bool CameraStorage::lock() {
    // Holding the lock already counts as success, so repeated calls keep a single descriptor.
    if (m_lockFd >= 0) return true;
    if (!MakeDirs(m_root)) return false;
    // The lock file is created when needed and never removed. The lock lives on the open
    // descriptor, which child processes do not inherit.
    int fd = ::open((m_root + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // Non-blocking: a lock held by another process fails at once instead of waiting.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_lockFd = fd;
    return true;
}

void CameraStorage::unlock() {
    if (m_lockFd >= 0) {
        ::flock(m_lockFd, LOCK_UN);
        ::close(m_lockFd);
        m_lockFd = -1;
    }
}

bool CameraStorage::lockedElsewhere() const {
    int fd = ::open((m_root + "/lock").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // A shared lock can coexist with other shared ones, so only an exclusive holder makes this
    // busy. Any lock taken here ends when the descriptor closes.
    const bool busy = ::flock(fd, LOCK_SH | LOCK_NB) != 0;
    ::close(fd);
    return busy;
}

}  // namespace kstsim
