#pragma once
// Helpers that turn the flat interface's two-call texts and lists into std::string and vectors.

#include <KstC/KstC.h>

#include <algorithm>
#include <functional>
#include <new>
#include <string>
#include <vector>

namespace KstCPP {
namespace detail {

using TextCall = std::function<KstErrorType(char*, uint32_t*)>;

inline KstErrorType ReadText(const TextCall& call, std::string& text) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        uint32_t length = 0;
        KstErrorType err = call(nullptr, &length);
        if (err != KstErrorSuccess) return err;
        std::vector<char> buffer(length + 1u, '\0');
        uint32_t size = length + 1u;
        err = call(buffer.data(), &size);
        if (err == KstErrorMoreData) continue;  // the text grew in between
        if (err != KstErrorSuccess) return err;
        text.assign(buffer.data());
        return KstErrorSuccess;
    }
    return KstErrorMoreData;
}

inline KstErrorType ReadHandles(const std::function<KstErrorType(KstHandle*, uint32_t*)>& call,
                                std::vector<KstHandle>& handles) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        uint32_t count = 0;
        KstErrorType err = call(nullptr, &count);
        if (err != KstErrorSuccess) return err;
        handles.assign(count, nullptr);
        if (count == 0) return KstErrorSuccess;
        err = call(handles.data(), &count);
        if (err == KstErrorMoreData) continue;
        if (err != KstErrorSuccess) return err;
        handles.resize(count);
        return KstErrorSuccess;
    }
    return KstErrorMoreData;
}

// Fills a caller's array of shared objects in the two-call form: a null array reports the count,
// a smaller array than needed gives -9 and the count. The list is asked with the caller's whole
// room, so objects that arrive after the count still fit when the caller left room to spare.
template <typename Ptr, typename Make>
KstErrorType FillObjects(const std::function<KstErrorType(KstHandle*, uint32_t*)>& call, Ptr* out, uint32_t& count,
                         Make make) {
    uint32_t available = 0;
    KstErrorType err = call(nullptr, &available);
    if (err != KstErrorSuccess || out == nullptr) {
        if (err == KstErrorSuccess) count = available;
        return err;
    }
    if (count < available) {
        count = available;
        return KstErrorMoreData;
    }
    if (count == 0) return KstErrorSuccess;
    std::vector<KstHandle> handles;
    try {
        handles.resize(count);
    } catch (const std::bad_alloc&) {
        return KstErrorResources;
    }
    uint32_t n = count;
    if ((err = call(handles.data(), &n)) != KstErrorSuccess) {
        if (err == KstErrorMoreData) count = n;
        return err;
    }
    n = std::min(n, count);
    for (uint32_t i = 0; i < n; ++i) out[i] = make(handles[i]);
    count = n;
    return KstErrorSuccess;
}

}  // namespace detail
}  // namespace KstCPP
