#pragma once
// The camera system's list of cameras as the framework and the launcher read it. Cameras come
// and go between the count query and the list query; the list is therefore asked with room to
// spare (the camera system fills only the cameras there are), and asked again, a bounded number
// of times, when even that room was too small.

#include <KstCPP/KstSystem.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

namespace Rovik {

// Room a list query asks beyond the count it was given, for cameras arriving meanwhile.
inline constexpr uint32_t kCameraListSpareRoom = 16;
// List queries asked again after a failed one, each after a fresh count.
inline constexpr int kCameraListRetries = 3;

// The cameras plugged in now, in the camera system's order. Empty when there are none, when the
// count or every list query fails, when the count is above `maxCount`, or when the memory for the
// list cannot be had. A list is never longer than `maxCount`.
inline std::vector<KstCPP::CameraPtr> readCameraList(KstCPP::KstSystem& system, uint32_t maxCount)
{
    for (int attempt = 0; attempt <= kCameraListRetries; ++attempt) {
        uint32_t count = 0;
        if (system.GetCameras(nullptr, count) != 0 || count == 0 || count > maxCount)
            return {};
        const uint32_t room = count + std::min(kCameraListSpareRoom, maxCount - count);
        std::vector<KstCPP::CameraPtr> cameras;
        try {
            cameras.resize(room);
        } catch (const std::bad_alloc&) {
            return {};
        }
        uint32_t filled = room;
        if (system.GetCameras(cameras.data(), filled) == 0) {
            cameras.resize(std::min(filled, room));
            return cameras;
        }
    }
    return {};
}

}  // namespace Rovik
