#pragma once

#include "ToolConfig.h"

#include <QString>
#include <QVector>

// One hardware group and the tools offered for it. A default record is the empty group.
struct HardwareGroupConfig {
    QString type;  // as written in the configuration
    QString name;
    QString brand;
    QString description;
    QVector<ToolConfig> tools;
};
