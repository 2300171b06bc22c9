#pragma once
// Helpers shared by the defect pixel panel and program tests: scripted dialog answers, BMP image
// files on disk, and the simulated cameras (the default set, and the test models added to it).

#include "../FileSizeLimit.h"
#include "../IntakeTestSupport.h"
#include "../PipeInFolder.h"
#include "../UnwritableTarget.h"
#include "ApiController.h"
#include "LogType.h"
#include "ScriptedDialogs.h"
#include "SimCameras.h"
#include "rvcamera.h"
#include "rvcamerafeature.h"
#include "rvcameramanager.h"

#include <KstCPP/KstCPP.h>
#include <KstSim/KstSim.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPushButton>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QtTest>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Cameras of the default set, by plain ID.
inline const char* const kHX25M = "DEV_HX25M_00A41";   // defect map files, revision 4
inline const char* const kHR120C = "DEV_HR120C_10B07"; // colour, register maps, revision 3
inline const char* const kHT160M = "DEV_HT160M_01D55"; // defect map files, revision 0
inline const char* const kCT900X = "DEV_CT900X_0F3E2"; // no defect maps
inline const char* const kHV12M = "DEV_HV12M_00C19";   // held by another application

// An 8-bit palette BMP (read back as Indexed8) whose palette indexes are value(x, y).
inline QString writeIndexedBmp(const QString& path, int width, int height,
                               const std::function<int(int, int)>& value)
{
    QImage image(width, height, QImage::Format_Indexed8);
    QVector<QRgb> table;
    for (int i = 0; i < 256; ++i)
        table.append(qRgb(i, i, i));
    image.setColorTable(table);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.scanLine(y)[x] = uchar(value(x, y));
    image.save(path, "BMP");
    return path;
}

// A 24-bit BMP (read back as RGB32) whose pixels are rgb(x, y).
inline QString writeRgbBmp(const QString& path, int width, int height,
                           const std::function<QRgb(int, int)>& rgb)
{
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, rgb(x, y));
    image.save(path, "BMP");
    return path;
}

// Starts the camera system on the default set; test models join it with addModel.
class DefectPixelSim
{
public:
    DefectPixelSim()
    {
        KstCPP::KstSystem::GetInstance().Startup();
        controller = std::make_shared<ApiController>();
        manager = std::make_unique<RVCameraManager>(controller);
    }
    ~DefectPixelSim()
    {
        manager.reset();
        controller.reset();
        KstCPP::KstSystem::GetInstance().Shutdown();
    }

    // Adds a camera of a test model (sdk/cameras/testmodels) and answers its extended ID.
    static QString addModel(const std::string& id, const std::string& modelFile)
    {
        KstSim::CameraDescription description;
        description.id = id;
        description.modelFile = std::string(DP_TEST_MODELS) + "/" + modelFile;
        if (!KstSim::AddCamera(description))
            return QString();
        return extendedId(id);
    }

    static QString extendedId(const std::string& id) { return SimCameras::extendedId(id); }

    RVCamera* open(const std::string& id) { return manager->Open(extendedId(id)); }
    bool close(const std::string& id) { return manager->Close(extendedId(id)); }

    std::shared_ptr<ApiController> controller;
    std::unique_ptr<RVCameraManager> manager;
};

// The operations the simulator logged for a camera that start with `prefix`.
inline QStringList operations(const std::string& id, const QString& prefix = QString())
{
    return SimCameras::log(id, prefix);
}

inline QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline std::vector<uint8_t> toBytes(const QByteArray& data)
{
    return std::vector<uint8_t>(data.begin(), data.end());
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// One panel with scripted dialogs and a record of its log lines, bound to simulated cameras;
// a test class makes a fresh one per test function.
template <typename Panel>
class PanelUnderTest
{
public:
    // Each test starts from cameras without faults that hold their factory files and maps.
    explicit PanelUnderTest(DefectPixelSim& sim)
        : sim(sim)
        , panel(std::make_unique<Panel>())
        , dialogs(std::make_shared<ScriptedDialogs::Log>())
    {
        KstSim::ClearFaults();
        KstSim::EraseCameraStorage();
        panel->setDialogs(std::make_unique<ScriptedDialogs>(dialogs));
        QObject::connect(panel.get(), &Panel::sendLogMessage,
                         [this](const QString& line, LogType) { lines << line; });
    }
    ~PanelUnderTest()
    {
        panel.reset(); // resets: deletes a camera still held
        for (const std::string& id : boundIds)
            sim.close(id);
        KstSim::ClearFaults();
    }

    template <typename T>
    T* w(const char* name)
    {
        T* widget = panel->template findChild<T*>(name);
        if (!widget)
            qFatal("no widget %s", name);
        return widget;
    }
    QPushButton* button(const char* name) { return w<QPushButton>(name); }
    QComboBox* selector() { return w<QComboBox>("cmbDefectPixelMapSelector"); }

    // The camera tells the sensor size `sensor` (the tests' usual image size unless given; an
    // empty size: none), as only images of it are taken.
    bool bind(const char* id, const QSize& sensor = QSize(64, 48))
    {
        RVCamera* camera = sim.open(id);
        if (!camera)
            return false;
        boundIds.push_back(id);
        setSimSensorSize(id, sensor.width() > 0 ? sensor.width() : 0,
                         sensor.height() > 0 ? sensor.height() : 0);
        return panel->Init(camera);
    }

    // Makes `name` the current map, as a user's pick in the selector does.
    bool selectMap(const QString& name)
    {
        const int index = selector()->findText(name);
        if (index < 0)
            return false;
        selector()->setCurrentIndex(index);
        panel->enableButtons();
        return true;
    }

    DefectPixelSim& sim;
    std::unique_ptr<Panel> panel;
    std::shared_ptr<ScriptedDialogs::Log> dialogs;
    QStringList lines; // log lines, in order
    std::vector<std::string> boundIds;
};

// Saves the generated map over `path`, which holds `older`, while no file may grow beyond 16
// bytes: the save must be reported as failed, naming the file and the reason, and leave the
// older file as it was, with no temporary file beside it.
template <typename Panel>
void expectFailedSaveKeeps(PanelUnderTest<Panel>& t, const QString& path, const QByteArray& older)
{
    QVERIFY(writeFile(path, older));
    t.dialogs->files.enqueue(path);
    {
        FileSizeLimit limit(16);
        QVERIFY(limit.active);
        t.button("btnSaveMapToFile")->click();
    }
    QVERIFY(!t.dialogs->messages.isEmpty());
    const QString text = "Save to file failed! " + LocalNodes::diskFullText().arg(path);
    QCOMPARE(t.dialogs->messages.last(), "Save Map|" + text);
    QCOMPARE(t.lines.last(), text);
    QCOMPARE(fileBytes(path), older);
    const QFileInfo file(path);
    QCOMPARE(file.dir().entryList({file.completeBaseName() + "*"}, QDir::Files | QDir::Hidden),
             QStringList{file.fileName()});
}

// Saves the generated map at a target that cannot take it: the box and the log line say "Save to
// file failed!", naming the target and the reason, and the target stays what it was.
template <typename Panel>
void expectSaveRefusedBy(PanelUnderTest<Panel>& t, const QString& kind, const QString& name)
{
    UnwritableTarget target(kind, name);
    if (!target.made)
        QSKIP("this system makes no such target here");
    t.dialogs->files.enqueue(target.path);
    t.button("btnSaveMapToFile")->click();
    const QString text = "Save to file failed! " + target.reason();
    QVERIFY(!t.dialogs->messages.isEmpty());
    QCOMPARE(t.dialogs->messages.last(), "Save Map|" + text);
    QCOMPARE(t.lines.last(), text);
    QVERIFY(target.kept());
}
