#include "bmpruns.h"

#include "blockreader.h"

#include <QIODevice>
#include <QVector>

#include <cstring>

namespace BmpRuns {

namespace {

// Where the codes put their next pixel, and the image they put it in, if any.
class Cursor
{
public:
    Cursor(const Layout& layout, QImage* image)
        : layout(layout)
        , image(image)
    {
        moveTo(0, 0);
    }

    qint64 row() const { return y; }
    qint64 column() const { return x; }
    bool writes() const { return line != nullptr; }

    void moveTo(qint64 column, qint64 row)
    {
        x = column;
        y = row;
        if (image && y < layout.rows)
            line = image->scanLine(int(layout.topDown ? y : layout.rows - 1 - y));
        else
            line = nullptr;
    }

    // `count` pixels of `first` and `second` in turn; those past the row's end are dropped.
    void run(int count, quint8 first, quint8 second)
    {
        const qint64 inRow = qMin<qint64>(count, layout.width - x);
        if (line && first == second)
            std::memset(line + x, first, size_t(inRow));
        else if (line)
            for (qint64 i = 0; i < inRow; ++i)
                line[x + i] = i % 2 == 0 ? first : second;
        x = qMin<qint64>(x + count, layout.width);
    }

private:
    const Layout& layout;
    QImage* image;
    uchar* line = nullptr;
    qint64 x = 0; // at most the width
    qint64 y = 0;
};

// Walks the codes from their start to the end of the bitmap, putting the pixels they give into
// `image` where it is not null; false where the device ends first.
bool walk(QIODevice* device, const Layout& layout, QImage* image)
{
    BlockReader in(device, layout.codes);
    Cursor at(layout, image);
    quint8 count = 0;
    quint8 code = 0;
    while (at.row() < layout.rows) {
        if (!in.next(&count) || !in.next(&code))
            return false;
        if (count != 0) { // a run of one value (two, alternating, for 4 bits)
            if (layout.bits == 8)
                at.run(count, code, code);
            else
                at.run(count, code >> 4, code & 0x0f);
            continue;
        }
        switch (code) {
        case 0: // end of line
            at.moveTo(0, at.row() + 1);
            break;
        case 1: // end of bitmap
            return true;
        case 2: { // delta: right, then up (rows further on)
            quint8 right = 0;
            quint8 up = 0;
            if (!in.next(&right) || !in.next(&up))
                return false;
            at.moveTo(qMin<qint64>(at.column() + right, layout.width - 1),
                      qMin<qint64>(at.row() + up, layout.rows - 1));
            break;
        }
        default: { // `code` pixels given one by one, padded to a 16-bit word
            const qint64 bytes = layout.bits == 8 ? code : (code + 1) / 2;
            if (!at.writes()) {
                if (!in.skip(bytes + (bytes & 1)))
                    return false;
                break;
            }
            quint8 byte = 0;
            for (qint64 i = 0; i < bytes; ++i) {
                if (!in.next(&byte))
                    return false;
                if (layout.bits == 8)
                    at.run(1, byte, byte);
                else
                    at.run(i * 2 + 1 < code ? 2 : 1, byte >> 4, byte & 0x0f);
            }
            if ((bytes & 1) != 0 && !in.skip(1))
                return false;
        }
        }
    }
    return true;
}

} // namespace

bool complete(QIODevice* device, const Layout& layout)
{
    return walk(device, layout, nullptr);
}

QImage image(QIODevice* device, const Layout& layout)
{
    if (!device->seek(layout.table))
        return {};
    const QByteArray table = device->read(qint64(layout.colours) * 4);
    if (table.size() != layout.colours * 4)
        return {};
    QVector<QRgb> colours(layout.colours);
    for (int i = 0; i < layout.colours; ++i) // blue, green, red, unused
        colours[i] = qRgb(quint8(table.at(4 * i + 2)), quint8(table.at(4 * i + 1)),
                          quint8(table.at(4 * i)));

    QImage pixels(layout.width, layout.rows, QImage::Format_Indexed8);
    if (pixels.isNull())
        return {};
    pixels.fill(0);
    pixels.setColorTable(colours);
    if (!walk(device, layout, &pixels))
        return {};
    return pixels;
}

} // namespace BmpRuns
