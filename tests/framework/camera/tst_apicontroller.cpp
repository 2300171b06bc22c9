/*
 * Tests ApiController against cameras simulated by SimCameras and steered through KstSim's fault,
 * count and plug controls. The checks cover the nine-key camera record and how each failing SDK
 * call changes it and which message it emits, the error-code texts, refreshing the camera list
 * while cameras come and go, opening and closing, and the plug and open-state events of automatic
 * discovery. One camera, INFO-1, is added once for the whole case and its extended ID is kept in a
 * member. Most other tests add cameras under their own IDs and remove them at the end. Faults are
 * cleared before each test, and messages are read through a QSignalSpy on ApiError.
 */
#include "../../sdk/PlugStorm.h"
#include "../../WaitBound.h"
#include "ApiController.h"
#include "SimCameras.h"
#include "cameralist.h"

#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <algorithm>

// Plug events may wait long for the notification thread on a loaded machine.
constexpr int kWaitMs = WaitBound::kMs;

// The simulator lives from initTestCase to cleanupTestCase, so every test function runs with it
// and with INFO-1 in place.
class TestApiController : public QObject
{
    Q_OBJECT

    std::unique_ptr<SimCameras> sim;
    QString extended; // of "INFO-1"
    const std::string infoCam = "INFO-1";

    // Returns the first argument of each captured signal as text, in order of emission; it is used
    // to compare ApiError messages as a list.
    static QStringList texts(const QSignalSpy& spy)
    {
        QStringList out;
        for (const QList<QVariant>& args : spy)
            out << args.first().toString();
        return out;
    }

    // The plain IDs of listed cameras, sorted.
    static QStringList plainIds(const std::vector<KstCPP::CameraPtr>& cameras)
    {
        QStringList ids;
        for (const KstCPP::CameraPtr& camera : cameras) {
            std::string id;
            // Null cameras and cameras whose plain-ID query fails are left out, so the result can
            // be shorter than the vector.
            if (camera && camera->GetID(id, false) == 0)
                ids << QString::fromStdString(id);
        }
        ids.sort();
        return ids;
    }

    // Returns what the simulator reports as plugged in, sorted the same way as plainIds so the two
    // can be compared directly.
    static QStringList pluggedIds()
    {
        QStringList ids;
        for (const std::string& id : KstSim::PluggedCameras())
            ids << QString::fromStdString(id);
        ids.sort();
        return ids;
    }

private slots:
    void initTestCase()
    {
        sim = std::make_unique<SimCameras>();
        // The name "Line Cam" given here is the one cameraRecord expects under "Camera Name".
        extended = SimCameras::add(infoCam, SimModel(), false, "Line Cam");
        // An empty extended ID means the camera could not be added, and every later test depends
        // on it.
        QVERIFY(!extended.isEmpty());
    }

    void cleanupTestCase() { sim.reset(); }

    // Runs before every test function and every data row, so a one-time fault left unconsumed by
    // one row cannot fire in the next.
    void init() { KstSim::ClearFaults(); }

    void cameraRecord()
    {
        ApiController controller;
        QSignalSpy errors(&controller, &ApiController::ApiError);
        const CameraInfoMap info = controller.GetCameraInfo(SimCameras::camera(infoCam));
        // On a faultless read no ApiError is emitted; the keys are compared in alphabetical order.
        QCOMPARE(errors.size(), 0);
        QCOMPARE(info.keys(), QStringList({"Camera ID", "Camera Name", "Extended ID", "Full Access", "Interface",
                                           "Model Name", "Serial No.", "TL Path", "Transport Layer"}));
        QCOMPARE(info["Extended ID"].toString(), extended);
        QCOMPARE(info["Camera ID"].toString(), QString("INFO-1"));
        QCOMPARE(info["Model Name"].toString(), QString("TM-1"));
        QCOMPARE(info["Camera Name"].toString(), QString("Line Cam"));
        QCOMPARE(info["Serial No."].toString(), QString("SN-INFO-1"));
        QCOMPARE(info["Interface"].toString(), QString("eth0"));
        QCOMPARE(info["Transport Layer"].toString(), QString("Kestra GigE TL"));
        QVERIFY(info["TL Path"].toString().endsWith("KstGEVTL.cti"));
        // Full Access must be a real bool, not a string or number that merely converts to true.
        QCOMPARE(info["Full Access"].userType(), int(QMetaType::Bool));
        QVERIFY(info["Full Access"].toBool());
    }

    // Each failing step: the faults (calls failing in turn with one code), how many matching calls
    // still succeed first (1: the length query of a two-call read passes, the text query fails),
    // the record as the faultless one with these values changed and these keys dropped, the messages.
    void cameraRecordFaults_data()
    {
        QTest::addColumn<QList<int>>("calls");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("skip");
        QTest::addColumn<QVariantMap>("changed");
        QTest::addColumn<QStringList>("dropped");
        QTest::addColumn<QStringList>("messages");
        using C = KstSim::Call;
        const QStringList all{"Camera ID", "Camera Name", "Extended ID", "Full Access", "Interface",
                              "Model Name",  "Serial No.",  "TL Path",     "Transport Layer"};
        const QString none;
        // When the extended ID cannot be read, every key is dropped: the record comes back empty
        // and there is a single message.
        QTest::newRow("extended ID") << QList<int>{int(C::ExtendedId)} << int(KstErrorBadHandle) << 0 << QVariantMap()
                                     << all << QStringList{"Failed to get camera extended ID (error: Invalid handle )"};
        // The plain ID keeps the extended ID, and the later messages name the camera by it.
        QTest::newRow("plain ID, then model")
            << QList<int>{int(C::PlainId), int(C::Model)} << int(KstErrorNotFound) << 0
            << QVariantMap{{"Camera ID", "%1"}, {"Model Name", none}} << QStringList()
            << QStringList{"Failed to get camera ID for %1 (error: Not found.)",
                           "Failed to get camera model for %1 (error: Not found.)"};
        // With skip 1 the length query passes and the text query fails; Camera ID again falls back
        // to the extended ID, as in the row above.
        QTest::newRow("plain ID text") << QList<int>{int(C::PlainId)} << int(KstErrorMoreData) << 1
                                       << QVariantMap{{"Camera ID", "%1"}} << QStringList()
                                       << QStringList{"Failed to get camera ID for %1 (error: More data returned than "
                                                      "memory provided.)"};
        QTest::newRow("model") << QList<int>{int(C::Model)} << int(KstErrorWrongType) << 0
                               << QVariantMap{{"Model Name", none}} << QStringList()
                               << QStringList{"Failed to get camera model for INFO-1 (error: Wrong type.)"};
        QTest::newRow("name text") << QList<int>{int(C::Name)} << int(KstErrorInternalFault) << 1
                                   << QVariantMap{{"Camera Name", none}} << QStringList()
                                   << QStringList{"Failed to get camera name for INFO-1 (error: Unexpected fault in "
                                                  "KstApi or driver.)"};
        QTest::newRow("serial number") << QList<int>{int(C::SerialNumber)} << int(KstErrorInvalidCall) << 0
                                       << QVariantMap{{"Serial No.", none}} << QStringList()
                                       << QStringList{"Failed to get camera serial number for INFO-1 (error: Invalid "
                                                      "call.)"};
        // A failing Interface call is reported with the "interface ID" wording and "Unknown" as
        // its error text, while the same code gives "Not found." in the plain-ID row.
        QTest::newRow("interface") << QList<int>{int(C::Interface)} << int(KstErrorNotFound) << 0
                                   << QVariantMap{{"Interface", none}} << QStringList()
                                   << QStringList{"Failed to get camera interface ID for INFO-1 (error: Unknown)"};
        QTest::newRow("interface ID") << QList<int>{int(C::InterfaceId)} << int(KstErrorNoTL) << 0
                                      << QVariantMap{{"Interface", none}} << QStringList()
                                      << QStringList{"Failed to get camera interface ID for INFO-1 (error: TL not "
                                                     "loaded.)"};
        // No layer: no name entry, an empty path, and no message about the path.
        QTest::newRow("transport layer") << QList<int>{int(C::TransportLayer)} << int(KstErrorOther) << 0
                                         << QVariantMap{{"TL Path", none}} << QStringList{"Transport Layer"}
                                         << QStringList{"Failed to get camera transport layer for INFO-1 (error: TL "
                                                        "error.)"};
        QTest::newRow("transport layer name") << QList<int>{int(C::TransportLayerName)} << int(KstErrorApiNotStarted)
                                              << 0 << QVariantMap{{"Transport Layer", none}} << QStringList()
                                              << QStringList{"Failed to get camera transport layer name for INFO-1 "
                                                             "(error: API not started.)"};
        QTest::newRow("TL path text") << QList<int>{int(C::TransportLayerPath)} << int(KstErrorResources) << 1
                                      << QVariantMap{{"TL Path", none}} << QStringList()
                                      << QStringList{"Failed to get camera TL path for INFO-1 (error: Resource not "
                                                     "available.)"};
        // A failing access query keeps the key and sets it to false instead of dropping it.
        QTest::newRow("access") << QList<int>{int(C::Access)} << int(KstErrorTimeout) << 0
                                << QVariantMap{{"Full Access", false}} << QStringList()
                                << QStringList{"Failed to get camera access mode for INFO-1 (error: Timeout.)"};
    }

    // The expected record is a faultless read taken before any fault is injected, then edited by
    // the row. Values of "%1" become the extended ID, dropped keys are removed, and "%1" in the
    // messages is replaced the same way.
    void cameraRecordFaults()
    {
        QFETCH(QList<int>, calls);
        QFETCH(int, code);
        QFETCH(int, skip);
        QFETCH(QVariantMap, changed);
        QFETCH(QStringList, dropped);
        QFETCH(QStringList, messages);
        ApiController controller;
        QVariantMap expected = controller.GetCameraInfo(SimCameras::camera(infoCam));
        // The faultless read must hold all nine keys; otherwise the edits below would start from a
        // wrong base.
        QCOMPARE(expected.size(), 9);
        for (auto it = changed.cbegin(); it != changed.cend(); ++it)
            expected[it.key()] = it.value().toString() == "%1" ? QVariant(extended) : it.value();
        for (const QString& key : dropped)
            expected.remove(key);
        for (QString& message : messages)
            message.replace("%1", extended);

        QSignalSpy errors(&controller, &ApiController::ApiError);
        // Each fault fires once, with the given code; with skip 1 the first matching call still
        // succeeds.
        for (int call : calls)
            KstSim::InjectCallFault(infoCam, KstSim::Call(call), code, KstSim::Once, skip);
        const CameraInfoMap info = controller.GetCameraInfo(SimCameras::camera(infoCam));
        QCOMPARE(texts(errors), messages);
        QCOMPARE(info, expected);
    }

    // A null camera gives an empty map and exactly one ApiError.
    void nullCameraGivesAnEmptyRecord()
    {
        ApiController controller;
        QSignalSpy errors(&controller, &ApiController::ApiError);
        QVERIFY(controller.GetCameraInfo(nullptr).isEmpty());
        QCOMPARE(errors.size(), 1);
    }

    // The rows expect full access exactly when bit 1 or bit 8 is set: 1, 8, 9, 3 (1|2) and 12
    // (8|4) are full, while 0, 2, 4 and 6 have neither bit.
    void fullAccessBits_data()
    {
        QTest::addColumn<int>("bits");
        QTest::addColumn<bool>("full");
        for (int bits : {1, 8, 9, 3, 12})
            QTest::newRow(qPrintable(QString::number(bits))) << bits << true;
        for (int bits : {0, 2, 4, 6})
            QTest::newRow(qPrintable(QString::number(bits))) << bits << false;
    }

    void fullAccessBits()
    {
        QFETCH(int, bits);
        QFETCH(bool, full);
        SimModel model;
        model.permittedAccess = bits;
        // Each row adds a camera under its own ID, since the camera added for one row is not
        // removed afterwards.
        const std::string id = "ACC-" + std::to_string(bits);
        QVERIFY(!SimCameras::add(id, model).isEmpty());
        ApiController controller;
        QCOMPARE(controller.GetCameraInfo(SimCameras::camera(id))["Full Access"], QVariant(full));
    }

    // An empty context gives "Error: <text>", any other gives "<context> (error: <text>)". Codes
    // -19, -23, -30 and the positive 4 have no text of their own and read "Unknown".
    void errorTexts_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("text");
        QTest::newRow("success") << 0 << "" << "Error: Success.";
        QTest::newRow("not found") << -3 << "" << "Error: Not found.";
        // The invalid-handle text ends in a blank, which shows before the closing parenthesis.
        QTest::newRow("invalid handle keeps its blank") << -4 << "Ctx" << "Ctx (error: Invalid handle )";
        QTest::newRow("more data") << -9 << "Ctx" << "Ctx (error: More data returned than memory provided.)";
        QTest::newRow("not supported") << -18 << "Ctx" << "Ctx (error: Not supported.)";
        QTest::newRow("-19") << -19 << "Ctx" << "Ctx (error: Unknown)";
        QTest::newRow("-23") << -23 << "" << "Error: Unknown";
        QTest::newRow("-30") << -30 << "Ctx" << "Ctx (error: Unknown)";
        QTest::newRow("positive") << 4 << "Ctx" << "Ctx (error: Unknown)";
        // The context is used literally: "%1" and "%" are not treated as a format pattern.
        QTest::newRow("context with percent") << -1 << "50% %1 done" << "50% %1 done (error: Unexpected fault in KstApi or driver.)";
    }

    void errorTexts()
    {
        QFETCH(int, code);
        QFETCH(QString, context);
        QFETCH(QString, text);
        ApiController controller;
        QSignalSpy errors(&controller, &ApiController::ApiError);
        controller.emitApiError(code, context);
        QCOMPARE(texts(errors), QStringList({text}));
        // "Invalid handle " has 15 characters, its trailing blank included.
        QCOMPARE(controller.ErrorCodeToMessage(-4).size(), 15);
    }

    void listsCameras()
    {
        auto controller = std::make_unique<ApiController>();
        const auto cameras = controller->UpdateCamerasList();
        // Without faults the list holds every plugged camera, and GetCameraModel holds one entry
        // per listed camera.
        QCOMPARE(int(cameras.size()), int(KstSim::PluggedCameras().size()));
        QVERIFY(!cameras.empty());
        QCOMPARE(int(controller->GetCameraModel().size()), int(cameras.size()));

        // A failed refresh empties the list, so the destruction right after it closes nothing.
        KstSim::InjectCallFault("", KstSim::Call::CameraList, KstErrorOther);
        // A failing list query only empties the list; it emits no ApiError.
        QSignalSpy errors(controller.get(), &ApiController::ApiError);
        QVERIFY(controller->UpdateCamerasList().empty());
        QVERIFY(controller->GetCameraModel().empty());
        QCOMPARE(errors.size(), 0);
        // The log is cleared here, so a Close seen below could only come from the destructor.
        KstSim::ClearOperationLog(infoCam);
        controller.reset();
        QCOMPARE(SimCameras::log(infoCam, "Close"), QStringList());
    }

    // Cameras that come and go between the count query and the list query. Each step acts right
    // after one count query, in turn (the SDK's own within the list query counts too): "+ID"
    // plugs a camera in, "-ID" pulls one out, "" does nothing. The list is whatever is plugged in
    // once the refresh is done, never none.
    void camerasComingAndGoingDuringARefresh_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("one arrives") << QStringList{"+ARRIVE-0"};
        QTest::newRow("one arrives within the list query") << QStringList{"", "+ARRIVE-0"};
        QTest::newRow("one arrives, another leaves before the count is asked again")
            << QStringList{"+ARRIVE-0", "-LEAVE-0"};
        // Twenty arrivals, one after each of the first twenty count queries, so the count is out
        // of date at every retry the refresh makes.
        QStringList everyQuery;
        for (int i = 0; i < 20; ++i)
            everyQuery << QString("+ARRIVE-%1").arg(i);
        QTest::newRow("one at every query") << everyQuery;
    }

    // Each arriving camera is added and then unplugged, so it is absent when the refresh starts
    // and the step plugs it back in. A leaving camera stays plugged in until its step, and an
    // empty step adds no camera but is still passed on, to keep the step order.
    void camerasComingAndGoingDuringARefresh()
    {
        QFETCH(QStringList, steps);
        std::vector<KstSim::PlugStep> plugSteps;
        std::vector<std::string> added;
        for (const QString& step : steps) {
            const std::string id = step.mid(1).toStdString();
            // A step starting with '+' plugs its camera in and any other pulls it out; for an
            // empty step the ID is empty.
            plugSteps.push_back({id, step.startsWith('+')});
            if (id.empty())
                continue;
            QVERIFY(!SimCameras::add(id, SimModel()).isEmpty());
            added.push_back(id);
            if (step.startsWith('+'))
                QVERIFY(KstSim::Unplug(id));
        }
        ApiController controller;
        QSignalSpy errors(&controller, &ApiController::ApiError);
        KstSim::ChangePlugAfterCountQueries(plugSteps);
        const auto cameras = controller.UpdateCamerasList();
        KstSim::ClearFaults();
        // The refresh must end with a list, never an empty one, whatever the steps did.
        QVERIFY(!cameras.empty());
        // Compared as sorted plain IDs: the list must equal exactly what is plugged in once the
        // refresh is done.
        QCOMPARE(plainIds(cameras), pluggedIds());
        QCOMPARE(errors.size(), 0);
        for (const std::string& id : added)
            KstSim::RemoveCamera(id);
    }

    // More cameras than the count says, beyond any room to spare, however often the count is
    // asked again: the refresh gives up after a few tries, with an empty list and no message.
    void aListThatNeverFitsIsEmpty()
    {
        std::vector<std::string> added;
        // Adds kCameraListSpareRoom + 1 cameras. With INFO-1 that is at least kCameraListSpareRoom
        // + 2 plugged, more than the injected count of 1 plus the spare room.
        for (uint32_t i = 0; i <= Rovik::kCameraListSpareRoom; ++i) {
            added.push_back("MANY-" + std::to_string(i));
            QVERIFY(!SimCameras::add(added.back(), SimModel()).isEmpty());
        }
        ApiController controller;
        QSignalSpy errors(&controller, &ApiController::ApiError);
        KstSim::InjectCameraCount(1);
        QVERIFY(controller.UpdateCamerasList().empty());
        QVERIFY(controller.GetCameraModel().empty());
        KstSim::ClearFaults();
        // Once the real count is back, the same controller lists every plugged camera again.
        QCOMPARE(plainIds(controller.UpdateCamerasList()), pluggedIds());
        QCOMPARE(errors.size(), 0);
        for (const std::string& id : added)
            KstSim::RemoveCamera(id);
    }

    // Three cameras plugged in and out back to back by another thread while four others stay:
    // no reading of the list misses one of those that stay. Bounded by rounds, not by time.
    void aPlugStormNeverHidesTheCamerasThatStay()
    {
        const std::vector<std::string> storm{"STORM-0", "STORM-1", "STORM-2"};
        std::vector<std::string> added = storm;
        for (int i = 0; i < 4; ++i)
            added.push_back("STAY-" + std::to_string(i));
        for (const std::string& id : added)
            QVERIFY(!SimCameras::add(id, SimModel()).isEmpty());
        // Those that stay, as the camera system hands them out (one object per camera).
        std::vector<KstCPP::CameraPtr> staying;
        // Staying cameras are taken as the simulator's own objects, because the check below
        // compares pointers, not IDs.
        for (const std::string& id : KstSim::PluggedCameras()) {
            if (std::find(storm.begin(), storm.end(), id) == storm.end())
                staying.push_back(SimCameras::camera(id));
        }
        // At least four: INFO-1 and cameras that earlier tests left plugged count as staying too.
        QVERIFY(staying.size() >= 4);

        constexpr int kReads = 1000;
        PlugStorm plugStorm(storm);
        ApiController controller;
        int empty = 0;
        int missing = 0;
        // A thousand refreshes while PlugStorm runs on another thread; every staying camera absent
        // from a given list adds one to `missing`.
        for (int read = 0; read < kReads; ++read) {
            const std::vector<KstCPP::CameraPtr> cameras = controller.UpdateCamerasList();
            if (cameras.empty())
                ++empty;
            for (const KstCPP::CameraPtr& camera : staying)
                missing += std::find(cameras.begin(), cameras.end(), camera) == cameras.end() ? 1 : 0;
        }
        // The storm is stopped before its cameras are removed and before the counts are checked.
        plugStorm.stop();
        for (const std::string& id : added)
            KstSim::RemoveCamera(id);
        QCOMPARE(empty, 0);
        QCOMPARE(missing, 0);
    }

    void openAndClose()
    {
        ApiController controller;
        QSignalSpy errors(&controller, &ApiController::ApiError);
        KstSim::ClearOperationLog(infoCam);
        // The extended ID is what OpenCamera and CloseCamera take, not the plain ID.
        KstCPP::CameraPtr camera = controller.OpenCamera(extended);
        QVERIFY(camera);
        QCOMPARE(SimCameras::log(infoCam, "Open"), QStringList({"Open 1"})); // full access
        QCOMPARE(controller.CloseCamera(extended), KstErrorType(0));
        QCOMPARE(controller.CloseCamera(extended), KstErrorType(0)); // -5 from the SDK counts as closed
        QCOMPARE(errors.size(), 0);

        // A failed open returns a null pointer and one message that names the camera by its
        // extended ID.
        KstSim::InjectCallFault(infoCam, KstSim::Call::Open, KstErrorResources);
        QVERIFY(!controller.OpenCamera(extended));
        QCOMPARE(texts(errors),
                 QStringList({QString("Failed to open camera %1 (error: Resource not available.)").arg(extended)}));
    }

    // The failing close returns the SDK's code and emits its message; a second close then returns
    // 0.
    void closeFailureIsReported()
    {
        ApiController controller;
        QVERIFY(controller.OpenCamera(extended));
        QSignalSpy errors(&controller, &ApiController::ApiError);
        KstSim::InjectCallFault(infoCam, KstSim::Call::Close, KstErrorOther);
        QCOMPARE(controller.CloseCamera(extended), KstErrorType(KstErrorOther));
        QCOMPARE(texts(errors), QStringList({QString("Failed to close camera %1 (error: TL error.)").arg(extended)}));
        QCOMPARE(controller.CloseCamera(extended), KstErrorType(0));
    }

    // For an ID the SDK cannot find, OpenCamera returns null and CloseCamera returns -23, each
    // with the same "Failed to get camera" message.
    void unknownCamera()
    {
        ApiController controller;
        QSignalSpy errors(&controller, &ApiController::ApiError);
        const QString unknown = "KstGEVTL::eth0::GHOST";
        const QString message = QString("Failed to get camera for %1 (error: Not found.)").arg(unknown);
        QVERIFY(!controller.OpenCamera(unknown));
        QCOMPARE(texts(errors), QStringList({message}));
        errors.clear();
        QCOMPARE(controller.CloseCamera(unknown), KstErrorType(-23));
        QCOMPARE(texts(errors), QStringList({message}));
    }

    void heldByAnotherApplication()
    {
        // Added with true as the third argument: the record then shows Full Access false, and
        // opening fails with "Invalid access."
        const QString held = SimCameras::add("HELD-2", SimModel(), true);
        ApiController controller;
        QCOMPARE(controller.GetCameraInfo(SimCameras::camera("HELD-2"))["Full Access"], QVariant(false));
        QSignalSpy errors(&controller, &ApiController::ApiError);
        QVERIFY(!controller.OpenCamera(held));
        QCOMPARE(texts(errors), QStringList({QString("Failed to open camera %1 (error: Invalid access.)").arg(held)}));
        KstSim::RemoveCamera("HELD-2");
    }

    // With discovery on, the added and removed records must be handled on the thread that runs the
    // test.
    void plugEventsArriveOnTheControllerThread()
    {
        ApiController controller;
        QCOMPARE(controller.enableAutomaticDiscovery(true), KstErrorType(0));
        QThread* mine = QThread::currentThread();
        // Events of earlier cameras may still be on their way; keep only this camera's.
        QList<QVariantMap> added, removed;
        QList<QThread*> seen;
        // Builds one slot per list. Records of other cameras are ignored, and each kept record
        // notes the thread it was delivered on.
        auto keep = [&](QList<QVariantMap>& into) {
            return [&](const QVariantMap& record) {
                if (record.value("Extended ID").toString().endsWith("::PLUG-1")) {
                    into << record;
                    seen << QThread::currentThread();
                }
            };
        };
        connect(&controller, &ApiController::CameraAdded, this, keep(added));
        connect(&controller, &ApiController::CameraRemoved, this, keep(removed));

        const QString plugged = SimCameras::add("PLUG-1", SimModel(), false, "Plug Cam");
        QTRY_COMPARE_WITH_TIMEOUT(added.size(), 1, kWaitMs);
        QCOMPARE(added.first()["Extended ID"].toString(), plugged);
        QCOMPARE(added.first()["Camera Name"].toString(), QString("Plug Cam"));
        // The added record is the full nine-key record; the removed one below holds only the
        // extended ID and the name.
        QCOMPARE(added.first().size(), 9);

        QVERIFY(KstSim::Unplug("PLUG-1"));
        QTRY_COMPARE_WITH_TIMEOUT(removed.size(), 1, kWaitMs);
        QCOMPARE(removed.first(), QVariantMap({{"Extended ID", plugged}, {"Camera Name", QString("Plug Cam")}}));
        QCOMPARE(seen, QList<QThread*>({mine, mine}));

        // Once discovery is off, plugging the camera back in must add no record within the 300 ms
        // wait.
        QCOMPARE(controller.enableAutomaticDiscovery(false), KstErrorType(0));
        QVERIFY(KstSim::Plug("PLUG-1"));
        QTest::qWait(300);
        QCOMPARE(added.size(), 1);
        KstSim::RemoveCamera("PLUG-1");
    }

    // Enabling returns the error of the failing observer registration. After switching off (its
    // result is not checked), enabling and disabling again both return 0.
    void discoverySwitchReportsEitherFailure()
    {
        ApiController controller;
        KstSim::InjectCallFault("", KstSim::Call::ObserverRegistration, KstErrorResources);
        QCOMPARE(controller.enableAutomaticDiscovery(true), KstErrorType(KstErrorResources));
        controller.enableAutomaticDiscovery(false);
        QCOMPARE(controller.enableAutomaticDiscovery(true), KstErrorType(0));
        QCOMPARE(controller.enableAutomaticDiscovery(false), KstErrorType(0));
    }

    void plugOutWithUnreadableIdOrName()
    {
        ApiController controller;
        QCOMPARE(controller.enableAutomaticDiscovery(true), KstErrorType(0));
        QSignalSpy added(&controller, &ApiController::CameraAdded);
        QSignalSpy removed(&controller, &ApiController::CameraRemoved);
        QSignalSpy errors(&controller, &ApiController::ApiError);
        SimCameras::add("GONE-A", SimModel());
        const QString second = SimCameras::add("GONE-B", SimModel(), false, "Second");
        // Their arrivals are handled first: they read the IDs the faults below are for. Events
        // come in order, so with the second arrival every earlier event has been handled too.
        QTRY_VERIFY_WITH_TIMEOUT(!added.isEmpty() && added.last().first().toMap().value("Extended ID") == second,
                                 kWaitMs);
        // Removals from cameras of earlier tests are discarded, so only the two unplugs below
        // count.
        removed.clear();

        // No extended ID: nothing is emitted; no name: the record holds the extended ID alone.
        KstSim::InjectCallFault("GONE-A", KstSim::Call::ExtendedId, KstErrorBadHandle);
        KstSim::InjectCallFault("GONE-B", KstSim::Call::Name, KstErrorBadHandle);
        QVERIFY(KstSim::Unplug("GONE-A"));
        QVERIFY(KstSim::Unplug("GONE-B"));
        // Removals come in order: the first one emitted must already be the second camera's.
        QTRY_VERIFY_WITH_TIMEOUT(!removed.isEmpty(), kWaitMs);
        // Exactly one removal: GONE-A, whose extended ID cannot be read, emits none.
        QCOMPARE(removed.size(), 1);
        QCOMPARE(removed.first().first().toMap(), QVariantMap({{"Extended ID", second}}));
        // Neither failing read during a removal emits an ApiError.
        QCOMPARE(errors.size(), 0);
        KstSim::RemoveCamera("GONE-A");
        KstSim::RemoveCamera("GONE-B");
    }

    // Opening and closing each emit CameraOpenStateChanged with the full nine-key record; the slot
    // keeps only this camera's records.
    void openStateChangesCarryTheRecord()
    {
        const QString id = SimCameras::add("OPEN-1", SimModel());
        ApiController controller;
        QCOMPARE(controller.enableAutomaticDiscovery(true), KstErrorType(0));
        QList<QVariantMap> changes;
        connect(&controller, &ApiController::CameraOpenStateChanged, this, [&](const QVariantMap& record) {
            if (record.value("Extended ID") == id)
                changes << record;
        });
        QVERIFY(controller.OpenCamera(id));
        QTRY_COMPARE_WITH_TIMEOUT(changes.size(), 1, kWaitMs);
        // The open-state record has the same nine keys as GetCameraInfo.
        QCOMPARE(changes.first().size(), 9);
        QCOMPARE(controller.CloseCamera(id), KstErrorType(0));
        QTRY_COMPARE_WITH_TIMEOUT(changes.size(), 2, kWaitMs);
        KstSim::RemoveCamera("OPEN-1");
    }

    void destroyedControllerHearsNothing()
    {
        // Counts are compared with those taken before, since observers registered earlier may
        // still be counted.
        const KstSim::ObserverCounts before = KstSim::RegisteredObservers();
        auto controller = std::make_unique<ApiController>();
        QVERIFY(controller->OpenCamera(extended));
        controller->UpdateCamerasList();
        QCOMPARE(controller->enableAutomaticDiscovery(true), KstErrorType(0));
        QCOMPARE(KstSim::RegisteredObservers().cameraList, before.cameraList + 1);
        QCOMPARE(KstSim::RegisteredObservers().interfaceList, before.interfaceList + 1);
        // Cleared so that the single Close expected below can come only from the destructor.
        KstSim::ClearOperationLog(infoCam);
        controller.reset();
        // Both observers are gone, its listed cameras are closed, and later plug events reach no one.
        QCOMPARE(KstSim::RegisteredObservers().cameraList, before.cameraList);
        QCOMPARE(KstSim::RegisteredObservers().interfaceList, before.interfaceList);
        QCOMPARE(SimCameras::log(infoCam, "Close"), QStringList({"Close"}));
        // Plug events after destruction: nothing is checked but that the process survives the 300
        // ms wait.
        SimCameras::add("PLUG-2", SimModel());
        QVERIFY(KstSim::Unplug("PLUG-2"));
        QTest::qWait(300);
        KstSim::RemoveCamera("PLUG-2");
    }

    void version()
    {
        ApiController controller;
        // The version must be three dot-separated numbers, such as 1.2.3.
        QVERIFY(QRegularExpression("^\\d+\\.\\d+\\.\\d+$").match(controller.GetVersion()).hasMatch());
    }
};

// Runs the tests under a QCoreApplication, whose events the QTRY_ macros and qWait process while
// they wait for signals.
QTEST_GUILESS_MAIN(TestApiController)
#include "tst_apicontroller.moc"
