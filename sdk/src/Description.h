#pragma once
// Device descriptions (one XML file per camera model) and the configuration that lists the
// transport layers, interfaces and plugged cameras.

#include "SimFeature.h"

#include <memory>
#include <string>
#include <vector>

namespace kstsim {

struct FactoryFile {
    std::string name;  // empty for entries that hold one file
    std::vector<uint8_t> bytes;
    uint64_t zeros = 0;  // zero bytes after `bytes` (a map's words), not held in memory
};

struct FileEntryDef {
    std::string entry;
    bool list = false;      // holds many files, told apart by "Filename"
    bool canRead = true;
    bool canWrite = true;
    // "FileOpenMode" entries the file accepts (by default those its read and write rights allow).
    bool opensRead = true;
    bool opensWrite = true;
    bool opensReadWrite = true;
    bool available = true;
    bool hasChunkId = false;
    uint32_t chunkId = 0;
    // The firmware slot: a device reset takes the version from the file written here.
    bool firmware = false;
    // How often the camera drops off the bus and comes back while a file is written here.
    int busDrops = 0;
    // "FilenameCount" as the camera reports it, whatever it holds; -1: the files it holds.
    int64_t reportedCount = -1;
    std::vector<FactoryFile> factory;
};

struct MemoryBlockDef {
    uint64_t address = 0;
    uint32_t size = 0;
    bool writable = true;
    std::vector<uint8_t> initial;  // in the camera's byte order, zero-padded to size
};

struct ModelDef {
    std::string source;     // file the model was read from (or "inline")
    std::string signature;  // changes when the description changes
    std::string vendor;
    std::string model;
    std::string defaultName;
    std::string firmware;
    std::string manufacturerInfo;
    KstTransportLayerType transport = KstTransportLayerTypeGEV;
    bool bigEndian = true;
    KstAccessModeType permittedAccess = KstAccessModeFull | KstAccessModeRead | KstAccessModeConfig;

    Container features{ObjectKind::Camera};  // prototypes copied into each camera
    Container streamFeatures{ObjectKind::Stream};
    bool hasStream = true;

    bool fileAccess = false;
    bool filenameFeature = true;
    bool lengthWritable = true;
    uint64_t storageCapacity = 64ull * 1024 * 1024;
    std::vector<FileEntryDef> files;

    std::vector<std::string> nucControl;  // entries of "NucControl" (with "nucControl" beside it)
    std::string defectStorage;            // "register", "file" or empty
    int defectRevision = -1;              // -1: no "DefectPixelCorrection_Revision"
    uint32_t defectMaxEntries = 0;
    std::vector<std::string> defectMaps;  // register mode: entries of "DefectPixelCorrection_MapSelect"
    std::vector<std::string> userSets;
    std::vector<MemoryBlockDef> memory;
};

struct InterfaceDef {
    std::string id;
    std::string name;
};

struct TransportLayerDef {
    std::string id;
    std::string name;
    KstTransportLayerType type = KstTransportLayerTypeGEV;
    std::string cti;  // file name of the ".cti" module
    std::vector<InterfaceDef> interfaces;
};

struct CameraDef {
    std::string id;
    std::string serial;
    std::string name;
    std::string interfaceId;
    bool plugged = true;
    bool heldByOther = false;
    std::shared_ptr<ModelDef> model;
};

struct ConfigDef {
    std::vector<TransportLayerDef> layers;
    std::vector<CameraDef> cameras;
    // What was left out, one line each naming the file and what is wrong with it.
    std::vector<std::string> errors;
};

// Reads a model description from a file or from text; on failure returns null and sets error.
std::shared_ptr<ModelDef> LoadModelFile(const std::string& path, std::string& error);
std::shared_ptr<ModelDef> LoadModelText(const std::string& xml, std::string& error);
// Reads <dir>/cameras.xml and the models it names (relative to <dir>/models, then <dir>). A
// camera or transport layer that cannot be used is left out and noted in config.errors; false
// only when cameras.xml itself cannot be read. Nothing is thrown.
bool LoadConfig(const std::string& dir, ConfigDef& config, std::string& error);
// Resolves a model reference against a configuration folder.
std::string ResolveModelPath(const std::string& dir, const std::string& ref);
KstTransportLayerType TransportFromText(const std::string& text);
const char* TransportText(KstTransportLayerType type);

// Copies a prototype feature into a container.
SimFeature* CloneFeature(const SimFeature& prototype, Container& into);

}  // namespace kstsim
