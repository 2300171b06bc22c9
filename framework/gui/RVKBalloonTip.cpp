/*
 * Shows one tooltip-style balloon at a time, with a rounded body and an arrow whose tip lands on a
 * given screen point. showBalloon replaces the current balloon: it builds a new widget, then
 * balloon() picks the side that fits on the primary screen and draws the shape into a mask and a
 * pixmap, which paintEvent only copies. The static pointer tracks the single instance, and the
 * destructor clears it, so every way of ending (hideBalloon, a mouse press, close) leaves it null.
 */
#include "RVKBalloonTip.h"

#include <QApplication>
#include <QBitmap>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStyle>

#include <algorithm>

namespace {
// The one live balloon, or null.
RVKBalloonTip* staticBalloonTip = nullptr;

QRect primaryScreenGeometry(bool available)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QRect(0, 0, 1024, 768);
    return available ? screen->availableGeometry() : screen->geometry();
}
}  // namespace

void RVKBalloonTip::showBalloon(QSystemTrayIcon::MessageIcon icon, const QString& title,
                                const QString& message, const QPoint& pos, bool showArrow)
{
    // Runs first, so even an empty request removes the balloon already shown.
    hideBalloon();
    if (title.isEmpty() && message.isEmpty())
        return;
    staticBalloonTip = new RVKBalloonTip(icon, title, message);
    staticBalloonTip->balloon(pos, showArrow);
}

void RVKBalloonTip::hideBalloon()
{
    if (!staticBalloonTip)
        return;
    RVKBalloonTip* tip = staticBalloonTip;
    tip->hide();
    delete tip;  // the destructor clears the pointer
    staticBalloonTip = nullptr;
}

bool RVKBalloonTip::isVisible()
{
    return staticBalloonTip != nullptr;
}

RVKBalloonTip* RVKBalloonTip::current()
{
    return staticBalloonTip;
}

RVKBalloonTip::RVKBalloonTip(QSystemTrayIcon::MessageIcon icon, const QString& title,
                             const QString& message)
    : QWidget(nullptr, Qt::ToolTip), titleText(title), messageText(message), iconKind(icon)
{
    // close() then deletes the widget, and the destructor clears the static pointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setMouseTracking(true);
    // Filters the whole application, so a press anywhere closes the balloon.
    qApp->installEventFilter(this);

    auto* titleLabel = new QLabel;
    QFont titleFont = titleLabel->font();
    titleFont.setWeight(75);
    titleLabel->setFont(titleFont);
    // Plain text, so titles and messages are never read as markup.
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setText(title);

    auto* messageLabel = new QLabel;
    messageLabel->setTextFormat(Qt::PlainText);
    messageLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    messageLabel->setText(message);
    // A message wider than a third of the available screen width wraps. On a 1920-pixel screen the
    // limit is 640 pixels, and the height is then whatever that width needs.
    const int limit = primaryScreenGeometry(true).width() / 3;
    if (messageLabel->sizeHint().width() > limit) {
        messageLabel->setWordWrap(true);
        messageLabel->setFixedSize(limit, messageLabel->heightForWidth(limit));
    }

    QIcon si;
    switch (icon) {
    case QSystemTrayIcon::Information:
        si = style()->standardIcon(QStyle::SP_MessageBoxInformation);
        break;
    case QSystemTrayIcon::Warning:
        si = style()->standardIcon(QStyle::SP_MessageBoxWarning);
        break;
    case QSystemTrayIcon::Critical:
        si = style()->standardIcon(QStyle::SP_MessageBoxCritical);
        break;
    // NoIcon lands here; with no icon the title spans both top columns.
    default:
        break;
    }

    auto* layout = new QGridLayout;
    if (!si.isNull()) {
        auto* iconLabel = new QLabel;
        iconLabel->setPixmap(si.pixmap(18, 18, QIcon::Normal, QIcon::Off));
        iconLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        iconLabel->setMargin(2);
        layout->addWidget(iconLabel, 0, 0);
        layout->addWidget(titleLabel, 0, 1);
    } else {
        layout->addWidget(titleLabel, 0, 0, 1, 2);
    }
    layout->addWidget(messageLabel, 1, 0, 1, 3);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setContentsMargins(3, 0, 0, 0);
    setLayout(layout);

    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(255, 255, 225));
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);
}

RVKBalloonTip::~RVKBalloonTip()
{
    if (staticBalloonTip == this)
        staticBalloonTip = nullptr;
}

void RVKBalloonTip::hideTipImmediately()
{
    close();
}

bool RVKBalloonTip::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress)
        hideTipImmediately();
    return QWidget::eventFilter(watched, event);
}

void RVKBalloonTip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(rect(), bodyPixmap);
}

// Must run before the first paint, because paintEvent draws only bodyPixmap.
void RVKBalloonTip::balloon(const QPoint& pos, bool showArrow)
{
    const QRect scr = primaryScreenGeometry(false);
    const QSize sh = sizeHint();
    const int border = 1;
    const int ah = 18, ao = 18, aw = 18, rc = 7;
    // The arrow goes on top (balloon below the point) when the balloon fits above the screen's
    // bottom, and on the left when it fits within the right edge. On a 1920x1080 screen, a 200x80
    // balloon at (1800,1050) fails both tests, so it sits above the point with the arrow at its
    // bottom right.
    const bool arrowAtTop = (pos.y() + sh.height() + ah < scr.height());
    const bool arrowAtLeft = (pos.x() + sh.width() - ao < scr.width());
    // Reserves ah pixels for the arrow on the chosen side, then reads the grown size hint. The
    // space is reserved even without an arrow, and the mask then hides it.
    setContentsMargins(border + 3, border + (arrowAtTop ? ah : 0) + 2, border + 3,
                       border + (arrowAtTop ? 0 : ah) + 2);
    updateGeometry();
    const QSize h = sizeHint();

    const int ml = 0;
    const int mt = arrowAtTop ? ah : 0;
    const int mr = h.width() - 1;
    const int mb = arrowAtTop ? h.height() - 1 : h.height() - ah - 1;

    QPainterPath path;
    // The path runs clockwise from the top-left corner, with corner radius rc; the arrow is a
    // triangle aw wide, set ao in from the left or right edge.
    path.moveTo(ml + rc, mt);
    if (arrowAtTop && arrowAtLeft) {
        if (showArrow) {
            path.lineTo(ml + ao, mt);
            path.lineTo(ml + ao, mt - ah);
            path.lineTo(ml + ao + aw, mt);
        }
        // Shifts left by ao so the arrow lands on pos, but keeps the balloon 2 pixels inside the
        // screen's left edge.
        move(std::max(pos.x() - ao, scr.left() + 2), pos.y());
    } else if (arrowAtTop && !arrowAtLeft) {
        if (showArrow) {
            path.lineTo(mr - ao - aw, mt);
            path.lineTo(mr - ao, mt - ah);
            path.lineTo(mr - ao, mt);
        }
        // The right-hand cases keep the balloon's right edge 2 pixels inside the screen.
        move(std::min(pos.x() - h.width() + ao, scr.right() - h.width() - 2), pos.y());
    }
    path.lineTo(mr - rc, mt);
    path.arcTo(QRect(mr - rc * 2, mt, rc * 2, rc * 2), 90, -90);
    path.lineTo(mr, mb - rc);
    path.arcTo(QRect(mr - rc * 2, mb - rc * 2, rc * 2, rc * 2), 0, -90);
    if (!arrowAtTop && !arrowAtLeft) {
        if (showArrow) {
            path.lineTo(mr - ao, mb);
            path.lineTo(mr - ao, mb + ah);
            path.lineTo(mr - ao - aw, mb);
        }
        // With the arrow at the bottom, the balloon sits above pos.
        move(std::min(pos.x() - h.width() + ao, scr.right() - h.width() - 2),
             pos.y() - h.height());
    } else if (!arrowAtTop && arrowAtLeft) {
        if (showArrow) {
            path.lineTo(ao + aw, mb);
            path.lineTo(ao, mb + ah);
            path.lineTo(ao, mb);
        }
        move(std::max(pos.x() - ao, scr.left() + 2), pos.y() - h.height());
    }
    path.lineTo(ml + rc, mb);
    path.arcTo(QRect(ml, mb - rc * 2, rc * 2, rc * 2), -90, -90);
    path.lineTo(ml, mt + rc);
    path.arcTo(QRect(ml, mt, rc * 2, rc * 2), 180, -90);

    QBitmap bitmap(sizeHint());
    // Only the pixels of the path are set in the mask, so the corners and the area beside the
    // arrow stay transparent.
    bitmap.fill(Qt::color0);
    {
        QPainter painter(&bitmap);
        painter.setPen(QPen(Qt::color1, border, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter.setBrush(QBrush(Qt::color1));
        painter.drawPath(path);
    }
    setMask(bitmap);

    bodyPixmap = QPixmap(h);
    {
        QPainter painter(&bodyPixmap);
        // Window colour fill with a border 160% darker.
        painter.setPen(QPen(palette().color(QPalette::Window).darker(160), border,
                            Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter.setBrush(palette().color(QPalette::Window));
        painter.drawPath(path);
    }
    show();
}
