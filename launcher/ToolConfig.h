#pragma once

#include <QString>
#include <QStringList>

// One tool the launcher can start.
struct ToolConfig {
    QString id;
    QString name;
    QString executable;   // relative to the install root unless absolute
    QString description;
    QStringList platforms;   // empty: every platform
    QStringList transports;  // empty: every transport
};
