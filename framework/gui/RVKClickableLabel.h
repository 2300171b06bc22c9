#pragma once
#include <QLabel>

// A label that emits clicked() when pressed and shows a pointing-hand cursor.
class RVKClickableLabel : public QLabel {
    Q_OBJECT
public:
    explicit RVKClickableLabel(QWidget* parent = nullptr);
    ~RVKClickableLabel() override;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
};
