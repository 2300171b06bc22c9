// The store's INI text against QSettings itself: a new file comes out byte for byte as QSettings
// writes it, and in a user's file QSettings reads the changed keys with their new values and
// every other key as before, while the bytes around them stay.

#include "rvsettingsfile.h"
#include "rvsettingstext.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using RVKSettingsText::Change;

// Registers the change list with Qt's meta-type system; without it QTest::addColumn and QFETCH
// cannot carry a QVector<Change> column.
Q_DECLARE_METATYPE(QVector<Change>)

namespace {

// Every key QSettings lists in `contents`, read in the store's encoding, with its value as
// QSettings gives it.
QVector<Change> keysOf(const QByteArray& contents)
{
    // Static, so the count grows over every call in the run: the first call writes read1.ini, the
    // next read2.ini.
    static int serial = 0;
    // Declared before the file and the QSettings object, so it is destroyed after them and removes
    // the folder only once QSettings is done with the file.
    QTemporaryDir dir;
    // A new name each time: QSettings keeps what it read of a name it has seen.
    const QString path = dir.filePath(QString("read%1.ini").arg(++serial));
    QFile file(path);
    // If the file cannot be opened or is written short, the result is an empty list rather than a
    // failed test.
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
        return {};
    // Closed so every byte is on disk before QSettings reads the file by its path.
    file.close();
    QSettings settings(path, QSettings::IniFormat);
    // Reads with the store's codec, so non-ASCII keys and values decode as the store itself
    // decodes them.
    settings.setIniCodec(RVKSettingsFile::codec());
    QVector<Change> keys;
    // Each listed key is looked up again by value(); a key that allKeys lists but value cannot
    // find gets an invalid QVariant, as value gives for a missing key.
    for (const QString& key : settings.allKeys())
        keys.append({key, settings.value(key)});
    return keys;
}

// The same, each value as a list of texts.
QMap<QString, QStringList> readByQSettings(const QByteArray& contents)
{
    // A QMap orders by key, so two readings compare equal however QSettings ordered its keys.
    QMap<QString, QStringList> values;
    for (const Change& key : keysOf(contents))
        values.insert(key.key, key.value.toStringList());
    return values;
}

// Brings a change's value into the form readByQSettings gives: a list stays as it is, anything
// else becomes one text; 800 becomes {"800"}.
QStringList asTexts(const QVariant& value)
{
    return value.userType() == QMetaType::QStringList ? value.toStringList() : QStringList{value.toString()};
}

} // namespace

// Each test slot has a _data slot that QTest runs first to fill its rows; the test then runs once
// per row.
class TestRVKSettingsText : public QObject
{
    Q_OBJECT

private slots:
    void aNewFileIsWrittenAsQSettingsWritesIt_data();
    void aNewFileIsWrittenAsQSettingsWritesIt();
    void changesKeepEverythingElse_data();
    void changesKeepEverythingElse();
    void aFileWrittenAnewKeepsEveryKey_data();
    void aFileWrittenAnewKeepsEveryKey();
};

// Each row is a list of changes, written once by QSettings into a new file and once by the store
// from empty contents.
void TestRVKSettingsText::aNewFileIsWrittenAsQSettingsWritesIt_data()
{
    QTest::addColumn<QVector<Change>>("changes");
    QTest::newRow("the store's folders and numbers")
        << QVector<Change>{{"MainWindow/Width", 800}, {"Directory/SaveImageDir", "/home/u/Documents/RURuvor"},
                           {"MainWindow/Height", 600}, {"Directory/fileAccessFileDir", "/data/x y"}};
    QTest::newRow("lists") << QVector<Change>{{"DefMatch00/a", QStringList{"-1", "0", "1"}},
                                              {"Profile SRGB/00", QStringList{"#745143", "0.2176"}},
                                              {"L/one", QStringList{"only"}},
                                              {"L/odd", QStringList{"", " a", "b,c", "d;e", "@f", "g\"h"}}};
    QTest::newRow("texts QSettings quotes or escapes")
        << QVector<Change>{{"T/blanks", " a "},     {"T/comma", "a,b"},        {"T/semicolon", "a;b"},
                           {"T/equals", "a=b"},     {"T/quote", "say \"x\""},  {"T/backslash", "C:\\dir\\"},
                           {"T/controls", "\t\n\r\a\b\f\v"}};
    QTest::newRow("characters beyond ASCII")
        << QVector<Change>{{"U/latin", QString::fromUtf8("/home/j\xc3\xbcrgen")},
                           {"U/emoji", QString::fromUtf8("/x/\xf0\x9f\x93\xb7")},
                           {"U/delete", QString(QChar(0x7f))}};
    // Each control code is followed by characters that can read as hex digits, so an escape
    // written for it must end exactly where QSettings' own ends.
    QTest::newRow("codes that a digit would lengthen")
        << QVector<Change>{{"C/nul", QString("a") + QChar(0) + "7b"}, {"C/control", QString(QChar(1)) + "af"},
                           {"C/nul last", QString("x") + QChar(0)}};
    // Values beginning with '@', a character QSettings gives a meaning at the start of a value.
    QTest::newRow("QSettings' forms") << QVector<Change>{{"F/at", "@Variant(x)"}, {"F/twice", "@@"}, {"F/lone", "@"}};
    // A key with no group, the General group, a space and a percent sign in a group, two levels of
    // groups, and names beyond ASCII.
    QTest::newRow("names") << QVector<Change>{{"top", "1"},
                                              {"General/key", "2"},
                                              {"a b/c%d", "3"},
                                              {"deep/er/key", "4"},
                                              {QString::fromUtf8("gr\xc3\xbc\xc3\x9f/\xe2\x82\xac"), "5"}};
}

void TestRVKSettingsText::aNewFileIsWrittenAsQSettingsWritesIt()
{
    QFETCH(QVector<Change>, changes);
    QTemporaryDir dir;
    const QString path = dir.filePath("qsettings.ini");
    {
        // The inner block ends this object's life, which writes the file, before the file is
        // opened below.
        QSettings settings(path, QSettings::IniFormat);
        settings.setIniCodec(RVKSettingsFile::codec());
        for (const Change& change : changes)
            settings.setValue(change.key, change.value);
    }
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QByteArray text;
    // Empty contents stand for a new file; the store must succeed and match QSettings byte for
    // byte.
    QVERIFY(RVKSettingsText::withChanges(QByteArray(), changes, text));
    QCOMPARE(text, written.readAll());
}

// Each row gives the file's bytes, the changes, and the exact bytes the store must produce.
void TestRVKSettingsText::changesKeepEverythingElse_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QVector<Change>>("changes");
    // The text made; empty where the changes cannot be placed.
    QTest::addColumn<QByteArray>("expected");
    const QVector<Change> setA{{"A/x", "new"}};
    // The value is replaced with its leading space kept; the blank before the comment goes, while
    // the comment, the other line and the CRLF breaks stay.
    QTest::newRow("a value in place, comments and line ends kept")
        << QByteArray("; mine\r\n[A]\r\nx = old ; why\r\ny=1\r\n") << setA
        << QByteArray("; mine\r\n[A]\r\nx = new; why\r\ny=1\r\n");
    // The new key goes after the section's last key, before the blank line and the next section's
    // comment.
    QTest::newRow("a new key at the end of its section")
        << QByteArray("[A]\ny=1\n\n; next\n[B]\nz=2\n") << setA << QByteArray("[A]\ny=1\nx=new\n\n; next\n[B]\nz=2\n");
    QTest::newRow("a section given twice: its last line counts")
        << QByteArray("[A]\nx=1\n[B]\nz=2\n[A]\nx=2\nw=3\n") << setA
        << QByteArray("[A]\nx=1\n[B]\nz=2\n[A]\nx=new\nw=3\n");
    // QSettings reads the encoded header as section A, so its x is the line changed, while
    // General's A\x line stays.
    QTest::newRow("the key written in another section's form")
        << QByteArray("[%41]\nx=1\n[General]\nA\\x=2\n") << setA << QByteArray("[%41]\nx=new\n[General]\nA\\x=2\n");
    // Read whole, the file gives it as "A/x" (behind any section that gives it too).
    QTest::newRow("a key with a slash before the first header")
        << QByteArray("A\\x=1\n[A]\ny=2\n") << setA << QByteArray("A\\x=new\n[A]\ny=2\n");
    // When both lines give the key, only the one inside the section is changed.
    QTest::newRow("a key with a slash before the first header, and in its section")
        << QByteArray("A\\x=1\n[A]\nx=2\n") << setA << QByteArray("A\\x=1\n[A]\nx=new\n");
    // A break is added to the unfinished line, then a blank line and the new section.
    QTest::newRow("a new section after a last line without its break")
        << QByteArray("[B]\nz=2") << setA << QByteArray("[B]\nz=2\n\n[A]\nx=new\n");
    // Here the break goes before the new key, and the text still ends without one.
    QTest::newRow("a new key after a last line without its break")
        << QByteArray("[A]\ny=2") << setA << QByteArray("[A]\ny=2\nx=new");
    QTest::newRow("an empty value") << QByteArray("[A]\nx=\n") << QVector<Change>{{"A/x", ""}, {"A/y", "1"}}
                                    << QByteArray("[A]\nx=\ny=1\n");
    QTest::newRow("a byte order mark goes") << QByteArray("\xef\xbb\xbf[A]\nx=1\n") << setA
                                            << QByteArray("[A]\nx=new\n");
    // QSettings reads the mark as part of a first key, but skips it before a section.
    QTest::newRow("a byte order mark before a key") << QByteArray("\xef\xbb\xbf k=1\n[A]\nx=1\n") << setA
                                                    << QByteArray("%EF%BB%BF k=1\n[A]\nx=new\n");
    QTest::newRow("a byte order mark before a line break")
        << QByteArray("\xef\xbb\xbf\nk=1\n") << setA << QByteArray("\nk=1\n\n[A]\nx=new\n");
    QTest::newRow("a byte order mark before a section with '='")
        << QByteArray("\xef\xbb\xbf[A=B]\nk=1\n") << setA << QByteArray("[A=B]\nk=1\n\n[A]\nx=new\n");
    // A change marked only-if-missing on a key already present changes nothing, and the bytes come
    // back whole, mark included.
    QTest::newRow("nothing to change: the file as it is")
        << QByteArray("\xef\xbb\xbf[A]\nx=1\n") << QVector<Change>{{"A/x", "2", true}}
        << QByteArray("\xef\xbb\xbf[A]\nx=1\n");
    QTest::newRow("defaults fill only what is missing")
        << QByteArray("[A]\nx=mine\n") << QVector<Change>{{"A/x", "default", true}, {"A/y", "default", true}}
        << QByteArray("[A]\nx=mine\ny=default\n");
    // "A//x/" comes to the same key as "A/x", and the later change wins.
    QTest::newRow("the last change of a key holds")
        << QByteArray() << QVector<Change>{{"A/x", "1"}, {"A//x/", "2"}} << QByteArray("[A]\nx=2\n");
    // An open quote would take the new key into its value, so withChanges fails and nothing is
    // compared.
    QTest::newRow("quotes open to the end swallow a new line")
        << QByteArray("[A]\ny=\"open\n") << setA << QByteArray();
    // The trailing backslash is kept and a line break added after it before the new section.
    QTest::newRow("an escape at the very end")
        << QByteArray("[B]\nz=2\\") << setA << QByteArray("[B]\nz=2\\\n\n[A]\nx=new\n");
    // QSettings' own "[%General]" would read back as "General".
    QTest::newRow("a group named general in lower case")
        << QByteArray() << QVector<Change>{{"general/x", "1"}} << QByteArray("[%general]\nx=1\n");
}

void TestRVKSettingsText::changesKeepEverythingElse()
{
    QFETCH(QByteArray, contents);
    QFETCH(QVector<Change>, changes);
    QFETCH(QByteArray, expected);
    QByteArray text;
    // withChanges must fail exactly for the rows that expect no text.
    QCOMPARE(RVKSettingsText::withChanges(contents, changes, text), !expected.isEmpty());
    if (expected.isEmpty())
        return;
    QCOMPARE(text, expected);
    // The expected reading is QSettings' reading of the old bytes with the changes applied by
    // normalized key, a default only where the key was absent; the new bytes must read the same,
    // so no other key moved.
    QMap<QString, QStringList> values = readByQSettings(contents);
    for (const Change& change : changes) {
        const QString key = RVKSettingsText::normalizedKey(change.key);
        if (!change.onlyIfMissing || !values.contains(key))
            values.insert(key, asTexts(change.value));
    }
    QCOMPARE(readByQSettings(text), values);
}

void TestRVKSettingsText::aFileWrittenAnewKeepsEveryKey_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QVector<Change>>("changes");
    // The keys QSettings lists but cannot look up, which the text leaves out.
    QTest::addColumn<QStringList>("left");
    // The same single change in every row, into a group the rows' files use.
    const QVector<Change> set{{"Directory/fileAccessFileDir", "/tmp"}};
    // Lines whose own text cannot take a key after them.
    QTest::newRow("quotes open to the end")
        << QByteArray("[Directory]\nSaveImageDir=/a\nnote=images of the 24\" screen\n") << set << QStringList();
    QTest::newRow("quotes open over the next section")
        << QByteArray("[Directory]\nnote=24\" screen\n[MainWindow]\nWidth=1024\n") << set << QStringList();
    QTest::newRow("an escape at the end without a line break")
        << QByteArray("[Directory]\nSaveImageDir=/a\nnote=C:\\") << set << QStringList();
    QTest::newRow("an escaped line break before a comment")
        << QByteArray("[Directory]\nnote=x\\\r;") << set << QStringList();
    QTest::newRow("lists, escapes and a byte order mark")
        << QByteArray("\xef\xbb\xbf[A]\nl=a, \"b,c\", \\x1f\nn=caf\xc3\xa9 ; why\ns=\"@x\"\n") << set << QStringList();
    QTest::newRow("a section sorting between a section and its keys")
        << QByteArray("[Directory]\nSaveImageDir=/a\n[Directory\\Archive]\nLast=2024\n") << set << QStringList();
    QTest::newRow("a group named general in lower case") << QByteArray("[%general]\nx=1\n") << set << QStringList();
    QTest::newRow("a key with a slash before the first header")
        << QByteArray("A\\x=1\n[A]\ny=2\n") << set << QStringList();
    // Doubled backslashes, a leading backslash and an encoded slash in a header give names
    // QSettings lists but cannot look up; leftOut must hold them in this order.
    QTest::newRow("keys QSettings cannot look up")
        << QByteArray("[A]\na\\\\b=1\n\\c=2\nx=3\n[Directory%2F]\nd=4\n") << set
        << QStringList{"A//c", "A/a//b", "Directory//d"};
    QTest::newRow("defaults fill only what is missing")
        << QByteArray("[A]\nx=mine\n") << QVector<Change>{{"A/x", "default", true}, {"A/y", "default", true}}
        << QStringList();
}

// As QSettings writes a file: every key reads as before, but those it cannot look up, and the
// changes are made.
void TestRVKSettingsText::aFileWrittenAnewKeepsEveryKey()
{
    QFETCH(QByteArray, contents);
    QFETCH(QVector<Change>, changes);
    QFETCH(QStringList, left);
    QByteArray text;
    QStringList leftOut;
    // anew is given QSettings' reading of the old file, not its bytes, and must report the keys it
    // drops.
    QVERIFY(RVKSettingsText::anew(keysOf(contents), changes, text, leftOut));
    QCOMPARE(leftOut, left);
    // The written text must also pass the store's own check before it is read back.
    QVERIFY(RVKSettingsFile::isUsable(text));
    QMap<QString, QStringList> values = readByQSettings(contents);
    for (const QString& key : left)
        values.remove(key);
    for (const Change& change : changes) {
        // Keys are taken as given, unlike the other test, since every change in these rows already
        // names its key in normal form.
        if (!change.onlyIfMissing || !values.contains(change.key))
            values.insert(change.key, asTexts(change.value));
    }
    QCOMPARE(readByQSettings(text), values);
}

// Runs the tests with a core application only; the moc include below is needed because the
// Q_OBJECT class lives in this .cpp file.
QTEST_GUILESS_MAIN(TestRVKSettingsText)
#include "tst_rvsettingstext.moc"
