/*
 * Tests the pixel-format table, frame allocation and release, and the metadata record with its
 * setters. Each format code is checked for bytes per pixel, bits per pixel and maximum value.
 * FrameInit is checked for buffer size, alignment, and what it leaves in the frame after each kind
 * of refusal. The gain setters are driven through short sequences to show how float and enumerated
 * gains replace each other, and null handles must be refused and logged under the Metadata
 * component.
 */
#include "KstNUC_Common.h"
#include "KstNUC_Frame.h"
#include "KstNUC_MetaData.h"
#include "RecordCapture.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(PixelFormats, Table)
{
    struct Case {
        uint32_t code;
        bool supported;
        uint8_t bytes;
        uint8_t bits;
        uint16_t max;
    } cases[] = {
        {KstNUCPixelFormatMono8, true, 1, 8, 255},       {KstNUCPixelFormatMono10, true, 2, 10, 1023},
        {KstNUCPixelFormatMono12, true, 2, 12, 4095},    {KstNUCPixelFormatMono14, true, 2, 14, 16383},
        {KstNUCPixelFormatMono16, true, 2, 16, 65535},   {0x01100099, false, 0, 0, 0},
        {KstNUC::kResetPixelFormat, false, 0, 0, 0},     {0, false, 0, 0, 0},
    };
    // Unsupported codes report NotSupported and leave the outputs at 0. The maximum is 2^bits - 1,
    // for example 4095 for 12 bits, and Mono10 to Mono16 all use 2 bytes.
    for (const Case& c : cases) {
        EXPECT_EQ(FormatIsSupported(c.code), c.supported) << c.code;
        uint8_t bytes = 0, bits = 0;
        EXPECT_EQ(BytesPerPixelUsed(c.code, &bytes), c.supported ? KstNUCErrorSuccess : KstNUCErrorNotSupported);
        EXPECT_EQ(bytes, c.bytes);
        EXPECT_EQ(BitsPerPixel(c.code, &bits), c.supported ? KstNUCErrorSuccess : KstNUCErrorNotSupported);
        EXPECT_EQ(bits, c.bits);
        EXPECT_EQ(GetMaxPixelValue(c.code), c.max);
    }
    // The support check comes before the null check.
    EXPECT_EQ(BytesPerPixelUsed(0x01100099, nullptr), KstNUCErrorNotSupported);
    // A supported format with a null output pointer is refused as BadParameter.
    EXPECT_EQ(BytesPerPixelUsed(KstNUCPixelFormatMono8, nullptr), KstNUCErrorBadParameter);
    EXPECT_EQ(BitsPerPixel(KstNUCPixelFormatMono8, nullptr), KstNUCErrorBadParameter);
}

TEST(Frames, CreationTable)
{
    struct Case {
        uint32_t width, height, format;
        KstNUCError result;
        uint32_t bufferSize;
    } cases[] = {
        {3, 3, KstNUCPixelFormatMono8, KstNUCErrorSuccess, 9},
        {640, 480, KstNUCPixelFormatMono12, KstNUCErrorSuccess, 614400},
        {1, 1, KstNUCPixelFormatMono16, KstNUCErrorSuccess, 2},
        {65536, 65536, KstNUCPixelFormatMono8, KstNUCErrorWrongSize, 0},
        {0x10000, 0x8000, KstNUCPixelFormatMono16, KstNUCErrorWrongSize, 0},
        {4, 4, 0x01100099, KstNUCErrorNotSupported, 0},
    };
    // The buffer size is width x height x bytes per pixel: 640 x 480 x 2 = 614400. 65536 x 65536
    // Mono8 and 0x10000 x 0x8000 Mono16 both reach 2^32 bytes and are refused as WrongSize.
    for (const Case& c : cases) {
        KstNUCFrame frame;
        // Filling with 0xAB exposes any field that FrameInit leaves unset.
        std::memset(&frame, 0xAB, sizeof frame);
        EXPECT_EQ(FrameInit(c.width, c.height, c.format, &frame), c.result) << c.width << "x" << c.height;
        EXPECT_EQ(frame.bufferSize, c.bufferSize);
        if (c.result == KstNUCErrorSuccess) {
            // The returned pixel buffer must be 8-byte aligned.
            EXPECT_EQ(reinterpret_cast<uintptr_t>(frame.imageData) % 8, 0u);
            EXPECT_EQ(frame.width, c.width);
            EXPECT_EQ(frame.height, c.height);
            EXPECT_EQ(frame.pixelFormat, c.format);
            EXPECT_EQ(frame.averageCount, 0);
            std::memset(frame.imageData, 0x5A, frame.bufferSize);  // the whole buffer is usable
            FrameFree(&frame);
        } else {
            // A refused format or size leaves the frame reset to zeros.
            EXPECT_EQ(frame.imageData, nullptr);
            EXPECT_EQ(frame.pixelFormat, 0u);
        }
    }
}

TEST(Frames, BadArgumentsLeaveTheFrameUntouched)
{
    KstNUCFrame frame;
    std::memset(&frame, 0xAB, sizeof frame);
    KstNUCFrame before;
    std::memcpy(&before, &frame, sizeof frame);
    // A zero width or height is refused before the frame is touched, which the byte-for-byte
    // comparison with before confirms.
    EXPECT_EQ(FrameInit(0, 4, KstNUCPixelFormatMono8, &frame), KstNUCErrorBadParameter);
    EXPECT_EQ(FrameInit(4, 0, KstNUCPixelFormatMono8, &frame), KstNUCErrorBadParameter);
    EXPECT_EQ(std::memcmp(&frame, &before, sizeof frame), 0);
    EXPECT_EQ(FrameInit(4, 4, KstNUCPixelFormatMono8, nullptr), KstNUCErrorBadParameter);
}

TEST(Frames, FreeResetsAndCanRepeat)
{
    KstNUCFrame frame{};
    ASSERT_EQ(FrameInit(4, 2, KstNUCPixelFormatMono14, &frame), KstNUCErrorSuccess);
    frame.averageCount = 3;
    // The second FrameFree runs on an already reset frame and must leave the same values, so
    // freeing twice is harmless.
    for (int round = 0; round < 2; ++round) {
        FrameFree(&frame);
        // This pixelFormat value marks a reset frame. test_Pgm expects it after failed reads, and
        // it is not a supported format.
        EXPECT_EQ(frame.pixelFormat, 35127388u);
        EXPECT_EQ(frame.imageData, nullptr);
        EXPECT_EQ(frame.bufferSize, 0u);
        EXPECT_EQ(frame.width, 0u);
        EXPECT_EQ(frame.height, 0u);
        EXPECT_EQ(frame.averageCount, 0);
    }
    EXPECT_FALSE(FormatIsSupported(frame.pixelFormat));
}

TEST(Metadata, FreshRecordAndSetters)
{
    KstNUCMetaDataHandle handle = nullptr;
    ASSERT_EQ(CreateMetaData(&handle), KstNUCErrorSuccess);
    // A fresh record has temperature -999, no exposure, no gain and gain type 0. The export tests
    // refuse gain type 0 as unsupported.
    EXPECT_EQ(handle->temperatureSetpoint, -999.0f);
    EXPECT_EQ(handle->exposureTime, 0.0f);
    EXPECT_EQ(handle->gain, 0.0f);
    EXPECT_EQ(handle->gainType, 0);

    EXPECT_EQ(MetaData_AddSensorTemp(handle, 35.5f), KstNUCErrorSuccess);
    EXPECT_EQ(MetaData_AddExposureTime(handle, 1200.0f), KstNUCErrorSuccess);
    EXPECT_EQ(handle->temperatureSetpoint, 35.5f);
    EXPECT_EQ(handle->exposureTime, 1200.0f);
    EXPECT_EQ(FreeMetaData(handle), KstNUCErrorSuccess);
}

TEST(Metadata, GainTable)
{
    struct Step {
        bool enumerated;
        const char* text;
        float value;
        KstNUCError result;
        float gain;
        int32_t type;
    };
    // Each sequence runs on a new record. Gain1 and Gain2 are accepted as 1.0 and 2.0 with type 3,
    // while gain1, Gain3 and Gain are refused. A float gain sets type 2, the later call replaces
    // the earlier one, and a refused or null name leaves the previous gain and type as they were.
    const std::vector<std::vector<Step>> sequences = {
        {{true, "Gain1", 0, KstNUCErrorSuccess, 1.0f, 3}},
        {{true, "gain1", 0, KstNUCErrorNotSupported, 0.0f, 3}},
        {{true, "Gain3", 0, KstNUCErrorNotSupported, 0.0f, 3}},
        {{true, "Gain2", 0, KstNUCErrorSuccess, 2.0f, 3}, {false, nullptr, 2.5f, KstNUCErrorSuccess, 2.5f, 2}},
        {{false, nullptr, 2.5f, KstNUCErrorSuccess, 2.5f, 2}, {true, "Gain2", 0, KstNUCErrorSuccess, 2.0f, 3}},
        {{true, "Gain2", 0, KstNUCErrorSuccess, 2.0f, 3}, {true, "Gain", 0, KstNUCErrorNotSupported, 2.0f, 3}},
        {{true, nullptr, 0, KstNUCErrorBadParameter, 0.0f, 0}},
    };
    for (const auto& sequence : sequences) {
        KstNUCMetaDataHandle handle = nullptr;
        ASSERT_EQ(CreateMetaData(&handle), KstNUCErrorSuccess);
        for (const Step& step : sequence) {
            const KstNUCError result = step.enumerated ? MetaData_AddEnumGain(handle, step.text)
                                                       : MetaData_AddFloatGain(handle, step.value);
            EXPECT_EQ(result, step.result) << (step.text ? step.text : "float");
            EXPECT_EQ(handle->gain, step.gain);
            EXPECT_EQ(handle->gainType, step.type);
        }
        FreeMetaData(handle);
    }
}

TEST(Metadata, NullHandles)
{
    RecordCapture capture;
    EXPECT_EQ(FreeMetaData(nullptr), KstNUCErrorBadParameter);
    EXPECT_EQ(MetaData_AddFloatGain(nullptr, 1.0f), KstNUCErrorBadParameter);
    EXPECT_EQ(MetaData_AddEnumGain(nullptr, "Gain0"), KstNUCErrorBadParameter);
    EXPECT_EQ(MetaData_AddSensorTemp(nullptr, 1.0f), KstNUCErrorBadParameter);
    EXPECT_EQ(MetaData_AddExposureTime(nullptr, 1.0f), KstNUCErrorBadParameter);
    EXPECT_EQ(CreateMetaData(nullptr), KstNUCErrorBadParameter);
    // Each listed function must leave exactly two records. The second holds the failure text, the
    // handle field as NULL, the error name and the Metadata component.
    for (const char* function : {"FreeMetaData", "MetaData_AddFloatGain", "MetaData_AddEnumGain",
                                 "MetaData_AddSensorTemp", "MetaData_AddExposureTime"}) {
        const auto records = capture.of(function);
        ASSERT_EQ(records.size(), 2u) << function;
        EXPECT_EQ(records[1].text, "failed: NULL handle.");
        EXPECT_EQ(records[1].field("metaDataHandle"), "NULL");
        EXPECT_EQ(records[1].field("Error"), "KstNUCErrorBadParameter");
        EXPECT_EQ(records[1].component, "Metadata");
    }
}
