#include "imagefingerprint.h"

#include <QtTest>

#include <set>

// The fingerprint tells whether a file still holds the image that was added to a set.
class TestImageFingerprint : public QObject
{
    Q_OBJECT
private slots:
    void everyChangedByteChangesIt_data();
    void everyChangedByteChangesIt();
    void movedWordsChangeIt();
    void rowPaddingDoesNotCount();
};

namespace {
QImage pattern(int w, int h, QImage::Format format)
{
    QImage image(w, h, format);
    if (format == QImage::Format_Indexed8) {
        QVector<QRgb> table;
        for (int i = 0; i < 256; ++i)
            table.append(qRgb(i, i, i));
        image.setColorTable(table);
    }
    const int rowBytes = (w * image.depth() + 7) / 8;
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < rowBytes; ++i)
            image.scanLine(y)[i] = uchar(7 * y + 13 * i + 1);
    return image;
}
} // namespace

void TestImageFingerprint::everyChangedByteChangesIt_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("format");
    // Rows shorter than a stripe, rows of whole stripes plus whole words and loose bytes.
    QTest::newRow("8-bit, 5 wide") << 5 << int(QImage::Format_Indexed8);
    QTest::newRow("8-bit, 75 wide") << 75 << int(QImage::Format_Indexed8);
    QTest::newRow("16-bit, 67 wide") << 67 << int(QImage::Format_Grayscale16);
    QTest::newRow("RGB32, 17 wide") << 17 << int(QImage::Format_RGB32);
}

void TestImageFingerprint::everyChangedByteChangesIt()
{
    QFETCH(int, width);
    QFETCH(int, format);
    const QImage original = pattern(width, 3, QImage::Format(format));
    const uint64_t reference = imageFingerprint(original);
    const int rowBytes = (width * original.depth() + 7) / 8;
    std::set<uint64_t> seen{reference};
    for (int y = 0; y < original.height(); ++y) {
        for (int i = 0; i < rowBytes; ++i) {
            QImage changed = original.copy();
            changed.scanLine(y)[i] ^= 0x10;
            QVERIFY2(seen.insert(imageFingerprint(changed)).second,
                     qPrintable(QString("row %1, byte %2").arg(y).arg(i)));
        }
    }
}

void TestImageFingerprint::movedWordsChangeIt()
{
    // Words 64 bytes apart share a lane; rows swapped keep every word in its lane too.
    const QImage original = pattern(256, 4, QImage::Format_Indexed8);
    const uint64_t reference = imageFingerprint(original);
    QImage words = original.copy();
    for (int i = 0; i < 8; ++i)
        std::swap(words.scanLine(1)[i], words.scanLine(1)[64 + i]);
    QVERIFY(imageFingerprint(words) != reference);
    QImage rows = original.copy();
    for (int i = 0; i < 256; ++i)
        std::swap(rows.scanLine(0)[i], rows.scanLine(2)[i]);
    QVERIFY(imageFingerprint(rows) != reference);
    // Size and format count as well.
    QVERIFY(imageFingerprint(pattern(128, 8, QImage::Format_Indexed8)) != reference);
    QVERIFY(imageFingerprint(original.convertToFormat(QImage::Format_Grayscale8)) != reference);
}

void TestImageFingerprint::rowPaddingDoesNotCount()
{
    QImage a = pattern(5, 4, QImage::Format_Indexed8);
    QImage b = a.copy();
    for (int y = 0; y < b.height(); ++y)
        for (int i = 5; i < b.bytesPerLine(); ++i)
            b.scanLine(y)[i] = uchar(0xA5 + y);
    QCOMPARE(imageFingerprint(b), imageFingerprint(a));
}

QTEST_GUILESS_MAIN(TestImageFingerprint)
#include "tst_imagefingerprint.moc"
