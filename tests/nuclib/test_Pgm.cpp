/*
 * Tests writing and reading binary PGM (P5) images through WriteImage and ReadImage, and the lower
 * PGM functions they use. Files are written into a temporary directory and compared byte for byte:
 * Mono8 samples are single bytes, wider formats are two bytes most significant first, and the
 * header maximum is the format's maximum value. Reading checks the header before allocating a
 * frame, so malformed, short or oversized files fail with a KstNUC error and leave the pixel
 * pointer null. ResultMapping lists how the negative PGM result codes become those errors.
 */
#include "KstNUC_Common.h"
#include "KstNUC_Frame.h"
#include "KstNUC_ReadWriteImage.h"
#include "PGM_utils.h"
#include "RecordCapture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using Bytes = std::vector<uint8_t>;

TEST(Pgm, WritesMono8HeaderAndSamples)
{
    TempDir dir;
    OwnedFrame frame(3, 2, KstNUCPixelFormatMono8);
    for (int i = 0; i < 6; ++i)
        frame.bytes()[i] = static_cast<uint8_t>(10 + i);
    ASSERT_EQ(WriteImage(dir.file("a.pgm").c_str(), &frame.frame), KstNUCErrorSuccess);
    // The header is the magic, width and height, then the maximum (255 for Mono8), each ending in
    // a newline.
    const std::string header = "P5\n3 2\n255\n";
    Bytes expected(header.begin(), header.end());
    for (int i = 0; i < 6; ++i)
        expected.push_back(static_cast<uint8_t>(10 + i));
    EXPECT_EQ(readFile(dir.file("a.pgm")), expected);
}

TEST(Pgm, WritesSixteenBitSamplesMostSignificantFirst)
{
    TempDir dir;
    OwnedFrame frame(2, 1, KstNUCPixelFormatMono12);
    frame.words()[0] = 0x0ABC;
    frame.words()[1] = 0x0102;
    ASSERT_EQ(WriteImage(dir.file("b.pgm").c_str(), &frame.frame), KstNUCErrorSuccess);
    const std::string header = "P5\n2 1\n4095\n";
    Bytes expected(header.begin(), header.end());
    // 16-bit samples go most significant byte first, as P5 requires for maxima above 255, so
    // 0x0ABC becomes 0A BC.
    expected.insert(expected.end(), {0x0A, 0xBC, 0x01, 0x02});
    EXPECT_EQ(readFile(dir.file("b.pgm")), expected);
}

TEST(Pgm, RoundTripPerFormat)
{
    TempDir dir;
    const uint32_t formats[] = {KstNUCPixelFormatMono8, KstNUCPixelFormatMono10, KstNUCPixelFormatMono12,
                                KstNUCPixelFormatMono14, KstNUCPixelFormatMono16};
    for (uint32_t format : formats) {
        OwnedFrame frame(7, 5, format);
        const uint16_t max = GetMaxPixelValue(format);
        for (uint32_t i = 0; i < 35; ++i) {
            if (format == KstNUCPixelFormatMono8)
                frame.bytes()[i] = static_cast<uint8_t>(i * 37);
            else
                frame.words()[i] = static_cast<uint16_t>((i * 7919u) % (max + 1u));
        }
        const std::string path = dir.file("round.pgm");
        ASSERT_EQ(WriteImage(path.c_str(), &frame.frame), KstNUCErrorSuccess);
        KstNUCFrame read{};
        // ReadImage allocates the frame itself, so read must be released with FrameFree.
        ASSERT_EQ(ReadImage(path.c_str(), format, &read), KstNUCErrorSuccess) << format;
        EXPECT_EQ(read.width, 7u);
        EXPECT_EQ(read.height, 5u);
        EXPECT_EQ(read.pixelFormat, format);
        ASSERT_EQ(read.bufferSize, frame.frame.bufferSize);
        EXPECT_EQ(Bytes(static_cast<uint8_t*>(read.imageData), static_cast<uint8_t*>(read.imageData) + read.bufferSize),
                  Bytes(frame.bytes(), frame.bytes() + read.bufferSize));
        FrameFree(&read);
    }
}

TEST(Pgm, MalformedHeaders)
{
    TempDir dir;
    struct Case {
        const char* name;
        std::string content;
        int32_t headerResult;
        KstNUCError readResult;
    } cases[] = {
        {"empty", "", PgmHeaderIncomplete, KstNUCErrorIO},
        {"ascii magic", "P2\n2 2\n255\n", PgmNotP5, KstNUCErrorNotSupported},
        {"one character", "P", PgmNotP5, KstNUCErrorNotSupported},
        {"missing height", "P5\n2\n", PgmHeaderIncomplete, KstNUCErrorIO},
        {"letters for width", "P5\nab 2\n255\n", PgmHeaderIncomplete, KstNUCErrorIO},
        {"zero width", "P5\n0 2\n255\n", PgmZeroSize, KstNUCErrorInvalidValue},
        {"zero maximum", "P5\n2 2\n0\n", PgmBadMaxValue, KstNUCErrorInvalidValue},
        {"maximum above 16 bits", "P5\n2 2\n70000\n", PgmBadMaxValue, KstNUCErrorInvalidValue},
        {"overflowing maximum", "P5\n2 2\n99999999999999999999\n", PgmBadMaxValue, KstNUCErrorInvalidValue},
        // Too large for a frame at all: that, not the missing samples, is what ReadImage reports.
        {"size beyond 32 bits", "P5\n99999 99999\n255\n", PgmDataTruncated, KstNUCErrorWrongSize},
    };
    // Each case checks the low-level header result, then the KstNUC error that ReadImage maps it
    // to, and that no pixel buffer is left. A lone "P" counts as the wrong magic rather than an
    // incomplete header.
    for (const Case& c : cases) {
        const std::string path = dir.file("bad.pgm");
        writeFile(path, c.content);
        PgmHeader header{};
        EXPECT_EQ(ReadPGMHeader(path.c_str(), &header), c.headerResult) << c.name;
        KstNUCFrame frame{};
        EXPECT_EQ(ReadImage(path.c_str(), KstNUCPixelFormatMono8, &frame), c.readResult) << c.name;
        EXPECT_EQ(frame.imageData, nullptr) << c.name;
    }
}

TEST(Pgm, CommentsAndBlanksAreFiller)
{
    TempDir dir;
    const std::string samples = "\x01\x02\x03\x04";
    writeFile(dir.file("plain.pgm"), "P5\n2 2\n255\n" + samples);
    // Comments run from # to the end of the line, and any whitespace, including tabs and blank
    // lines, may separate header fields. Both files must decode to the same 2x2 image.
    writeFile(dir.file("commented.pgm"), "P5 # magic\n# a comment line\n  2\t\n\n#x\n 2 # h\n255\n" + samples);
    for (const char* name : {"plain.pgm", "commented.pgm"}) {
        KstNUCFrame frame{};
        ASSERT_EQ(ReadImage(dir.file(name).c_str(), KstNUCPixelFormatMono8, &frame), KstNUCErrorSuccess) << name;
        EXPECT_EQ(frame.width, 2u);
        EXPECT_EQ(Bytes(static_cast<uint8_t*>(frame.imageData), static_cast<uint8_t*>(frame.imageData) + 4),
                  (Bytes{1, 2, 3, 4}));
        FrameFree(&frame);
    }
}

TEST(Pgm, MaximumMustMatchTheFormat)
{
    TempDir dir;
    const std::string path = dir.file("sixteen.pgm");
    // 65535 is valid PGM but differs from Mono12's 4095, so the read is refused as InvalidValue.
    writeFile(path, std::string("P5\n1 1\n65535\n") + std::string(2, '\0'));
    RecordCapture capture;
    KstNUCFrame frame{};
    EXPECT_EQ(ReadImage(path.c_str(), KstNUCPixelFormatMono12, &frame), KstNUCErrorInvalidValue);
    const auto records = capture.of("ReadImage");
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().text, "PGM maxValue (65535) doesn't match pixel format maxValue (4095)");
    EXPECT_EQ(records.back().level, Log::Level::Error);
    EXPECT_FALSE(records.back().has("Error"));
}

TEST(Pgm, TruncatedDataLeavesTheFrameReset)
{
    TempDir dir;
    const std::string path = dir.file("short.pgm");
    // A 2x2 image at 16 bits needs 8 bytes but only 7 are present. The read fails with IO and
    // leaves the frame in the same reset state as after FrameFree.
    writeFile(path, std::string("P5\n2 2\n65535\n") + std::string(7, '\x11'));
    KstNUCFrame frame{};
    EXPECT_EQ(ReadImage(path.c_str(), KstNUCPixelFormatMono16, &frame), KstNUCErrorIO);
    EXPECT_EQ(frame.imageData, nullptr);
    EXPECT_EQ(frame.pixelFormat, 35127388u);
    EXPECT_EQ(frame.width, 0u);
}

// A header announcing 2 GiB of samples in a file of a few bytes is refused before any buffer
// is allocated for them.
TEST(Pgm, HeaderAnnouncingMoreThanTheFileHoldsIsRefusedWithoutAllocating)
{
    TempDir dir;
    const struct {
        const char* name;
        std::string content;
        uint32_t format;
    } cases[] = {
        {"2 GiB announced", "P5\n32768 32768\n65535\n", KstNUCPixelFormatMono16},
        {"one sample short", std::string("P5\n3 2\n255\n") + std::string(5, '\x01'), KstNUCPixelFormatMono8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("short.pgm");
        writeFile(path, c.content);
        // Both files announce more sample bytes than they hold, so the header check alone already
        // reports PgmDataTruncated.
        PgmHeader header{0, 0, 0};
        EXPECT_EQ(ReadPGMHeader(path.c_str(), &header), PgmDataTruncated);

        RecordCapture capture;
        KstNUCFrame frame{};
        EXPECT_EQ(ReadImage(path.c_str(), c.format, &frame), KstNUCErrorIO);
        EXPECT_EQ(frame.imageData, nullptr);
        EXPECT_EQ(frame.pixelFormat, 35127388u);
        // No FrameInit record means no frame was allocated, because the size check runs before
        // allocation.
        EXPECT_TRUE(capture.of("FrameInit").empty()) << "a frame was allocated";
        const auto records = capture.of("ReadImage");
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records.back().text, "failed to read PGM data");
        // The logged pgmResult is the header's result, -12, which ResultMapping turns into IO.
        EXPECT_EQ(records.back().field("pgmResult"), "-12");
    }

    // The samples complete, with bytes to spare: read as before.
    const std::string path = dir.file("full.pgm");
    // 7 bytes for 6 one-byte samples: the spare byte is ignored.
    writeFile(path, std::string("P5\n3 2\n255\n") + std::string(7, '\x01'));
    KstNUCFrame frame{};
    ASSERT_EQ(ReadImage(path.c_str(), KstNUCPixelFormatMono8, &frame), KstNUCErrorSuccess);
    FrameFree(&frame);
}

TEST(Pgm, WriteRefusalsCreateNoFile)
{
    TempDir dir;
    OwnedFrame frame(2, 2, KstNUCPixelFormatMono16);
    // A 2x2 Mono16 frame needs 8 bytes. A buffer size of 7 is refused as InvalidValue before the
    // path is used, so no file appears, and even a path in a missing directory gets InvalidValue.
    frame.frame.bufferSize = 7;
    const std::string path = dir.file("never.pgm");
    EXPECT_EQ(WriteImage(path.c_str(), &frame.frame), KstNUCErrorInvalidValue);
    EXPECT_FALSE(fileExists(path));
    EXPECT_EQ(WriteImage(dir.file("missing/x.pgm").c_str(), &frame.frame), KstNUCErrorInvalidValue);

    frame.frame.bufferSize = 8;
    // With the right size, the missing directory now surfaces as an IO error.
    EXPECT_EQ(WriteImage(dir.file("missing/x.pgm").c_str(), &frame.frame), KstNUCErrorIO);
    EXPECT_EQ(WriteImage(nullptr, &frame.frame), KstNUCErrorBadParameter);
    EXPECT_EQ(WriteImage(path.c_str(), nullptr), KstNUCErrorBadParameter);
    frame.frame.pixelFormat = 0x01100099;
    EXPECT_EQ(WriteImage(path.c_str(), &frame.frame), KstNUCErrorNotSupported);
}

TEST(Pgm, WriteFailuresAreReported)
{
    if (!fileExists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    PgmHeader header{2, 2, 255};
    const uint8_t small[4] = {1, 2, 3, 4};
    // A small file fails when the buffered bytes are flushed at the close.
    EXPECT_EQ(WritePGM("/dev/full", &header, small, 4), PgmCloseFailed);
    // Here 2 MiB of samples fail during the data write itself, before the close is reached.
    PgmHeader big{1024, 1024, 65535};
    std::vector<uint8_t> samples(2u * 1024 * 1024);
    EXPECT_EQ(WritePGM("/dev/full", &big, samples.data(), samples.size()), PgmDataWriteFailed);
}

TEST(Pgm, LowLevelArgumentChecks)
{
    PgmHeader header{1, 1, 255};
    const uint8_t sample = 0;
    uint8_t buffer = 0;
    EXPECT_EQ(WritePGM(nullptr, &header, &sample, 1), PgmNullPath);
    EXPECT_EQ(WritePGM("x", nullptr, &sample, 1), PgmNullArgument);
    EXPECT_EQ(ReadPGMHeader(nullptr, &header), PgmNullPath);
    // A zero-length buffer counts as a null argument.
    EXPECT_EQ(ReadPGMData("x", &buffer, 0), PgmNullArgument);
    EXPECT_EQ(ReadPGMData("/nonexistent/x.pgm", &buffer, 1), PgmOpenFailed);
}

TEST(Pgm, ResultMapping)
{
    // Negative codes map in groups, for example -1 and -2 to BadParameter and -3 and -5 to
    // InvalidValue. -14, positive 1 and INT32_MIN all fall to Unexpected.
    const std::pair<int32_t, KstNUCError> cases[] = {
        {0, KstNUCErrorSuccess}, {-1, KstNUCErrorBadParameter}, {-2, KstNUCErrorBadParameter},
        {-3, KstNUCErrorInvalidValue}, {-5, KstNUCErrorInvalidValue}, {-6, KstNUCErrorIO}, {-9, KstNUCErrorIO},
        {-10, KstNUCErrorNotSupported}, {-11, KstNUCErrorIO}, {-12, KstNUCErrorIO}, {-13, KstNUCErrorResources},
        {-14, KstNUCErrorUnexpected}, {1, KstNUCErrorUnexpected}, {INT32_MIN, KstNUCErrorUnexpected}};
    for (const auto& [pgm, code] : cases)
        EXPECT_EQ(KstNUC::pgmResultToError(pgm), code) << pgm;
}
