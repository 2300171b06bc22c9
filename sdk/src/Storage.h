#pragma once
// Where the simulator keeps its files: the library's folder (default camera set, KstC.xml),
// the configuration folder, and the per-user state folder with each camera's storage.

#include "Description.h"
#include "StoredFileReader.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kstsim {

std::string LibraryDir();
std::string DefaultConfigDir();
std::string ConfigDirFromEnvironment();
std::string StateDirFromEnvironment();
// Folders of the transport-layer modules, from KstC.xml beside the library.
std::vector<std::string> CtiFolders();
std::string FindCti(const std::string& fileName);

bool MakeDirs(const std::string& path);
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes);
// Writes through a temporary file and a rename, so a reader never sees half a file.
bool WriteWholeFile(const std::string& path, const uint8_t* bytes, size_t size, uint64_t zeros = 0);
bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes, uint64_t zeros = 0);
bool RemoveTree(const std::string& path);
// A name that is safe as one path component ("%xx" for anything but [A-Za-z0-9_-] and inner dots).
std::string EncodeName(const std::string& name);
std::string DecodeName(const std::string& name);
// The component a camera file name is stored under: EncodeName's form while it fits the 255 bytes
// of a path component (the form stored files always had), else the name with only "/", "%", NUL
// and a leading dot escaped. DecodeName reads both.
constexpr size_t kMaxNameBytes = 255;
std::string StoredName(const std::string& name);

// One camera's flash: files by (selector entry, file name), memory, defect maps; plus the lock
// file that makes full access exclusive across processes.
class CameraStorage {
public:
    CameraStorage() = default;
    ~CameraStorage();
    CameraStorage(const CameraStorage&) = delete;
    CameraStorage& operator=(const CameraStorage&) = delete;

    void setRoot(const std::string& stateDir, const std::string& cameraId);
    const std::string& root() const { return m_root; }
    // Writes the model's factory files the first time this camera is seen.
    void ensureFactory(const ModelDef& model);

    bool exists(const std::string& entry, const std::string& name) const;
    int64_t size(const std::string& entry, const std::string& name) const;
    bool read(const std::string& entry, const std::string& name, std::vector<uint8_t>& bytes) const;
    bool open(const std::string& entry, const std::string& name, StoredFileReader& reader) const;
    bool write(const std::string& entry, const std::string& name, const std::vector<uint8_t>& bytes);
    bool write(const std::string& entry, const std::string& name, const uint8_t* bytes, size_t size);
    bool remove(const std::string& entry, const std::string& name);
    std::vector<std::string> names(const std::string& entry) const;
    uint64_t usedBytes() const;
    // Counts the changes made to the files through this object (writes, removals, factory files).
    uint64_t changes() const { return m_changes; }

    bool readBlob(const std::string& name, std::vector<uint8_t>& bytes) const;
    bool writeBlob(const std::string& name, const std::vector<uint8_t>& bytes);

    // Exclusive lock for full access (flock on <root>/lock).
    bool lock();
    void unlock();
    bool isLocked() const { return m_lockFd >= 0; }
    // True when another process holds the lock (only meaningful while we do not hold it).
    bool lockedElsewhere() const;

private:
    std::string filePath(const std::string& entry, const std::string& name) const;
    std::string m_root;
    int m_lockFd = -1;
    uint64_t m_changes = 0;
};

}  // namespace kstsim
