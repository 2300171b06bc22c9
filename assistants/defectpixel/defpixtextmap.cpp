#include "defpixtextmap.h"

#include "wholefile.h"

#include <QFile>
#include <QList>

TextMapReading parseTextMap(const QByteArray& text, t_defpix* list, unsigned& count,
                            unsigned capacity)
{
    TextMapReading reading;
    const QList<QByteArray> lines = text.split('\n');
    for (const QByteArray& raw : lines) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> fields = line.split(';');
        uint32_t values[3] = {0, 0, 0};
        bool valid = fields.size() == 3;
        for (int i = 0; valid && i < 3; ++i) {
            // Outside input: unsigned decimal only, so "-1" is refused rather than wrapped.
            const QByteArray field = fields[i].trimmed();
            bool ok = !field.isEmpty() && field[0] >= '0' && field[0] <= '9';
            const uint value = ok ? field.toUInt(&ok, 10) : 0;
            valid = ok;
            values[i] = value;
        }
        if (!valid) {
            ++reading.malformed;
            continue;
        }
        const unsigned before = count;
        if (!defpix_add(list, values[0], values[1], values[2], count, capacity))
            ++reading.dropped;
        else if (count == before)
            ++reading.repeated;
        else
            ++reading.added;
    }
    return reading;
}

bool readTextMap(const QString& path, t_defpix* list, unsigned& count, unsigned capacity,
                 TextMapReading* reading)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    const TextMapReading result = parseTextMap(text, list, count, capacity);
    if (reading)
        *reading = result;
    return true;
}

QByteArray formatTextMap(const t_defpix* list, unsigned count)
{
    QByteArray text;
    if (!list)
        return text;
    text.reserve(int(count) * 16);
    for (unsigned i = 0; i < count; ++i) {
        text += QByteArray::number(list[i].x) + ';' + QByteArray::number(list[i].y) + ';'
            + QByteArray::number(list[i].type) + '\n';
    }
    return text;
}

bool writeTextMap(const QString& path, const t_defpix* list, unsigned count)
{
    const QByteArray text = formatTextMap(list, count);
    return saveWholeFile(path, text.constData(), text.size());
}
