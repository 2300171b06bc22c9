/*
 * Implements typed feature values and the containers that own them. A SimFeature keeps its value
 * in the field that matches its type. valueText and setFromText convert that value to and from
 * text. A Container owns its features through unique_ptr and indexes them by name. When a name
 * already exists, add returns that feature rather than a new one, and the typed add helpers then
 * overwrite its value, limits and access while it keeps its original type.
 */
#include "SimFeature.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace kstsim {

SimFeature::SimFeature(Container* o, std::string n, KstFeatureDataType t) : owner(o), name(std::move(n)), type(t) {}

// Linear search that returns the first entry with this name, or -1.
int SimFeature::findEntry(const std::string& entryName) const {
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].name == entryName) return static_cast<int>(i);
    return -1;
}

// Matches on the entry's value, not its position; returns the first match or -1.
int SimFeature::findEntryValue(int64_t value) const {
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].value == value) return static_cast<int>(i);
    return -1;
}

// Rebuilds the pointer list from the entries' name strings. It must run again whenever `entries`
// changes, or the pointers go stale.
void SimFeature::finishEntries() {
    entryNames.clear();
    for (const auto& e : entries) entryNames.push_back(e.name.c_str());
}

// An enum whose current index is out of range gives empty text. Floats use the default stream
// format. Raw values give only their size, as in "3 bytes". Command and other types give empty
// text.
std::string SimFeature::valueText() const {
    switch (type) {
    case KstFeatureDataInt: return std::to_string(intValue);
    case KstFeatureDataFloat: {
        std::ostringstream out;
        out << floatValue;
        return out.str();
    }
    case KstFeatureDataEnum: return currentEntry < entries.size() ? entries[currentEntry].name : std::string();
    case KstFeatureDataString: return stringValue;
    case KstFeatureDataBool: return boolValue ? "true" : "false";
    case KstFeatureDataRaw: return std::to_string(rawValue.size()) + " bytes";
    default: return std::string();
    }
}

// Base 0 accepts prefixes, so "0x10" gives 16 and "010" gives 8. Empty text, trailing characters
// and out-of-range numbers fail, leaving `value` unchanged.
static bool parseInt(const std::string& text, int64_t& value) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(text.c_str(), &end, 0);
    if (errno != 0 || end == nullptr || *end != '\0') return false;
    value = v;
    return true;
}

// No limits or increments are checked. An enum is set by entry name, not value, and availability
// is not checked. A bool takes only "true", "false", "1" or "0". A float must be fully consumed by
// strtod.
bool SimFeature::setFromText(const std::string& text) {
    switch (type) {
    case KstFeatureDataInt: return parseInt(text, intValue);
    case KstFeatureDataFloat: {
        char* end = nullptr;
        double v = std::strtod(text.c_str(), &end);
        if (text.empty() || end == nullptr || *end != '\0') return false;
        floatValue = v;
        return true;
    }
    case KstFeatureDataEnum: {
        int i = findEntry(text);
        if (i < 0) return false;
        currentEntry = static_cast<size_t>(i);
        return true;
    }
    case KstFeatureDataString: stringValue = text; return true;
    case KstFeatureDataBool:
        if (text == "true" || text == "1") boolValue = true;
        else if (text == "false" || text == "0") boolValue = false;
        else return false;
        return true;
    default: return false;
    }
}

// Adding a name a second time returns the first feature; the type passed in is ignored.
SimFeature* Container::add(const std::string& name, KstFeatureDataType type) {
    auto existing = byName.find(name);
    if (existing != byName.end()) return existing->second;
    features.push_back(std::make_unique<SimFeature>(this, name, type));
    SimFeature* f = features.back().get();
    byName[name] = f;
    return f;
}

SimFeature* Container::find(const std::string& name) const {
    auto it = byName.find(name);
    return it == byName.end() ? nullptr : it->second;
}

// The value is stored as given, without checking it against min, max or inc.
SimFeature* Container::addInt(const std::string& name, int64_t value, int64_t min, int64_t max, int64_t inc,
                              bool writable) {
    SimFeature* f = add(name, KstFeatureDataInt);
    f->intValue = value;
    f->intMin = min;
    f->intMax = max;
    f->intInc = inc;
    f->writable = writable;
    return f;
}

SimFeature* Container::addString(const std::string& name, const std::string& value, bool writable) {
    SimFeature* f = add(name, KstFeatureDataString);
    f->stringValue = value;
    f->writable = writable;
    return f;
}

// `current` is an index into `entries` and is not range-checked here. finishEntries runs after the
// entries are copied, so the name pointers refer to this feature's own copy.
SimFeature* Container::addEnum(const std::string& name, const std::vector<EnumEntryDef>& entries, size_t current,
                               bool writable) {
    SimFeature* f = add(name, KstFeatureDataEnum);
    f->entries = entries;
    f->currentEntry = current;
    f->writable = writable;
    f->finishEntries();
    return f;
}

// Commands are marked unreadable and keep the default writable flag.
SimFeature* Container::addCommand(const std::string& name) {
    SimFeature* f = add(name, KstFeatureDataCommand);
    f->readable = false;
    return f;
}

SimFeature* Container::addBool(const std::string& name, bool value, bool writable) {
    SimFeature* f = add(name, KstFeatureDataBool);
    f->boolValue = value;
    f->writable = writable;
    return f;
}

SimFeature* Container::addFloat(const std::string& name, double value, double min, double max, bool writable) {
    SimFeature* f = add(name, KstFeatureDataFloat);
    f->floatValue = value;
    f->floatMin = min;
    f->floatMax = max;
    f->writable = writable;
    return f;
}

}  // namespace kstsim
