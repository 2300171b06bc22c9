// Temporary bodies until the engine lands.
#include <KstSim/KstSim.h>

namespace KstSim {
KST_API std::string ConfigDir() { return {}; }
KST_API std::string StateDir() { return {}; }
KST_API bool UseConfigDir(const std::string&) { return false; }
KST_API bool ReloadConfig() { return false; }
KST_API bool Plug(const std::string&) { return false; }
KST_API bool Unplug(const std::string&) { return false; }
KST_API bool AddCamera(const CameraSpec&) { return false; }
KST_API bool RemoveCamera(const std::string&) { return false; }
KST_API std::vector<std::string> PluggedCameras() { return {}; }
KST_API bool SetPluggedInConfig(const std::string&, bool) { return false; }
KST_API void InjectCallFault(const std::string&, Call, KstErrorType, Persistence) {}
KST_API void InjectFeatureFault(const std::string&, const std::string&, FeatureFault, KstErrorType, Persistence, int) {}
KST_API void ClearFaults() {}
KST_API void SetDeviceResetBehaviour(const std::string&, int, KstErrorType) {}
KST_API std::vector<std::string> OperationLog(const std::string&) { return {}; }
KST_API void ClearOperationLog(const std::string&) {}
KST_API bool ReadCameraFile(const std::string&, const std::string&, const std::string&, std::vector<uint8_t>&) { return false; }
KST_API bool WriteCameraFile(const std::string&, const std::string&, const std::string&, const std::vector<uint8_t>&) { return false; }
KST_API std::vector<std::string> CameraFileNames(const std::string&, const std::string&) { return {}; }
KST_API bool ReadCameraMemory(const std::string&, uint64_t, uint32_t, std::vector<uint8_t>&) { return false; }
KST_API bool ReadRegisterValue(const std::string&, uint64_t, uint32_t&) { return false; }
KST_API bool DefectMapEntries(const std::string&, uint32_t, std::vector<uint32_t>&) { return false; }
KST_API bool FeatureValue(const std::string&, const std::string&, std::string&) { return false; }
KST_API bool SetFeatureValue(const std::string&, const std::string&, const std::string&) { return false; }
KST_API void Reset() {}
KST_API void EraseCameraStorage(const std::string&) {}
}  // namespace KstSim
