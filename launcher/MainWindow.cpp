/*
 * Runs the launcher window. loadConfig reads the configuration, chooses the transport-layer
 * folders and builds one tile per tool. setCameras followed by setSelectedCamera fills the table
 * and enables only the recommended tiles. A click in the table goes back through
 * setSelectedCamera. The window only emits signals to refresh cameras or start a tool.
 * ctiByTransport is filled while rendering rows and read by the context menu. hoveredRow is
 * written by the event filter and read by the row delegate through a pointer.
 */
#include "MainWindow.h"

#include "ApplicationLauncher.h"
#include "CameraTooltip.h"
#include "CtiFileChoice.h"
#include "CtiSearchDirs.h"
#include "GroupMatchDelegate.h"
#include "ToolTileGrid.h"
#include "ui_MainWindow.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QScrollBar>
#include <QSysInfo>
#include <QTableWidgetItem>
#include <QTimer>
#include <QUrl>

namespace {

const QColor kBackground(0x0f, 0x14, 0x19);
constexpr qreal kCornerRadius = 12.0;
constexpr int kScrollBarWidth = 8;

const char* const kSiteUrl = "https://www.corvane-technologies.example";
const char* const kSiteName = "corvane-technologies.example";

// An empty selected type never matches, so with no selection no row is marked, even rows whose own
// lookup also gave an empty type.
bool inSameGroup(const HardwareGroupConfig& selected, const HardwareGroupConfig& row)
{
    return !selected.type.isEmpty() && selected.type == row.type;
}

}  // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent), ui(new Ui::MainWindow), dragging(false), hoveredRow(-1)
{
    // The form's icons and the thumbnails live in this library's resources.
    Q_INIT_RESOURCE(images);
    ui->setupUi(this);

    // One delegate serves every column. It is parented to the table, which deletes it, and it
    // reads hoveredRow through the pointer each time it paints.
    auto* delegate = new GroupMatchDelegate(ui->cameraTable, &hoveredRow);
    for (int column = 0; column < ui->cameraTable->columnCount(); ++column)
        ui->cameraTable->setItemDelegateForColumn(column, delegate);

    // Tracking makes MouseMove arrive with no button pressed. The filter sits on the viewport
    // because the viewport, not the table, receives the mouse events.
    ui->cameraTable->setAttribute(Qt::WA_MouseTracking);
    ui->cameraTable->viewport()->setAttribute(Qt::WA_MouseTracking);
    ui->cameraTable->viewport()->installEventFilter(this);

    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    // A translucent, frameless window leaves the corners outside paintEvent's rounded rectangle
    // transparent.
    setAttribute(Qt::WA_TranslucentBackground);

    connect(ui->refreshBtn, &QPushButton::clicked, this, [this] { emit requestRefreshCameras(); });
    connect(ui->cameraTable, &QTableWidget::itemSelectionChanged, this,
            [this] { onCameraSelectionChanged(); });
    ui->cameraTable->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scroll area the position arrives in viewport coordinates, which is what itemAt and the
    // viewport's mapToGlobal expect.
    connect(ui->cameraTable, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { showTransportLayerMenu(pos); });
    connect(ui->aboutQt_, &QPushButton::clicked, this, [this] { showAboutMenu(); });

    ui->documentationBtn->setToolTip(tr("Documentation"));
    connect(ui->documentationBtn, &QPushButton::clicked, this, [this] { openDocumentation(); });

    ui->linkLabel->setText(QStringLiteral("<style>a:link { color: #00A3FF; } "
                                          "a:visited { color: #0077CC; }</style>"
                                          "<a href=\"%1\">%2</a>")
                               .arg(QLatin1String(kSiteUrl), QLatin1String(kSiteName)));
    ui->linkLabel->setTextFormat(Qt::RichText);
    ui->linkLabel->setTextInteractionFlags(Qt::TextSelectableByMouse
                                           | Qt::LinksAccessibleByMouse
                                           | Qt::LinksAccessibleByKeyboard);
    ui->linkLabel->setOpenExternalLinks(true);

    applyStyle();

    for (int column = 0; column < ui->cameraTable->columnCount(); ++column) {
        if (QTableWidgetItem* header = ui->cameraTable->horizontalHeaderItem(column))
            header->setData(Qt::TextAlignmentRole, int(Qt::AlignLeft | Qt::AlignVCenter));
    }

    // The columns are sized once the window has its real size.
    QTimer::singleShot(0, this, [this] { resizeCameraTableColumns(); });
}

MainWindow::~MainWindow()
{
    delete ui;
}

void MainWindow::applyStyle()
{
    QPalette palette;
    // Every colour group gets the same brushes, so an inactive or disabled window keeps the same
    // background.
    for (int group = 0; group < QPalette::NColorGroups; ++group) {
        const auto colourGroup = static_cast<QPalette::ColorGroup>(group);
        palette.setBrush(colourGroup, QPalette::Window, kBackground);
        palette.setBrush(colourGroup, QPalette::Base, kBackground);
    }
    for (QWidget* widget : {static_cast<QWidget*>(ui->toolsScroll), ui->toolsScroll->viewport(),
                            ui->toolsScrollContent, ui->toolsContainer}) {
        widget->setPalette(palette);
        widget->setAutoFillBackground(true);
    }
    ui->toolsScroll->verticalScrollBar()->setFixedWidth(kScrollBarWidth);
    ui->cameraTable->verticalScrollBar()->setFixedWidth(kScrollBarWidth);
}

void MainWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kBackground);
    painter.drawRoundedRect(QRectF(0, 0, width(), height()), kCornerRadius, kCornerRadius);
}

void MainWindow::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->localPos().toPoint();
    // Dragging starts only from a left press inside ui->widget. The offset keeps the cursor's
    // place in the window. For example, a press at (500,300) with the frame at (400,250) stores
    // (100,50), and a move to (520,310) puts the frame at (420,260).
    if (ui->widget->geometry().contains(p) && event->button() == Qt::LeftButton) {
        dragging = true;
        dragPosition = event->globalPos() - frameGeometry().topLeft();
    }
    QMainWindow::mousePressEvent(event);
}

void MainWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (dragging)
        move(event->globalPos() - dragPosition);
}

void MainWindow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        dragging = false;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->cameraTable->viewport()) {
        if (event->type() == QEvent::MouseMove) {
            const auto* move = static_cast<QMouseEvent*>(event);
            // rowAt gives -1 below the last row, which clears the highlight. The viewport repaints
            // only when the row changes, not on every move.
            const int row = ui->cameraTable->rowAt(move->localPos().toPoint().y());
            if (row != hoveredRow) {
                hoveredRow = row;
                ui->cameraTable->viewport()->update();
            }
        } else if (event->type() == QEvent::Leave) {
            hoveredRow = -1;
            ui->cameraTable->viewport()->update();
        }
    }
    // Calling the base class and returning its result lets the viewport still handle the event.
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::showAboutMenu()
{
    QMenu menu(this);
    QAction* aboutQt = menu.addAction(tr("About Qt"));
    // exec blocks and returns null when the menu is dismissed.
    if (menu.exec(QCursor::pos()) == aboutQt)
        QApplication::aboutQt();
}

void MainWindow::openDocumentation()
{
    const QString path = QDir(installRoot).filePath(QStringLiteral("doc/index.html"));
    const QUrl url = QUrl::fromLocalFile(path);
    // Only a local file is checked for existence. A missing file skips openUrl, and both a missing
    // file and a failed openUrl end in the warning.
    const bool missing = url.isLocalFile() && !QFileInfo::exists(url.toLocalFile());
    if (!missing && QDesktopServices::openUrl(url))
        return;
    QMessageBox::warning(this, tr("Documentation"),
                         tr("Unable to open documentation at:\n%1").arg(url.toDisplayString()),
                         QMessageBox::Ok);
}

void MainWindow::loadConfig(const QString& root)
{
    installRoot = root;
    // Cached choices depend on the search folders, which can change with the root.
    ctiByTransport.clear();
    config.load();
    // With no install root, the relative folder "cti" is searched.
    ctiSearchDirs = installRoot.isEmpty() ? QStringList{QStringLiteral("cti")}
                                          : ctiSearchDirsFromKstCXml(installRoot);
    initializeTools();
    // The selection is still empty here, so every tile starts disabled.
    renderTools();
}

void MainWindow::setRefreshEnabled(bool enabled)
{
    ui->refreshBtn->setEnabled(enabled);
}

// ---- Camera table --------------------------------------------------------------------------

void MainWindow::setCameras(const QVector<CameraInfo>& list)
{
    cameras = list;
}

void MainWindow::setSelectedCamera(const CameraInfo& camera)
{
    selectedCamera = camera;
    selectedGroup = HardwareGroupConfig();
    // An empty id means no selection: the group stays default, and renderTools shows the prompt.
    if (!selectedCamera.id.isEmpty())
        selectedGroup = config.findGroupForCamera(selectedCamera);
    renderCameraTable();
    renderTools();
}

void MainWindow::onCameraSelectionChanged()
{
    const QTableWidgetItem* item = ui->cameraTable->currentItem();
    // There is no current item after the table is cleared. The row is also checked against
    // cameras, which setCameras may have replaced.
    if (!item || item->row() < 0 || item->row() >= cameras.size())
        return;
    setSelectedCamera(CameraInfo(cameras.at(item->row())));
}

QString MainWindow::ctiFileForTransport(const QString& transportKey)
{
    // Empty results are cached too, so a transport with no file is not searched again until
    // loadConfig.
    const auto cached = ctiByTransport.constFind(transportKey);
    if (cached != ctiByTransport.constEnd())
        return cached.value();
    const QString path = chooseCtiFile(transportKey, ctiSearchDirs);
    ctiByTransport.insert(transportKey, path);
    return path;
}

void MainWindow::renderCameraTable()
{
    QTableWidget* table = ui->cameraTable;
    // selectRow below would otherwise emit itemSelectionChanged, reach setSelectedCamera and
    // render again. The previous blocking state is restored instead of forcing false.
    const bool wasBlocked = table->blockSignals(true);
    // clearContents keeps the header items and their alignment.
    table->clearContents();
    table->setRowCount(cameras.size());
    for (int row = 0; row < cameras.size(); ++row) {
        const CameraInfo& camera = cameras.at(row);
        const HardwareGroupConfig group = config.findGroupForCamera(camera);

        auto* vendor = new QTableWidgetItem(camera.vendorName);
        vendor->setData(GroupMatchDelegate::GroupMatchRole, inSameGroup(selectedGroup, group));
        table->setItem(row, 0, vendor);

        const QString thumbnail = config.findThumbnailForCamera(camera);
        const QString ctiPath = ctiFileForTransport(ctiTransportKey(camera));
        const QString ctiText =
            ctiPath.isEmpty() ? QStringLiteral("-") : QFileInfo(ctiPath).fileName();
        auto* model = new QTableWidgetItem(camera.modelName);
        model->setData(Qt::ToolTipRole, CameraTooltip::build(camera, thumbnail, ctiText));
        table->setItem(row, 1, model);

        table->setItem(row, 2, new QTableWidgetItem(camera.serialNumber));

        // A row is reselected only when both id and serial number equal the selection's.
        if (camera.id == selectedCamera.id && camera.serialNumber == selectedCamera.serialNumber)
            table->selectRow(row);
    }
    table->blockSignals(wasBlocked);
}

void MainWindow::resizeCameraTableColumns()
{
    const int width = ui->cameraTable->viewport()->width();
    // With a 600-pixel viewport, vendor gets 150 and model 300; the third column's width is not
    // set here.
    ui->cameraTable->setColumnWidth(0, width / 4);
    ui->cameraTable->setColumnWidth(1, width / 2);
}

void MainWindow::showTransportLayerMenu(const QPoint& pos)
{
    const QTableWidgetItem* item = ui->cameraTable->itemAt(pos);
    if (!item || item->row() < 0 || item->row() >= cameras.size())
        return;
    // The table's rendering has filled the cache for every row shown.
    const QString path = ctiByTransport.value(ctiTransportKey(cameras.at(item->row())));
    // No file for this transport means no menu.
    if (path.isEmpty())
        return;

    QMenu menu(this);
    QAction* location = menu.addAction(tr("CTI location"));
    if (menu.exec(ui->cameraTable->viewport()->mapToGlobal(pos)) != location)
        return;
    const QString dir = QFileInfo(path).absolutePath();
    // An empty folder returns silently; a started opener ends the handler.
    if (dir.isEmpty() || QProcess::startDetached(QStringLiteral("xdg-open"), {dir}))
        return;
    // Without a desktop opener (no xdg-open) the click would otherwise do nothing at all.
    QMessageBox::warning(this, tr("CTI location"),
                         tr("Unable to open CTI location at:\n%1").arg(dir), QMessageBox::Ok);
}

// ---- Tool tiles ----------------------------------------------------------------------------

void MainWindow::initializeTools()
{
    // launchers and launcherTools stay parallel: index i in each refers to the same tool, which
    // renderTools relies on.
    for (ApplicationLauncher* tile : qAsConst(launchers))
        delete tile;
    launchers.clear();
    launcherTools.clear();

    // A second build reuses the container's grid: a widget takes one layout only, and the
    // old one would otherwise keep the new tiles out of any layout.
    auto* grid = qobject_cast<QGridLayout*>(ui->toolsContainer->layout());
    if (!grid) {
        delete ui->toolsContainer->layout();
        grid = new QGridLayout(ui->toolsContainer);
    }
    grid->setSpacing(ToolTileGrid::kSpacing);
    grid->setContentsMargins(0, 0, 0, 0);

    // For example "linux_x86_64" on a 64-bit x86 machine. The same key filters allTools and the
    // recommendations.
    platformKey = QStringLiteral("linux_") + QSysInfo::currentCpuArchitecture();
    const QVector<ToolConfig> tools = config.allTools(platformKey);
    for (int index = 0; index < tools.size(); ++index) {
        const ToolConfig& tool = tools.at(index);
        auto* tile = new ApplicationLauncher(tool.name, tool.description, this);
        launchers.append(tile);
        launcherTools.append(tool);
        connect(tile, &ApplicationLauncher::clicked, this,
                [this, tool] { emit requestLaunchTool(tool.executable); });
        // Index 4 gives row 1, column 1.
        const ToolTileGrid::Cell cell = ToolTileGrid::cellOf(index);
        grid->addWidget(tile, cell.row, cell.column);
    }
    // 3 × 185 + 2 × 6 = 567 pixels.
    ui->toolsContainer->setFixedWidth(ToolTileGrid::kContainerWidth);
}

void MainWindow::renderTools()
{
    if (selectedGroup.name.isEmpty()) {
        ui->toolsDescriptionLabel->setText(tr("Select a camera to enable its recommended tools."));
    } else {
        ui->toolsDescriptionLabel->setText(
            tr("Recommended for %1. Non-recommended tools are disabled.").arg(selectedGroup.name));
    }

    const QSet<QString> ids =
        config.recommendedToolsIdsForCamera(selectedGroup, selectedCamera, platformKey);
    for (int i = 0; i < launchers.size(); ++i)
        launchers.at(i)->setEnabled(ids.contains(launcherTools.at(i).id));

    ui->toolsContainer->updateGeometry();
    // The height is read one event-loop turn later, once updateGeometry has taken effect.
    QTimer::singleShot(0, this, [this] {
        ui->toolsScroll->setMinimumHeight(ui->toolsContainer->sizeHint().height());
    });
}
