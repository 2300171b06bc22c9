// The defect pixel assistant's text maps ("x;y;type" lines) as a user's file gives them: read
// into a list (as the plain list-searching reader reads them), also for a small sensor (nothing
// off it listed, each position counted once either way), written back and read again (the
// same list must come out), then packed into the
// register block of every revision and unpacked (every packed entry must come back as it went
// in, and nothing that does not fit its field may be packed; a lone word goes as the entry
// word of its defect).

#include "../assistants/defectpixel/DefPixReference.h"
#include "defectmapregisters.h"
#include "defpixregisterblock.h"
#include "defpixtextmap.h"

#include <QByteArray>
#include <QSize>

#include <cstdlib>
#include <vector>

namespace {

constexpr unsigned kCapacity = 4096;

bool sameDefects(const t_defpix* a, const t_defpix* b, unsigned count)
{
    for (unsigned i = 0; i < count; ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].type != b[i].type)
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    std::vector<t_defpix> list(kCapacity);
    unsigned count = 0;
    const TextMapReading reading = parseTextMap(text, list.data(), count, kCapacity);
    if (count > kCapacity)
        std::abort();

    std::vector<t_defpix> plain(kCapacity);
    unsigned plainCount = 0;
    const TextMapReading plainReading =
        reference::parseTextMap(text, plain.data(), plainCount, kCapacity);
    if (plainCount != count || !sameDefects(list.data(), plain.data(), count)
        || plainReading.added != reading.added || plainReading.malformed != reading.malformed
        || plainReading.repeated != reading.repeated || plainReading.dropped != reading.dropped)
        std::abort();

    // The corpus' small numbers straddle this sensor.
    const QSize sensor(8, 4);
    std::vector<t_defpix> onSensor(kCapacity);
    unsigned onSensorCount = 0;
    const TextMapReading bounded =
        parseTextMap(text, onSensor.data(), onSensorCount, kCapacity, sensor);
    std::vector<t_defpix> plainOnSensor(kCapacity);
    unsigned plainOnSensorCount = 0;
    const TextMapReading plainBounded =
        reference::parseTextMap(text, plainOnSensor.data(), plainOnSensorCount, kCapacity, sensor);
    if (plainOnSensorCount != onSensorCount
        || !sameDefects(onSensor.data(), plainOnSensor.data(), onSensorCount)
        || plainBounded.added != bounded.added || plainBounded.offSensor != bounded.offSensor
        || plainBounded.repeated != bounded.repeated || plainBounded.dropped != bounded.dropped
        || bounded.malformed != reading.malformed || bounded.repeated != reading.repeated
        || bounded.added + bounded.dropped + bounded.offSensor != reading.added + reading.dropped)
        std::abort();
    for (unsigned i = 0; i < onSensorCount; ++i)
        if (onSensor[i].x >= 8 || onSensor[i].y >= 4)
            std::abort();

    std::vector<t_defpix> again(kCapacity);
    unsigned againCount = 0;
    parseTextMap(formatTextMap(list.data(), count), again.data(), againCount, kCapacity);
    if (againCount != count || !sameDefects(list.data(), again.data(), count))
        std::abort();

    for (int revision = 0; revision <= 4; ++revision) {
        for (bool bigEndian : {false, true}) {
            const RegisterBlock block = packRegisterBlock(list.data(), count, revision, bigEndian, kCapacity);
            const std::vector<t_defpix> back = unpackRegisterBlock(block.words, revision, bigEndian);
            if (back.size() != block.words.size())
                std::abort();
            const std::vector<uint32_t> written = blockUploadWords(block, revision, bigEndian);
            if (written.size() != block.words.size())
                std::abort();
            namespace Reg = Rovik::DefectMapRegisters;
            // No word written at the entries reads back as no entry.
            for (uint32_t word : written)
                if (word == Reg::kNoEntry)
                    std::abort();
            if (written.size() == 1
                && Reg::cameraOrder(written[0], bigEndian) != Reg::entryWord(back[0].x, back[0].y))
                std::abort();
            // Each unpacked entry is one the list holds, at its position and (typed) with its type.
            unsigned next = 0;
            for (const t_defpix& defect : back) {
                while (next < count
                       && (list[next].x != defect.x || list[next].y != defect.y
                           || (revision == 4 && list[next].type != defect.type)))
                    ++next;
                if (next == count)
                    std::abort();
                ++next;
            }
        }
    }
    return 0;
}
