#pragma once

#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

#include <KstC/KstC.h>
#include <KstCPP/KstCPP.h>

// Typed access to the features of one SDK feature container by GenICam name. Every function
// answers true on success and writes its outputs only then; SDK codes are not passed on.
// Values: integer <-> qlonglong, float <-> double, enumeration <-> entry name (read) or
// int value / QString name (write), string <-> QString, boolean <-> bool.
class RVFeatureContainerUtil
{
public:
    using ContainerPtr = std::shared_ptr<KstCPP::FeatureContainer>;

    static bool GetFeatureValue(ContainerPtr container, const char* name, QVariant& value);
    static bool SetFeatureValue(ContainerPtr container, const char* name, const QVariant& value);
    static bool SetFeatureCommand(ContainerPtr container, const char* name, unsigned long timeoutMs);
    static bool SetFeatureRegister(ContainerPtr container, const char* name,
                                   const std::vector<unsigned char>& bytes, int length);
    static bool GetFeatureRegister(ContainerPtr container, const char* name, std::vector<unsigned char>& bytes,
                                   int length);
    static bool HasFeature(ContainerPtr container, const char* name, bool& present);
    static bool IsWritable(ContainerPtr container, const char* name, bool& writable);
    static bool IsReadable(ContainerPtr container, const char* name, bool& readable);
    static bool GetFeatureRange(ContainerPtr container, const char* name, QVariant& minimum, QVariant& maximum,
                                QVariant& increment);
    static bool GetSubFeatures(ContainerPtr container, const char* name, std::vector<KstCPP::EnumEntry>* entries);
    static bool GetFeatureValueEnum(ContainerPtr container, const char* name, QString& entry);
    static bool SetFeatureValueEnum(ContainerPtr container, const char* name, const QString& entry);

    // The same value and command rules on a bare feature handle of the flat interface.
    static bool GetFeatureValue(KstHandle feature, QVariant& value);
    static bool SetFeatureValue(KstHandle feature, const QVariant& value);
    static bool SetFeatureCommand(KstHandle feature, unsigned long timeoutMs);

    // German notation first, then English; 0.0 and *ok false when neither fits.
    static double StringToDouble(const QString& text, bool* ok = nullptr);
};
