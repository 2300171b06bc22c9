#pragma once
// Correction files in the generic chunked layout (FerrowPro and Sentra families):
// 4-character tag, 32-bit payload length, payload; little-endian, no padding.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace CRV {
namespace GFF {

using Bytes = std::vector<uint8_t>;

enum FpncType : uint32_t { FpncTypeFerrowPro = 4 };
enum DpcType : uint32_t { DpcTypeSentra = 2, DpcTypeFerrowPro = 3 };
enum DataFormat : uint32_t { DataFormatSentra = 16, DataFormatFerrowPro = 17 };
enum PixelFormat : uint32_t {
    PixelFormatMono8 = 8,
    PixelFormatMono10Packed = 10,
    PixelFormatMono12Packed = 12,
    PixelFormatMono14Packed = 14,
    PixelFormatMono16 = 16,
};

// One correction data set.
struct NucData {
    uint32_t height = 0;
    uint32_t width = 0;
    uint32_t extraWord1 = 0;
    uint32_t extraWord2 = 0;
    float gain = 0.0f;
    float temperature = 0.0f;
    float exposure = 0.0f;
    std::optional<uint32_t> blackLevel;
    std::optional<PixelFormat> pixelFormat;
    std::optional<uint32_t> usedBits;
    std::vector<int32_t> setPoints;
    Bytes data;
};

// A chunk tag as the 32-bit value whose least significant byte is the first character,
// so that a little-endian append puts the characters in reading order.
constexpr uint32_t tag(const char (&text)[5])
{
    return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[3])) << 24;
}

Bytes CreateFileNuc(const std::vector<NucData>& sets, FpncType type, DataFormat format, uint32_t fco1Value);
Bytes CreateFileNucFerrowPro(const std::vector<NucData>& sets, uint32_t fco1Value);

Bytes CreateFileDpc(const std::vector<Bytes>& sets, uint32_t firstDimension, uint32_t secondDimension,
                    DpcType type, DataFormat format, std::optional<float> gain, float temperature,
                    float exposure, uint32_t fco1Value);
Bytes CreateFileDpcSentra(const std::vector<Bytes>& sets, uint32_t firstDimension, uint32_t secondDimension,
                          float temperature, float exposure, uint32_t fco1Value);
Bytes CreateFileDpcSentra(const Bytes& set, uint32_t firstDimension, uint32_t secondDimension,
                          float temperature, float exposure, uint32_t fco1Value);
Bytes CreateFileDpcFerrowPro(const std::vector<Bytes>& sets, uint32_t firstDimension, uint32_t secondDimension,
                             float gain, float temperature, float exposure, uint32_t fco1Value);
Bytes CreateFileDpcFerrowPro(const Bytes& set, uint32_t firstDimension, uint32_t secondDimension, float gain,
                             float temperature, float exposure, uint32_t fco1Value);

Bytes CoordsToVector(const std::vector<std::pair<uint16_t, uint16_t>>& coords);
Bytes ConvertMonoToMonoPacked(const std::vector<uint16_t>& samples, int32_t bits);
// The same packing straight from a sample buffer, without an intermediate vector.
void AppendMonoPacked(const uint16_t* samples, uint64_t count, int32_t bits, Bytes& out);
bool PixelformatIsPacked(PixelFormat format);

uint8_t read8(const Bytes& bytes, uint32_t offset);
uint16_t read16(const Bytes& bytes, uint32_t offset);
uint32_t read32(const Bytes& bytes, uint32_t offset);
uint64_t read64(const Bytes& bytes, uint32_t offset);

}  // namespace GFF
}  // namespace CRV
