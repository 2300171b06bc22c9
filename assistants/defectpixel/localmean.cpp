#include "localmean.h"

#include <algorithm>
#include <new>

namespace {

// The box of position p in a line of n: [first, last], clipped at both ends.
struct Box
{
    uint32_t first;
    uint32_t last;
    uint32_t size() const { return last - first + 1; }
};

Box boxAt(uint32_t p, uint32_t n)
{
    return {p > LocalMean::kBefore ? p - LocalMean::kBefore : 0,
            std::min(n - 1, p + LocalMean::kAfter)};
}

template <typename T>
std::unique_ptr<T[]> allocate(size_t n)
{
    return std::unique_ptr<T[]>(new (std::nothrow) T[n]);
}

// The loops below take their counts and restrict pointers as locals: byte stores could
// otherwise alias anything, which keeps the compiler from vectorising them.

void addRow(uint16_t* __restrict sum, const uint8_t* __restrict row, uint32_t w)
{
    for (uint32_t x = 0; x < w; ++x)
        sum[x] = uint16_t(sum[x] + row[x]);
}

// One step down the columns: the local mean of the current row (box sums hold at most
// 20 * 255, so the quotients are taken in 16 bits), then the box moves one row down.
template <uint32_t FixedSize>
void stepColumns(uint16_t* __restrict sum, uint32_t boxSize, const uint8_t* __restrict entering,
                 const uint8_t* __restrict leaving, size_t w, uint8_t* __restrict out)
{
    const uint16_t d = uint16_t(FixedSize ? FixedSize : boxSize);
    for (size_t x = 0; x < w; ++x) {
        const uint16_t s = sum[x];
        out[x] = uint8_t(s / d);
        sum[x] = uint16_t(s + entering[x] - leaving[x]);
    }
}

// Clipped boxes of the columns [begin, end) as a running sum: the first box is summed, then
// each step adds the entering pixel and drops the leaving one.
void clippedBoxes(const uint8_t* __restrict in, uint32_t w, uint32_t begin, uint32_t end,
                  uint8_t* __restrict out)
{
    if (begin >= end)
        return;
    Box box = boxAt(begin, w);
    uint32_t sum = 0;
    for (uint32_t j = box.first; j <= box.last; ++j)
        sum += in[j];
    out[begin] = uint8_t(sum / box.size());
    for (uint32_t x = begin + 1; x < end; ++x) {
        const Box next = boxAt(x, w);
        if (next.last != box.last)
            sum += in[next.last];
        if (next.first != box.first)
            sum -= in[box.first];
        box = next;
        out[x] = uint8_t(sum / box.size());
    }
}

// Row pass, a running sum along the row. Where the box lies inside the image (x = 9 to
// w - 11) it moves eight pixels at a time, the sum of the eight pixels entering added and that
// of the eight leaving taken off, so that the eight positions of a step are independent vector
// lanes rather than one chain of dependent additions. The boxes clipped at the image border
// move pixel by pixel.
void boxRow(const uint8_t* __restrict in, uint32_t w, uint16_t* __restrict fours,
            uint16_t* __restrict eights, uint16_t* __restrict boxes, uint8_t* __restrict out)
{
    constexpr uint32_t before = LocalMean::kBefore;
    constexpr uint32_t after = LocalMean::kAfter;
    const uint32_t fullBegin = std::min(before, w);
    const uint32_t fullEnd = w >= LocalMean::kBox ? w - after : fullBegin;
    clippedBoxes(in, w, 0, fullBegin, out);
    if (fullEnd > fullBegin) {
        // fours[i] = in[i] + ... + in[i + 3], eights[i] = in[i] + ... + in[i + 7].
        for (size_t i = 0; i + 3 < w; ++i)
            fours[i] = uint16_t(in[i] + in[i + 1] + in[i + 2] + in[i + 3]);
        for (size_t i = 0; i + 7 < w; ++i)
            eights[i] = uint16_t(fours[i] + fours[i + 4]);
        // The first eight boxes whole: x - 9 to x - 2, x - 1 to x + 6, x + 7 to x + 10.
        const size_t firstStep = std::min<size_t>(fullBegin + 8, fullEnd);
        for (size_t x = fullBegin; x < firstStep; ++x)
            boxes[x] = uint16_t(eights[x - 9] + eights[x - 1] + fours[x + 7]);
        // Then x + 3 to x + 10 enter and x - 17 to x - 10 leave. Rows of fewer than 28 pixels
        // take no such step; below 27 the leaving pointer would even lie before the row.
        if (fullEnd > firstStep) {
            const uint16_t* __restrict entering = eights + firstStep + 3;
            const uint16_t* __restrict leaving = eights + (firstStep - 17);
            const size_t steps = fullEnd - firstStep;
            for (size_t i = 0; i < steps; ++i)
                boxes[firstStep + i] =
                    uint16_t(boxes[firstStep + i - 8] + entering[i] - leaving[i]);
        }
        for (size_t x = fullBegin; x < fullEnd; ++x)
            out[x] = uint8_t(boxes[x] / uint16_t(LocalMean::kBox));
    }
    clippedBoxes(in, w, fullEnd, w, out);
}

} // namespace

bool LocalMean::start(const QImage& image)
{
    nextY = 0;
    if (image.isNull() || image.depth() != 8)
        return false;
    source = image;
    w = uint32_t(image.width());
    h = uint32_t(image.height());
    fours = allocate<uint16_t>(w);
    eights = allocate<uint16_t>(w);
    boxes = allocate<uint16_t>(w);
    ring = allocate<uint8_t>(size_t(w) * kRingRows);
    columns = allocate<uint16_t>(w);
    result = allocate<uint8_t>(w);
    zeros = allocate<uint8_t>(w);
    if (!fours || !eights || !boxes || !ring || !columns || !result || !zeros) {
        source = QImage();
        return false;
    }
    // Column sums of the box of row 0: rows 0 to 10.
    std::fill_n(columns.get(), w, uint16_t(0));
    std::fill_n(zeros.get(), w, uint8_t(0));
    const uint32_t lastRow = boxAt(0, h).last;
    for (uint32_t y = 0; y <= lastRow; ++y) {
        uint8_t* row = ringRow(y);
        rowPass(y, row);
        addRow(columns.get(), row, w);
    }
    return true;
}

void LocalMean::rowPass(uint32_t y, uint8_t* out)
{
    boxRow(source.constScanLine(int(y)), w, fours.get(), eights.get(), boxes.get(), out);
}

const uint8_t* LocalMean::nextRow()
{
    if (source.isNull() || nextY >= h)
        return nullptr;
    const uint32_t y = nextY++;
    // The box moves one row down: row y + 11 enters, row y - 9 leaves (a zero row where there
    // is none).
    const uint32_t enteringY = y + kAfter + 1;
    const uint8_t* entering = zeros.get();
    if (enteringY < h) {
        rowPass(enteringY, ringRow(enteringY));
        entering = ringRow(enteringY);
    }
    const uint8_t* leaving = y >= kBefore ? ringRow(y - kBefore) : zeros.get();
    const uint32_t n = boxAt(y, h).size();
    if (n == kBox)
        stepColumns<kBox>(columns.get(), n, entering, leaving, w, result.get());
    else
        stepColumns<0>(columns.get(), n, entering, leaving, w, result.get());
    return result.get();
}
