#include "InstallRootResolver.h"

QString InstallRootResolver::resolve() { return {}; }
QString InstallRootResolver::resolveFrom(const QString&) { return {}; }
bool InstallRootResolver::hasKestraStructure(const QDir&) { return false; }
