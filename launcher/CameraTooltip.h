#pragma once

#include <QString>

struct CameraInfo;

// The rich-text tooltip of a camera row: its thumbnail on white beside the transport details
// and the transport-layer file. Camera texts are escaped, so they always show as plain text.
namespace CameraTooltip {

// thumbnailPath: an image resource or file (the placeholder when empty); ctiText: the file name
// of the transport-layer file, or "-".
QString build(const CameraInfo& camera, const QString& thumbnailPath, const QString& ctiText);

}  // namespace CameraTooltip
