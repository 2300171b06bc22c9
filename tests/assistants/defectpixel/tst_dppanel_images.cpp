// The dark and bright image inputs of the defect pixel panel: accepted and refused formats, odd
// widths, the exact mean as images come and go (also when a listed file changed), the image
// size rule, the threshold fields and their effect on the generated map.
#include "../ForgedImages.h"
#include "../ImageVerdicts.h"
#include "../PeakMemory.h"
#include "../RefusalFiles.h"
#include "DefectPixelTestSupport.h"

#include "RVKPixmapLabel.h"
#include "rvdefectpixelcorrection.h"
#include "rvsettings.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The mean a label holds, pixel by pixel (row by row, so row padding does not count).
std::vector<int> pixels(const QImage& image)
{
    // Reads each row through its own scan line and takes only the first width bytes, so padding at
    // the end of a row never gets into the result. Each pixel is read as one byte, so this expects
    // an 8-bit image.
    std::vector<int> out;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            out.push_back(image.constScanLine(y)[x]);
    return out;
}

// Lists value(x, y) row by row in the same order as pixels(), so the two vectors can be compared
// element by element with QCOMPARE.
std::vector<int> expected(int width, int height, const std::function<int(int, int)>& value)
{
    std::vector<int> out;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out.push_back(value(x, y));
    return out;
}

} // namespace

// QtTest calls init() before each test slot, or before each data row, and cleanup() after it.
// Every test therefore starts on a freshly bound panel, while the simulator and the temporary
// folder last for the whole run.
class TestDefectPixelImages : public QObject
{
    Q_OBJECT

private:
    // Created in initTestCase and reset in cleanupTestCase, so it outlives every panel that
    // cleanup() drops.
    std::unique_ptr<DefectPixelSim> sim;
    // Every image the tests write goes here. Names are reused across tests, so writing a name
    // again overwrites the file that is already there.
    QTemporaryDir dir;
    // Rebuilt by init() for each test, so lists, means and any accepted image size never carry
    // over from one test to the next.
    std::unique_ptr<PanelUnderTest<RVKDefectPixelCorrection>> t;

    // Writes an indexed bitmap in which every pixel holds the same index, and returns its path.
    QString uniform(const QString& name, int width, int height, int value)
    {
        return writeIndexedBmp(dir.filePath(name), width, height, [=](int, int) { return value; });
    }

    // The file list is queued before the click, so the dialog the button opens returns it without
    // asking. An empty list still goes through the dialog, which records the filters it was given.
    void add(const char* button, const QStringList& files)
    {
        t->dialogs->openFiles.enqueue(files);
        t->button(button)->click();
    }

    // A null image here means no image of that kind is listed.
    QImage darkMean() { return t->w<RVKPixmapLabel>("lblMeanImageDark")->getImage(); }
    QImage brightMean() { return t->w<RVKPixmapLabel>("lblMeanImageBright")->getImage(); }
    QListWidget* list(const char* name) { return t->w<QListWidget>(name); }

    // The selection is cleared first so only the given rows are deleted. Row numbers refer to the
    // list as it stands before the click.
    void deleteRows(const char* listName, const char* button, const QList<int>& rows)
    {
        QListWidget* l = list(listName);
        l->clearSelection();
        for (int row : rows)
            l->item(row)->setSelected(true);
        t->button(button)->click();
    }

    // Shows the defect count from the last map generation; it stays empty until a map has been
    // generated.
    QString count() { return t->w<QLineEdit>("txtDefectPixelCount")->text(); }

private slots:
    void initTestCase()
    {
        // Every path written later depends on the temporary folder having been created.
        QVERIFY(dir.isValid());
        sim = std::make_unique<DefectPixelSim>();
    }

    void init()
    {
        t = std::make_unique<PanelUnderTest<RVKDefectPixelCorrection>>(*sim);
        // Monochrome: both kinds of images. It tells no sensor size, so images of any size
        // are taken.
        QVERIFY(t->bind(kHX25M, QSize()));
    }

    // The panel is dropped here, before cleanupTestCase releases the simulator it was built on.
    void cleanup() { t.reset(); }

    void cleanupTestCase() { sim.reset(); }

    // Index i maps to grey 255 - i, so pixel (2, 1) has index 15 but shows 240. A mean of 15
    // proves the index is averaged, not the colour.
    void indexedImagesAreAveragedByTheirIndexes()
    {
        // A palette that runs backwards: the mean follows the index, not the colour.
        QImage image(13, 5, QImage::Format_Indexed8);
        QVector<QRgb> table;
        for (int i = 0; i < 256; ++i)
            table.append(qRgb(255 - i, 255 - i, 255 - i));
        image.setColorTable(table);
        // Indexes run from 0 to 64, one different value per pixel, so any misplaced byte shows in
        // the comparison.
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 13; ++x)
                image.scanLine(y)[x] = uchar(x + 13 * y);
        const QString path = dir.filePath("backwards.bmp");
        QVERIFY(image.save(path, "BMP"));
        // The queued dialog returns this one path.
        add("btnAddDarkImage", {path});
        QCOMPARE(list("listDarkImagePath")->count(), 1);
        // Width 13: each row is read through its own scan line.
        QCOMPARE(pixels(darkMean()), expected(13, 5, [](int x, int y) { return x + 13 * y; }));
    }

    // Channels are summed and divided by 3 with truncation. The first pixel sums to 4 and gives 1.
    // Pixel (6, 2) sums to 37 + 20 + 12 = 69 and gives 23, which matches (61 + 6 + 2) / 3.
    void colourImagesAreAveragedByAThirdOfTheirSum()
    {
        const QString path = writeRgbBmp(dir.filePath("colour.bmp"), 7, 3, [](int x, int y) {
            return x == 0 && y == 0 ? qRgb(2, 1, 1) : qRgb(31 + x, 20, 10 + y);
        });
        // Confirms the file decodes as 32-bit RGB rather than as an indexed image, so the colour
        // path is the one tested.
        QCOMPARE(QImage(path).format(), QImage::Format_RGB32);
        add("btnAddBrightImage", {path});
        QCOMPARE(pixels(brightMean()), expected(7, 3, [](int x, int y) {
                     return x == 0 && y == 0 ? 1 : (61 + x + y) / 3;
                 }));
    }

    void theMeanIsExactAsImagesComeAndGo()
    {
        // The file named twelve holds 11, the same as eleven.
        const QString ten = uniform("ten.bmp", 9, 4, 10);
        const QString eleven = uniform("eleven.bmp", 9, 4, 11);
        const QString twelve = uniform("eleven2.bmp", 9, 4, 11);
        // The list shows 3 rows: the second eleven is dropped as a path already listed.
        add("btnAddDarkImage", {ten, eleven, twelve, eleven}); // the repeated path is skipped
        QCOMPARE(list("listDarkImagePath")->count(), 3);
        // (10 + 11 + 11) / 3 = 32 / 3, which truncates to 10.
        QCOMPARE(pixels(darkMean()), std::vector<int>(36, 10)); // 32 / 3
        // Removing ten leaves 22 / 2 = 11.
        deleteRows("listDarkImagePath", "btnDeleteDarkImage", {0});
        QCOMPARE(pixels(darkMean()), std::vector<int>(36, 11));
        add("btnAddDarkImage", {ten});
        // After ten is re-added it sits at row 2. Removing it must bring the mean back to exactly
        // 11, the value the two remaining files give.
        deleteRows("listDarkImagePath", "btnDeleteDarkImage", {2});
        QCOMPARE(pixels(darkMean()), std::vector<int>(36, 11));
        // No row is selected after the deletion, and the delete button is expected to be disabled.
        QVERIFY(!t->button("btnDeleteDarkImage")->isEnabled());
    }

    void aChangedOrVanishedFileRebuildsTheMean()
    {
        const QString a = uniform("a.bmp", 8, 8, 10);
        const QString b = uniform("b.bmp", 8, 8, 20);
        const QString c = uniform("c.bmp", 8, 8, 60);
        add("btnAddDarkImage", {a, b, c});
        // (10 + 20 + 60) / 3 = 30.
        QCOMPARE(pixels(darkMean()), std::vector<int>(64, 30));
        // Rewrites a.bmp with 200 while it is still listed.
        uniform("a.bmp", 8, 8, 200); // changed on disk since it was added
        deleteRows("listDarkImagePath", "btnDeleteDarkImage", {0});
        // Taking the rewritten 200 off the sum of 90 would give a negative mean. The 40 seen here
        // is (20 + 60) / 2, so the mean is rebuilt from the files that remain, and a log line
        // starting "Image '" reports the change.
        QCOMPARE(pixels(darkMean()), std::vector<int>(64, 40));
        QVERIFY(t->lines.last().startsWith("Image '"));
        // b is deleted from disk before its row is removed. The mean is then rebuilt from c alone,
        // which gives 60.
        QVERIFY(QFile::remove(b));
        deleteRows("listDarkImagePath", "btnDeleteDarkImage", {0});
        QCOMPARE(pixels(darkMean()), std::vector<int>(64, 60));
        QCOMPARE(list("listDarkImagePath")->count(), 1);
    }

    void refusesWhatItCannotAverage()
    {
        // A 1-bit image, refused as an unsupported format.
        QImage mono(8, 8, QImage::Format_Mono);
        mono.fill(1);
        const QString oneBit = dir.filePath("onebit.bmp");
        QVERIFY(mono.save(oneBit, "BMP"));
        const QString text = dir.filePath("notanimage.bmp");
        QVERIFY(writeFile(text, "plain text"));
        const QString first = uniform("first.bmp", 16, 16, 40);
        // Its width of 17 differs from the 16 x 16 already set by first, so it is refused as
        // incompatible.
        const QString other = uniform("other.bmp", 17, 16, 40);
        const QString third = uniform("third.bmp", 16, 16, 60);
        // Refusals are reported in the order the files were given. The text file's refusal comes
        // last in the boxes because the file comes after other in this list.
        add("btnAddDarkImage", {oneBit, first, other, text, third});
        const QString refused =
            "'" + text + "' is of no image format the assistants read: the image was not added.";
        QCOMPARE(t->dialogs->messages,
                 QStringList({"Load Image|" + oneBit + ": image format not supported!",
                              "Load Image|" + other + ": incompatible image!",
                              "Load Image|" + refused}));
        // A size refusal writes two log lines: the panel's line, then the line naming both sizes.
        QCOMPARE(t->lines, QStringList({"Loading '" + oneBit + "': Image format not supported.",
                                        "Loading '" + other + "': incompatible image.",
                                        "'" + other + "' is 17 x 16 pixels, the images already "
                                                      "added 16 x 16: the image was not added.",
                                        refused}));
        QCOMPARE(list("listDarkImagePath")->count(), 2);
        // Only first (40) and third (60) are averaged: (40 + 60) / 2 = 50 over 16 x 16 pixels.
        QCOMPARE(pixels(darkMean()), std::vector<int>(256, 50));
        // The image dialog starts next time in the folder of the first file chosen.
        QCOMPARE(RVKSettings::getInstance()->Get("Directory", "SaveImageDir", QVariant()).toString(),
                 QFileInfo(oneBit).absolutePath());
    }

    // The same picture gets the same verdict in any format: with a transparent colour, or of 16
    // bits a sample, it is refused like any other image it cannot average.
    void transparentImagesAreRefusedInAnyFormat()
    {
        // Each verdict either has to be listed, in file order, or has to raise one "format not
        // supported" box.
        QStringList files;
        QStringList boxes;
        QStringList taken;
        for (const verdicts::Verdict& verdict : verdicts::verdicts(QSize(16, 4))) {
            const QString path = dir.filePath(verdict.name);
            QVERIFY(writeFile(path, verdict.bytes));
            files << path;
            if (verdict.defectPixel)
                taken << path;
            else
                boxes << "Load Image|" + path + ": image format not supported!";
        }
        add("btnAddDarkImage", files);
        QCOMPARE(t->dialogs->messages, boxes);
        QStringList listed;
        for (int row = 0; row < list("listDarkImagePath")->count(); ++row)
            listed << list("listDarkImagePath")->item(row)->text();
        QCOMPARE(listed, taken);
    }

    // The dialog shows the files of every format the assistant takes, and bitmaps alone as a
    // second choice.
    void theDialogOffersTheFormatsTaken()
    {
        // An empty choice still opens the dialog once, and its filter string is recorded.
        add("btnAddDarkImage", {});
        QCOMPARE(t->dialogs->openFilesFilters.size(), 1);
        const QStringList filters = t->dialogs->openFilesFilters.first().split(";;");
        QCOMPARE(filters.size(), 2);
        QCOMPARE(filters.at(1), QString("Bitmap (*.bmp)"));
        const QString images = filters.at(0);
        QVERIFY(images.startsWith("Images (") && images.endsWith(")"));
        // Drops the 8 characters of "Images (" and the closing ")", leaving the space-separated
        // patterns.
        const QStringList patterns = images.mid(8, images.size() - 9).split(' ');
        // Every format the panel takes has to be offered by the first filter.
        for (const verdicts::Verdict& verdict : verdicts::verdicts(QSize(16, 4)))
            QVERIFY2(!verdict.defectPixel || QDir::match(patterns, verdict.name),
                     qPrintable(verdict.name));
        for (const char* name : {"dark.bmp", "dark.jpg", "dark.jpeg", "dark.tif", "dark.tiff"})
            QVERIFY2(QDir::match(patterns, name), name);
        // Formats whose images it never takes (1-bit, 8-bit grey, with alpha).
        for (const char* name : {"dark.pbm", "dark.pgm", "dark.xbm", "dark.ico", "dark.cur"})
            QVERIFY2(!QDir::match(patterns, name), name);
    }

    // A file refused before decoding is named with the reason, in the box and in the log.
    void refusalsSayWhy()
    {
        // Sets a known 16 x 4 sensor size, so each forged file is checked against a known size
        // before it is decoded.
        setSimSensorSize(kHX25M, 16, 4);
        const QList<forged::Refusal> refusals = forged::writeRefusals(QDir(dir.path()), QSize(16, 4));
        QStringList files;
        QStringList boxes;
        QStringList lines;
        for (const forged::Refusal& refusal : refusals) {
            QVERIFY(!refusal.path.isEmpty());
            files << refusal.path;
            // Each refusal shows the same text in the box, behind the dialog title, and in the
            // log.
            boxes << "Load Image|" + forged::refusalLine(refusal);
            lines << forged::refusalLine(refusal);
        }
        add("btnAddDarkImage", files);
        QCOMPARE(t->dialogs->messages, boxes);
        QCOMPARE(t->lines, lines);
        QCOMPARE(list("listDarkImagePath")->count(), 0);
    }

    // Neither a header that claims a huge image nor a partly copied file gets averaged.
    void refusesForgedAndTruncatedFiles()
    {
        // A 16 x 1 file whose header is rewritten to claim 16384 x 16384 pixels.
        const QString huge = uniform("huge.bmp", 16, 1, 40);
        QVERIFY(claimBmpSize(huge, 16384, 16384));
        const QString cut = uniform("cut.bmp", 16, 4, 40);
        // Cutting off the last 16 bytes makes the header announce 16 more bytes than the file
        // holds.
        QVERIFY(QFile::resize(cut, QFileInfo(cut).size() - 16));
        const QString other = uniform("other.bmp", 8, 4, 40);
        const QString good = uniform("good.bmp", 16, 4, 40);
        const auto truncated = [](const QString& path, qint64 missing) {
            const qint64 size = QFileInfo(path).size();
            return QString("'%1' holds %2 bytes, its header announces %3: the file is truncated.")
                .arg(path)
                .arg(size)
                .arg(size + missing);
        };
        // Number of bytes the claimed size needs beyond what the file actually holds, as reported
        // in the truncation line.
        const qint64 hugeMissing = 1078 + qint64(16384) * 16384 - QFileInfo(huge).size();
        // Without a sensor size the header's claim shows as a short file.
        add("btnAddDarkImage", {huge});
        setSimSensorSize(kHX25M, 16, 4);
        // With the sensor size known, huge is refused for its size before its length is checked.
        // other (8 x 4) is refused the same way, and only good is listed.
        add("btnAddDarkImage", {huge, cut, other, good});
        QCOMPARE(t->dialogs->messages,
                 QStringList({"Load Image|" + truncated(huge, hugeMissing),
                              "Load Image|" + huge + ": incompatible image!",
                              "Load Image|" + truncated(cut, 16),
                              "Load Image|" + other + ": incompatible image!"}));
        QCOMPARE(t->lines, QStringList({truncated(huge, hugeMissing),
                                        "Loading '" + huge + "': incompatible image.",
                                        sensorSizeLine(huge, QSize(16384, 16384), QSize(16, 4)),
                                        truncated(cut, 16),
                                        "Loading '" + other + "': incompatible image.",
                                        sensorSizeLine(other, QSize(8, 4), QSize(16, 4))}));
        QCOMPARE(list("listDarkImagePath")->count(), 1);
        // good alone: a uniform 40 over 16 x 4 pixels.
        QCOMPARE(pixels(darkMean()), std::vector<int>(64, 40));
    }

    // A run-length BMP cut short and a GIF whose codes run on past its frame are refused
    // before they are decoded, each with its line.
    void refusesCutRunsAndRunawayCodes()
    {
        const QByteArray runs = forged::runsBmp(8, 8, false);
        const QString cut = dir.filePath("cut_runs.bmp");
        const QString runaway = dir.filePath("runaway.gif");
        // Keeping 60 % of the bytes cuts the file before its end-of-bitmap code.
        QVERIFY(writeFile(cut, runs.left(runs.size() * 6 / 10)));
        QVERIFY(writeFile(runaway, forged::runawayGif(62, 8, 1)));
        add("btnAddDarkImage", {cut, runaway});
        const QStringList lines = {
            "'" + cut + "' ends before its end-of-bitmap code: the file is truncated.",
            "'" + runaway
                + "' holds image data that makes more pixels than its frame: the image was not added."};
        QCOMPARE(t->dialogs->messages,
                 QStringList({"Load Image|" + lines.at(0), "Load Image|" + lines.at(1)}));
        QCOMPARE(t->lines, lines);
        // Both files are refused, and nothing is listed.
        QCOMPARE(list("listDarkImagePath")->count(), 0);
    }

    // Pixels that a run-length BMP's codes leave unset count as index 0, on adding and on
    // removing alike: the mean comes back exactly.
    void unsetRunLengthPixelsCountAsZero()
    {
        const QString plain = uniform("plain.bmp", 8, 4, 40);
        const QString runs = dir.filePath("runs.bmp");
        QVERIFY(writeFile(runs, forged::unsetRunsBmp()));
        add("btnAddDarkImage", {plain, runs});
        QCOMPARE(list("listDarkImagePath")->count(), 2);
        // Pixels the codes leave unset enter the sum as index 0, so each pixel's mean is (40 +
        // that pixel) / 2.
        QCOMPARE(pixels(darkMean()),
                 expected(8, 4, [](int x, int y) { return (40 + forged::unsetRunsPixel(x, y)) / 2; }));
        const int lines = t->lines.size();
        deleteRows("listDarkImagePath", "btnDeleteDarkImage", {1});
        // Removing the file adds no log line. Re-reading it gives the same pixels as when it was
        // added, so it is not reported as changed.
        QCOMPARE(t->lines.size(), lines); // not taken for a file changed since
        // The mean returns exactly to plain's 40 over 8 x 4 pixels.
        QCOMPARE(pixels(darkMean()), std::vector<int>(32, 40));
    }

    // A camera that tells its sensor only by the largest Width and Height it takes: images of
    // another size, and files whose header claims a huge image, are refused before decoding,
    // from the first image on.
    void imagesAreBoundedByTheLargestWidthAndHeight()
    {
        const std::string model = "DEV_TEST_WIDTHHEIGHT";
        // The panel is reset before it is bound to the new camera model.
        t->panel->Reset();
        QVERIFY(!DefectPixelSim::addModel(model, "HX-25M-WH.xml").isEmpty());
        RVCamera* camera = sim->open(model);
        QVERIFY(camera);
        t->boundIds.push_back(model);
        QVERIFY(t->panel->Init(camera));
        QList<forged::File> refused = forged::writeHugeClaims(QDir(dir.path()), QSize(1280, 1024));
        // The camera's current image size is not its sensor's.
        refused.append({uniform("current.bmp", 640, 512, 9), QSize(640, 512)});
        for (const forged::File& file : refused)
            QVERIFY(!file.path.isEmpty());
        const SizeRefusals expected = sizeRefusals(refused, QSize(1280, 1024));
        // The panel's own line comes first.
        QStringList lines;
        for (int i = 0; i < refused.size(); ++i)
            lines << "Loading '" + refused.at(i).path + "': incompatible image."
                  << expected.lines.at(i);
        {
            // Peak memory growth is measured only around the refused files. Staying under 64 MiB
            // shows the claimed sizes are never allocated.
            const PeakMemory memory;
            add("btnAddDarkImage", expected.files);
            QVERIFY2(memory.growth() < 64 * 1024 * 1024, qPrintable(QString::number(memory.growth())));
        }
        // An image at exactly the largest width and height is accepted.
        add("btnAddDarkImage", {uniform("sensor.bmp", 1280, 1024, 40)});
        QCOMPARE(t->dialogs->messages, expected.boxes);
        QCOMPARE(t->lines, lines);
        QCOMPARE(list("listDarkImagePath")->count(), 1);
        // The panel is dropped before its camera model is removed from the simulator.
        t.reset();
        KstSim::RemoveCamera(model);
    }

    void theImageSizeIsFreedWithTheLastImageOfBothKinds()
    {
        add("btnAddDarkImage", {uniform("d.bmp", 10, 10, 20)});
        add("btnAddBrightImage", {uniform("b.bmp", 10, 10, 200)});
        deleteRows("listDarkImagePath", "btnDeleteDarkImage", {0});
        QVERIFY(darkMean().isNull());
        // The bright image still holds the size and still allows a map to be generated.
        QVERIFY(t->button("btnGenerateMap")->isEnabled());
        add("btnAddDarkImage", {uniform("d12.bmp", 12, 12, 20)});
        // The 12 x 12 image is refused because the remaining 10 x 10 bright image keeps the size.
        QCOMPARE(list("listDarkImagePath")->count(), 0); // the bright image keeps the size
        deleteRows("listBrightImagePath", "btnDeleteBrightImage", {0});
        // With no image of either kind left, map generation is disabled and the size is freed.
        QVERIFY(!t->button("btnGenerateMap")->isEnabled());
        add("btnAddDarkImage", {uniform("d12.bmp", 12, 12, 20)});
        QCOMPARE(list("listDarkImagePath")->count(), 1);
    }

    void anotherCameraTakesImagesOfAnotherSize()
    {
        add("btnAddDarkImage", {uniform("first-camera.bmp", 10, 10, 20)});
        // Reset empties the list and the mean, and frees the size taken from the first camera.
        t->panel->Reset();
        QVERIFY(list("listDarkImagePath")->count() == 0 && darkMean().isNull());
        // Binds a camera that reports a 12 x 8 sensor, so only 12 x 8 images are taken.
        QVERIFY(t->bind(kHT160M, QSize(12, 8)));
        add("btnAddDarkImage", {uniform("second-camera.bmp", 12, 8, 20)});
        QCOMPARE(list("listDarkImagePath")->count(), 1);
        QCOMPARE(darkMean().size(), QSize(12, 8));
    }

    void thresholdFields_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        // init() runs before each row, so 16 and 12 are what the fields hold on a fresh panel.
        // Out-of-range or emptied input falls back to them, while 255 and 100 are the largest
        // values kept.
        QTest::newRow("absolute above 255") << "txtAbsoluteThreshold" << "300" << "16";
        QTest::newRow("absolute 255") << "txtAbsoluteThreshold" << "255" << "255";
        QTest::newRow("absolute emptied") << "txtAbsoluteThreshold" << "" << "16";
        QTest::newRow("relative 100") << "txtRelativeThreshold" << "100" << "100";
        QTest::newRow("relative 101") << "txtRelativeThreshold" << "101" << "12";
        QTest::newRow("relative emptied") << "txtRelativeThreshold" << "" << "12";
    }

    void thresholdFields()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        auto* edit = t->w<QLineEdit>(field.toLatin1().constData());
        edit->setText(typed);
        // setText does not emit editingFinished, so the signal is invoked directly to make the
        // panel check the field.
        QMetaObject::invokeMethod(edit, "editingFinished");
        QCOMPARE(edit->text(), shown);
    }

    void thresholdsDecideWhatIsADefect()
    {
        // Raised by 17 over a uniform 100: a defect at the absolute threshold 16, not at 17.
        add("btnAddDarkImage", {writeIndexedBmp(dir.filePath("raised.bmp"), 64, 64,
                                                [](int x, int y) {
                                                    // A single pixel 17 above a uniform 100.
                                                    return x == 32 && y == 32 ? 117 : 100;
                                                })});
        t->button("btnGenerateMap")->click();
        // At the absolute threshold 16 the raised pixel is a defect, because its difference of 17
        // exceeds 16.
        QCOMPARE(count(), QString("1"));
        auto* absolute = t->w<QLineEdit>("txtAbsoluteThreshold");
        absolute->setText("17");
        QMetaObject::invokeMethod(absolute, "editingFinished");
        t->button("btnGenerateMap")->click();
        // At the absolute threshold 17 a difference of 17 no longer counts as a defect.
        QCOMPARE(count(), QString("0"));

        // Relative 12 % of 200 is 24: 224 is good, 225 a defect.
        add("btnAddBrightImage", {writeIndexedBmp(dir.filePath("bright.bmp"), 64, 64,
                                                  [](int x, int y) {
                                                      // 224 lies exactly 24 above 200, which is 12 % of
                                                      // 200, so it is not a defect.
                                                      if (x == 20 && y == 20)
                                                          return 224;
                                                      return x == 45 && y == 45 ? 225 : 200;
                                                  })});
        t->button("btnGenerateMap")->click();
        // Only the 225 pixel is a defect. The dark image contributes none at threshold 17, so the
        // single entry is at (45, 45).
        QCOMPARE(count(), QString("1"));
        QCOMPARE(t->panel->defectList()[0].x, 45u);
        QCOMPARE(t->panel->defectList()[0].y, 45u);
    }

    void generatingWithoutImagesIsRefused()
    {
        // The slot is invoked directly because the button is disabled while no images are listed.
        QMetaObject::invokeMethod(t->panel.get(), "on_btnGenerateMap_clicked");
        QCOMPARE(t->dialogs->messages.last(),
                 QString("Generate Map|Generate map failed: missing image parameters"));
        QCOMPARE(t->lines.last(), QString("Generate map failed: missing image parameters!"));
        // The refusal leaves no override cursor behind, and no defect count is shown.
        QVERIFY(QApplication::overrideCursor() == nullptr);
        QVERIFY(count().isEmpty());
    }
};

// QTEST_MAIN creates the application and runs the private slots in order. The moc include is
// needed because this Q_OBJECT class is declared in the .cpp file.
QTEST_MAIN(TestDefectPixelImages)
#include "tst_dppanel_images.moc"
