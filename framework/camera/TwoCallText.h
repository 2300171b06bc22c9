#pragma once
// The camera system gives texts in two calls: the first reports the length, the second fills a
// buffer one byte longer (for the closing zero).

#include <QByteArray>

#include <KstCPP/KstCPPCommon.h>

#include <cstdint>
#include <memory>
#include <new>

// Runs `query(buffer, length)` both ways and returns the second call's result (the first's when
// it fails; KstErrorResources when no buffer can be had). On success `text` holds the bytes up to
// the first zero, null for a text of length 0; on failure it is left as it was.
template <typename Query>
KstErrorType readTwoCallText(Query query, QByteArray& text)
{
    uint32_t length = 0;
    KstErrorType result = query(nullptr, length);
    if (result != 0)
        return result;
    if (length == 0) {
        text = QByteArray();
        return 0;
    }
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[size_t(length) + 1]());
    if (!buffer)
        return KstErrorResources;
    uint32_t size = length + 1;
    result = query(buffer.get(), size);
    if (result == 0)
        text = QByteArray(buffer.get());
    return result;
}
