/*
 * Declares the integer slider box, whose value lives in the spin box and is only mirrored by the
 * slider.
 */
#pragma once
#include <QWidget>

class QSlider;
class RVKSpinBox;

// An integer spin box and a slider side by side, kept in step, as one fixed-height widget.
class RVKSliderBox : public QWidget {
    Q_OBJECT
public:
    explicit RVKSliderBox(QWidget* parent = nullptr, bool sliderFirst = false);
    ~RVKSliderBox() override;

    void setRange(int min, int max);
    void setValue(int value);
    int value() const;
    int minimum() const;
    int maximum() const;
    void setSingleStep(int step);
    void setSuffix(const QString& suffix);
    void setKeyboardTracking(bool enable);

    RVKSpinBox* spinBoxWidget() const { return spinBox; }
    QSlider* sliderWidget() const { return slider; }

signals:
    // Emitted for each spin box value change, including changes driven by the slider.
    void valueChanged(int value);
    void focusOut();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void _onSliderValueChanged(int position);
    void _onSpinBoxChanged(int value);

private:
    RVKSpinBox* spinBox;
    QSlider* slider;
    // Cleared by Return or Enter in a child and re-armed when focus leaves the box, so a confirmed
    // entry does not also report focusOut.
    bool focusOutArmed = true;
};
