// A camera's texts as a faulty camera system might give them. Each text comes from a stand-in
// answer through readKstText: a reported length of any size, then any bytes written into the
// buffer (at most the size given) and a result code. The camera then goes through group
// matching, thumbnail, recommendation and tooltip with the shipped configuration.
//
// Input, per text: one byte b (b < 0x80: the length is b; otherwise four more bytes give it),
// one byte whose low bit fails the second call, one byte n and n bytes to write.

#include "CameraInfo.h"
#include "CameraTooltip.h"
#include "KstText.h"
#include "LauncherConfig.h"

#include <QtGlobal>

#include <algorithm>
#include <cstdlib>
#include <cstring>

// The pictures live in the window library's resources (declared at file scope, as Qt needs).
static void initImageResources()
{
    Q_INIT_RESOURCE(images);
}

namespace {

class Input
{
public:
    Input(const uint8_t* data, size_t size) : data(data), size(size) {}

    uint8_t byte() { return pos < size ? data[pos++] : 0; }

    uint32_t length()
    {
        const uint8_t b = byte();
        if (b < 0x80)
            return b;
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value = (value << 8) | byte();
        return value;
    }

    // The next n bytes (fewer at the end).
    const uint8_t* bytes(size_t n, size_t& taken)
    {
        taken = std::min(n, size - pos);
        const uint8_t* at = data + pos;
        pos += taken;
        return at;
    }

private:
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
};

QString readText(Input& input)
{
    const uint32_t length = input.length();
    const bool fails = input.byte() & 1;
    size_t count = 0;
    const uint8_t* written = input.bytes(input.byte(), count);
    QString text;
    readKstText(
        [&](char* buffer, uint32_t& size) -> KstErrorType {
            if (!buffer) {
                size = length;
                return 0;
            }
            const size_t n = std::min<size_t>(count, size);
            std::memcpy(buffer, written, n);
            size = uint32_t(n);
            return fails ? KstErrorMoreData : 0;
        },
        text);
    return text;
}

const LauncherConfig& shippedConfig()
{
    static const LauncherConfig* config = [] {
        initImageResources();
        auto* loaded = new LauncherConfig;
        loaded->load();
        return loaded;
    }();
    return *config;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input input(data, size);
    CameraInfo camera;
    for (QString* field : {&camera.id, &camera.vendorName, &camera.modelName, &camera.name, &camera.serialNumber,
                           &camera.interfaceType, &camera.ip, &camera.mac})
        *field = readText(input);

    const LauncherConfig& config = shippedConfig();
    const HardwareGroupConfig group = config.findGroupForCamera(camera);
    const QString thumbnail = config.findThumbnailForCamera(camera);
    if (!thumbnail.startsWith(QLatin1String(":/images/")))
        std::abort();
    if (camera.modelName.isEmpty() && thumbnail != QLatin1String(":/images/cameras/camera-placeholder.png"))
        std::abort();
    config.recommendedToolsIdsForCamera(group, camera, QStringLiteral("linux_x86_64"));

    // The camera's texts show escaped: they add no markup to what plain texts give.
    const QString cti = QStringLiteral("KstGEVTL.cti");
    const QString tooltip = CameraTooltip::build(camera, thumbnail, cti);
    CameraInfo plain = camera;
    for (QString* field : {&plain.interfaceType, &plain.ip, &plain.mac}) {
        if (!field->isEmpty() && !tooltip.contains(field->toHtmlEscaped()))
            std::abort();
        if (!field->isEmpty())
            *field = QStringLiteral("x");
    }
    if (tooltip.count(QLatin1Char('<')) != CameraTooltip::build(plain, thumbnail, cti).count(QLatin1Char('<')))
        std::abort();
    return 0;
}
