#pragma once

#include <QString>

// One row of the camera reference table: a model (or series) with its group type and thumbnail.
struct CameraThumbnailEntry {
    QString model;
    QString type;
    QString thumbnailPath;  // resource path, ":/images/..."
};
