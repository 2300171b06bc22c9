/*
 * Forwards each feature call of RVFeatureContainer to the RVFeatureContainerUtil function of the
 * same kind, passing the container this object holds. Only GetSubFeatures does work of its own: it
 * turns the available enumeration entries that the util returns into their names. RVCameraFeature
 * is the same container built from a camera.
 */
#include "rvcamerafeature.h"

#include "TwoCallText.h"
#include "rvcamerafeatureutil.h"

RVFeatureContainer::RVFeatureContainer(std::shared_ptr<KstCPP::FeatureContainer> container, QObject* parent)
    : QObject(parent)
    , container(std::move(container))
{
}

bool RVFeatureContainer::GetValue(const char* name, QVariant& value) const
{
    return RVFeatureContainerUtil::GetFeatureValue(container, name, value);
}

bool RVFeatureContainer::SetValue(const char* name, const QVariant& value)
{
    return RVFeatureContainerUtil::SetFeatureValue(container, name, value);
}

bool RVFeatureContainer::SetCommand(const char* name, unsigned long timeoutMs)
{
    return RVFeatureContainerUtil::SetFeatureCommand(container, name, timeoutMs);
}

bool RVFeatureContainer::SetRegisterValue(const char* name, const std::vector<unsigned char>& bytes, int length)
{
    return RVFeatureContainerUtil::SetFeatureRegister(container, name, bytes, length);
}

bool RVFeatureContainer::GetRegisterValue(const char* name, std::vector<unsigned char>& bytes, int length) const
{
    return RVFeatureContainerUtil::GetFeatureRegister(container, name, bytes, length);
}

bool RVFeatureContainer::HasFeature(const char* name, bool& present) const
{
    return RVFeatureContainerUtil::HasFeature(container, name, present);
}

bool RVFeatureContainer::IsWritable(const char* name, bool& writable) const
{
    return RVFeatureContainerUtil::IsWritable(container, name, writable);
}

bool RVFeatureContainer::IsReadable(const char* name, bool& readable) const
{
    return RVFeatureContainerUtil::IsReadable(container, name, readable);
}

bool RVFeatureContainer::GetFeatureRange(const char* name, QVariant& minimum, QVariant& maximum,
                                         QVariant& increment) const
{
    return RVFeatureContainerUtil::GetFeatureRange(container, name, minimum, maximum, increment);
}

QStringList RVFeatureContainer::GetSubFeatures(const char* name) const
{
    std::vector<KstCPP::EnumEntry> entries;
    QStringList names;
    // A failed lookup (unknown name, a feature that is not an enumeration, or an SDK error) gives
    // the empty list, the same result as an enumeration with no available entry.
    if (!RVFeatureContainerUtil::GetSubFeatures(container, name, &entries))
        return names;
    for (const KstCPP::EnumEntry& entry : entries) {
        QByteArray text;
        // Each available entry adds exactly one name, in the order the util returned the entries;
        // the name is read through the entry's buffer-and-length GetName.
        readTwoCallText([&entry](char* b, uint32_t& l) { return entry.GetName(b, l); }, text);
        // Reading from constData() stops the name at its first NUL byte, so a terminator counted
        // in the byte array never becomes part of the QString.
        names << QString::fromUtf8(text.constData());
    }
    return names;
}

// The camera pointer converts to its FeatureContainer base, so the features reached are the
// camera's own and not those of a stream.
RVCameraFeature::RVCameraFeature(std::shared_ptr<KstCPP::Camera> camera, QObject* parent)
    : RVFeatureContainer(std::move(camera), parent)
{
}
