// The launcher's configuration documents: the input holds the hardware groups, the camera
// reference table and the tool compatibility table, separated by NUL bytes. Each that parses
// as a JSON object is taken, the others are empty, and the configuration is then asked about
// a few cameras.

#include "LauncherConfig.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QList>

namespace {

QJsonObject object(const QByteArray& bytes)
{
    return QJsonDocument::fromJson(bytes).object();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QList<QByteArray> parts =
        QByteArray(reinterpret_cast<const char*>(data), int(size)).split('\0');
    LauncherConfig config;
    config.loadFrom(object(parts.value(0)), object(parts.value(1)), object(parts.value(2)));

    const struct {
        const char* vendor;
        const char* model;
    } cameras[] = {{"Halvard Imaging", "HX-25M"}, {"Halvard Imaging", "HR120-C"}, {"", ""},
                   {"Corvane Technologies", "Kestra Camera Simulator"}, {"Lumetra", "LM-4096"}};
    for (const auto& c : cameras) {
        CameraInfo camera;
        camera.vendorName = QString::fromLatin1(c.vendor);
        camera.modelName = QString::fromLatin1(c.model);
        const HardwareGroupConfig group = config.findGroupForCamera(camera);
        config.findThumbnailForCamera(camera);
        for (const QString& platform : {QStringLiteral("linux_x86_64"), QString()})
            config.recommendedToolsIdsForCamera(group, camera, platform);
        config.allTools(QStringLiteral("linux_x86_64"));
    }
    return 0;
}
