/*
 * Saves a whole file by opening, writing and committing an RVLocalTarget in that order, reporting
 * the target's fault and outcome on failure.
 */
#include "wholefile.h"

#include "rvlocaltarget.h"

bool saveWholeFile(const QString& path, const char* data, qint64 size, bool* opened, QString* why)
{
    if (opened)
        *opened = false;
    if (why)
        why->clear();
    RVLocalTarget target(path);
    const bool wasOpened = target.open();
    if (opened)
        *opened = wasOpened;
    // Short-circuits, so a write follows only a successful open and a commit only a successful
    // write.
    if (wasOpened && target.write(data, size) && target.commit())
        return true;
    if (why)
        *why = target.faultText() + QLatin1Char(' ') + target.outcomeText();
    return false;
}

QString withReason(const QString& line, const QString& why)
{
    return why.isEmpty() ? line : line + QLatin1Char(' ') + why;
}
