#pragma once
// KstSim: in-process control of the simulated cameras, for tests and for the kstsim tool.
//
// Link the CMake target `KstSim`. Every function is thread-safe and may be called before or after
// KstStartup; cameras are named by their plain ID (as Camera::GetID without the extended flag
// reports it) or by their extended ID.
//
// Typical QtTest use:
//   qputenv("KST_SIM_CONFIG_DIR", dir);          // optional: your own configuration folder
//   KstSim::UseConfigDir(dir);                    // or switch folders in-process
//   KstSim::Unplug("DEV_HX25M_00A41");            // observers see "plugged out"
//   KstSim::InjectFeatureFault("DEV_HX25M_00A41", "FileOperationExecute",
//                              KstSim::FeatureFault::Chunk, KstErrorOther, KstSim::Once, 3);
//   ... run the code under test ...
//   auto log = KstSim::OperationLog("DEV_HX25M_00A41");  // what the code did, in order
//   std::vector<uint8_t> bytes; KstSim::ReadCameraFile("DEV_HX25M_00A41", "ShadingMap0", "", bytes);
//   KstSim::Reset();                              // faults, log and plug state back to the configuration

#include <KstC/KstC.h>

#include <cstdint>
#include <string>
#include <vector>

namespace KstSim {

// ---- configuration and plugging ----

// Configuration folder in use (KST_SIM_CONFIG_DIR, else the default set beside libKstC).
KST_API std::string ConfigDir();
// Camera storage folder in use (KST_SIM_STATE_DIR, else $XDG_STATE_HOME/kstsim or ~/.local/state/kstsim).
KST_API std::string StateDir();
// Switches to another configuration folder: cameras of the old set leave (plugged-out events),
// those of the new set arrive. Returns false when the folder holds no readable "cameras.xml".
KST_API bool UseConfigDir(const std::string& dir);
// Re-reads the configuration folder (what the notification thread does when the file changes).
KST_API bool ReloadConfig();
// What the last reading of the configuration left out, one line each naming the file and what is
// wrong with it (a camera whose model description is bad is left out; the others load).
KST_API std::vector<std::string> ConfigurationErrors();

// Plugs a camera of the configuration in again / pulls it out, in this process only.
KST_API bool Plug(const std::string& cameraId);
KST_API bool Unplug(const std::string& cameraId);

// Adds a camera in this process (it arrives with a plugged-in event).
struct CameraDescription {
    std::string id;                  // plain ID; must be unique
    std::string modelFile;           // model description: a path, or a file name under <config>/models
    std::string modelXml;            // or the model description itself (used when modelFile is empty)
    std::string serial;              // empty: derived from the ID
    std::string name;                // empty: the model's default name
    std::string interfaceId;         // an interface of the configuration; empty or unknown: the first
                                     // of the model's transport, else the first interface at all
    bool heldByOtherApplication = false;  // no full access, Open with full access fails (-6)
};
KST_API bool AddCamera(const CameraDescription& description);
// Removes a camera added with AddCamera or listed in the configuration (plugged-out event).
KST_API bool RemoveCamera(const std::string& cameraId);
// Plain IDs of the cameras that are plugged in now, in list order.
KST_API std::vector<std::string> PluggedCameras();

// Changes the configuration file itself (cross-process: every running program notices).
// The configuration folder must be writable.
KST_API bool SetPluggedInConfig(const std::string& cameraId, bool plugged);

// ---- faults ----

enum Persistence { Once, Persistent };

// Calls that can be made to fail per camera (or for every camera with an empty ID).
enum class Call {
    Identity,        // GetID (both forms), GetModel, GetName, GetSerialNumber
    Interface,       // GetInterface
    TransportLayer,  // GetTransportLayer
    Access,          // GetPermittedAccess
    TransportType,   // GetInterfaceType
    Streams,         // GetStreams
    Memory,          // ReadMemory, WriteMemory
    Open,
    Close,
    InfoQuery,       // KstCameraInfoQuery
    CameraList,      // KstCamerasList / KstSystem::GetCameras (camera ID ignored)
    ObserverRegistration,  // Register/Unregister*ListObserver (camera ID ignored)
    // One identity call each (Identity covers all five):
    ExtendedId,      // GetID with the extended flag
    PlainId,         // GetID without it
    Model,           // GetModel
    Name,            // GetName
    SerialNumber,    // GetSerialNumber
    // Queries of a camera's interface and transport layer; the ID names the interface or the
    // transport layer itself, or a camera on it:
    InterfaceId,         // Interface::GetID
    TransportLayerName,  // TransportLayer::GetName
    TransportLayerPath,  // TransportLayer::GetPath
    Startup              // KstStartup / KstSystem::Startup: the system stays stopped (camera ID ignored)
};
KST_API void InjectCallFault(const std::string& cameraId, Call call, KstErrorType code,
                             Persistence persistence = Once);
// The same, but the first `skip` matching calls still succeed: the fault fires from call skip+1
// on (a persistent fault then keeps firing). Calls are counted at the flat interface, so a text
// read in the two-call form counts twice: skip 2 on Call::PlainId lets one whole plain-ID query
// through and fails the next.
KST_API void InjectCallFault(const std::string& cameraId, Call call, KstErrorType code, Persistence persistence,
                             int skip);

// Faults of one feature: of a camera or its stream (camera ID, plain or extended), of an interface
// (interface ID), or of every container with an empty ID.
enum class FeatureFault {
    Get,          // reading the value fails with the code
    Set,          // writing fails with the code
    Run,          // RunCommand fails with the code
    NeverDone,    // the command runs but IsCommandDone never reports done (code unused)
    ShortBuffer,  // a raw read delivers `argument` bytes fewer than asked (code unused)
    NegativeSize, // an integer read reports -1 (for "FileSize"; code unused)
    Chunk,        // "FileOperationExecute": the `argument`-th (1-based) Read/Write operation fails
    CloseFile,    // "FileOperationExecute": the Close operation fails
    Lookup,       // GetFeatureByName fails with the code (KstErrorNotFound: the feature looks absent)
    Definition,   // GetRange, GetIncrement, GetEntries and IsValueAvailable fail with the code
    AccessQuery   // IsReadable and IsWritable fail with the code
};
KST_API void InjectFeatureFault(const std::string& cameraId, const std::string& feature, FeatureFault kind,
                                KstErrorType code, Persistence persistence = Once, int argument = 0);
// Reads of the 32-bit register at `address` give `value` (sent in the camera's byte order), whatever
// the camera holds there, until ClearFaults or Reset: for example an entry count above the maximum.
KST_API void InjectRegisterValue(const std::string& cameraId, uint64_t address, uint32_t value);
// GetRange of an integer feature (named as for InjectFeatureFault; an empty ID: of every container)
// reports these bounds, whatever it accepts, until ClearFaults or Reset: for example a device
// selector whose range claims far more entries than the interface has.
KST_API void InjectIntegerRange(const std::string& cameraId, const std::string& feature, int64_t minimum,
                                int64_t maximum);
// The count query of the camera list (KstCamerasList without an array) reports `count`, whatever
// the number of cameras, until ClearFaults or Reset.
KST_API void InjectCameraCount(uint32_t count);
// Each of the next count queries of the camera list (also the one KstSystem::GetCameras makes
// before it fills an array) plugs the next of these cameras in right after it answers, as when a
// camera arrives between a program's count query and its list query. The rest are dropped by
// ClearFaults or Reset.
KST_API void PlugAfterCountQueries(const std::vector<std::string>& cameraIds);
// The same with departures too: right after each of the next count queries, the camera of the
// next step is plugged in (plugged true) or pulled out; a step with an empty ID changes nothing
// after its query. Queued behind the steps of PlugAfterCountQueries.
struct PlugStep {
    std::string cameraId;
    bool plugged = true;
};
KST_API void ChangePlugAfterCountQueries(const std::vector<PlugStep>& steps);
KST_API void ClearFaults();

// DeviceReset: the camera leaves and returns after delayMs (default 300). A refused reset fails
// with the code (0 = accept).
KST_API void SetDeviceResetBehaviour(const std::string& cameraId, int delayMs, KstErrorType refusal = 0);
// Restarts a plugged camera from outside, as if it had reset itself: it leaves every running
// program now and returns after delayMs. False before KstStartup or for a camera not plugged in.
KST_API bool ResetDevice(const std::string& cameraId, int delayMs);

// ---- observation ----

// Observers registered now (KstSystem::Register*ListObserver, or the flat callbacks).
struct ObserverCounts {
    int cameraList = 0;
    int interfaceList = 0;
};
KST_API ObserverCounts RegisteredObservers();

// Operations on a camera, in order, one line each, for example
//   "Open 1", "Close", "Set FileSelector=ShadingMap0", "Set FileAccessLength=65536",
//   "Run FileOperationExecute Open", "Run FileOperationExecute Write 0 65536",
//   "Run GVSPAdjustPacketSize", "WriteMemory 0x10025000 16", "ReadMemory 0x10004014 4", "DeviceReset".
KST_API std::vector<std::string> OperationLog(const std::string& cameraId);
KST_API void ClearOperationLog(const std::string& cameraId = std::string());
// How often a command of the camera was asked whether it is done and was not (each such answer
// is what a caller waits after), since the log was last cleared: tells a wait without a clock.
KST_API int CommandsNotDone(const std::string& cameraId);

// Camera storage as the camera keeps it (what survives across processes).
// entry = the FileSelector entry; name = the file name ("" for entries that hold one file).
KST_API bool ReadCameraFile(const std::string& cameraId, const std::string& entry, const std::string& name,
                            std::vector<uint8_t>& bytes);
KST_API bool WriteCameraFile(const std::string& cameraId, const std::string& entry, const std::string& name,
                             const std::vector<uint8_t>& bytes);
KST_API std::vector<std::string> CameraFileNames(const std::string& cameraId, const std::string& entry);
// Raw memory bytes (in the camera's byte order) and 32-bit registers as numbers.
KST_API bool ReadCameraMemory(const std::string& cameraId, uint64_t address, uint32_t size,
                              std::vector<uint8_t>& bytes);
KST_API bool ReadRegisterValue(const std::string& cameraId, uint64_t address, uint32_t& value);
// Defect map entries (register mode): the 32-bit words of map `mapIndex`, empty words omitted.
KST_API bool DefectMapEntries(const std::string& cameraId, uint32_t mapIndex, std::vector<uint32_t>& words);
// Writes writable camera memory as the camera keeps it (bytes in its byte order), whatever the
// access of this process; stored at once while the camera is closed. False for addresses outside
// the writable blocks (read-only registers: see InjectRegisterValue; defect maps: below).
KST_API bool WriteCameraMemory(const std::string& cameraId, uint64_t address, const std::vector<uint8_t>& bytes);
// Gives defect map `mapIndex` (the protected factory map 0 too) these words, in order; the rest of
// the map is empty (0xFFFFFFFF words in between read as holes).
KST_API bool SetDefectMapEntries(const std::string& cameraId, uint32_t mapIndex, const std::vector<uint32_t>& words);
// Current value of a feature of the camera or, when the camera has none of that name, of its
// stream, as text (enumerations: entry name).
KST_API bool FeatureValue(const std::string& cameraId, const std::string& feature, std::string& value);
// Sets a feature value from text, bypassing access rights (e.g. TLParamsLocked while "streaming").
KST_API bool SetFeatureValue(const std::string& cameraId, const std::string& feature, const std::string& value);

// Drops faults, logs and in-process plug changes, reloads the configuration and gives closed
// cameras their described feature values again (stored files and registers stay).
KST_API void Reset();
// Deletes the stored state (files, registers) of one camera, or of all with an empty ID: the
// cameras hold their factory files and registers again.
KST_API void EraseCameraStorage(const std::string& cameraId = std::string());

}  // namespace KstSim
