#pragma once

#include <QString>

#include <KstCPP/KstCPPCommon.h>

#include <vector>

// Reads a text from the camera system in its two-call form: the length first, then the text
// into a zeroed buffer one byte longer. A length of 0 is the empty text without a second call.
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
    std::vector<char> buffer(length + 1u, '\0');
    uint32_t size = length + 1u;
    error = call(buffer.data(), size);
    if (error != 0)
        return error;
    text = QString::fromUtf8(buffer.data());
    return 0;
}
