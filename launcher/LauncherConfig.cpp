#include "LauncherConfig.h"

void LauncherConfig::load() {}
HardwareGroupConfig LauncherConfig::findGroupForCamera(const CameraInfo&) const { return {}; }
QString LauncherConfig::findThumbnailForCamera(const CameraInfo&) const { return {}; }
QSet<QString> LauncherConfig::recommendedToolsIdsForCamera(const HardwareGroupConfig&, const CameraInfo&,
                                                           const QString&) const { return {}; }
QVector<ToolConfig> LauncherConfig::allTools(const QString&) const { return {}; }
bool LauncherConfig::isRovikToolCompatibleWithCamera(const QString&, const QString&) const { return true; }
void LauncherConfig::parseConfig(const QJsonObject&, const QJsonObject&, const QJsonObject&) {}
void LauncherConfig::buildThumbnailLookup(const QJsonObject&) {}
void LauncherConfig::loadRovikCompatibility(const QJsonObject&) {}
