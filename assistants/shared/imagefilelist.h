#pragma once

#include "imageintake.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class QListWidget;

// A list widget of image files whose images make up one averaged set: each item's text is the
// file's path, its data (Qt::UserRole) the fingerprint of the image as it went into the set.
// Shared by the assistants that average image sets.
namespace ImageFileList {

// Appends every path of `files` that is not listed yet and that `load` adds to the set (`load`
// gives the image's fingerprint).
void addFiles(QListWidget* list, const QStringList& files,
              const std::function<bool(const QString& path, uint64_t* fingerprint)>& load);

// Deletes the selected items; `remove` takes each one's image out of the set. Once a removal
// fails (the file changed or vanished), the rest are deleted without it: the answer lists the
// paths that failed, and the caller then rebuilds the set from the files still listed.
QStringList removeSelected(
    QListWidget* list, const std::function<bool(const QString& path, uint64_t fingerprint)>& remove);

// Adds every listed file again through `add` (after the caller emptied the set), keeping its
// new fingerprint; a file that the intake refuses within `bounds`, or that cannot be added,
// leaves the list. Answers those paths.
QStringList readdAll(QListWidget* list, const ImageIntake::Bounds& bounds,
                     const std::function<bool(QImage& image)>& add);

} // namespace ImageFileList
