/*
 * Checks the log records that the library's calls leave behind. Each call writes an entry record
 * and then a closing record, both from the same component. A RecordCapture collects the records
 * for the duration of its scope, and the tests filter them by function name. The tests check the
 * levels, the texts, the Error field, the argument fields as spelled, which kernel slot a
 * correction reports, and how the configuration file's path is derived from the library's path.
 */
#include "KstNUC_AddImage.h"
#include "KstNUC_CalculateAverage.h"
#include "KstNUC_Common.h"
#include "KstNUC_Frame.h"
#include "KstNUC_MetaData.h"
#include "KstNUC_Process.h"
#include "Logging.h"
#include "RecordCapture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

void expectEntry(const CapturedRecord& record, const char* component, const char* function)
{
    EXPECT_EQ(record.component, component);
    // The entry record of every call is at Trace level, carries the function's name and has the
    // text "called".
    EXPECT_EQ(record.level, Log::Level::Trace);
    EXPECT_EQ(record.field("Function"), function);
    EXPECT_EQ(record.text, "called");
}

}  // namespace

TEST(Records, SuccessAndFailureShapes)
{
    struct Case {
        const char* component;
        const char* function;
        KstNUCError (*call)();
        const char* error;  // null on success
    };
    // Static storage lets the lambdas below use these objects without capturing them, so the
    // lambdas still convert to plain function pointers.
    static OwnedFrame avg(2, 2, KstNUCPixelFormatMono16);
    static const uint16_t image[4] = {1, 2, 3, 4};
    const Case cases[] = {
        {"Frame", "FrameInit",
         [] {
             KstNUCFrame frame{};
             const KstNUCError result = FrameInit(2, 2, KstNUCPixelFormatMono8, &frame);
             // The buffer that FrameInit set up is released, so this case does not keep it.
             std::free(frame.imageData);
             return result;
         },
         "KstNUCErrorSuccess"},
        {"AddImg", "AddImage", [] { return AddImage(2, 2, KstNUCPixelFormatMono16, image, &avg.frame); },
         "KstNUCErrorSuccess"},
        {"AddImg", "AddImage", [] { return AddImage(2, 2, KstNUCPixelFormatMono16, nullptr, &avg.frame); },
         "KstNUCErrorBadParameter"},
        {"AddImg", "AddImage", [] { return AddImage(0, 2, KstNUCPixelFormatMono16, image, &avg.frame); },
         "KstNUCErrorNoData"},
        {"Average", "CalculateFrameAverage",
         [] {
             uint32_t value = 0;
             return CalculateFrameAverage(&avg.frame, &value);
         },
         "KstNUCErrorSuccess"},
        {"Process", "CalculateGOCorrection",
         [] { return CalculateGOCorrection(&avg.frame, 1, &avg.frame, 2, &avg.frame, nullptr); },
         "KstNUCErrorBadParameter"},
        {"Common", "BitsPerPixel",
         [] {
             uint8_t bits = 0;
             return BitsPerPixel(0x01100099, &bits);
         },
         "KstNUCErrorNotSupported"},
    };
    for (const Case& c : cases) {
        // A new capture for each case keeps earlier cases' records out of the filtered list.
        RecordCapture capture;
        const KstNUCError result = c.call();
        const auto records = capture.of(c.function);
        ASSERT_GE(records.size(), 2u) << c.function;
        expectEntry(records.front(), c.component, c.function);
        const CapturedRecord& last = records.back();
        EXPECT_EQ(last.component, c.component);
        EXPECT_EQ(last.field("Error"), c.error) << c.function;
        // The Error field holds the same name that errorName gives for the returned code.
        EXPECT_EQ(KstNUC::errorName(result), std::string(c.error));
        if (result == KstNUCErrorSuccess) {
            EXPECT_EQ(last.level, Log::Level::Trace);
            EXPECT_EQ(last.text, "returned");
        } else {
            EXPECT_EQ(last.level, Log::Level::Error);
            // A failure text must start with "failed". rfind from position 0 only matches at the
            // start.
            EXPECT_EQ(last.text.rfind("failed", 0), 0u) << last.text;
        }
    }
}

TEST(Records, ArgumentFieldsAndSpellings)
{
    RecordCapture capture;
    KstNUCFrame frame{};
    ASSERT_EQ(FrameInit(3, 2, KstNUCPixelFormatMono12, &frame), KstNUCErrorSuccess);
    const auto init = capture.of("FrameInit");
    ASSERT_EQ(init.size(), 2u);
    EXPECT_EQ(init[0].field("width"), "3");
    EXPECT_EQ(init[0].field("height"), "2");
    // Field names are compared exactly as the records spell them.
    EXPECT_EQ(init[0].field("pixelForamt"), std::to_string(KstNUCPixelFormatMono12));
    // The frame argument is logged as a pointer in hexadecimal.
    EXPECT_EQ(init[0].field("frame").rfind("0x", 0), 0u);

    uint32_t average = 0;
    ASSERT_EQ(CalculateFrameAverage(&frame, &average), KstNUCErrorSuccess);
    EXPECT_EQ(capture.of("CalculateFrameAverage").back().field("average"), std::to_string(average));

    FrameFree(&frame);
    const auto freed = capture.of("FrameFree");
    ASSERT_EQ(freed.size(), 2u);
    EXPECT_FALSE(freed[1].has("Error"));
    FrameFree(nullptr);
    // The two records from the earlier free plus one entry record make three.
    EXPECT_EQ(capture.of("FrameFree").size(), 3u);  // a null frame gets the entry record only

    KstNUCMetaDataHandle meta = nullptr;
    ASSERT_EQ(CreateMetaData(&meta), KstNUCErrorSuccess);
    MetaData_AddExposureTime(meta, 12.5f);
    MetaData_AddSensorTemp(meta, -999.0f);
    // Floats are logged with six decimal places.
    EXPECT_EQ(capture.of("MetaData_AddExposureTime")[0].field("exportureTime"), "12.500000");
    EXPECT_EQ(capture.of("MetaData_AddSensorTemp")[0].field("temperatureSetpoint"), "-999.000000");
    EXPECT_EQ(capture.of("CreateMetaData").size(), 1u);  // no success record
    EXPECT_EQ(capture.of("CreateMetaData")[0].fields.size(), 1u);
    FreeMetaData(meta);

    EXPECT_EQ(GetMaxPixelValue(0x01100099), 0);
    const auto max = capture.of("GetMaxPixelValue");
    // An unknown format gives 0, logged at Trace level and not as an error.
    EXPECT_EQ(max.back().field("Result"), "0");
    EXPECT_EQ(max.back().level, Log::Level::Trace);
}

TEST(Records, CorrectionNamesItsKernel)
{
    RecordCapture capture;
    OwnedFrame a(2, 1, KstNUCPixelFormatMono16), b(2, 1, KstNUCPixelFormatMono16), d(2, 1, KstNUCPixelFormatMono16);
    // The source and ref0 are the same frame, which is allowed because inputs may share.
    ASSERT_EQ(CalculateGOCorrection(&a.frame, 0, &b.frame, 10, &a.frame, &d.frame), KstNUCErrorSuccess);
    const auto records = capture.of("CalculateGOCorrection");
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1].text, "got GO template");
    // Three Mono16 inputs map to slot 85, the same slot that the GOTable tests call directly.
    EXPECT_EQ(records[1].field("Index"), "85");
    EXPECT_EQ(records[2].field("Error"), "KstNUCErrorSuccess");
}

TEST(Logging, ConfigurationPathBesideTheLibrary)
{
    // From these cases: the directory is kept, a leading "lib" is removed once and only in
    // lowercase, and the name is cut at its first dot before ".xml" is added.
    const std::pair<const char*, const char*> cases[] = {
        {"/opt/app/lib/libKstNUC.so.1", "/opt/app/lib/KstNUC.xml"},
        {"/opt/app/lib/KstNUC.so", "/opt/app/lib/KstNUC.xml"},
        {"/x/libx.tar.so", "/x/x.xml"},
        {"/x/LibKstNUC.so", "/x/LibKstNUC.xml"},
        {"libKstNUC.so.1.0.1", "KstNUC.xml"},
        {"/x/liblibz.so", "/x/libz.xml"},
    };
    for (const auto& [library, configuration] : cases)
        EXPECT_EQ(KstNUC::ConfigurationPathFor(library), configuration) << library;
}
