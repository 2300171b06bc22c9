#pragma once
// Pixel format questions, result-code names and the conversion of exceptions into result
// codes at the interface.

#include "include/KstNUC.h"

#include "log/Message.h"

#include <cstdint>
#include <new>

extern "C" {
bool FormatIsSupported(uint32_t pixelFormat);
KstNUCError BytesPerPixelUsed(uint32_t pixelFormat, uint8_t* bytes);
KstNUCError BitsPerPixel(uint32_t pixelFormat, uint8_t* bits);
uint16_t GetMaxPixelValue(uint32_t pixelFormat);
}

namespace KstNUC {

// Reset frames carry this code, which is none of the supported formats.
constexpr uint32_t kResetPixelFormat = 35127388;

// The name of a result code as records write it in their "Error" field.
const char* errorName(KstNUCError error);

// Runs an inner function so that no exception reaches the caller: a lack of memory becomes
// KstNUCErrorResources, anything else KstNUCErrorInternalFault.
template <typename Function>
KstNUCError guarded(Function&& function) noexcept
{
    try {
        return function();
    } catch (const std::bad_alloc&) {
        return KstNUCErrorResources;
    } catch (...) {
        return KstNUCErrorInternalFault;
    }
}

}  // namespace KstNUC
