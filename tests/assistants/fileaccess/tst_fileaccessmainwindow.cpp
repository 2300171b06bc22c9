// The program's window end to end on the default simulated cameras: a camera opened from the
// camera list, files uploaded and found again after reopening, a refused camera, and the
// firmware upload with the camera restarting and coming back into the list.
#include "FileAccessTestSupport.h"
#include "../../WaitBound.h"
#include "../PoolGate.h"

#include "CameraDiscoveryWidget.h"
#include "CameraTreeModel.h"
#include "ShellTestSupport.h"
#include "mainwindow.h"
#include "rvfileaccess.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeView>
#include <QTreeWidget>
#include <QtConcurrent>
#include <QtTest>

namespace {

const QString kTitle = "Corvane Rovik File Access Assistant";

QDockWidget* dock(MainWindow& window, const QString& title)
{
    for (QDockWidget* d : window.findChildren<QDockWidget*>())
        if (d->windowTitle() == title)
            return d;
    return nullptr;
}

// The camera leaf of the tree whose extended ID ends in `cameraId`.
QModelIndex leafOf(CameraTreeModel* model, const QModelIndex& parent, const QString& cameraId)
{
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        if (model->hasChildren(index)) {
            const QModelIndex found = leafOf(model, index, cameraId);
            if (found.isValid())
                return found;
        } else if (model->GetCameraExtId(index).endsWith("::" + cameraId)) {
            return index;
        }
    }
    return QModelIndex();
}

bool logHas(MainWindow& window, const QString& text)
{
    for (QListWidget* list : window.findChildren<QListWidget*>())
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text() == text)
                return true;
    return false;
}

QStringList redLines(MainWindow& window)
{
    QStringList lines;
    for (QListWidget* list : window.findChildren<QListWidget*>())
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->foreground().color() == QColor("red"))
                lines << list->item(i)->text();
    return lines;
}

} // namespace

class TestFileAccessMainWindow : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    std::unique_ptr<MainWindow> window;
    CameraDiscoveryWidget* discovery = nullptr;
    QTreeView* tree = nullptr;
    std::shared_ptr<ScriptedFileAccessDialogs::Log> dialogs;

    CameraTreeModel* model() { return qobject_cast<CameraTreeModel*>(tree->model()); }

    // Selects the camera in the list and opens it as the user does.
    void openFromList(const QString& cameraId)
    {
        QTRY_VERIFY_WITH_TIMEOUT(leafOf(model(), QModelIndex(), cameraId).isValid(), WaitBound::kMs);
        tree->setCurrentIndex(leafOf(model(), QModelIndex(), cameraId));
        discovery->OnCameraStatusChanged(true);
    }

    template <typename T>
    T* w(const char* name)
    {
        T* widget = window->panel()->findChild<T*>(name);
        if (!widget)
            qFatal("no widget %s", name);
        return widget;
    }

private slots:
    void init()
    {
        window = std::make_unique<MainWindow>();
        window->setDefaultWindowTitle(kTitle);
        window->show();
        discovery = window->findChild<CameraDiscoveryWidget*>();
        QVERIFY(discovery);
        QTRY_VERIFY_WITH_TIMEOUT(discovery->GetApiController() != nullptr, WaitBound::kMs);
        tree = discovery->findChild<QTreeView*>();
        QVERIFY(tree);
        dialogs = std::make_shared<ScriptedFileAccessDialogs::Log>();
        window->panel()->setDialogs(std::make_unique<ScriptedFileAccessDialogs>(dialogs));
    }

    void cleanup()
    {
        window.reset();
        KstSim::ClearFaults();
    }

    void uploadsAndFindsTheFilesAgain()
    {
        QVERIFY(!window->windowIcon().isNull());
        QDockWidget* cameraList = dock(*window, "Camera List");
        QDockWidget* toolDock = dock(*window, "File Access Assistant");
        QVERIFY(cameraList && toolDock);
        QVERIFY(cameraList->isVisible());
        QVERIFY(!toolDock->isVisible());
        QCOMPARE(toolDock->features(), QDockWidget::NoDockWidgetFeatures);
        QVERIFY(!window->panel()->isEnabled());
        QCOMPARE(window->windowTitle(), kTitle);

        // The "&View" menu ends with the tool dock's toggle, which works though the dock itself
        // cannot be closed; the window's own menu offers the same entry.
        QAction* toggle = ShellTest::viewEntry(*window, "File Access Assistant");
        QVERIFY(toggle);
        QCOMPARE(toggle->associatedWidgets().first()->actions().last(), toggle);
        QCOMPARE(ShellTest::windowMenuEntry(*window, "File Access Assistant"), toggle);
        QVERIFY(ShellTest::togglesDock(toggle, toolDock));

        const QString cameraId = "DEV_HX25M_00A41";
        KstSim::EraseCameraStorage(cameraId.toStdString());
        openFromList(cameraId);
        QVERIFY(window->panel()->isEnabled());
        QVERIFY(toolDock->isVisible());
        QVERIFY(!cameraList->isVisible());
        QCOMPARE(window->windowTitle(), kTitle + " - HX-25M Line 2");
        QVERIFY(ShellTest::togglesDock(toggle, toolDock));
        auto* combo = w<QComboBox>("comboBox");
        QCOMPARE(combo->currentText(), QString("ShadingMap0"));
        combo->setCurrentIndex(combo->findText("Userfile"));
        auto* files = w<QTreeWidget>("treeWidget");
        QCOMPARE(files->topLevelItemCount(), 2); // the factory user files

        const QString name = QString::fromUtf8("Prüfplan Linie 2.cfg");
        const QByteArray content = patternBytes(150000, 4);
        QVERIFY(writeLocal(dir.filePath(name), content));
        dialogs->openFiles.enqueue({dir.filePath(name)});
        w<QPushButton>("btnUpload")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!window->panel()->taskRunning(), WaitBound::kMs);
        QVERIFY(logHas(*window, QString("Upload Local Map '%1': %2 bytes written.")
                                    .arg(name)
                                    .arg(content.size())));

        // Closed and opened again, the camera lists the file as written.
        w<QPushButton>("btnCloseCamera")->click();
        QVERIFY(!window->panel()->isEnabled());
        QVERIFY(cameraList->isVisible());
        QCOMPARE(window->windowTitle(), kTitle);
        QVERIFY(logHas(*window, "Camera closed: HX-25M Line 2"));
        openFromList(cameraId);
        combo->setCurrentIndex(combo->findText("Userfile"));
        QVERIFY(!files->findItems(name, Qt::MatchExactly).isEmpty());
        QCOMPARE(cameraFile(QString::fromLatin1("x::") + cameraId, "Userfile", name), content);
        w<QPushButton>("btnCloseCamera")->click();
    }

    void closingDuringATransferWaitsForIt()
    {
        const QString cameraId = "DEV_HX25M_00A41";
        KstSim::EraseCameraStorage(cameraId.toStdString());
        openFromList(cameraId);
        auto* combo = w<QComboBox>("comboBox");
        combo->setCurrentIndex(combo->findText("Userfile"));
        QVERIFY(writeLocal(dir.filePath("pending.bin"), patternBytes(6 * 65536, 3)));

        // The pool is kept busy so the upload is still pending when the camera is closed.
        PoolGate gate;
        dialogs->openFiles.enqueue({dir.filePath("pending.bin")});
        w<QPushButton>("btnUpload")->click();
        QVERIFY(window->panel()->taskRunning());
        w<QPushButton>("btnCloseCamera")->click();
        QVERIFY(window->panel()->currentTask().isFinished());
        gate.release();
        QVERIFY(!window->panel()->isEnabled());
        QVERIFY(dock(*window, "Camera List")->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!window->panel()->taskRunning(), WaitBound::kMs);
        QThreadPool::globalInstance()->waitForDone();
        // Nothing half-written stays in the camera.
        const std::vector<std::string> names = KstSim::CameraFileNames(cameraId.toStdString(), "Userfile");
        QVERIFY(std::find(names.begin(), names.end(), "pending.bin") == names.end());
        // The camera opens again.
        openFromList(cameraId);
        QVERIFY(window->panel()->isEnabled());
        w<QPushButton>("btnCloseCamera")->click();
    }

    void refusesACameraWithoutFileAccess()
    {
        // The first listing is done before the filter changes (a change during it is not seen).
        QTRY_VERIFY_WITH_TIMEOUT(leafOf(model(), QModelIndex(), "DEV_HX25M_00A41").isValid(), WaitBound::kMs);
        discovery->findChild<QCheckBox*>("chkCompatibleOnly")->setChecked(false);
        QSignalSpy closeRequests(window.get(), &BasicMainWindow::CameraCloseRequested);
        QSignalSpy closed(window.get(), &BasicMainWindow::CameraClosed);
        openFromList("DEV_CT900X_0F3E2");
        QCOMPARE(closeRequests.size(), 1);
        QCOMPARE(closed.size(), 1);
        QVERIFY(logHas(*window, "Camera not supported, file access control is unavailable."));
        QVERIFY(dock(*window, "Log View")->isVisible());
        QVERIFY(dock(*window, "Camera List")->isVisible());
        QVERIFY(!dock(*window, "File Access Assistant")->isVisible());
        QVERIFY(!window->panel()->isEnabled());
        QCOMPARE(window->windowTitle(), kTitle);
    }

    void uploadsFirmwareAndTheCameraComesBack()
    {
        const QString cameraId = "DEV_HX25M_00A41";
        KstSim::SetDeviceResetBehaviour(cameraId.toStdString(), 200);
        openFromList(cameraId);
        auto* combo = w<QComboBox>("comboBox");
        combo->setCurrentIndex(combo->findText("Firmware"));
        // Our simulated firmware header with the version, then the image.
        const QByteArray firmware =
            QByteArray("KSTSIMFW\x05" "3.3.0") + patternBytes(4 * 65536 + 9, 2);
        KstSim::ClearOperationLog(cameraId.toStdString());
        QVERIFY(writeLocal(dir.filePath("hx25m.vx3"), firmware));
        dialogs->files.enqueue(dir.filePath("hx25m.vx3"));
        QSignalSpy resets(window->panel(), &RVKFileAccess::deviceReset);
        QSignalSpy removals(discovery, &CameraDiscoveryWidget::CameraRemoved);
        w<QPushButton>("btnFirwUpgrade")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!window->panel()->taskRunning(), WaitBound::kMs);

        QCOMPARE(dialogs->messages,
                 QStringList{"Firmware Update|<p align='center'>Firmware Update successful!<br>The "
                             "camera will be reset to take effect</p>"});
        // The camera left the bus three times during the upload; the shell ignored it.
        int drops = 0;
        for (const std::string& line : KstSim::OperationLog(cameraId.toStdString()))
            drops += line == "Bus drop" ? 1 : 0;
        QCOMPARE(drops, 3);
        QVERIFY(!logHas(*window, "Upload Local Map 'hx25m.vx3' failed: 0 bytes written."));
        QCOMPARE(resets.size(), 1);
        QVERIFY(!window->panel()->isEnabled());
        QVERIFY(!dock(*window, "File Access Assistant")->isVisible());
        QVERIFY(dock(*window, "Camera List")->isVisible());
        QCOMPARE(window->windowTitle(), kTitle);
        QCOMPARE(cameraFile(QString::fromLatin1("x::") + cameraId, "Firmware", ""), firmware);

        // The camera leaves while it restarts and comes back into the list. Its removal is
        // counted, not looked for in the list: on a loaded machine it may be gone and back
        // before the list is looked at. Each bus drop was a removal too.
        const auto removalsOfTheCamera = [&] {
            int count = 0;
            for (const QList<QVariant>& removal : removals)
                count += removal.at(0).toString().endsWith("::" + cameraId) ? 1 : 0;
            return count;
        };
        QTRY_COMPARE_WITH_TIMEOUT(removalsOfTheCamera(), drops + 1, WaitBound::kMs);
        QTRY_VERIFY_WITH_TIMEOUT(leafOf(model(), QModelIndex(), cameraId).isValid(), WaitBound::kMs);
        // A camera restarting as expected is no error, and the list is on it again.
        QCOMPARE(tree->currentIndex(), leafOf(model(), QModelIndex(), cameraId));
        QCOMPARE(redLines(*window), QStringList());
        QVERIFY(tree->isEnabled());
        openFromList(cameraId);
        QVERIFY(window->panel()->isEnabled());
        QVERIFY(w<QLabel>("lblCameraName")->text().contains("Firmware: HX-25M FW 3.3.0 (build 4411)"));
        w<QPushButton>("btnCloseCamera")->click();
        KstSim::SetDeviceResetBehaviour(cameraId.toStdString(), 300);
        KstSim::EraseCameraStorage(cameraId.toStdString());
    }
};

QTEST_MAIN(TestFileAccessMainWindow)
#include "tst_fileaccessmainwindow.moc"
