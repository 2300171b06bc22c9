#pragma once
#include <QMetaType>

// Kind of one line of the tool window's log view. The values are stable: tools send them
// across queued connections from worker threads.
enum LogType {
    LogInfo = 0,
    LogWarning = 1,
    LogError = 2,
};

Q_DECLARE_METATYPE(LogType)
