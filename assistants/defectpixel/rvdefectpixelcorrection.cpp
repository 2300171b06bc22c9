/*
 * Drives the defect pixel panel. It binds a camera, averages dark and bright images into mean
 * images, finds defect pixels in those means, and moves maps between the camera, local files and
 * the generated list. Init picks file mode when the camera lists DefPixMap file entries, each
 * stored on the selector with its chunk id and access rights. Otherwise it picks register mode,
 * where maps are selected through a feature and read and written through registers. Register-mode
 * transfers run on the GUI thread; file-mode transfers run on the thread pool through startTask
 * and end in finishFileTask, and transferActive allows one at a time. Reset waits for a running
 * task before it deletes the held camera, and enableButtons recomputes the map and generate
 * buttons from that state after each change.
 */
#include "rvdefectpixelcorrection.h"

#include "RVKPixmapLabel.h"
#include "RVKTransferProgress.h"
#include "WaitCursor.h"
#include "chosenfile.h"
#include "defectmapregisters.h"
#include "defpixcontainer.h"
#include "defpixregisterblock.h"
#include "defpixtextmap.h"
#include "imagefilelist.h"
#include "imagefingerprint.h"
#include "rvcamera.h"
#include "rvcamerafeature.h"
#include "rvsettings.h"
#include "ui_rvdefectpixelcorrection.h"
#include "wholefile.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QProgressDialog>
#include <QSettings>
#include <QtConcurrent>

#include <new>

namespace {

namespace Registers = Rovik::DefectMapRegisters;

// Set kinds. kDark selects the dark list, the dark mean and the absolute threshold; kBright
// selects the bright ones. The add and delete helpers ignore any other value.
constexpr int kDark = 0;
constexpr int kBright = 1;

// Feature that names the selected map in register mode; in that mode its sub-features fill the
// selector.
const char* const kMapSelect = "DefectPixelCorrection_MapSelect";

// Appends the suffix unless the name already ends with it, in any letter case: "map.TXT" stays as
// it is, and "map" becomes "map.txt".
QString withSuffix(QString name, const QString& suffix)
{
    if (!name.endsWith(suffix, Qt::CaseInsensitive))
        name += suffix;
    return name;
}

// The mean a set starts with; the first image added overwrites every pixel.
QImage newMean(const QImage& image, int kind)
{
    // A bright set starts from an Indexed8 image of the image's size with unset contents. A dark
    // set starts from the first image converted to Grayscale8.
    return kind == kBright ? QImage(image.size(), QImage::Format_Indexed8)
                           : image.convertToFormat(QImage::Format_Grayscale8);
}

} // namespace

// Every box and file chooser in the panel goes through `dialogs`, which setDialogs can replace.
RVKDefectPixelCorrection::RVKDefectPixelCorrection(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui_RVKDefectPixelCorrection)
    , dialogs(new RVKDialogs)
{
    // Registered so that LogType can travel in queued signals, such as the sendLogMessage emitted
    // from inside pool tasks.
    qRegisterMetaType<LogType>("LogType");
    ui->setupUi(this);

    // Each delete button follows whether its list currently has a selection.
    connect(ui->listDarkImagePath->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected, const QItemSelection&) {
                ui->btnDeleteDarkImage->setEnabled(!selected.isEmpty());
            });
    connect(ui->listBrightImagePath->selectionModel(), &QItemSelectionModel::selectionChanged,
            this, [this](const QItemSelection& selected, const QItemSelection&) {
                ui->btnDeleteBrightImage->setEnabled(!selected.isEmpty());
            });
    // UniqueConnection matters because Init connects the same slot again after Reset has
    // disconnected it; a second connection would run finishFileTask twice per transfer.
    connect(&taskWatcher, &QFutureWatcher<bool>::finished, this,
            &RVKDefectPixelCorrection::finishFileTask, Qt::UniqueConnection);
    // Choosing another entry recomputes the buttons, because in file mode each entry carries its
    // own read and write refusals.
    connect(ui->cmbDefectPixelMapSelector, QOverload<int>::of(&QComboBox::activated), this,
            &RVKDefectPixelCorrection::enableButtons);
}

RVKDefectPixelCorrection::~RVKDefectPixelCorrection()
{
    // Reset waits for a running transfer and deletes the held camera while the UI still exists;
    // only then is the UI freed.
    Reset();
    delete ui;
}

void RVKDefectPixelCorrection::setDialogs(std::unique_ptr<RVKDialogs> newDialogs)
{
    // A null argument keeps the current dialogs, so `dialogs` always points to an object.
    if (newDialogs)
        dialogs = std::move(newDialogs);
}

void RVKDefectPixelCorrection::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
}

// ---------------------------------------------------------------------------------------------
// Binding, reset and buttons

bool RVKDefectPixelCorrection::Init(RVCamera* newCamera)
{
    // Without a camera nothing changes, and the previous binding stays as it is.
    if (!newCamera)
        return false;
    // A camera still held is released first, so nothing of it leaks into the new binding.
    if (camera) {
        if (camera == newCamera)
            camera = nullptr; // bound again: keep the object, drop what was derived from it
        // Reset waits for a running task, clears both image sets and the selector, and deletes the
        // held camera unless it was set to null just above.
        Reset();
    }

    ui->lblCameraName->setText(newCamera->GetCameraName() + "\nFirmware: "
                               + newCamera->GetCameraManufacturerInfo() + "\n");
    camera = newCamera;
    // Every feature read and write below goes through this container.
    featureContainer = newCamera->features;
    // Whatever transfer starts with this camera has its end handled, even where the camera
    // turns out to have no usable maps.
    connect(&taskWatcher, &QFutureWatcher<bool>::finished, this,
            &RVKDefectPixelCorrection::finishFileTask, Qt::UniqueConnection);
    // The byte order is kept for packing register blocks during uploads.
    bigEndian = newCamera->IsBigEndian();
    saveImageDir = RVKSettings::getInstance()->Folder(QStringLiteral("SaveImageDir"));

    // The sensor counts as colour when PixelColorFilter exists and does not contain "none".
    // Without that feature it counts as colour when any PixelFormat entry does not start with
    // "mono": Mono8 plus BayerRG8, for example, makes it colour.
    isColor = false;
    QVariant filter;
    if (featureContainer->GetValue("PixelColorFilter", filter)) {
        isColor = !filter.toString().contains(QStringLiteral("none"), Qt::CaseInsensitive);
    } else {
        for (const QString& format : featureContainer->GetSubFeatures("PixelFormat"))
            if (!format.startsWith(QStringLiteral("mono"), Qt::CaseInsensitive))
                isColor = true;
    }
    // Colour cameras hide the tab at index 1, and map generation then uses only the dark mean.
    ui->tabWidget->setTabVisible(1, !isColor);
    ui->btnGenerateMap->setToolTip(tr("Generate map from the resulting dark%1 mean images.")
                                       .arg(isColor ? QString() : tr(" and bright")));

    RVKSettings* store = RVKSettings::getInstance();
    // When the table file is missing it is written again and a warning is logged; the table itself
    // is read just below.
    if (store->RestoreDeffMatchIfMissing())
        emit sendLogMessage(tr("Settings file %1 was missing; the default DefMatch table was "
                               "written again.")
                                .arg(QDir::toNativeSeparators(store->DeffMatchFile())),
                            LogWarning);
    // A missing or unusable DefMatch table only warns and leaves defects unclassified.
    setupDefMatchSettings(store->deffMatch);

    QVariant revisionValue;
    // The revision defaults to 3 when the camera has no revision feature. Revision 4 sets the
    // default chunk id and also turns on classification of maps.
    revision = featureContainer->GetValue("DefectPixelCorrection_Revision", revisionValue)
        ? revisionValue.toUInt()
        : 3;

    QComboBox* selector = ui->cmbDefectPixelMapSelector;
    const QStringList fileEntries = featureContainer->GetSubFeatures("FileSelector");
    // File mode applies when the file selector lists DefPixMap0. Every DefPixMap entry is then
    // probed by selecting it in turn.
    if (fileEntries.contains(QStringLiteral("DefPixMap0"))) {
        registerMode = false;
        for (const QString& entry : fileEntries) {
            if (!entry.startsWith(QStringLiteral("DefPixMap")))
                continue;
            // An entry the camera will not select is skipped, so its chunk id and access mode are
            // never read while another file is selected.
            if (!featureContainer->SetValue("FileSelector", QVariant(entry)))
                continue;
            QVariant id;
            const uint chunk = featureContainer->GetValue("FileChunkId", id)
                ? id.toUInt()
                : (revision == 4 ? 4100u : 4096u);
            // An entry whose chunk id isDefPixChunkId rejects never reaches the selector.
            if (!isDefPixChunkId(chunk))
                continue;
            bool readRefused = false;
            bool writeRefused = false;
            // The access mode is read while this entry is selected, so each item keeps its own
            // refusals in the custom roles that enableButtons reads.
            camera->GetFileAccessMode(&readRefused, &writeRefused);
            selector->addItem(entry);
            const int row = selector->count() - 1;
            selector->setItemData(row, chunk, kChunkIdRole);
            selector->setItemData(row, readRefused, kReadRefusedRole);
            selector->setItemData(row, writeRefused, kWriteRefusedRole);
        }
    } else {
        registerMode = true;
        // Register mode lists every value of the map-select feature.
        selector->addItems(featureContainer->GetSubFeatures(kMapSelect));
    }
    // mapSelectable gates the upload buttons. An empty selector fails the binding, and MainWindow
    // then logs the camera as unsupported and asks for it to be closed.
    mapSelectable = selector->count() > 0 && selector->currentIndex() >= 0;
    if (selector->count() == 0)
        return false;

    // The count field is cleared so that no generated map is assumed for the new binding.
    ui->txtDefectPixelCount->clear();
    enableButtons();
    // The progress dialog is created once, and the camera's transfer progress is tied to it.
    initTranferProgress();
    return true;
}

void RVKDefectPixelCorrection::Reset()
{
    // A pool task cannot be stopped: wait for it before the camera goes. Its finish report is
    // dropped, as it would reach the panel only later through the event loop.
    if (task.isRunning()) {
        task.cancel();
        task.waitForFinished();
        // The watcher is awaited as well, so that its finished report is already posted and can be
        // removed just below.
        taskWatcher.waitForFinished();
    }
    // No later finished signal may reach finishFileTask for a camera that is about to be deleted;
    // Init connects the slot again.
    disconnect(&taskWatcher, &QFutureWatcher<bool>::finished, this,
               &RVKDefectPixelCorrection::finishFileTask);
    QCoreApplication::removePostedEvents(&taskWatcher, QEvent::FutureCallOut);
    // The dropped report would have cleared this flag, so it is cleared here; otherwise the next
    // binding could never start a transfer.
    transferActive = false;
    if (progressDialog)
        progressDialog->cancel();
    transferTotal = 0;

    // The panel owns the bound camera and deletes it here. That is why Init sets `camera` to null
    // first when the same object is bound again.
    delete camera;
    camera = nullptr;
    featureContainer = nullptr;

    // Both image sets, their lists and their means are dropped, and with them the image size that
    // new images must match.
    darkParams.clear();
    brightParams.clear();
    ui->listDarkImagePath->clear();
    ui->listBrightImagePath->clear();
    ui->lblMeanImageDark->setImage(QImage());
    ui->lblMeanImageBright->setImage(QImage());
    imageWidth = 0;
    imageHeight = 0;
    pixelCount = 0;

    // The selector is emptied so that the next Init fills it afresh.
    ui->cmbDefectPixelMapSelector->clear();
    mapSelectable = false;

    defects.reset();
    defectCount = 0;
    defectsLeftOut = 0;
    ui->txtDefectPixelCount->clear();
    // chunkId is changed only in file mode, by map generation, so in register mode it stays at
    // this value and only revision 4 turns on classification.
    chunkId = 4096;
    enableButtons();
}

void RVKDefectPixelCorrection::enableButtons()
{
    const QComboBox* selector = ui->cmbDefectPixelMapSelector;
    // The count field serves as the "generated map exists" flag. It is cleared on every
    // generation, reset and new binding, and set only after a successful generation.
    const bool mapExists = !ui->txtDefectPixelCount->text().isEmpty();
    bool download = false;
    bool uploadLocal = false;
    bool writeRefused = false;
    // Register mode has no per-entry access rights: download is always offered, and local upload
    // is offered whenever a map can be chosen.
    if (registerMode) {
        download = true;
        uploadLocal = mapSelectable;
    } else {
        const bool readRefused = selector->currentData(kReadRefusedRole).toBool();
        writeRefused = selector->currentData(kWriteRefusedRole).toBool();
        download = !readRefused;
        uploadLocal = mapSelectable && !writeRefused;
    }
    // writeRefused stays false in register mode, so there only a generated map and a selectable
    // entry are needed.
    bool uploadGenerated = mapExists && mapSelectable && !writeRefused;
    // Nothing to move without a camera; and one transfer at a time.
    if (!camera || transferRunning())
        download = uploadLocal = uploadGenerated = false;

    ui->btnDownloadMapToFile->setEnabled(download);
    ui->btnUploadLocalMap->setEnabled(uploadLocal);
    ui->btnUploadMapToCam->setEnabled(uploadGenerated);
    // Saving a generated map needs no camera, so it is not gated by the camera or by a running
    // transfer.
    ui->btnSaveMapToFile->setEnabled(mapExists);

    const bool dark = !ui->lblMeanImageDark->getImage().isNull();
    const bool bright = !ui->lblMeanImageBright->getImage().isNull();
    // Colour maps are built from the dark mean alone, so only the dark mean enables generation for
    // colour sensors.
    ui->btnGenerateMap->setEnabled(isColor ? dark : (dark || bright));
}

bool RVKDefectPixelCorrection::isParamlocked()
{
    // The value starts at 0, so a missing container or feature reads as unlocked; only a value of
    // exactly 1 counts as locked.
    QVariant locked(0);
    if (featureContainer)
        featureContainer->GetValue("TLParamsLocked", locked);
    return locked.toLongLong() == 1;
}

// The entries the camera's map takes, where the camera tells it; else the list's capacity.
unsigned RVKDefectPixelCorrection::mapCapacity()
{
    QVariant size;
    // A camera that reports 2048 gives 2048 whatever the list held before. A failed read returns
    // maxDefects unchanged.
    return getMaximalPixelsCorrectionMapSize(size) ? size.toUInt() : maxDefects;
}

void RVKDefectPixelCorrection::defpix_reset()
{
    // The capacity is read again before each new list, and the buttons tied to a generated map
    // stay off until a new map exists.
    maxDefects = mapCapacity();
    defects = newList();
    defectCount = 0;
    defectsLeftOut = 0;
    ui->btnUploadMapToCam->setEnabled(false);
    ui->btnSaveMapToFile->setEnabled(false);
    ui->txtDefectPixelCount->clear();
}

std::unique_ptr<t_defpix[]> RVKDefectPixelCorrection::newList() const
{
    // With nothrow new, a failed allocation gives a null list, which callers report as out of
    // memory. The entries are value-initialised, and with maxDefects 0 the list is not null but
    // holds nothing.
    return std::unique_ptr<t_defpix[]>(new (std::nothrow) t_defpix[maxDefects]());
}

void RVKDefectPixelCorrection::on_btnCloseCamera_clicked()
{
    // The shell closes the camera before it resets the panel: a running transfer ends first.
    if (task.isRunning()) {
        // The GUI thread blocks, under a wait cursor, until the pool task has returned.
        WaitCursor wait;
        task.waitForFinished();
    }
    ui->lblCameraName->clear();
    // The shell closes the camera, and its CameraClosed then resets the panel through MainWindow.
    emit cameraCloseRequested();
}

// ---------------------------------------------------------------------------------------------
// Detection and classification

bool RVKDefectPixelCorrection::defpix_avail(t_defpix* list, unsigned count, unsigned x,
                                            unsigned y)
{
    return ::defpix_avail(list, count, x, y);
}

bool RVKDefectPixelCorrection::defpix_add(t_defpix* list, unsigned x, unsigned y, unsigned type,
                                          unsigned& count)
{
    return ::defpix_add(list, x, y, type, count, maxDefects);
}

bool RVKDefectPixelCorrection::create_defpix_map()
{
    // Both means come from their labels, and either one alone is enough to generate.
    const QImage dark = ui->lblMeanImageDark->getImage();
    const QImage bright = ui->lblMeanImageBright->getImage();
    if (dark.isNull() && bright.isNull()) {
        // The caller set a wait cursor. It is restored before the box so that the box is not shown
        // under it.
        QApplication::restoreOverrideCursor();
        dialogs->information(this, tr("Generate Map"),
                             tr("Generate map failed: missing image parameters"));
        emit sendLogMessage(tr("Generate map failed: missing image parameters!"), LogError);
        return false;
    }
    // newDefectList reads the capacity, allocates, and reports its own failures.
    if (!newDefectList())
        return false;
    // A set whose localThreshold returns false is passed as null, so scanDefectMasks uses only the
    // other set.
    const bool darkMask = !dark.isNull() && darkParams.localThreshold(dark, true);
    const bool brightMask = !bright.isNull() && brightParams.localThreshold(bright, false);
    // scanDefectMasks fills defects and defectCount up to maxDefects and returns how many were
    // left out; on_btnGenerateMap_clicked reports that number.
    defectsLeftOut =
        scanDefectMasks(darkMask ? &darkParams : nullptr, brightMask ? &brightParams : nullptr,
                        imageWidth, imageHeight, defects.get(), defectCount, maxDefects);
    return true;
}

bool RVKDefectPixelCorrection::create_defpix_map_color()
{
    const QImage dark = ui->lblMeanImageDark->getImage();
    if (dark.isNull()) {
        QApplication::restoreOverrideCursor();
        dialogs->information(this, tr("Generate Map"),
                             tr("Generate map failed: missing image parameters"));
        emit sendLogMessage(tr("Generate color map failed: missing image parameters!"),
                            LogError);
        return false;
    }
    if (!newDefectList())
        return false;
    // For colour sensors only the dark set takes part, even when bright images are listed.
    const bool darkMask = darkParams.localThreshold(dark, true);
    defectsLeftOut = scanDefectMasks(darkMask ? &darkParams : nullptr, nullptr, imageWidth,
                                     imageHeight, defects.get(), defectCount, maxDefects);
    return true;
}

// A list of the camera's maximum size, or a message when there is no memory for it (a map
// generated into no list would be reported as a map without defects).
bool RVKDefectPixelCorrection::newDefectList()
{
    // defpix_reset reads the capacity and allocates, so a null list here means the allocation
    // failed.
    defpix_reset();
    if (defects)
        return true;
    QApplication::restoreOverrideCursor();
    dialogs->critical(this, tr("Generate Map"), tr("Out of memory!"));
    emit sendLogMessage(tr("Generate map failed: out of memory!"), LogError);
    return false;
}

void RVKDefectPixelCorrection::setupDefMatchSettings(QSettings* settings)
{
    // Without a table every defect keeps type 0, which the maps do not show.
    if (defMatch.read(settings))
        return;
    // The store's table may be in memory: the file named is the user's.
    RVKSettings* store = RVKSettings::getInstance();
    // When the store's own settings object was passed, the user's table file is named; otherwise
    // the settings object's own file name is used.
    const QString file = settings == store->deffMatch ? store->DeffMatchFile() : settings->fileName();
    emit sendLogMessage(tr("Settings file %1 has no usable DefMatch table; defect pixels are "
                           "not classified.")
                            .arg(QDir::toNativeSeparators(file)),
                        LogWarning);
}

int RVKDefectPixelCorrection::match(int pattern[5][5])
{
    // Delegates to the DefMatch table read in setupDefMatchSettings.
    return defMatch.match(pattern);
}

void RVKDefectPixelCorrection::conv_defpix_map_vorl(t_defpix* list, unsigned count)
{
    // The first `count` entries are classified in place.
    defMatch.classify(list, count);
}

void RVKDefectPixelCorrection::on_btnGenerateMap_clicked()
{
    // The cursor is restored on every path: by the failure helpers before their boxes, or near the
    // end here.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ui->btnSaveMapToFile->setEnabled(false);
    ui->btnUploadMapToCam->setEnabled(false);
    ui->txtDefectPixelCount->clear();
    const bool made = isColor ? create_defpix_map_color() : create_defpix_map();
    if (!made)
        return; // the cursor was restored with the message
    // In file mode the chunk id comes from the entry selected now, so classification and the saved
    // container follow the map chosen at generation.
    if (!registerMode)
        chunkId = ui->cmbDefectPixelMapSelector->currentData(kChunkIdRole).toUInt();
    // Maps of revision 4, or with chunk id 4100, are classified with the DefMatch table; any other
    // map is left as scanned.
    if (revision == 4 || chunkId == 4100)
        conv_defpix_map_vorl(defects.get(), defectCount);
    ui->btnSaveMapToFile->setEnabled(true);
    // The count is set before enableButtons, which reads this field to decide whether a generated
    // map exists.
    ui->txtDefectPixelCount->setText(QString::number(defectCount));
    enableButtons();
    QApplication::restoreOverrideCursor();
    // A map cut at the camera's map size is no success: what was left out is said instead.
    const QString cut = generatedMapCutText(defectCount, defectsLeftOut, maxDefects);
    if (cut.isEmpty()) {
        emit sendLogMessage(tr("Map successfully generated."), LogInfo);
        return;
    }
    dialogs->information(this, tr("Generate Map"), cut);
    emit sendLogMessage(cut, LogWarning);
}

// ---------------------------------------------------------------------------------------------
// Image inputs

RVKDefectPixelCorrection::ImageSet RVKDefectPixelCorrection::imageSet(int kind)
{
    // Any kind other than kDark gets the bright set.
    if (kind == kDark)
        return {darkParams, ui->listDarkImagePath, ui->lblMeanImageDark};
    return {brightParams, ui->listBrightImagePath, ui->lblMeanImageBright};
}

void RVKDefectPixelCorrection::on_btnAddDarkImage_clicked()
{
    WaitCursor wait;
    // Adding images may create a mean, so the buttons follow.
    _addSelectedFiles(kDark);
    enableButtons();
}

void RVKDefectPixelCorrection::on_btnAddBrightImage_clicked()
{
    WaitCursor wait;
    _addSelectedFiles(kBright);
    enableButtons();
}

void RVKDefectPixelCorrection::_addSelectedFiles(int kind)
{
    // Only the two set kinds are accepted; any other value does nothing.
    if (kind != kDark && kind != kBright)
        return;
    // The formats whose images the assistant takes come first; bitmaps alone stay a choice.
    const QString filters = tr("Images (*.bmp *.gif *.jpeg *.jpg *.png *.ppm *.tif *.tiff *.xpm)")
        + QStringLiteral(";;") + tr("Bitmap (*.bmp)");
    const QStringList files =
        dialogs->getOpenFileNames(this, tr("Image paths"), saveImageDir, filters);
    if (files.isEmpty())
        return;
    // The loader runs for each chosen file and fills a fingerprint, and the same fingerprint comes
    // back to deleteImagefromParams when that file is removed.
    ImageFileList::addFiles(imageSet(kind).list, files,
                            [&](const QString& path, uint64_t* fingerprint) {
                                return loadImagefromFile(path, kind, fingerprint);
                            });
    // The folder of the first chosen file becomes the starting folder next time.
    RVKSettings::getInstance()->RememberFolderOf(files.first(), QStringLiteral("SaveImageDir"),
                                                 saveImageDir);
}

bool RVKDefectPixelCorrection::loadImagefromFile(const QString& path, int kind,
                                                 uint64_t* fingerprint)
{
    const QString title = tr("Load Image");
    // The size is checked on the file's header, before a forged one makes a huge image.
    const ImageIntake::Bounds bounds = ImageIntake::boundsFor(camera, imageWidth, imageHeight);
    ImageIntake::Result read = ImageIntake::read(path, bounds);
    // For a wrong size, the box names the file and the log adds the detailed size comparison.
    if (read.outcome == ImageIntake::Outcome::WrongSize) {
        dialogs->information(this, title, tr("%1: incompatible image!").arg(path));
        emit sendLogMessage(tr("Loading '%1': incompatible image.").arg(path), LogError);
        emit sendLogMessage(ImageIntake::wrongSizeText(path, read, bounds), LogError);
        return false;
    }
    // Truncated, unread and refused files get the intake's own refusal text.
    if (read.outcome == ImageIntake::Outcome::Truncated
        || read.outcome == ImageIntake::Outcome::NotRead
        || read.outcome == ImageIntake::Outcome::Refused) {
        const QString text = ImageIntake::refusalText(path, read);
        dialogs->information(this, title, text);
        emit sendLogMessage(text, LogError);
        return false;
    }
    QImage& image = read.image;
    if (image.isNull()) {
        dialogs->critical(this, title, tr("%1 failed!").arg(path));
        emit sendLogMessage(tr("Loading image '%1' failed.").arg(path), LogError);
        return false;
    }
    // takesFormat decides which pixel formats can be averaged, and any other format is refused
    // before its size is taken over.
    if (!ImageIntake::takesFormat(image, false)) {
        dialogs->information(this, title, tr("%1: image format not supported!").arg(path));
        emit sendLogMessage(tr("Loading '%1': Image format not supported.").arg(path), LogError);
        return false;
    }
    // The accepted image sets the size that later images must match. For example, 1280 x 1024
    // gives a pixelCount of 1310720.
    imageWidth = uint32_t(image.width());
    imageHeight = uint32_t(image.height());
    pixelCount = imageWidth * imageHeight;

    ImageSet set = imageSet(kind);
    QImage mean = set.label->getImage();
    // An empty label means this is the first image of the set.
    if (mean.isNull())
        mean = newMean(image, kind);
    // An update of +1 adds the image into the mean. A failure is reported as out of memory, and
    // the label is not updated.
    if (!set.params.update(mean, image, +1)) {
        reportLoadOutOfMemory(title, path);
        return false;
    }
    set.label->setImage(mean);
    // The fingerprint is taken of the image as it was read, so a later removal can tell whether
    // the file still holds the same contents.
    if (fingerprint)
        *fingerprint = imageFingerprint(image);
    return true;
}

void RVKDefectPixelCorrection::on_btnDeleteDarkImage_clicked()
{
    onDeleteClicked(kDark);
}

void RVKDefectPixelCorrection::on_btnDeleteBrightImage_clicked()
{
    onDeleteClicked(kBright);
}

void RVKDefectPixelCorrection::onDeleteClicked(int kind)
{
    // Removes the selected files from the mean, or rebuilds the mean when a file changed.
    _deleteSelectedFiles(kind);
    ImageSet set = imageSet(kind);
    (kind == kDark ? ui->btnDeleteDarkImage : ui->btnDeleteBrightImage)
        ->setEnabled(!set.list->selectedItems().isEmpty());
    // Only an empty set drops its mean and clears its label.
    if (set.params.count() != 0)
        return;
    set.params.clear();
    set.label->setImage(QImage());
    set.label->clear();
    // The size constraint is lifted only once both sets are empty, so images in the other set keep
    // binding new ones to their size.
    if (imageSet(kind == kDark ? kBright : kDark).params.count() == 0) {
        imageWidth = 0;
        imageHeight = 0;
        pixelCount = 0;
    }
    enableButtons();
}

void RVKDefectPixelCorrection::_deleteSelectedFiles(int kind)
{
    if (kind != kDark && kind != kBright)
        return;
    // The paths returned are those whose subtraction failed; they are logged and trigger a full
    // rebuild.
    const QStringList changed = ImageFileList::removeSelected(
        imageSet(kind).list, [&](const QString& path, uint64_t fingerprint) {
            return deleteImagefromParams(path, kind, fingerprint);
        });
    if (!changed.isEmpty()) {
        emit sendLogMessage(tr("Image '%1' changed or can no longer be read: the mean is "
                               "rebuilt from the listed images.")
                                .arg(changed.join(QStringLiteral("', '"))),
                            LogWarning);
        // The rebuild restores a mean that matches the listed files after a subtraction was
        // refused.
        rebuildImageSet(kind);
    }
}

// Subtracts one listed file from its mean. False when the file no longer holds the image that
// was added (changed, unreadable, other size): the caller then rebuilds the mean.
bool RVKDefectPixelCorrection::deleteImagefromParams(const QString& path, int kind,
                                                     uint64_t fingerprint)
{
    // An unknown kind counts as removed, so no rebuild follows.
    if (kind != kDark && kind != kBright)
        return true;
    // Only the means' size binds: the image went in, whichever camera is bound now.
    const ImageIntake::Bounds bounds{QSize(), ImageIntake::sizeOf(imageWidth, imageHeight)};
    // The sensor bound is left invalid, so only the size of the means limits the read.
    QImage image = ImageIntake::read(path, bounds).image;
    // A changed fingerprint means the file no longer holds what was added, and subtracting it
    // would leave the mean wrong.
    if (image.isNull() || imageFingerprint(image) != fingerprint)
        return false;
    ImageSet set = imageSet(kind);
    QImage mean = set.label->getImage();
    // An update of -1 subtracts the image. A missing mean here also asks for a rebuild.
    if (mean.isNull() || !set.params.update(mean, image, -1))
        return false;
    // When the last image is gone the label is emptied, which takes this set out of map
    // generation.
    set.label->setImage(set.params.count() > 0 ? mean : QImage());
    return true;
}

// Builds the mean again from the files still listed; a file that cannot be added any more
// leaves the list (and the log says so).
void RVKDefectPixelCorrection::rebuildImageSet(int kind)
{
    ImageSet set = imageSet(kind);
    // The rebuild starts from an empty set, and the first image that fits becomes the new mean.
    set.params.clear();
    set.label->setImage(QImage());
    QImage mean;
    const ImageIntake::Bounds bounds{QSize(), ImageIntake::sizeOf(imageWidth, imageHeight)};
    const QStringList dropped = ImageFileList::readdAll(set.list, bounds, [&](QImage& image) {
        // Each file must still be in a taken format and have exactly the current size; any other
        // file is dropped from the list.
        const bool fits = ImageIntake::takesFormat(image, false)
            && uint32_t(image.width()) == imageWidth && uint32_t(image.height()) == imageHeight;
        // The mean is created from the first fitting image, in the format of the set's kind.
        if (fits && mean.isNull())
            mean = newMean(image, kind);
        // A failed update also drops the file.
        return fits && set.params.update(mean, image, +1);
    });
    set.label->setImage(set.params.count() > 0 ? mean : QImage());
    if (!dropped.isEmpty())
        emit sendLogMessage(tr("Removed from the list, no longer usable: '%1'")
                                .arg(dropped.join(QStringLiteral("', '"))),
                            LogWarning);
}

void RVKDefectPixelCorrection::on_listDarkImagePath_itemPressed(QListWidgetItem* item)
{
    // Pressing an item enables deletion at once and makes the item current.
    ui->btnDeleteDarkImage->setEnabled(true);
    ui->listDarkImagePath->setCurrentItem(item);
}

void RVKDefectPixelCorrection::on_listBrightImagePath_itemPressed(QListWidgetItem* item)
{
    ui->btnDeleteBrightImage->setEnabled(true);
    ui->listBrightImagePath->setCurrentItem(item);
}

void RVKDefectPixelCorrection::on_txtAbsoluteThreshold_editingFinished()
{
    // The absolute threshold belongs to the dark set.
    onThresholdEdited(kDark);
}

void RVKDefectPixelCorrection::on_txtRelativeThreshold_editingFinished()
{
    onThresholdEdited(kBright);
}

// The dark mean uses the absolute threshold (0 to 255 grey levels), the bright mean the
// relative one (0 to 100 percent); anything else puts the current value back.
void RVKDefectPixelCorrection::onThresholdEdited(int kind)
{
    QLineEdit* field = kind == kDark ? ui->txtAbsoluteThreshold : ui->txtRelativeThreshold;
    const int current = kind == kDark ? int(darkParams.absThreshold)
                                      : brightParams.relThresholdPercent;
    const int limit = kind == kDark ? 255 : 100;
    bool ok = false;
    const int value = field->text().toInt(&ok);
    // For example, "300" in the dark field exceeds 255 and is replaced by the stored value, and
    // "-1" or "" is refused the same way.
    if (field->text().isEmpty() || !ok || value < 0 || value > limit) {
        field->setText(QString::number(current));
        return;
    }
    if (kind == kDark)
        darkParams.absThreshold = uint32_t(value);
    else
        brightParams.relThresholdPercent = value;
}

// ---------------------------------------------------------------------------------------------
// Register mode

bool RVKDefectPixelCorrection::GetRegValue(unsigned address, unsigned* value)
{
    // Both helpers return false without a camera, so the register helpers need no camera check of
    // their own.
    return camera && camera->ReadRegister(address, value);
}

bool RVKDefectPixelCorrection::SetRegValue(unsigned address, unsigned value)
{
    return camera && camera->WriteRegister(address, value);
}

// An information box and a log line of similar wording; false, for the caller to return.
bool RVKDefectPixelCorrection::reportFailure(const QString& title, const QString& box,
                                             const QString& line)
{
    dialogs->information(this, title, box);
    emit sendLogMessage(line, LogError);
    return false;
}

// One register into a variant, left unchanged when the read fails.
bool RVKDefectPixelCorrection::readRegisterInto(unsigned address, QVariant& target)
{
    unsigned value = 0;
    if (!GetRegValue(address, &value))
        return false;
    // The target changes only after a successful read.
    target = value;
    return true;
}

bool RVKDefectPixelCorrection::getSelectedDefectPixelCorrectionMap(QVariant& index)
{
    return readRegisterInto(Registers::kSelectedMap, index);
}

bool RVKDefectPixelCorrection::getPixelsCorrectionMapSize(QVariant& size)
{
    return readRegisterInto(Registers::kEntryCount, size);
}

bool RVKDefectPixelCorrection::getMaximalPixelsCorrectionMapSize(QVariant& size)
{
    // File mode reads the maximum from a feature, and register mode reads it from the max-entries
    // register.
    if (!registerMode) {
        QVariant value;
        if (!featureContainer
            || !featureContainer->GetValue("DefectPixelCorrection_MapMaxSize", value))
            return false;
        size = value.toUInt();
        return true;
    }
    return readRegisterInto(Registers::kMaxEntries, size);
}

bool RVKDefectPixelCorrection::clearDefectPixelCorrectionMap(const QVariant& index)
{
    // The map index is written to the clear register.
    return SetRegValue(Registers::kClearMap, index.toUInt());
}

void RVKDefectPixelCorrection::setPixelsCorrectionControlEnable(bool on)
{
    // A read-modify-write that changes only the enable bit; when the read fails, nothing is
    // written.
    unsigned control = 0;
    if (GetRegValue(Registers::kControl, &control))
        SetRegValue(Registers::kControl, on ? (control | Registers::kControlEnable)
                                            : (control & ~Registers::kControlEnable));
}

bool RVKDefectPixelCorrection::getMapCoordinate(const QVariant& index, QVariant& x, QVariant& y)
{
    unsigned word = 0;
    t_defpix defect{};
    // An entry word that defectFromEntryWord rejects counts as a failed read, and x and y are left
    // unchanged.
    if (!GetRegValue(Registers::entryAddress(index.toUInt()), &word)
        || !defectFromEntryWord(word, defect))
        return false;
    x = defect.x;
    y = defect.y;
    return true;
}

bool RVKDefectPixelCorrection::setMapCoordinate(const QVariant& index, const QVariant& x,
                                                const QVariant& y)
{
    // No range check is done here; upload_defpix_map_genicam checks each entry with entryWordFor
    // before calling this.
    return SetRegValue(Registers::entryAddress(index.toUInt()),
                       Registers::entryWord(x.toUInt(), y.toUInt()));
}

bool RVKDefectPixelCorrection::uploadMap_RegisterAccess(t_defpix* list, unsigned count,
                                                        unsigned* uploaded)
{
    const auto fail = [this](const QString& box, const QString& line) {
        return reportFailure(tr("Upload Defect Pixel Map"), box, line);
    };
    QVariant index;
    // The steps run in order: read the selected map, check factory protection, check for a
    // non-empty list, clear the map, then write. Each failure shows a box and logs a line.
    if (!getSelectedDefectPixelCorrectionMap(index))
        return fail(tr("Get selected map failed!"),
                    tr("Upload Defect Pixel Map: Get selected map failed!"));
    // The factory map is never written.
    if (index.toUInt() == Registers::kFactoryMap)
        return fail(tr("Upload failed: upload to factory map is protected!"),
                    tr("Upload Defect Pixel Map: upload to factory map is protected!"));
    if (!list || count == 0)
        return fail(tr("Upload failed: empty map"), tr("Upload Defect Pixel Map: empty map!"));
    // The map is cleared before the block is written into it.
    if (!clearDefectPixelCorrectionMap(index))
        return fail(tr("Clear map failed (protected map)"),
                    tr("Upload Defect Pixel Map: Clear map failed (protected map)!"));

    // The block holds at most maxDefects entries in the revision's layout and byte order. Progress
    // is emitted for each entry as a percentage: entry 50 of 200 shows 25.
    const RegisterBlock block =
        packRegisterBlock(list, count, int(revision), bigEndian, maxDefects, [&](unsigned i) {
            emit actionViewerUpdateProcessBar(false, int(i * 100.0 / count));
        });
    // Entries that do not fit are logged, but they do not stop the upload.
    if (block.notFitting > 0)
        emit sendLogMessage(notFittingMessage(block.notFitting), LogError);
    const std::vector<uint32_t> words = blockUploadWords(block, int(revision), bigEndian);
    // Write takes the size in bytes, 4 for each word, so 10 words give 40.
    unsigned size = unsigned(words.size() * sizeof(uint32_t));
    if (words.empty() || !camera->Write(Registers::kEntries, words.data(), &size))
        return fail(tr("Upload failed"), tr("Upload Defect Pixel Map: Upload failed!"));
    // `uploaded` receives the number of words written.
    if (uploaded)
        *uploaded = unsigned(words.size());
    // The correction is switched on only after a successful write.
    setPixelsCorrectionControlEnable(true);
    emit actionViewerUpdateProcessBar(true, 100);
    return true;
}

bool RVKDefectPixelCorrection::upload_defpix_map_genicam(t_defpix* list, unsigned count,
                                                         unsigned* uploaded)
{
    const auto fail = [this](const QString& box, const QString& line) {
        return reportFailure(tr("Upload Defect Pixel Map"), box, line);
    };
    QVariant index;
    // An empty list or an unreadable selection returns false without a box, so the caller can fall
    // back to the block path.
    if (!list || count == 0 || !getSelectedDefectPixelCorrectionMap(index))
        return false;
    if (index.toUInt() == Registers::kFactoryMap)
        return fail(tr("Upload failed: factory map is protected!"),
                    tr("Upload failed: factory map is protected"));
    if (!clearDefectPixelCorrectionMap(index))
        return fail(tr("Clear map failed"), tr("Upload failed: Clear map failed"));
    QVariant maximum;
    if (!getMaximalPixelsCorrectionMapSize(maximum))
        return fail(tr("Get maximal map size failed"),
                    tr("Upload failed: Get maximal map size failed!"));
    // maxDefects takes the camera's value before the count is checked against it.
    maxDefects = maximum.toUInt();
    // For example, 600 entries against a map that takes 512 fail here.
    if (count > maxDefects) {
        const QString text = tr("Upload failed: maximum number of defect pixels exceeded!");
        return fail(text, text);
    }
    // Entries go one after the other; one that does not fit the entry word is left out (and
    // counted), never packed into the neighbouring field.
    unsigned next = 0;
    unsigned notFitting = 0;
    // `next` advances only for written entries, so a left-out entry leaves no gap: when entry 2
    // does not fit, entries 0, 1 and 3 go to positions 0, 1 and 2.
    for (unsigned i = 0; i < count; ++i) {
        uint32_t word = 0;
        if (!entryWordFor(list[i], word)) {
            ++notFitting;
            continue;
        }
        // A map with an entry missing is no upload: the caller then tries the block path.
        if (!setMapCoordinate(next++, list[i].x, list[i].y))
            return false;
    }
    if (notFitting > 0)
        emit sendLogMessage(notFittingMessage(notFitting), LogError);
    if (uploaded)
        *uploaded = next;
    return true;
}

bool RVKDefectPixelCorrection::Gen_download_defpix_map(t_defpix* list, unsigned& count)
{
    const auto fail = [this](const QString& box, const QString& line) {
        return reportFailure(tr("Download Map From Camera"), box, line);
    };
    // count starts at 0, so any failure leaves an empty map.
    count = 0;
    if (!list) {
        const QString text = tr("Download failed: map is not initialized!");
        return fail(text, text);
    }
    QVariant size;
    if (!getPixelsCorrectionMapSize(size))
        return fail(tr("Get map size failed"), tr("Download failed: Get map size failed!"));
    // A camera count beyond the list's capacity is refused rather than cut.
    if (size.toUInt() > maxDefects) {
        const QString text = tr("Download failed: invalid map size!");
        return fail(text, text);
    }
    const unsigned entries = size.toUInt();
    DefPixPositions listed;
    for (unsigned i = 0; i < entries; ++i) {
        QVariant x;
        QVariant y;
        // An entry that cannot be read is skipped; the others are added with type 0, bounded by
        // maxDefects.
        if (getMapCoordinate(i, x, y))
            ::defpix_add(list, x.toUInt(), y.toUInt(), 0, count, maxDefects, listed);
    }
    return true;
}

// Selects the register map the user picked. False (logged) when the camera refuses: nothing
// may then be written, as the camera's selected map is another one.
bool RVKDefectPixelCorrection::selectRegisterMap(const QString& entry)
{
    if (featureContainer && featureContainer->SetValue(kMapSelect, QVariant(entry)))
        return true;
    emit sendLogMessage(
        tr("Upload Map: setting DefectPixelCorrection_MapSelect to '%1' failed!").arg(entry),
        LogError);
    return false;
}

void RVKDefectPixelCorrection::uploadGeneratedRegisterMap()
{
    if (!selectRegisterMap(ui->cmbDefectPixelMapSelector->currentText()))
        return;
    // The generated list goes into the map selected just above.
    const bool ok = uploadMap_RegisterAccess(defects.get(), defectCount);
    emit sendLogMessage(tr("Upload Map %1.").arg(ok ? QStringLiteral(" succeeded") : tr(" failed")),
                        ok ? LogInfo : LogError);
}

void RVKDefectPixelCorrection::uploadLocalRegisterMap()
{
    // The list takes what the camera's map takes, so that the loader counts what is left out.
    maxDefects = mapCapacity();
    std::unique_ptr<t_defpix[]> list = newList();
    if (maxDefects == 0 || !list) {
        // The file is not to blame: no map would fit, or there is no memory for a list of
        // what the camera says its map takes.
        emit sendLogMessage(tr("Upload Map: the camera's map size %1 could not be used%2!")
                                .arg(maxDefects)
                                .arg(list ? QString() : tr(" (out of memory)")),
                            LogError);
        return;
    }
    unsigned count = 0;
    TextMapReading reading;
    if (!LoadMap(list.get(), count, &reading)) {
        emit sendLogMessage(tr("Upload Map: loading local map failed!"), LogError);
        return;
    }
    // inMap counts every position the file held: those kept, those dropped, and those off the
    // sensor. For example, 500 kept, 20 dropped and 3 off the sensor give 523.
    const unsigned inMap = count + reading.dropped + reading.offSensor;
    const QSize sensor = sensorSize();
    const QString outside = tr(" Left out as outside the sensor's %1 x %2 pixels: %3.")
                                .arg(sensor.width())
                                .arg(sensor.height())
                                .arg(reading.offSensor);
    if (count == 0 && reading.offSensor > 0) {
        // Nothing of the map is on the sensor: the camera's map stays as it is.
        const QString text =
            tr("Upload Local Map: none of the map's %1 defect pixels was uploaded.").arg(inMap)
            + outside;
        reportFailure(tr("Upload Local Map"), text, text);
        return;
    }
    // The map is selected only once the file has something to upload.
    if (!selectRegisterMap(ui->cmbDefectPixelMapSelector->currentText()))
        return;
    unsigned uploaded = 0;
    // The per-entry path is tried first; when it fails, the block path writes the same list.
    bool ok = upload_defpix_map_genicam(list.get(), count, &uploaded);
    if (!ok)
        ok = uploadMap_RegisterAccess(list.get(), count, &uploaded);
    // A shortfall is a warning, not a success. The capacity is named only when kept plus dropped
    // exceed it, and off-sensor positions only when there are any.
    if (ok && uploaded < inMap) {
        QString text = tr("Upload Local Map: only %1 of the map's %2 defect pixels were uploaded.")
                           .arg(uploaded)
                           .arg(inMap);
        if (count + reading.dropped > maxDefects)
            text += tr(" The camera's map takes %1.").arg(maxDefects);
        if (reading.offSensor > 0)
            text += outside;
        dialogs->information(this, tr("Upload Local Map"), text);
        emit sendLogMessage(text, LogWarning);
        return;
    }
    emit sendLogMessage(
        tr("Upload Local Map %1.").arg(ok ? QStringLiteral(" succeeded") : tr(" failed")),
        ok ? LogInfo : LogError);
}

void RVKDefectPixelCorrection::downloadRegisterMap()
{
    if (!selectRegisterMap(ui->cmbDefectPixelMapSelector->currentText()))
        return;
    // The camera's map may take more than the list holds so far (nothing may have read its
    // size yet): the list takes what the camera says.
    maxDefects = mapCapacity();
    std::unique_ptr<t_defpix[]> list = newList();
    unsigned count = 0;
    // A failed download has already shown its box, so only the log line is added.
    if (!Gen_download_defpix_map(list.get(), count)) {
        emit sendLogMessage(tr("Download device file %1.").arg(tr(" failed")), LogError);
        return;
    }
    QString why;
    // In register mode SaveMap writes a text file, and a cancelled dialog counts as success.
    const bool ok = SaveMap(list.get(), count, &why);
    const QString line =
        tr("Download device file %1.").arg(ok ? QStringLiteral(" succeeded") : tr(" failed"));
    if (ok) {
        emit sendLogMessage(line, LogInfo);
        return;
    }
    const QString text = withReason(line, why);
    reportFailure(tr("Download Map From Camera"), text, text);
}

// The camera's sensor, where the camera tells it (else an invalid size).
QSize RVKDefectPixelCorrection::sensorSize() const
{
    // Passing 0 x 0 asks for the camera's bounds alone, and only their sensor part is used.
    return ImageIntake::boundsFor(camera, 0, 0).sensor;
}

// ---------------------------------------------------------------------------------------------
// Map files

QString RVKDefectPixelCorrection::mapFolderSetting() const
{
    return RVKSettings::getInstance()->Folder(QStringLiteral("PDCSettingsFileDir"));
}

void RVKDefectPixelCorrection::rememberMapFolder(const QString& localPath)
{
    RVKSettings::getInstance()->RememberFolderOf(localPath, QStringLiteral("PDCSettingsFileDir"),
                                                 pdcSettingsDir);
}

bool RVKDefectPixelCorrection::LoadMap(t_defpix* list, unsigned& count, TextMapReading* reading)
{
    // Without a list, or with no capacity, the user is not asked for a file.
    if (!list || maxDefects == 0)
        return false;
    const QString path = dialogs->getOpenFileName(this, tr("Import Map"), mapFolderSetting(),
                                                  tr("Text (*.txt)"));
    if (path.isEmpty())
        return false;
    QString refusal;
    // Positions off the sensor are left out, so that they never reach the camera.
    switch (readTextMap(path, list, count, maxDefects, reading, &refusal, sensorSize())) {
    case TextMapFault::None:
        break;
    case TextMapFault::TooLarge: {
        const QString text =
            tr("Import Map failed: the map file is larger than %1 MiB!").arg(kTextMapMaxMiB);
        return reportFailure(tr("Import Map"), text, text);
    }
    case TextMapFault::NoMemory:
        reportLoadOutOfMemory(tr("Import Map"), path);
        return false;
    case TextMapFault::Unreadable:
        // A pipe or a device is refused unopened, so that it cannot hold the window.
        return reportFailure(tr("Import Map"), refusal, refusal);
    }
    // The folder is remembered only after a successful read.
    rememberMapFolder(path);
    // A loaded map is classified under the same rule as a generated one.
    if (revision == 4 || chunkId == 4100)
        conv_defpix_map_vorl(list, count);
    return true;
}

bool RVKDefectPixelCorrection::SaveMap(t_defpix* list, unsigned count, QString* why)
{
    // File mode saves the generated map as a container and ignores `list` and `count`; register
    // mode writes the given list as text.
    if (!registerMode)
        return saveContainerFile(why);
    return saveTextMap(list, count, why);
}

bool RVKDefectPixelCorrection::saveTextMap(const t_defpix* list, unsigned count, QString* why)
{
    const QString filter = tr("Text (*%1)").arg(QStringLiteral(".txt"));
    QString path = dialogs->getSaveFileName(this, tr("Export Map"), mapFolderSetting(), filter);
    // Cancelling is no failure: the result is true and nothing is written.
    if (path.isEmpty())
        return true;
    path = withSuffix(path, QStringLiteral(".txt"));
    if (!writeTextMap(path, list, count, why))
        return false;
    rememberMapFolder(path);
    reportMapSaved(path);
    return true;
}

bool RVKDefectPixelCorrection::saveContainerFile(QString* why)
{
    const QString filter = tr("Bin (*%1)").arg(QStringLiteral(".bin"));
    QString path = dialogs->getSaveFileName(this, tr("Export Map"), mapFolderSetting(), filter);
    if (path.isEmpty())
        return true;
    path = withSuffix(path, QStringLiteral(".bin"));
    // The container takes the chunk id of the last generation or reset, not that of the entry
    // selected now.
    const std::vector<unsigned char> bytes = buildDefPixContainerBuffer(
        revision, chunkId, defectCount, defects.get(), imageWidth, pixelCount);
    // On failure, `why` receives the reason that the caller appends to its message.
    if (!saveWholeFile(path, reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()),
                       nullptr, why))
        return false;
    rememberMapFolder(path);
    reportMapSaved(path);
    return true;
}

void RVKDefectPixelCorrection::reportMapSaved(const QString& path)
{
    emit sendLogMessage(tr("Map saved to '%1'.").arg(path), LogInfo);
}

std::vector<unsigned char> RVKDefectPixelCorrection::buildDefPixContainerBuffer(
    unsigned mapRevision, vx3_chunk_id_t mapChunkId, unsigned long count, const t_defpix* list,
    unsigned width, unsigned pixels)
{
    return ::buildDefPixContainerBuffer(mapRevision, mapChunkId, count, list, width, pixels);
}

void RVKDefectPixelCorrection::on_btnSaveMapToFile_clicked()
{
    QString why;
    // Success, or a cancelled dialog, needs no message here; reportMapSaved has already logged the
    // save.
    if (SaveMap(defects.get(), defectCount, &why))
        return;
    const QString text = withReason(tr("Save to file failed!"), why);
    dialogs->critical(this, tr("Save Map"), text);
    emit sendLogMessage(text, LogError);
}

// ---------------------------------------------------------------------------------------------
// Map buttons and file-mode transfers

void RVKDefectPixelCorrection::on_btnUploadMapToCam_clicked()
{
    // A click during a transfer does nothing.
    if (transferRunning())
        return;
    // A TLParamsLocked value of 1 refuses the upload.
    if (isParamlocked()) {
        dialogs->critical(this, tr("Upload Map"),
                          tr("Stop streaming before uploading map to camera."));
        return;
    }
    if (!defects) {
        dialogs->information(this, tr("Upload Defect Pixel Map"), tr("Upload failed: empty map"));
        emit sendLogMessage(tr("Upload failed: empty map!"), LogError);
        return;
    }
    // An empty map written into a map that takes none changes nothing: no success to report.
    if (!registerMode && mapCapacity() == 0) {
        dialogs->information(this, tr("Upload Defect Pixel Map"),
                             tr("Upload failed: the camera's map takes no defect pixels"));
        emit sendLogMessage(tr("Upload failed: the camera's map takes no defect pixels!"),
                            LogError);
        return;
    }
    // The question names the entry that the upload would overwrite.
    const QString entry = ui->cmbDefectPixelMapSelector->currentText();
    if (!confirmOverwrite(tr("Upload Defect Pixel Map"),
                          tr("The uploaded map would overwrite the selected map '%1'.\nStart "
                             "upload?")
                              .arg(entry)))
        return;
    if (registerMode) {
        uploadGeneratedRegisterMap();
        return;
    }
    // The container carries the chunk id of the map file it goes into, which need not be the
    // one selected when the map was generated.
    const vx3_chunk_id_t fileChunkId =
        ui->cmbDefectPixelMapSelector->currentData(kChunkIdRole).toUInt();
    // The bytes are built on the GUI thread and captured by value into the task.
    const std::vector<unsigned char> bytes = buildDefPixContainerBuffer(
        revision, fileChunkId, defectCount, defects.get(), imageWidth, pixelCount);
    // The task runs on the pool; its log signal crosses threads, and its result reaches
    // finishFileTask through the watcher.
    startTask(QStringLiteral("Upload Generated Map"), [this, bytes, entry](RVCamera* cam) {
        const QByteArray name = entry.toUtf8();
        long written = 0;
        const bool called = cam->UploadBuffer(bytes, name.constData(), name.constData(), &written);
        // Done only when every byte went through.
        const bool ok = called && written > 0 && size_t(written) == bytes.size();
        emit sendLogMessage(tr("Upload Generated Map '%1'%2: %3 bytes written.")
                                .arg(entry, ok ? QString() : tr(" failed"),
                                     QString::number(written)),
                            ok ? LogInfo : LogError);
        return ok;
    });
}

void RVKDefectPixelCorrection::on_btnUploadLocalMap_clicked()
{
    if (transferRunning())
        return;
    const QString entry = ui->cmbDefectPixelMapSelector->currentText();
    if (!confirmOverwrite(tr("Upload Local Map"),
                          tr("The uploaded map would overwrite the selected map '%1'.\nDo you "
                             "want to proceed?")
                              .arg(entry)))
        return;
    if (registerMode) {
        uploadLocalRegisterMap();
        return;
    }
    const QString path = dialogs->getOpenFileName(this, tr("Upload Local Map"),
                                                  mapFolderSetting(), tr("Bin (*.bin)"));
    if (path.isEmpty())
        return;
    // The bytes checked are the bytes sent: the file is not opened again, so a file replaced
    // meanwhile never reaches the camera unchecked.
    std::vector<unsigned char> bytes;
    // A refusal has already been shown and logged.
    if (!readMapForSelectedFile(path, bytes))
        return;
    const auto upload = [this, entry, path, bytes](RVCamera* cam) {
        const QByteArray name = entry.toUtf8();
        long written = 0;
        const bool called = cam->UploadBuffer(bytes, name.constData(), name.constData(), &written);
        const bool ok = called && written > 0 && size_t(written) == bytes.size();
        emit sendLogMessage(tr("Upload Local File '%1'%2: %3 bytes written.")
                                .arg(path, ok ? QString() : tr(" failed"),
                                     QString::number(written)),
                            ok ? LogInfo : LogError);
        return ok;
    };
    // The folder is remembered only when the task started.
    if (!startTask(QStringLiteral("Upload Local File"), upload))
        return;
    rememberMapFolder(path);
}

void RVKDefectPixelCorrection::on_btnDownloadMapToFile_clicked()
{
    if (transferRunning())
        return;
    // Register-mode download stays on the GUI thread; file mode runs through a pool task.
    if (registerMode) {
        downloadRegisterMap();
        return;
    }
    QString path = dialogs->getSaveFileName(this, tr("Download File As"), mapFolderSetting(),
                                            tr("Bin (*.bin)"));
    if (path.isEmpty())
        return;
    path = withSuffix(path, QStringLiteral(".bin"));
    const QString entry = ui->cmbDefectPixelMapSelector->currentText();
    const auto download = [this, entry, path](RVCamera* cam) {
        // encodeName gives the path in the file system's 8-bit encoding for the camera call.
        const QByteArray local = QFile::encodeName(path);
        const QByteArray name = entry.toUtf8();
        long read = 0;
        QString why;
        // True only once every byte of a non-empty camera file is in the local file (a device
        // has taken them).
        const bool ok = cam->DownloadDeviceFile(local.constData(), name.constData(),
                                                name.constData(), &read, &why);
        QString line = tr("Download device file %1: %2 bytes written.")
                           .arg(ok ? QString() : tr(" failed"), QString::number(read));
        if (!ok)
            line += QLatin1Char(' ') + why;
        emit sendLogMessage(line, ok ? LogInfo : LogError);
        return ok;
    };
    if (!startTask(QStringLiteral("Download"), download))
        return;
    rememberMapFolder(path);
}

// The map file that the selected entry takes, as this panel writes it for the bound camera.
DefPixMapSlot RVKDefectPixelCorrection::selectedMapSlot()
{
    DefPixMapSlot slot;
    slot.revision = revision;
    // defPixWrittenChunkId turns the entry's chunk id, under the revision, into the id this panel
    // writes.
    slot.chunkId = defPixWrittenChunkId(
        revision, ui->cmbDefectPixelMapSelector->currentData(kChunkIdRole).toUInt());
    // The sensor that images, and so generated maps, must fit.
    const QSize sensor = ImageIntake::boundsFor(camera, 0, 0).sensor;
    // Without a valid sensor, the slot's sensor fields stay as DefPixMapSlot sets them.
    if (sensor.isValid()) {
        slot.sensorWidth = uint32_t(sensor.width());
        slot.sensorHeight = uint32_t(sensor.height());
    }
    // The list never holds more than the camera's map takes, or its own capacity.
    slot.maxEntries = mapCapacity();
    return slot;
}

// Reads the local file once and takes its bytes when they are a map this panel would write for
// the selected map file; a refusal is shown and logged, and nothing goes to the camera.
bool RVKDefectPixelCorrection::readMapForSelectedFile(const QString& path,
                                                      std::vector<unsigned char>& bytes)
{
    const QString title = tr("Upload Local Map");
    const DefPixMapSlot slot = selectedMapSlot();
    const auto refuse = [&](const QString& reason) {
        const QString text = tr("'%1' was not uploaded to '%2': %3.")
                                 .arg(path, ui->cmbDefectPixelMapSelector->currentText(), reason);
        dialogs->critical(this, title, text);
        emit sendLogMessage(text, LogError);
        return false;
    };
    // Even an empty map would be reported as a success that changes nothing.
    if (slot.maxEntries == 0)
        return refuse(tr("the camera's map takes no defect pixels"));
    // No map the slot takes is larger: a larger file is refused unread, by its head.
    const ChosenFile::Result file = ChosenFile::read(path, qint64(largestDefPixMapFile(slot)),
                                                     qint64(kDefPixMapHeadSize));
    DefPixMapFileCheck check;
    switch (file.outcome) {
    case ChosenFile::Outcome::Read:
        check = checkDefPixMapFile(reinterpret_cast<const unsigned char*>(file.bytes.constData()),
                                   size_t(file.bytes.size()), slot);
        break;
    case ChosenFile::Outcome::TooLarge:
        // An oversized file is judged by its head and its real size.
        check = oversizedDefPixMapCheck(
            reinterpret_cast<const unsigned char*>(file.head.constData()),
            size_t(file.head.size()), uint64_t(file.size), slot);
        break;
    case ChosenFile::Outcome::NoMemory:
        reportLoadOutOfMemory(title, path);
        return false;
    // Every other outcome is a refusal with the chooser's own text.
    default: {
        const QString text = ChosenFile::refusalText(path, file);
        dialogs->critical(this, title, text);
        emit sendLogMessage(text, LogError);
        return false;
    }
    }
    QString reason;
    switch (check.fault) {
    case DefPixContainerFault::None:
        // The checked contents are copied, so the bytes sent are the bytes checked; a failed copy
        // is reported as out of memory.
        try {
            bytes.assign(file.bytes.begin(), file.bytes.end());
        } catch (const std::bad_alloc&) {
            reportLoadOutOfMemory(title, path);
            return false;
        }
        return true;
    case DefPixContainerFault::NotAContainer:
        reason = tr("it is no defect map container");
        break;
    case DefPixContainerFault::SizeMismatch:
        reason = tr("its size field or chunk sizes do not agree with the file");
        break;
    case DefPixContainerFault::BadChecksum:
        reason = tr("its checksum is wrong");
        break;
    case DefPixContainerFault::NotADefectMap:
        reason = tr("it is no defect map of the camera's map revision %1").arg(slot.revision);
        break;
    case DefPixContainerFault::OtherChunkId:
        reason = tr("it is a map for chunk id %1, the map file takes %2")
                     .arg(check.chunkId)
                     .arg(slot.chunkId);
        break;
    case DefPixContainerFault::OtherSensor:
        reason = tr("it is a map %1 pixels wide of %2 pixels, the camera's sensor is %3 x %4")
                     .arg(check.width)
                     .arg(check.pixelCount)
                     .arg(slot.sensorWidth)
                     .arg(slot.sensorHeight);
        break;
    case DefPixContainerFault::TooLarge:
        reason = tr("it holds more defect pixels than the %1 the camera's map takes")
                     .arg(slot.maxEntries);
        break;
    case DefPixContainerFault::OutsideSensor:
        // The height comes from the container as pixelCount / width, so 1310720 / 1280 gives 1024;
        // a width of 0 gives 0.
        reason = tr("it has a defect pixel at x %1, y %2, outside the sensor's %3 x %4 pixels")
                     .arg(check.outside.x)
                     .arg(check.outside.y)
                     .arg(check.width)
                     .arg(check.width == 0 ? 0 : check.pixelCount / check.width);
        break;
    case DefPixContainerFault::LargerThanAnyMap:
        reason = tr("it is %1 bytes, larger than any map the camera takes (at most %2 bytes)")
                     .arg(file.size)
                     .arg(largestDefPixMapFile(slot));
        break;
    }
    // Every fault other than None ends here.
    return refuse(reason);
}

void RVKDefectPixelCorrection::reportLoadOutOfMemory(const QString& title, const QString& path)
{
    dialogs->critical(this, title, tr("Out of memory!"));
    emit sendLogMessage(tr("Loading '%1': out of memory.").arg(path), LogError);
}

bool RVKDefectPixelCorrection::confirmOverwrite(const QString& title, const QString& question)
{
    // There is no default button, and only Yes proceeds, so Escape or closing the box counts as
    // No.
    return dialogs->question(this, title, question, QMessageBox::Yes | QMessageBox::No,
                             QMessageBox::NoButton)
        == QMessageBox::Yes;
}

bool RVKDefectPixelCorrection::transferRunning() const
{
    // The flag stays true from startTask until finishFileTask or Reset, which covers the time the
    // finish report waits in the event loop.
    return transferActive;
}

// Runs `body` with the held camera on the pool. Nothing starts when the camera went while a
// dialog was open (the shell may close it then), nor while another transfer's end is still to
// be handled.
bool RVKDefectPixelCorrection::startTask(const QString& name,
                                         const std::function<bool(RVCamera*)>& body)
{
    if (!camera || transferActive)
        return false;
    // The pointer is copied, so the task keeps using this camera even if `camera` changes; Reset
    // waits for the task before it deletes the camera.
    RVCamera* cam = camera;
    taskWatcher.setObjectName(name);
    // Each transfer measures its progress afresh.
    transferTotal = 0;
    transferActive = true;
    // body and cam are copied into the task, and its result reaches finishFileTask through
    // taskWatcher.
    task = QtConcurrent::run(QThreadPool::globalInstance(), [body, cam] { return body(cam); });
    taskWatcher.setFuture(task);
    // The started transfer's button, and every other transfer, waits for its end.
    enableButtons();
    return true;
}

void RVKDefectPixelCorrection::finishFileTask()
{
    const QString name = taskWatcher.objectName();
    // A cancelled task, or one that produced no result, counts as failed.
    const bool ok =
        !taskWatcher.isCanceled() && taskWatcher.future().resultCount() > 0 && taskWatcher.result();
    if (progressDialog)
        progressDialog->cancel();
    transferTotal = 0;
    if (ok) {
        dialogs->information(this, tr("File Access"),
                             tr("%1 task has been successfully done.").arg(name));
    } else {
        dialogs->information(this, tr("File Access"),
                             tr("%1 Error occurs during File Access.").arg(name));
        // A camera file left open by the failed transfer is closed again.
        if (featureContainer && featureContainer->SetValue("FileOperationSelector",
                                                           QVariant(QStringLiteral("Close"))))
            featureContainer->SetCommand("FileOperationExecute", 180000);
    }
    // Only now is the transfer over: the next one may start.
    transferActive = false;
    enableButtons();
    // After a local file upload, the generated-map upload is switched off until the next call to
    // enableButtons decides it again.
    if (name.contains(QStringLiteral("Upload Local File")))
        ui->btnUploadMapToCam->setEnabled(false);
}

void RVKDefectPixelCorrection::initTranferProgress()
{
    // The dialog is created once and kept across bindings.
    if (!progressDialog)
        progressDialog =
            RVKCreateTransferProgressDialog(this, tr("Uploading Map..."), tr("Uploading....."), 1);
    // UniqueConnection keeps a camera object bound again from sending each update twice.
    if (camera)
        connect(camera, &RVCamera::updateTransferProcess, this,
                &RVKDefectPixelCorrection::progressBar_valueChanged, Qt::UniqueConnection);
}

void RVKDefectPixelCorrection::progressBar_valueChanged(qlonglong remaining, QString, QString)
{
    // The first report's remaining count becomes the total; a total of 0 ignores the report.
    if (transferTotal == 0) {
        transferTotal = uint32_t(remaining);
        if (transferTotal == 0)
            return;
    }
    // A remaining count of 0 ends the transfer, so the next report starts a new total.
    if (remaining == 0) {
        transferTotal = 0;
        return;
    }
    if (progressDialog)
        progressDialog->setValue(
            int((qint64(transferTotal) - remaining) * 100 / qint64(transferTotal)));
}
