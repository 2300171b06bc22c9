#include "rvsettingscodec.h"

#include <array>

namespace {

bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// The code point of the UTF-8 sequence at `in` (at most `left` bytes) and its length; 0 when no
// sequence begins there. A three-byte sequence may give a lone surrogate.
int sequenceAt(const unsigned char* in, int left, char32_t& code)
{
    const unsigned char lead = in[0];
    int length = 0;
    char32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        least = 0x10000;
    } else {
        return 0;
    }
    if (left < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        if (!isContinuation(in[i]))
            return 0;
        code = (code << 6) | (in[i] & 0x3F);
    }
    return code >= least && code <= 0x10FFFF ? length : 0;
}

// Each ASCII character as a byte array of its own, made once and shared: QSettings encodes a value
// one character at a time, and a new array for each would cost an allocation per byte written.
// Never destroyed: QSettings writes back pending changes from its own exit handler.
const std::array<QByteArray, 0x80>& asciiBytes()
{
    static const auto* const bytes = [] {
        auto* made = new std::array<QByteArray, 0x80>;
        for (int c = 0; c < 0x80; ++c)
            (*made)[size_t(c)] = QByteArray(1, char(c));
        return made;
    }();
    return *bytes;
}

} // namespace

QTextCodec* RVKSettingsCodec::instance()
{
    static QTextCodec* const codec = new RVKSettingsCodec;
    return codec;
}

QByteArray RVKSettingsCodec::name() const
{
    return QByteArrayLiteral("RVK-Settings-UTF-8");
}

int RVKSettingsCodec::mibEnum() const
{
    // No registered character set: a private number.
    return -5291;
}

QString RVKSettingsCodec::convertToUnicode(const char* in, int length, ConverterState*) const
{
    QString text;
    text.reserve(length);
    const auto* bytes = reinterpret_cast<const unsigned char*>(in);
    for (int i = 0; i < length;) {
        char32_t code = 0;
        const int used = bytes[i] < 0x80 ? 0 : sequenceAt(bytes + i, length - i, code);
        if (used == 0) {
            text += QChar(bytes[i++]);
        } else if (code > 0xFFFF) {
            text += QChar(QChar::highSurrogate(code));
            text += QChar(QChar::lowSurrogate(code));
            i += used;
        } else {
            text += QChar(ushort(code));
            i += used;
        }
    }
    return text;
}

QByteArray RVKSettingsCodec::convertFromUnicode(const QChar* in, int length, ConverterState*) const
{
    if (length == 1 && in[0].unicode() < 0x80)
        return asciiBytes()[in[0].unicode()];
    QByteArray bytes;
    bytes.reserve(length * 3);
    for (int i = 0; i < length; ++i) {
        const ushort unit = in[i].unicode();
        if (unit < 0x80) {
            bytes += char(unit);
        } else if (unit < 0x800) {
            bytes += char(0xC0 | (unit >> 6));
            bytes += char(0x80 | (unit & 0x3F));
        } else {
            bytes += char(0xE0 | (unit >> 12));
            bytes += char(0x80 | ((unit >> 6) & 0x3F));
            bytes += char(0x80 | (unit & 0x3F));
        }
    }
    return bytes;
}
