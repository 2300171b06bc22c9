#pragma once
#include <QSpinBox>

// A spin box that takes an entry outside its range, clamps it to the nearest bound and then
// shows the allowed range in a balloon.
class RVKSpinBox : public QSpinBox {
    Q_OBJECT
public:
    explicit RVKSpinBox(QWidget* parent = nullptr);
    ~RVKSpinBox() override;

    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;

private slots:
    void _onEditingFinished();

private:
    mutable bool clampedInput = false;
};
