#pragma once
#include <QImage>
#include <QLabel>

// A label that keeps an image at full resolution and shows it scaled to its size, aspect kept.
class RVKPixmapLabel : public QLabel {
    Q_OBJECT
public:
    explicit RVKPixmapLabel(QWidget* parent = nullptr);
    ~RVKPixmapLabel() override;

    QSize sizeHint() const override;
    int heightForWidth(int width) const override;

    void setImage(const QImage& image);
    QImage getImage() const;
    QPixmap scaledPixmap() const;

public slots:
    void resizeEvent(QResizeEvent* event) override;

private:
    QImage sourceImage;
};
