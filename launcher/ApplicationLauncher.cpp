/*
 * Builds a tool tile from its Designer form, emits clicked on a left press, and fades the whole
 * tile through an opacity effect whenever it is disabled.
 */
#include "ApplicationLauncher.h"

#include "ui_ApplicationLauncher.h"

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

namespace {
constexpr qreal kDisabledOpacity = 0.45;
}

ApplicationLauncher::ApplicationLauncher(const QString& name, const QString& description,
                                         QWidget* parent)
    : QWidget(parent), ui(new Ui::ApplicationLauncher), toolName(name), opacityEffect(nullptr)
{
    ui->setupUi(this);
    ui->applicationName->setText(name);
    ui->applicationDescription->setText(description);
    // The widget takes ownership of the effect through setGraphicsEffect, so the tile never
    // deletes it.
    opacityEffect = new QGraphicsOpacityEffect(this);
    opacityEffect->setOpacity(1.0);
    setGraphicsEffect(opacityEffect);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
}

ApplicationLauncher::~ApplicationLauncher()
{
    delete ui;
}

QString ApplicationLauncher::GetName() const
{
    return toolName;
}

void ApplicationLauncher::mousePressEvent(QMouseEvent* event)
{
    // Only the left button emits clicked; other buttons do nothing here.
    if (event->button() == Qt::LeftButton) {
        emit clicked();
        event->accept();
    }
}

void ApplicationLauncher::paintEvent(QPaintEvent*)
{
    // Drawn as a push button's face, so the style sheet's rule for this class paints it.
    QStyleOptionButton option;
    // initFrom copies the enabled and hover states (hover is tracked through WA_Hover), so the
    // style sheet's pseudo-states apply to the face.
    option.initFrom(this);
    QPainter painter(this);
    style()->drawControl(QStyle::CE_PushButtonBevel, &option, &painter, this);
}

void ApplicationLauncher::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        // For example, a disabled tile is drawn at 0.45 opacity, and enabling it again returns it
        // to 1.0.
        opacityEffect->setOpacity(isEnabled() ? 1.0 : kDisabledOpacity);
        update();
    }
}
