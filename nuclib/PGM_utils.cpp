#include "PGM_utils.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

struct FileCloser {
    void operator()(FILE* file) const
    {
        if (file)
            std::fclose(file);
    }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Closes the file and reports whether the close succeeded.
bool closeChecked(File& file) { return std::fclose(file.release()) == 0; }

bool isWhiteSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Drops white space and '#' comments (to the end of their line) before a number.
void skipFiller(FILE* file)
{
    for (;;) {
        const int c = std::getc(file);
        if (c == EOF)
            return;
        if (c == '#') {
            int skipped;
            do {
                skipped = std::getc(file);
            } while (skipped != EOF && skipped != '\n');
            continue;
        }
        if (isWhiteSpace(c))
            continue;
        std::ungetc(c, file);
        return;
    }
}

// Reads an unsigned decimal number the way "%u" does (leading blanks, optional sign,
// digits), without the undefined behaviour of scanf on overflow: large values saturate.
bool readNumber(FILE* file, uint32_t& value)
{
    int c;
    do {
        c = std::getc(file);
    } while (c != EOF && isWhiteSpace(c));
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        c = std::getc(file);
    }
    if (c == EOF || c < '0' || c > '9') {
        if (c != EOF)
            std::ungetc(c, file);
        return false;
    }
    uint64_t number = 0;
    while (c != EOF && c >= '0' && c <= '9') {
        number = number * 10 + static_cast<uint64_t>(c - '0');
        if (number > UINT32_MAX)
            number = uint64_t{UINT32_MAX} + 1;  // bounded while further digits follow
        c = std::getc(file);
    }
    if (c != EOF)
        std::ungetc(c, file);
    const uint32_t magnitude = number > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(number);
    value = negative ? static_cast<uint32_t>(0u - magnitude) : magnitude;
    return true;
}

// Reads magic and the three header numbers; the file is left at the first sample.
int32_t readHeader(FILE* file, PgmHeader& header)
{
    const int first = std::getc(file);
    if (first == EOF)
        return PgmHeaderIncomplete;
    const int second = first == '\n' ? EOF : std::getc(file);
    if (first != 'P' || second != '5')
        return PgmNotP5;
    uint32_t* fields[] = {&header.width, &header.height, &header.maxValue};
    for (uint32_t* field : fields) {
        skipFiller(file);
        if (!readNumber(file, *field))
            return PgmHeaderIncomplete;
    }
    std::getc(file);  // the single separator before the samples
    return PgmSuccess;
}

constexpr uint64_t kChunkBytes = 1 << 18;

// False when the file, standing at its first sample, ends before the samples the header
// announces. A file whose length cannot be told (a pipe) passes; reading it will tell.
bool holdsSamples(FILE* file, const PgmHeader& header)
{
    const long start = std::ftell(file);
    if (start < 0 || std::fseek(file, 0, SEEK_END) != 0)
        return true;
    const long end = std::ftell(file);
    if (end < 0)
        return true;
    const uint64_t bytesPerSample = header.maxValue < 256 ? 1 : 2;
    return static_cast<uint64_t>(end - start) >= uint64_t{header.width} * header.height * bytesPerSample;
}

}  // namespace

void SwapBytes16(const uint8_t* src, uint8_t* dst, uint64_t count)
{
    for (uint64_t i = 0; i < count; ++i) {
        uint16_t word;
        std::memcpy(&word, src + 2 * i, 2);
        word = static_cast<uint16_t>(word << 8 | word >> 8);
        std::memcpy(dst + 2 * i, &word, 2);
    }
}

int32_t WritePGM(const char* path, const PgmHeader* header, const void* data, uint64_t length)
{
    if (!path)
        return PgmNullPath;
    if (!header || !data)
        return PgmNullArgument;
    if (header->width == 0 || header->height == 0)
        return PgmZeroSize;
    if (header->maxValue == 0 || header->maxValue > 65535)
        return PgmBadMaxValue;
    const uint64_t bytesPerSample = header->maxValue < 256 ? 1 : 2;
    const uint64_t samples = uint64_t{header->width} * header->height;
    if (length != samples * bytesPerSample)
        return PgmLengthMismatch;

    File file(std::fopen(path, "wb"));
    if (!file)
        return PgmOpenFailed;
    if (std::fputs("P5\n", file.get()) < 0 ||
        std::fprintf(file.get(), "%u %u\n%u\n", header->width, header->height, header->maxValue) < 0)
        return PgmHeaderWriteFailed;

    const auto* bytes = static_cast<const uint8_t*>(data);
    if (bytesPerSample == 1) {
        if (std::fwrite(bytes, 1, length, file.get()) != length)
            return PgmDataWriteFailed;
    } else {
        // Swapped through a bounded buffer: the file wants the most significant byte first.
        std::unique_ptr<uint8_t[]> chunk(new (std::nothrow) uint8_t[kChunkBytes]);
        if (!chunk)
            return PgmOutOfMemory;
        for (uint64_t done = 0; done < length;) {
            const uint64_t now = std::min(kChunkBytes, length - done);
            SwapBytes16(bytes + done, chunk.get(), now / 2);
            if (std::fwrite(chunk.get(), 1, now, file.get()) != now)
                return PgmDataWriteFailed;
            done += now;
        }
    }
    return closeChecked(file) ? PgmSuccess : PgmCloseFailed;
}

int32_t ReadPGMHeader(const char* path, PgmHeader* header)
{
    if (!path)
        return PgmNullPath;
    if (!header)
        return PgmNullArgument;
    File file(std::fopen(path, "rb"));
    if (!file)
        return PgmOpenFailed;
    const int32_t result = readHeader(file.get(), *header);
    if (result != PgmSuccess)
        return result;
    // Told now, so a caller never allocates a frame for samples that are not there.
    const bool complete = holdsSamples(file.get(), *header);
    if (!closeChecked(file))
        return PgmCloseFailed;
    if (header->width == 0 || header->height == 0)
        return PgmZeroSize;
    if (header->maxValue == 0 || header->maxValue > 65535)
        return PgmBadMaxValue;
    return complete ? PgmSuccess : PgmDataTruncated;
}

int32_t ReadPGMData(const char* path, void* data, uint64_t length)
{
    if (!path)
        return PgmNullPath;
    if (!data || length == 0)
        return PgmNullArgument;
    File file(std::fopen(path, "rb"));
    if (!file)
        return PgmOpenFailed;
    PgmHeader header{0, 0, 0};
    const int32_t result = readHeader(file.get(), header);
    if (result != PgmSuccess)
        return result;
    auto* bytes = static_cast<uint8_t*>(data);
    if (std::fread(bytes, 1, length, file.get()) != length)
        return PgmDataTruncated;
    if (header.maxValue > 255)
        SwapBytes16(bytes, bytes, length / 2);
    return closeChecked(file) ? PgmSuccess : PgmCloseFailed;
}
