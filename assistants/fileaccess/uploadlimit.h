#pragma once

#include <QtGlobal>

// How large a local file may be to go up to the camera. The file is read whole into memory and
// copied once more for the transfer, so each bound keeps both copies well within what memory
// and a QByteArray take.

// A user file never holds more than this, whatever room the camera says it has.
constexpr qint64 kMaxUserFileBytes = qint64(1) << 30;

// The camera tells no size for its firmware slot. Firmware images of such cameras run to some
// tens of MiB: 256 MiB leaves room for far larger ones, and still refuses a wrongly chosen disk
// image or video before anything of it is read.
constexpr qint64 kMaxFirmwareBytes = qint64(256) << 20;

// The largest user file the camera can store: its free storage plus what the camera file that
// the upload overwrites holds now (the camera gives that room back), never more than
// kMaxUserFileBytes. A negative free size is one the camera did not tell.
qint64 userFileLimit(qint64 freeBytes, qint64 replacedBytes);
