/*
 * Checks WaitCursor's scoped behaviour. Without a widget, it shows an application-wide override
 * wait cursor while it lives, and nested instances stack. Given a widget, it sets the wait cursor
 * on that widget only and leaves the application override alone.
 */
#include "WaitCursor.h"

#include <QApplication>
#include <QWidget>
#include <QtTest>

class WaitCursorTest : public QObject {
    Q_OBJECT

private slots:
    void applicationWideWhileItLives()
    {
        QVERIFY(!QApplication::overrideCursor());
        {
            WaitCursor outer;
            QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
            {
                WaitCursor inner;
                QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
            }
            QVERIFY(QApplication::overrideCursor()); // the outer one still shows
        }
        QVERIFY(!QApplication::overrideCursor());
    }

    void onOneWindowWhileItLives()
    {
        QWidget window;
        QWidget other;
        {
            WaitCursor wait(&window);
            QCOMPARE(window.cursor().shape(), Qt::WaitCursor);
            QVERIFY(other.cursor().shape() != Qt::WaitCursor);
            QVERIFY(!QApplication::overrideCursor());
        }
        // Leaving the scope puts back the window's previous cursor.
        QVERIFY(window.cursor().shape() != Qt::WaitCursor);
    }
};

QTEST_MAIN(WaitCursorTest)
#include "tst_waitcursor.moc"
