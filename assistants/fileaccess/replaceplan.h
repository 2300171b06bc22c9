#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Which of the selected device files a download writes into a folder that already holds some of
// them: the new ones always, in selection order, then the existing ones the user lets replace.
class ReplacePlan
{
public:
    enum class Answer { Yes, No, NoToAll, Cancel };
    // Asked once when two or more names exist: Yes replaces all, NoToAll asks per name,
    // anything else skips them all.
    using SummaryQuestion = std::function<Answer(int existingCount)>;
    // Asked per existing name: Yes replaces it, No skips it, Cancel skips it and all after it.
    using FileQuestion = std::function<Answer(const QString& name)>;

    // `existing` holds the names of `selected` (in selection order) that exist in the folder.
    ReplacePlan(QStringList selected, QStringList existing);
    // Looks up which selected names already exist as "<folder>/<name>".
    static ReplacePlan forFolder(const QStringList& selected, const QString& folder);

    const QStringList& existingNames() const { return existing; }
    QStringList downloads(const SummaryQuestion& askAll, const FileQuestion& askOne) const;

private:
    QStringList selected;
    QStringList existing;
};
