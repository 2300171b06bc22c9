/*
 * Implements the shared test helpers: camera and feature lookups, GenICam-style file transfer, a
 * repeatable byte pattern, a polling wait, a recording observer and the test fixture. Lookups
 * return null on any failure. Upload and Download both run Select, then the Open operation, then
 * 64 KiB Write or Read steps through FileAccessOffset, FileAccessLength and FileAccessBuffer. Once
 * Open has succeeded they always attempt Close, and an earlier error takes precedence over
 * Close's. RecordingObserver locks its list because callbacks arrive on the SDK's thread while the
 * test thread reads.
 */
#include "SdkTestSupport.h"

#include <algorithm>

namespace sdktest {

KstCPP::CameraPtr CameraById(const std::string& id) {
    KstCPP::CameraPtr camera;
    KstCPP::KstSystem::GetInstance().GetCameraByID(id.c_str(), camera);
    return camera;
}

KstCPP::CameraPtr OpenCamera(const std::string& id, KstAccessModeType mode) {
    KstCPP::CameraPtr camera = CameraById(id);
    // Returns null both when the ID is unknown and when Open fails with the requested access mode.
    if (!camera || camera->Open(mode) != KstErrorSuccess) return nullptr;
    return camera;
}

KstCPP::FeaturePtr FeatureOf(KstCPP::FeatureContainer& container, const char* name) {
    KstCPP::FeaturePtr feature;
    container.GetFeatureByName(name, feature);
    return feature;
}

namespace {

// Returns the first non-success status from the enclosing function. The do/while(0) makes it a
// single statement, so it can follow an unbraced if, as in Select.
#define KST_TRY(expr)                                \
    do {                                             \
        const KstErrorType kstErr = (expr);          \
        if (kstErr != KstErrorSuccess) return kstErr; \
    } while (0)

KstErrorType Select(KstCPP::Camera& camera, const std::string& selector, const std::string& name, const char* mode) {
    KstCPP::FeaturePtr f;
    KST_TRY(camera.GetFeatureByName("FileSelector", f));
    KST_TRY(f->SetValue(selector.c_str()));
    // Filename is set only when the camera offers that feature; otherwise the selector alone picks
    // the file.
    if (camera.GetFeatureByName("Filename", f) == KstErrorSuccess) KST_TRY(f->SetValue(name.c_str()));
    KST_TRY(camera.GetFeatureByName("FileOpenMode", f));
    KST_TRY(f->SetValue(mode));
    return KstErrorSuccess;
}

KstErrorType Execute(KstCPP::Camera& camera, const char* operation) {
    KstCPP::FeaturePtr f;
    KST_TRY(camera.GetFeatureByName("FileOperationSelector", f));
    KST_TRY(f->SetValue(operation));
    KST_TRY(camera.GetFeatureByName("FileOperationExecute", f));
    KST_TRY(f->RunCommand());
    bool done = false;
    // Checked once, right after RunCommand. An operation still running at that point ends the step
    // with KstErrorTimeout.
    KST_TRY(f->IsCommandDone(done));
    return done ? KstErrorSuccess : KstErrorTimeout;
}

bool LengthWritable(KstCPP::Camera& camera) {
    bool writable = false;
    KstCPP::FeaturePtr f;
    // When FileAccessLength is missing or not writable, the transfer loops leave it alone and set
    // only offset and buffer.
    return camera.GetFeatureByName("FileAccessLength", f) == KstErrorSuccess && f->IsWritable(writable) == 0 &&
           writable;
}

}  // namespace

KstErrorType Upload(KstCPP::Camera& camera, const std::string& selector, const std::string& name,
                    const std::vector<uint8_t>& bytes) {
    KST_TRY(Select(camera, selector, name, "Write"));
    KST_TRY(Execute(camera, "Open"));
    KstCPP::FeaturePtr offset, length, buffer;
    KST_TRY(camera.GetFeatureByName("FileAccessOffset", offset));
    KST_TRY(camera.GetFeatureByName("FileAccessLength", length));
    KST_TRY(camera.GetFeatureByName("FileAccessBuffer", buffer));
    const bool setLength = LengthWritable(camera);
    KstErrorType result = KstErrorSuccess;
    for (size_t pos = 0; pos < bytes.size() && result == KstErrorSuccess;) {
        // A 150,000-byte file goes as 65,536, 65,536 and 18,928 bytes at offsets 0, 65,536 and
        // 131,072. An empty file writes no chunk but is still opened and closed.
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(65536, bytes.size() - pos));
        result = offset->SetValue(static_cast<int64_t>(pos));
        if (!result && setLength) result = length->SetValue(static_cast<int64_t>(n));
        if (!result) result = buffer->SetValue(bytes.data() + pos, n);
        if (!result) result = Execute(camera, "Write");
        pos += n;
    }
    const KstErrorType closed = Execute(camera, "Close");
    // A chunk error wins. Close's status is returned only if every chunk succeeded.
    return result ? result : closed;
}

KstErrorType Download(KstCPP::Camera& camera, const std::string& selector, const std::string& name,
                      std::vector<uint8_t>& bytes) {
    KST_TRY(Select(camera, selector, name, "Read"));
    KST_TRY(Execute(camera, "Open"));
    KstCPP::FeaturePtr size, offset, length, buffer;
    int64_t total = 0;
    KstErrorType result = camera.GetFeatureByName("FileSize", size);
    if (!result) result = size->GetValue(total);
    // A negative FileSize is rejected before any chunk is read.
    if (!result && total < 0) result = KstErrorInvalidValue;
    if (!result) result = camera.GetFeatureByName("FileAccessOffset", offset);
    if (!result) result = camera.GetFeatureByName("FileAccessLength", length);
    if (!result) result = camera.GetFeatureByName("FileAccessBuffer", buffer);
    const bool setLength = LengthWritable(camera);
    std::vector<uint8_t> out;
    std::vector<uint8_t> chunk;
    while (!result && static_cast<int64_t>(out.size()) < total) {
        const uint32_t n = static_cast<uint32_t>(std::min<int64_t>(65536, total - static_cast<int64_t>(out.size())));
        result = offset->SetValue(static_cast<int64_t>(out.size()));
        if (!result && setLength) result = length->SetValue(static_cast<int64_t>(n));
        if (!result) result = Execute(camera, "Read");
        if (!result) result = buffer->GetValue(chunk);
        // A reply of the wrong size ends the loop with KstErrorInvalidValue, which also keeps an
        // empty reply from looping forever.
        if (!result && chunk.size() != n) result = KstErrorInvalidValue;
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    const KstErrorType closed = Execute(camera, "Close");
    if (result) return result;
    if (closed) return closed;
    // bytes is replaced only on full success; after any error the caller's vector keeps its
    // previous contents.
    bytes.swap(out);
    return KstErrorSuccess;
}

std::vector<uint8_t> Pattern(size_t size, uint32_t seed) {
    std::vector<uint8_t> out(size);
    // The same seed always yields the same bytes. The + 1 makes seed 0 start at state 1 rather
    // than 0, where these xorshift steps would only ever produce zeros.
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x);
    }
    return out;
}

bool WaitFor(const std::function<bool()>& condition, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One last check after the deadline lets a condition that became true during the final sleep
    // still count.
    return condition();
}

void RecordingObserver::CameraListChanged(KstCPP::CameraPtr camera, KstCPP::UpdateTriggerType reason) {
    std::string id;
    // The ID is read before taking the lock, so no SDK call runs under the mutex. A null camera is
    // recorded with an empty ID.
    if (camera) camera->GetID(id);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.push_back({id, reason, std::this_thread::get_id()});
}

std::vector<CameraEvent> RecordingObserver::events() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events;
}

std::vector<std::string> RecordingObserver::reasonsFor(const std::string& id) const {
    std::vector<std::string> out;
    // events() hands back a copy taken under the lock, so this loop runs without holding it.
    for (const auto& e : events()) {
        if (e.id != id) continue;
        out.push_back(e.reason == KstCPP::UpdateTriggerPluggedIn    ? "in"
                      : e.reason == KstCPP::UpdateTriggerPluggedOut ? "out"
                                                                    : "open");
    }
    return out;
}

void RecordingObserver::clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.clear();
}

void SdkTest::SetUp() {
    // Resetting the simulator and erasing storage before Startup gives every test the default
    // camera set with nothing left over from an earlier test.
    KstSim::Reset();
    KstSim::EraseCameraStorage();
    ASSERT_EQ(KstCPP::KstSystem::GetInstance().Startup(), KstErrorSuccess);
}

void SdkTest::TearDown() {
    // Shuts the SDK down before resetting the simulator it runs on.
    KstCPP::KstSystem::GetInstance().Shutdown();
    KstSim::Reset();
}

}  // namespace sdktest
