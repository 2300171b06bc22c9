/*
 * Runs the NUC map workflow for one camera at a time. Init binds the camera and fills the slot
 * selector from its features: file-mode "ShadingMap" entries carry a chunk id, and "NucUserMap"
 * entries carry a camera file name. Dark and bright image lists feed two NUShadingParams sets,
 * whose integer means live in the two mean labels. Generation turns these into offset and gain
 * maps, which are packed into containers for saving or upload. Pool transfers (future, watcher,
 * finishFileTask) and the one synchronous user-map upload share poolTransfer and
 * synchronousTransfer, so only one transfer runs at a time, and Reset waits for a pool task before
 * it deletes the camera.
 */
#include "rvnushadingcorrection.h"

#include "RVKPixmapLabel.h"
#include "RVKTransferProgress.h"
#include "WaitCursor.h"
#include "chosenfile.h"
#include "imagefilelist.h"
#include "imagefingerprint.h"
#include "nucmapcontainer.h"
#include "rvcamera.h"
#include "rvcamerafeature.h"
#include "rvsettings.h"
#include "ui_rvnushadingcorrection.h"
#include "wholefile.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QProgressDialog>
#include <QtConcurrent>

#include <cmath>
#include <memory>
#include <new>

namespace {

// Set selectors used by the add, delete and rebuild paths. imageSet maps any value other than
// kDarkSet to the bright set, so callers check the value before they use it.
constexpr int kDarkSet = 1;
constexpr int kBrightSet = 2;
// Device selector for every user-map upload and download. File-mode slots use their entry name as
// both the file name and the selector.
const char* const kUserFileSelector = "Userfile";
// Texts the target edits fall back to on the Reset button and on input that does not parse;
// targetGain and targetOffset fall back to the same numbers given as literals.
const QString kDefaultGain = QStringLiteral("1.1");
const QString kDefaultOffset = QStringLiteral("16");

QString settingText(const QString& key)
{
    return RVKSettings::getInstance()->Folder(key);
}

void storeSetting(const QString& key, const QString& value)
{
    // Every folder is stored under the "Directory" group, the same group settingText reads back
    // through Folder.
    RVKSettings::getInstance()->Set(QStringLiteral("Directory"), key, value);
}

void rememberFolderOf(const QString& path, const QString& key, QString& folder)
{
    RVKSettings::getInstance()->RememberFolderOf(path, key, folder);
}

// A transfer is done only when every byte went through: the call succeeded and moved all the
// `expected` bytes, at least one.
bool everyByteMoved(bool called, long moved, qint64 expected)
{
    // Worked case: expected 4096 and moved 4096 is done, while moved 4095 is not. An empty buffer
    // (expected 0) can never count as done, because moved must be above zero.
    return called && moved > 0 && qint64(moved) == expected;
}

// Uploads `bytes` as the device file `name` under `selector`; device names go as UTF-8.
bool uploadBytes(RVCamera* cam, const std::vector<unsigned char>& bytes, const QString& name,
                 const QString& selector, long& written)
{
    // The UTF-8 arrays are kept as locals so the constData pointers stay valid for the whole
    // camera call.
    const QByteArray deviceName = name.toUtf8();
    const QByteArray selectorName = selector.toUtf8();
    // With no camera the upload is not tried, so `written` keeps the caller's value and the result
    // is false.
    const bool called =
        cam && cam->UploadBuffer(bytes, deviceName.constData(), selectorName.constData(), &written);
    return everyByteMoved(called, written, qint64(bytes.size()));
}

// Passing a null `value` only checks the text; the editingFinished handlers use it that way.
bool parseGain(const QString& text, float* value)
{
    bool ok = false;
    // C-locale number with a point and no group separators: "1,000" is no gain of 1000.
    const float gain = text.toFloat(&ok);
    // "nan" and "inf" parse as numbers but are no usable gain.
    if (!ok || !std::isfinite(gain))
        return false;
    // Only a finite parsed gain reaches *value; when parsing fails, the caller's default stays in
    // place.
    if (value)
        *value = gain;
    return true;
}

// Parses in base 10 within the range of an unsigned 16-bit value, so "70000" and "-1" both fail. A
// null `value` only checks the text.
bool parseOffset(const QString& text, uint16_t* value)
{
    bool ok = false;
    // toUShort reports failure through ok, and the value it returns is used only when ok is true.
    const ushort offset = text.toUShort(&ok, 10);
    if (ok && value)
        *value = offset;
    return ok;
}

// Seeds a mean image of the image's size in the format accumulate demands: Grayscale16 for a
// 16-bit depth and Grayscale8 otherwise, which covers RGB32 (depth 32) and Indexed8 (depth 8).
QImage emptyMeanImageFor(const QImage& image, int bitDepth)
{
    return image.convertToFormat(bitDepth == 16 ? QImage::Format_Grayscale16
                                                : QImage::Format_Grayscale8);
}

} // namespace

RVKNUShadingCorrection::RVKNUShadingCorrection(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui_RVKNUShadingCorrection)
    , dialogs(new NUCDialogs)
{
    // sendLogMessage is also emitted from pool threads (uploadBuffer, the download task), and
    // queued delivery of its LogType argument needs the type registered.
    qRegisterMetaType<LogType>("LogType");
    ui->setupUi(this);
    // The selector starts with no current slot until Init fills it.
    ui->cmbShadingMapSelector->setCurrentIndex(-1);

    // "Delete" follows what is selected now, not what one change added: extending a range
    // also deselects, and the rest of the range stays selected.
    connect(ui->listDarkImagePath->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] {
                ui->btnDeleteDarkImage->setEnabled(
                    ui->listDarkImagePath->selectionModel()->hasSelection());
            });
    connect(ui->listBrightImagePath->selectionModel(), &QItemSelectionModel::selectionChanged,
            this, [this] {
                ui->btnDeleteBrightImage->setEnabled(
                    ui->listBrightImagePath->selectionModel()->hasSelection());
            });
    // activated fires only on the user's choice. Read and write refusal are stored per slot, so
    // the buttons are evaluated again for the new slot.
    connect(ui->cmbShadingMapSelector, QOverload<int>::of(&QComboBox::activated), this,
            &RVKNUShadingCorrection::enableButtons);
}

RVKNUShadingCorrection::~RVKNUShadingCorrection()
{
    // The progress signal is cut first, so a late report cannot reach a panel that is being torn
    // down.
    if (camera)
        disconnect(camera, &RVCamera::updateTransferProcess, this,
                   &RVKNUShadingCorrection::progressBar_valueChanged);
    // Reset waits for a running pool task and deletes the camera. ui is deleted only after that,
    // because Reset still clears its widgets.
    Reset();
    delete ui;
}

void RVKNUShadingCorrection::setDialogs(std::unique_ptr<NUCDialogs> newDialogs)
{
    // A null argument keeps the current dialogs, so dialogs is never null; every dialog call uses
    // it without a check.
    if (newDialogs)
        dialogs = std::move(newDialogs);
}

void RVKNUShadingCorrection::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
}

// ---------------------------------------------------------------------------------------------
// Set-up, reset and map selection

bool RVKNUShadingCorrection::Init(RVCamera* newCamera)
{
    // A camera still held is released first, so nothing leaks and the selector starts empty.
    if (camera) {
        if (camera == newCamera)
            camera = nullptr; // bound again: keep the object, drop what was derived from it
        // With the camera pointer nulled for a rebind, Reset clears the lists, sets and selector
        // but leaves the camera object alive.
        Reset();
    }
    if (!newCamera)
        return false;

    // features may be null; every use below checks it or sits behind a check of it.
    features = newCamera->features;
    camera = newCamera;
    // Whatever transfer starts with this camera has its end handled, even where the camera
    // turns out unsupported.
    connect(&watcher, &QFutureWatcher<bool>::finished, this,
            &RVKNUShadingCorrection::finishFileTask, Qt::UniqueConnection);

    // The manufacturer info is shown under the "Firmware" label.
    ui->lblCameraName->setText(camera->GetCameraName() + "\nFirmware: "
                               + camera->GetCameraManufacturerInfo() + "\n");

    noShadingMapEntries = false;
    // A bitDepth of 0 means no depth is fixed yet; the first image that loads sets it.
    bitDepth = 0;
    transferTotal = 0;
    imageWidth = 0;
    imageHeight = 0;

    // Folders are cached now and used as starting points by the file dialogs.
    saveImageDir = settingText(QStringLiteral("SaveImageDir"));
    shcSettingsFileDir = settingText(QStringLiteral("SHCSettingsFileDir"));

    ui->TargetGainEdit->setText(kDefaultGain);
    ui->TargetOffsetEdit->setText(kDefaultOffset);

    QComboBox* selector = ui->cmbShadingMapSelector;

    // File mode: "ShadingMap" entries whose camera file takes a NUC map chunk id.
    const QStringList fileEntries = features ? features->GetSubFeatures("FileSelector")
                                             : QStringList();
    // File mode is offered only when the camera lists the entry "ShadingMap0".
    if (fileEntries.contains(QStringLiteral("ShadingMap0"))) {
        for (const QString& entry : fileEntries) {
            if (!entry.startsWith(QStringLiteral("ShadingMap")))
                continue;
            // FileChunkId belongs to the selected file, so each entry is selected before its chunk
            // id is read. Entries the camera will not select are skipped.
            if (!features->SetValue("FileSelector", QVariant(entry)))
                continue;
            // The default map id is set beforehand, so when GetValue fails the entry is checked
            // against that id.
            QVariant id = QVariant(uint(kNucChunkIdDefaultMap));
            features->GetValue("FileChunkId", id);
            const uint chunk = id.toUInt();
            // Only chunk ids that name a NUC map make a slot.
            if (!isNucMapChunkId(chunk))
                continue;
            selector->addItem(entry);
            // slotChunkId reads this id back at save and upload time.
            selector->setItemData(selector->count() - 1, chunk, kChunkIdRole);
        }
    }
    // When no file-mode slot was found, enableButtons switches to the user-map rules.
    if (selector->count() == 0)
        noShadingMapEntries = true;

    // User-map mode: "NucUserMap" entries of NucControl, each a camera file nuc_usermap<i>.vx3.
    const QStringList nucEntries = features ? features->GetSubFeatures("NucControl")
                                            : QStringList();
    if (!nucEntries.isEmpty()) {
        int index = 0;
        // index counts only the NucUserMap entries. For example, entries "X", "NucUserMap1", "Y",
        // "NucUserMap2" get nuc_usermap0.vx3 and nuc_usermap1.vx3.
        for (const QString& entry : nucEntries) {
            if (!entry.contains(QStringLiteral("NucUserMap")))
                continue;
            selector->addItem(entry);
            selector->setItemData(selector->count() - 1,
                                  QStringLiteral("nuc_usermap%1.vx3").arg(index), kFileNameRole);
            ++index;
        }
        ui->targetUserMapFileWidget->show();
        userMapMode = true;
    } else {
        userMapMode = false;
    }

    // Returns false when there is no slot or none is current. mapSelectorReady then stays false,
    // which keeps both upload buttons disabled.
    if (selector->count() == 0 || selector->currentIndex() < 0)
        return false;
    mapSelectorReady = true;

    // Which slots the camera lets us read and write.
    for (int i = 0; i < selector->count(); ++i) {
        bool readRefused = false;
        bool writeRefused = false;
        if (features->SetValue("FileSelector", QVariant(selector->itemText(i))))
            camera->GetFileAccessMode(&readRefused, &writeRefused);
        selector->setItemData(i, readRefused, kReadRefusedRole);
        selector->setItemData(i, writeRefused, kWriteRefusedRole);
    }

    enableButtons();
    // The progress dialog is created once, and the progress signal is connected for this camera.
    initTranferProgress();
    return true;
}

void RVKNUShadingCorrection::Reset()
{
    // The local user-map upload runs on this thread, and the modal progress dialog lets events
    // through while it runs: a reset arriving then waits until the upload is over.
    if (synchronousTransfer) {
        // LoadDopoMap sees this flag after its upload returns and calls Reset itself.
        resetPending = true;
        return;
    }
    // A pool task cannot be stopped: wait for it before the camera goes. Its finish report is
    // dropped, as it would reach the panel only later through the event loop.
    if (future.isRunning()) {
        // cancel does not stop a function that is already running, so both waits are needed before
        // the camera is deleted.
        future.cancel();
        future.waitForFinished();
        watcher.waitForFinished();
    }
    // Init connects this again, with UniqueConnection, for the next camera.
    disconnect(&watcher, &QFutureWatcher<bool>::finished, this,
               &RVKNUShadingCorrection::finishFileTask);
    // A finish notification already queued must not reach the next camera's handler.
    QCoreApplication::removePostedEvents(&watcher, QEvent::FutureCallOut);
    // The pool task is over, so a new transfer may start.
    poolTransfer = false;
    if (progressDialog)
        progressDialog->cancel();

    // The panel owns the camera: a camera still held here is deleted.
    if (camera) {
        delete camera;
        camera = nullptr;
    }
    features = nullptr;

    // Nothing sized after the earlier camera's images survives.
    darkParams.reset();
    // reset also drops the size, so the next camera's images start a fresh set.
    brightParams.reset();

    ui->listDarkImagePath->clear();
    ui->listBrightImagePath->clear();
    ui->lblMeanImageBright->setImage(QImage());
    ui->lblMeanImageDark->setImage(QImage());

    // Clearing the selector drops all slot data: chunk ids, file names and refusal flags.
    ui->cmbShadingMapSelector->clear();
    // No generated map survives a reset.
    ui->btnUploadMapToCam->setEnabled(false);
    ui->btnSaveMapToFile->setEnabled(false);

    imageWidth = 0;
    imageHeight = 0;
    noShadingMapEntries = false;
    bitDepth = 0;
    // Until Init succeeds again, no upload can be enabled.
    mapSelectorReady = false;
}

void RVKNUShadingCorrection::enableButtons()
{
    const QComboBox* selector = ui->cmbShadingMapSelector;
    const bool fileMode = !noShadingMapEntries;
    const bool readRefused = selector->currentData(kReadRefusedRole).toBool();
    const bool writeRefused = selector->currentData(kWriteRefusedRole).toBool();
    const bool mapExists = generatedMapExists();

    // In file mode, download is allowed unless the slot refuses reading. Otherwise it needs
    // user-map mode. For example, with no file slots and no user maps, !(true && true) gives
    // false.
    bool download = fileMode ? !readRefused : !(noShadingMapEntries && !userMapMode);
    // Write refusal only blocks uploads in file mode. Uploading a local map needs no generated
    // map.
    bool uploadLocal = mapSelectorReady && !(fileMode && writeRefused);
    bool uploadGenerated = mapExists && mapSelectorReady && !(fileMode && writeRefused);
    // One transfer at a time: while one runs, no other can be started.
    if (transferRunning())
        download = uploadLocal = uploadGenerated = false;

    ui->btnDownloadMapToFile->setEnabled(download);
    ui->btnUploadLocalMap->setEnabled(uploadLocal);
    ui->btnUploadMapToCam->setEnabled(uploadGenerated);
    // Saving needs only a generated map; it never uses the camera, so a running transfer does not
    // block it.
    ui->btnSaveMapToFile->setEnabled(mapExists);
}

bool RVKNUShadingCorrection::generatedMapExists() const
{
    // Both maps must exist, and the bright set must have a size, since the container is built from
    // the bright set's width and height.
    return darkParams.hasMap() && brightParams.hasMap() && brightParams.pixelCount() != 0;
}

// Decided per slot: a camera may offer map files and user maps side by side.
bool RVKNUShadingCorrection::currentSlotIsUserMap() const
{
    // Only user-map entries carry kFileNameRole data; file-mode entries carry a chunk id instead.
    return !ui->cmbShadingMapSelector->currentData(kFileNameRole).toString().isEmpty();
}

bool RVKNUShadingCorrection::isParamlocked()
{
    // If the feature is missing or cannot be read, the value stays 0 and the parameters count as
    // unlocked.
    QVariant locked(0);
    if (features)
        features->GetValue("TLParamsLocked", locked);
    return locked.toLongLong() == 1;
}

void RVKNUShadingCorrection::SetUserMap(const QString& entryName)
{
    QComboBox* selector = ui->cmbShadingMapSelector;
    // Lookup by exact, case-sensitive text. A name that is not in the selector changes nothing on
    // the camera or the panel.
    const int index = selector->findText(entryName, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0)
        return;
    // The value written to nucControl is the entry's selector index plus five. The camera is told
    // first, and the slot then becomes current in the selector.
    if (features)
        features->SetValue("nucControl", QVariant(int(index + 5)));
    selector->setCurrentIndex(index);
}

// The view has already selected as the click asked (a Shift+click a range): the item becomes
// current without touching that selection.
void RVKNUShadingCorrection::on_listDarkImagePath_itemPressed(QListWidgetItem* item)
{
    ui->btnDeleteDarkImage->setEnabled(true);
    ui->listDarkImagePath->setCurrentItem(item, QItemSelectionModel::NoUpdate);
}

void RVKNUShadingCorrection::on_listBrightImagePath_itemPressed(QListWidgetItem* item)
{
    ui->btnDeleteBrightImage->setEnabled(true);
    ui->listBrightImagePath->setCurrentItem(item, QItemSelectionModel::NoUpdate);
}

// Restores only the two target edits. Unlike Reset, it keeps the camera, image sets and maps.
void RVKNUShadingCorrection::on_Reset_clicked()
{
    ui->TargetGainEdit->setText(kDefaultGain);
    ui->TargetOffsetEdit->setText(kDefaultOffset);
}

void RVKNUShadingCorrection::on_TargetOffsetEdit_editingFinished()
{
    // Text that does not parse is replaced at once, so generation rarely falls back to the literal
    // default.
    if (!parseOffset(ui->TargetOffsetEdit->text(), nullptr))
        ui->TargetOffsetEdit->setText(kDefaultOffset);
}

void RVKNUShadingCorrection::on_TargetGainEdit_editingFinished()
{
    if (!parseGain(ui->TargetGainEdit->text(), nullptr))
        ui->TargetGainEdit->setText(kDefaultGain);
}

void RVKNUShadingCorrection::on_btnCloseCamera_clicked()
{
    // The camera is closed only once a running transfer no longer uses it.
    if (future.isRunning()) {
        // A busy cursor is shown while the panel blocks on the pool task.
        WaitCursor wait;
        future.waitForFinished();
    }
    ui->lblCameraName->clear();
    // The shell decides about closing. The panel does not delete the camera here.
    emit cameraCloseRequested();
}

float RVKNUShadingCorrection::targetGain() const
{
    // Used when the edit text does not parse: for example, "1,5" yields 1.1.
    float gain = 1.1f;
    parseGain(ui->TargetGainEdit->text(), &gain);
    return gain;
}

uint16_t RVKNUShadingCorrection::targetOffset() const
{
    uint16_t offset = 16;
    parseOffset(ui->TargetOffsetEdit->text(), &offset);
    return offset;
}

// ---------------------------------------------------------------------------------------------
// Image lists and map generation

RVKNUShadingCorrection::ImageSet RVKNUShadingCorrection::imageSet(int imageType)
{
    // The set, its list and its label are handed out together, so every path edits all three
    // consistently.
    if (imageType == kDarkSet)
        return {darkParams, ui->listDarkImagePath, ui->lblMeanImageDark};
    return {brightParams, ui->listBrightImagePath, ui->lblMeanImageBright};
}

void RVKNUShadingCorrection::on_btnAddDarkImage_clicked()
{
    WaitCursor wait;
    _addSelectedFiles(kDarkSet);
}

void RVKNUShadingCorrection::on_btnAddBrightImage_clicked()
{
    WaitCursor wait;
    _addSelectedFiles(kBrightSet);
}

void RVKNUShadingCorrection::_addSelectedFiles(int imageType)
{
    if (imageType != kDarkSet && imageType != kBrightSet)
        return;
    // Folder dialog starting at the cached image folder. Cancelling returns an empty list and
    // nothing is added.
    const QStringList files = dialogs->getOpenFileNames(nullptr, tr("Image paths"), saveImageDir,
                                                        tr("Images (*.* )"));
    if (files.isEmpty())
        return;
    // addFiles calls the loader once per file, which receives a fingerprint slot; the fingerprint
    // is kept for the later delete check.
    ImageFileList::addFiles(imageSet(imageType).list, files,
                            [&](const QString& path, uint64_t* fingerprint) {
                                return loadImagefromFile(path, imageType, fingerprint);
                            });
    // The folder of the first chosen file becomes the next start folder.
    rememberFolderOf(files.first(), QStringLiteral("SaveImageDir"), saveImageDir);
}

bool RVKNUShadingCorrection::loadImagefromFile(const QString& fileName, int imageType,
                                               uint64_t* fingerprint)
{
    // The size is checked on the file's header, before a forged one makes a huge image.
    const ImageIntake::Bounds bounds = ImageIntake::boundsFor(camera, imageWidth, imageHeight);
    // read checks the size against the bounds before it decodes the pixels.
    ImageIntake::Result read = ImageIntake::read(fileName, bounds);
    if (read.outcome == ImageIntake::Outcome::WrongSize) {
        dialogs->information(this, tr("Load Image"), fileName + tr(": incompatible image!"));
        emit sendLogMessage(ImageIntake::wrongSizeText(fileName, read, bounds), LogError);
        return false;
    }
    if (read.outcome == ImageIntake::Outcome::Truncated
        || read.outcome == ImageIntake::Outcome::NotRead
        || read.outcome == ImageIntake::Outcome::Refused) {
        const QString text = ImageIntake::refusalText(fileName, read);
        dialogs->information(this, tr("Load Image"), text);
        emit sendLogMessage(text, LogError);
        return false;
    }
    QImage& image = read.image;
    if (image.isNull()) {
        dialogs->critical(this, tr("Load Image"), fileName + tr(": failed!"));
        return false;
    }
    if (!ImageIntake::takesFormat(image, true)) {
        dialogs->information(this, tr("Load Image"), fileName + ": image format not supported!");
        return false;
    }
    // The first accepted image fixes the depth for both sets. For example, after an Indexed8 image
    // (depth 8), a Grayscale16 image (depth 16) is refused.
    if (bitDepth == 0) {
        bitDepth = image.depth();
    } else if (image.depth() != bitDepth) {
        dialogs->critical(this, tr("Load Image"), fileName + tr(": failed!"));
        return false;
    }
    // Bounds for the next file come from this size, so later images must match it.
    imageWidth = uint32_t(image.width());
    imageHeight = uint32_t(image.height());

    if (imageType != kDarkSet && imageType != kBrightSet) {
        dialogs->critical(this, tr("Load Image"), tr("Failed!"));
        return false;
    }
    ImageSet set = imageSet(imageType);
    // The label holds the set's integer mean between calls. Only a copy is updated here, and it is
    // written back only after a successful update, so a refusal leaves the label as it was.
    QImage mean = set.label->getImage();
    if (mean.isNull())
        mean = emptyMeanImageFor(image, bitDepth);
    if (!set.params.update(mean, image, +1)) {
        dialogs->critical(this, tr("Load Image"), tr("Failed!"));
        return false;
    }
    set.label->setImage(mean);
    // The fingerprint of the decoded image lets deleteImagefromParams check that the file still
    // holds the same pixels.
    if (fingerprint)
        *fingerprint = imageFingerprint(image);
    return true;
}

void RVKNUShadingCorrection::on_btnDeleteDarkImage_clicked()
{
    onDeleteClicked(kDarkSet);
}

void RVKNUShadingCorrection::on_btnDeleteBrightImage_clicked()
{
    onDeleteClicked(kBrightSet);
}

void RVKNUShadingCorrection::onDeleteClicked(int imageType)
{
    _deleteSelectedFiles(imageType);
    ImageSet set = imageSet(imageType);
    ImageSet other = imageSet(imageType == kDarkSet ? kBrightSet : kDarkSet);
    // The delete button stays enabled while any items are still selected.
    if (set.list->selectedItems().isEmpty())
        (imageType == kDarkSet ? ui->btnDeleteDarkImage : ui->btnDeleteBrightImage)
            ->setEnabled(false);
    // While the set still holds images, its mean and map stay in place.
    if (set.params.getImageCount() > 0)
        return;
    // clear also drops the set's map, so a generated map never outlives its images.
    set.params.clear();
    set.label->setImage(QImage());
    set.label->clear();
    // Once both sets are empty, size and depth are free again, so images of another size or depth
    // may start new sets.
    if (other.params.getImageCount() == 0) {
        imageWidth = 0;
        imageHeight = 0;
        bitDepth = 0;
    }
    // The emptied set took its map along.
    enableButtons();
}

void RVKNUShadingCorrection::_deleteSelectedFiles(int imageType)
{
    if (imageType != kDarkSet && imageType != kBrightSet)
        return;
    // removeSelected returns the paths whose subtraction failed, so the whole set is rebuilt.
    const QStringList changed = ImageFileList::removeSelected(
        imageSet(imageType).list, [&](const QString& path, uint64_t fingerprint) {
            return deleteImagefromParams(path, imageType, fingerprint);
        });
    if (!changed.isEmpty()) {
        emit sendLogMessage(tr("Image '%1' changed or can no longer be read: the mean is "
                               "rebuilt from the listed images.")
                                .arg(changed.join(QStringLiteral("', '"))),
                            LogWarning);
        // A rebuild replaces the running mean, which may have gone wrong after a failed
        // subtraction.
        rebuildImageSet(imageType);
    }
}

// Subtracts one listed file from its set. False when the file no longer holds the image that
// was added (changed, unreadable, other size): the caller then rebuilds the set.
bool RVKNUShadingCorrection::deleteImagefromParams(const QString& fileName, int imageType,
                                                   uint64_t fingerprint)
{
    ImageSet set = imageSet(imageType == kDarkSet ? kDarkSet : kBrightSet);
    // Only the sets' size binds: the image went in, whichever camera is bound now.
    const ImageIntake::Bounds bounds{QSize(), ImageIntake::sizeOf(imageWidth, imageHeight)};
    QImage image = ImageIntake::read(fileName, bounds).image;
    // Only the exact pixels that were added may be subtracted. Any other image would leave the
    // running sum out of step with the list.
    if (image.isNull() || imageFingerprint(image) != fingerprint)
        return false;
    QImage mean = set.label->getImage();
    // With no mean label the file image itself is passed as the mean image, and update checks
    // whether it fits.
    if (mean.isNull())
        mean = image;
    if (!set.params.update(mean, image, -1))
        return false;
    // When the last image leaves, the set is cleared by accumulate, and the label is emptied with
    // it.
    set.label->setImage(set.params.getImageCount() > 0 ? mean : QImage());
    // Once both sets are empty, the next image may bring another depth.
    if (darkParams.getImageCount() == 0 && brightParams.getImageCount() == 0)
        bitDepth = 0;
    return true;
}

// Builds the set again from the files still listed; a file that cannot be added any more
// leaves the list (and the log says so).
void RVKNUShadingCorrection::rebuildImageSet(int imageType)
{
    ImageSet set = imageSet(imageType);
    // The set starts again at zero images, so every listed file is added once more.
    set.params.clear();
    set.label->setImage(QImage());
    // Stays null until the first fitting image seeds the mean image.
    QImage mean;
    const ImageIntake::Bounds bounds{QSize(), ImageIntake::sizeOf(imageWidth, imageHeight)};
    const QStringList dropped = ImageFileList::readdAll(set.list, bounds, [&](QImage& image) {
        const bool fits = ImageIntake::takesFormat(image, true) && image.depth() == bitDepth
            && uint32_t(image.width()) == imageWidth && uint32_t(image.height()) == imageHeight;
        // Only an image that fits seeds the mean, so the mean's format follows bitDepth.
        if (fits && mean.isNull())
            mean = emptyMeanImageFor(image, bitDepth);
        // An image that does not fit, or whose update fails, makes readdAll drop the file from the
        // list.
        return fits && set.params.update(mean, image, +1);
    });
    set.label->setImage(set.params.getImageCount() > 0 ? mean : QImage());
    if (!dropped.isEmpty())
        emit sendLogMessage(tr("Removed from the list, no longer usable: '%1'")
                                .arg(dropped.join(QStringLiteral("', '"))),
                            LogWarning);
}

void RVKNUShadingCorrection::on_btnGenerateMap_clicked()
{
    if (ui->cmbShadingMapSelector->count() == 0) {
        generationMessage(tr("Generate map failed: no shading map entry available!"), LogError);
        return;
    }
    WaitCursor wait;
    // The lock is read before generation, so the upload button is enabled only when the camera is
    // unlocked.
    const bool locked = isParamlocked();
    // Both map buttons go off first, so any failed step below leaves them disabled.
    ui->btnSaveMapToFile->setEnabled(false);
    ui->btnUploadMapToCam->setEnabled(false);
    const QImage darkMean = ui->lblMeanImageDark->getImage();
    if (darkMean.isNull()) {
        generationMessage(tr("Generate map failed: missing dark image parameter!"), LogError);
        return;
    }
    if (ui->lblMeanImageBright->getImage().isNull()) {
        generationMessage(tr("Generate map failed: missing bright image parameter!"), LogError);
        return;
    }
    // A Grayscale16 dark mean selects the 16-bit offset scale; any other format selects the 8-bit
    // one.
    const bool ok = darkMean.format() == QImage::Format_Grayscale16 ? create_shading_map16()
                                                                    : create_shading_map();
    if (ok) {
        ui->btnSaveMapToFile->setEnabled(true);
        // Upload is also held back while a transfer runs. enableButtons restores it when the
        // transfer ends.
        if (!locked && !transferRunning())
            ui->btnUploadMapToCam->setEnabled(true);
        generationMessage(tr("Generate map successful!"), LogInfo);
    } else {
        generationMessage(tr("Generate map failed!"), LogError, true);
    }
}

// The box, and the same words in the log, which keeps every message.
void RVKNUShadingCorrection::generationMessage(const QString& text, LogType type, bool critical)
{
    // Only a failed generation with no specific cause uses the critical box; the others are
    // informational.
    if (critical)
        dialogs->critical(this, tr("Generate Map"), text);
    else
        dialogs->information(this, tr("Generate Map"), text);
    emit sendLogMessage(text, type);
}

bool RVKNUShadingCorrection::create_shading_map()
{
    return createShadingMap(false);
}

bool RVKNUShadingCorrection::create_shading_map16()
{
    return createShadingMap(true);
}

// The map words depend on the images and the targets alone; the slot's chunk id is put on
// them when the map is saved or sent (mapContainer), for the slot selected then.
bool RVKNUShadingCorrection::createShadingMap(bool sixteen)
{
    // Targets are read from the edits at generation time. Text that does not parse gives 1.1 and
    // 16.
    const float gain = targetGain();
    const uint16_t offset = targetOffset();
    darkParams.updateTargetParam(gain, offset);
    brightParams.updateTargetParam(gain, offset);
    // The dark map is made first, because the bright gains subtract it.
    if (sixteen)
        darkParams.makeNUCDark16();
    else
        darkParams.makeNUCDark();
    // With different sizes, the bright map is left as it was and generation fails.
    if (darkParams.pixelCount() != brightParams.pixelCount())
        return false;
    return brightParams.makeNUCBright(darkParams);
}

void RVKNUShadingCorrection::getBinMap(uint16_t* words) const
{
    // packBinMap uses bitDepth to choose the offset scale: a depth of 16 divides by the step, and
    // any other depth multiplies by it.
    packBinMap(darkParams, brightParams, bitDepth, words);
}

bool RVKNUShadingCorrection::encodedMap(std::vector<uint16_t>& words) const
{
    try {
        // Zero-filled words: when a map is missing, packBinMap writes nothing and the words stay
        // 0.
        words.assign(brightParams.pixelCount(), 0);
    } catch (const std::bad_alloc&) {
        words = std::vector<uint16_t>();
        return false;
    }
    getBinMap(words.data());
    return true;
}

uint32_t RVKNUShadingCorrection::slotChunkId() const
{
    // A user-map slot beside the map files carries no chunk id.
    const QVariant id = ui->cmbShadingMapSelector->currentData(kChunkIdRole);
    // A slot without a chunk id falls back to the default map id.
    return id.isValid() ? id.toUInt() : kNucChunkIdDefaultMap;
}

// Built for the slot selected now, not for the one selected at generation: a map is never
// written to a slot under another slot's chunk id.
std::vector<unsigned char> RVKNUShadingCorrection::mapContainer(bool userMap,
                                                                const QString& title)
{
    // The container takes its size from the bright set, which matches the dark set after a
    // successful generation.
    const uint32_t width = brightParams.getWidth();
    const uint32_t height = brightParams.getHeight();
    std::vector<unsigned char> bytes;
    std::vector<uint16_t> words;
    // If the words cannot be allocated, bytes stays empty.
    if (encodedMap(words))
        bytes = userMap ? buildUserMapContainerBuffer(width, height, words)
                        : buildMapContainerBuffer(slotChunkId(), width, height, words);
    // Every empty container is reported as out of memory, shown and logged with the map size.
    if (bytes.empty())
        reportOutOfMemory(title, tr("the map of %1 x %2 pixels").arg(width).arg(height));
    return bytes;
}

void RVKNUShadingCorrection::reportOutOfMemory(const QString& title, const QString& what)
{
    dialogs->critical(this, title, tr("Out of memory!"));
    emit sendLogMessage(tr("%1: out of memory for %2.").arg(title, what), LogError);
}

// ---------------------------------------------------------------------------------------------
// Map transfers

bool RVKNUShadingCorrection::transferRunning() const
{
    return poolTransfer || synchronousTransfer;
}

void RVKNUShadingCorrection::initTranferProgress()
{
    // Created once and reused for every transfer of every camera.
    if (!progressDialog)
        progressDialog =
            RVKCreateTransferProgressDialog(this, tr("Map Transfer..."), tr("Please wait..."), 0);
    // UniqueConnection keeps a repeated Init from doubling the progress reports.
    if (camera)
        connect(camera, &RVCamera::updateTransferProcess, this,
                &RVKNUShadingCorrection::progressBar_valueChanged, Qt::UniqueConnection);
}

void RVKNUShadingCorrection::progressBar_valueChanged(qlonglong remaining, QString, QString)
{
    // The first report gives the total. For example, a total of 1000 with 250 remaining is 75%. A
    // first report of 0 shows nothing.
    if (transferTotal == 0) {
        transferTotal = int(remaining);
        if (transferTotal == 0)
            return;
    }
    // The arithmetic is done in 64 bits, so multiplying by 100 does not overflow for large totals.
    const qint64 percent = ((qint64(transferTotal) - remaining) * 100) / transferTotal;
    // At 100% (remaining 0) the dialog closes and the total is reset for the next transfer.
    if (percent > 99) {
        progressBarValueChanged(true, -1);
        transferTotal = 0;
    } else {
        progressBarValueChanged(false, int(percent));
    }
}

void RVKNUShadingCorrection::progressBarValueChanged(bool finished, int value)
{
    if (!progressDialog)
        return;
    if (finished && value == -1) {
        progressDialog->setValue(100);
        progressDialog->cancel();
        enableButtons();
        return;
    }
    if (!finished && progressDialog->value() != value) {
        // The dialog's signals are blocked around setValue and then restored to their earlier
        // state.
        const bool blocked = progressDialog->blockSignals(true);
        progressDialog->setValue(value);
        progressDialog->blockSignals(blocked);
    }
}

// Nothing starts when the camera went while a dialog was open (the shell may close it then),
// nor while another transfer's end is still to be handled.
bool RVKNUShadingCorrection::startTask(const QString& name, const std::function<bool()>& task)
{
    if (!camera || transferRunning())
        return false;
    // finishFileTask reads the task name back from the watcher's object name.
    watcher.setObjectName(name);
    // Each transfer measures its progress afresh.
    transferTotal = 0;
    // The flag is set before the task starts, so enableButtons below turns every transfer button
    // off.
    poolTransfer = true;
    // The task runs on the global pool. Its end reaches finishFileTask through the watcher's
    // finished signal, which Init connected.
    future = QtConcurrent::run(QThreadPool::globalInstance(), task);
    watcher.setFuture(future);
    enableButtons();
    return true;
}

// False, with the reason shown and logged, when the map does not fit the camera's sensor; a
// camera that does not tell its sensor size takes any map.
bool RVKNUShadingCorrection::fitsSensor(uint32_t width, uint32_t height, const QString& title)
{
    uint32_t sensorWidth = 0;
    uint32_t sensorHeight = 0;
    // A sensor size the camera does not report, or a map that matches it, passes the check.
    if (!camera || !camera->GetSensorSize(&sensorWidth, &sensorHeight)
        || (width == sensorWidth && height == sensorHeight))
        return true;
    const QString text = tr("The map is %1 x %2 pixels, the camera's sensor %3 x %4: the map was "
                            "not uploaded.")
                             .arg(width)
                             .arg(height)
                             .arg(sensorWidth)
                             .arg(sensorHeight);
    dialogs->critical(this, title, text);
    emit sendLogMessage(text, LogError);
    return false;
}

// The local map file, read once, when it is a map the selected slot takes (and fits the
// sensor): what is checked is what is sent, whatever becomes of the file meanwhile. Null, with
// the refusal shown and logged, otherwise.
RVKNUShadingCorrection::MapBytes RVKNUShadingCorrection::checkedLocalMap(const QString& path,
                                                                          bool userMap)
{
    const QString title = tr("Upload Local Map");
    const QString slot = ui->cmbShadingMapSelector->currentText();
    const auto refuse = [&](const QString& text) {
        dialogs->critical(this, title, text);
        emit sendLogMessage(text, LogError);
        return MapBytes();
    };
    uint32_t sensorWidth = 0;
    uint32_t sensorHeight = 0;
    // When the sensor is unknown, the limit is computed from a 0 x 0 sensor.
    const bool sensorKnown = camera && camera->GetSensorSize(&sensorWidth, &sensorHeight);
    if (!sensorKnown)
        sensorWidth = sensorHeight = 0;
    const ChosenFile::Result file =
        ChosenFile::read(path, qint64(largestNucMapFile(sensorWidth, sensorHeight)));
    // With an unknown sensor, an oversized file gets the generic refusal text below instead of
    // this one.
    if (file.outcome == ChosenFile::Outcome::TooLarge && sensorKnown)
        return refuse(tr("'%1' was not uploaded to '%2': it is larger than a map of the camera's "
                         "sensor of %3 x %4 pixels.")
                          .arg(path, slot)
                          .arg(sensorWidth)
                          .arg(sensorHeight));
    if (file.outcome == ChosenFile::Outcome::NoMemory) {
        reportOutOfMemory(title, tr("'%1'").arg(path));
        return MapBytes();
    }
    if (!file.ok())
        return refuse(ChosenFile::refusalText(path, file));

    // The file must be for the chunk id of the slot selected now.
    const uint32_t slotId = slotChunkId();
    const NucMapFileCheck check =
        checkNucMapFile(reinterpret_cast<const unsigned char*>(file.bytes.constData()),
                        size_t(file.bytes.size()), userMap, slotId);
    QString reason;
    switch (check.fault) {
    case NucMapFault::None:
        break;
    case NucMapFault::NotAContainer:
        reason = tr("it is no map container");
        break;
    case NucMapFault::SizeMismatch:
        reason = tr("its size field or chunk sizes do not agree with the file");
        break;
    case NucMapFault::Checksum:
        reason = tr("its checksum is wrong");
        break;
    case NucMapFault::NotAMap:
        reason = userMap ? tr("it is no user map") : tr("it is no shading map");
        break;
    case NucMapFault::OtherChunkId:
        reason = tr("it is a map for chunk id 0x%1, the slot takes 0x%2")
                     .arg(check.chunkId, 0, 16)
                     .arg(slotId, 0, 16);
        break;
    }
    if (check.fault != NucMapFault::None)
        return refuse(tr("'%1' was not uploaded to '%2': %3.").arg(path, slot, reason));
    // The size checked is the one the container reports, not the panel's image size.
    if (!fitsSensor(check.width, check.height, title))
        return MapBytes();
    try {
        // The bytes are copied into a shared, immutable buffer that the pool task holds, so what
        // was checked is what gets sent.
        return std::make_shared<const std::vector<unsigned char>>(file.bytes.cbegin(),
                                                                  file.bytes.cend());
    } catch (const std::bad_alloc&) {
        reportOutOfMemory(title, tr("'%1'").arg(path));
        return MapBytes();
    }
}

void RVKNUShadingCorrection::rememberMapFolder(const QString& localPath)
{
    rememberFolderOf(localPath, QStringLiteral("SHCSettingsFileDir"), shcSettingsFileDir);
}

void RVKNUShadingCorrection::on_btnUploadMapToCam_clicked()
{
    if (transferRunning())
        return;
    // Uploads are refused while the camera's parameters are locked, which the message ties to
    // streaming.
    if (isParamlocked()) {
        dialogs->critical(this, tr("Upload Map"),
                          tr("Stop streaming before uploading map to camera"));
        return;
    }
    if (!darkParams.hasMap() || !brightParams.hasMap()) {
        dialogs->information(this, tr("Upload Sahding Map"), tr("Upload failed: empty map"));
        emit sendLogMessage(tr("Upload failed: empty map!"), LogError);
        return;
    }
    // The generated map must match the camera's sensor when the camera reports one.
    if (!fitsSensor(brightParams.getWidth(), brightParams.getHeight(), tr("Upload Map")))
        return;
    // User-map slots skip the overwrite question and upload at once.
    if (currentSlotIsUserMap()) {
        upload_shading_map();
        return;
    }
    const QString entry = ui->cmbShadingMapSelector->currentText();
    if (dialogs->question(this, tr("Upload Shadin Map"),
                          tr("The uploaded map would overwrite the selected map '%1'.\nStart "
                             "upload?")
                              .arg(entry),
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton)
        != QMessageBox::Yes)
        return;

    // The container is built for the slot selected now. If it is empty, the out-of-memory report
    // was already given.
    const auto bytes =
        std::make_shared<const std::vector<unsigned char>>(mapContainer(false, tr("Upload Map")));
    if (bytes->empty())
        return;
    // The camera pointer is copied by value; Reset waits for the task before it deletes that
    // camera.
    RVCamera* cam = camera;
    startTask(QStringLiteral("Upload Generated Map"), [this, cam, bytes, entry]() {
        // A file-mode slot's entry name is both the device file name and its selector.
        return uploadBuffer(cam, *bytes, entry, entry);
    });
}

// Body of the two buffer uploads, on a pool thread: the camera call and its log line.
bool RVKNUShadingCorrection::uploadBuffer(RVCamera* cam, const std::vector<unsigned char>& bytes,
                                          const QString& fileName, const QString& selector)
{
    // If no call is made, 0 is logged as written.
    long written = 0;
    const bool ok = uploadBytes(cam, bytes, fileName, selector, written);
    emit sendLogMessage(tr("Upload device file %1: %2 bytes written.")
                            .arg(ok ? QString() : tr(" failed"))
                            .arg(written),
                        ok ? LogInfo : LogError);
    return ok;
}

bool RVKNUShadingCorrection::upload_shading_map()
{
    return upload_dopo_map();
}

bool RVKNUShadingCorrection::upload_dopo_map()
{
    // The user-map slot's own camera file name, nuc_usermap<i>.vx3.
    const QString fileName = ui->cmbShadingMapSelector->currentData(kFileNameRole).toString();
    const auto bytes =
        std::make_shared<const std::vector<unsigned char>>(mapContainer(true, tr("Upload Map")));
    if (bytes->empty())
        return false;
    RVCamera* cam = camera;
    return startTask(QStringLiteral("Upload"), [this, cam, bytes, fileName]() {
        // User maps go under the "Userfile" selector.
        return uploadBuffer(cam, *bytes, fileName, QString::fromLatin1(kUserFileSelector));
    });
}

void RVKNUShadingCorrection::on_btnUploadLocalMap_clicked()
{
    if (transferRunning())
        return;
    const QString entry = ui->cmbShadingMapSelector->currentText();
    if (dialogs->question(this, tr("Upload Local Map"),
                          tr("The uploaded map would overwrite the selected map '%1'.\nDo you "
                             "want to proceed?")
                              .arg(entry),
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton)
        != QMessageBox::Yes)
        return;
    // User-map slots upload synchronously through LoadDopoMap, with its own file dialog.
    if (currentSlotIsUserMap()) {
        LoadDopoMap(QString());
        return;
    }
    const QString startFolder = settingText(QStringLiteral("SHCSettingsFileDir"));
    const QString path =
        dialogs->getOpenFileName(this, tr("Upload Local Map"), startFolder, "*.bin");
    if (path.isEmpty())
        return;
    // A null result was already shown and logged by checkedLocalMap.
    const MapBytes bytes = checkedLocalMap(path, false);
    if (!bytes)
        return;
    RVCamera* cam = camera;
    const bool started =
        startTask(QStringLiteral("Upload Local File"), [this, cam, entry, path, bytes]() {
            long written = 0;
            const bool ok = uploadBytes(cam, *bytes, entry, entry, written);
            logLocalUpload(path, ok, written);
            return ok;
        });
    // The folder is remembered only once the task has actually started.
    if (started)
        rememberMapFolder(path);
}

// All three values in one pass: a '%' in the path stays as it is.
void RVKNUShadingCorrection::logLocalUpload(const QString& path, bool ok, long written)
{
    emit sendLogMessage(tr("Upload Local Map '%1'%2: %3 bytes written.")
                            .arg(path, ok ? QString() : tr(" failed"), QString::number(written)),
                        ok ? LogInfo : LogError);
}

bool RVKNUShadingCorrection::LoadDopoMap(QString folder)
{
    QString path;
    if (folder.isEmpty()) {
        // The dialog filter accepts only nuc_usermap*.vx3 files.
        path = dialogs->getOpenFileName(nullptr, tr("Import Map"), shcSettingsFileDir,
                                        "vx3 (nuc_usermap*.vx3)");
        if (path.isEmpty())
            return false;
    } else {
        // A given folder is combined with the slot's own file name.
        path = folder + "//"
            + ui->cmbShadingMapSelector->currentData(kFileNameRole).toString();
    }
    const MapBytes bytes = checkedLocalMap(path, true);
    if (!bytes)
        return false;
    // The selected slot's own camera file, whatever the local file is called: another name
    // would overwrite another slot or leave a stray file on the camera.
    const QString name = ui->cmbShadingMapSelector->currentData(kFileNameRole).toString();
    // The camera is told which user map is meant before its file is written.
    SetUserMap(ui->cmbShadingMapSelector->currentText());

    long written = 0;
    // Progress is measured afresh for this upload.
    transferTotal = 0;
    // The flag turns all transfer buttons off and makes Reset wait, since the blocking call lets
    // events through its modal progress dialog.
    synchronousTransfer = true;
    enableButtons();
    // The upload blocks on the GUI thread, unlike the pool transfers.
    const bool ok =
        uploadBytes(camera, *bytes, name, QString::fromLatin1(kUserFileSelector), written);
    synchronousTransfer = false;
    if (resetPending) {
        // Reset while the upload ran: the camera goes now, and the cut-short upload is not
        // reported.
        resetPending = false;
        Reset();
        return false;
    }
    rememberMapFolder(path);
    logLocalUpload(path, ok, written);
    reportTransfer(QStringLiteral("Upload Local File"), ok);
    return ok;
}

void RVKNUShadingCorrection::on_btnDownloadMapToFile_clicked()
{
    if (transferRunning())
        return;
    const QString entry = ui->cmbShadingMapSelector->currentText();
    QString fileName = entry;
    QString fileSelector = entry;
    const QString startFolder = settingText(QStringLiteral("SHCSettingsFileDir"));
    QString localPath;
    const bool userMap = currentSlotIsUserMap();
    // A user map is saved locally under its camera file name, in a chosen folder.
    if (userMap) {
        fileSelector = QString::fromLatin1(kUserFileSelector);
        const QString folder = dialogs->getExistingDirectory(
            nullptr, tr("Download seelcted user map"), startFolder, QFileDialog::ShowDirsOnly);
        fileName = ui->cmbShadingMapSelector->currentData(kFileNameRole).toString();
        // Cancelling the folder dialog leaves localPath empty, and nothing starts.
        if (!folder.isEmpty())
            localPath = folder + "/" + fileName;
    } else {
        localPath = dialogs->getSaveFileName(this, tr("Download File As"), startFolder,
                                             tr("Bin (*.bin)"));
    }
    if (localPath.isEmpty())
        return;
    // The overwrite question is asked only for user maps, whose name is fixed; the save dialog
    // picks the name for .bin files.
    if (userMap && QFile::exists(localPath)
        && dialogs->question(this, tr("Overwrite File"),
                             tr("The file already exists. Do you want to overwrite it?"),
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
            != QMessageBox::Yes)
        return;

    RVCamera* cam = camera;
    // Everything the task needs is captured by value, so it runs on the pool without reading any
    // widget.
    const auto download = [this, cam, localPath, fileName, fileSelector]() {
        const QByteArray local = QFile::encodeName(localPath);
        const QByteArray name = fileName.toUtf8();
        const QByteArray selector = fileSelector.toUtf8();
        long read = 0;
        QString why;
        // True only once every byte of a non-empty camera file is in the local file (a device
        // has taken them).
        const bool ok = cam->DownloadDeviceFile(local.constData(), name.constData(),
                                                selector.constData(), &read, &why);
        QString line = tr("Download device file %1: %2 bytes written.")
                           .arg(ok ? QStringLiteral("successful") : tr(" failed"))
                           .arg(read);
        // On failure the camera's reason is appended to the log line.
        if (!ok)
            line += QLatin1Char(' ') + why;
        emit sendLogMessage(line, ok ? LogInfo : LogError);
        return ok;
    };
    if (startTask(QStringLiteral("Download"), download))
        rememberMapFolder(localPath);
}

void RVKNUShadingCorrection::finishFileTask()
{
    // A cancelled task, or one that produced no result, counts as failed; the result is read only
    // when there is one.
    const bool ok =
        !watcher.isCanceled() && watcher.future().resultCount() > 0 && watcher.result();
    reportTransfer(watcher.objectName(), ok);
}

void RVKNUShadingCorrection::reportTransfer(const QString& taskName, bool ok)
{
    // A dialog still open is closed, whichever way the task ended.
    if (progressDialog)
        progressDialog->cancel();
    dialogs->information(this, tr("File Access"),
                         ok ? tr("%1 task has been successfully done.").arg(taskName)
                            : tr("%1 Error occurs during File Access.").arg(taskName));
    // Only now is the transfer over: the next one may start.
    poolTransfer = false;
    enableButtons();
    // After a failed local upload, the generated-map upload stays disabled until buttons are
    // evaluated again.
    if (!ok && taskName.contains(QStringLiteral("Upload Local File")))
        ui->btnUploadMapToCam->setEnabled(false);
}

// ---------------------------------------------------------------------------------------------
// Map files

void RVKNUShadingCorrection::on_btnSaveMapToFile_clicked()
{
    bool ok = false;
    QString why;
    if (currentSlotIsUserMap()) {
        // The user-map path picks its own folder and fixes the file name from the slot.
        ok = SaveDopoMap(QString(), &why);
    } else {
        const QString filter = tr("Bin (*%1)").arg(QStringLiteral(".bin"));
        QString name =
            dialogs->getSaveFileName(this, tr("Export Map"), shcSettingsFileDir, filter);
        if (name.isEmpty())
            return;
        // For example, "map" becomes "map.bin", while "map.BIN" is kept as it is.
        if (!name.endsWith(QStringLiteral(".bin"), Qt::CaseInsensitive))
            name += QStringLiteral(".bin");
        ok = SaveMap(name, &why);
    }
    const QString text =
        ok ? tr("Save to file successful!") : withReason(tr("Save to file failed!"), why);
    dialogs->information(this, tr("Save Map"), text);
    emit sendLogMessage(text, ok ? LogInfo : LogError);
}

// The container is built before the file is opened, and the file is replaced only once all of
// it was written: a map that cannot be built or written leaves an existing file as it was.
bool RVKNUShadingCorrection::SaveMap(const QString& path, QString* why)
{
    const std::vector<unsigned char> bytes = mapContainer(false, tr("Save Map"));
    if (bytes.empty())
        return false;
    bool opened = false;
    // saveWholeFile reports separately whether the file could be opened, so that case gets its own
    // log line.
    const bool saved = saveWholeFile(path, reinterpret_cast<const char*>(bytes.data()),
                                     qint64(bytes.size()), &opened, why);
    if (!opened)
        emit sendLogMessage(tr("Save Map: unable to open file '%1'").arg(path), LogError);
    return saved;
}

bool RVKNUShadingCorrection::SaveDopoMap(QString folder, QString* why)
{
    if (folder.isEmpty()) {
        const QString startFolder = settingText(QStringLiteral("SHCSettingsFileDir"));
        folder = dialogs->getExistingDirectory(this, tr("Open Directory"), startFolder,
                                               QFileDialog::ShowDirsOnly
                                                   | QFileDialog::DontResolveSymlinks);
        // Only a folder that was actually chosen replaces the stored one.
        if (!folder.isEmpty())
            storeSetting(QStringLiteral("SHCSettingsFileDir"), folder);
        if (folder.isEmpty())
            return false;
    }
    // The file name is the selected slot's camera file name.
    const QString path =
        folder + "//" + ui->cmbShadingMapSelector->currentData(kFileNameRole).toString();
    const std::vector<unsigned char> bytes = mapContainer(true, tr("Save Map"));
    if (bytes.empty())
        return false;
    // The user-map container byte for byte: header, 0x980 chunk and map chunk.
    const bool ok = saveWholeFile(path, reinterpret_cast<const char*>(bytes.data()),
                                  qint64(bytes.size()), nullptr, why);
    // The folder is remembered even when writing failed.
    rememberMapFolder(path);
    return ok;
}
