#pragma once

#include <QString>
#include <QStringList>

// Folders that hold transport-layer files: the "CtiPaths"/"Path" entries of the camera
// system's settings file "bin/KstC.xml" under the install root, else "<installRoot>/cti".
QStringList ctiSearchDirsFromKstCXml(const QString& installRoot);
