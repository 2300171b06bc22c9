#pragma once

#include <QtGlobal>

class QIODevice;

// The image data of a GIF frame walked the way the decoder reads it, counting the pixels its
// LZW codes make without making them: the decoder goes on making pixels past the frame's end
// for as long as codes come, each of up to 4096 pixels, so a small file can keep it busy for
// minutes. Only each string's length is kept: time linear in the data, a table of 4096
// lengths.
namespace GifCodes {

enum class Verdict {
    Whole,   // the codes fill the frame and the data ends after them
    Cut,     // the file ends before the frame's data does (before its empty sub-block)
    More,    // the codes make more pixels than the frame holds
    Fewer,   // the codes end before the frame is filled
    After,   // data follows the end code
    Damaged, // a code no encoder writes: one beyond the next entry of the table, a first code
             // that is no colour, a code size above 8 bits
};

// Walks the frame's data that starts at `position` with its LZW code size, through its
// sub-blocks up to the empty one, for a frame of `pixels` pixels. The decoder drops what the
// codes make past the frame: up to `spare` pixels more are let pass.
Verdict walk(QIODevice* device, qint64 position, quint64 pixels, quint64 spare);

} // namespace GifCodes
