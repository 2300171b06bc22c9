// The defect pixel panel when its settings file cannot be used: a socket in place of
// "deffmatch.ini" leaves the file as it is, and the panel classifies with the default table. The
// settings store lives once per process, so this runs on its own.
#include "DefectPixelTestSupport.h"
#include "../../framework/camera/LocalNodes.h"

#include "LogType.h"
#include "rvdefectpixelcorrection.h"
#include "rvsettings.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

class TestDefectPixelSettings : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<DefectPixelSim> sim;
    QTemporaryDir dir;

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        sim = std::make_unique<DefectPixelSim>();
    }

    // The socket comes after a camera was bound with the file there: the next binding reads the
    // default table, which gives an isolated hot pixel 111 and each of a pair 112.
    void aSocketInPlaceOfTheDefMatchTableGivesTheDefaultTable()
    {
        {
            PanelUnderTest<RVKDefectPixelCorrection> first(*sim);
            QVERIFY(first.bind(kHX25M));
            QVERIFY(first.lines.filter("DefMatch").isEmpty());
        }
        const QString path = RVKSettings::getInstance()->deffMatch->fileName();
        QVERIFY(QFile::remove(path));
        LOCAL_NODE_OR_SKIP("socket", path);
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QString("Settings file %1 is not a regular file; it is left as it is "
                                                "and the defaults are used.")
                                            .arg(QDir::toNativeSeparators(path))));
        PanelUnderTest<RVKDefectPixelCorrection> t(*sim);
        QVERIFY(t.bind(kHX25M));
        QVERIFY2(t.lines.filter("DefMatch").isEmpty(), qPrintable(t.lines.join('\n')));

        // Hot pixels on a uniform dark image: an isolated one and a horizontal pair.
        const auto dark = [](int x, int y) {
            return (x == 5 && y == 7) || (y == 10 && (x == 30 || x == 31)) ? 60 : 20;
        };
        t.dialogs->openFiles.enqueue({writeIndexedBmp(dir.filePath("dark.bmp"), 64, 48, dark)});
        t.button("btnAddDarkImage")->click();
        t.button("btnGenerateMap")->click();
        QCOMPARE(t.panel->defectCountValue(), 3u);
        const t_defpix* defects = t.panel->defectList();
        QCOMPARE(defects[0].type, 111u);
        QCOMPARE(defects[1].type, 112u);
        QCOMPARE(defects[2].type, 112u);
        QCOMPARE(LocalNodes::type(path), mode_t(S_IFSOCK));
    }
};

QTEST_MAIN(TestDefectPixelSettings)
#include "tst_dppanel_settings.moc"
