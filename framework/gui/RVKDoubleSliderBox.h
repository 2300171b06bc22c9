#pragma once
#include <QWidget>

class RVKDoubleSpinBox;
class RVKSlider;

// A double spin box and a slider side by side, kept in step through a scale factor derived
// from the single step, as one fixed-height widget.
class RVKDoubleSliderBox : public QWidget {
    Q_OBJECT
public:
    explicit RVKDoubleSliderBox(QWidget* parent = nullptr, bool sliderFirst = false);
    ~RVKDoubleSliderBox() override;

    void setRange(double min, double max, double sliderMin = 0.0, double sliderMax = 0.0);
    void setValue(double value);
    double value() const;
    double minimum() const;
    double maximum() const;
    void setSingleStep(double step);
    void setSuffix(const QString& suffix);
    void setKeyboardTracking(bool enable);

    double scale() const { return scaleFactor; }
    RVKDoubleSpinBox* spinBoxWidget() const { return spinBox; }
    RVKSlider* sliderWidget() const { return slider; }

signals:
    void SetValueFinished(double value);
    void valueChanged(double value);
    void focusOut();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void _onSetValueFinished();
    void _onSliderValueChanged(int value);
    void _onDoubleSpinBoxChanged(double value);

private:
    RVKDoubleSpinBox* spinBox;
    RVKSlider* slider;
    double scaleFactor = 1.0;
    bool focusOutArmed = true;
};
