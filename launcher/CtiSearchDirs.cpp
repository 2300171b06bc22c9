#include "CtiSearchDirs.h"

QStringList ctiSearchDirsFromKstCXml(const QString&) { return {}; }
