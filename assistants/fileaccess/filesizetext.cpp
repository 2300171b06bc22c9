/*
 * Formats byte counts for the file list and translates the unit suffixes in the panel's context.
 * The free size uses the largest binary unit it reaches, so 1536 becomes "1.5 KB". A listed size
 * always uses KiB with two decimals, so 1536 becomes "1.50 KB".
 */
#include "filesizetext.h"

#include <QCoreApplication>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("RVKFileAccess", text);
}

} // namespace

QString freeSizeText(qint64 bytes)
{
    if (bytes < 1)
        return tr("0 Bytes");
    const double size = double(bytes);
    constexpr double kKiB = 1024.0;
    constexpr double kMiB = 1048576.0;
    constexpr double kGiB = 1073741824.0;
    if (size >= kGiB)
        return QString::number(size / kGiB, 'g', 3) + tr(" GB");
    if (size >= kMiB)
        return QString::number(size / kMiB, 'g', 3) + tr(" MB");
    if (size >= kKiB)
        return QString::number(size / kKiB, 'g', 3) + tr(" KB");
    return QString::number(size, 'g', 3) + tr(" Bytes");
}

QString listedSizeText(qint64 bytes)
{
    return QString::number(double(bytes) / 1024.0, 'f', 2) + tr(" KB");
}
