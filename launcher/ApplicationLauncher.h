#pragma once

#include <QString>
#include <QWidget>

class QGraphicsOpacityEffect;

namespace Ui {
class ApplicationLauncher;
}

// One tool tile: the tool's name and description on a button-like face. The style sheet finds
// the tile and its two labels by class and object name. Disabled tiles are drawn faded.
class ApplicationLauncher : public QWidget
{
    Q_OBJECT

public:
    ApplicationLauncher(const QString& name, const QString& description, QWidget* parent);
    ~ApplicationLauncher() override;

    QString GetName() const;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    Ui::ApplicationLauncher* ui;
    QString toolName;
    QGraphicsOpacityEffect* opacityEffect;
};
