/*
 * Builds the tooltip HTML as one table row with two cells. The first cell holds the thumbnail,
 * scaled and embedded as a base64 PNG data URI. The second holds a detail table with a row only
 * for each non-empty value.
 */
#include "CameraTooltip.h"

#include "CameraInfo.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>

namespace CameraTooltip {

namespace {

constexpr int kImageCellWidth = 90;
constexpr int kImagePadding = 6;
constexpr int kImageWidth = 78;
constexpr int kTooltipWidth = 270;

QString imageCell(const QString& thumbnailPath)
{
    // An empty path falls back to the placeholder resource.
    const QImage image(thumbnailPath.isEmpty()
                           ? QStringLiteral(":/images/cameras/camera-placeholder.png")
                           : thumbnailPath);
    // An image that cannot be loaded yields no cell, and the tooltip then shows only the details.
    if (image.isNull())
        return QString();
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly))
        return QString();
    // The image is scaled to 78 px; the cell is 90 px wide, which is 78 plus 6 px of padding on
    // each side.
    image.scaledToWidth(kImageWidth, Qt::SmoothTransformation).save(&buffer, "PNG");
    return QStringLiteral("<td width='%1' style='background:white;padding:%2px;"
                          "vertical-align:middle;text-align:center;'>"
                          "<img src='data:image/png;base64,%3' width='%4'></td>")
        .arg(kImageCellWidth)
        .arg(kImagePadding)
        .arg(QString::fromLatin1(png.toBase64()))
        .arg(kImageWidth);
}

QString detailRow(const QString& label, const QString& value)
{
    // An empty value drops its whole row, label included.
    if (value.isEmpty())
        return QString();
    // Both substituted in one step: a "%1" inside a camera text stays as written.
    return QStringLiteral("<tr><td style='color:#64748b;padding-right:8px;white-space:nowrap;'>"
                          "%1</td><td style='color:#e8edf2;'>%2</td></tr>")
        .arg(label.toHtmlEscaped(), value.toHtmlEscaped());
}

QString tr(const char* text)
{
    // Translates under the "MainWindow" context, so these labels share the window's translation
    // entries.
    return QCoreApplication::translate("MainWindow", text);
}

}  // namespace

QString build(const CameraInfo& camera, const QString& thumbnailPath, const QString& ctiText)
{
    const QString details =
        QStringLiteral("<td style='padding:8px;vertical-align:top;background:#1a2332;'>"
                       "<table cellspacing='2'>")
        + detailRow(tr("Interface"), camera.interfaceType) + detailRow(tr("IP"), camera.ip)
        + detailRow(tr("MAC"), camera.mac) + detailRow(tr("CTI file"), ctiText)
        + QStringLiteral("</table></td>");
    // The two-argument arg fills both cells in one step, so a '%' sequence inside the image data
    // or the details is never substituted again.
    return QStringLiteral("<table cellspacing='0' cellpadding='0' width='%1' "
                          "style='font-family:Segoe UI;font-size:11px;'><tr>%2%3</tr></table>")
        .arg(kTooltipWidth)
        .arg(imageCell(thumbnailPath), details);
}

}  // namespace CameraTooltip
