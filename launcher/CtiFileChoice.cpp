#include "CtiFileChoice.h"

QString ctiTransportKey(const CameraInfo&) { return {}; }
QString chooseCtiFile(const QString&, const QStringList&) { return {}; }
