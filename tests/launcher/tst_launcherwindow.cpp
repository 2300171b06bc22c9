// The launcher window under the offscreen platform with the shipped configuration: tool tiles,
// group markers, tooltips, the transport-layer menu and the documentation button.

#include "../WaitBound.h"
#include "ApplicationLauncher.h"
#include "CameraInfo.h"
#include "CameraTooltip.h"
#include "GroupMatchDelegate.h"
#include "MainWindow.h"

#include <QApplication>
#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

// Drives a MainWindow through the Qt Test harness, pointing it at a temporary install tree that
// initTestCase builds once and every configured slot reuses. Most slots follow the same order:
// build a window, call loadConfig on the tree, feed rows with setCameras, set or clear the
// selection with setSelectedCamera, and then inspect tiles, table items, rendered pixels, tooltips
// or emitted signals. camera() fills CameraInfo records for the data tables. PopupAnswer polls for
// the menu or modal box that a blocking call opens and hands it to a callback, so the blocking
// call can return. The metatype declaration lets CameraInfo sit in QTest data columns and come
// back through QFETCH.
Q_DECLARE_METATYPE(CameraInfo)

namespace {

// Sets both name and modelName to the model text. When no serial is passed, the serial is built
// from the id; for example, "DEV_CT900X" gets "DEV_CT900X-SN".
CameraInfo camera(const QString& id, const QString& vendor, const QString& model,
                  const QString& interfaceType, const QString& serial = QString())
{
    CameraInfo c;
    c.id = id;
    c.vendorName = vendor;
    c.modelName = model;
    c.name = model;
    c.serialNumber = serial.isEmpty() ? id + QStringLiteral("-SN") : serial;
    c.interfaceType = interfaceType;
    return c;
}

// kAreaScan and kAreaScan2 are two area-scan models from the same vendor.
// groupMarkersFollowTheSelectedGroup relies on the pair marking each other, while kSimulator
// shares the vendor but is expected to stay out of that group.
const CameraInfo kAreaScan = camera("DEV_CT900X", "Corvane Technologies", "CT-900X", "GigE");
const CameraInfo kAreaScan2 = camera("DEV_CM050", "Corvane Technologies", "CM-050", "USB");
const CameraInfo kHighRes = camera("DEV_HX25M", "Halvard Imaging", "HX-25M", "GigE");
const CameraInfo kLineScan = camera("DEV_LM4096", "Lumetra Vision", "LM-4096", "GigE");
const CameraInfo kSimulator =
    camera("DEV_SIM", "Corvane Technologies", "Kestra Camera Simulator", "Other");

// Creates the parent folders first, so nested paths such as "cti/KstGEVTL.cti" can be written into
// a fresh tree. A failed QVERIFY2 returns only from this helper, so the caller keeps running after
// the failure is recorded.
void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(content);
}

// Answers the first popup menu or modal box that shows up while the test blocks on it; stops
// looking when it goes out of scope.
class PopupAnswer
{
public:
    // Answers the next `popups` menus or boxes that are shown, each once.
    explicit PopupAnswer(std::function<void(QWidget*)> answer, int popups = 1)
        : action(std::move(answer)), left(popups)
    {
        // A 10 ms tick runs inside whatever event loop the blocked menu or box is spinning, which
        // is how the check happens while the test itself is waiting.
        timer.setInterval(10);
        // The lambda captures this. The timer is a member, so it is destroyed along with the
        // object and stops firing before the pointer would dangle.
        QObject::connect(&timer, &QTimer::timeout, [this] {
            // An open popup menu is preferred over a modal box. This matters when a menu action
            // opens a box: the box is seen only once the menu has closed.
            QWidget* shown = QApplication::activePopupWidget();
            if (!shown)
                shown = QApplication::activeModalWidget();
            // The widget from the last answer can still be visible on the next tick. Comparing
            // against it keeps it from being answered twice. Because QPointer clears itself when
            // that widget is deleted, a later widget is never mistaken for it.
            if (!shown || shown == answered)
                return;
            answered = shown;
            // The count is decremented before the action runs because the action may block in a
            // nested loop. With popups = 2, answering the menu leaves left at 1, so the timer
            // keeps ticking inside the box's loop and answers the box, then stops at 0.
            if (--left == 0)
                timer.stop();
            action(shown);
        });
        // Started in the constructor, so the object must exist before the blocking call that
        // raises the popup.
        timer.start();
    }

private:
    // Callback that receives each answered widget.
    std::function<void(QWidget*)> action;
    // Number of popups still to answer; the timer stops when it reaches zero.
    int left;
    // Most recently answered widget, held so the same widget is not answered again.
    QPointer<QWidget> answered;
    QTimer timer;
};

// Keeps only tiles whose isEnabled is true and sorts their names, so the comparison ignores grid
// order. The expected lists in the data rows are written in alphabetical order to match.
QStringList enabledTileNames(const MainWindow& window)
{
    QStringList names;
    for (const ApplicationLauncher* tile : window.findChildren<ApplicationLauncher*>()) {
        if (tile->isEnabled())
            names << tile->GetName();
    }
    names.sort();
    return names;
}

}  // namespace

class LauncherWindowTest : public QObject
{
    Q_OBJECT

private:
    // One temporary folder for the whole test object. It is deleted when the test object goes
    // away, after the last slot.
    QTemporaryDir root;

    // An install tree whose settings file names two transport-layer folders.
    void makeInstallTree()
    {
        // The settings file sits in bin and names two relative folders, cti and extra. The tests
        // then expect the transport-layer files from both folders to resolve under root.
        writeFile(root.filePath("bin/KstC.xml"),
                  "<KstC><CtiPaths><Path>cti</Path><Path>extra</Path></CtiPaths></KstC>");
        // The files are left empty. The tests only look for their file names in tooltips and
        // menus.
        writeFile(root.filePath("cti/KstGEVTL.cti"), "");
        writeFile(root.filePath("cti/KstU3VTL.cti"), "");
        writeFile(root.filePath("extra/KstCameraSimulatorTL.cti"), "");
    }

    // Looks the table up by object name. A renamed table would give a null pointer, which callers
    // dereference without checking.
    QTableWidget* table(MainWindow& window)
    {
        return window.findChild<QTableWidget*>("cameraTable");
    }

    // Rectangle of column 1 of the row; its center serves as the click point. Column 1 is also the
    // cell that carries the tooltip.
    QRect rowRect(MainWindow& window, int row)
    {
        QTableWidget* t = table(window);
        return t->visualRect(t->model()->index(row, 1));
    }

private slots:
    // QtTest runs this once before the first slot, so the tree exists for every slot that calls
    // loadConfig on root.
    void initTestCase()
    {
        QVERIFY(root.isValid());
        makeInstallTree();
    }

    // Each row pairs a resource path with the expected edge length of a square image.
    void imagesHaveTheirSizes_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("size");
        QTest::newRow("window icon") << ":/images/corvane-logo.ico" << 32;
        QTest::newRow("logo") << ":/images/corvane-logo.png" << 256;
        QTest::newRow("menu") << ":/images/menu-dots.png" << 128;
        QTest::newRow("minimize") << ":/images/minimize.png" << 113;
        QTest::newRow("close") << ":/images/cross.png" << 113;
        QTest::newRow("refresh") << ":/images/refresh.png" << 24;
        QTest::newRow("placeholder") << ":/images/cameras/camera-placeholder.png" << 80;
    }

    void imagesHaveTheirSizes()
    {
        QFETCH(QString, path);
        QFETCH(int, size);
        MainWindow window;  // registers the window's resources
        const QImage image(path);
        QVERIFY2(!image.isNull(), qPrintable(path));
        QCOMPARE(image.size(), QSize(size, size));
        // Besides the size, every image must keep an alpha channel and 32 bits per pixel.
        QVERIFY(image.hasAlphaChannel());
        QCOMPARE(image.depth(), 32);
    }

    // Columns: the camera to select, the expected enabled tile names in sorted order, and the text
    // of the tools description label.
    void tilesFollowTheSelectedCamera_data()
    {
        QTest::addColumn<CameraInfo>("selected");
        QTest::addColumn<QStringList>("enabled");
        QTest::addColumn<QString>("hint");

        // A default CameraInfo has an empty id, which the test slot treats as "select nothing".
        QTest::newRow("no camera")
            << CameraInfo() << QStringList() << "Select a camera to enable its recommended tools.";
        QTest::newRow("area scan")
            << kAreaScan << QStringList{"Kestra X Firmware Updater", "Kestra X Viewer"}
            << "Recommended for Area Scan Cameras. "
               "Non-recommended tools are disabled.";
        QTest::newRow("high resolution, listed model")
            << kHighRes
            << QStringList{"Kestra X Viewer", "Rovik Defect Pixel Correction Assistant",
                           "Rovik File Access Assistant", "Rovik NUC Assistant",
                           "Rovik Shading Correction Assistant"}
            << "Recommended for High Resolution Cameras. Non-recommended tools are disabled.";
        // Compared with the listed HX-25M row, this model from the same vendor also enables Rovik
        // Color Correction Assistant.
        QTest::newRow("high resolution, model not listed")
            << camera("DEV_HQ", "Halvard Imaging", "HQ99-99X", "USB")
            << QStringList{"Kestra X Viewer",
                           "Rovik Color Correction Assistant",
                           "Rovik Defect Pixel Correction Assistant",
                           "Rovik File Access Assistant",
                           "Rovik NUC Assistant",
                           "Rovik Shading Correction Assistant"}
            << "Recommended for High Resolution Cameras. Non-recommended tools are disabled.";
        QTest::newRow("simulator") << kSimulator << QStringList{"Kestra X Viewer"}
                                   << "Recommended for Simulator. "
                                      "Non-recommended tools are disabled.";
    }

    void tilesFollowTheSelectedCamera()
    {
        QFETCH(CameraInfo, selected);
        QFETCH(QStringList, enabled);
        QFETCH(QString, hint);

        // Four fixed cameras make up the table. A data camera outside them is appended as an extra
        // row; for example, the HQ99-99X row becomes row 4.
        MainWindow window;
        window.loadConfig(root.path());
        QVector<CameraInfo> list{kAreaScan, kHighRes, kLineScan, kSimulator};
        // Returns the index of the first row with the same id, or -1 if there is none. It is
        // called again after appending, so it then finds the appended row.
        const auto listed = [&list](const CameraInfo& c) {
            for (int i = 0; i < list.size(); ++i) {
                if (list.at(i).id == c.id)
                    return i;
            }
            return -1;
        };
        if (!selected.id.isEmpty() && listed(selected) < 0)
            list.append(selected);
        window.setCameras(list);
        // Clears any selection first, so the mouse click below is the only thing that selects a
        // row.
        window.setSelectedCamera(CameraInfo());
        window.show();
        // The click needs a mapped viewport, so the test waits until the window is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        if (!selected.id.isEmpty()) {
            // Select by clicking the row, as a user does.
            const int row = listed(selected);
            QTest::mouseClick(table(window)->viewport(), Qt::LeftButton, {},
                              rowRect(window, row).center());
            QCOMPARE(table(window)->selectionModel()->selectedRows().size(), 1);
            QCOMPARE(table(window)->selectionModel()->selectedRows().first().row(), row);
        }

        QCOMPARE(enabledTileNames(window), enabled);
        QCOMPARE(window.findChild<QLabel*>("toolsDescriptionLabel")->text(), hint);
        // Every tile carries an opacity effect: 1.0 when it is enabled and 0.45 when it is
        // disabled.
        for (ApplicationLauncher* tile : window.findChildren<ApplicationLauncher*>()) {
            auto* effect = qobject_cast<QGraphicsOpacityEffect*>(tile->graphicsEffect());
            QVERIFY(effect);
            QCOMPARE(effect->opacity(), tile->isEnabled() ? 1.0 : 0.45);
        }
    }

    // Runs without showing the window; setSelectedCamera alone sets the tile state.
    void lineScanToolsDependOnThePlatform()
    {
        MainWindow window;
        window.loadConfig(root.path());
        window.setCameras({kLineScan});
        window.setSelectedCamera(kLineScan);
        // The line-scan viewer is built for 64-bit x86 Linux only.
        QStringList expected{"Kestra X Viewer"};
        // The two expected names are already in sorted order ("Kestra" before "Ondra"), so
        // appending keeps the list sorted.
        if (QSysInfo::currentCpuArchitecture() == QLatin1String("x86_64"))
            expected.append("Ondra Viewer");
        QCOMPARE(enabledTileNames(window), expected);
    }

    // Calling loadConfig twice must not nest a second grid or duplicate tiles. That is why the
    // test counts layouts under the container as well as tiles.
    void tilesSitThreePerRowAndAreBuiltOnce()
    {
        MainWindow window;
        window.loadConfig(root.path());
        // A second configuration rebuilds the tiles in the same grid.
        window.loadConfig(root.path());

        auto* container = window.findChild<QWidget*>("toolsContainer");
        auto* grid = qobject_cast<QGridLayout*>(container->layout());
        QVERIFY(grid);
        QCOMPARE(container->findChildren<QGridLayout*>().size(), 1);
        QCOMPARE(container->width(), 567);

        const QList<ApplicationLauncher*> tiles = window.findChildren<ApplicationLauncher*>();
        // The Ondra Viewer tile exists only on x86_64, which gives 8 tiles there and 7 elsewhere.
        const int expectedTiles =
            QSysInfo::currentCpuArchitecture() == QLatin1String("x86_64") ? 8 : 7;
        QCOMPARE(tiles.size(), expectedTiles);
        QCOMPARE(grid->count(), expectedTiles);
        // Layout item i sits at row i / 3, column i % 3; for example, item 7 is at row 2, column
        // 1.
        for (int i = 0; i < grid->count(); ++i) {
            int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
            grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
            QCOMPARE(row, i / 3);
            QCOMPARE(column, i % 3);
            QCOMPARE(grid->itemAt(i)->widget()->parentWidget(), container);
        }
        QCOMPARE(qobject_cast<ApplicationLauncher*>(grid->itemAt(0)->widget())->GetName(),
                 QStringLiteral("Kestra X Viewer"));
    }

    // With HX-25M selected, Color Correction is disabled, as in the "high resolution, listed
    // model" data row.
    void onlyALeftClickOnAnEnabledTileAsksForTheStart()
    {
        MainWindow window;
        window.loadConfig(root.path());
        window.setCameras({kHighRes});
        window.setSelectedCamera(kHighRes);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy launches(&window, &MainWindow::requestLaunchTool);

        ApplicationLauncher* nuc = nullptr;
        ApplicationLauncher* color = nullptr;
        for (ApplicationLauncher* tile : window.findChildren<ApplicationLauncher*>()) {
            if (tile->GetName() == QLatin1String("Rovik NUC Assistant"))
                nuc = tile;
            if (tile->GetName() == QLatin1String("Rovik Color Correction Assistant"))
                color = tile;
        }
        QVERIFY(nuc && color);
        QVERIFY(!color->isEnabled());

        // Right and middle clicks on an enabled tile, and a left click on a disabled one, must all
        // emit nothing.
        QTest::mouseClick(nuc, Qt::RightButton);
        QTest::mouseClick(nuc, Qt::MiddleButton);
        QTest::mouseClick(color, Qt::LeftButton);
        QCOMPARE(launches.size(), 0);

        // Two left clicks give two signals, so repeated starts are not merged. The first argument
        // is the tool's path relative to the install root.
        QTest::mouseClick(nuc, Qt::LeftButton);
        QTest::mouseClick(nuc, Qt::LeftButton);
        QCOMPARE(launches.size(), 2);
        QCOMPARE(launches.at(0).at(0).toString(), QStringLiteral("bin/RovikNUCCorrection"));
    }

    void groupMarkersFollowTheSelectedGroup()
    {
        MainWindow window;
        window.loadConfig(root.path());
        window.setCameras({kAreaScan, kHighRes, kAreaScan2, kLineScan});
        // Reads GroupMatchRole from the column 0 item of every row, in row order.
        const auto markers = [&window, this] {
            QList<bool> flags;
            for (int row = 0; row < table(window)->rowCount(); ++row)
                flags << table(window)
                             ->item(row, 0)
                             ->data(GroupMatchDelegate::GroupMatchRole)
                             .toBool();
            return flags;
        };

        window.setSelectedCamera(CameraInfo());
        QCOMPARE(markers(), (QList<bool>{false, false, false, false}));

        // Selecting row 2 (CM-050) marks rows 0 and 2, the two same-vendor area-scan models, and
        // also moves the table selection to row 2.
        window.setSelectedCamera(kAreaScan2);
        QCOMPARE(markers(), (QList<bool>{true, false, true, false}));
        QCOMPARE(table(window)->selectionModel()->selectedRows().first().row(), 2);

        window.setSelectedCamera(kLineScan);
        QCOMPARE(markers(), (QList<bool>{false, false, false, true}));
    }

    void rowsShowHoverAndGroupMarkers()
    {
        MainWindow window;
        window.loadConfig(root.path());
        window.setCameras({kAreaScan, kHighRes, kAreaScan2});
        window.setSelectedCamera(kAreaScan);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QWidget* viewport = table(window)->viewport();
        // Expected fills: hover is #243447 and the group marker is #64748b.
        const QColor hover(0x24, 0x34, 0x47);
        const QColor marker(0x64, 0x74, 0x8b);

        // A spot of each row's last cell right of its text, and the marker's column.
        const auto pixel = [&](int row, bool markerColumn) {
            const QRect cell =
                table(window)->visualRect(table(window)->model()->index(row, markerColumn ? 0 : 2));
            const QImage image = viewport->grab().toImage();
            return QColor(
                image.pixel(markerColumn ? cell.left() + 1 : cell.right() - 3, cell.center().y()));
        };
        // Sends a bare mouse move with no buttons pressed, which updates hover tracking without
        // selecting a row.
        const auto moveTo = [&](int row) {
            const QPoint pos = rowRect(window, row).center();
            QMouseEvent move(QEvent::MouseMove, pos, viewport->mapToGlobal(pos), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &move);
        };

        // kAreaScan is selected, so its group partner in row 2 is marked too, but HX-25M in row 1
        // is not.
        QCOMPARE(pixel(0, true), marker);
        QCOMPARE(pixel(2, true), marker);
        QVERIFY(pixel(1, true) != marker);

        moveTo(1);
        QCOMPARE(pixel(1, false), hover);
        QVERIFY(pixel(2, false) != hover);
        moveTo(0);  // the selected row gets no hover fill
        QVERIFY(pixel(0, false) != hover);
        QVERIFY(pixel(1, false) != hover);
        moveTo(2);
        QCOMPARE(pixel(2, false), hover);
        // A Leave event must clear the hover fill that is still left on row 2.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(viewport, &leave);
        QVERIFY(pixel(2, false) != hover);
    }

    void scanningPlaceholderShowsSelectedWithoutTiles()
    {
        MainWindow window;
        window.loadConfig(root.path());
        // A row with only the vendor text "Scanning..." and no id.
        CameraInfo placeholder;
        placeholder.vendorName = QStringLiteral("Scanning...");
        window.setCameras({placeholder});
        window.setSelectedCamera(CameraInfo());
        QCOMPARE(table(window)->rowCount(), 1);
        QCOMPARE(table(window)->item(0, 0)->text(), QStringLiteral("Scanning..."));
        // The table shows the lone placeholder row as selected, even though the selection was
        // cleared, and no tool tile is enabled.
        QCOMPARE(table(window)->selectionModel()->selectedRows().size(), 1);
        QVERIFY(enabledTileNames(window).isEmpty());
    }

    void tooltipShowsThumbnailAndTransportLayerFile()
    {
        MainWindow window;
        window.loadConfig(root.path());
        // Row 0 is GigE, row 1 is USB and row 2 is the simulator. Each gets its own file from the
        // configured folders, and the simulator's file comes from the second folder, extra.
        const CameraInfo usb = kAreaScan2;
        const CameraInfo unknown = camera("DEV_X", "Elsewhere", "X1", "PCI");
        window.setCameras({kAreaScan, usb, kSimulator});
        window.setSelectedCamera(CameraInfo());

        const auto tooltip = [&window, this](int row) {
            return table(window)->item(row, 1)->data(Qt::ToolTipRole).toString();
        };
        QVERIFY(tooltip(0).contains("<img src='data:image/png;base64,"));
        QVERIFY(tooltip(0).contains(">KstGEVTL.cti</td>"));
        QVERIFY(tooltip(0).contains(">GigE</td>"));
        QVERIFY(tooltip(1).contains(">KstU3VTL.cti</td>"));
        QVERIFY(tooltip(2).contains(">KstCameraSimulatorTL.cti</td>"));

        // Without a token, the smallest path among all folders' files.
        window.setCameras({unknown});
        window.setSelectedCamera(CameraInfo());
        QVERIFY(tooltip(0).contains(">KstGEVTL.cti</td>"));
        // The fixtures set no IP or MAC, and the tooltip then leaves out those label rows.
        QVERIFY(!tooltip(0).contains(">IP<"));
        QVERIFY(!tooltip(0).contains(">MAC<"));
    }

    void tooltipEscapesCameraTexts()
    {
        // Puts markup, an ampersand and "%1"/"%2" placeholders into the interface text and the IP.
        // Each must come out HTML-escaped and literal, never substituted.
        CameraInfo c = camera("DEV_1", "Corvane Technologies", "<b>&</b>", "Gig<E>&%1");
        c.ip = QStringLiteral("10.0.0.1 %2");
        // A thumbnail path that does not exist produces no image cell at all, so the expected HTML
        // has only the info table. The model text does not appear in it.
        const QString text = CameraTooltip::build(c, QStringLiteral(":/no/such/image.png"),
                                                  QStringLiteral("<&>.cti"));
        // The two-argument arg() fills both placeholders in a single pass. A "%1" inside the value
        // therefore stays literal in the expected string.
        const QString row = QStringLiteral(
            "<tr><td style='color:#64748b;padding-right:8px;white-space:nowrap;'>%1</td>"
            "<td style='color:#e8edf2;'>%2</td></tr>");
        const QString expected =
            QStringLiteral(
                "<table cellspacing='0' cellpadding='0' width='270' "
                "style='font-family:Segoe UI;font-size:11px;'><tr>"
                "<td style='padding:8px;vertical-align:top;background:#1a2332;'>"
                "<table cellspacing='2'>") +
            row.arg("Interface", "Gig&lt;E&gt;&amp;%1") + row.arg("IP", "10.0.0.1 %2") +
            row.arg("CTI file", "&lt;&amp;&gt;.cti") + QStringLiteral("</table></td></tr></table>");
        QCOMPARE(text, expected);

        // The thumbnail, scaled to 78 pixels, on white; the placeholder stands in for no path.
        const QString withImage = CameraTooltip::build(c, QString(), QStringLiteral("-"));
        QVERIFY(
            withImage.contains("<td width='90' style='background:white;padding:6px;"
                               "vertical-align:middle;text-align:center;'>"
                               "<img src='data:image/png;base64,"));
        // Adding 7 skips "base64,"; the encoded data runs up to the next single quote, which
        // closes the src attribute.
        const int start = withImage.indexOf("base64,") + 7;
        const QByteArray png = QByteArray::fromBase64(
            withImage.mid(start, withImage.indexOf('\'', start) - start).toLatin1());
        QImage image;
        QVERIFY(image.loadFromData(png, "PNG"));
        QCOMPARE(image.width(), 78);
    }

    void contextMenuOpensTheTransportLayerFolder_data()
    {
        QTest::addColumn<bool>("opener");
        QTest::newRow("xdg-open") << true;
        QTest::newRow("no xdg-open") << false;
    }

    // The folder goes to xdg-open; without it a box says which folder could not be opened.
    void contextMenuOpensTheTransportLayerFolder()
    {
        QFETCH(bool, opener);
        // Holds the stub opener and its log. In the no-opener row it stays empty.
        QTemporaryDir stub;
        const QString log = stub.filePath("xdg-open.log");
        if (opener) {
            // The stub writes its arguments one per line into a ".part" file and then renames it.
            // The log therefore appears only when it is complete, so the polling below never reads
            // half a file.
            writeFile(stub.filePath("xdg-open"),
                      QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1.part' && mv '%1.part' '%1'\n")
                          .arg(log)
                          .toUtf8());
            QFile::setPermissions(stub.filePath("xdg-open"),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        const QByteArray oldPath = qgetenv("PATH");
        // With the opener, the stub folder goes in front of the normal PATH. Without it, PATH
        // holds only the empty stub folder, so no xdg-open can be found.
        qputenv("PATH", opener ? stub.path().toUtf8() + ':' + oldPath : stub.path().toUtf8());

        MainWindow window;
        window.loadConfig(root.path());
        window.setCameras({kSimulator, kAreaScan});
        window.setSelectedCamera(CameraInfo());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QString menuText, boxTitle, boxText;
        // Answers two popups: the context menu, and in the no-opener row the error box that opens
        // after the menu action.
        PopupAnswer answer(
            [&](QWidget* popup) {
                if (auto* menu = qobject_cast<QMenu*>(popup)) {
                    // The menu must offer exactly one action. Return triggers it.
                    QCOMPARE(menu->actions().size(), 1);
                    menuText = menu->actions().first()->text();
                    menu->setActiveAction(menu->actions().first());
                    QTest::keyClick(menu, Qt::Key_Return);
                    return;
                }
                auto* box = qobject_cast<QMessageBox*>(popup);
                QVERIFY(box);
                boxTitle = box->windowTitle();
                boxText = box->text();
                box->accept();
            },
            2);
        // Emits the signal directly instead of right-clicking. This call blocks in the menu until
        // PopupAnswer picks an action. Row 0 is the simulator, whose file is in extra.
        emit table(window)->customContextMenuRequested(rowRect(window, 0).center());
        // PATH is restored before any comparison, because a failed QCOMPARE returns early and
        // would leave the stub PATH in place for later slots.
        qputenv("PATH", oldPath);
        QCOMPARE(menuText, QStringLiteral("CTI location"));

        const QString folder = QDir(root.filePath("extra")).absolutePath();
        if (!opener) {
            QCOMPARE(boxTitle, QStringLiteral("CTI location"));
            QCOMPARE(boxText, "Unable to open CTI location at:\n" + folder);
            return;
        }
        // The opener is started without waiting for it, so the log is polled for up to
        // WaitBound::kMs.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(log), WaitBound::kMs);
        QFile file(log);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The stub's printf puts a newline after the single argument, which is the absolute folder
        // path.
        QCOMPARE(QString::fromUtf8(file.readAll()), folder + '\n');
        QVERIFY(boxTitle.isEmpty());
    }

    void contextMenuNeedsARowWithATransportLayerFile()
    {
        QTemporaryDir empty;
        MainWindow window;
        window.loadConfig(empty.path());  // no settings file, no "cti" folder
        window.setCameras({kAreaScan});
        window.setSelectedCamera(CameraInfo());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // With no settings file, the CTI cell of the tooltip shows "-".
        QVERIFY(table(window)->item(0, 1)->data(Qt::ToolTipRole).toString().contains(">-</td>"));

        bool shown = false;
        PopupAnswer answer([&shown](QWidget* popup) {
            shown = true;
            popup->close();
        });
        // Right-clicks on a row without a file and on a point near the viewport's bottom-left
        // corner; neither may show a menu.
        emit table(window)->customContextMenuRequested(rowRect(window, 0).center());
        emit table(window)->customContextMenuRequested(
            QPoint(5, table(window)->viewport()->height() - 2));
        // Fifty milliseconds gives the 10 ms poll several ticks to spot a popup if one had
        // appeared.
        QTest::qWait(50);
        QVERIFY(!shown);
    }

    void missingDocumentationIsReported()
    {
        QTemporaryDir empty;
        MainWindow window;
        window.loadConfig(empty.path());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // With no doc folder under the root, the documentation button reports the file URL of
        // doc/index.html, in display form.
        QString title, text;
        PopupAnswer answer([&title, &text](QWidget* popup) {
            auto* box = qobject_cast<QMessageBox*>(popup);
            QVERIFY(box);
            title = box->windowTitle();
            text = box->text();
            box->accept();
        });
        QTest::mouseClick(window.findChild<QPushButton*>("documentationBtn"), Qt::LeftButton);
        QCOMPARE(title, QStringLiteral("Documentation"));
        QCOMPARE(text, "Unable to open documentation at:\n" +
                           QUrl::fromLocalFile(QDir(empty.path()).filePath("doc/index.html"))
                               .toDisplayString());
    }

    void windowIsFramelessFixedAndDraggedByItsHeader()
    {
        MainWindow window;
        window.loadConfig(root.path());
        QVERIFY(window.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(window.testAttribute(Qt::WA_TranslucentBackground));
        // Equal minimum and maximum sizes fix the window at 600 x 660.
        QCOMPARE(window.minimumSize(), QSize(600, 660));
        QCOMPARE(window.maximumSize(), QSize(600, 660));
        QCOMPARE(window.windowTitle(), QStringLiteral("Kestra X - Application Launcher"));
        QVERIFY(!window.windowIcon().isNull());
        window.move(100, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        auto* title = window.findChild<QLabel*>("titleLabel");
        const QPoint start = title->mapTo(&window, title->rect().center());
        const QPoint origin = window.pos();
        // A press at the title center, a move of (30, 20) with the left button held, and a release
        // must shift the window by exactly that offset.
        QTest::mousePress(&window, Qt::LeftButton, {}, start);
        QMouseEvent move(QEvent::MouseMove, start + QPoint(30, 20),
                         window.mapToGlobal(start + QPoint(30, 20)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&window, &move);
        QTest::mouseRelease(&window, Qt::LeftButton, {}, start + QPoint(30, 20));
        QCOMPARE(window.pos(), origin + QPoint(30, 20));

        // A press outside the header starts no drag.
        QMouseEvent elsewhere(QEvent::MouseMove, QPoint(300, 640),
                              window.mapToGlobal(QPoint(350, 600)), Qt::NoButton, Qt::NoButton,
                              Qt::NoModifier);
        // The press lands at (300, 640), near the bottom, outside the header. A later move then
        // leaves the position where the first drag put it.
        QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(300, 640));
        QApplication::sendEvent(&window, &elsewhere);
        QCOMPARE(window.pos(), origin + QPoint(30, 20));
    }

    void menuButtonOffersAboutQt()
    {
        MainWindow window;
        window.loadConfig(root.path());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QStringList actions;
        PopupAnswer answer([&actions](QWidget* popup) {
            auto* menu = qobject_cast<QMenu*>(popup);
            QVERIFY(menu);
            for (const QAction* action : menu->actions())
                actions << action->text();
            menu->close();
        });
        // The button's only menu entry is "About Qt". The callback closes the menu, and afterwards
        // no popup may remain.
        QTest::mouseClick(window.findChild<QPushButton*>("aboutQt_"), Qt::LeftButton);
        QCOMPARE(actions, QStringList{"About Qt"});
        QVERIFY(!QApplication::activePopupWidget());
    }

    void refreshButtonAsksForAScanWhileEnabled()
    {
        MainWindow window;
        window.loadConfig(root.path());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy refreshes(&window, &MainWindow::requestRefreshCameras);
        auto* refresh = window.findChild<QPushButton*>("refreshBtn");
        // The first click emits. After setRefreshEnabled(false) the second click is ignored, so
        // exactly one signal is counted.
        QTest::mouseClick(refresh, Qt::LeftButton);
        window.setRefreshEnabled(false);
        QTest::mouseClick(refresh, Qt::LeftButton);
        QCOMPARE(refreshes.size(), 1);
    }
};

// QTEST_MAIN creates the QApplication and runs the slots in declaration order. The moc include is
// needed because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(LauncherWindowTest)
#include "tst_launcherwindow.moc"
