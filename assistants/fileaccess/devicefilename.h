#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

// Device file names come from the camera. One that is used as a local file name must stay one
// plain name inside the folder the user chose: not empty, not "." or "..", no "/" and no NUL.
bool isSafeDeviceFileName(const QString& name);

// Fuzzing entry point: the bytes as a UTF-8 name through the check; also verifies that a name
// the check accepts, joined to a folder, stays inside that folder. Always returns 0.
int fuzzDeviceFileName(const uint8_t* data, size_t size);
