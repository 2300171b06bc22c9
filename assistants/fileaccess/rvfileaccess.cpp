/*
 * Drives a panel that lists, downloads, uploads and deletes files on a bound camera, and uploads
 * firmware to it. Init binds a camera and its feature container and fills the selector from the
 * FileSelector entries. updateFiles then reads the list entry by entry through FilenameIndex,
 * Filename and FileSize. Transfers run one at a time on the global thread pool through startTask;
 * taskActive and the disabled controls keep out a second one. When a transfer ends, the watcher
 * calls finishTask, which reads the list again or ends the firmware update. Deletes run on the
 * window's thread, and Reset waits for any running task before it deletes the camera the panel
 * holds.
 */
#include "rvfileaccess.h"

#include "chosenfile.h"
#include "devicefilename.h"
#include "filelistcount.h"
#include "fileselectormode.h"
#include "filesizetext.h"
#include "replaceplan.h"
#include "rvcamera.h"
#include "rvcamerafeature.h"
#include "rvsettings.h"
#include "ui_rvfileaccess.h"
#include "uploadlimit.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QTreeWidget>
#include <QtConcurrent>

namespace {

// Its sub-features fill the selector, and its value is set to the chosen entry.
const char* const kFileSelector = "FileSelector";
// The settings group and key of the remembered local folder.
const QString kDirectoryGroup = QStringLiteral("Directory");
const QString kFolderKey = QStringLiteral("fileAccessFileDir");
// Put on the task watcher while a firmware upload runs; finishTask uses it to tell that task
// apart.
const QString kFirmwareTaskName = QStringLiteral("Firmware Update");

} // namespace

RVKFileAccess::RVKFileAccess(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui_RVKFileAccess)
    , dialogs(new FileAccessDialogs)
{
    // Lets LogType travel in queued connections, because sendLogMessage is also emitted from the
    // pool thread that runs transfers.
    qRegisterMetaType<LogType>("LogType");
    // setupUi also connects the on_… slots by their names, such as
    // on_comboBox_currentIndexChanged.
    ui->setupUi(this);

    QTreeWidget* list = ui->treeWidget;
    // MultiSelection toggles an item on each click, so several files can be picked for download or
    // delete without modifier keys.
    list->setSelectionMode(QAbstractItemView::MultiSelection);
    list->setDragEnabled(false);
    list->setDragDropOverwriteMode(false);
    list->setHeaderLabels({tr("Name"), tr("Size")});
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->headerItem()->setExpanded(true);
    // The context menu is built on each request in prepareMenu.
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list, &QWidget::customContextMenuRequested, this, &RVKFileAccess::prepareMenu);

    // The 0..100 range matches the percent that onProgressBarValueChanged computes.
    ui->fileAccessProgressBar->setRange(0, 100);
    ui->fileAccessProgressBar->setValue(0);
    ui->fileAccessProgressBar->show();

    // One action is reused by every context menu. Its data carries the file name that saveFileAs
    // downloads in list mode.
    saveAsAction = new QAction(QIcon(QStringLiteral(":/Images/res/save.png")), tr("&Save As..."),
                               this);
    saveAsAction->setStatusTip(tr("Save As"));
    connect(saveAsAction, &QAction::triggered, this, &RVKFileAccess::saveFileAs);

    // Every task's end, whether it succeeded or not, comes back to finishTask on this thread.
    connect(&taskWatcher, &QFutureWatcher<bool>::finished, this, &RVKFileAccess::finishTask);
}

RVKFileAccess::~RVKFileAccess()
{
    // Waits for the pool task first, because it may still be using the camera that Reset deletes
    // below.
    cancelAndWaitForTask();
    // Keeps finishTask, which uses ui, from running for a task that ends while the panel is being
    // destroyed.
    disconnect(&taskWatcher, &QFutureWatcher<bool>::finished, this, &RVKFileAccess::finishTask);
    if (camera)
        disconnect(camera, &RVCamera::updateTransferProcess, this,
                   &RVKFileAccess::onProgressBarValueChanged);
    // Reset uses ui, so ui is deleted only after it.
    Reset();
    delete ui;
}

void RVKFileAccess::setDialogs(std::unique_ptr<FileAccessDialogs> newDialogs)
{
    // A null pointer keeps the current dialogs, so dialogs never becomes null.
    if (newDialogs)
        dialogs = std::move(newDialogs);
}

QString RVKFileAccess::currentEntry() const
{
    return ui->comboBox->currentText();
}

// ---------------------------------------------------------------------------------------------
// Binding, modes and the file list

bool RVKFileAccess::Init(RVCamera* newCamera)
{
    if (!newCamera)
        return false;
    // A camera still held goes first, so nothing leaks and the selector starts empty.
    if (camera) {
        if (camera == newCamera)
            camera = nullptr; // bound again: keep the object
        Reset();
    }

    ui->lblCameraName->setText(newCamera->GetCameraName() + "\nFirmware: "
                               + newCamera->GetCameraManufacturerInfo() + "\n");
    // Set before the selector is filled: adding the first item changes the current index, and the
    // slot that runs then already uses the container and reads the list.
    featureContainer = newCamera->features;
    camera = newCamera;
    // Connected again on every bind. The camera's progress reports feed the progress bar.
    connect(camera, &RVCamera::updateTransferProcess, this,
            &RVKFileAccess::onProgressBarValueChanged);
    // A zero total makes the next progress report start a new transfer.
    transferTotal = 0;

    ui->comboBox->addItems(featureContainer ? featureContainer->GetSubFeatures(kFileSelector)
                                            : QStringList());
    // With no entries the caller treats the camera as unsupported, and the camera stays held until
    // Reset.
    if (ui->comboBox->count() == 0)
        return false;

    // The mode widgets are set for whichever entry is current after filling.
    showModeWidgets(fileSelectorMode(currentEntry()) == FileSelectorMode::Firmware);
    // lastDirectory starts at the stored folder, so rememberFolder writes only a folder that
    // differs from it.
    lastDirectory = rememberedFolder();
    updateFiles();
    return true;
}

void RVKFileAccess::on_comboBox_currentIndexChanged(int)
{
    const QString entry = currentEntry();
    // The camera's FileSelector follows the chosen entry before the list is read for it.
    if (featureContainer)
        featureContainer->SetValue(kFileSelector, entry);

    const bool firmware = fileSelectorMode(entry) == FileSelectorMode::Firmware;
    showModeWidgets(firmware);
    // The firmware slot lists nothing.
    if (!firmware)
        updateFiles();
}

// Firmware mode offers only "Upload Firmware"; the other modes the transfer buttons and the list,
// which updateFiles then fits to the entry and its files.
void RVKFileAccess::showModeWidgets(bool firmware)
{
    ui->btnFirwUpgrade->setVisible(firmware);
    ui->btnUpload->setVisible(!firmware);
    ui->btnSave->setEnabled(!firmware);
    ui->btnSave->setVisible(!firmware);
    ui->btnDelete->setEnabled(!firmware);
    ui->btnDelete->setVisible(!firmware);
    ui->lblFileStorage->setVisible(!firmware);
    ui->treeWidget->setVisible(!firmware);
    ui->treeWidget_2->setVisible(!firmware);
}

void RVKFileAccess::updateFiles()
{
    // Undoes what startTask and the firmware upload disabled or showed: the selector, the firmware
    // button, the Save As action, the progress bar and the firmware note.
    ui->lblFirmwareUpdate->hide();
    ui->comboBox->setEnabled(true);
    ui->btnFirwUpgrade->setEnabled(true);
    saveAsAction->setEnabled(true);
    ui->fileAccessProgressBar->hide();
    // Both lists are emptied before the container check, so a panel without a container shows no
    // stale rows.
    ui->treeWidget_2->clear();
    ui->treeWidget->clear();
    ui->lblFileOperation->hide();
    if (!featureContainer)
        return;

    QVariant countValue(0);
    featureContainer->GetValue("FilenameCount", countValue);
    const qint64 reported = countValue.toLongLong();
    // An index the camera cannot select names no file of its own.
    QVariant lowest;
    QVariant highest;
    QVariant step;
    // Indexes run from 0 to the highest, so the highest plus one can be selected; a range up to 9
    // gives 10. Without a readable range, only kMaxListedFiles limits the count.
    const qint64 selectable =
        featureContainer->GetFeatureRange("FilenameIndex", lowest, highest, step)
        ? qMin(highest.toLongLong(), qint64(kMaxListedFiles)) + 1
        : kMaxListedFiles;
    // For example, 25 reported with 10 selectable lists indexes 0 to 9, and a negative report
    // lists nothing.
    const int count = listedFileCount(reported, selectable);
    int listedCount = 0;
    for (int i = 0; i < count; ++i) {
        // A refused index leaves "Filename" at the previous file, and a row without a name of its
        // own would send a download or delete to whatever file the camera names last: neither is
        // listed.
        if (!featureContainer->SetValue("FilenameIndex", i))
            continue;
        QVariant name;
        if (!featureContainer->GetValue("Filename", name) || name.toString().isEmpty())
            continue;
        QVariant size(0);
        featureContainer->GetValue("FileSize", size);
        // The item's parent is the list, which owns it and deletes it on clear().
        auto* item = new QTreeWidgetItem(ui->treeWidget);
        item->setText(0, name.toString());
        item->setText(1, listedSizeText(size.toLongLong()));
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        ++listedCount;
    }
    // Runs only when fewer entries were read than the camera reported. For example, 25 reported,
    // 10 read and 7 named gives the third text.
    if (reported > count) {
        // Says what the list holds: entries that name no file are no rows.
        const QString warning = listedCount == 0
            ? tr("The camera reports %1 files; the list read its first %2 entries, and none of "
                 "them names a file.")
                  .arg(reported)
                  .arg(count)
            : listedCount == 1
            ? tr("The camera reports %1 files; the list read its first %2 entries and shows the "
                 "one file they name.")
                  .arg(reported)
                  .arg(count)
            : tr("The camera reports %1 files; the list read its first %2 entries and shows the "
                 "%3 files they name.")
                  .arg(reported)
                  .arg(count)
                  .arg(listedCount);
        // The list is read again after every change; the same report is told once.
        if (warning != lastCountWarning)
            emit sendLogMessage(warning, LogWarning);
        // Stored even when unchanged. Reset clears it, so a newly bound camera is told again.
        lastCountWarning = warning;
    }

    // With no rows, the list, the header strip and the Save and Delete buttons are hidden; the
    // mode branches below may show some of them again.
    const bool listed = listedCount > 0;
    ui->treeWidget_2->setVisible(listed);
    ui->treeWidget->setVisible(listed);
    ui->btnSave->setVisible(listed);
    ui->btnDelete->setVisible(listed);

    QVariant freeValue(0);
    featureContainer->GetValue("FilesystemFreeSize", freeValue);
    const qint64 freeSize = freeValue.toLongLong();
    // The header strip holds the row count in its first column and the free storage from
    // getFileNameSize in its second.
    ui->treeWidget_2->setHeaderLabels(
        {listedCount == 1 ? tr("1 element") : tr("%1 elements").arg(listedCount),
         tr("Filesystem Free Size (%1 )").arg(getFileNameSize(freeSize))});

    // The mode is read again from the entry now shown.
    const FileSelectorMode mode = fileSelectorMode(currentEntry());
    if (mode == FileSelectorMode::Firmware) {
        ui->btnUpload->hide();
        ui->btnSave->hide();
        ui->btnDelete->hide();
        ui->lblFileStorage->hide();
        ui->treeWidget->hide();
        ui->treeWidget_2->hide();
        ui->btnFirwUpgrade->show();
    } else {
        ui->btnFirwUpgrade->hide();
        ui->btnUpload->show();
        // List mode keeps the Save and Delete visibility that the row count set above; here they
        // are only enabled.
        ui->btnSave->setEnabled(true);
        ui->btnDelete->setEnabled(true);
        ui->lblFileStorage->show();
        ui->treeWidget_2->show();
    }
    // A single-file entry shows only the Download and Upload buttons, because the entry itself
    // names its file.
    if (mode == FileSelectorMode::SingleFile) {
        ui->treeWidget_2->hide();
        ui->treeWidget->hide();
        ui->btnSave->setText(tr("Download File"));
        ui->btnUpload->setText(tr("Upload File"));
        ui->lblFileStorage->hide();
        ui->btnDelete->hide();
        ui->btnSave->show();
        ui->btnUpload->show();
    } else if (mode == FileSelectorMode::List) {
        ui->btnSave->setText(tr("Download Selected Files"));
        ui->btnDelete->setText(tr("Delete Selected Files"));
        ui->btnUpload->setText(tr("Upload Files To Camera"));
    }

    bool present = false;
    // Transfers need the FileSelector feature. If the query fails or the feature is absent, the
    // buttons stay visible but are disabled, with a tooltip saying why.
    if (featureContainer->HasFeature(kFileSelector, present) && present) {
        ui->btnUpload->setEnabled(true);
        ui->btnSave->setEnabled(true);
        ui->btnUpload->setToolTip(QString());
        ui->btnSave->setToolTip(QString());
    } else {
        ui->btnUpload->setEnabled(false);
        ui->btnUpload->setToolTip(tr("Uploading to camera is not available"));
        ui->btnSave->setEnabled(false);
        ui->btnSave->setToolTip(tr("Downloading from camera is not available"));
    }
    ui->treeWidget->resizeColumnToContents(0);
}

QString RVKFileAccess::getFileNameSize(qint64 size)
{
    return freeSizeText(size);
}

void RVKFileAccess::on_btnCloseCamera_clicked()
{
    ui->lblCameraName->clear();
    // The close itself is left to whoever handles cameraCloseRequested.
    emit cameraCloseRequested();
}

bool RVKFileAccess::Reset()
{
    // A running transfer must end before its camera is deleted.
    cancelAndWaitForTask();
    ui->comboBox->clear();
    ui->treeWidget_2->clear();
    ui->treeWidget->clear();
    // The panel owns the camera it was bound to. Init avoids this delete when the same camera is
    // bound again.
    delete camera;
    camera = nullptr;
    // The container came from the camera and is dropped with it. updateFiles and setDeviceReset
    // check it for null.
    featureContainer = nullptr;
    lastCountWarning.clear();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Transfer tasks

void RVKFileAccess::startTask(const std::function<bool()>& body)
{
    // One transfer at a time: a second one would take the watcher from the first, whose end
    // would then go unhandled while it still uses the camera.
    if (taskActive)
        return;
    // Cleared for each task, so a stop asked of the previous task does not end this one at once.
    stopRequested = false;
    transferTotal = 0;
    // The body runs on the pool and must not touch widgets, so the callers hand it copies of the
    // entry, the paths and the folder.
    task = QtConcurrent::run(QThreadPool::globalInstance(), body);
    // Cleared only by finishTask when the watcher reports the end.
    taskActive = true;
    if (taskWatcher.future() != task)
        taskWatcher.setFuture(task);
    // These stay disabled until finishTask enables them again through updateFiles, or, after a
    // firmware upload, as finishFirmwareTask allows.
    ui->btnSave->setEnabled(false);
    ui->btnDelete->setEnabled(false);
    ui->btnUpload->setEnabled(false);
    ui->btnFirwUpgrade->setEnabled(false);
    ui->comboBox->setEnabled(false);
    saveAsAction->setEnabled(false);
}

// A pool task cannot be interrupted inside a camera call: it is told to stop after the current
// file, and waited for before anyone may delete the camera it uses.
void RVKFileAccess::cancelAndWaitForTask()
{
    if (task.isRunning()) {
        // stopRequested is what the transfer bodies check between files.
        stopRequested = true;
        task.cancel();
    }
    // Returns only once the body has ended and no longer uses the camera.
    task.waitForFinished();
}

QString RVKFileAccess::rememberedFolder() const
{
    // An unset key gives an empty string, which the file dialogs get as their start folder.
    return RVKSettings::getInstance()->Get(kDirectoryGroup, kFolderKey, QVariant()).toString();
}

void RVKFileAccess::rememberFolder(const QString& folder)
{
    // Compared with lastDirectory, not with the stored value; saveFileAs writes the setting
    // without updating lastDirectory.
    if (folder == lastDirectory)
        return;
    RVKSettings::getInstance()->Set(kDirectoryGroup, kFolderKey, folder);
    lastDirectory = folder;
}

bool RVKFileAccess::acceptLocalName(const QString& name)
{
    // Checked before a camera name becomes a local path. A refusal is logged, so the user sees why
    // a selected file was left out.
    if (isSafeDeviceFileName(name))
        return true;
    emit sendLogMessage(tr("Camera file name '%1' refused: it is no plain file name.").arg(name),
                        LogError);
    return false;
}

void RVKFileAccess::on_btnUpload_clicked()
{
    // startTask would drop a second transfer; returning here also avoids opening a file dialog for
    // it.
    if (taskActive)
        return;
    ui->fileAccessProgressBar->hide();
    const QString startFolder = rememberedFolder();
    QStringList paths;
    // List mode lets several files be picked; every other mode takes one.
    if (fileSelectorMode(currentEntry()) == FileSelectorMode::List) {
        paths = dialogs->getOpenFileNames(this, tr("Upload Files"), startFolder, QString());
    } else {
        const QString path =
            dialogs->getOpenFileName(this, tr("Upload file"), startFolder, QString());
        if (!path.isEmpty())
            paths << path;
    }
    if (paths.isEmpty())
        return;
    // Copied so that the pool task never reads the selector widget.
    const QString selector = currentEntry();
    startTask([this, paths, selector] { return uploadFiles(paths, selector); });
    // The folder of the first chosen file is remembered.
    rememberFolder(QFileInfo(paths.first()).absolutePath());
}

qint64 RVKFileAccess::uploadLimit(const QString& name, const QString& selector)
{
    // Firmware gets its fixed cap whatever storage the camera reports free.
    if (fileSelectorMode(selector) == FileSelectorMode::Firmware)
        return kMaxFirmwareBytes;
    if (!featureContainer)
        return 0;
    QVariant value;
    // -1 marks a free size the camera did not report.
    const qint64 freeBytes =
        featureContainer->GetValue("FilesystemFreeSize", value) ? value.toLongLong() : -1;
    // The camera file the upload overwrites, selected as the upload selects it.
    qint64 replaced = 0;
    bool named = false;
    // The Filename feature is set only when the camera has it; otherwise the entry alone selects
    // the file. If any step fails, replaced stays 0.
    if (featureContainer->SetValue(kFileSelector, selector)
        && (!featureContainer->HasFeature("Filename", named) || !named
            || featureContainer->SetValue("Filename", name))
        && featureContainer->GetValue("FileSize", value))
        replaced = value.toLongLong();
    return userFileLimit(freeBytes, replaced);
}

bool RVKFileAccess::uploadFiles(const QStringList& paths, const QString& selector)
{
    if (!camera)
        return false;
    const QByteArray selectorName = selector.toUtf8();
    // One log line per file. When the file is not complete, the translated " failed" follows the
    // name.
    const auto uploadLine = [](const QString& name, bool complete, long written) {
        return tr("Upload Local Map '%1'%2: %3 bytes written.")
            .arg(name, complete ? QString() : tr(" failed"), QString::number(written));
    };
    bool allComplete = true;
    for (const QString& path : paths) {
        const QString name = QFileInfo(path).fileName();
        const QByteArray deviceName = name.toUtf8();
        // Read once and without waiting on a pipe or a device: what goes up is what was read,
        // and a file the camera cannot take, or an empty one, never opens, and so never empties,
        // the camera file. It is the local file's fault alone: the next one still goes.
        ChosenFile::Result chosen = ChosenFile::read(path, uploadLimit(name, selector));
        if (!chosen.ok() || chosen.bytes.isEmpty()) {
            emit sendLogMessage(uploadLine(name, false, 0) + QLatin1Char(' ')
                                    + (chosen.ok() ? tr("'%1' is empty.").arg(path)
                                                   : ChosenFile::refusalText(path, chosen)),
                                LogError);
            // A refused or empty local file ends only its own upload, unless a stop was asked for.
            allComplete = false;
            if (stopRequested)
                return false;
            continue;
        }
        // The bytes are copied into the vector that UploadBuffer takes, and the QByteArray is
        // emptied so only that copy is held during the upload.
        std::vector<unsigned char> bytes(chosen.bytes.cbegin(), chosen.bytes.cend());
        chosen.bytes.clear();
        const long size = long(bytes.size());
        long written = 0;
        bool opened = false;
        // `called` is the camera layer's result. `written` and `opened` report how far the upload
        // got; `opened` is read even when the call failed.
        const bool called = camera->UploadBuffer(std::move(bytes), deviceName.constData(),
                                                 selectorName.constData(), &written, &opened);
        // Done only when every byte of the file went through.
        const bool complete = called && written > 0 && written == size;
        QString line = uploadLine(name, complete, written);
        // Opening the camera file for writing already replaced its old content: what a broken
        // transfer leaves there is a truncated file under the full name.
        if (!called && opened)
            line += QLatin1Char(' ')
                + (camera->DeleteDeviceFile(deviceName.constData(), selectorName.constData())
                       ? tr("The incomplete camera file was removed.")
                       : tr("The camera file is incomplete: the camera did not remove it."));
        emit sendLogMessage(line, complete ? LogInfo : LogError);
        allComplete = allComplete && complete;
        // A failed camera call stops the remaining files, unlike a refused local file. A stop
        // request takes effect after the current file.
        if (!called || stopRequested)
            return false;
    }
    return allComplete;
}

void RVKFileAccess::on_btnSave_clicked()
{
    if (taskActive)
        return;
    // Any entry other than a list downloads its one file through the Save As path.
    if (fileSelectorMode(currentEntry()) != FileSelectorMode::List) {
        saveFileAs();
        return;
    }
    const QString folder =
        dialogs->getExistingDirectory(nullptr, tr("Save Files"), rememberedFolder(),
                                      QFileDialog::ShowDirsOnly);
    if (folder.isEmpty())
        return;

    // Names that are not plain file names are logged and dropped before any existence check or
    // question.
    QStringList names;
    for (const QTreeWidgetItem* item : ui->treeWidget->selectedItems())
        if (acceptLocalName(item->text(0)))
            names << item->text(0);

    const QString title = tr("Replace or Skip Files");
    // Maps the dialog's buttons to the plan's answers. Any result other than Yes or NoToAll counts
    // as Cancel.
    const auto askAll = [&](int count) {
        switch (dialogs->warning(this, title,
                                 tr("Destination has %1 files with the same name.\nReplace all "
                                    "files in the destination?\n")
                                     .arg(count),
                                 QMessageBox::Yes | QMessageBox::NoToAll | QMessageBox::Cancel)) {
        case QMessageBox::Yes: return ReplacePlan::Answer::Yes;
        case QMessageBox::NoToAll: return ReplacePlan::Answer::NoToAll;
        default: return ReplacePlan::Answer::Cancel;
        }
    };
    // Any result other than Yes or No counts as Cancel, which ends the questions.
    const auto askOne = [&](const QString& name) {
        switch (dialogs->warning(this, title, tr("Replace the file %1 in the destination").arg(name),
                                 QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
        case QMessageBox::Yes: return ReplacePlan::Answer::Yes;
        case QMessageBox::No: return ReplacePlan::Answer::No;
        default: return ReplacePlan::Answer::Cancel;
        }
    };
    // For example, with a, b and c selected and b and c already in the folder, answering NoToAll,
    // then Yes for b and No for c, downloads a and b.
    const QStringList downloads = ReplacePlan::forFolder(names, folder).downloads(askAll, askOne);
    // When nothing is left to download, no task starts, and so no finishTask refresh follows.
    if (!downloads.isEmpty()) {
        const QString selector = currentEntry();
        startTask([this, downloads, folder, selector] {
            return saveFiles(downloads, folder, selector);
        });
    }
    rememberFolder(QFileInfo(folder).absolutePath());
}

bool RVKFileAccess::saveFiles(const QStringList& names, const QString& folder,
                              const QString& selector)
{
    if (!camera)
        return false;
    const QByteArray selectorName = selector.toUtf8();
    bool allComplete = true;
    for (const QString& name : names) {
        // Checked before each file, so a stop takes effect between downloads.
        if (stopRequested)
            return false;
        // Checked again on the pool thread. A refused name counts as incomplete but does not stop
        // the others.
        if (!acceptLocalName(name)) {
            allComplete = false;
            continue;
        }
        const QString localPath = folder + QLatin1Char('/') + name;
        // encodeName gives the path in the local file system's encoding for the camera layer.
        const QByteArray local = QFile::encodeName(localPath);
        const QByteArray deviceName = name.toUtf8();
        long read = 0;
        QString why;
        // The camera layer replaces a file only with the whole camera file, and says why not.
        if (!camera->DownloadDeviceFile(local.constData(), deviceName.constData(),
                                        selectorName.constData(), &read, &why)) {
            // The reason given by the camera layer is appended to the log line.
            emit sendLogMessage(tr("Download device file '%1' failed.").arg(name)
                                    + QLatin1Char(' ') + why,
                                LogError);
            allComplete = false;
        }
    }
    return allComplete;
}

void RVKFileAccess::prepareMenu(QPoint pos)
{
    // The list stays usable during a transfer; its menu offers a second one, so it waits.
    if (taskActive)
        return;
    QTreeWidget* list = ui->treeWidget;
    // The menu acts on the clicked row alone, so any earlier multi-selection is dropped, even when
    // the click hits no row.
    list->clearSelection();
    QTreeWidgetItem* item = list->itemAt(pos);
    if (!item)
        return;
    item->setSelected(true);
    // saveFileAs reads this name back in list mode.
    saveAsAction->setData(item->text(0));
    QMenu menu(this);
    menu.addAction(saveAsAction);
    // Blocks until the menu closes. A picked Save As runs saveFileAs through the action's
    // triggered signal.
    dialogs->popupMenu(&menu, list->viewport()->mapToGlobal(pos));
}

void RVKFileAccess::saveFileAs()
{
    if (taskActive)
        return;
    const QString remembered = rememberedFolder();
    const QString target =
        dialogs->getSaveFileName(nullptr, tr("Download File As"), remembered, QStringLiteral("*"));
    if (target.isEmpty())
        return;
    const QString targetFolder = QFileInfo(target).absolutePath();
    // The folder of the chosen file is stored when it differs from the one the dialog started in.
    if (targetFolder != remembered)
        RVKSettings::getInstance()->Set(kDirectoryGroup, kFolderKey, targetFolder);

    const QString entry = currentEntry();
    // A single-file entry names its file itself; only the list's menu names one of many.
    const QString deviceName = fileSelectorMode(entry) == FileSelectorMode::List
        ? saveAsAction->data().toString()
        : entry;
    // Every value the task needs is copied into the lambda, so nothing is read from widgets on the
    // pool thread.
    startTask([this, target, deviceName, entry] { return downloadAs(target, deviceName, entry); });
}

bool RVKFileAccess::downloadAs(const QString& localPath, const QString& deviceName,
                               const QString& selector)
{
    if (!camera)
        return false;
    const QByteArray local = QFile::encodeName(localPath);
    const QByteArray name = deviceName.toUtf8();
    const QByteArray selectorName = selector.toUtf8();
    long read = 0;
    QString why;
    // True only once every byte of a non-empty camera file is in the local file.
    const bool ok =
        camera->DownloadDeviceFile(local.constData(), name.constData(), selectorName.constData(),
                                   &read, &why);
    // After a stop request the result is returned without a log line.
    if (stopRequested)
        return ok;
    // The first placeholder takes an untranslated "successful" or the translated " failed", as in
    // "Download device file successful: 2048 bytes written."
    QString line = tr("Download device file %1: %2 bytes written.")
                       .arg(ok ? QStringLiteral("successful") : tr(" failed"), QString::number(read));
    if (!ok)
        line += QLatin1Char(' ') + why;
    emit sendLogMessage(line, ok ? LogInfo : LogError);
    return ok;
}

void RVKFileAccess::on_btnDelete_clicked()
{
    // A delete runs on this thread between the running task's camera calls.
    if (taskActive)
        return;
    ui->btnDelete->setFocus();
    QStringList names;
    for (const QTreeWidgetItem* item : ui->treeWidget->selectedItems())
        names << item->text(0);
    // These stay disabled until updateFiles below reads the list again and enables them as the
    // entry allows.
    ui->btnSave->setEnabled(false);
    ui->btnDelete->setEnabled(false);
    ui->btnUpload->setEnabled(false);
    ui->comboBox->setEnabled(false);

    // With no selection, any answer but Yes, or no bound camera, nothing is deleted, but the list
    // is still read again.
    if (!names.isEmpty()
        && dialogs->warning(this, tr("Delete Files"),
                            names.size() == 1
                                ? tr("Are you sure you want to delete this file?\n")
                                : tr("Are you sure you want to delete the selected files?\n"),
                            QMessageBox::Yes | QMessageBox::No)
            == QMessageBox::Yes
        && camera) {
        const QByteArray selector = currentEntry().toUtf8();
        for (const QString& name : names)
            camera->DeleteDeviceFile(name.toUtf8().constData(), selector.constData());
    }
    // The list read again shows which files remain after the deletes.
    updateFiles();
}

void RVKFileAccess::onProgressBarValueChanged(qlonglong remaining, QString fileName,
                                              QString fileOperation)
{
    ui->fileAccessProgressBar->show();
    ui->lblFileOperation->show();
    // The first report of a transfer sets the total: its remaining count is taken as 100 percent,
    // and the operation and file are named.
    if (transferTotal == 0) {
        ui->lblFileOperation->setText(fileOperation + ": " + fileName);
        transferTotal = remaining;
        ui->fileAccessProgressBar->setValue(0);
        return;
    }
    // For example, a total of 2000 with 500 remaining gives (2000 - 500) * 100 / 2000 = 75.
    const qint64 percent = (transferTotal - remaining) * 100 / transferTotal;
    ui->fileAccessProgressBar->setValue(int(percent));
    // At 100 percent the total is cleared, so the next file's first report starts a new count.
    if (percent > 99)
        transferTotal = 0;
}

void RVKFileAccess::finishTask()
{
    // A new transfer may start from here on.
    taskActive = false;
    // A canceled task, or one that left no result, counts as failed.
    const bool succeeded = !taskWatcher.isCanceled() && taskWatcher.future().resultCount() > 0
        && taskWatcher.result();
    // Only the firmware upload sets this name, and finishFirmwareTask clears it.
    if (taskWatcher.objectName().contains(QLatin1String("Firmware"))) {
        // The firmware upload is the one task that shows the wait cursor.
        QApplication::restoreOverrideCursor();
        finishFirmwareTask(succeeded);
        return;
    }
    updateFiles();
}

// ---------------------------------------------------------------------------------------------
// Firmware

void RVKFileAccess::on_btnFirwUpgrade_clicked()
{
    if (taskActive)
        return;
    ui->fileAccessProgressBar->hide();
    const QString path = dialogs->getOpenFileName(this, tr("Firmware Upgrade"), rememberedFolder(),
                                                  tr("vx3 (*.vx3)"));
    if (path.isEmpty())
        return;
    ui->lblFirmwareUpdate->setText(tr("Firmware update might take more than one minute."));
    ui->lblFirmwareUpdate->show();
    ui->lblFileStorage->hide();
    // Restored in finishTask when the upload ends, whatever its result.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Set before startTask, so the task's end is already marked as firmware when finishTask runs.
    taskWatcher.setObjectName(kFirmwareTaskName);
    // The camera cannot be closed while firmware goes up; finishFirmwareTask enables the button
    // again.
    ui->btnCloseCamera->setEnabled(false);
    const QString selector = currentEntry();
    // Firmware goes through the same upload body as user files, and uploadLimit gives it
    // kMaxFirmwareBytes as its limit.
    startTask([this, path, selector] { return uploadFiles(QStringList{path}, selector); });
    emit cameraFirmwareUpdateStarted(true);
    rememberFolder(QFileInfo(path).absolutePath());
}

void RVKFileAccess::finishFirmwareTask(bool succeeded)
{
    taskWatcher.setObjectName(QString());
    ui->btnCloseCamera->setEnabled(true);
    if (succeeded) {
        dialogs->information(this, tr("Firmware Update"),
                             tr("<p align='center'>Firmware Update successful!<br>The camera will "
                                "be reset to take effect</p>"));
        // After a success the camera is told to reset; the list is read again only after a
        // failure.
        setDeviceReset();
        return;
    }
    // A partial firmware write is a failure: no reset, which could leave a camera that no longer
    // starts.
    dialogs->information(this, tr("Firmware Update"),
                         tr("<p align='center'>Errors occured during firmware update<br>"));
    emit cameraFirmwareUpdateStarted(false);
    // Reading the list again also enables the controls that startTask disabled.
    updateFiles();
}

void RVKFileAccess::setDeviceReset()
{
    // Without a container, or when the camera refuses the command, no reset follows.
    const bool accepted = featureContainer && featureContainer->SetCommand("DeviceReset", 0);
    // The update counts as over either way.
    emit cameraFirmwareUpdateStarted(false);
    // Only an accepted reset releases the camera, because MainWindow answers deviceReset with
    // onResetAssistant.
    if (accepted)
        emit deviceReset();
}
