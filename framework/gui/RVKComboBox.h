#pragma once
#include <QComboBox>

// A combo box that takes the mouse wheel only while it has keyboard focus, so wheeling over a
// scrolled panel never changes a setting in passing.
class RVKComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit RVKComboBox(QWidget* parent = nullptr);
    ~RVKComboBox() override;

protected:
    void wheelEvent(QWheelEvent* event) override;
};
