// The check of the settings files against QSettings itself: every file the check passes is read
// in full by QSettings and gives texts only; every file it refuses holds a value that QSettings
// decodes from one of its "@" forms (shown by reading those whose payload is harmless).

#include "../../WaitBound.h"
#include "../../assistants/FileSizeLimit.h"
#include "../../assistants/PipeInFolder.h"
#include "LocalNodes.h"
#include "LockFixture.h"
#include "rvsettingsfile.h"
#include "rvsettingslock.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QScopeGuard>
#include <QSettings>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <thread>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Whether every value QSettings reads from the file is a text or a list of texts.
bool readsAsTextOnly(const QString& path)
{
    QSettings settings(path, QSettings::IniFormat);
    settings.setIniCodec(RVKSettingsFile::codec());
    for (const QString& key : settings.allKeys()) {
        const QVariant value = settings.value(key);
        const QVariantList items = value.type() == QVariant::List ? value.toList() : QVariantList{value};
        for (const QVariant& item : items) {
            if (item.type() != QVariant::String && item.type() != QVariant::StringList)
                return false;
        }
    }
    return true;
}

// Whether QSettings writes a value into the file at `path`.
bool qSettingsWrites(const QString& path)
{
    QSettings settings(path, QSettings::IniFormat);
    settings.setValue("Directory/SaveImageDir", "/home");
    settings.sync();
    return settings.status() == QSettings::NoError;
}

}  // namespace

Q_DECLARE_METATYPE(RVKSettingsFile::State)
Q_DECLARE_METATYPE(RVKSettingsLock::Outcome)

class TestRVKSettingsFile : public QObject
{
    Q_OBJECT

private slots:
    void againstQSettings_data();
    void againstQSettings();
    void sizeBound();
    void missingAndUnreadableFiles();
    void whatIsNoRegularFileIsInTheWay();
    void whatCannotBeOpenedIsThereAllTheSame_data();
    void whatCannotBeOpenedIsThereAllTheSame();
    void whatCannotBeWritten_data();
    void whatCannotBeWritten();
    void whatCannotBeWrittenBehindItsName_data();
    void whatCannotBeWrittenBehindItsName();
    void aLockIsJudgedByWhatItIs_data();
    void aLockIsJudgedByWhatItIs();
    void aLockThatCannotBeMadeSaysWhy();
    void qtLocksAndOursExcludeEachOther();
    void waitersTakeTurns();
    void aLinkAndItsTargetShareALock_data();
    void aLinkAndItsTargetShareALock();
    void aWriteReplacesTheFileWhole_data();
    void aWriteReplacesTheFileWhole();
    void aWriteBeyondTheFileSizeLimitIsNotBegun();
};

void TestRVKSettingsFile::againstQSettings_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<bool>("usable");
    // Whether QSettings reads it here to show the point: not a data stream that claims 2^31
    // items.
    QTest::addColumn<bool>("readByQt");

    const QByteArray hugeList = "@Variant(\\0\\0\\0\\t\\x7f\\0\\0\\0)";
    QTest::newRow("the store's own values") << QByteArray("[Directory]\nSaveImageDir=/home/u/Documents/RURuvor\n"
                                                          "[DefMatch00]\na=-1, -1, -1, -1, -1\nf=111\n")
                                            << true << true;
    QTest::newRow("empty") << QByteArray() << true << true;
    QTest::newRow("escaped @ of a text") << QByteArray("a=@@Variant(x)\nb=@@Rect(1 2 3 4), @@x\n") << true << true;
    QTest::newRow("@ inside a text") << QByteArray("a=/data/@Variant(x)\nb=x,y@Rect(1 2 3 4)\n") << true << true;
    QTest::newRow("quoted blank first") << QByteArray("a=\" @Rect(1 2 3 4)\"\n") << true << true;
    QTest::newRow("comma inside quotes") << QByteArray("a=\"x, @Rect(1 2 3 4)\"\n") << true << true;
    QTest::newRow("comment line") << QByteArray(";a=@Rect(1 2 3 4)\n  ; b=@Size(1 2)\n") << true << true;
    QTest::newRow("comment after a value") << QByteArray("a=x ;@Rect(1 2 3 4)\n") << true << true;
    QTest::newRow("section and key names") << QByteArray("[@Rect(1 2 3 4)]\n@Size(1 2)=x\n") << true << true;
    QTest::newRow("lone @ and unknown forms") << QByteArray("a=@\nb=@foo(1)\nc=@rect(1 2 3 4)\n") << true << true;
    QTest::newRow("escapes of other characters") << QByteArray("a=/home/j\\xfcrgen\\t\\101\n") << true << true;
    // What QSettings writes for a text that holds a NUL character, and reads as that text.
    QTest::newRow("@String") << QByteArray("a=@String(abc)\nb=@String(a\\0\\x62), @String(c)\n") << true << true;
    QTest::newRow("NUL bytes") << QByteArray("a=a") + '\0' + "b\nb=" + '\0' + "@Rect(1 2 3 4)\n" << true << true;
    // A byte order mark is a character of the text like any other.
    QTest::newRow("byte order mark first") << QByteArray("a=\xef\xbb\xbf@Rect(1 2 3 4)\n") << true << true;
    QTest::newRow("byte order mark in a list") << QByteArray("a=1, \xef\xbb\xbf@Point(1 2)\n") << true << true;
    QTest::newRow("UTF-8 text") << QByteArray("a=/x/Gr\xc3\xb6\xc3\x9f" "e\nb=\xc3\xa9@Rect(1 2 3 4)\n") << true << true;

    QTest::newRow("list claiming 2^31 items") << "[Directory]\na=" + hugeList + "\n" << false << false;
    QTest::newRow("at the top") << "a=" + hugeList << false << false;
    QTest::newRow("@ByteArray") << QByteArray("a=@ByteArray(abc)\n") << false << true;
    QTest::newRow("@Rect") << QByteArray("a=@Rect(1 2 3 4)\n") << false << true;
    QTest::newRow("@Size") << QByteArray("a=@Size(1 2)\n") << false << true;
    QTest::newRow("@Point") << QByteArray("a=@Point(1 2)\n") << false << true;
    QTest::newRow("@Invalid") << QByteArray("a=@Invalid()\n") << false << true;
    QTest::newRow("@DateTime") << QByteArray("a=@DateTime(\\0\\0\\0\\x10\\0)\n") << false << true;
    QTest::newRow("@Variant of an int") << QByteArray("a=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)\n") << false << true;
    QTest::newRow("list element") << QByteArray("a=1, @Rect(1 2 3 4)\n") << false << true;
    QTest::newRow("list element without blank") << QByteArray("a=1,@Size(1 2)\n") << false << true;
    QTest::newRow("quoted") << QByteArray("a=\"@Rect(1 2 3 4)\"\n") << false << true;
    QTest::newRow("empty quotes first") << QByteArray("a=\"\"  @Rect(1 2 3 4)\n") << false << true;
    QTest::newRow("hex escape") << QByteArray("a=\\x40Rect(1 2 3 4)\n") << false << true;
    QTest::newRow("long hex escape") << QByteArray("a=\\x10040Rect(1 2 3 4)\n") << false << true;
    QTest::newRow("octal escape") << QByteArray("a=\\100Rect(1 2 3 4)\n") << false << true;
    QTest::newRow("escaped line break") << QByteArray("a=x\\\n, @Rect(1 2 3 4)\n") << false << true;
    QTest::newRow("quotes across lines") << QByteArray("a=\"x\n;\", @Rect(1 2 3 4)\n") << false << true;
    QTest::newRow("= inside quotes") << QByteArray("\"k=ey\"=@Rect(1 2 3 4)\n") << false << true;
    QTest::newRow("# is no comment") << QByteArray("#a=@Rect(1 2 3 4)\n") << false << true;
    QTest::newRow("carriage returns") << QByteArray("b=1\r\ra=@Rect(1 2 3 4)\r") << false << true;
    QTest::newRow("list claiming 2^31 items, escaped") << "a=x, \\x40" + hugeList.mid(1) << false << false;
}

void TestRVKSettingsFile::againstQSettings()
{
    QFETCH(QByteArray, contents);
    QFETCH(bool, usable);
    QFETCH(bool, readByQt);
    QCOMPARE(RVKSettingsFile::isUsable(contents), usable);

    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(contents);
    file.close();
    QCOMPARE(RVKSettingsFile::isUsable(path), usable);
    if (readByQt)
        QCOMPARE(readsAsTextOnly(path), usable);
}

void TestRVKSettingsFile::sizeBound()
{
    const QByteArray line = "a=/home/u/Documents/RURuvor\n";
    QByteArray contents;
    while (contents.size() + line.size() <= RVKSettingsFile::kMaxSize)
        contents += line;
    contents += QByteArray(int(RVKSettingsFile::kMaxSize - contents.size()), ' ');
    QVERIFY(RVKSettingsFile::isUsable(contents));
    QVERIFY(!RVKSettingsFile::isUsable(contents + ' '));

    QTemporaryDir dir;
    QFile file(dir.filePath("big.ini"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(contents + ' ');
    file.close();
    QVERIFY(!RVKSettingsFile::isUsable(file.fileName()));
}

// QSettings reads neither, so neither can hurt.
void TestRVKSettingsFile::missingAndUnreadableFiles()
{
    QTemporaryDir dir;
    QVERIFY(RVKSettingsFile::isUsable(dir.filePath("missing.ini")));
    QVERIFY(RVKSettingsFile::isUsable(QString()));
    QCOMPARE(RVKSettingsFile::state(dir.filePath("missing.ini")), RVKSettingsFile::State::Missing);
    QCOMPARE(RVKSettingsFile::state(QString()), RVKSettingsFile::State::Missing);
}

// Told at once, without waiting for a writer of the pipe.
void TestRVKSettingsFile::whatIsNoRegularFileIsInTheWay()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("settings.ini");
    QFile regular(file);
    QVERIFY(regular.open(QIODevice::WriteOnly));
    regular.close();
    QCOMPARE(RVKSettingsFile::state(file), RVKSettingsFile::State::Usable);
    QVERIFY(RVKSettingsFile::isUsable(file));

    const PipeInFolder pipe(dir.filePath("pipe.ini"));
    QVERIFY(pipe.made);
    for (const QString& path : {dir.path(), dir.filePath("pipe.ini")}) {
        QVERIFY2(RVKSettingsFile::state(path) == RVKSettingsFile::State::NotRegular, qPrintable(path));
        QVERIFY2(!RVKSettingsFile::isUsable(path), qPrintable(path));
    }
}

void TestRVKSettingsFile::whatCannotBeOpenedIsThereAllTheSame_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<RVKSettingsFile::State>("state");
    QTest::newRow("socket") << "socket" << RVKSettingsFile::State::NotRegular;
    QTest::newRow("socket behind a link") << "socket link" << RVKSettingsFile::State::NotRegular;
    // Deeper than the 107 bytes of path a socket address takes, as a long TMPDIR makes it.
    QTest::newRow("socket at a long path") << "socket deep" << RVKSettingsFile::State::NotRegular;
    QTest::newRow("mode 000") << "000" << RVKSettingsFile::State::Unreadable;
    QTest::newRow("mode 200") << "200" << RVKSettingsFile::State::Unreadable;
    QTest::newRow("link to nothing") << "dangling link" << RVKSettingsFile::State::Missing;
}

// A socket is never opened, a file without read permission cannot be: both are there, and
// QSettings would read them as empty.
void TestRVKSettingsFile::whatCannotBeOpenedIsThereAllTheSame()
{
    QFETCH(QString, kind);
    QFETCH(RVKSettingsFile::State, state);
    QTemporaryDir dir;
    QString path = dir.filePath("settings.ini");
    if (kind.endsWith(" deep")) {
        const QString deep = dir.filePath(QString(120, 'd'));
        QVERIFY(QDir().mkpath(deep));
        path = deep + "/settings.ini";
    }
    const QString target = kind.endsWith(" link") ? dir.filePath("target") : path;
    if (kind.startsWith("socket")) {
        LOCAL_NODE_OR_SKIP("socket", target);
    } else if (kind.startsWith("dangling")) {
        // Nothing at the target.
    } else {
        if (geteuid() == 0)
            QSKIP("root reads every file");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Directory]\nSaveImageDir=/tmp\n");
        file.close();
        QVERIFY(QFile::setPermissions(path, kind == "200" ? QFile::WriteOwner : QFile::Permissions()));
    }
    if (target != path)
        QVERIFY(QFile::link(target, path));
    int error = 0;
    QCOMPARE(RVKSettingsFile::state(path, &error), state);
    QCOMPARE(error != 0, state == RVKSettingsFile::State::Unreadable);
    QCOMPARE(RVKSettingsFile::isUsable(path), state != RVKSettingsFile::State::NotRegular);
}

void TestRVKSettingsFile::whatCannotBeWritten_data()
{
    // The file's permissions ("none" when it is missing), the folder's, and the error.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("error");
    QTest::newRow("writable file") << "600" << "700" << 0;
    QTest::newRow("missing file") << "none" << "700" << 0;
    QTest::newRow("read-only file") << "400" << "700" << EACCES;
    // QSettings makes a lock file and the new file beside the old one.
    QTest::newRow("writable file in a read-only folder") << "600" << "500" << EACCES;
    QTest::newRow("missing file in a read-only folder") << "none" << "500" << EACCES;
}

void TestRVKSettingsFile::whatCannotBeWritten()
{
    QFETCH(QString, file);
    QFETCH(QString, folder);
    QFETCH(int, error);
    if (error != 0 && geteuid() == 0)
        QSKIP("root writes every file and folder");
    QTemporaryDir dir;
    const QString inner = dir.filePath("settings");
    QVERIFY(QDir().mkdir(inner));
    const QString path = inner + "/settings.ini";
    if (file != "none") {
        QFile settings(path);
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write("[Directory]\nSaveImageDir=/tmp\n");
        settings.close();
        QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(file.toUInt(nullptr, 8))) == 0);
    }
    QVERIFY(::chmod(QFile::encodeName(inner).constData(), mode_t(folder.toUInt(nullptr, 8))) == 0);
    const auto writable = qScopeGuard([&] { ::chmod(QFile::encodeName(inner).constData(), 0700); });
    QCOMPARE(RVKSettingsFile::writeError(path), error);
    QCOMPARE(qSettingsWrites(path), error == 0);
}

void TestRVKSettingsFile::whatCannotBeWrittenBehindItsName_data()
{
    // What the settings file's name leads to, and the error.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("error");
    QTest::newRow("link to a writable file") << "link" << 0;
    QTest::newRow("link to a file in a read-only folder") << "read-only link" << EACCES;
    QTest::newRow("link into a missing folder") << "dangling link" << ENOENT;
    QTest::newRow("a folder path that is a regular file") << "file as folder" << ENOTDIR;
}

// QSettings writes the link's final target, through a new file beside it.
void TestRVKSettingsFile::whatCannotBeWrittenBehindItsName()
{
    QFETCH(QString, kind);
    QFETCH(int, error);
    if (kind == "read-only link" && geteuid() == 0)
        QSKIP("root writes into read-only folders");
    QTemporaryDir dir;
    const QString elsewhere = dir.filePath("elsewhere");
    QString path = dir.filePath("settings.ini");
    if (kind == "file as folder") {
        QFile file(dir.filePath("settings"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        path = file.fileName() + "/settings.ini";
    } else {
        if (kind != "dangling link") {
            QVERIFY(QDir().mkdir(elsewhere));
            QFile target(elsewhere + "/settings.ini");
            QVERIFY(target.open(QIODevice::WriteOnly));
            target.write("[Directory]\nSaveImageDir=/tmp\n");
        }
        QVERIFY(QFile::link(elsewhere + "/settings.ini", path));
        if (kind == "read-only link")
            QVERIFY(::chmod(QFile::encodeName(elsewhere).constData(), 0500) == 0);
    }
    const auto writable = qScopeGuard([&] { ::chmod(QFile::encodeName(elsewhere).constData(), 0700); });
    QCOMPARE(RVKSettingsFile::writeError(path), error);
    QCOMPARE(qSettingsWrites(path), error == 0);
}

void TestRVKSettingsFile::aLockIsJudgedByWhatItIs_data()
{
    // What is at the lock's name (LockFixture), how a try ends, and why it is not taken.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<RVKSettingsLock::Outcome>("outcome");
    QTest::addColumn<QString>("why");
    const auto taken = RVKSettingsLock::Outcome::Taken;
    const auto held = RVKSettingsLock::Outcome::Held;
    const auto failed = RVKSettingsLock::Outcome::Failed;
    QTest::newRow("nothing") << "none" << taken << "";
    QTest::newRow("a folder") << "folder" << failed << "is a folder";
    QTest::newRow("a pipe") << "pipe" << failed << "is no regular file";
    QTest::newRow("a link to /dev/zero") << "zero link" << failed << "is no regular file";
    QTest::newRow("QLockFile held") << "held" << held << QString("is held by process %1").arg(::getpid());
    QTest::newRow("an empty lock its holder is filling") << "filling" << held << "is held by another program";
    QTest::newRow("another machine's, held") << "elsewhere, held" << held << "is held by process 4242 on pc2";
    QTest::newRow("an unreadable lock") << "unreadable" << held << "cannot be read (Permission denied)";
    // Removed, and taken.
    for (const char* kind : {"ended", "ended, .rmlock folder", "ended, .rmlock pipe", "ended, .rmlock zero link",
                             "ended, not writable", "earlier boot", "reused pid", "elsewhere, old", "empty, old",
                             "garbled, old", "sparse"})
        QTest::newRow(kind) << kind << taken << "";
}

// Only what a lock is tells whether it passes: a stale one goes whatever stands beside it, a
// live one is waited for, and what is no file is never opened.
void TestRVKSettingsFile::aLockIsJudgedByWhatItIs()
{
    QFETCH(QString, kind);
    QFETCH(RVKSettingsLock::Outcome, outcome);
    QFETCH(QString, why);
    if (kind == "unreadable" && geteuid() == 0)
        QSKIP("root reads every file");
    QTemporaryDir dir;
    const QString name = dir.filePath("settings.ini.lock");
    LockFixture fixture(name, kind);
    QVERIFY(fixture.made);
    struct stat before {};
    ::lstat(QFile::encodeName(name).constData(), &before);
    RVKSettingsLock lock(name);
    QCOMPARE(lock.take(0), outcome);
    QCOMPARE(lock.why(), why);
    QCOMPARE(lock.isLocked(), outcome == RVKSettingsLock::Outcome::Taken);
    QVERIFY(fixture.besideIsUntouched());
    struct stat after {};
    QVERIFY(::lstat(QFile::encodeName(name).constData(), &after) == 0);
    if (lock.isLocked()) {
        // Ours now, as QLockFile reads it.
        QLockFile qt(name);
        qint64 pid = 0;
        QVERIFY(qt.getLockInfo(&pid, nullptr, nullptr));
        QCOMPARE(pid, qint64(::getpid()));
        QCOMPARE(after.st_size < 1024, true);
        lock.unlock();
        QVERIFY(!QFileInfo::exists(name));
    } else {
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    }
}

// A file size limit below a lock's size: refused as too large, without the signal that would end
// the process, and nothing left; a full disk is said so too.
void TestRVKSettingsFile::aLockThatCannotBeMadeSaysWhy()
{
    QTemporaryDir dir;
    const QString name = dir.filePath("settings.ini.lock");
    RVKSettingsLock lock(name);
    {
        const FileSizeLimit limit(16);
        QVERIFY(limit.active);
        QCOMPARE(lock.take(0), RVKSettingsLock::Outcome::Failed);
    }
    QCOMPARE(lock.why(), QString("cannot be made (File too large)"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList());
    QCOMPARE(lock.take(0), RVKSettingsLock::Outcome::Taken);
}

// The store's lock and Qt's exclude each other both ways, and Qt reads the store's as a live
// lock: not even one it takes for stale by its age can it remove.
void TestRVKSettingsFile::qtLocksAndOursExcludeEachOther()
{
    QTemporaryDir dir;
    const QString name = dir.filePath("settings.ini.lock");
    {
        QLockFile qt(name);
        QVERIFY(qt.tryLock(0));
        RVKSettingsLock ours(name);
        QCOMPARE(ours.take(0), RVKSettingsLock::Outcome::Held);
        qt.unlock();
        QCOMPARE(ours.take(0), RVKSettingsLock::Outcome::Taken);
    }
    QVERIFY(!QFileInfo::exists(name));
    RVKSettingsLock ours(name);
    QCOMPARE(ours.take(0), RVKSettingsLock::Outcome::Taken);
    QLockFile qt(name);
    qint64 pid = 0;
    QString host;
    QString program;
    QVERIFY(qt.getLockInfo(&pid, &host, &program));
    QCOMPARE(pid, qint64(::getpid()));
    QCOMPARE(host, QSysInfo::machineHostName());
    QCOMPARE(program, QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    const timespec hourAgo[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 3600, 0}};
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(name).constData(), hourAgo, 0) == 0);
    qt.setStaleLockTime(1000);
    QVERIFY(!qt.tryLock(0));
    QCOMPARE(qt.error(), QLockFile::LockFailedError);
    QVERIFY(QFileInfo::exists(name));
    ours.unlock();
    QVERIFY(qt.tryLock(0));
}

// A program that let the lock go and wants it again at once waits for its turn after one that
// waited before it, and gets it next.
void TestRVKSettingsFile::waitersTakeTurns()
{
    QTemporaryDir dir;
    const QString name = dir.filePath("settings.ini.lock");
    RVKSettingsLock first(name);
    QCOMPARE(first.take(0), RVKSettingsLock::Outcome::Taken);
    RVKSettingsLock::Outcome waited = RVKSettingsLock::Outcome::Failed;
    RVKSettingsLock waiter(name);
    std::thread waiting([&] { waited = waiter.take(WaitBound::kMs); });
    const auto joined = qScopeGuard([&] {
        first.unlock();
        if (waiting.joinable())
            waiting.join();
    });
    QTRY_VERIFY_WITH_TIMEOUT(LockFixture::aProgramWaits(dir.path()), WaitBound::kMs);
    first.unlock();
    QCOMPARE(first.take(0), RVKSettingsLock::Outcome::Held);
    waiting.join();
    QCOMPARE(waited, RVKSettingsLock::Outcome::Taken);
    QVERIFY(!LockFixture::aProgramWaits(dir.path()));
    QCOMPARE(first.take(0), RVKSettingsLock::Outcome::Held);
    waiter.unlock();
    QCOMPARE(first.take(0), RVKSettingsLock::Outcome::Taken);
}

void TestRVKSettingsFile::aLinkAndItsTargetShareALock_data()
{
    // Whose lock this test holds ("target", "link": a Qt program's through the link), and the
    // path written.
    QTest::addColumn<QString>("holder");
    QTest::addColumn<QString>("written");
    QTest::addColumn<bool>("waits");
    QTest::newRow("target's lock, written through the link") << "target" << "link" << true;
    QTest::newRow("target's lock, written as the target") << "target" << "target" << true;
    QTest::newRow("link's lock, written through the link") << "link" << "link" << true;
    QTest::newRow("link's lock, written as the target") << "link" << "target" << false;
}

// Every writer of a file takes its lock, whatever path leads it there; one through a link also
// takes the link's, as QSettings does.
void TestRVKSettingsFile::aLinkAndItsTargetShareALock()
{
    QFETCH(QString, holder);
    QFETCH(QString, written);
    QFETCH(bool, waits);
    QTemporaryDir dir;
    QVERIFY(QDir().mkdir(dir.filePath("elsewhere")));
    const QString target = dir.filePath("elsewhere/settings.ini");
    const QString link = dir.filePath("settings.ini");
    QFile file(target);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(QFile::link(target, link));
    const QString lockName = (holder == "target" ? target : link) + ".lock";
    QLockFile held(lockName);
    QVERIFY(held.tryLock(0));
    const RVKSettingsFile::Write result = RVKSettingsFile::write(written == "link" ? link : target, 0,
                                                                 [](QByteArray& text) {
                                                                     text = "[A]\nx=1\n";
                                                                     return true;
                                                                 });
    if (waits) {
        QCOMPARE(int(result.outcome), int(RVKSettingsFile::Write::Outcome::Waiting));
        QCOMPARE(result.why, QString("its lock file %1 is held by process %2")
                                 .arg(QDir::toNativeSeparators(lockName))
                                 .arg(::getpid()));
    } else {
        QCOMPARE(int(result.outcome), int(RVKSettingsFile::Write::Outcome::Done));
    }
    QCOMPARE(file.size(), waits ? 0 : 8);
    QVERIFY(QFileInfo(link).isSymLink());
}

void TestRVKSettingsFile::aWriteReplacesTheFileWhole_data()
{
    // The file before (its mode, or "none": missing, "none, other's folder": missing in a folder
    // of another user; "link": a link to a file elsewhere), whether the write has anything to
    // write, the writer's file mask, and the mode after.
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("writes");
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("mode");
    QTest::newRow("a file the user may read alone") << "600" << true << 022 << 0600;
    QTest::newRow("a file all may read") << "644" << true << 077 << 0644;
    QTest::newRow("a file of another user") << "other" << true << 022 << 0604;
    QTest::newRow("a missing file") << "none" << true << 022 << 0644;
    QTest::newRow("a missing file, the user's alone") << "none" << true << 077 << 0600;
    QTest::newRow("a missing file, for the group too") << "none" << true << 002 << 0664;
    QTest::newRow("a missing file in another user's folder") << "none, other's folder" << true << 022 << 0644;
    QTest::newRow("a link") << "link" << true << 022 << 0640;
    QTest::newRow("nothing to write") << "600" << false << 022 << 0600;
}

// A new file beside the target takes its name with the target's owner and permissions, and
// leaves nothing behind; a link stays a link to the replaced file. A file made anew has what the
// file mask leaves of 0666, and in another user's folder (root writing it) the folder's owner.
void TestRVKSettingsFile::aWriteReplacesTheFileWhole()
{
    QFETCH(QString, before);
    QFETCH(bool, writes);
    QFETCH(int, mask);
    QFETCH(int, mode);
    const bool othersFolder = before == "none, other's folder";
    if ((before == "other" || othersFolder) && geteuid() != 0)
        QSKIP("only root gives a file to another user");
    const mode_t savedMask = ::umask(mode_t(mask));
    const auto restoreMask = qScopeGuard([&] { ::umask(savedMask); });
    QTemporaryDir dir;
    if (othersFolder)
        QVERIFY(::chown(QFile::encodeName(dir.path()).constData(), 65534, 65533) == 0);
    const QString path = dir.filePath("settings.ini");
    QString target = path;
    if (before == "link") {
        QVERIFY(QDir().mkdir(dir.filePath("elsewhere")));
        target = dir.filePath("elsewhere/settings.ini");
        QVERIFY(QFile::link(target, path));
    }
    const QByteArray old = "[A]\nx=1\n";
    if (!before.startsWith("none")) {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(old);
        file.close();
        QVERIFY(::chmod(QFile::encodeName(target).constData(), mode_t(mode)) == 0);
        if (before == "other")
            QVERIFY(::chown(QFile::encodeName(target).constData(), 65534, 65534) == 0);
    }
    struct stat was;
    const bool existed = ::stat(QFile::encodeName(target).constData(), &was) == 0;
    QByteArray found;
    const RVKSettingsFile::Write written = RVKSettingsFile::write(path, 0, [&](QByteArray& text) {
        QFile file(target);
        found = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
        text = "[A]\nx=2\n";
        return writes;
    });
    QCOMPARE(int(written.outcome), int(RVKSettingsFile::Write::Outcome::Done));
    QCOMPARE(found, before.startsWith("none") ? QByteArray("<none>") : old);
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), writes ? QByteArray("[A]\nx=2\n") : old);
    struct stat now;
    QVERIFY(::stat(QFile::encodeName(target).constData(), &now) == 0);
    QCOMPARE(int(now.st_mode & 07777), mode);
    if (existed) {
        QCOMPARE(now.st_uid, was.st_uid);
        QCOMPARE(now.st_gid, was.st_gid);
        QCOMPARE(now.st_ino == was.st_ino, !writes);
    } else {
        QCOMPARE(now.st_uid, othersFolder ? uid_t(65534) : ::geteuid());
        QCOMPARE(now.st_gid, othersFolder ? gid_t(65533) : ::getegid());
    }
    QCOMPARE(QFileInfo(path).isSymLink(), before == "link");
    QCOMPARE(QDir(QFileInfo(target).absolutePath()).entryList(QDir::Files | QDir::Hidden | QDir::System),
             QStringList({"settings.ini"}));
}

// A write that the process's file size limit would cut is refused before a byte is written: it
// would end the process (SIGXFSZ), and the file stays as it was.
void TestRVKSettingsFile::aWriteBeyondTheFileSizeLimitIsNotBegun()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[A]\nx=1\n");
    file.close();
    rlimit saved{};
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &saved) == 0);
    rlimit limit = saved;
    limit.rlim_cur = 4096;
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &limit) == 0);
    const RVKSettingsFile::Write tooLarge = RVKSettingsFile::write(path, 0, [](QByteArray& text) {
        text = "[A]\nx=" + QByteArray(5000, 'y') + "\n";
        return true;
    });
    const RVKSettingsFile::Write fits = RVKSettingsFile::write(path, 0, [](QByteArray& text) {
        text = "[A]\nx=" + QByteArray(4000, 'y') + "\n";
        return true;
    });
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &saved) == 0);
    QCOMPARE(int(tooLarge.outcome), int(RVKSettingsFile::Write::Outcome::Failed));
    QCOMPARE(tooLarge.why, qt_error_string(EFBIG));
    QCOMPARE(int(fits.outcome), int(RVKSettingsFile::Write::Outcome::Done));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), "[A]\nx=" + QByteArray(4000, 'y') + "\n");
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList({"settings.ini"}));
}

QTEST_GUILESS_MAIN(TestRVKSettingsFile)
#include "tst_rvsettingsfile.moc"
