// The balloon tip, the search field and the two labels.
#include "../../WaitBound.h"
#include "rvcustomwidgets.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

class DisplayWidgetsTest : public QObject {
    Q_OBJECT

    static QRect screen() { return QGuiApplication::primaryScreen()->geometry(); }

private slots:
    // Runs after every test function. The balloon is one shared tip, so hiding it here keeps a
    // balloon from one test out of the next test's current().
    void cleanup() { RVKBalloonTip::hideBalloon(); }

    void balloonPlacement_data()
    {
        QTest::addColumn<QPoint>("target");
        QTest::addColumn<bool>("below");
        QTest::addColumn<bool>("leftArrow");
        // The edge rows are placed against the primary screen's geometry, so they adapt to
        // whatever screen the test runs on.
        const QRect s = screen();
        QTest::newRow("top left") << QPoint(200, 100) << true << true;
        // With the target 30 pixels from the right edge, the arrow is expected on the right and
        // the balloon ends 18 pixels past the target. On a 1920-wide screen with a 300-wide
        // balloon: x = 1890 - 300 + 18 = 1608.
        QTest::newRow("near right edge") << QPoint(s.width() - 30, 100) << true << false;
        // Ten pixels above the bottom edge there is no room below, so the balloon is expected
        // above the target with its bottom on the target's y.
        QTest::newRow("near bottom edge") << QPoint(200, s.height() - 10) << false << true;
        QTest::newRow("bottom right corner")
            << QPoint(s.width() - 30, s.height() - 10) << false << false;
    }
    void balloonPlacement()
    {
        QFETCH(QPoint, target);
        QFETCH(bool, below);
        QFETCH(bool, leftArrow);
        RVKBalloonTip::showBalloon(QSystemTrayIcon::Information, "Title", "Message", target);
        RVKBalloonTip* tip = RVKBalloonTip::current();
        QVERIFY(tip);
        QVERIFY(tip->QWidget::isVisible());  // shown, not merely created
        const QSize h = tip->size();
        const QMargins m = tip->contentsMargins();
        // The 21-pixel margin is expected on the side facing the target and 3 on the other side:
        // top when the balloon hangs below, bottom when it sits above.
        QCOMPARE(m.top(), below ? 21 : 3);
        QCOMPARE(m.bottom(), below ? 3 : 21);
        // Above the target the balloon ends at the target's y. For example, target y 1070 and
        // height 80 give y 990.
        QCOMPARE(tip->y(), below ? target.y() : target.y() - h.height());
        if (leftArrow)
            QCOMPARE(tip->x(), target.x() - 18);
        else
            QCOMPARE(tip->x(), target.x() - h.width() + 18);
    }

    void balloonClampedAtScreenEdges()
    {
        const QRect s = screen();
        RVKBalloonTip::showBalloon(QSystemTrayIcon::NoIcon, "T", "M", QPoint(s.left() + 5, 100));
        // Placed 18 pixels left of a target that is 5 pixels in from the edge, the balloon would
        // start 13 pixels off screen. It is expected to be pushed back to 2 pixels inside instead.
        QCOMPARE(RVKBalloonTip::current()->x(), s.left() + 2);
        RVKBalloonTip::showBalloon(QSystemTrayIcon::NoIcon, "T", "M", QPoint(s.right(), 100));
        RVKBalloonTip* tip = RVKBalloonTip::current();
        // A target on the last column must still leave at least 2 pixels between the balloon and
        // the right screen edge.
        QVERIFY(tip->x() <= s.right() - tip->width() - 2);
    }

    void balloonIsSingleAndEmptyTextsShowNothing()
    {
        RVKBalloonTip::showBalloon(QSystemTrayIcon::Warning, "One", "first", QPoint(50, 50));
        // QPointer clears itself when its widget is destroyed. That is how the check below sees
        // that the first balloon was deleted rather than reused.
        QPointer<RVKBalloonTip> first = RVKBalloonTip::current();
        RVKBalloonTip::showBalloon(QSystemTrayIcon::Critical, "Two", "second", QPoint(50, 50));
        QVERIFY(first.isNull());
        QCOMPARE(RVKBalloonTip::current()->title(), QString("Two"));
        // An empty title and message are expected to close the shown balloon and leave no current
        // one, not to show an empty tip.
        RVKBalloonTip::showBalloon(QSystemTrayIcon::Critical, "", "", QPoint(50, 50));
        QVERIFY(!RVKBalloonTip::isVisible());
        QVERIFY(!RVKBalloonTip::current());
    }

    void balloonWrapsLongMessages()
    {
        // Long messages are expected to wrap at a third of the available screen width. Two hundred
        // repetitions of "word " make the text far wider than that.
        const int limit = QGuiApplication::primaryScreen()->availableGeometry().width() / 3;
        RVKBalloonTip::showBalloon(QSystemTrayIcon::Information, "Long",
                                   QString("word ").repeated(200), QPoint(50, 50));
        RVKBalloonTip* tip = RVKBalloonTip::current();
        bool found = false;
        // Only the label holding the message is checked; the title label is skipped. found proves
        // the message label exists at all.
        for (QLabel* label : tip->findChildren<QLabel*>()) {
            if (label->text().startsWith("word")) {
                found = true;
                QVERIFY(label->wordWrap());
                QCOMPARE(label->width(), limit);
            }
        }
        QVERIFY(found);
    }

    void mousePressClosesBalloonAndStillArrives()
    {
        QWidget target;
        target.resize(100, 100);
        target.show();
        QVERIFY(QTest::qWaitForWindowExposed(&target));
        RVKBalloonTip::showBalloon(QSystemTrayIcon::Information, "T", "M", QPoint(50, 50));
        QPointer<RVKBalloonTip> tip = RVKBalloonTip::current();
        auto* button = new QToolButton(&target);
        button->show();
        QSignalSpy pressed(button, &QToolButton::pressed);
        QTest::mousePress(button, Qt::LeftButton);
        // The press that closes the balloon must still arrive at the button beneath it, exactly
        // once.
        QCOMPARE(pressed.count(), 1);
        QVERIFY(RVKBalloonTip::isVisible());  // closed, deleted by the event loop
        // The balloon is deleted later from the event loop, so this waits up to WaitBound::kMs for
        // the pointer to go null before isVisible is checked again.
        QTRY_VERIFY_WITH_TIMEOUT(tip.isNull(), WaitBound::kMs);
        QVERIFY(!RVKBalloonTip::isVisible());
        QTest::mouseRelease(button, Qt::LeftButton);
    }

    void pixmapLabelScalesKeepingAspect()
    {
        RVKPixmapLabel label;
        QVERIFY(label.getImage().isNull());
        QImage image(300, 200, QImage::Format_RGB32);
        image.fill(Qt::gray);
        label.setImage(image);
        QCOMPARE(label.getImage().size(), QSize(300, 200));
        // Height for width keeps the 300 x 200 aspect: 100 * 200 / 300 = 66.67, truncated to 66.
        QCOMPARE(label.heightForWidth(100), 66);
        label.resize(100, 50);
        // The size hint follows heightForWidth of the current width, 100, not the resized height
        // of 50.
        QCOMPARE(label.sizeHint(), QSize(100, 66));
        label.resize(400, 100);
        QCoreApplication::processEvents();
        label.show();
        QVERIFY(QTest::qWaitForWindowExposed(&label));
        // This second resize, made after the window is exposed, is the one the pixmap sizes below
        // are checked against.
        label.resize(400, 100);
        // Fitting 300 x 200 into 400 x 100 keeps the aspect. The height is the limit, so the
        // pixmap is 100 high and 300 * 100 / 200 = 150 wide.
        QCOMPARE(label.pixmap(Qt::ReturnByValue).size(), QSize(150, 100));
        QCOMPARE(label.scaledPixmap().size(), QSize(150, 100));

        // A null image clears the shown pixmap, and later resizes must not bring one back.
        label.setImage(QImage());
        QVERIFY(label.pixmap(Qt::ReturnByValue).isNull());
        label.resize(200, 200);
        QVERIFY(label.pixmap(Qt::ReturnByValue).isNull());
        // With no image, heightForWidth gives the same answer as a plain QLabel.
        QCOMPARE(label.heightForWidth(100), QLabel().heightForWidth(100));
    }

    void searchFieldSwitchesWithItsText()
    {
        RVKSearchLineEdit field;
        QCOMPARE(field.placeholderText(), QString("Search"));
        QVERIFY(field.styleSheet().contains("font-style: italic;"));
        QVERIFY(field.button()->styleSheet().contains("search_line_edit_search.png"));
        QVERIFY(!field.button()->styleSheet().contains(":hover"));

        field.button()->click();  // empty: the button does nothing
        QTest::keyClicks(&field, "cam");
        QCOMPARE(field.text(), QString("cam"));
        QVERIFY(!field.styleSheet().contains("italic"));
        QVERIFY(field.button()->styleSheet().contains("search_line_edit_clear.png"));
        QVERIFY(field.button()->styleSheet().contains("search_line_edit_hover.png"));
        QVERIFY(field.button()->styleSheet().contains("search_line_edit_active.png"));
        // Once text is typed, the field's right padding must leave room for the button: frame
        // width plus the button's hint width plus 1, for example 2 + 16 + 1 = 19 pixels.
        const int fw = field.style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
        QVERIFY(field.styleSheet().contains(
            QString("padding-right: %1px;").arg(fw + field.button()->sizeHint().width() + 1)));

        // With text present, the button clears the field and switches back to the search icon.
        field.button()->click();
        QVERIFY(field.text().isEmpty());
        QVERIFY(field.button()->styleSheet().contains("search_line_edit_search.png"));
        // Text that is set and then emptied from code must also leave the button doing nothing on
        // click.
        field.setText("x");
        field.setText("");
        field.button()->click();
        QVERIFY(field.text().isEmpty());
    }

    void searchButtonSitsAtTheRightEdge()
    {
        RVKSearchLineEdit field;
        field.resize(200, 30);
        field.show();
        QVERIFY(QTest::qWaitForWindowExposed(&field));
        const int fw = field.style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
        const QSize b = field.button()->sizeHint();
        // The button is expected flush right inside the frame and centred vertically. For a 200 x
        // 30 field, frame width 2 and a 16 x 16 hint: x = 199 - 2 - 16 - 2 = 179 and y = (29 + 2 -
        // 16) / 2 = 7.
        QCOMPARE(field.button()->pos(), QPoint(199 - fw - b.width() - 2, (29 + 2 - b.height()) / 2));
    }

    void clickableLabelEmitsOnEveryPress()
    {
        RVKClickableLabel label;
        label.resize(50, 20);
        QSignalSpy spy(&label, &RVKClickableLabel::clicked);
        QTest::mousePress(&label, Qt::LeftButton);
        // Either mouse button counts: the left press and the right press each emit clicked.
        QTest::mousePress(&label, Qt::RightButton);
        QCOMPARE(spy.count(), 2);
        QEvent enter(QEvent::Enter);
        // The pointing-hand cursor is expected once the mouse enters the label.
        QApplication::sendEvent(&label, &enter);
        QCOMPARE(label.cursor().shape(), Qt::PointingHandCursor);
    }
};

QTEST_MAIN(DisplayWidgetsTest)
#include "tst_widgets_display.moc"
