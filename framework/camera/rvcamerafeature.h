#pragma once

#include <QObject>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

#include <KstCPP/KstCPP.h>

// Feature access on one SDK feature container (a camera or one of its streams); holds one
// reference to the container for its lifetime. See RVFeatureContainerUtil for the value rules.
class RVFeatureContainer : public QObject
{
    Q_OBJECT

public:
    RVFeatureContainer(std::shared_ptr<KstCPP::FeatureContainer> container, QObject* parent = nullptr);

    bool GetValue(const char* name, QVariant& value) const;
    bool SetValue(const char* name, const QVariant& value);
    // Time-out 0 runs the command without waiting for it to complete.
    bool SetCommand(const char* name, unsigned long timeoutMs);
    bool SetRegisterValue(const char* name, const std::vector<unsigned char>& bytes, int length);
    bool GetRegisterValue(const char* name, std::vector<unsigned char>& bytes, int length) const;
    // True also when the feature does not exist; `present` tells which.
    bool HasFeature(const char* name, bool& present) const;
    bool IsWritable(const char* name, bool& writable) const;
    bool IsReadable(const char* name, bool& readable) const;
    bool GetFeatureRange(const char* name, QVariant& minimum, QVariant& maximum, QVariant& increment) const;
    // Entry names of an enumeration that are available now; empty on any failure.
    QStringList GetSubFeatures(const char* name) const;

private:
    std::shared_ptr<KstCPP::FeatureContainer> container;
};

// The feature container of a camera itself.
class RVCameraFeature : public RVFeatureContainer
{
    Q_OBJECT

public:
    RVCameraFeature(std::shared_ptr<KstCPP::Camera> camera, QObject* parent = nullptr);
};
