/*
 * Implements typed feature access on top of the SDK's C++ wrapper. Every container function looks
 * a feature up by name with findFeature, then reads, writes, runs or inspects it through small
 * helpers that switch on the feature's data type. The container overloads and the bare-handle
 * overloads share readValue, writeValue and runCommand, so both follow the same conversions. SDK
 * results are compared with 0 for success; only HasFeature tells the not-found code apart from
 * other errors. StringToDouble is a separate text-to-number helper that touches no feature.
 */
#include "rvcamerafeatureutil.h"

#include "TwoCallText.h"

#include <QLocale>

#include <cerrno>
#include <ctime>
#include <new>

namespace {

using KstCPP::Feature;
using KstCPP::FeaturePtr;

// The code GetFeatureByName gives for an unknown name; HasFeature alone treats it as a successful
// answer of absent.
constexpr KstErrorType kNotFound = -3;

// Null for a null container, a null name or any lookup failure, so callers only have to test the
// returned pointer.
FeaturePtr findFeature(const RVFeatureContainerUtil::ContainerPtr& container, const char* name)
{
    FeaturePtr feature;
    if (!container || !name || container->GetFeatureByName(name, feature) != 0)
        return nullptr;
    return feature;
}

// Text of a string or of an enumeration's current entry, decoded as UTF-8 as it was written.
bool readText(const Feature& feature, QString& text)
{
    QByteArray bytes;
    if (readTwoCallText([&feature](char* b, uint32_t& l) { return feature.GetValue(b, l); }, bytes) != 0)
        return false;
    text = QString::fromUtf8(bytes);
    return true;
}

bool readValue(const Feature& feature, QVariant& value)
{
    KstFeatureDataType type = KstFeatureDataUnknown;
    if (feature.GetDataType(type) != 0)
        return false;
    switch (type) {
    case KstFeatureDataInt: {
        int64_t v = 0;
        if (feature.GetValueInt64(v) != 0)
            return false;
        // Integers go out as qlonglong, so the full 64-bit range of the feature survives.
        value = QVariant(qlonglong(v));
        return true;
    }
    case KstFeatureDataFloat: {
        double v = 0;
        if (feature.GetValue(v) != 0)
            return false;
        value = QVariant(v);
        return true;
    }
    case KstFeatureDataBool: {
        bool v = false;
        if (feature.GetValue(v) != 0)
            return false;
        value = QVariant(v);
        return true;
    }
    // An enumeration reads as the name of its current entry, not as its integer value.
    case KstFeatureDataEnum:
    case KstFeatureDataString: {
        QString text;
        if (!readText(feature, text))
            return false;
        value = QVariant(text);
        return true;
    }
    // Any other data type fails and leaves value as the caller had it.
    default:
        return false;
    }
}

bool writeValue(Feature& feature, const QVariant& value)
{
    KstFeatureDataType type = KstFeatureDataUnknown;
    if (feature.GetDataType(type) != 0)
        return false;
    switch (type) {
    case KstFeatureDataInt:
        // The QVariant conversions here report no failure: a text that is not a number becomes 0
        // and is written as 0.
        return feature.SetValueInt64(value.toLongLong()) == 0;
    case KstFeatureDataFloat:
        return feature.SetValue(value.toDouble()) == 0;
    case KstFeatureDataBool:
        return feature.SetValue(value.toBool()) == 0;
    case KstFeatureDataString:
        return feature.SetValue(value.toString().toUtf8().constData()) == 0;
    case KstFeatureDataEnum:
        // The variant's own type decides between entry value and entry name.
        if (value.type() == QVariant::Int)
            return feature.SetValueInt64(value.toLongLong()) == 0;
        // A variant holding a qlonglong, an unsigned or a double matches neither test and fails,
        // even when its number is a valid entry value.
        if (value.type() == QVariant::String)
            return feature.SetValue(value.toString().toUtf8().constData()) == 0;
        return false;
    default:
        return false;
    }
}

// Milliseconds on CLOCK_MONOTONIC, which changes of the wall clock do not move; for example 5 s
// and 250000000 ns give 5250.
qint64 monotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// An interrupting signal restarts the sleep with the time still left, so each wait lasts the full
// two seconds.
void sleepTwoSeconds()
{
    timespec request{2, 0};
    timespec remaining{};
    while (nanosleep(&request, &remaining) != 0 && errno == EINTR)
        request = remaining;
}

// Example with a 500 ms time-out and a command not done at once: the first check sees elapsed near
// 0, sleeps 2 s, checks again, and if still not done finds elapsed near 2000 and fails. A call can
// so last about two seconds past its time-out.
bool runCommand(Feature& feature, unsigned long timeoutMs)
{
    if (feature.RunCommand() != 0)
        return false;
    if (timeoutMs == 0)
        return true;
    const qint64 start = monotonicMs();
    for (;;) {
        bool done = false;
        // An IsCommandDone error leaves done false and counts as not yet done, so the loop ends
        // only on completion or time-out.
        feature.IsCommandDone(done);
        if (done)
            return true;
        const qint64 elapsed = monotonicMs() - start;
        // On a monotonic clock elapsed is never negative, so the cast to unsigned cannot wrap.
        if (timeoutMs <= static_cast<unsigned long>(elapsed))
            return false;
        sleepTwoSeconds();
    }
}

// Minimum and maximum are stored even when the increment cannot be read.
template <typename Native, typename Stored>
bool readRange(const Feature& feature, QVariant& minimum, QVariant& maximum, QVariant& increment)
{
    Native low = 0, high = 0, step = 0;
    if (feature.GetRange(low, high) != 0)
        return false;
    minimum = Stored(low);
    maximum = Stored(high);
    if (feature.GetIncrement(step) != 0)
        return false;
    increment = Stored(step);
    return true;
}

bool isEnumeration(const Feature& feature)
{
    KstFeatureDataType type = KstFeatureDataUnknown;
    return feature.GetDataType(type) == 0 && type == KstFeatureDataEnum;
}

} // namespace

bool RVFeatureContainerUtil::GetFeatureValue(ContainerPtr container, const char* name, QVariant& value)
{
    const FeaturePtr feature = findFeature(container, name);
    return feature && readValue(*feature, value);
}

bool RVFeatureContainerUtil::SetFeatureValue(ContainerPtr container, const char* name, const QVariant& value)
{
    const FeaturePtr feature = findFeature(container, name);
    return feature && writeValue(*feature, value);
}

bool RVFeatureContainerUtil::SetFeatureCommand(ContainerPtr container, const char* name, unsigned long timeoutMs)
{
    const FeaturePtr feature = findFeature(container, name);
    return feature && runCommand(*feature, timeoutMs);
}

bool RVFeatureContainerUtil::SetFeatureRegister(ContainerPtr container, const char* name,
                                                const std::vector<unsigned char>& bytes, int length)
{
    const FeaturePtr feature = findFeature(container, name);
    // length only has to be positive; the bytes written are all of bytes, whatever length says.
    if (!feature || length < 1 || bytes.empty())
        return false;
    return feature->SetValue(bytes.data(), uint32_t(bytes.size())) == 0;
}

bool RVFeatureContainerUtil::GetFeatureRegister(ContainerPtr container, const char* name,
                                                std::vector<unsigned char>& bytes, int length)
{
    const FeaturePtr feature = findFeature(container, name);
    if (!feature || length < 1)
        return false;
    uint32_t size = 0;
    uint32_t filled = 0;
    // A first call without a buffer asks for the size; a size of 0 gives an empty vector and
    // success.
    if (feature->GetValue(static_cast<uint8_t*>(nullptr), size, filled) != 0)
        return false;
    if (size == 0) {
        bytes.clear();
        return true;
    }
    std::vector<unsigned char> buffer;
    try {
        // A size the allocator cannot meet becomes a plain failure instead of an exception leaving
        // this function.
        buffer.assign(size, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    uint32_t capacity = size;
    if (feature->GetValue(buffer.data(), capacity, filled) != 0)
        return false;
    // Only the bytes the camera delivered; zero padding would pass for data.
    buffer.resize(std::min(filled, size));
    bytes.swap(buffer);
    return true;
}

bool RVFeatureContainerUtil::HasFeature(ContainerPtr container, const char* name, bool& present)
{
    if (!container || !name)
        return false;
    FeaturePtr feature;
    const KstErrorType result = container->GetFeatureByName(name, feature);
    // An unknown name gives kNotFound, so present is false and the call still returns true.
    present = result == 0;
    return result == 0 || result == kNotFound;
}

bool RVFeatureContainerUtil::IsWritable(ContainerPtr container, const char* name, bool& writable)
{
    const FeaturePtr feature = findFeature(container, name);
    if (!feature)
        return false;
    // Reset first, so writable is false unless the SDK query sets it.
    writable = false;
    return feature->IsWritable(writable) == 0;
}

bool RVFeatureContainerUtil::IsReadable(ContainerPtr container, const char* name, bool& readable)
{
    const FeaturePtr feature = findFeature(container, name);
    if (!feature)
        return false;
    readable = false;
    return feature->IsReadable(readable) == 0;
}

bool RVFeatureContainerUtil::GetFeatureRange(ContainerPtr container, const char* name, QVariant& minimum,
                                             QVariant& maximum, QVariant& increment)
{
    const FeaturePtr feature = findFeature(container, name);
    KstFeatureDataType type = KstFeatureDataUnknown;
    if (!feature || feature->GetDataType(type) != 0)
        return false;
    if (type == KstFeatureDataInt)
        return readRange<int64_t, qlonglong>(*feature, minimum, maximum, increment);
    if (type == KstFeatureDataFloat)
        return readRange<double, double>(*feature, minimum, maximum, increment);
    // Only integer and float features have a range; enumerations, strings and booleans fail here.
    return false;
}

bool RVFeatureContainerUtil::GetSubFeatures(ContainerPtr container, const char* name,
                                            std::vector<KstCPP::EnumEntry>* entries)
{
    const FeaturePtr feature = findFeature(container, name);
    if (!feature || !entries || !isEnumeration(*feature))
        return false;
    uint32_t count = 0;
    // A first call with no array asks for the count, then an array of that size is filled; the
    // later resize keeps no more than the count the second call reports.
    if (feature->GetEntries(nullptr, count) != 0)
        return false;
    std::vector<KstCPP::EnumEntry> all;
    try {
        all.resize(count);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // With no entries the second call is skipped and the result is success with nothing added.
    if (count > 0 && feature->GetEntries(all.data(), count) != 0)
        return false;
    all.resize(std::min<size_t>(count, all.size()));
    for (const KstCPP::EnumEntry& entry : all) {
        std::string entryName;
        if (entry.GetName(entryName) != 0)
            entryName.clear();
        bool available = false;
        // An availability query that fails leaves available false and drops the entry; kept
        // entries are appended to whatever entries already held.
        feature->IsValueAvailable(entryName.c_str(), available);
        if (available)
            entries->push_back(entry);
    }
    return true;
}

bool RVFeatureContainerUtil::GetFeatureValueEnum(ContainerPtr container, const char* name, QString& entry)
{
    const FeaturePtr feature = findFeature(container, name);
    // Unlike GetFeatureValue, the enum pair refuses any feature that is not an enumeration.
    return feature && isEnumeration(*feature) && readText(*feature, entry);
}

bool RVFeatureContainerUtil::SetFeatureValueEnum(ContainerPtr container, const char* name, const QString& entry)
{
    const FeaturePtr feature = findFeature(container, name);
    // The entry is always set by its name, never by its integer value.
    return feature && isEnumeration(*feature) && feature->SetValue(entry.toUtf8().constData()) == 0;
}

bool RVFeatureContainerUtil::GetFeatureValue(KstHandle feature, QVariant& value)
{
    // A null handle fails before any SDK call.
    return feature && readValue(Feature(feature), value);
}

bool RVFeatureContainerUtil::SetFeatureValue(KstHandle feature, const QVariant& value)
{
    Feature wrapped(feature);
    return feature && writeValue(wrapped, value);
}

bool RVFeatureContainerUtil::SetFeatureCommand(KstHandle feature, unsigned long timeoutMs)
{
    Feature wrapped(feature);
    return feature && runCommand(wrapped, timeoutMs);
}

// "1,5" gives 1.5 by the German rule; because German is tried first, a text both notations accept
// is read the German way.
double RVFeatureContainerUtil::StringToDouble(const QString& text, bool* ok)
{
    bool converted = false;
    double value = QLocale(QLocale::German).toDouble(text, &converted);
    if (!converted)
        value = QLocale(QLocale::English).toDouble(text, &converted);
    if (ok)
        *ok = converted;
    return converted ? value : 0.0;
}
