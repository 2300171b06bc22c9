#pragma once

#include "LogType.h"
#include "imageintake.h"
#include "nucdialogs.h"
#include "nushadingparams.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QImage>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QListWidget;
class QListWidgetItem;
class QProgressDialog;
class RVCamera;
class RVFeatureContainer;
class RVKPixmapLabel;
class Ui_RVKNUShadingCorrection;

// The NUC assistant's panel: owns the opened camera while it is under correction, lists the
// camera's map slots (file mode: "ShadingMap" file entries; user-map mode: "NucUserMap"
// entries), keeps the dark and bright image sets, generates the offset/gain map, and moves maps
// to and from the camera and to files.
class RVKNUShadingCorrection : public QWidget
{
    Q_OBJECT

public:
    explicit RVKNUShadingCorrection(QWidget* parent = nullptr);
    ~RVKNUShadingCorrection() override;

    // Binds the panel to `camera`; false when the camera is not supported. Either way the
    // panel owns `camera` from here on, until Reset.
    bool Init(RVCamera* camera);
    // Drops the camera (waiting for a running transfer first) and everything derived from it.
    void Reset();
    bool isParamlocked();
    void SetUserMap(const QString& entryName);

    // Fills `words` (room for the bright set's width * height) from the two maps.
    void getBinMap(uint16_t* words) const;

    // Replaces the message boxes and file dialogs (tests answer them without blocking).
    void setDialogs(std::unique_ptr<NUCDialogs> newDialogs);

    // True from the start of a map transfer until its end has been handled (the panel starts
    // no second one meanwhile).
    bool transferRunning() const;
    // The running (or last) transfer task, for callers that wait for it.
    QFuture<bool> transferFuture() const { return future; }

    // Item data roles of the map selector.
    static constexpr int kFileNameRole = Qt::UserRole;
    static constexpr int kReadRefusedRole = Qt::UserRole + 1;
    static constexpr int kWriteRefusedRole = Qt::UserRole + 2;
    static constexpr int kChunkIdRole = Qt::UserRole + 3;

signals:
    void cameraCloseRequested();
    void sendLogMessage(QString message, LogType type);

public slots:
    void enableButtons();
    void progressBar_valueChanged(qlonglong remaining, QString fileName, QString fileOperation);
    void finishFileTask();

private slots:
    void on_listDarkImagePath_itemPressed(QListWidgetItem* item);
    void on_listBrightImagePath_itemPressed(QListWidgetItem* item);
    void on_Reset_clicked();
    void on_TargetOffsetEdit_editingFinished();
    void on_TargetGainEdit_editingFinished();
    void on_btnCloseCamera_clicked();
    void on_btnAddDarkImage_clicked();
    void on_btnAddBrightImage_clicked();
    void on_btnDeleteDarkImage_clicked();
    void on_btnDeleteBrightImage_clicked();
    void on_btnGenerateMap_clicked();
    void on_btnUploadMapToCam_clicked();
    void on_btnUploadLocalMap_clicked();
    void on_btnDownloadMapToFile_clicked();
    void on_btnSaveMapToFile_clicked();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    struct ImageSet
    {
        NUShadingParams& params;
        QListWidget* list;
        RVKPixmapLabel* label;
    };
    ImageSet imageSet(int imageType);

    // Image lists and map generation.
    void _addSelectedFiles(int imageType);
    bool loadImagefromFile(const QString& fileName, int imageType,
                           uint64_t* fingerprint = nullptr);
    void _deleteSelectedFiles(int imageType);
    bool deleteImagefromParams(const QString& fileName, int imageType, uint64_t fingerprint);
    void rebuildImageSet(int imageType);
    void onDeleteClicked(int imageType);
    bool create_shading_map();
    bool create_shading_map16();
    bool createShadingMap(bool sixteen);
    void generationMessage(const QString& text, LogType type, bool critical = false);

    // Map transfers.
    void initTranferProgress();
    void progressBarValueChanged(bool finished, int value);
    bool upload_dopo_map();
    bool upload_shading_map();
    bool LoadDopoMap(QString folder);
    // False, with nothing started, when no camera is held or a transfer is under way.
    bool startTask(const QString& name, const std::function<bool()>& task);
    bool uploadBuffer(RVCamera* cam, const std::vector<unsigned char>& bytes,
                      const QString& fileName, const QString& selector);
    void reportTransfer(const QString& taskName, bool ok);
    void logLocalUpload(const QString& path, bool ok, long written);
    void rememberMapFolder(const QString& localPath);
    bool fitsSensor(uint32_t width, uint32_t height, const QString& title);
    using MapBytes = std::shared_ptr<const std::vector<unsigned char>>;
    MapBytes checkedLocalMap(const QString& path, bool userMap);
    // The generated map's words; false when memory is short for them.
    bool encodedMap(std::vector<uint16_t>& words) const;
    // The generated map in the container a slot takes (a user map, or a map file under the
    // selected slot's chunk id); empty, with the failure shown and logged, when memory is
    // short for it.
    std::vector<unsigned char> mapContainer(bool userMap, const QString& title);
    void reportOutOfMemory(const QString& title, const QString& what);
    // The chunk id the selected map file slot takes (the default id for a user-map slot).
    uint32_t slotChunkId() const;

    // Map files. A file that could not be written gives false, and `why` (where given) names it
    // and the reason.
    bool SaveMap(const QString& path, QString* why = nullptr);
    bool SaveDopoMap(QString folder, QString* why = nullptr);

    bool generatedMapExists() const;
    bool currentSlotIsUserMap() const;
    float targetGain() const;
    uint16_t targetOffset() const;

    Ui_RVKNUShadingCorrection* ui;
    RVFeatureContainer* features = nullptr;
    RVCamera* camera = nullptr;
    uint32_t imageWidth = 0;
    uint32_t imageHeight = 0;
    NUShadingParams darkParams;
    NUShadingParams brightParams;
    bool noShadingMapEntries = false;
    QString saveImageDir;
    QString shcSettingsFileDir;
    int bitDepth = 16;
    bool userMapMode = false;
    int transferTotal = 0;
    bool mapSelectorReady = false;
    QProgressDialog* progressDialog = nullptr;
    QFuture<bool> future;
    QFutureWatcher<bool> watcher;
    // From the start of a pool transfer until its end has been handled: the task ends on its
    // pool thread before the watcher tells this thread, and a second task started in between
    // would take the watcher from the first, whose end would never be handled.
    bool poolTransfer = false;
    bool synchronousTransfer = false; // the local user-map upload is running
    bool resetPending = false;        // a reset arrived while it ran
    std::unique_ptr<NUCDialogs> dialogs;
};
