#include "fuzz_image_intake.h"

#include "imageintake.h"

#include <QBuffer>

#include <algorithm>

namespace fuzz {

QImage readThroughIntake(const uint8_t* data, size_t size, int maxSide,
                         const std::vector<QSize>& sensors)
{
    const auto small = [maxSide](const QSize& s) {
        return s.width() <= maxSide && s.height() <= maxSide;
    };
    const auto known = [&sensors](const QSize& s) {
        return std::find(sensors.begin(), sensors.end(), s) != sensors.end();
    };
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const QSize declared = ImageIntake::announcedSize(&buffer);
    // The camera's sensor: the announced size where it is small or a sensor's; a large size that
    // is no sensor's is checked against the first, which refuses it.
    QSize sensor;
    if (declared.isValid() && (small(declared) || known(declared)))
        sensor = declared;
    else if (declared.isValid() && !sensors.empty())
        sensor = sensors.front();
    const ImageIntake::Result read = ImageIntake::read(&buffer, {sensor, QSize()});
    if (read.outcome != ImageIntake::Outcome::Read)
        return {};
    // A header that told no size: the decoded image is held to the same bounds.
    if (!small(read.image.size()) && !known(read.image.size()))
        return {};
    return read.image;
}

}  // namespace fuzz
