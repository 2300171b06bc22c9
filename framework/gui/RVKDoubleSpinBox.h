#pragma once
#include <QDoubleSpinBox>

// A double spin box that takes an entry outside its range, clamps it to the nearest bound and
// then shows the allowed range in a balloon. Entries in German or English notation are taken.
class RVKDoubleSpinBox : public QDoubleSpinBox {
    Q_OBJECT
public:
    explicit RVKDoubleSpinBox(QWidget* parent = nullptr);
    ~RVKDoubleSpinBox() override;

    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;

private slots:
    void _onEditingFinished();

private:
    mutable bool clampedInput = false;
};
