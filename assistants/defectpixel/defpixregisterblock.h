#pragma once

#include "defpixlist.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

// Defect lists as the words of a camera's defect map register block (layout in
// defectmapregisters.h). A position or type that does not fit its field of the word is never
// packed into a neighbouring field, and no entry is written as the word that marks no entry
// (all ones): such an entry is left out and counted.

// The words of a block upload: the entries that the revision takes (the classified ones for the
// typed revision, the plain ones otherwise) in list order, packed by revision and put in the
// camera's byte order, at most `capacity` words.
struct RegisterBlock
{
    std::vector<uint32_t> words;
    // Entries that the revision takes but whose x, y or type does not fit the word, or whose
    // word would mark no entry.
    unsigned notFitting = 0;
};

// `progress(i)` (optional) runs before entry i is looked at.
RegisterBlock packRegisterBlock(const t_defpix* list, unsigned count, int revision,
                                bool bigEndian, unsigned capacity,
                                const std::function<void(unsigned)>& progress = {});

// The words the block upload writes at the entries. A camera takes a write of one word there as
// one entry word (x and y, no type), never as a block, so a block of one word goes as the entry
// word of its defect: a packed word alone would be kept as another position.
std::vector<uint32_t> blockUploadWords(const RegisterBlock& block, int revision, bool bigEndian);

// The defects of block words as a camera keeps them (byte order as given, packed by revision):
// the typed revision gives the type, the others type 0.
std::vector<t_defpix> unpackRegisterBlock(const std::vector<uint32_t>& words, int revision,
                                          bool bigEndian);

// The word of one entry as written and read entry by entry (x and y, no type); false when x or
// y does not fit its 16 bits, or for (65535, 65535), whose word marks no entry.
bool entryWordFor(const t_defpix& defect, uint32_t& word);

// The defect of an entry word read back, type 0; false for the word that marks no entry.
bool defectFromEntryWord(uint32_t word, t_defpix& defect);

// The log line for entries left out because they do not fit the map's entry word.
QString notFittingMessage(unsigned count);
