#pragma once

#include <QString>

// Replaces the file at `path` with `size` bytes, through a temporary file beside it that takes
// the name only once every byte was written: on any failure (a full disk, say) it returns false
// and the file that was there stays as it was. `opened`, where given, tells whether the file
// could be opened for writing at all; `why`, where given, says on failure why, and what became
// of the file, naming it. A device `path` names is written as it is; a pipe or a socket is
// refused unopened, since writing one could wait for good (RVLocalTarget).
bool saveWholeFile(const QString& path, const char* data, qint64 size, bool* opened = nullptr,
                   QString* why = nullptr);

// A failure's own line, followed by the reason saveWholeFile gave where it gave one.
QString withReason(const QString& line, const QString& why);
