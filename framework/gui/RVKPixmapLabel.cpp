/*
 * Keeps the full-resolution image in sourceImage and rebuilds the shown pixmap from it on every
 * resize, so shrinking and growing again loses no detail. The size hints follow the image's
 * aspect: sizeHint asks heightForWidth for the current width.
 */
#include "RVKPixmapLabel.h"

#include <QPixmap>
#include <QResizeEvent>

#include <cmath>

RVKPixmapLabel::RVKPixmapLabel(QWidget* parent) : QLabel(parent)
{
    setMinimumSize(1, 1);
    setScaledContents(false);
}

RVKPixmapLabel::~RVKPixmapLabel() = default;

void RVKPixmapLabel::setImage(const QImage& image)
{
    sourceImage = image;
    if (sourceImage.isNull())
        clear();
    else
        QLabel::setPixmap(scaledPixmap());
}

QImage RVKPixmapLabel::getImage() const
{
    return sourceImage;
}

QPixmap RVKPixmapLabel::scaledPixmap() const
{
    if (sourceImage.isNull())
        return QPixmap();
    // Scales in device pixels and then tags the pixmap with the ratio. At ratio 2, a 100x50 label
    // gets a pixmap of at most 200x100 that paints in 100x50 logical pixels.
    const qreal ratio = devicePixelRatioF();
    const QSize target(static_cast<int>(std::lround(width() * ratio)),
                       static_cast<int>(std::lround(height() * ratio)));
    QPixmap scaled = QPixmap::fromImage(sourceImage).scaled(target, Qt::KeepAspectRatio,
                                                           Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(ratio);
    return scaled;
}

int RVKPixmapLabel::heightForWidth(int width) const
{
    if (sourceImage.isNull())
        return QLabel::heightForWidth(width);
    // Example: a 400x300 image at width 200 gives 300*200/400 = 150, with any fraction truncated.
    return static_cast<int>(static_cast<double>(sourceImage.height()) * width /
                            sourceImage.width());
}

QSize RVKPixmapLabel::sizeHint() const
{
    const int w = width();
    return QSize(w, heightForWidth(w));
}

void RVKPixmapLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    if (!sourceImage.isNull())
        QLabel::setPixmap(scaledPixmap());
}
