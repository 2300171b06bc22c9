#pragma once

#include <QString>

// What the panel offers for a file selector entry, told apart by the entry's text
// (case-sensitive): many files in a list, the firmware slot, or the one file the entry names.
enum class FileSelectorMode { List, Firmware, SingleFile };

FileSelectorMode fileSelectorMode(const QString& entry);
