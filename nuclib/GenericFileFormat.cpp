/*
 * Writes FerrowPro and Sentra correction files into little-endian buffers. Both file kinds open
 * with the same head chunks, followed by one IF01 chunk per data set whose payload is itself a
 * chain of chunks describing that set. The file ends in a PDA1 chunk holding all the sets' data
 * back to back, and each set's DSET chunk records where its data starts inside that payload.
 * Helpers also encode coordinate lists, pack 16-bit samples into narrow bit fields and read
 * little-endian integers back.
 */
#include "GenericFileFormat.h"

#include "DataHelper.h"
#include "Saturate.h"

#include <cstddef>
#include <cstring>

namespace CRV {
namespace GFF {

namespace {

using DPC::DataHelper;

// Copies the float's IEEE bit pattern, so the chunk stores the float exactly instead of a rounded
// integer.
uint32_t floatBits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// A chunk whose payload is one 32-bit word, 12 bytes in all.
void chunk32(DataHelper& out, uint32_t chunkTag, uint32_t value)
{
    out.pushBack32(chunkTag);
    out.pushBack32(4);
    out.pushBack32(value);
}

void chunkBytes(DataHelper& out, uint32_t chunkTag, const Bytes& payload)
{
    out.pushBack32(chunkTag);
    // The length counts only the payload, not the tag and length words.
    out.pushBack32(static_cast<uint32_t>(payload.size()));
    out.append(payload);
}

// Gain times 10000 in single precision, truncated; negative gains give 0.
uint32_t scaledGain(float gain)
{
    // A gain of 1.5 gives 15000.
    const float product = gain * 10000.0f;
    return saturateCast<uint32_t>(product);
}

// "PTY1", "FCO1" and the two type words that open both file kinds.
void appendHead(DataHelper& out, const char (&fileType)[5], uint32_t typeTag, uint32_t type,
                uint32_t dataFormat, uint32_t fco1Value)
{
    out.pushBack32(tag("PTY1"));
    out.pushBack32(4);
    out.pushBack32(tag(fileType));
    out.pushBack32(tag("FCO1"));
    out.pushBack32(8);
    // The 8-byte payload has 0x02 as its top byte and fco1Value in its low 32 bits.
    out.pushBack64(uint64_t{0x02} << 56 | fco1Value);
    chunk32(out, typeTag, type);
    chunk32(out, tag("DFMT"), dataFormat);
}

void appendDset(DataHelper& block, const uint32_t (&words)[7])
{
    block.pushBack32(tag("DSET"));
    // The payload length 28 is seven 32-bit words.
    block.pushBack32(28);
    for (uint32_t word : words)
        block.pushBack32(word);
}

}  // namespace

Bytes CreateFileNuc(const std::vector<NucData>& sets, FpncType type, DataFormat format, uint32_t fco1Value)
{
    DataHelper out(false);
    appendHead(out, "FPN1", tag("FPT1"), type, format, fco1Value);

    // offset is the running byte position inside the PDA1 payload: with data of 100 and 60 bytes
    // the DSET offsets are 0 and 100, and the PDA1 length is 160.
    uint32_t offset = 0;
    for (const NucData& set : sets) {
        DataHelper block(false);
        // INDX is always 0 in NUC files, while DPC files number their sets from 0.
        chunk32(block, tag("INDX"), 0);
        appendDset(block, {offset, static_cast<uint32_t>(set.data.size() / 2), 1, set.height, set.width,
                           set.extraWord1, set.extraWord2});
        // PFMT, UBPC and BLM1 are written only when the set holds the value.
        if (set.pixelFormat)
            chunk32(block, tag("PFMT"), *set.pixelFormat);
        if (set.usedBits)
            chunk32(block, tag("UBPC"), *set.usedBits);
        chunk32(block, tag("TMP1"), floatBits(set.temperature));
        chunk32(block, tag("AGAN"), scaledGain(set.gain));
        chunk32(block, tag("EXP1"), floatBits(set.exposure));
        if (set.blackLevel)
            chunk32(block, tag("BLM1"), floatBits(static_cast<float>(*set.blackLevel)));
        block.pushBack32(tag("SPOV"));
        // The length is 4 bytes per set point; negative points are stored as their
        // two's-complement bits.
        block.pushBack32(static_cast<uint32_t>(4 * set.setPoints.size()));
        for (int32_t setPoint : set.setPoints)
            block.pushBack32(static_cast<uint32_t>(setPoint));

        chunkBytes(out, tag("IF01"), block.getData());
        // The size is added only after the block is built, so each DSET records where its own set
        // starts.
        offset += static_cast<uint32_t>(set.data.size());
    }

    out.pushBack32(tag("PDA1"));
    out.pushBack32(offset);
    // Data are appended in the same order as the IF01 chunks, so each DSET offset points at its
    // own set.
    for (const NucData& set : sets)
        out.append(set.data);
    return out.getData();
}

Bytes CreateFileNucFerrowPro(const std::vector<NucData>& sets, uint32_t fco1Value)
{
    return CreateFileNuc(sets, FpncTypeFerrowPro, DataFormatFerrowPro, fco1Value);
}

Bytes CreateFileDpc(const std::vector<Bytes>& sets, uint32_t firstDimension, uint32_t secondDimension,
                    DpcType type, DataFormat format, std::optional<float> gain, float temperature,
                    float exposure, uint32_t fco1Value)
{
    DataHelper out(false);
    appendHead(out, "DPC1", tag("DCT1"), type, format, fco1Value);

    uint32_t offset = 0;
    uint32_t index = 0;
    for (const Bytes& set : sets) {
        DataHelper block(false);
        chunk32(block, tag("INDX"), index++);
        // The second DSET word is the set size minus 4 bytes, while the offset still advances by
        // the full size.
        appendDset(block, {offset, static_cast<uint32_t>(set.size()) - 4, 0, firstDimension, secondDimension, 0, 0});
        chunk32(block, tag("TMP1"), floatBits(temperature));
        // AGAN is written only when a gain is given; the Sentra wrappers pass none.
        if (gain)
            chunk32(block, tag("AGAN"), scaledGain(*gain));
        chunk32(block, tag("EXP1"), floatBits(exposure));

        chunkBytes(out, tag("IF01"), block.getData());
        offset += static_cast<uint32_t>(set.size());
    }

    out.pushBack32(tag("PDA1"));
    out.pushBack32(offset);
    for (const Bytes& set : sets)
        out.append(set);
    return out.getData();
}

Bytes CreateFileDpcSentra(const std::vector<Bytes>& sets, uint32_t firstDimension, uint32_t secondDimension,
                          float temperature, float exposure, uint32_t fco1Value)
{
    return CreateFileDpc(sets, firstDimension, secondDimension, DpcTypeSentra, DataFormatSentra, std::nullopt,
                         temperature, exposure, fco1Value);
}

Bytes CreateFileDpcSentra(const Bytes& set, uint32_t firstDimension, uint32_t secondDimension, float temperature,
                          float exposure, uint32_t fco1Value)
{
    // The single-set overloads wrap the set in a one-element vector.
    return CreateFileDpcSentra(std::vector<Bytes>{set}, firstDimension, secondDimension, temperature, exposure,
                               fco1Value);
}

Bytes CreateFileDpcFerrowPro(const std::vector<Bytes>& sets, uint32_t firstDimension, uint32_t secondDimension,
                             float gain, float temperature, float exposure, uint32_t fco1Value)
{
    return CreateFileDpc(sets, firstDimension, secondDimension, DpcTypeFerrowPro, DataFormatFerrowPro, gain,
                         temperature, exposure, fco1Value);
}

Bytes CreateFileDpcFerrowPro(const Bytes& set, uint32_t firstDimension, uint32_t secondDimension, float gain,
                             float temperature, float exposure, uint32_t fco1Value)
{
    return CreateFileDpcFerrowPro(std::vector<Bytes>{set}, firstDimension, secondDimension, gain, temperature,
                                  exposure, fco1Value);
}

Bytes CoordsToVector(const std::vector<std::pair<uint16_t, uint16_t>>& coords)
{
    DataHelper out(false);
    for (const auto& [first, second] : coords) {
        // Each pair becomes two 16-bit words of 14 bits each, the first with bit 14 set: (5, 7)
        // becomes bytes 05 40 07 00, and values above 16383 lose their high bits.
        out.pushBack16(static_cast<uint16_t>((first & 0x3FFF) | 0x4000));
        out.pushBack16(static_cast<uint16_t>(second & 0x3FFF));
    }
    // The 0xC000C000 word ends every list, an empty one included.
    out.pushBack32(0xC000C000u);
    return out.getData();
}

void AppendMonoPacked(const uint16_t* samples, uint64_t count, int32_t bits, Bytes& out)
{
    // A width of zero or less appends nothing.
    if (bits <= 0)
        return;
    const uint32_t mask = bits >= 16 ? 0xFFFFu : (uint32_t{1} << bits) - 1;
    // Reserves ceil(count * bits / 8) more bytes, the exact packed size.
    out.reserve(out.size() + (count * static_cast<uint64_t>(bits) + 7) / 8);
    uint32_t accumulator = 0;
    int32_t pending = 0;
    for (uint64_t i = 0; i < count; ++i) {
        // Bits are packed least significant first: with 12 bits, samples 0xABC and 0x123 give
        // bytes BC 3A 12; at most 7 bits wait before each 16-bit sample, so 32 bits suffice.
        accumulator |= (samples[i] & mask) << pending;
        pending += bits;
        while (pending >= 8) {
            out.push_back(static_cast<uint8_t>(accumulator & 0xFF));
            accumulator >>= 8;
            pending -= 8;
        }
    }
    // A final partial byte is written with zero high bits.
    if (pending > 0)
        out.push_back(static_cast<uint8_t>(accumulator & 0xFF));
}

Bytes ConvertMonoToMonoPacked(const std::vector<uint16_t>& samples, int32_t bits)
{
    Bytes out;
    AppendMonoPacked(samples.data(), samples.size(), bits, out);
    return out;
}

bool PixelformatIsPacked(PixelFormat format)
{
    return format == PixelFormatMono10Packed || format == PixelFormatMono12Packed ||
           format == PixelFormatMono14Packed;
}

namespace {
template <typename T>
T readLittleEndian(const Bytes& bytes, uint32_t offset)
{
    // There is no bounds check here; offset + sizeof(T) must lie within bytes.
    T value = 0;
    for (unsigned i = 0; i < sizeof(T); ++i)
        value |= static_cast<T>(bytes[static_cast<std::size_t>(offset) + i]) << (8 * i);
    return value;
}
}  // namespace

// read8 alone is bounds-checked: at() throws std::out_of_range.
uint8_t read8(const Bytes& bytes, uint32_t offset) { return bytes.at(offset); }
uint16_t read16(const Bytes& bytes, uint32_t offset) { return readLittleEndian<uint16_t>(bytes, offset); }
uint32_t read32(const Bytes& bytes, uint32_t offset) { return readLittleEndian<uint32_t>(bytes, offset); }
uint64_t read64(const Bytes& bytes, uint32_t offset) { return readLittleEndian<uint64_t>(bytes, offset); }

}  // namespace GFF
}  // namespace CRV
