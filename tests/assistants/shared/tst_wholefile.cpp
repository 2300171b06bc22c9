#include "wholefile.h"

#include "../../framework/camera/LocalNodes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

// Where a map is saved to: a file is replaced whole or not at all, a device is written as it is,
// and a pipe or a socket (which nothing may ever read) is refused instead of holding the window.
// A failure names the target, says why and what became of it.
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
    QTest::addColumn<QString>("why"); // %1: the path chosen
    const QString refused = LocalNodes::refusedText();
    const QString full = LocalNodes::fullText();
    QTest::newRow("new file") << "new" << true << true << "";
    QTest::newRow("file replaced") << "old" << true << true << "";
    QTest::newRow("pipe") << "fifo" << false << false << refused;
    QTest::newRow("pipe behind a link") << "fifo link" << false << false << refused;
    QTest::newRow("socket") << "socket" << false << false << refused;
    QTest::newRow("socket behind a link") << "socket link" << false << false << refused;
    QTest::newRow("device that takes all") << "null" << true << true << "";
    QTest::newRow("device that takes all, behind a link") << "null link" << true << true << "";
    QTest::newRow("device that takes nothing") << "full" << false << true << full;
    QTest::newRow("device that takes nothing, behind a link")
        << "full link" << false << true << full;
    QTest::newRow("missing folder") << "missing" << false << false << LocalNodes::missingText();
    QTest::newRow("folder") << "folder" << false << false << LocalNodes::folderText();
}

void TestWholeFile::savesByTarget()
{
    QFETCH(QString, target);
    QFETCH(bool, saved);
    QFETCH(bool, opened);
    QFETCH(QString, why);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString path = dir.filePath("map.bin");
    const QString kind = target.section(' ', 0, 0);
    if (target == "old") {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("an older and longer map") > 0);
    } else if (target == "missing") {
        path = dir.filePath("no/such/folder/map.bin");
    } else if (target == "folder") {
        QVERIFY(QDir(dir.path()).mkdir("map.bin"));
    } else if (target != "new") {
        LOCAL_NODE_OR_SKIP(kind, path);
    }
    const mode_t type = LocalNodes::type(path);
    const QString node = path;
    if (target.endsWith("link")) {
        path = dir.filePath("link.bin");
        QVERIFY(QFile::link(node, path));
    }
    const QByteArray bytes("the new map");
    bool wasOpened = !opened;
    QString reason = "not cleared";
    QCOMPARE(saveWholeFile(path, bytes.constData(), bytes.size(), &wasOpened, &reason), saved);
    QCOMPARE(wasOpened, opened);
    QCOMPARE(reason, why.isEmpty() ? QString() : why.arg(path));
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
