// The settings files' encoding through QSettings itself: what QSettings writes with it reads
// back as it was, and a file written by hand in UTF-8, or in Latin-1 as before, reads as meant.

#include "rvsettingscodec.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

class TestRVKSettingsCodec : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    int files = 0;

    // A new file each time: QSettings keeps what it read of a file for the process.
    QString freshPath() { return dir.filePath(QString("settings-%1.ini").arg(++files)); }

    QString readBack(const QByteArray& contents)
    {
        const QString path = freshPath();
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
            return QStringLiteral("<not written>");
        file.close();
        QSettings settings(path, QSettings::IniFormat);
        settings.setIniCodec(RVKSettingsCodec::instance());
        return settings.value("Directory/SaveImageDir").toString();
    }

private slots:
    void whatIsWrittenReadsBack_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("ASCII") << "/home/u/Documents/RURuvor";
        QTest::newRow("Latin-1") << QString::fromUtf8("/x/Gr\xc3\xb6\xc3\x9f" "e");
        QTest::newRow("euro sign") << QString::fromUtf8("/x/\xe2\x82\xac 12");
        QTest::newRow("beyond the Basic Multilingual Plane") << QString::fromUtf8("/x/\xf0\x9f\x98\x80" "a1");
        QTest::newRow("lone surrogates") << QString(QChar(0xD83D)) + "x" + QChar(0xDE00);
        QTest::newRow("NUL and control characters") << QString("a") + QChar(0) + "b\x01" "f\x7f";
        QTest::newRow("byte order mark") << QString(QChar(0xFEFF)) + "@Rect(1 2 3 4)";
    }

    void whatIsWrittenReadsBack()
    {
        QFETCH(QString, text);
        const QString path = freshPath();
        {
            QSettings settings(path, QSettings::IniFormat);
            settings.setIniCodec(RVKSettingsCodec::instance());
            settings.setValue("Directory/SaveImageDir", text);
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(readBack(file.readAll()), text);
    }

    void whatIsWrittenByHandReads_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("UTF-8") << QByteArray("/x/Gr\xc3\xb6\xc3\x9f" "e \xe2\x82\xac \xf0\x9f\x98\x80")
                               << QString::fromUtf8("/x/Gr\xc3\xb6\xc3\x9f" "e \xe2\x82\xac \xf0\x9f\x98\x80");
        QTest::newRow("Latin-1") << QByteArray("/x/Gr\xf6\xdf" "e") << QString::fromUtf8("/x/Gr\xc3\xb6\xc3\x9f" "e");
        QTest::newRow("escapes, as QSettings wrote before")
            << QByteArray("/x/Gr\\xf6\\xdf\\x65 \\xd83d\\xde00") << QString::fromUtf8("/x/Gr\xc3\xb6\xc3\x9f" "e \xf0\x9f\x98\x80");
        // No sequence begins at a byte that is no lead, nor at an overlong or cut one.
        QTest::newRow("bytes that begin no sequence")
            << QByteArray("\x80\xc0\xaf\xe2\x82 \xf4\x90\x80\x80") << QString::fromLatin1("\x80\xc0\xaf\xe2\x82 \xf4\x90\x80\x80");
    }

    void whatIsWrittenByHandReads()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(readBack("[Directory]\nSaveImageDir=" + bytes + "\n"), text);
    }
};

QTEST_GUILESS_MAIN(TestRVKSettingsCodec)
#include "tst_rvsettingscodec.moc"
