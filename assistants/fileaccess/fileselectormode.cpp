/*
 * Exact text "Userfile" is List and "Firmware" is Firmware; every other text, including an empty
 * one, is SingleFile.
 */
#include "fileselectormode.h"

FileSelectorMode fileSelectorMode(const QString& entry)
{
    if (entry == QLatin1String("Userfile"))
        return FileSelectorMode::List;
    if (entry == QLatin1String("Firmware"))
        return FileSelectorMode::Firmware;
    return FileSelectorMode::SingleFile;
}
