#pragma once

#include "LogType.h"
#include "RVKDialogs.h"
#include "chunkcontainer.h"
#include "defectpixelparams.h"
#include "defmatchtable.h"
#include "defpixlist.h"
#include "imageintake.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QListWidget;
class QListWidgetItem;
class QProgressDialog;
class QSettings;
class RVCamera;
class RVFeatureContainer;
class RVKPixmapLabel;
struct TextMapReading;
struct DefPixMapSlot;
class Ui_RVKDefectPixelCorrection;

// The defect pixel assistant's panel: owns the opened camera while it is bound, lists the
// camera's defect maps (file mode: "DefPixMap" camera files; register mode: the entries of
// "DefectPixelCorrection_MapSelect"), keeps the dark and bright image sets, generates and
// classifies the defect list, and moves maps between the camera, the list and files.
class RVKDefectPixelCorrection : public QWidget
{
    Q_OBJECT

public:
    explicit RVKDefectPixelCorrection(QWidget* parent = nullptr);
    ~RVKDefectPixelCorrection() override;

    // Binds the panel to `camera`; false when the camera has no usable defect maps. Either way
    // the panel owns `camera` from here on, until Reset.
    bool Init(RVCamera* camera);
    // Drops the camera (waiting for a running transfer first) and everything derived from it.
    void Reset();
    bool isParamlocked();
    void defpix_reset();

    // Replaces the message boxes and file dialogs (tests answer them without blocking).
    void setDialogs(std::unique_ptr<RVKDialogs> newDialogs);

    // True from the start of a file-mode transfer until its end has been handled (the panel
    // starts no second one meanwhile).
    bool transferRunning() const;
    // The running (or last) transfer task, for callers that wait for it.
    QFuture<bool> transferFuture() const { return task; }

    // The generated defect list (the first defectCount() entries of defectList()).
    const t_defpix* defectList() const { return defects.get(); }
    unsigned defectCountValue() const { return defectCount; }
    bool isRegisterMode() const { return registerMode; }
    unsigned mapRevision() const { return revision; }

    // Defect list operations (the list capacity is maxDefects).
    bool defpix_avail(t_defpix* list, unsigned count, unsigned x, unsigned y);
    bool defpix_add(t_defpix* list, unsigned x, unsigned y, unsigned type, unsigned& count);
    bool create_defpix_map();
    bool create_defpix_map_color();

    // Classification by the DefMatch table.
    void setupDefMatchSettings(QSettings* settings);
    int match(int pattern[5][5]);
    void conv_defpix_map_vorl(t_defpix* list, unsigned count);

    // Register mode.
    bool GetRegValue(unsigned address, unsigned* value);
    bool SetRegValue(unsigned address, unsigned value);
    bool getSelectedDefectPixelCorrectionMap(QVariant& index);
    bool getPixelsCorrectionMapSize(QVariant& size);
    bool getMaximalPixelsCorrectionMapSize(QVariant& size);
    bool clearDefectPixelCorrectionMap(const QVariant& index);
    void setPixelsCorrectionControlEnable(bool on);
    bool getMapCoordinate(const QVariant& index, QVariant& x, QVariant& y);
    bool setMapCoordinate(const QVariant& index, const QVariant& x, const QVariant& y);
    // `uploaded` (optional) is set to the number of entries written when the upload succeeds.
    bool uploadMap_RegisterAccess(t_defpix* list, unsigned count, unsigned* uploaded = nullptr);
    bool upload_defpix_map_genicam(t_defpix* list, unsigned count, unsigned* uploaded = nullptr);
    bool Gen_download_defpix_map(t_defpix* list, unsigned& count);

    // Map files: text maps in register mode, sealed containers in file mode.
    // `reading` (optional) counts what the text map held beyond the list.
    bool LoadMap(t_defpix* list, unsigned& count, TextMapReading* reading = nullptr);
    // A local file that could not be written returns false with `why` (where given) naming it
    // and the reason; a cancelled dialog returns true.
    bool SaveMap(t_defpix* list, unsigned count, QString* why = nullptr);
    std::vector<unsigned char> buildDefPixContainerBuffer(unsigned revision,
                                                          vx3_chunk_id_t chunkId,
                                                          unsigned long count,
                                                          const t_defpix* list, unsigned width,
                                                          unsigned pixelCount);

    // Item data roles of the map selector (file mode).
    static constexpr int kReadRefusedRole = Qt::UserRole + 1;
    static constexpr int kWriteRefusedRole = Qt::UserRole + 2;
    static constexpr int kChunkIdRole = Qt::UserRole + 3;

signals:
    void actionViewerUpdateProcessBar(bool done, int percent);
    void cameraCloseRequested();
    void sendLogMessage(QString message, LogType type);

public slots:
    void on_listDarkImagePath_itemPressed(QListWidgetItem* item);
    void on_listBrightImagePath_itemPressed(QListWidgetItem* item);
    void on_btnAddBrightImage_clicked();
    void on_btnDeleteBrightImage_clicked();
    void on_btnAddDarkImage_clicked();
    void on_btnDeleteDarkImage_clicked();
    void on_btnGenerateMap_clicked();
    void on_btnUploadMapToCam_clicked();
    void on_btnSaveMapToFile_clicked();
    void on_btnDownloadMapToFile_clicked();
    void on_btnUploadLocalMap_clicked();
    void enableButtons();
    void on_txtRelativeThreshold_editingFinished();
    void on_txtAbsoluteThreshold_editingFinished();
    void on_btnCloseCamera_clicked();
    void finishFileTask();
    void progressBar_valueChanged(qlonglong remaining, QString fileName, QString fileOperation);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    struct ImageSet
    {
        DefectPixelParams& params;
        QListWidget* list;
        RVKPixmapLabel* label;
    };
    ImageSet imageSet(int kind);

    // Image inputs.
    void _addSelectedFiles(int kind);
    bool loadImagefromFile(const QString& path, int kind, uint64_t* fingerprint = nullptr);
    void _deleteSelectedFiles(int kind);
    bool deleteImagefromParams(const QString& path, int kind, uint64_t fingerprint);
    void rebuildImageSet(int kind);
    void onDeleteClicked(int kind);
    void onThresholdEdited(int kind);

    bool newDefectList();

    // Register-mode transfers behind the map buttons.
    bool readRegisterInto(unsigned address, QVariant& target);
    bool reportFailure(const QString& title, const QString& box, const QString& line);
    bool selectRegisterMap(const QString& entry);
    void uploadGeneratedRegisterMap();
    void uploadLocalRegisterMap();
    void downloadRegisterMap();
    std::unique_ptr<t_defpix[]> newList() const;
    QSize sensorSize() const;

    bool confirmOverwrite(const QString& title, const QString& question);
    // A file that could not be loaded for want of memory: a box and an error line.
    void reportLoadOutOfMemory(const QString& title, const QString& path);
    unsigned mapCapacity();
    DefPixMapSlot selectedMapSlot();
    bool readMapForSelectedFile(const QString& path, std::vector<unsigned char>& bytes);

    // File-mode transfers behind the map buttons.
    void initTranferProgress();
    bool startTask(const QString& name, const std::function<bool(RVCamera*)>& body);
    bool saveContainerFile(QString* why);
    bool saveTextMap(const t_defpix* list, unsigned count, QString* why);
    void rememberMapFolder(const QString& localPath);
    // The log keeps every saved map, as the box keeps every failed one.
    void reportMapSaved(const QString& path);
    QString mapFolderSetting() const;

    Ui_RVKDefectPixelCorrection* ui;
    RVCamera* camera = nullptr;
    RVFeatureContainer* featureContainer = nullptr;
    uint32_t imageWidth = 0;
    uint32_t imageHeight = 0;
    uint32_t pixelCount = 0;
    uint32_t maxDefects = 10000;
    uint32_t defectCount = 0;
    // Defect pixels the last generation found beyond the camera's map size.
    uint32_t defectsLeftOut = 0;
    std::unique_ptr<t_defpix[]> defects;
    DefectPixelParams darkParams;
    DefectPixelParams brightParams;
    bool bigEndian = true;
    bool registerMode = false;
    uint32_t revision = 3;
    bool mapSelectable = false;
    vx3_chunk_id_t chunkId = 4096;
    QString saveImageDir;
    QString pdcSettingsDir;
    bool isColor = false;
    DefMatchTable defMatch;
    QFuture<bool> task;
    QFutureWatcher<bool> taskWatcher;
    // From the start of a transfer until its end has been handled: the task ends on its pool
    // thread before the watcher tells this thread, and a second task started in between would
    // take the watcher from the first, whose end would never be handled.
    bool transferActive = false;
    uint32_t transferTotal = 0;
    QProgressDialog* progressDialog = nullptr;
    std::unique_ptr<RVKDialogs> dialogs;
};
