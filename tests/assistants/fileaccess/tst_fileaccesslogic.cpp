// What the file access panel decides without widgets: size texts, modes by selector entry,
// camera file names used as local names, the replace-or-skip plan, how many files are listed and
// how large a file may be to go up.
#include "devicefilename.h"
#include "filelistcount.h"
#include "fileselectormode.h"
#include "filesizetext.h"
#include "replaceplan.h"
#include "uploadlimit.h"

#include <QTemporaryDir>
#include <QtTest>

#include <limits>

// Registers FileSelectorMode with the meta-type system so it can be a test-data column in
// modesByEntry_data and be read back with QFETCH.
Q_DECLARE_METATYPE(FileSelectorMode)

class TestFileAccessLogic : public QObject
{
    Q_OBJECT

private slots:
    // The expected texts clamp negatives to "0 Bytes". Below 1024 bytes they follow
    // three-significant-digit general notation, so 1000 reads "1e+03" and 1023 reads "1.02e+03".
    // From 1024 up, the unit steps by 1024, so 1536 / 1024 gives "1.5 KB".
    void freeSizeTexts_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("negative") << qint64(-5) << "0 Bytes";
        QTest::newRow("zero") << qint64(0) << "0 Bytes";
        QTest::newRow("one byte") << qint64(1) << "1 Bytes";
        QTest::newRow("1000 bytes") << qint64(1000) << "1e+03 Bytes";
        QTest::newRow("1023 bytes") << qint64(1023) << "1.02e+03 Bytes";
        QTest::newRow("1.5 KiB") << qint64(1536) << "1.5 KB";
        QTest::newRow("1 MiB") << qint64(1048576) << "1 MB";
        QTest::newRow("3 GiB") << qint64(3) * 1073741824 << "3 GB";
        // 6 × 2^30 + 2^29 bytes is 6.5 GiB, a value that does not fit in 32 bits, so the whole
        // 64-bit size must reach the text.
        QTest::newRow("beyond 4 GiB") << qint64(6) * 1073741824 + 536870912 << "6.5 GB";
    }

    void freeSizeTexts()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(freeSizeText(bytes), text);
    }

    // The listed size is always bytes / 1024 with two decimals, and it never steps up to a larger
    // unit. For example, 100 / 1024 ≈ 0.098 rounds to "0.10 KB", and 5 GiB is 5 × 1048576 =
    // "5242880.00 KB".
    void listedSizeTexts()
    {
        QCOMPARE(listedSizeText(0), QString("0.00 KB"));
        QCOMPARE(listedSizeText(1536), QString("1.50 KB"));
        QCOMPARE(listedSizeText(100), QString("0.10 KB"));
        QCOMPARE(listedSizeText(qint64(5) * 1073741824), QString("5242880.00 KB"));
    }

    // Each expected count is the smallest of the reported count, the selectable index range and
    // 65536, and it is 0 when either input is zero or below. The 4294967298 row would read 2 if
    // cut to 32 bits, so the whole value must be compared. A range of 4096 allows indices 0 to
    // 4095, so 4096 files are listed.
    void listedFileCounts_data()
    {
        QTest::addColumn<qint64>("reported");
        QTest::addColumn<qint64>("selectable");
        QTest::addColumn<int>("listed");
        const qint64 most = 65536;
        QTest::newRow("negative") << qint64(-1) << most << 0;
        QTest::newRow("none") << qint64(0) << most << 0;
        QTest::newRow("a few") << qint64(3) << most << 3;
        QTest::newRow("the most") << qint64(65536) << most << 65536;
        QTest::newRow("one more") << qint64(65537) << most << 65536;
        QTest::newRow("2^31 - 1") << qint64(2147483647) << most << 65536;
        QTest::newRow("2^32 + 2, not 2") << qint64(4294967298) << most << 65536;
        QTest::newRow("largest") << std::numeric_limits<qint64>::max() << most << 65536;
        QTest::newRow("index up to 4095") << qint64(2147483647) << qint64(4096) << 4096;
        QTest::newRow("index range beyond the most")
            << qint64(100000) << std::numeric_limits<qint64>::max() << 65536;
        QTest::newRow("count within the index range") << qint64(10) << qint64(4096) << 10;
        QTest::newRow("no index at all") << qint64(10) << qint64(0) << 0;
        QTest::newRow("index range below zero") << qint64(10) << qint64(-5) << 0;
    }

    void listedFileCounts()
    {
        QFETCH(qint64, reported);
        QFETCH(qint64, selectable);
        QFETCH(int, listed);
        QCOMPARE(listedFileCount(reported, selectable), listed);
    }

    // The room the camera tells, plus what the overwritten file gives back, within the fixed cap.
    void userFileLimits_data()
    {
        QTest::addColumn<qint64>("freeBytes");
        QTest::addColumn<qint64>("replacedBytes");
        QTest::addColumn<qint64>("limit");
        // The cap is 2^30 bytes. An untold free size (-1) gives the cap. Otherwise the limit is
        // free space plus the replaced file's size, with negatives counted as 0, bounded by the
        // cap. For example, 1000 + 24 = 1024, and 0 + 500 = 500. For the two largest qint64 values
        // the expected result is still the cap, not a wrapped sum.
        const qint64 cap = qint64(1) << 30;
        const qint64 most = std::numeric_limits<qint64>::max();
        QTest::newRow("free storage untold") << qint64(-1) << qint64(5) << cap;
        QTest::newRow("free storage") << qint64(1000) << qint64(0) << qint64(1000);
        QTest::newRow("the replaced file's room") << qint64(1000) << qint64(24) << qint64(1024);
        QTest::newRow("storage full, a file replaced") << qint64(0) << qint64(500) << qint64(500);
        QTest::newRow("storage full") << qint64(0) << qint64(0) << qint64(0);
        QTest::newRow("8 GiB free") << qint64(8) * cap << qint64(0) << cap;
        QTest::newRow("largest values") << most << most << cap;
        QTest::newRow("negative replaced size") << qint64(1000) << qint64(-7) << qint64(1000);
    }

    void userFileLimits()
    {
        QFETCH(qint64, freeBytes);
        QFETCH(qint64, replacedBytes);
        QFETCH(qint64, limit);
        QCOMPARE(userFileLimit(freeBytes, replacedBytes), limit);
    }

    // Only the exact, case-sensitive texts "Userfile" and "Firmware" choose List and Firmware. Any
    // other text, including the empty one, a lower-case spelling or a longer text, chooses
    // SingleFile.
    void modesByEntry_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<FileSelectorMode>("mode");
        QTest::newRow("Userfile") << "Userfile" << FileSelectorMode::List;
        QTest::newRow("Firmware") << "Firmware" << FileSelectorMode::Firmware;
        QTest::newRow("lower-case firmware") << "firmware" << FileSelectorMode::SingleFile;
        QTest::newRow("lower-case userfile") << "userfile" << FileSelectorMode::SingleFile;
        QTest::newRow("map entry") << "ShadingMap0" << FileSelectorMode::SingleFile;
        QTest::newRow("longer text") << "FirmwareB" << FileSelectorMode::SingleFile;
        QTest::newRow("empty") << "" << FileSelectorMode::SingleFile;
    }

    void modesByEntry()
    {
        QFETCH(QString, entry);
        QFETCH(FileSelectorMode, mode);
        QCOMPARE(fileSelectorMode(entry), mode);
    }

    // The rows accept any non-empty name other than "." and ".." that holds no '/' and no NUL.
    // That includes a backslash, a leading dot, a lone blank, non-ASCII text and a 255-byte name.
    void cameraFileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("safe");
        QTest::newRow("plain") << "readme.txt" << true;
        QTest::newRow("leading dot") << ".hidden" << true;
        QTest::newRow("three dots") << "..." << true;
        QTest::newRow("blank") << " " << true;
        QTest::newRow("backslash") << "a\\b" << true;
        QTest::newRow("non-ASCII") << QString::fromUtf8("Übersicht-東京.cfg") << true;
        QTest::newRow("255 bytes") << QString(255, 'n') << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("dot") << "." << false;
        QTest::newRow("dot dot") << ".." << false;
        QTest::newRow("parent path") << "../x" << false;
        QTest::newRow("absolute") << "/etc/passwd" << false;
        QTest::newRow("inner slash") << "a/b" << false;
        QTest::newRow("trailing slash") << "dir/" << false;
        QTest::newRow("NUL") << QString("a") + QChar(0) + "b" << false;
    }

    void cameraFileNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, safe);
        QCOMPARE(isSafeDeviceFileName(name), safe);
        const QByteArray bytes = name.toUtf8();
        // Each name's UTF-8 bytes go through the byte-level entry point, which is expected to
        // return 0 for accepted and refused names alike.
        QCOMPARE(fuzzDeviceFileName(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                    size_t(bytes.size())),
                 0);
    }

    // The plan always covers the downloads a, b, c. With two or more existing names, one summary
    // question comes first. Yes keeps the original order, Cancel keeps only the new names, and
    // NoToAll asks per file. In that case Yes keeps a name, No drops it, and Cancel stops asking.
    // Kept names follow the new ones, so "one existing, yes" gives a, c, b.
    void replacePlans_data()
    {
        using A = ReplacePlan::Answer;
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<QStringList>("downloads");
        QTest::addColumn<int>("questions");

        // Converts the answers to ints so the column is a plain QList<int>. replacePlans casts
        // each one back to Answer.
        const auto answers = [](std::initializer_list<A> list) {
            QList<int> out;
            for (A a : list)
                out << int(a);
            return out;
        };
        QTest::newRow("none exist") << QStringList{} << answers({}) << QStringList{"a", "b", "c"} << 0;
        QTest::newRow("cancel the summary") << QStringList{"a", "b"} << answers({A::Cancel})
                                            << QStringList{"c"} << 1;
        QTest::newRow("yes to the summary")
            << QStringList{"a", "b"} << answers({A::Yes}) << QStringList{"a", "b", "c"} << 1;
        QTest::newRow("no to all, yes, no")
            << QStringList{"a", "b"} << answers({A::NoToAll, A::Yes, A::No})
            << QStringList{"c", "a"} << 3;
        QTest::newRow("no to all, no, yes")
            << QStringList{"a", "b"} << answers({A::NoToAll, A::No, A::Yes})
            << QStringList{"c", "b"} << 3;
        QTest::newRow("no to all, cancel stops asking")
            << QStringList{"a", "b"} << answers({A::NoToAll, A::Cancel}) << QStringList{"c"} << 2;
        QTest::newRow("one existing, yes")
            << QStringList{"b"} << answers({A::Yes}) << QStringList{"a", "c", "b"} << 1;
        QTest::newRow("one existing, cancel")
            << QStringList{"b"} << answers({A::Cancel}) << QStringList{"a", "c"} << 1;
        QTest::newRow("all exist, yes") << QStringList{"a", "b", "c"} << answers({A::Yes})
                                        << QStringList{"a", "b", "c"} << 1;
    }

    void replacePlans()
    {
        QFETCH(QStringList, existing);
        QFETCH(QList<int>, answers);
        QFETCH(QStringList, downloads);
        QFETCH(int, questions);

        int asked = 0;
        int summaries = 0;
        // Hands out the scripted answers in order and counts each one in `asked`. Past the end of
        // the list it yields Answer(0).
        const auto next = [&] { return ReplacePlan::Answer(answers.value(asked++, 0)); };
        const ReplacePlan plan(QStringList{"a", "b", "c"}, existing);
        const QStringList result = plan.downloads(
            [&](int count) {
                ++summaries;
                // On failure QCOMPARE returns from the enclosing function. The immediately called
                // lambda gives it a void function to return from, since the callback itself must
                // return an Answer.
                [&] { QCOMPARE(count, existing.size()); }();
                return next();
            },
            [&](const QString&) { return next(); });
        QCOMPARE(result, downloads);
        QCOMPARE(asked, questions);
        // The summary callback runs exactly once when two or more names exist, and never
        // otherwise.
        QCOMPARE(summaries, existing.size() >= 2 ? 1 : 0);
    }

    void replacePlanLooksAtTheFolder()
    {
        QTemporaryDir dir;
        // Creates an empty "b" in the folder, so forFolder has to find exactly that one of the
        // three names on disk.
        QFile(dir.filePath("b")).open(QIODevice::WriteOnly);
        const ReplacePlan plan = ReplacePlan::forFolder({"a", "b", "c"}, dir.path());
        QCOMPARE(plan.existingNames(), QStringList{"b"});
    }
};

QTEST_MAIN(TestFileAccessLogic)
#include "tst_fileaccesslogic.moc"
