#pragma once

#include "defpixlist.h"

#include <QByteArray>
#include <QSize>
#include <QString>

// Text defect maps: one defect per line, "x;y;type" in unsigned decimal, ended by a line feed.
// When read, surrounding blanks are ignored, and blank lines and lines starting with "#" are
// comments.

// The largest text map file read. A map at the largest camera limit (1,048,576 entries of at
// most 33 bytes each) takes 33 MiB; this leaves room for comments and blanks.
constexpr qint64 kTextMapMaxBytes = qint64(256) << 20;
constexpr int kTextMapMaxMiB = int(kTextMapMaxBytes >> 20);

struct TextMapReading
{
    unsigned added = 0;     // defects added to the list
    unsigned malformed = 0; // lines that are not three unsigned 32-bit numbers
    unsigned repeated = 0;  // positions seen already (the first one stays)
    unsigned dropped = 0;   // positions beyond the list's capacity, each counted once
    unsigned offSensor = 0; // positions outside the sensor, each counted once
};

enum class TextMapFault
{
    None,
    Unreadable, // the file cannot be opened or read whole, or is no regular file
    TooLarge,   // the file holds more than kTextMapMaxBytes
    NoMemory,   // the file or its positions do not fit into memory
};

// Adds the defects of a text map's bytes to the list after its first `count` entries, up to
// `capacity`. A malformed line is skipped and the reading goes on with the next one. With a
// valid `sensor`, positions outside it are left out (and counted) and take no room in the list.
TextMapReading parseTextMap(const QByteArray& text, t_defpix* list, unsigned& count,
                            unsigned capacity, const QSize& sensor = QSize());

// parseTextMap on a file a user chose, read once (ChosenFile) and only when it is a regular file
// of at most kTextMapMaxBytes. On a fault the list's count is as it was, and `refusal` (when
// given) gets the line that says why the file was not read.
TextMapFault readTextMap(const QString& path, t_defpix* list, unsigned& count, unsigned capacity,
                         TextMapReading* reading = nullptr, QString* refusal = nullptr,
                         const QSize& sensor = QSize());

// The first `count` entries as text map lines.
QByteArray formatTextMap(const t_defpix* list, unsigned count);

// Writes the text map to `path`, replacing the file only once everything was written; false
// (the old file untouched) on any failure, which `why` (where given) tells as saveWholeFile does.
bool writeTextMap(const QString& path, const t_defpix* list, unsigned count,
                  QString* why = nullptr);
