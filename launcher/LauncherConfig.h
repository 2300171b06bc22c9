#pragma once

#include "CameraInfo.h"
#include "CameraThumbnailEntry.h"
#include "HardwareGroupConfig.h"
#include "ToolConfig.h"

#include <QHash>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QString>
#include <QVector>

// The launcher's hardware groups, tools, camera reference table and per-model tool
// compatibility, read once from the JSON documents compiled into the program, and the
// decisions taken from them for one camera.
class LauncherConfig
{
public:
    void load();

    HardwareGroupConfig findGroupForCamera(const CameraInfo& camera) const;
    QString findThumbnailForCamera(const CameraInfo& camera) const;
    QSet<QString> recommendedToolsIdsForCamera(const HardwareGroupConfig& group, const CameraInfo& camera,
                                               const QString& platformKey) const;
    QVector<ToolConfig> allTools(const QString& platformKey) const;
    bool isRovikToolCompatibleWithCamera(const QString& modelName, const QString& toolId) const;

    // Read-only views for tests and the window.
    const QMap<QString, HardwareGroupConfig>& hardwareGroups() const { return groups; }
    const QVector<CameraThumbnailEntry>& cameraThumbnails() const { return thumbnails; }
    const QHash<QString, QSet<QString>>& toolCompatibility() const { return rovikCompat; }

    // The steps of load, public so that tests can feed their own documents: loadFrom checks
    // the versions and parses.
    void loadFrom(const QJsonObject& groupsDoc, const QJsonObject& referenceDoc,
                  const QJsonObject& compatibilityDoc);
    void parseConfig(const QJsonObject& groupsDoc, const QJsonObject& referenceDoc,
                     const QJsonObject& compatibilityDoc);
    void buildThumbnailLookup(const QJsonObject& referenceDoc);
    void loadRovikCompatibility(const QJsonObject& compatibilityDoc);

private:
    QMap<QString, HardwareGroupConfig> groups;  // keyed by type, lower-cased
    QVector<CameraThumbnailEntry> thumbnails;   // longest model first
    QHash<QString, QSet<QString>> rovikCompat;  // model name as written -> tool ids
};
