// The defect pixel assistant's image intake and detection. Input: one byte of absolute
// threshold, one of relative threshold (percent, taken modulo 101), then an image file, read
// through the intake that the panel reads image files with. An image of a format the panel
// accepts goes into the running mean (two added, a third added and removed again), the mean
// through the local mean, both threshold rules, the scan of the masks and the classification;
// each step is checked against a plain computation of what it must give.

#include "defectpixelparams.h"
#include "defmatchtable.h"
#include "defpixlist.h"
#include "fuzz_image_intake.h"
#include "imageintake.h"
#include "localmean.h"

#include <QImage>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

namespace {

// Without a camera only the set's own size bounds an image: a cap keeps the search fast there.
constexpr int kMaxSide = 128;
// The line sensors of the simulated cameras: far widths at little cost.
const std::vector<QSize> kSensors = {{8192, 1}, {4096, 1}};
void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_defpix_detect: %s\n", what);
        std::abort();
    }
}

// The grey value an image pixel counts with.
int greyAt(const QImage& image, int x, int y)
{
    const uchar* row = image.constScanLine(y);
    if (image.format() == QImage::Format_RGB32) {
        const uchar* p = row + 4 * x;
        return (p[0] + p[1] + p[2]) / 3;
    }
    return row[x];
}

// A second and third image of the same size and format, derived from the first.
QImage variant(const QImage& image, int salt)
{
    QImage other = image.copy();
    for (int y = 0; y < other.height(); ++y) {
        uchar* row = other.scanLine(y);
        const int bytes = other.format() == QImage::Format_RGB32 ? 4 * other.width() : other.width();
        for (int i = 0; i < bytes; ++i)
            row[i] = uchar(row[i] * (salt + 1) + 37 * salt + i + y);
    }
    return other;
}

// The local mean by its definition: the box of 9 before, the pixel and 10 after, clipped at
// the border, along the rows (truncated), then down the columns of those (truncated).
std::vector<uint8_t> plainLocalMean(const QImage& mean)
{
    const int w = mean.width();
    const int h = mean.height();
    std::vector<uint8_t> rows(size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        std::vector<uint32_t> prefix(size_t(w) + 1, 0);
        for (int x = 0; x < w; ++x)
            prefix[x + 1] = prefix[x] + mean.constScanLine(y)[x];
        for (int x = 0; x < w; ++x) {
            const int from = std::max(0, x - 9);
            const int to = std::min(w - 1, x + 10);
            rows[size_t(y) * w + x] = uint8_t((prefix[to + 1] - prefix[from]) / uint32_t(to - from + 1));
        }
    }
    std::vector<uint8_t> result(size_t(w) * h);
    for (int x = 0; x < w; ++x) {
        std::vector<uint32_t> prefix(size_t(h) + 1, 0);
        for (int y = 0; y < h; ++y)
            prefix[y + 1] = prefix[y] + rows[size_t(y) * w + x];
        for (int y = 0; y < h; ++y) {
            const int from = std::max(0, y - 9);
            const int to = std::min(h - 1, y + 10);
            result[size_t(y) * w + x] = uint8_t((prefix[to + 1] - prefix[from]) / uint32_t(to - from + 1));
        }
    }
    return result;
}

// The classification table: a lone defect, a defect with its right neighbour, and a row of
// three, plus an entry that matches anything, written as the user's settings file holds it.
const DefMatchTable& table()
{
    static DefMatchTable loaded = [] {
        static QTemporaryDir folder;
        const QString path = folder.filePath("deffmatch.ini");
        {
            QSettings settings(path, QSettings::IniFormat);
            const auto entry = [&](const QString& group, const QStringList& rows, int code) {
                settings.beginGroup(group);
                for (int i = 0; i < 5; ++i)
                    settings.setValue(QString("row%1").arg(i), rows[i].split(','));
                settings.setValue("row5", QStringList{QString::number(code)});
                settings.endGroup();
            };
            entry("a", {"-1,-1,-1,-1,-1", "-1,0,0,0,-1", "-1,0,1,0,-1", "-1,0,0,0,-1", "-1,-1,-1,-1,-1"}, 1);
            entry("b", {"-1,-1,-1,-1,-1", "-1,0,0,0,-1", "-1,0,1,1,-1", "-1,0,0,0,-1", "-1,-1,-1,-1,-1"}, 2);
            entry("c", {"-1,-1,-1,-1,-1", "-1,-1,-1,-1,-1", "-1,1,1,1,-1", "-1,-1,-1,-1,-1", "-1,-1,-1,-1,-1"}, 3);
            entry("d", {"x,x,x,x,x", "x,x,x,x,x", "x,x,x,x,x", "x,x,x,x,x", "x,x,x,x,x"}, 9);
        }
        QSettings settings(path, QSettings::IniFormat);
        DefMatchTable t;
        t.read(&settings);
        return t;
    }();
    return loaded;
}

// A pattern by its definition: listed defects around (x, y) and the borders of the
// 1280 x 1024 sensor as the defect's own coordinates give them.
void plainPattern(const std::set<std::pair<uint32_t, uint32_t>>& listed, uint32_t x, uint32_t y,
                  int pattern[5][5])
{
    const int64_t lastX = DefMatchTable::kSensorWidth - 1;
    const int64_t lastY = DefMatchTable::kSensorHeight - 1;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const int64_t px = int64_t(x) + dx;
            const int64_t py = int64_t(y) + dy;
            const bool outsideX = (int64_t(x) <= lastX && px < 0) || (int64_t(x) <= lastX && px > lastX);
            const bool outsideY = (int64_t(y) <= lastY && py < 0) || (int64_t(y) <= lastY && py > lastY);
            const bool defect = px >= 0 && py >= 0
                && listed.count({uint32_t(px), uint32_t(py)}) != 0;
            pattern[dy + 2][dx + 2] = (outsideX || outsideY || defect) ? 1 : 0;
        }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const uint32_t absThreshold = data[0];
    const int32_t relPercent = data[1] % 101;
    QImage first = fuzz::readThroughIntake(data + 2, size - 2, kMaxSide, kSensors);
    if (first.isNull() || !ImageIntake::takesFormat(first, false))
        return 0;
    const int w = first.width();
    const int h = first.height();
    const size_t pixels = size_t(w) * h;

    // Running mean: two images in, then a third in and out again restores mean and remainders.
    QImage second = variant(first, 1);
    QImage third = variant(first, 2);
    DefectPixelParams dark;
    QImage mean = first.convertToFormat(QImage::Format_Grayscale8);
    check(dark.update(mean, first, +1), "adding the first image failed");
    check(dark.update(mean, second, +1), "adding the second image failed");
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t sum = uint32_t(greyAt(first, x, y) + greyAt(second, x, y));
            const size_t i = size_t(y) * w + x;
            check(2u * mean.constScanLine(y)[x] + dark.remainderAt(i) == sum,
                  "mean * count + remainder is not the sum of the images");
        }
    const QImage meanBefore = mean.copy();
    std::vector<uint32_t> remaindersBefore(pixels);
    for (size_t i = 0; i < pixels; ++i)
        remaindersBefore[i] = dark.remainderAt(i);
    check(dark.update(mean, third, +1), "adding the third image failed");
    check(dark.update(mean, third, -1), "removing the third image failed");
    check(dark.count() == 2, "the count did not return to two");
    check(mean == meanBefore, "removing an image did not restore the mean");
    for (size_t i = 0; i < pixels; ++i)
        check(dark.remainderAt(i) == remaindersBefore[i],
              "removing an image did not restore the remainders");

    // Local mean against the box mean by its definition.
    const std::vector<uint8_t> local = plainLocalMean(mean);
    LocalMean running;
    check(running.start(mean), "the local mean did not start");
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = running.nextRow();
        check(row != nullptr, "the local mean ended early");
        check(std::equal(row, row + w, local.begin() + ptrdiff_t(size_t(y) * w)),
              "the local mean differs from the box mean");
    }
    check(running.nextRow() == nullptr, "the local mean gave more rows than the image has");

    // Threshold rules: a defect lies more than the threshold away from its local mean.
    DefectPixelParams bright;
    dark.absThreshold = absThreshold;
    bright.relThresholdPercent = relPercent;
    check(dark.localThreshold(mean, true), "the absolute threshold pass failed");
    check(bright.localThreshold(mean, false), "the relative threshold pass failed");
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int m = mean.constScanLine(y)[x];
            const int l = local[size_t(y) * w + x];
            const int distance = std::abs(m - l);
            const int relative = int(double(relPercent) * 0.01 * double(l));
            check(dark.maskAt(uint32_t(x), uint32_t(y)) == (distance > int(absThreshold)),
                  "the absolute threshold rule is broken");
            check(bright.maskAt(uint32_t(x), uint32_t(y)) == (distance > relative),
                  "the relative threshold rule is broken");
        }

    // The scan lists each marked pixel once, in row-major order, up to its capacity.
    const unsigned capacity = unsigned(std::min<size_t>(pixels, 1u << 20)) / 2 + 1;
    std::vector<t_defpix> list(capacity);
    unsigned count = 0;
    const unsigned dropped = scanDefectMasks(&dark, &bright, uint32_t(w), uint32_t(h), list.data(),
                                             count, capacity);
    unsigned marked = 0;
    std::set<std::pair<uint32_t, uint32_t>> listed;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!dark.maskAt(uint32_t(x), uint32_t(y)) && !bright.maskAt(uint32_t(x), uint32_t(y)))
                continue;
            if (marked < count) {
                const t_defpix& e = list[marked];
                check(e.x == uint32_t(x) && e.y == uint32_t(y) && e.type == 0,
                      "the scan lists another pixel");
                listed.insert({e.x, e.y});
            }
            ++marked;
        }
    check(count <= capacity && count + dropped == marked, "the scan lost or invented defects");

    // Classification: each defect gets the code of the first entry its neighbourhood matches.
    const DefMatchTable& matches = table();
    matches.classify(list.data(), count);
    for (unsigned i = 0; i < count; ++i) {
        int pattern[5][5];
        plainPattern(listed, list[i].x, list[i].y, pattern);
        const int code = matches.match(pattern);
        check(code >= 0 && list[i].type == uint32_t(code), "a defect got another code");
    }
    return 0;
}
