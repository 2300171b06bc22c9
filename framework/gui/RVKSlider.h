#pragma once
#include <QSlider>

// A slider that can map its positions logarithmically onto a value range.
class RVKSlider : public QSlider {
    Q_OBJECT
public:
    explicit RVKSlider(Qt::Orientation orientation, QWidget* parent = nullptr);
    ~RVKSlider() override;

    // Positions sliderMin..sliderMax map logarithmically onto min..max; both position bounds 0
    // make the slider linear over min..max.
    void SetRange(int min, int max, int sliderMin, int sliderMax);
    void SetValue(int value);
    int GetValue() const;
    void SetSingleStep(int step);
    int Minimum() const { return valueMin; }
    int Maximum() const { return valueMax; }
    bool isLogarithmic() const { return positionMin != 0 || positionMax != 0; }

signals:
    void ValueChanged(int value);

private slots:
    void _onSliderValueChanged(int position);

private:
    int valueMin = 0;
    int valueMax = 0;
    int positionMin = 0;
    int positionMax = 0;
};
