// The launcher's camera list and list observers on simulated cameras: records, vendor names from
// the interfaces' device lists, transport names, failing queries, and plug events as signals.

#include "../WaitBound.h"
#include "CameraObserver.h"
#include "InterfaceObserver.h"
#include "KestraCameraProvider.h"
#include "PlugEvents.h"

#include <KstCPP/KstCPP.h>
#include <KstSim/KstSim.h>

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>
#include <memory>

namespace {

// A configuration without cameras: two GigE interfaces and a USB one.
const char* const kConfiguration =
    "<?xml version=\"1.0\"?>\n<KstSimConfiguration>\n"
    "<TransportLayer id=\"KstGEVTL\" name=\"GigE TL\" type=\"GEV\" cti=\"KstGEVTL.cti\">"
    "<Interface id=\"eth0\" name=\"Ethernet 0\"/><Interface id=\"eth1\" name=\"Ethernet 1\"/></TransportLayer>\n"
    "<TransportLayer id=\"KstU3VTL\" name=\"USB TL\" type=\"U3V\" cti=\"KstU3VTL.cti\">"
    "<Interface id=\"usb0\" name=\"USB 0\"/></TransportLayer>\n"
    "%1</KstSimConfiguration>\n";

// Builds a camera model element whose model text serves as both its model and its name attribute;
// the transport attribute defaults to GEV, which the provider reports as GigE.
std::string modelXml(const QString& vendor, const QString& model, const QString& transport = "GEV")
{
    return QString("<CameraModel vendor=\"%1\" model=\"%2\" name=\"%2\" transport=\"%3\"><Features/></CameraModel>")
        .arg(vendor, model, transport)
        .toStdString();
}

// Plugs in a camera on interface `iface` with serial "SN-" plus the ID and name "Cam " plus the
// ID, the values the record checks compare against; the result is the simulator's success flag.
bool addCamera(const std::string& id, const QString& vendor, const QString& model, const std::string& iface,
               const QString& transport = "GEV")
{
    KstSim::CameraDescription description;
    description.id = id;
    description.modelXml = modelXml(vendor, model, transport);
    description.serial = "SN-" + id;
    description.name = "Cam " + id;
    description.interfaceId = iface;
    return KstSim::AddCamera(description);
}

// Searches the system's current interface list for the given ID; an interface whose ID read fails
// is skipped, and an empty pointer is returned when nothing matches.
KstCPP::InterfacePtr interfaceById(const std::string& id)
{
    KstCPP::InterfacePtrVector interfaces;
    KstCPP::KstSystem::GetInstance().GetInterfaces(interfaces);
    for (const KstCPP::InterfacePtr& iface : interfaces) {
        std::string name;
        // A GetID result of 0 is success; only then is the name compared.
        if (iface->GetID(name) == 0 && name == id)
            return iface;
    }
    // Callers check this with QVERIFY before they dereference it.
    return {};
}

// Registers an observer for the scope, so that a failing check never leaves one behind with a
// mutex that has gone.
template <typename Observer>
class Registration
{
public:
    // Registers at construction and keeps the result for the test to compare; the overload below
    // is chosen by the observer's type.
    explicit Registration(std::shared_ptr<Observer> observer) : observer(std::move(observer))
    {
        result = registerObserver(KstCPP::KstSystem::GetInstance(), this->observer);
    }
    // Unregisters even when registration failed, and also when a failing QCOMPARE returns early
    // from the test, before the test's local mutex is destroyed.
    ~Registration() { unregisterObserver(KstCPP::KstSystem::GetInstance(), observer); }
    KstErrorType result;

private:
    // The overload pairs send camera observers to the camera-list calls and interface observers to
    // the interface-list calls.
    static KstErrorType registerObserver(KstCPP::KstSystem& s, const std::shared_ptr<CameraObserver>& o)
    {
        return s.RegisterCameraListObserver(o);
    }
    static KstErrorType registerObserver(KstCPP::KstSystem& s, const std::shared_ptr<InterfaceObserver>& o)
    {
        return s.RegisterInterfaceListObserver(o);
    }
    static void unregisterObserver(KstCPP::KstSystem& s, const std::shared_ptr<CameraObserver>& o)
    {
        s.UnregisterCameraListObserver(o);
    }
    static void unregisterObserver(KstCPP::KstSystem& s, const std::shared_ptr<InterfaceObserver>& o)
    {
        s.UnregisterInterfaceListObserver(o);
    }
    std::shared_ptr<Observer> observer;
};

}  // namespace

class CameraProviderTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void noCamera();
    void recordsAndVendorsFromTheDeviceLists();
    void transportNames_data();
    void transportNames();
    void failingQueries_data();
    void failingQueries();
    void cameraMissingFromItsDeviceList();
    void interfaceWithoutDeviceList();
    void selectorRangeBeyondTheDeviceList_data();
    void selectorRangeBeyondTheDeviceList();
    void absurdCameraCounts();
    void camerasComingAndGoingDuringAScan_data();
    void camerasComingAndGoingDuringAScan();
    void plugEventsAsSignals();
    void callbackHoldsTheSharedMutex();
    void interfaceEvents();

private:
    // Writes cameras.xml into `folder` with `extra` inserted before the closing tag; returns false
    // only when the file cannot be opened for writing.
    bool writeConfiguration(const QString& folder, const QString& extra = QString());

    // Holds the base and second configuration folders and is removed with the test object.
    QTemporaryDir dir;
    // The base configuration folder, to which init and interfaceEvents switch back.
    QString config;
};

bool CameraProviderTest::writeConfiguration(const QString& folder, const QString& extra)
{
    // The mkpath result is not checked; if the folder is missing, the open below fails and false
    // is returned.
    QDir().mkpath(folder);
    QFile file(folder + "/cameras.xml");
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // `%1` takes the extra transport layers; an empty `extra` leaves the configuration with only
    // the three interfaces and no cameras.
    file.write(QString::fromLatin1(kConfiguration).arg(extra).toUtf8());
    return true;
}

void CameraProviderTest::initTestCase()
{
    config = dir.path() + "/config";
    QVERIFY(writeConfiguration(config));
    // The configuration must be chosen before Startup so that the system sees the three
    // interfaces.
    QVERIFY(KstSim::UseConfigDir(config.toStdString()));
    // Every later test relies on this single Startup, which cleanupTestCase pairs with one
    // Shutdown.
    QCOMPARE(KstCPP::KstSystem::GetInstance().Startup(), KstErrorType(0));
}

// Each test starts without cameras and without plug events of earlier tests still on their way.
void CameraProviderTest::init()
{
    // interfaceEvents switches the configuration folder, so each test selects the base one again.
    KstSim::UseConfigDir(config.toStdString());
    for (const std::string& id : KstSim::PluggedCameras())
        KstSim::RemoveCamera(id);
    KstSim::Reset();
    QVERIFY(drainPlugEvents());
}

void CameraProviderTest::cleanupTestCase()
{
    // Called once after the last test, matching the single Startup.
    KstCPP::KstSystem::GetInstance().Shutdown();
}

void CameraProviderTest::noCamera()
{
    // With no camera plugged in, the list is empty rather than holding a placeholder record.
    QVERIFY(KestraCameraProvider().listCameras().isEmpty());
}

void CameraProviderTest::recordsAndVendorsFromTheDeviceLists()
{
    QVERIFY(addCamera("DEV_A", "Halvard Imaging", "HX-25M", "eth0"));
    QVERIFY(addCamera("DEV_B", "Lumetra Vision", "LM-4096", "eth0"));
    // The third camera sits on the USB interface with a U3V transport, so the interface type is
    // checked for a second transport.
    QVERIFY(addCamera("DEV_C", "Corvane Technologies", "CT-900X", "usb0", "U3V"));
    const QVector<CameraInfo> cameras = KestraCameraProvider().listCameras();
    QCOMPARE(cameras.size(), 3);
    QStringList order;
    for (const CameraInfo& c : cameras)
        order << c.id;
    // The records follow plug order across interfaces: the two eth0 cameras first, then the USB
    // one.
    QCOMPARE(order, QStringList({"DEV_A", "DEV_B", "DEV_C"}));

    const CameraInfo& a = cameras.at(0);
    QCOMPARE(a.vendorName, QStringLiteral("Halvard Imaging"));
    QCOMPARE(a.modelName, QStringLiteral("HX-25M"));
    QCOMPARE(a.name, QStringLiteral("Cam DEV_A"));
    QCOMPARE(a.serialNumber, QStringLiteral("SN-DEV_A"));
    QCOMPARE(a.interfaceType, QStringLiteral("GigE"));
    QCOMPARE(cameras.at(1).vendorName, QStringLiteral("Lumetra Vision"));  // same interface, own entry
    QCOMPARE(cameras.at(2).vendorName, QStringLiteral("Corvane Technologies"));
    QCOMPARE(cameras.at(2).interfaceType, QStringLiteral("USB"));
    // The provider fills neither ip nor mac for any record.
    for (const CameraInfo& c : cameras)
        QVERIFY(c.ip.isEmpty() && c.mac.isEmpty());
}

// Each row pairs a camera's transport attribute with the interface type name the provider should
// report.
void CameraProviderTest::transportNames_data()
{
    QTest::addColumn<QString>("transport");
    QTest::addColumn<QString>("name");
    QTest::newRow("1") << "GEV" << "GigE";
    QTest::newRow("2") << "CL" << "CameraLink";
    QTest::newRow("3") << "IIDC" << "IIDC";
    QTest::newRow("4") << "UVC" << "UVC";
    QTest::newRow("5") << "CXP" << "CoaXPress";
    QTest::newRow("6") << "CLHS" << "CameraLinkHS";
    QTest::newRow("7") << "U3V" << "USB";
    QTest::newRow("8") << "Ethernet" << "Ethernet";
    QTest::newRow("9") << "PCI" << "PCI";
    // A transport missing from the table above is reported as "Other".
    QTest::newRow("0") << "Custom" << "Other";
}

void CameraProviderTest::transportNames()
{
    QFETCH(QString, transport);
    QFETCH(QString, name);
    // Every row uses eth1, a GigE interface, so for example the U3V row shows that the name comes
    // from the camera's transport and not from the interface.
    QVERIFY(addCamera("DEV_T", "Acme", "T-1", "eth1", transport));
    const QVector<CameraInfo> cameras = KestraCameraProvider().listCameras();
    QCOMPARE(cameras.size(), 1);
    QCOMPARE(cameras.at(0).interfaceType, name);
}

void CameraProviderTest::failingQueries_data()
{
    QTest::addColumn<int>("call");
    QTest::addColumn<QString>("emptyField");
    // `emptyField` lists, separated by spaces, the record fields the fault must blank; a failing
    // plain ID blanks both id and vendorName, while a failing interface query blanks only the
    // vendor.
    QTest::newRow("plain ID") << int(KstSim::Call::PlainId) << "id vendorName";
    QTest::newRow("model") << int(KstSim::Call::Model) << "modelName";
    QTest::newRow("name") << int(KstSim::Call::Name) << "name";
    QTest::newRow("serial number") << int(KstSim::Call::SerialNumber) << "serialNumber";
    QTest::newRow("interface") << int(KstSim::Call::Interface) << "vendorName";
    QTest::newRow("transport type") << int(KstSim::Call::TransportType) << "interfaceType";
    // The extended ID is not read while listing, so its fault leaves every field intact.
    QTest::newRow("extended ID is not used") << int(KstSim::Call::ExtendedId) << "";
}

// A failing query empties its own field only (the transport type reads "Other"); the camera is
// listed all the same, and the other camera on the interface is untouched.
void CameraProviderTest::failingQueries()
{
    QFETCH(int, call);
    QFETCH(QString, emptyField);
    QVERIFY(addCamera("DEV_A", "Halvard Imaging", "HX-25M", "eth0"));
    QVERIFY(addCamera("DEV_B", "Lumetra Vision", "LM-4096", "eth0"));
    // The fault on DEV_A returns -1 on every call of the chosen kind until ClearFaults.
    KstSim::InjectCallFault("DEV_A", KstSim::Call(call), -1, KstSim::Persistent);
    const QVector<CameraInfo> cameras = KestraCameraProvider().listCameras();
    QCOMPARE(cameras.size(), 2);
    const CameraInfo& a = cameras.at(0);
    // SkipEmptyParts turns the last row's "" into an empty list, so every field is expected to be
    // filled.
    const QStringList empty = emptyField.split(' ', Qt::SkipEmptyParts);
    QCOMPARE(a.id.isEmpty(), empty.contains("id"));
    QCOMPARE(a.vendorName, empty.contains("vendorName") ? QString() : QStringLiteral("Halvard Imaging"));
    QCOMPARE(a.modelName, empty.contains("modelName") ? QString() : QStringLiteral("HX-25M"));
    QCOMPARE(a.name, empty.contains("name") ? QString() : QStringLiteral("Cam DEV_A"));
    QCOMPARE(a.serialNumber, empty.contains("serialNumber") ? QString() : QStringLiteral("SN-DEV_A"));
    // A failing transport query gives "Other", not an empty string.
    QCOMPARE(a.interfaceType, empty.contains("interfaceType") ? QStringLiteral("Other") : QStringLiteral("GigE"));
    // The second camera on the same interface keeps its own vendor.
    QCOMPARE(cameras.at(1).vendorName, QStringLiteral("Lumetra Vision"));

    KstSim::ClearFaults();
    // A single failing camera-list call empties the whole list rather than returning a partial
    // one.
    KstSim::InjectCallFault("", KstSim::Call::CameraList, -1, KstSim::Once);
    QVERIFY(KestraCameraProvider().listCameras().isEmpty());
}

// No entry of the device list carries the camera's ID: the vendor of the last entry selected.
void CameraProviderTest::cameraMissingFromItsDeviceList()
{
    QVERIFY(addCamera("DEV_A", "Halvard Imaging", "HX-25M", "eth0"));
    QVERIFY(addCamera("DEV_B", "Lumetra Vision", "LM-4096", "eth0"));
    // Every DeviceID read on eth0 fails, so no entry matches; with two entries the walk ends on
    // the second, so both cameras report the second camera's vendor.
    KstSim::InjectFeatureFault("eth0", "DeviceID", KstSim::FeatureFault::Get, -1, KstSim::Persistent);
    const QVector<CameraInfo> cameras = KestraCameraProvider().listCameras();
    QCOMPARE(cameras.size(), 2);
    QCOMPARE(cameras.at(0).vendorName, QStringLiteral("Lumetra Vision"));
    QCOMPARE(cameras.at(1).vendorName, QStringLiteral("Lumetra Vision"));

    // A failing vendor read at the matching entry ends the walk; the current value fails too.
    KstSim::ClearFaults();
    // With every vendor read failing, vendorName is empty for each camera.
    KstSim::InjectFeatureFault("eth0", "DeviceVendorName", KstSim::FeatureFault::Get, -1, KstSim::Persistent);
    for (const CameraInfo& c : KestraCameraProvider().listCameras())
        QVERIFY(c.vendorName.isEmpty());
}

// Without "DeviceSelector" or "DeviceID" the interface's current vendor entry counts; without
// "DeviceVendorName" too, the vendor is empty.
void CameraProviderTest::interfaceWithoutDeviceList()
{
    QVERIFY(addCamera("DEV_A", "Halvard Imaging", "HX-25M", "eth0"));
    QVERIFY(addCamera("DEV_B", "Lumetra Vision", "LM-4096", "eth0"));
    KstCPP::InterfacePtr eth0 = interfaceById("eth0");
    QVERIFY(eth0);
    KstCPP::FeaturePtr update, selector;
    QCOMPARE(eth0->GetFeatureByName("DeviceUpdateList", update), KstErrorType(0));
    QCOMPARE(eth0->GetFeatureByName("DeviceSelector", selector), KstErrorType(0));
    // Refreshing the list and setting the selector to 1 makes the second camera's entry the
    // interface's current one.
    QCOMPARE(update->RunCommand(), KstErrorType(0));
    QCOMPARE(selector->SetValue(int64_t(1)), KstErrorType(0));

    // ClearFaults on each pass hides only one feature at a time, and each time every camera must
    // report the vendor of the current entry set above.
    for (const char* missing : {"DeviceSelector", "DeviceID", "DeviceUpdateList"}) {
        KstSim::ClearFaults();
        KstSim::InjectFeatureFault("eth0", missing, KstSim::FeatureFault::Lookup, KstErrorNotFound,
                                   KstSim::Persistent);
        for (const CameraInfo& c : KestraCameraProvider().listCameras())
            QCOMPARE(c.vendorName, QStringLiteral("Lumetra Vision"));
    }
    // The DeviceUpdateList fault from the last pass is still in place; the added lookup fault on
    // DeviceVendorName leaves no vendor to read.
    KstSim::InjectFeatureFault("eth0", "DeviceVendorName", KstSim::FeatureFault::Lookup, KstErrorNotFound,
                               KstSim::Persistent);
    for (const CameraInfo& c : KestraCameraProvider().listCameras())
        QVERIFY(c.vendorName.isEmpty());
}

void CameraProviderTest::selectorRangeBeyondTheDeviceList_data()
{
    QTest::addColumn<qint64>("minimum");
    QTest::addColumn<qint64>("maximum");
    QTest::addColumn<bool>("ownEntries");
    const qint64 lowest = std::numeric_limits<qint64>::min();
    const qint64 highest = std::numeric_limits<qint64>::max();
    // Only the range that starts at 0 is expected to give each eth0 camera its own entry; the
    // other rows check only the count and eth1's camera.
    QTest::newRow("up to INT64_MAX") << qint64(0) << highest << true;
    QTest::newRow("the whole 64-bit range") << lowest << highest << false;
    // A range of two indexes ending at INT64_MAX checks that counting stops at the end instead of
    // stepping beyond it.
    QTest::newRow("ends at INT64_MAX") << highest - 1 << highest << false;
    QTest::newRow("maximum below minimum") << qint64(5) << qint64(0) << false;
}

// The walk takes at most as many entries as the scan lists cameras, whatever range the selector
// claims, and never counts past the range's end.
void CameraProviderTest::selectorRangeBeyondTheDeviceList()
{
    QFETCH(qint64, minimum);
    QFETCH(qint64, maximum);
    QFETCH(bool, ownEntries);
    QVERIFY(addCamera("DEV_A", "Halvard Imaging", "HX-25M", "eth0"));
    QVERIFY(addCamera("DEV_B", "Lumetra Vision", "LM-4096", "eth0"));
    QVERIFY(addCamera("DEV_C", "Corvane Technologies", "CT-900X", "eth1"));
    // The injected range applies only to eth0's selector.
    KstSim::InjectIntegerRange("eth0", "DeviceSelector", minimum, maximum);
    const QVector<CameraInfo> cameras = KestraCameraProvider().listCameras();
    // Whatever the range, all three cameras are listed.
    QCOMPARE(cameras.size(), 3);
    if (ownEntries) {
        QCOMPARE(cameras.at(0).vendorName, QStringLiteral("Halvard Imaging"));
        QCOMPARE(cameras.at(1).vendorName, QStringLiteral("Lumetra Vision"));
    }
    // The eth1 camera is outside the injected range and keeps its vendor in every row.
    QCOMPARE(cameras.at(2).vendorName, QStringLiteral("Corvane Technologies"));

    // No entry matches: of the three indexes walked, the last one the selector took is the
    // interface's second entry.
    KstSim::InjectFeatureFault("eth0", "DeviceID", KstSim::FeatureFault::Get, -1, KstSim::Persistent);
    if (ownEntries) {
        // mid(0, 2) takes the two eth0 records.
        for (const CameraInfo& c : KestraCameraProvider().listCameras().mid(0, 2))
            QCOMPARE(c.vendorName, QStringLiteral("Lumetra Vision"));
    }
}

// A count beyond any camera system's is a failed list; one above the cameras there lists those.
void CameraProviderTest::absurdCameraCounts()
{
    QVERIFY(addCamera("DEV_A", "Halvard Imaging", "HX-25M", "eth0"));
    QVERIFY(addCamera("DEV_B", "Lumetra Vision", "LM-4096", "eth0"));
    // Both the largest 32-bit count and one above kMaxCameras give an empty list.
    for (uint32_t count : {0xFFFFFFFFu, KestraCameraProvider::kMaxCameras + 1}) {
        KstSim::InjectCameraCount(count);
        QVERIFY2(KestraCameraProvider().listCameras().isEmpty(), qPrintable(QString::number(count)));
    }
    // A count of exactly kMaxCameras is accepted although only two cameras are plugged in; the
    // list holds those two.
    KstSim::InjectCameraCount(KestraCameraProvider::kMaxCameras);
    QCOMPARE(KestraCameraProvider().listCameras().size(), 2);
    KstSim::ClearFaults();
    // Without the injected count, the real count gives the same two cameras.
    QCOMPARE(KestraCameraProvider().listCameras().size(), 2);
}

void CameraProviderTest::camerasComingAndGoingDuringAScan_data()
{
    // Plug changes right after each count query in turn (the one inside the list query too):
    // "+ID" plugs a camera in, "-ID" pulls one out.
    QTest::addColumn<QStringList>("steps");
    // The camera IDs expected in the list, in order.
    QTest::addColumn<QStringList>("listed");
    // DEV_C is plugged in after the first count query, and the scan still picks it up.
    QTest::newRow("one arrives") << QStringList{"+DEV_C"} << QStringList{"DEV_A", "DEV_B", "DEV_C"};
    // The second step removes DEV_A after the next count query, so only DEV_B and DEV_C remain.
    QTest::newRow("one arrives, another leaves") << QStringList{"+DEV_C", "-DEV_A"}
                                                 << QStringList{"DEV_B", "DEV_C"};
}

// Cameras that come and go between the count and the list: the scan lists the cameras there are,
// never none.
void CameraProviderTest::camerasComingAndGoingDuringAScan()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, listed);
    QVERIFY(addCamera("DEV_A", "Halvard Imaging", "HX-25M", "eth0"));
    QVERIFY(addCamera("DEV_B", "Lumetra Vision", "LM-4096", "eth0"));
    QVERIFY(addCamera("DEV_C", "Corvane Technologies", "CT-900X", "eth0"));
    // DEV_C is added and then unplugged so that a "+DEV_C" step can plug it in again.
    QVERIFY(KstSim::Unplug("DEV_C"));
    std::vector<KstSim::PlugStep> plugSteps;
    for (const QString& step : steps)
        plugSteps.push_back({step.mid(1).toStdString(), step.startsWith('+')});
    // The steps run in order, one after each successive count query.
    KstSim::ChangePlugAfterCountQueries(plugSteps);
    QStringList ids;
    for (const CameraInfo& camera : KestraCameraProvider().listCameras())
        ids << camera.id;
    QCOMPARE(ids, listed);
}

void CameraProviderTest::plugEventsAsSignals()
{
    QMutex mutex;
    auto observer = std::make_shared<CameraObserver>(&mutex);
    QStringList events;
    QObject receiver;
    connect(observer.get(), &CameraObserver::updateDeviceList, &receiver,
            [&](const QString& id, uint reason) { events << QString("%1 %2").arg(id).arg(reason); });
    Registration<CameraObserver> registration(observer);
    QCOMPARE(registration.result, KstErrorType(0));

    QVERIFY(addCamera("DEV_A", "Halvard Imaging", "HX-25M", "eth0"));
    // The ID joins transport layer, interface and camera with "::"; reason 0 marks an arrival.
    QTRY_COMPARE_WITH_TIMEOUT(events, QStringList{"KstGEVTL::eth0::DEV_A 0"}, WaitBound::kMs);
    QVERIFY(KstSim::RemoveCamera("DEV_A"));
    QTRY_COMPARE_WITH_TIMEOUT(events.size(), 2, WaitBound::kMs);
    // Reason 1 marks a removal of the same camera.
    QCOMPARE(events.at(1), QStringLiteral("KstGEVTL::eth0::DEV_A 1"));

    // A camera whose extended ID cannot be read sends nothing.
    KstSim::InjectCallFault("DEV_A", KstSim::Call::ExtendedId, -1, KstSim::Persistent);
    QVERIFY(addCamera("DEV_A", "Halvard Imaging", "HX-25M", "eth0"));
    // DEV_B on eth1 has no fault, so it gives the third event.
    QVERIFY(addCamera("DEV_B", "Lumetra Vision", "LM-4096", "eth1"));
    QTRY_COMPARE_WITH_TIMEOUT(events.size(), 3, WaitBound::kMs);
    QCOMPARE(events.at(2), QStringLiteral("KstGEVTL::eth1::DEV_B 0"));
    // The 100 ms wait gives any late DEV_A event time to arrive before the count is checked again.
    QTest::qWait(100);
    QCOMPARE(events.size(), 3);
}

// The callbacks emit while holding the shared mutex (a direct receiver runs inside the callback).
void CameraProviderTest::callbackHoldsTheSharedMutex()
{
    QMutex mutex;
    auto observer = std::make_shared<CameraObserver>(&mutex);
    // This observer has a null mutex, yet it must still emit exactly once.
    auto unlocked = std::make_shared<CameraObserver>(nullptr);
    // Stays -1 until the first emit, so a missing emit is told apart from an emit without the
    // lock.
    QAtomicInt heldDuringEmit(-1);
    QAtomicInt nullMutexEmits(0);
    connect(observer.get(), &CameraObserver::updateDeviceList, observer.get(),
            [&] {
                // tryLock fails only if the mutex is held, here by the callback that is emitting;
                // on success the lock is released at once.
                const bool free = mutex.tryLock();
                if (free)
                    mutex.unlock();
                // storeRelease pairs with loadAcquire on the test thread.
                heldDuringEmit.storeRelease(free ? 0 : 1);
            },
            Qt::DirectConnection);
    connect(unlocked.get(), &CameraObserver::updateDeviceList, unlocked.get(), [&] { nullMutexEmits.ref(); },
            Qt::DirectConnection);
    Registration<CameraObserver> first(observer);
    // Both observers are registered, so a single arrival reaches each of them.
    Registration<CameraObserver> second(unlocked);
    QCOMPARE(first.result, KstErrorType(0));
    QCOMPARE(second.result, KstErrorType(0));
    QVERIFY(addCamera("DEV_A", "Halvard Imaging", "HX-25M", "eth0"));
    QTRY_COMPARE_WITH_TIMEOUT(heldDuringEmit.loadAcquire(), 1, WaitBound::kMs);
    QTRY_COMPARE_WITH_TIMEOUT(nullMutexEmits.loadAcquire(), 1, WaitBound::kMs);
    // Waits up to 5000 ms for the callback to release the mutex.
    QVERIFY(mutex.tryLock(5000));  // released when the callback returns
    mutex.unlock();
}

void CameraProviderTest::interfaceEvents()
{
    QMutex mutex;
    auto observer = std::make_shared<InterfaceObserver>(&mutex);
    int events = 0;
    QObject receiver;
    connect(observer.get(), &InterfaceObserver::updateInterfaceList, &receiver, [&] { ++events; });
    Registration<InterfaceObserver> registration(observer);
    QCOMPARE(registration.result, KstErrorType(0));
    // The second configuration adds a CXP transport layer with one interface, cxp0.
    const QString second = dir.path() + "/second";
    QVERIFY(writeConfiguration(second, "<TransportLayer id=\"KstCXPTL\" name=\"CXP TL\" type=\"CXP\" "
                                       "cti=\"KstCXPTL.cti\"><Interface id=\"cxp0\" name=\"CXP 0\"/>"
                                       "</TransportLayer>\n"));
    // Switching the configuration folder changes the interface list, which gives one signal.
    QVERIFY(KstSim::UseConfigDir(second.toStdString()));
    QTRY_COMPARE_WITH_TIMEOUT(events, 1, WaitBound::kMs);
    QVERIFY(KstSim::UseConfigDir(config.toStdString()));
    // Switching back gives a second signal and restores the base configuration for later tests.
    QTRY_COMPARE_WITH_TIMEOUT(events, 2, WaitBound::kMs);
}

QTEST_GUILESS_MAIN(CameraProviderTest)
#include "tst_cameraprovider.moc"
