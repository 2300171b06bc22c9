#pragma once

#include <QString>

#include <KstCPP/KstCPPCommon.h>

#include <algorithm>
#include <cstdint>
#include <vector>

// The longest text taken from the camera system. IDs, names and serial numbers are far shorter:
// a longer length is a fault of the camera system, and no buffer is made for it.
constexpr uint32_t kMaxKstTextLength = 64 * 1024;

// Reads a text from the camera system in its two-call form: the length first, then the text
// into a zeroed buffer one byte longer. A length of 0 is the empty text without a second call;
// a length above kMaxKstTextLength is KstErrorInvalidValue without one. The text ends at the
// first zero byte or at the end of the buffer, which the camera system may fill completely.
// Returns the camera system's code; text is set only on success.
template <typename Call>
KstErrorType readKstText(Call call, QString& text)
{
    uint32_t length = 0;
    KstErrorType error = call(nullptr, length);
    if (error != 0)
        return error;
    if (length == 0) {
        text.clear();
        return 0;
    }
    if (length > kMaxKstTextLength)
        return KstErrorInvalidValue;
    std::vector<char> buffer(length + 1u, '\0');
    uint32_t size = length + 1u;
    error = call(buffer.data(), size);
    if (error != 0)
        return error;
    const auto end = std::find(buffer.begin(), buffer.end(), '\0');
    text = QString::fromUtf8(buffer.data(), int(end - buffer.begin()));
    return 0;
}
