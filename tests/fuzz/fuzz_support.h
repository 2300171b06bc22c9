#pragma once
// What the fuzz targets share: a private scratch folder for inputs that readers take as files.

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// The process's scratch folder (created on first use, under TMPDIR).
const std::string& scratchDir();

// Writes the input to <scratch>/<name> and returns the path.
std::string writeInput(const std::string& name, const uint8_t* data, size_t size);

}  // namespace fuzz
