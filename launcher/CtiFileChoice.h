#pragma once

#include "CameraInfo.h"

#include <QString>
#include <QStringList>

// The transport key of a camera: "Simulator" for the maker's simulator, else its transport name,
// else "Other".
QString ctiTransportKey(const CameraInfo& camera);

// The transport-layer file ("*.cti") in searchDirs that best fits the transport key, by the
// transport's name tokens in the file name; empty when the folders hold none.
QString chooseCtiFile(const QString& transportKey, const QStringList& searchDirs);
