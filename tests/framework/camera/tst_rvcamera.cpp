/*
 * Checks RVCamera objects that the camera manager opens on simulated cameras: SimCameras::add
 * registers a model under an id and returns the extended id that the manager's Open takes, and
 * KstSim injects faults and keeps an operation log for each camera id. One SimSession serves the
 * whole class. init clears every injected fault before each test, so a persistent fault from one
 * row never reaches the next. The tests cover byte order, packet-size adjustment, sensor size,
 * register and memory access, identity queries, user sets, and opening and closing through the
 * manager, including the ApiError signals it emits.
 */
#include "ApiController.h"
#include "SimCameras.h"
#include "rvcamera.h"
#include "rvcamerafeature.h"
#include "rvcameramanager.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Four bytes 1, 2, 3, 4 in address order at 0x1000.
const QString kMemory = "<Block address=\"0x1000\" size=\"16\" hex=\"01020304\"/>";

// Every model gets the same 16-byte memory block at 0x1000, so the register and memory tests start
// from known bytes. The row "GigE without protocol feature" passes an empty protocol.
SimModel modelFor(const QString& transport, const QString& protocol = QString())
{
    SimModel model;
    model.transport = transport;
    model.streamProtocol = protocol;
    model.memory = kMemory;
    return model;
}

} // namespace

class TestRVCamera : public QObject
{
    Q_OBJECT

    std::unique_ptr<SimSession> session;
    // Shared by open() and byteOrderAndPacketSize(), so every camera added in a run gets its own
    // id, e.g. CAM-1, then BO-2, then CAM-3.
    int serial = 0;

    // A fresh camera of the model, opened through the manager.
    std::unique_ptr<RVCamera> open(const SimModel& model, std::string& id)
    {
        // The id is handed back so that the caller can reach the same camera through KstSim and
        // SimCameras::log.
        id = "CAM-" + std::to_string(++serial);
        const QString extended = SimCameras::add(id, model);
        // An empty extended id means the simulator refused the camera; the caller's
        // QVERIFY(camera) then fails the test.
        if (extended.isEmpty())
            return nullptr;
        // The caller owns the camera from here on: destroying it closes the camera (see
        // destructionClosesTheCamera).
        return std::unique_ptr<RVCamera>(session->manager.Open(extended));
    }

private slots:
    // A single session lives across all tests; cleanupTestCase releases it after the last one.
    void initTestCase() { session = std::make_unique<SimSession>(); }
    void cleanupTestCase() { session.reset(); }

    void init() { KstSim::ClearFaults(); }

    // Expected results: only a readable U3V transport gives little endian, and an unreadable
    // transport type falls back to big endian. The packet-size adjustment runs once for GEV over
    // UDP or with no protocol, and never over TCP or on other transports.
    void byteOrderAndPacketSize_data()
    {
        QTest::addColumn<QString>("transport");
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<bool>("transportTypeFails");
        QTest::addColumn<bool>("bigEndian");
        QTest::addColumn<int>("adjustments");
        QTest::newRow("GigE UDP") << "GEV" << "UDP" << false << true << 1;
        QTest::newRow("GigE TCP") << "GEV" << "TCP" << false << true << 0;
        QTest::newRow("GigE without protocol feature") << "GEV" << "" << false << true << 1;
        QTest::newRow("USB3 Vision") << "U3V" << "" << false << false << 0;
        QTest::newRow("CoaXPress") << "CXP" << "" << false << true << 0;
        QTest::newRow("transport type unreadable") << "U3V" << "" << true << true << 0;
    }

    void byteOrderAndPacketSize()
    {
        QFETCH(QString, transport);
        QFETCH(QString, protocol);
        QFETCH(bool, transportTypeFails);
        QFETCH(bool, bigEndian);
        QFETCH(int, adjustments);
        const std::string id = "BO-" + std::to_string(++serial);
        const QString extended = SimCameras::add(id, modelFor(transport, protocol));
        QVERIFY(!extended.isEmpty());
        // Persistent, so every transport-type query made during Open fails, not just the first
        // one.
        if (transportTypeFails)
            KstSim::InjectCallFault(id, KstSim::Call::TransportType, KstErrorOther, KstSim::Persistent);
        // Cleared after add, so the adjustment count below covers only what Open itself ran.
        KstSim::ClearOperationLog(id);
        std::unique_ptr<RVCamera> camera(session->manager.Open(extended));
        QVERIFY(camera);
        QCOMPARE(camera->IsBigEndian(), bigEndian);
        QCOMPARE(SimCameras::log(id, "Run GVSPAdjustPacketSize").size(), adjustments);
    }

    // Sources in order of preference: SensorWidth/SensorHeight, then WidthMax/HeightMax, then the
    // max of Width and Height. A source counts only when both halves are present and nonzero.
    void sensorSize_data()
    {
        QTest::addColumn<QString>("features");
        QTest::addColumn<bool>("known");
        QTest::addColumn<uint>("width");
        QTest::addColumn<uint>("height");
        const QString sensor = "<Integer name=\"SensorWidth\" value=\"640\" access=\"R\"/>"
                               "<Integer name=\"SensorHeight\" value=\"480\" access=\"R\"/>";
        const QString maximum = "<Integer name=\"WidthMax\" value=\"320\" access=\"R\"/>"
                                "<Integer name=\"HeightMax\" value=\"240\" access=\"R\"/>";
        // The image size the camera takes at most; its current one is smaller.
        const QString ranges = "<Integer name=\"Width\" value=\"64\" min=\"8\" max=\"160\"/>"
                               "<Integer name=\"Height\" value=\"32\" min=\"2\" max=\"120\"/>";
        QTest::newRow("sensor features first") << sensor + maximum + ranges << true << 640u << 480u;
        QTest::newRow("else the maximum image size") << maximum + ranges << true << 320u << 240u;
        // The largest size is taken from the ranges' max (160x120), not from the current value
        // (64x32).
        QTest::newRow("else the largest Width and Height") << ranges << true << 160u << 120u;
        // Height is missing, so there is no pair and the size stays unknown.
        QTest::newRow("Width alone") << "<Integer name=\"Width\" value=\"64\" max=\"160\"/>" << false
                                     << 0u << 0u;
        QTest::newRow("Width and Height without a maximum")
            << "<Integer name=\"Width\" value=\"64\"/><Integer name=\"Height\" value=\"32\"/>"
            << false << 0u << 0u;
        // SensorHeight is missing, so the maximum pair is used: 320x240.
        QTest::newRow("half of a pair")
            << "<Integer name=\"SensorWidth\" value=\"640\"/>" + maximum << true << 320u << 240u;
        // A zero width makes the sensor pair unusable, and no other source exists, so the call
        // returns false.
        QTest::newRow("zero") << "<Integer name=\"SensorWidth\" value=\"0\"/>"
                                 "<Integer name=\"SensorHeight\" value=\"480\"/>"
                              << false << 0u << 0u;
    }

    void sensorSize()
    {
        QFETCH(QString, features);
        QFETCH(bool, known);
        QFETCH(uint, width);
        QFETCH(uint, height);
        SimModel model;
        model.features = features;
        std::string id;
        auto camera = open(model, id);
        QVERIFY(camera);
        // Both start at 0, and the rows with an unknown size expect 0 afterwards.
        uint32_t w = 0;
        uint32_t h = 0;
        QCOMPARE(camera->GetSensorSize(&w, &h), known);
        QCOMPARE(uint(w), width);
        QCOMPARE(uint(h), height);
    }

    void registersFollowTheCameraByteOrder_data()
    {
        QTest::addColumn<QString>("transport");
        QTest::addColumn<uint>("read");
        QTest::addColumn<QByteArray>("written");
        // Memory holds bytes 01 02 03 04. A big-endian read gives 0x01020304 and a little-endian
        // read gives 0x04030201. Writing 0x0a0b0c0d stores 0a 0b 0c 0d or 0d 0c 0b 0a
        // respectively.
        QTest::newRow("big endian") << "GEV" << 0x01020304u << QByteArray("\x0a\x0b\x0c\x0d", 4);
        QTest::newRow("USB3 little endian") << "U3V" << 0x04030201u << QByteArray("\x0d\x0c\x0b\x0a", 4);
    }

    void registersFollowTheCameraByteOrder()
    {
        QFETCH(QString, transport);
        QFETCH(uint, read);
        QFETCH(QByteArray, written);
        std::string id;
        auto camera = open(modelFor(transport, "TCP"), id);
        QVERIFY(camera);
        unsigned int value = 0;
        QVERIFY(camera->ReadRegister(0x1000, &value));
        QCOMPARE(value, read);
        QVERIFY(camera->WriteRegister(0x1000, 0x0a0b0c0du));
        std::vector<uint8_t> bytes;
        // Reads the simulator's memory directly, so the byte order actually stored is seen without
        // the camera's conversion.
        QVERIFY(KstSim::ReadCameraMemory(id, 0x1000, 4, bytes));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(bytes.data()), 4), written);
        // Whatever the byte order, reading back yields the value that was written.
        QVERIFY(camera->ReadRegister(0x1000, &value));
        QCOMPARE(value, 0x0a0b0c0du);
        // A null output pointer is refused.
        QVERIFY(!camera->ReadRegister(0x1000, nullptr));
    }

    // Read and Write copy raw bytes with no swapping, even on a big-endian GigE camera. Six bytes
    // at 0x1004 fit inside the 16-byte block.
    void memoryMovesBytesAsTheyAre()
    {
        std::string id;
        auto camera = open(modelFor("GEV", "TCP"), id);
        QVERIFY(camera);
        const unsigned char out[6] = {9, 8, 7, 6, 5, 4};
        unsigned int size = 6;
        // The size is passed by pointer; after the round trip it is still 6.
        QVERIFY(camera->Write(0x1004, out, &size));
        unsigned char in[6] = {};
        QVERIFY(camera->Read(0x1004, in, &size));
        QCOMPARE(QByteArray(reinterpret_cast<char*>(in), 6), QByteArray(reinterpret_cast<const char*>(out), 6));
        QCOMPARE(size, 6u);
    }

    // Invalid arguments are refused before any memory access, and a failed read leaves the
    // caller's buffer untouched.
    void memoryRefusalsTouchNothing()
    {
        std::string id;
        auto camera = open(modelFor("GEV", "TCP"), id);
        QVERIFY(camera);
        KstSim::ClearOperationLog(id);
        unsigned char buffer[4] = {0xee, 0xee, 0xee, 0xee};
        unsigned int zero = 0;
        unsigned int four = 4;
        QVERIFY(!camera->Read(0x1000, buffer, &zero));
        QVERIFY(!camera->Read(0x1000, nullptr, &four));
        QVERIFY(!camera->Read(0x1000, buffer, nullptr));
        QVERIFY(!camera->Write(0x1000, buffer, &zero));
        QVERIFY(!camera->Write(0x1000, nullptr, &four));
        // An empty log proves that none of the five refused calls reached ReadMemory or
        // WriteMemory.
        QCOMPARE(SimCameras::log(id, "ReadMemory") + SimCameras::log(id, "WriteMemory"), QStringList());

        // Each failing call below gets its own injected timeout.
        KstSim::InjectCallFault(id, KstSim::Call::Memory, KstErrorTimeout);
        QVERIFY(!camera->Read(0x1000, buffer, &four));
        // The 0xee fill is still there after the timed-out read.
        QCOMPARE(buffer[0], 0xee);
        KstSim::InjectCallFault(id, KstSim::Call::Memory, KstErrorTimeout);
        // WriteRegister goes through the same memory call, so the timeout makes it fail too.
        QVERIFY(!camera->WriteRegister(0x1000, 1));
    }

    void identity()
    {
        std::string id;
        auto camera = open(modelFor("GEV", "TCP"), id);
        QVERIFY(camera);
        // The name and manufacturer text are the values the simulated model supplies.
        QCOMPARE(camera->GetCameraName(), QString("Line Cam"));
        QCOMPARE(camera->GetCameraManufacturerInfo(), QString("Line 7 calibrated"));
        KstSim::InjectCallFault(id, KstSim::Call::InfoQuery, KstErrorOther);
        // When the info query fails, the name comes back empty rather than holding an earlier
        // answer.
        QCOMPARE(camera->GetCameraName(), QString());
        // A null output pointer gives KstErrorBadParameter.
        QCOMPARE(camera->GetInfo(nullptr), KstErrorType(KstErrorBadParameter));
    }

    // SaveToUserSet selects UserSet1, the entry after Default, and runs UserSetSave exactly once.
    void userSetAndSingleImage()
    {
        SimModel model = modelFor("GEV", "TCP");
        model.extra = "<UserSets entries=\"Default,UserSet1,UserSet2\"/>";
        std::string id;
        auto camera = open(model, id);
        QVERIFY(camera);
        KstSim::ClearOperationLog(id);
        QVERIFY(camera->SaveToUserSet());
        std::string selected;
        QVERIFY(KstSim::FeatureValue(id, "UserSetSelector", selected));
        QCOMPARE(selected, std::string("UserSet1"));
        QCOMPARE(SimCameras::log(id, "Run UserSetSave").size(), 1);

        std::shared_ptr<KstCPP::Frame> frame;
        // AcquireSingleImage has to hand back a frame using announce-frame allocation.
        QVERIFY(camera->AcquireSingleImage(frame, 1000, KstCPP::FrameAllocation_AnnounceFrame));
        QVERIFY(frame);
        QVERIFY(camera->IsFileAccessSupported());
        // A call with null arguments is refused.
        QVERIFY(!camera->RVRegisterDeviceWrite("x", nullptr, nullptr, 0));
    }

    void destructionClosesTheCamera()
    {
        std::string id;
        auto camera = open(modelFor("GEV", "TCP"), id);
        QVERIFY(camera);
        // The QPointer becomes null once the feature container is deleted, which shows that
        // destroying the camera deletes its features.
        QPointer<RVFeatureContainer> features = camera->features;
        KstSim::ClearOperationLog(id);
        camera.reset();
        QVERIFY(features.isNull());
        // Destroying the camera closes it exactly once.
        QCOMPARE(SimCameras::log(id, "Close"), QStringList({"Close"}));
    }

    // Closing an extended id that is no longer open still succeeds and emits nothing. An unknown
    // id fails both Close and Open with one ApiError each, for two in total.
    void managerOpensAndCloses()
    {
        const std::string id = "MGR-1";
        const QString extended = SimCameras::add(id, modelFor("GEV", "TCP"));
        QSignalSpy errors(session->controller.get(), &ApiController::ApiError);
        std::unique_ptr<RVCamera> camera(session->manager.Open(extended));
        QVERIFY(camera);
        QVERIFY(session->manager.Close(extended));
        QVERIFY(session->manager.Close(extended)); // not open any more: still fine
        QCOMPARE(errors.size(), 0);
        QVERIFY(!session->manager.Close("KstGEVTL::eth0::NOPE"));
        QVERIFY(!session->manager.Open("KstGEVTL::eth0::NOPE"));
        QCOMPARE(errors.size(), 2);
    }

    // The third argument to add marks the camera as held elsewhere. Open then fails with an
    // "Invalid access." error naming the extended id.
    void managerRefusesACameraHeldElsewhere()
    {
        const QString extended = SimCameras::add("HELD-1", modelFor("GEV", "TCP"), true);
        QVERIFY(!extended.isEmpty());
        QSignalSpy errors(session->controller.get(), &ApiController::ApiError);
        QVERIFY(!session->manager.Open(extended));
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.first().first().toString(),
                 QString("Failed to open camera %1 (error: Invalid access.)").arg(extended));
    }
};

// Runs the tests without a GUI application.
QTEST_GUILESS_MAIN(TestRVCamera)
#include "tst_rvcamera.moc"
