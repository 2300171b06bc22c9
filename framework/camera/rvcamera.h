#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

#include <KstC/KstC.h>
#include <KstCPP/KstCPP.h>

class RVCameraFeature;

// One camera opened with full access: its features, memory and registers, and its device files.
// Operations answer false (or an empty text) on failure and report nothing themselves.
class RVCamera : public QObject
{
    Q_OBJECT

public:
    explicit RVCamera(KstCPP::CameraPtr camera, QObject* parent = nullptr);
    ~RVCamera() override;

    QString GetCameraName() const;
    QString GetCameraManufacturerInfo() const;
    KstErrorType GetInfo(KstCameraInfo* info) const;
    bool IsBigEndian() const;
    // The sensor's full size: "SensorWidth"/"SensorHeight", else "WidthMax"/"HeightMax", else
    // the largest "Width" and "Height" the camera takes; false when it tells none of these.
    bool GetSensorSize(uint32_t* width, uint32_t* height) const;

    bool Read(unsigned long address, void* buffer, unsigned int* size);
    bool Write(unsigned long address, const void* buffer, unsigned int* size);
    // Registers hold their value in the camera's byte order; these hand out host values.
    bool ReadRegister(unsigned long address, unsigned int* value);
    bool WriteRegister(unsigned long address, unsigned int value);

    void AdjustPacketSize();

    // Device files, moved through the file access buffer in chunks of at most 64 KiB.
    // True only when every byte was written and the camera file closed again. `opened`, when
    // given, tells whether the camera opened its file for writing: from then on the file's old
    // content is gone, whatever the result.
    bool UploadBuffer(std::vector<unsigned char> data, const char* deviceName, const char* selector, long* written,
                      bool* opened = nullptr);
    bool UploadLocalFile(const char* deviceName, const char* localPath, const char* selector, long* written,
                         bool* opened = nullptr);
    // A local file is replaced only when the whole camera file was read, and never by an empty
    // one: an empty camera file is a failure. A device is written as it is, a pipe or a socket
    // refused (RVLocalTarget). `why`, when given, says on failure why and what became of the
    // local target, in a sentence or two for a log line.
    bool DownloadDeviceFile(const char* localPath, const char* deviceName, const char* selector, long* read,
                            QString* why = nullptr);
    bool DeleteDeviceFile(const char* deviceName, const char* selector);
    // Probes the open modes of the selected camera file; true means the mode is refused.
    void GetFileAccessMode(bool* readRefused, bool* writeRefused);

    bool SaveToUserSet();
    bool IsFileAccessSupported() const;
    bool RVRegisterDeviceWrite(const char* name, const unsigned char* data, unsigned int* size,
                               unsigned long address);
    bool AcquireSingleImage(std::shared_ptr<KstCPP::Frame>& frame, unsigned int timeout,
                            KstCPP::FrameAllocationMode mode);

    // The camera's own feature container; owned by this object.
    RVCameraFeature* features = nullptr;

signals:
    void updateTransferProcess(qlonglong remaining, QString fileName, QString fileOperation);

private:
    KstCPP::CameraPtr camera;
    bool bigEndian = true;
};
