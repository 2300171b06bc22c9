/*
 * Lays out a FerrowG NUC file in a little-endian buffer. The file starts with a file chunk, then a
 * header chunk with the image geometry and used bits, then a chunk of exposure, gain and
 * temperature. It ends with one data chunk for each of the first two set points, and each data
 * chunk carries its set point and half of the correction data.
 */
#include "FerrowGFormat.h"

#include "DataHelper.h"
#include "Saturate.h"

namespace CRV {
namespace FGF {

GFF::Bytes CreateFileNucFerrowG(const GFF::NucData& data)
{
    using GFF::tag;
    // Only the first two set points are used; any further ones are ignored.
    if (!data.usedBits || data.setPoints.size() < 2)
        return {};

    DPC::DataHelper out(false);
    out.pushBack32(tag("NUC\0"));
    out.pushBack32(12);
    out.pushBack32(1);

    out.pushBack32(tag("NCDH"));
    out.pushBack32(23);
    out.pushBack32(1);
    out.pushBack32(tag("NMSC"));
    out.pushBack8(2);
    out.pushBack16(static_cast<uint16_t>(data.width));
    out.pushBack16(static_cast<uint16_t>(data.height));
    out.pushBack8(2);
    out.pushBack8(static_cast<uint8_t>(*data.usedBits));
    out.pushBack8(0);

    out.pushBack32(tag("NMSH"));
    out.pushBack32(24);
    out.pushBack64(saturateCast<uint64_t>(data.exposure));
    out.pushBack32(saturateCast<uint32_t>(data.gain));
    // Temperature times 1000 (25.5 gives 25500), saturated to int32 and written as its bit
    // pattern.
    const float milliDegrees = data.temperature * 1000.0f;
    out.pushBack32(static_cast<uint32_t>(saturateCast<int32_t>(milliDegrees)));

    // Each data chunk takes size / 2 bytes, so with an odd data size the last byte is in neither
    // chunk.
    const uint64_t half = data.data.size() / 2;
    for (uint64_t index = 0; index < 2; ++index) {
        out.pushBack32(tag("NMSD"));
        out.pushBack32(static_cast<uint32_t>(half + 12));
        out.pushBack32(static_cast<uint32_t>(data.setPoints[index]));
        const auto begin = data.data.begin() + static_cast<std::ptrdiff_t>(index * half);
        out.append(data.data, begin, begin + static_cast<std::ptrdiff_t>(half));
        for (uint64_t pad = 0; pad < half % 4; ++pad)
            out.pushBack8(0);
    }
    return out.getData();
}

}  // namespace FGF
}  // namespace CRV
