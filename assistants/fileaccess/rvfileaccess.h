#pragma once

#include "LogType.h"
#include "fileaccessdialogs.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>

class QAction;
class RVCamera;
class RVFeatureContainer;
class Ui_RVKFileAccess;

// The file access assistant's panel: owns the opened camera, lists the device files of the
// selected file selector entry with the free storage, and moves files to and from the camera,
// one background task at a time; in firmware mode it uploads a firmware file and resets the
// camera.
class RVKFileAccess : public QWidget
{
    Q_OBJECT

public:
    explicit RVKFileAccess(QWidget* parent = nullptr);
    ~RVKFileAccess() override;

    // Binds the panel to `camera`; false for a null camera or one without file selector entries.
    // From a non-null camera on, the panel owns it until Reset, whatever the result.
    bool Init(RVCamera* camera);
    // Gives up the camera, after a running task has ended. Always true.
    bool Reset();
    void updateFiles();
    QString getFileNameSize(qint64 size);

    // Task bodies, run on a pool thread with the values taken when the task started. True
    // when every file went through completely.
    bool uploadFiles(const QStringList& paths, const QString& selector);
    bool saveFiles(const QStringList& names, const QString& folder, const QString& selector);

    // Replaces the message boxes, file dialogs and the context menu (tests answer them).
    void setDialogs(std::unique_ptr<FileAccessDialogs> newDialogs);
    // True from the start of a transfer task until its end has been handled; meanwhile no
    // other transfer or delete starts, whichever way it is asked for.
    bool taskRunning() const { return taskActive; }
    // The running (or last) transfer task, for callers that wait for it.
    QFuture<bool> currentTask() const { return task; }

signals:
    void deviceReset();
    void cameraFirmwareUpdateStarted(bool started);
    void cameraCloseRequested();
    void sendLogMessage(QString message, LogType type);

public slots:
    void on_btnSave_clicked();
    void on_btnUpload_clicked();
    void on_comboBox_currentIndexChanged(int index);
    void on_btnDelete_clicked();
    void on_btnFirwUpgrade_clicked();
    void on_btnCloseCamera_clicked();
    void onProgressBarValueChanged(qlonglong remaining, QString fileName, QString fileOperation);
    void finishTask();
    void setDeviceReset();
    void prepareMenu(QPoint pos);
    void saveFileAs();

private:
    QString currentEntry() const;
    void showModeWidgets(bool firmware);
    void startTask(const std::function<bool()>& body);
    void cancelAndWaitForTask();
    void rememberFolder(const QString& folder);
    QString rememberedFolder() const;
    void finishFirmwareTask(bool succeeded);
    // The most bytes a local file may hold to go up as `name` into the entry `selector`.
    qint64 uploadLimit(const QString& name, const QString& selector);
    bool downloadAs(const QString& localPath, const QString& deviceName, const QString& selector);
    // Refuses, with a red log line, a camera file name that cannot serve as a local file name.
    bool acceptLocalName(const QString& name);

    Ui_RVKFileAccess* ui;
    RVFeatureContainer* featureContainer = nullptr;
    RVCamera* camera = nullptr;
    // Each task hands its own result to the watcher: nothing is shared with the worker but
    // the stop request below.
    QFutureWatcher<bool> taskWatcher;
    QFuture<bool> task;
    qint64 transferTotal = 0;
    QString lastDirectory;
    QAction* saveAsAction = nullptr;
    std::unique_ptr<FileAccessDialogs> dialogs;
    bool taskActive = false;
    // The last warning about a file count beyond what the list takes.
    QString lastCountWarning;
    // Set by Reset and the destructor: the running task stops after the current file.
    std::atomic<bool> stopRequested{false};
};
