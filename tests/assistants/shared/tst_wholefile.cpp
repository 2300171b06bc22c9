#include "wholefile.h"

#include "../../framework/camera/LocalNodes.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

// Where a map is saved to: a file is replaced whole or not at all, a device is written as it is,
// and a pipe or a socket (which nothing may ever read) is refused instead of holding the window.
class TestWholeFile : public QObject
{
    Q_OBJECT
private slots:
    void savesByTarget_data();
    void savesByTarget();
    void cleanupTestCase();
};

void TestWholeFile::savesByTarget_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<bool>("opened");
    QTest::newRow("new file") << "new" << true << true;
    QTest::newRow("file replaced") << "old" << true << true;
    QTest::newRow("pipe") << "fifo" << false << false;
    QTest::newRow("pipe behind a link") << "fifo link" << false << false;
    QTest::newRow("socket") << "socket" << false << false;
    QTest::newRow("socket behind a link") << "socket link" << false << false;
    QTest::newRow("device that takes all") << "null" << true << true;
    QTest::newRow("device that takes all, behind a link") << "null link" << true << true;
    QTest::newRow("device that takes nothing") << "full" << false << true;
    QTest::newRow("device that takes nothing, behind a link") << "full link" << false << true;
    QTest::newRow("missing folder") << "missing" << false << false;
}

void TestWholeFile::savesByTarget()
{
    QFETCH(QString, target);
    QFETCH(bool, saved);
    QFETCH(bool, opened);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString path = dir.filePath("map.bin");
    const QString kind = target.section(' ', 0, 0);
    if (target == "old") {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("an older and longer map") > 0);
    } else if (target == "missing") {
        path = dir.filePath("no/such/folder/map.bin");
    } else if (target != "new" && !LocalNodes::make(kind, path)) {
        QSKIP("this system makes no such node here");
    }
    const mode_t type = LocalNodes::type(path);
    const QString node = path;
    if (target.endsWith("link")) {
        path = dir.filePath("link.bin");
        QVERIFY(QFile::link(node, path));
    }
    const QByteArray bytes("the new map");
    bool wasOpened = !opened;
    QCOMPARE(saveWholeFile(path, bytes.constData(), bytes.size(), &wasOpened), saved);
    QCOMPARE(wasOpened, opened);
    if (saved && (target == "new" || target == "old")) {
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), bytes);
    } else if (target != "missing") {
        // Still the node it was, not a file in its place.
        QCOMPARE(LocalNodes::type(node), type);
    }
}

void TestWholeFile::cleanupTestCase()
{
    // Only the test's own devices were written.
    QCOMPARE(LocalNodes::type("/dev/null"), mode_t(S_IFCHR));
}

QTEST_GUILESS_MAIN(TestWholeFile)
#include "tst_wholefile.moc"
