#include "defpixregisterblock.h"

#include <defectmapregisters.h>

#include <QCoreApplication>

namespace Reg = Rovik::DefectMapRegisters;

namespace {

// Field widths of the block words: the typed revision has 14 bits for x and y and 4 for the
// type above 100, the others 16 bits for x and y.
constexpr uint32_t kTypedCoordinateLimit = 1u << 14;
constexpr uint32_t kTypeBase = 100;
constexpr uint32_t kTypeLimit = kTypeBase + 16;
constexpr uint32_t kPlainCoordinateLimit = 1u << 16;

bool fitsBlockWord(const t_defpix& d, int revision)
{
    if (revision == Reg::kTypedRevision)
        return d.x < kTypedCoordinateLimit && d.y < kTypedCoordinateLimit && d.type >= kTypeBase
            && d.type < kTypeLimit;
    return d.x < kPlainCoordinateLimit && d.y < kPlainCoordinateLimit;
}

} // namespace

RegisterBlock packRegisterBlock(const t_defpix* list, unsigned count, int revision,
                                bool bigEndian, unsigned capacity,
                                const std::function<void(unsigned)>& progress)
{
    RegisterBlock block;
    if (!list)
        return block;
    for (unsigned i = 0; i < count && block.words.size() < capacity; ++i) {
        if (progress)
            progress(i);
        const t_defpix& d = list[i];
        if (!Reg::blockTakes(revision, d.type))
            continue;
        // All ones marks no entry: (65535, 65535) of the plain revisions, (16383, 16383, 115)
        // of the typed one.
        const uint32_t word =
            fitsBlockWord(d, revision) ? Reg::blockWord(revision, d.x, d.y, d.type) : Reg::kNoEntry;
        if (word == Reg::kNoEntry) {
            ++block.notFitting;
            continue;
        }
        block.words.push_back(Reg::cameraOrder(word, bigEndian));
    }
    return block;
}

std::vector<uint32_t> blockUploadWords(const RegisterBlock& block, int revision, bool bigEndian)
{
    if (block.words.size() != 1)
        return block.words;
    // A packed word holds x and y within 14 or 16 bits: its entry word always fits.
    const Reg::BlockEntry e =
        Reg::blockEntry(revision, Reg::cameraOrder(block.words[0], bigEndian));
    return {Reg::cameraOrder(Reg::entryWord(e.x, e.y), bigEndian)};
}

std::vector<t_defpix> unpackRegisterBlock(const std::vector<uint32_t>& words, int revision,
                                          bool bigEndian)
{
    std::vector<t_defpix> defects;
    defects.reserve(words.size());
    for (uint32_t stored : words) {
        const Reg::BlockEntry e = Reg::blockEntry(revision, Reg::cameraOrder(stored, bigEndian));
        defects.push_back({e.x, e.y, e.type});
    }
    return defects;
}

bool entryWordFor(const t_defpix& defect, uint32_t& word)
{
    if (defect.x >= kPlainCoordinateLimit || defect.y >= kPlainCoordinateLimit)
        return false;
    // (65535, 65535) fits, but its word is the one that marks no entry.
    const uint32_t packed = Reg::entryWord(defect.x, defect.y);
    if (packed == Reg::kNoEntry)
        return false;
    word = packed;
    return true;
}

bool defectFromEntryWord(uint32_t word, t_defpix& defect)
{
    if (word == Reg::kNoEntry)
        return false;
    defect = {Reg::entryX(word), Reg::entryY(word), 0};
    return true;
}

QString notFittingMessage(unsigned count)
{
    return QCoreApplication::translate("RVKDefectPixelCorrection",
                                       "%1 defect pixel entries skipped: position or type out of "
                                       "range of the map entry, or packed into the word that "
                                       "marks no entry.")
        .arg(count);
}
