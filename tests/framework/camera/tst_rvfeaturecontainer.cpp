/*
 * Checks RVCameraFeature and the RVFeatureContainerUtil helpers against one simulated camera,
 * FEAT-1, which is opened with full access once for the whole class. Its features cover every
 * value type: an enumeration with one unavailable entry, an integer with a step of 2, a read-only
 * integer, a float, a bool, strings, a command, and two raw blocks. Since every test shares the
 * camera, init clears faults and the operation log, and tests that depend on a starting value set
 * it themselves. simValue reads what the simulator actually stores, so each write can be checked
 * apart from the container's own read path.
 */
#include "SimCameras.h"
#include "rvcamerafeature.h"
#include "rvcamerafeatureutil.h"

#include <QElapsedTimer>
#include <QtTest>

// Lets std::vector<unsigned char> be held in a QVariant or used as a test data column.
Q_DECLARE_METATYPE(std::vector<unsigned char>)

namespace {
// The id under which the simulator keeps the shared camera's state.
const std::string kCam = "FEAT-1";
}

class TestRVFeatureContainer : public QObject
{
    Q_OBJECT

    std::unique_ptr<SimCameras> sim;
    // Opened directly through the camera handle, not through the camera manager.
    KstCPP::CameraPtr camera;
    // Built on the camera only after it is open.
    std::unique_ptr<RVCameraFeature> features;

    // The result of FeatureValue is ignored; on failure this returns an empty string.
    QString simValue(const char* feature)
    {
        std::string value;
        KstSim::FeatureValue(kCam, feature, value);
        return QString::fromStdString(value);
    }

private slots:
    void initTestCase()
    {
        sim = std::make_unique<SimCameras>();
        SimModel model;
        // Gamma is marked unavailable, so it must not be listed as a selectable entry.
        model.features = "<Enumeration name=\"TestEnum\" value=\"Alpha\"><Entry name=\"Alpha\" value=\"0\"/>"
                         "<Entry name=\"Beta\" value=\"5\"/><Entry name=\"Gamma\" value=\"7\" available=\"false\"/>"
                         "<Entry name=\"Delta\" value=\"9\"/></Enumeration>"
                         "<Integer name=\"Gain\" value=\"10\" min=\"0\" max=\"100\" inc=\"2\"/>"
                         "<Integer name=\"ReadOnlyInt\" value=\"3\" access=\"R\"/>"
                         "<Float name=\"Exposure\" value=\"1.5\" min=\"0.5\" max=\"10\" inc=\"0.25\"/>"
                         "<Boolean name=\"Flag\" value=\"true\"/>"
                         "<String name=\"EmptyText\" value=\"\"/>"
                         "<String name=\"Label\" value=\"x\" access=\"RW\"/>"
                         "<Command name=\"Trigger\"/>"
                         "<Raw name=\"Blob\" size=\"8\"/>"
                         "<Raw name=\"EmptyBlob\" size=\"0\"/>";
        QVERIFY(!SimCameras::add(kCam, model).isEmpty());
        camera = SimCameras::camera(kCam);
        QVERIFY(camera);
        // Open returns 0 on success.
        QCOMPARE(camera->Open(KstAccessModeFull), 0);
        features = std::make_unique<RVCameraFeature>(camera);
    }

    // Tear down in reverse order: features first, then the camera is closed, then the simulator
    // goes.
    void cleanupTestCase()
    {
        features.reset();
        if (camera)
            camera->Close();
        camera.reset();
        sim.reset();
    }

    void init()
    {
        KstSim::ClearFaults();
        KstSim::ClearOperationLog();
    }

    // Integers read as qlonglong and enumerations as the entry's name. Commands, raw blocks and
    // unknown names give false and an invalid QVariant.
    void readsEachValueType_data()
    {
        QTest::addColumn<QByteArray>("feature");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("integer") << QByteArray("Gain") << true << QVariant(qlonglong(10));
        QTest::newRow("float") << QByteArray("Exposure") << true << QVariant(1.5);
        QTest::newRow("bool") << QByteArray("Flag") << true << QVariant(true);
        QTest::newRow("enumeration") << QByteArray("TestEnum") << true << QVariant(QString("Alpha"));
        QTest::newRow("empty string") << QByteArray("EmptyText") << true << QVariant(QString(""));
        QTest::newRow("command") << QByteArray("Trigger") << false << QVariant();
        QTest::newRow("raw") << QByteArray("Blob") << false << QVariant();
        QTest::newRow("missing") << QByteArray("NoSuchFeature") << false << QVariant();
    }

    void readsEachValueType()
    {
        QFETCH(QByteArray, feature);
        QFETCH(bool, ok);
        QFETCH(QVariant, expected);
        QVariant value;
        QCOMPARE(features->GetValue(feature.constData(), value), ok);
        // On a failed read the value, which starts invalid, stays invalid.
        QCOMPARE(value.isValid(), expected.isValid());
        if (ok) {
            // The types are compared too, so an int where a qlonglong is expected fails the test.
            QCOMPARE(value.userType(), expected.userType());
            QCOMPARE(value, expected);
        }
    }

    // A failed read, a null name or a null camera never overwrites the caller's QVariant.
    void failedReadLeavesValueAlone()
    {
        QVariant value(QString("kept"));
        KstSim::InjectFeatureFault(kCam, "Gain", KstSim::FeatureFault::Get, KstErrorTimeout);
        QVERIFY(!features->GetValue("Gain", value));
        QCOMPARE(value, QVariant(QString("kept")));
        QVERIFY(!features->GetValue(nullptr, value));
        QVERIFY(!RVFeatureContainerUtil::GetFeatureValue(nullptr, "Gain", value));
        QCOMPARE(value, QVariant(QString("kept")));
    }

    // The UTF-8 bytes reach the simulator unchanged and read back as the same QString.
    void textsComeBackAsTheyWentOut()
    {
        QVERIFY(features->SetValue("Label", QString::fromUtf8("Gr\xc3\xbcn")));
        QCOMPARE(simValue("Label"), QString::fromStdString("Gr\xc3\xbcn"));
        QVariant value;
        QVERIFY(features->GetValue("Label", value));
        QCOMPARE(value.toString(), QString::fromUtf8("Gr\xc3\xbcn"));
    }

    void writesNumbersAndBools()
    {
        // The text "42" is converted to the integer 42, which lies inside 0..100 on the step of 2.
        QVERIFY(features->SetValue("Gain", QString("42")));
        QCOMPARE(simValue("Gain"), QString("42"));
        QVERIFY(features->SetValue("Exposure", 2.25));
        QVERIFY(features->SetValue("Flag", false));
        QVariant value;
        QVERIFY(features->GetValue("Flag", value));
        QCOMPARE(value, QVariant(false));
        // Writes are refused for read-only, command and raw features.
        QVERIFY(!features->SetValue("ReadOnlyInt", 4));
        QVERIFY(!features->SetValue("Trigger", 1));
        QVERIFY(!features->SetValue("Blob", 1));
    }

    // An int selects an entry by its value (5 gives Beta). A QString or const char* selects by
    // name. qlonglong, uint, double, QByteArray and unknown names are refused, and the feature
    // stays at Alpha.
    void enumerationWriteRules_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("entry");
        QTest::newRow("int selects by value") << QVariant(int(5)) << true << "Beta";
        QTest::newRow("QString selects by name") << QVariant(QString("Delta")) << true << "Delta";
        QTest::newRow("const char* selects by name") << QVariant("Beta") << true << "Beta";
        QTest::newRow("qlonglong refused") << QVariant(qlonglong(5)) << false << "Alpha";
        QTest::newRow("uint refused") << QVariant(uint(5)) << false << "Alpha";
        QTest::newRow("double refused") << QVariant(5.0) << false << "Alpha";
        QTest::newRow("bytes refused") << QVariant(QByteArray("Beta")) << false << "Alpha";
        QTest::newRow("unknown name") << QVariant(QString("Omega")) << false << "Alpha";
    }

    void enumerationWriteRules()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, ok);
        QFETCH(QString, entry);
        // Each row starts from Alpha with an empty log, because the camera is shared.
        QVERIFY(KstSim::SetFeatureValue(kCam, "TestEnum", "Alpha"));
        KstSim::ClearOperationLog();
        QCOMPARE(features->SetValue("TestEnum", value), ok);
        QCOMPARE(simValue("TestEnum"), entry);
        // For a refused non-string value, no Set reaches the simulator at all.
        if (!ok && value.type() != QVariant::String)
            QCOMPARE(SimCameras::log(kCam, "Set TestEnum"), QStringList());
    }

    // The call succeeds for an unknown name and reports it absent. A null name fails and leaves
    // the flag untouched (still true).
    void hasFeature()
    {
        bool present = false;
        QVERIFY(features->HasFeature("Gain", present));
        QVERIFY(present);
        QVERIFY(features->HasFeature("NoSuchFeature", present));
        QVERIFY(!present);
        present = true;
        QVERIFY(!features->HasFeature(nullptr, present));
        QVERIFY(present);
    }

    void accessFlags()
    {
        bool flag = true;
        QVERIFY(features->IsWritable("ReadOnlyInt", flag));
        QVERIFY(!flag);
        QVERIFY(features->IsReadable("ReadOnlyInt", flag));
        QVERIFY(flag);
        // An unknown feature fails the access query.
        QVERIFY(!features->IsWritable("NoSuchFeature", flag));
    }

    // An integer's range comes back as qlonglong and a float's as double. An enumeration has no
    // range, so the call fails.
    void ranges()
    {
        QVariant minimum, maximum, increment;
        QVERIFY(features->GetFeatureRange("Gain", minimum, maximum, increment));
        QCOMPARE(minimum, QVariant(qlonglong(0)));
        QCOMPARE(maximum, QVariant(qlonglong(100)));
        QCOMPARE(increment, QVariant(qlonglong(2)));
        QVERIFY(features->GetFeatureRange("Exposure", minimum, maximum, increment));
        QCOMPARE(minimum, QVariant(0.5));
        QCOMPARE(maximum, QVariant(10.0));
        QCOMPARE(increment, QVariant(0.25));
        QVERIFY(!features->GetFeatureRange("TestEnum", minimum, maximum, increment));
    }

    // Only available entries are listed, so Gamma is left out. Non-enumerations, unknown names and
    // null give an empty list.
    void availableEntries()
    {
        QCOMPARE(features->GetSubFeatures("TestEnum"), QStringList({"Alpha", "Beta", "Delta"}));
        QCOMPARE(features->GetSubFeatures("Gain"), QStringList());
        QCOMPARE(features->GetSubFeatures("NoSuchFeature"), QStringList());
        QCOMPARE(features->GetSubFeatures(nullptr), QStringList());
    }

    // Waits are told by the camera's "not done" answers, each of which a caller waits after: a
    // clock would tell a busy machine apart from a wait.
    void commandWithoutWaitingReturnsAtOnce()
    {
        // With a timeout of 0 the command runs and the call returns without asking whether it is
        // done, even when it never finishes.
        KstSim::InjectFeatureFault(kCam, "Trigger", KstSim::FeatureFault::NeverDone, 0, KstSim::Persistent);
        QVERIFY(features->SetCommand("Trigger", 0));
        QCOMPARE(KstSim::CommandsNotDone(kCam), 0);
    }

    // A command that finishes at once has run once, with no "not done" answer, even with a long
    // timeout.
    void commandDoneAtOnceCostsNoPause()
    {
        QVERIFY(features->SetCommand("Trigger", 5000));
        QCOMPARE(KstSim::CommandsNotDone(kCam), 0);
        QCOMPARE(SimCameras::log(kCam, "Run Trigger").size(), 1);
    }

    void commandNeverDoneTimesOutAtTheNextCheck()
    {
        KstSim::InjectFeatureFault(kCam, "Trigger", KstSim::FeatureFault::NeverDone, 0, KstSim::Persistent);
        QElapsedTimer timer;
        timer.start();
        // With a 2000 timeout and a command that never finishes, the call fails after one pause of
        // nearly the whole timeout.
        QVERIFY(!features->SetCommand("Trigger", 2000));
        QVERIFY(timer.elapsed() >= 1900);
        // Asked at once and after the one pause, then given up.
        QCOMPARE(KstSim::CommandsNotDone(kCam), 2);
    }

    void commandRefused()
    {
        // A refused run fails the call, and so does SetCommand on a non-command feature.
        KstSim::InjectFeatureFault(kCam, "Trigger", KstSim::FeatureFault::Run, KstErrorInvalidAccess);
        QVERIFY(!features->SetCommand("Trigger", 0));
        QVERIFY(!features->SetCommand("Gain", 0));
    }

    void rawBytes()
    {
        const std::vector<unsigned char> bytes{1, 2, 3, 4, 5, 6, 7, 8};
        // The whole vector is written, whatever the length says, as long as it is at least 1.
        QVERIFY(features->SetRegisterValue("Blob", bytes, 1));
        // Its one element is replaced by the eight bytes read.
        std::vector<unsigned char> back{9};
        QVERIFY(features->GetRegisterValue("Blob", back, 1));
        QCOMPARE(back, bytes);

        // An empty vector or a length of 0 is refused, and a refused read leaves the vector as it
        // was.
        QVERIFY(!features->SetRegisterValue("Blob", {}, 4));
        QVERIFY(!features->SetRegisterValue("Blob", bytes, 0));
        QVERIFY(!features->GetRegisterValue("Blob", back, 0));
        QCOMPARE(back, bytes);

        // A zero-size raw feature reads successfully and clears the vector.
        QVERIFY(features->GetRegisterValue("EmptyBlob", back, 4));
        QVERIFY(back.empty());
    }

    void shortRawReadHandsOutOnlyWhatArrived()
    {
        QVERIFY(features->SetRegisterValue("Blob", {1, 2, 3, 4, 5, 6, 7, 8}, 8));
        // With this one-time fault the read delivers five of the eight bytes, and only those five
        // are handed out.
        KstSim::InjectFeatureFault(kCam, "Blob", KstSim::FeatureFault::ShortBuffer, 0, KstSim::Once, 3);
        std::vector<unsigned char> back;
        QVERIFY(features->GetRegisterValue("Blob", back, 8));
        QCOMPARE(back, std::vector<unsigned char>({1, 2, 3, 4, 5}));
    }

    void enumerationByNameAndBareHandles()
    {
        // The helpers read and write an enumeration by entry name. On a string feature both
        // refuse, and the entry read earlier stays in place.
        QVERIFY(RVFeatureContainerUtil::SetFeatureValueEnum(camera, "TestEnum", "Delta"));
        QString entry;
        QVERIFY(RVFeatureContainerUtil::GetFeatureValueEnum(camera, "TestEnum", entry));
        QCOMPARE(entry, QString("Delta"));
        QVERIFY(!RVFeatureContainerUtil::SetFeatureValueEnum(camera, "Label", "Delta"));
        QVERIFY(!RVFeatureContainerUtil::GetFeatureValueEnum(camera, "Label", entry));
        QCOMPARE(entry, QString("Delta"));

        // The same value and command rules on a feature handle of the flat interface.
        KstCPP::FeaturePtr gain, enumeration, trigger;
        QCOMPARE(camera->GetFeatureByName("Gain", gain), 0);
        QCOMPARE(camera->GetFeatureByName("TestEnum", enumeration), 0);
        QCOMPARE(camera->GetFeatureByName("Trigger", trigger), 0);
        // At handle level a qlonglong is accepted for an integer but refused for an enumeration,
        // where int 5 selects Beta.
        QVERIFY(RVFeatureContainerUtil::SetFeatureValue(gain->GetHandle(), QVariant(qlonglong(12))));
        QVariant value;
        QVERIFY(RVFeatureContainerUtil::GetFeatureValue(gain->GetHandle(), value));
        QCOMPARE(value, QVariant(qlonglong(12)));
        QVERIFY(!RVFeatureContainerUtil::SetFeatureValue(enumeration->GetHandle(), QVariant(qlonglong(5))));
        QVERIFY(RVFeatureContainerUtil::SetFeatureValue(enumeration->GetHandle(), QVariant(int(5))));
        QCOMPARE(simValue("TestEnum"), QString("Beta"));
        QVERIFY(RVFeatureContainerUtil::SetFeatureCommand(trigger->GetHandle(), 2000));
        // A null handle is refused for reads and commands alike.
        QVERIFY(!RVFeatureContainerUtil::GetFeatureValue(KstHandle(nullptr), value));
        QVERIFY(!RVFeatureContainerUtil::SetFeatureCommand(KstHandle(nullptr), 0));
    }

    // Accepts a comma or a point as the decimal sign, and exponents. Text that does not parse
    // gives 0.0 and sets ok to false.
    void germanThenEnglishNumbers()
    {
        bool ok = false;
        QCOMPARE(RVFeatureContainerUtil::StringToDouble("1,5", &ok), 1.5);
        QVERIFY(ok);
        QCOMPARE(RVFeatureContainerUtil::StringToDouble("2.5e3", &ok), 2500.0);
        QVERIFY(ok);
        QCOMPARE(RVFeatureContainerUtil::StringToDouble("abc", &ok), 0.0);
        QVERIFY(!ok);
    }
};

// Runs the tests without a GUI application.
QTEST_GUILESS_MAIN(TestRVFeatureContainer)
#include "tst_rvfeaturecontainer.moc"
