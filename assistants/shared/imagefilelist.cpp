/*
 * Keeps a QListWidget in step with a set of averaged images through the caller's callbacks.
 * addFiles lists only paths the callback accepted, storing the fingerprint it reports.
 * removeSelected hands each item's stored fingerprint back to the remover. readdAll reads every
 * listed path again and stores its new fingerprint.
 */
#include "imagefilelist.h"

#include "imagefingerprint.h"

#include <QListWidget>

namespace ImageFileList {

void addFiles(QListWidget* list, const QStringList& files,
              const std::function<bool(const QString& path, uint64_t* fingerprint)>& load)
{
    for (const QString& path : files) {
        // A path already listed is skipped, so a file enters the set once.
        if (!list->findItems(path, Qt::MatchExactly | Qt::MatchCaseSensitive).isEmpty())
            continue;
        uint64_t fingerprint = 0;
        if (!load(path, &fingerprint))
            continue;
        auto* item = new QListWidgetItem(path);
        item->setData(Qt::UserRole, qulonglong(fingerprint));
        list->addItem(item);
    }
}

QStringList removeSelected(
    QListWidget* list, const std::function<bool(const QString& path, uint64_t fingerprint)>& remove)
{
    QStringList failed;
    for (QListWidgetItem* item : list->selectedItems()) {
        // `failed` holds at most one path.
        if (failed.isEmpty() && !remove(item->text(), item->data(Qt::UserRole).toULongLong()))
            failed << item->text();
        delete item;
    }
    return failed;
}

QStringList readdAll(QListWidget* list, const ImageIntake::Bounds& bounds,
                     const std::function<bool(QImage& image)>& add)
{
    QStringList dropped;
    // Walks from the last row, so takeItem does not shift rows still to be visited.
    for (int row = list->count() - 1; row >= 0; --row) {
        QListWidgetItem* item = list->item(row);
        QImage image = ImageIntake::read(item->text(), bounds).image;
        if (image.isNull() || !add(image)) {
            dropped << item->text();
            delete list->takeItem(row);
            continue;
        }
        item->setData(Qt::UserRole, qulonglong(imageFingerprint(image)));
    }
    return dropped;
}

} // namespace ImageFileList
