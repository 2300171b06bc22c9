/*
 * Drives one camera through its feature container: register reads and writes with byte-order
 * conversion, a sensor-size lookup, and file transfers to and from the camera. Every transfer
 * keeps the same order: select the file and open mode, run Open, then for each chunk set
 * FileAccessOffset (and FileAccessLength for a shorter last chunk) and move FileAccessBuffer with
 * a Read or Write operation, and finally run Close. Chunks are at most 0x10000 bytes. Progress
 * goes out through updateTransferProcess as the number of bytes still remaining. The constructor
 * fixes the byte order from the transport layer type and adjusts the GigE Vision packet size once.
 */
#include "rvcamera.h"

#include "rvcamerafeature.h"
#include "rvlocaltarget.h"

#include <QFile>
#include <QtEndian>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace {

// No more than this moves per Read or Write operation. A smaller file goes as a single chunk of
// its own size.
constexpr long long kChunkSize = 0x10000;
constexpr unsigned long kOpenForReadTimeoutMs = 2000;
constexpr unsigned long kChunkTimeoutMs = 2000;
constexpr unsigned long kCloseTimeoutMs = 180 * 1000;
constexpr unsigned long kPacketSizeTimeoutMs = 5000;
constexpr KstTransportLayerType kGigEVision = 1;
constexpr KstTransportLayerType kUsb3Vision = 7;

const char* const kFileSelector = "FileSelector";
const char* const kFilename = "Filename";
const char* const kFileOpenMode = "FileOpenMode";
const char* const kFileOperationSelector = "FileOperationSelector";
const char* const kFileOperationExecute = "FileOperationExecute";
const char* const kFileAccessOffset = "FileAccessOffset";
const char* const kFileAccessLength = "FileAccessLength";
const char* const kFileAccessBuffer = "FileAccessBuffer";
const char* const kFileSize = "FileSize";
const char* const kFileOperationResult = "FileOperationResult";

// Enumeration entries are handed to the container as strings.
QVariant entry(const char* name)
{
    return QVariant(QString::fromLatin1(name));
}

// A failed query counts as not writable.
bool isWritable(RVFeatureContainer& features, const char* name)
{
    bool writable = false;
    return features.IsWritable(name, writable) && writable;
}

// Selects the camera file and, where the camera names files, its name; then sets the open mode.
bool selectFile(RVFeatureContainer& features, const char* selector, const char* deviceName, const char* mode)
{
    if (!features.SetValue(kFileSelector, QString::fromUtf8(selector)))
        return false;
    bool hasFilename = false;
    // A camera without a Filename feature skips it. Only a failed set on a camera that has the
    // feature stops the selection.
    if (features.HasFeature(kFilename, hasFilename) && hasFilename &&
        !features.SetValue(kFilename, QString::fromUtf8(deviceName)))
        return false;
    return features.SetValue(kFileOpenMode, entry(mode));
}

bool runOperation(RVFeatureContainer& features, const char* operation, unsigned long timeoutMs)
{
    // The command runs only if the selector accepted the operation.
    return features.SetValue(kFileOperationSelector, entry(operation)) &&
           features.SetCommand(kFileOperationExecute, timeoutMs);
}

} // namespace

RVCamera::RVCamera(KstCPP::CameraPtr camera, QObject* parent)
    : QObject(parent)
    , features(new RVCameraFeature(camera))
    , camera(camera)
    , bigEndian(true)
{
    // Cameras are big-endian unless they report USB3 Vision, and a failed query keeps big-endian.
    KstTransportLayerType type = 0;
    if (camera && camera->GetInterfaceType(type) == 0)
        bigEndian = type != kUsb3Vision;
    AdjustPacketSize();
}

RVCamera::~RVCamera()
{
    // The camera is closed before the feature container is deleted, and the Close result is
    // ignored.
    if (camera)
        camera->Close();
    delete features;
    camera.reset();
}

QString RVCamera::GetCameraName() const
{
    QString name;
    KstCameraInfo info;
    // A nonzero GetInfo result or a null name gives an empty name.
    std::memset(&info, 0, sizeof(info));
    if (GetInfo(&info) == 0 && info.cameraName)
        name = QString::fromUtf8(info.cameraName);
    return name;
}

QString RVCamera::GetCameraManufacturerInfo() const
{
    QVariant value;
    if (features && features->GetValue("DeviceManufacturerInfo", value))
        return value.toString();
    return QString();
}

KstErrorType RVCamera::GetInfo(KstCameraInfo* info) const
{
    if (!info)
        return KstErrorBadParameter;
    std::memset(info, 0, sizeof(KstCameraInfo));
    std::string plainId;
    // With no camera, or when the ID cannot be read, the query runs with an empty ID.
    if (!camera || camera->GetID(plainId, false) != 0)
        plainId.clear();
    return KstCameraInfoQuery(plainId.c_str(), info, sizeof(KstCameraInfo));
}

bool RVCamera::IsBigEndian() const
{
    return bigEndian;
}

bool RVCamera::GetSensorSize(uint32_t* width, uint32_t* height) const
{
    if (!width || !height || !features)
        return false;
    // Both values must lie in 1..UINT32_MAX or neither output is written. For example, a width of
    // 0 leaves both untouched and the next source is tried.
    const auto take = [width, height](const QVariant& x, const QVariant& y) {
        const qlonglong wide = x.toLongLong();
        const qlonglong high = y.toLongLong();
        if (wide <= 0 || high <= 0 || wide > UINT32_MAX || high > UINT32_MAX)
            return false;
        *width = uint32_t(wide);
        *height = uint32_t(high);
        return true;
    };
    const auto values = [this, &take](const char* widthName, const char* heightName) {
        QVariant x;
        QVariant y;
        return features->GetValue(widthName, x) && features->GetValue(heightName, y) && take(x, y);
    };
    // Every camera has "Width" and "Height": what they take at most is the whole sensor.
    const auto maxima = [this, &take]() {
        QVariant minimum;
        QVariant x;
        QVariant y;
        QVariant increment;
        return features->GetFeatureRange("Width", minimum, x, increment)
            && features->GetFeatureRange("Height", minimum, y, increment) && take(x, y);
    };
    // The sources are tried in this order, and the first that yields both values wins.
    return values("SensorWidth", "SensorHeight") || values("WidthMax", "HeightMax") || maxima();
}

bool RVCamera::Read(unsigned long address, void* buffer, unsigned int* size)
{
    if (!buffer || !size || *size == 0 || !camera)
        return false;
    // Data is read into a zeroed scratch buffer and copied out only when ReadMemory returns 0, so
    // a failed read leaves the caller's buffer untouched.
    std::unique_ptr<unsigned char[]> temporary(new (std::nothrow) unsigned char[*size]());
    if (!temporary)
        return false;
    uint32_t count = 0;
    if (camera->ReadMemory(address, temporary.get(), *size, count) != 0)
        return false;
    std::memcpy(buffer, temporary.get(), *size);
    return true;
}

bool RVCamera::Write(unsigned long address, const void* buffer, unsigned int* size)
{
    if (!buffer || !size || *size == 0 || !camera)
        return false;
    std::unique_ptr<unsigned char[]> temporary(new (std::nothrow) unsigned char[*size]);
    if (!temporary)
        return false;
    std::memcpy(temporary.get(), buffer, *size);
    uint32_t count = 0;
    return camera->WriteMemory(address, temporary.get(), *size, count) == 0;
}

bool RVCamera::ReadRegister(unsigned long address, unsigned int* value)
{
    if (!value)
        return false;
    // Reads sizeof(unsigned int) bytes through Read.
    unsigned int size = sizeof(unsigned int);
    if (!Read(address, value, &size))
        return false;
    // qbswap always reverses the bytes. For example, 0x78563412 as read becomes 0x12345678.
    if (bigEndian)
        *value = qbswap(*value);
    return true;
}

bool RVCamera::WriteRegister(unsigned long address, unsigned int value)
{
    // The value is swapped before writing, matching ReadRegister.
    if (bigEndian)
        value = qbswap(value);
    unsigned int size = sizeof(unsigned int);
    return Write(address, &value, &size);
}

void RVCamera::AdjustPacketSize()
{
    KstTransportLayerType type = 0;
    // Only GigE Vision cameras are adjusted.
    if (!camera || camera->GetInterfaceType(type) != 0 || type != kGigEVision)
        return;
    uint32_t count = 0;
    // The streams come in two calls: the first gives the count, the second fills the vector. Only
    // the first stream is adjusted.
    if (camera->GetStreams(nullptr, count) != 0 || count == 0)
        return;
    std::vector<KstCPP::StreamPtr> streams(count);
    if (camera->GetStreams(streams.data(), count) != 0 || count == 0 || !streams.front())
        return;
    RVFeatureContainer stream(streams.front());
    QVariant protocol;
    // TCP streams are left alone. A stream with no readable protocol is still adjusted, and the
    // command result is ignored.
    if (stream.GetValue("GVSPProtocol", protocol) && protocol.toString() == QLatin1String("TCP"))
        return;
    stream.SetCommand("GVSPAdjustPacketSize", kPacketSizeTimeoutMs);
}

bool RVCamera::UploadBuffer(std::vector<unsigned char> data, const char* deviceName, const char* selector,
                            long* written, bool* opened)
{
    // *opened stays false until the camera file is open, so callers can tell whether a failure
    // came before or after Open.
    if (opened)
        *opened = false;
    if (!written || data.empty() || !features)
        return false;
    RVFeatureContainer& f = *features;
    if (!selectFile(f, selector, deviceName, "Write") || !runOperation(f, "Open", 0))
        return false;
    if (opened)
        *opened = true;

    const long long total = static_cast<long long>(data.size());
    // For example, 150000 bytes go as chunks of 65536, 65536 and 18928.
    const long long chunk = std::min(total, kChunkSize);
    const bool lengthWritable = isWritable(f, kFileAccessLength);
    // The camera says how many bytes of each chunk it took; a stale "FileAccessLength" (its
    // writability unknown) makes it take fewer than were handed over.
    bool hasResult = false;
    const bool reportsTaken = f.HasFeature(kFileOperationResult, hasResult) && hasResult;
    long long offset = 0;
    // A FileAccessLength that cannot be written is left as the camera has it. If setting it fails,
    // no chunk is sent, but Close still runs.
    bool lengthSet = !lengthWritable || f.SetValue(kFileAccessLength, qlonglong(chunk));
    if (lengthSet) {
        std::vector<unsigned char> buffer;
        buffer.reserve(size_t(chunk));
        long long remaining = total;
        while (remaining > 0) {
            const long long n = std::min(chunk, remaining);
            if (!f.SetValue(kFileAccessOffset, qlonglong(offset)))
                break;
            // Only the last, shorter chunk needs its own length.
            if (n < chunk && lengthWritable && !f.SetValue(kFileAccessLength, qlonglong(n)))
                break;
            buffer.assign(data.begin() + offset, data.begin() + offset + n);
            if (!f.SetRegisterValue(kFileAccessBuffer, buffer, int(n)) || !runOperation(f, "Write", kChunkTimeoutMs))
                break;
            long long took = n;
            if (reportsTaken) {
                QVariant taken;
                if (!f.GetValue(kFileOperationResult, taken))
                    break;
                // The reported count is held to 0..n. A report of 40000 out of 65536 advances
                // offset by 40000 and ends the loop, so the result is false.
                took = std::min(std::max(taken.toLongLong(), 0LL), n);
            }
            if (took < n) {
                offset += took;
                break;
            }
            remaining -= n;
            // The check is made after subtracting. With 150000 bytes, 84464 is emitted after the
            // first chunk, nothing after the second, and the 0 comes after Close.
            if (remaining > n)
                emit updateTransferProcess(remaining, QString::fromUtf8(deviceName), QStringLiteral("Write"));
            offset += n;
        }
    }

    // Close runs even after a broken loop. If it fails, *written is not set.
    if (!runOperation(f, "Close", kCloseTimeoutMs))
        return false;
    emit updateTransferProcess(0, QString::fromUtf8(deviceName), QStringLiteral("Write"));
    *written = long(offset);
    // A broken transfer is no success, even though the camera file was closed cleanly.
    return offset == total;
}

bool RVCamera::UploadLocalFile(const char* deviceName, const char* localPath, const char* selector, long* written,
                               bool* opened)
{
    if (opened)
        *opened = false;
    if (!deviceName || !localPath || !written)
        return false;
    *written = 0;
    FILE* file = std::fopen(localPath, "rb");
    if (!file)
        return false;
    long size = -1;
    // The size comes from seeking to the end, and the whole file is read into memory.
    if (std::fseek(file, 0, SEEK_END) != 0 || (size = std::ftell(file)) < 0 || std::fseek(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        return false;
    }
    std::vector<unsigned char> bytes;
    try {
        bytes.resize(size_t(size));
    } catch (const std::bad_alloc&) {
        std::fclose(file);
        return false;
    }
    // An empty file reads nothing here and is then refused by UploadBuffer, which rejects empty
    // data.
    const size_t got = size > 0 ? std::fread(bytes.data(), 1, bytes.size(), file) : 0;
    std::fclose(file);
    if (got != bytes.size())
        return false;
    return UploadBuffer(std::move(bytes), deviceName, selector, written, opened);
}

bool RVCamera::DownloadDeviceFile(const char* localPath, const char* deviceName, const char* selector, long* read,
                                  QString* why)
{
    if (why)
        why->clear();
    if (!localPath || !deviceName || !selector || !read || !features)
        return false;
    *read = 0;
    // A file is written beside the target and renamed over it only when the whole camera file
    // arrived, so a failed download never destroys an earlier file.
    RVLocalTarget local(QFile::decodeName(localPath));
    const auto refuse = [&](const QString& cause) {
        if (why)
            *why = cause + QLatin1Char(' ') + local.outcomeText();
        return false;
    };
    // No camera operation starts unless the local target opened.
    if (!local.open())
        return refuse(local.faultText());

    RVFeatureContainer& f = *features;
    if (!selectFile(f, selector, deviceName, "Read") || !runOperation(f, "Open", kOpenForReadTimeoutMs))
        return refuse(tr("The camera did not open its file for reading."));

    // After Open, every failure closes the camera file and discards the local target before
    // reporting.
    const auto fail = [&](const QString& cause) {
        runOperation(f, "Close", kCloseTimeoutMs);
        local.cancel();
        return refuse(cause);
    };
    const QString unread = tr("The camera file could not be read.");

    QVariant sizeValue;
    if (!f.GetValue(kFileSize, sizeValue))
        return fail(unread);
    const long long size = sizeValue.toLongLong();
    if (size < 0)
        return fail(unread);
    // Nothing to keep: an earlier local file stays rather than being emptied.
    if (size == 0)
        return fail(tr("The camera file is empty."));

    const long long chunk = std::min(size, kChunkSize);
    const bool lengthWritable = isWritable(f, kFileAccessLength);
    // The full chunk length is set once, and only the last chunk changes it.
    if (lengthWritable && !f.SetValue(kFileAccessLength, qlonglong(chunk)))
        return fail(unread);

    const QString name = QString::fromUtf8(deviceName);
    std::vector<unsigned char> buffer;
    long long offset = 0;
    long long remaining = size;
    while (remaining > 0) {
        const long long n = std::min(chunk, remaining);
        if (!f.SetValue(kFileAccessOffset, qlonglong(offset)))
            return fail(unread);
        if (n != chunk && lengthWritable && !f.SetValue(kFileAccessLength, qlonglong(n)))
            return fail(unread);
        if (!runOperation(f, "Read", kChunkTimeoutMs) || !f.GetRegisterValue(kFileAccessBuffer, buffer, int(n)))
            return fail(unread);
        // A short value would leave a hole in the file; never read past what arrived.
        if (static_cast<long long>(buffer.size()) < n)
            return fail(unread);
        if (!local.write(reinterpret_cast<const char*>(buffer.data()), n))
            return fail(local.faultText());
        remaining -= n;
        offset += n;
        *read += long(n);
        // Progress is emitted after every chunk, unlike uploads.
        emit updateTransferProcess(remaining, name, QStringLiteral("Read"));
    }

    // A failed Close still discards everything downloaded.
    if (!runOperation(f, "Close", kCloseTimeoutMs))
        return fail(tr("The camera did not close its file."));
    // This failure comes after the camera file is closed, so only refuse runs.
    if (!local.commit())
        return refuse(local.faultText());
    emit updateTransferProcess(0, name, QStringLiteral("Read"));
    return true;
}

bool RVCamera::DeleteDeviceFile(const char* deviceName, const char* selector)
{
    if (!features)
        return false;
    RVFeatureContainer& f = *features;
    // Unlike selectFile, this sets Filename without checking that the feature exists. Delete runs
    // with timeout 0.
    return f.SetValue(kFileSelector, QString::fromUtf8(selector)) &&
           f.SetValue(kFilename, QString::fromUtf8(deviceName)) && f.SetValue(kFileOpenMode, entry("Write")) &&
           f.SetValue(kFileOperationSelector, entry("Delete")) && f.SetCommand(kFileOperationExecute, 0);
}

void RVCamera::GetFileAccessMode(bool* readRefused, bool* writeRefused)
{
    if (!readRefused || !writeRefused)
        return;
    *readRefused = false;
    *writeRefused = false;
    QVariant selected;
    // Without a readable FileSelector, both outputs stay false, meaning nothing is refused.
    if (!features || !features->GetValue(kFileSelector, selected))
        return;
    // All three modes are tried in turn, and each successful set leaves that mode selected on the
    // camera.
    const bool canRead = features->SetValue(kFileOpenMode, entry("Read"));
    const bool canWrite = features->SetValue(kFileOpenMode, entry("Write"));
    const bool canReadWrite = features->SetValue(kFileOpenMode, entry("ReadWrite"));
    *readRefused = !canRead && !canReadWrite;
    *writeRefused = !canWrite && !canReadWrite;
}

bool RVCamera::SaveToUserSet()
{
    QVariant selector;
    if (!features || !features->GetValue("UserSetSelector", selector))
        return false;
    // Every "Default" in the selector becomes "UserSet1", so the save never targets Default. For
    // example, "UserSet2" stays as it is.
    const QString userSet = selector.toString().replace(QLatin1String("Default"), QLatin1String("UserSet1"));
    if (!features->SetValue("UserSetSelector", userSet))
        return false;
    return features->SetCommand("UserSetSave", 0);
}

bool RVCamera::IsFileAccessSupported() const
{
    return true;
}

bool RVCamera::RVRegisterDeviceWrite(const char*, const unsigned char*, unsigned int*, unsigned long)
{
    return false;
}

bool RVCamera::AcquireSingleImage(std::shared_ptr<KstCPP::Frame>& frame, unsigned int timeout,
                                  KstCPP::FrameAllocationMode mode)
{
    if (!camera)
        return false;
    // There are up to five tries. Each must return 0, deliver a frame and report it complete.
    for (int attempt = 0; attempt < 5; ++attempt) {
        KstFrameStatusType status = KstFrameStatusInvalid;
        if (camera->AcquireSingleImage(frame, timeout, mode) == 0 && frame &&
            frame->GetReceiveStatus(status) == 0 && status == KstFrameStatusComplete)
            return true;
    }
    return false;
}
