#pragma once
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWidget>

// A frameless message balloon whose arrow points at a screen position. At most one exists in
// the process; any mouse press in the application closes it.
class RVKBalloonTip : public QWidget {
    Q_OBJECT
public:
    static void showBalloon(QSystemTrayIcon::MessageIcon icon, const QString& title,
                            const QString& message, const QPoint& pos, bool showArrow = true);
    static void hideBalloon();
    static bool isVisible();
    // The balloon currently shown, or null; lets callers and tests look at it.
    static RVKBalloonTip* current();

    RVKBalloonTip(QSystemTrayIcon::MessageIcon icon, const QString& title, const QString& message);
    ~RVKBalloonTip() override;

    void balloon(const QPoint& pos, bool showArrow);
    void hideTipImmediately();

    QString title() const { return titleText; }
    QString message() const { return messageText; }
    QSystemTrayIcon::MessageIcon icon() const { return iconKind; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap bodyPixmap;
    QString titleText;
    QString messageText;
    QSystemTrayIcon::MessageIcon iconKind;
};
