/*
 * Decides which selected device files a download writes into a folder: names not yet there always,
 * and existing names as far as the user's answers allow. forFolder finds the existing names by
 * checking "<folder>/<name>" on disk. downloads then asks the caller's questions and returns the
 * names in selection order, with the new names before the replaced ones unless every file is
 * replaced.
 */
#include "replaceplan.h"

#include <QFileInfo>

#include <utility>

ReplacePlan::ReplacePlan(QStringList selectedNames, QStringList existingNames)
    : selected(std::move(selectedNames))
    , existing(std::move(existingNames))
{
}

ReplacePlan ReplacePlan::forFolder(const QStringList& selected, const QString& folder)
{
    QStringList existing;
    for (const QString& name : selected)
        if (QFileInfo::exists(folder + QLatin1Char('/') + name))
            existing << name;
    return ReplacePlan(selected, existing);
}

QStringList ReplacePlan::downloads(const SummaryQuestion& askAll, const FileQuestion& askOne) const
{
    QStringList list;
    for (const QString& name : selected)
        if (!existing.contains(name))
            list << name;
    if (existing.isEmpty())
        return list;

    // The summary question is asked only for two or more existing names. A single one goes
    // straight to its own question; for example, with a, b and c selected and only b existing, one
    // question is asked, for b.
    if (existing.size() >= 2) {
        const Answer answer = askAll(existing.size());
        if (answer == Answer::Yes)
            return selected;
        if (answer != Answer::NoToAll)
            return list;
    }
    // No skips one name. NoToAll or Cancel ends the questions and keeps the names chosen so far.
    for (const QString& name : existing) {
        const Answer answer = askOne(name);
        if (answer == Answer::Yes)
            list << name;
        else if (answer != Answer::No)
            break;
    }
    return list;
}
