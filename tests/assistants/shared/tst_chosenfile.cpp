#include "../PeakMemory.h"
#include "chosenfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <sys/stat.h>
#include <sys/types.h>

// A file the user chose is read whole when it is a regular file within its bound; anything else
// is refused at once, without reading and without waiting.
class TestChosenFile : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void readsRegularFilesWhole_data();
    void readsRegularFilesWhole();
    void refusesWhatIsNoRegularFile_data();
    void refusesWhatIsNoRegularFile();
    void refusesALargeFileUnread();

private:
    std::unique_ptr<QTemporaryDir> dir; // a new one for every row
    QString pathOf(const QString& name) const { return dir->filePath(name); }
};

Q_DECLARE_METATYPE(ChosenFile::Outcome)

namespace {

bool write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

void TestChosenFile::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
}

void TestChosenFile::readsRegularFilesWhole_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<ChosenFile::Outcome>("outcome");
    const QByteArray some = QByteArray("map\0bytes", 9).repeated(1000);
    QTest::newRow("empty") << QByteArray() << qint64(0) << ChosenFile::Outcome::Read;
    QTest::newRow("within the bound") << some << qint64(1 << 20) << ChosenFile::Outcome::Read;
    QTest::newRow("exactly the bound") << some << qint64(some.size()) << ChosenFile::Outcome::Read;
    QTest::newRow("one byte over") << some << qint64(some.size() - 1)
                                   << ChosenFile::Outcome::TooLarge;
}

void TestChosenFile::readsRegularFilesWhole()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, limit);
    QFETCH(ChosenFile::Outcome, outcome);
    const QString path = pathOf("file.bin");
    QVERIFY(write(path, bytes));
    const ChosenFile::Result result = ChosenFile::read(path, limit);
    QCOMPARE(result.outcome, outcome);
    QCOMPARE(result.size, qint64(bytes.size()));
    QCOMPARE(result.bytes, result.ok() ? bytes : QByteArray());
    QCOMPARE(ChosenFile::refusalText(path, result).isEmpty(), result.ok());
}

void TestChosenFile::refusesWhatIsNoRegularFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<ChosenFile::Outcome>("outcome");
    QTest::addColumn<QString>("line");
    QTest::newRow("pipe") << "fifo" << ChosenFile::Outcome::NotRegular
                          << "'%1' is not a regular file.";
    QTest::newRow("pipe behind a link") << "link" << ChosenFile::Outcome::NotRegular
                                        << "'%1' is not a regular file.";
    QTest::newRow("folder") << "dir" << ChosenFile::Outcome::NotRegular
                            << "'%1' is not a regular file.";
    QTest::newRow("device") << "device" << ChosenFile::Outcome::NotRegular
                            << "'%1' is not a regular file.";
    QTest::newRow("missing") << "missing" << ChosenFile::Outcome::Unopenable
                             << "'%1' could not be opened: No such file or directory.";
    QTest::newRow("empty name") << "" << ChosenFile::Outcome::Unopenable
                                << "'%1' could not be opened: No such file or directory.";
}

void TestChosenFile::refusesWhatIsNoRegularFile()
{
    QFETCH(QString, kind);
    QFETCH(ChosenFile::Outcome, outcome);
    QFETCH(QString, line);
    QString path;
    if (kind == "fifo" || kind == "link") {
        // No writer ever opens it: a blocking open would wait for good.
        path = pathOf("pipe.bin");
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        if (kind == "link") {
            QVERIFY(QFile::link(path, pathOf("image.bmp")));
            path = pathOf("image.bmp");
        }
    } else if (kind == "dir") {
        path = pathOf("folder.bin");
        QVERIFY(QDir(dir->path()).mkdir("folder.bin"));
    } else if (kind == "device") {
        path = "/dev/zero"; // reading it would never end
    } else if (kind == "missing") {
        path = pathOf("gone.bin");
    }
    const ChosenFile::Result result = ChosenFile::read(path, 1 << 20);
    QCOMPARE(result.outcome, outcome);
    QVERIFY(result.bytes.isEmpty());
    QCOMPARE(ChosenFile::refusalText(path, result), line.arg(path));
}

// The size is taken from the open file before a byte is read: a huge (sparse) file costs nothing.
void TestChosenFile::refusesALargeFileUnread()
{
    const QString path = pathOf("huge.bin");
    const QByteArray head("a header of twenty-four bytes");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(head), qint64(head.size()));
        QVERIFY(file.resize(3LL << 30));
    }
    PeakMemory peak;
    const ChosenFile::Result result = ChosenFile::read(path, 64 << 20);
    QVERIFY(peak.growth() < (16 << 20));
    QCOMPARE(result.outcome, ChosenFile::Outcome::TooLarge);
    QCOMPARE(result.size, 3LL << 30);
    QVERIFY(result.head.isEmpty());
    // Only the head asked for is read, to tell what the file is.
    const ChosenFile::Result headed = ChosenFile::read(path, 64 << 20, 24);
    QCOMPARE(headed.outcome, ChosenFile::Outcome::TooLarge);
    QCOMPARE(headed.head, head.left(24));
    QVERIFY(headed.bytes.isEmpty());
    QCOMPARE(ChosenFile::refusalText(path, result),
             QString("'%1' holds 3221225472 bytes, more than the 67108864 bytes such a file can "
                     "hold.")
                 .arg(path));
}

QTEST_GUILESS_MAIN(TestChosenFile)
#include "tst_chosenfile.moc"
