#pragma once
// Values of the file access features, shared by the camera's build and its file operations.
#include <cstdint>

namespace kstsim {

enum FileMode { ModeRead = 0, ModeWrite = 1, ModeReadWrite = 2 };
enum FileOperation { OpOpen = 0, OpClose = 1, OpRead = 2, OpWrite = 3, OpDelete = 4 };

// Largest transfer of one read or write operation.
constexpr uint32_t kFileChunk = 65536;

}  // namespace kstsim
