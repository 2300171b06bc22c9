#include "wholefile.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

// Where a map is saved to: a file is replaced whole or not at all, a device is written as it is,
// and a pipe (which nothing may ever read) is refused instead of holding the window.
class TestWholeFile : public QObject
{
    Q_OBJECT
private slots:
    void savesByTarget_data();
    void savesByTarget();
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
    QTest::newRow("device that takes nothing") << "full" << false << true;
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
    if (target == "old") {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("an older and longer map") > 0);
    } else if (target.startsWith("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        if (target.endsWith("link")) {
            QVERIFY(QFile::link(path, dir.filePath("link.bin")));
            path = dir.filePath("link.bin");
        }
    } else if (target == "full") {
        if (!QFile::exists("/dev/full"))
            QSKIP("no /dev/full");
        QVERIFY(QFile::link("/dev/full", path));
    } else if (target == "missing") {
        path = dir.filePath("no/such/folder/map.bin");
    }
    const QByteArray bytes("the new map");
    bool wasOpened = !opened;
    QCOMPARE(saveWholeFile(path, bytes.constData(), bytes.size(), &wasOpened), saved);
    QCOMPARE(wasOpened, opened);
    if (saved) {
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), bytes);
    }
    if (target.startsWith("fifo")) // still the pipe, not replaced by a file
        QVERIFY(!QFileInfo(path).isFile() && QFileInfo(path).exists());
}

QTEST_GUILESS_MAIN(TestWholeFile)
#include "tst_wholefile.moc"
