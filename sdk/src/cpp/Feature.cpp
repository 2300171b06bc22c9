/*
 * Wraps one flat feature handle and turns each typed get or set into the matching Kst feature
 * call. Integer and text access first asks for the feature's data type, so enumerations are read
 * and written as their entry value or entry name while other features go to the integer or string
 * calls. The std::string and vector forms size a buffer with a first call and fill it with a
 * second, and the bool-style queries turn the flat int into a bool.
 */
#include <KstCPP/Feature.h>

#include "TextCall.h"

namespace KstCPP {

Feature::Feature(KstHandle handle) : m_handle(handle) {}

KstErrorType Feature::GetName(char* buffer, uint32_t& length) const {
    return KstFeatureGetName(m_handle, buffer, &length);
}

KstErrorType Feature::GetName(std::string& name) const {
    return detail::ReadText([this](char* b, uint32_t* l) { return KstFeatureGetName(m_handle, b, l); }, name);
}

KstErrorType Feature::GetDataType(KstFeatureDataType& type) const { return KstFeatureGetDataType(m_handle, &type); }

// A failed type query is returned as it is; an enumeration gives its current entry's integer
// value, and every other type is left for KstFeatureIntGet to accept or refuse.
KstErrorType Feature::GetValueInt64(int64_t& value) const {
    KstFeatureDataType type = KstFeatureDataUnknown;
    KstErrorType err = KstFeatureGetDataType(m_handle, &type);
    if (err != KstErrorSuccess) return err;
    if (type == KstFeatureDataEnum) return KstFeatureEnumGetValue(m_handle, &value);
    return KstFeatureIntGet(m_handle, &value);
}

KstErrorType Feature::SetValueInt64(int64_t value) {
    KstFeatureDataType type = KstFeatureDataUnknown;
    KstErrorType err = KstFeatureGetDataType(m_handle, &type);
    if (err != KstErrorSuccess) return err;
    if (type == KstFeatureDataEnum) return KstFeatureEnumSetValue(m_handle, value);
    return KstFeatureIntSet(m_handle, value);
}

KstErrorType Feature::GetValue(double& value) const { return KstFeatureFloatGet(m_handle, &value); }

// As in the other bool queries of this class, value is written only when the flat call succeeds.
KstErrorType Feature::GetValue(bool& value) const {
    int v = 0;
    KstErrorType err = KstFeatureBoolGet(m_handle, &v);
    if (err == KstErrorSuccess) value = v != 0;
    return err;
}

// Enumerations answer with the current entry's name, so this form and the std::string form below
// read text from both enum and string features.
KstErrorType Feature::GetValue(char* buffer, uint32_t& length) const {
    KstFeatureDataType type = KstFeatureDataUnknown;
    KstErrorType err = KstFeatureGetDataType(m_handle, &type);
    if (err != KstErrorSuccess) return err;
    if (type == KstFeatureDataEnum) return KstFeatureEnumGet(m_handle, buffer, &length);
    return KstFeatureStringGet(m_handle, buffer, &length);
}

KstErrorType Feature::GetValue(std::string& value) const {
    // Goes back through GetValue(char*) rather than a flat call, so the type is checked again on
    // each of ReadText's up to four tries; a 7-character value is read into an 8-byte buffer.
    return detail::ReadText([this](char* b, uint32_t* l) { return GetValue(b, *l); }, value);
}

KstErrorType Feature::GetValue(uint8_t* buffer, uint32_t& size, uint32_t& filled) const {
    return KstFeatureRawGet(m_handle, buffer, &size, &filled);
}

// The first call, with a null buffer, learns the size; the second fills a buffer of that size, and
// the result is cut to what was filled, so size 1024 with 600 filled gives 600 bytes. bytes is
// replaced only when both calls succeed.
KstErrorType Feature::GetValue(std::vector<uint8_t>& bytes) const {
    uint32_t size = 0;
    uint32_t filled = 0;
    KstErrorType err = KstFeatureRawGet(m_handle, nullptr, &size, &filled);
    if (err != KstErrorSuccess) return err;
    std::vector<uint8_t> buffer(size);
    err = KstFeatureRawGet(m_handle, buffer.data(), &size, &filled);
    if (err != KstErrorSuccess) return err;
    buffer.resize(filled < buffer.size() ? filled : buffer.size());
    bytes.swap(buffer);
    return KstErrorSuccess;
}

KstErrorType Feature::SetValue(double value) { return KstFeatureFloatSet(m_handle, value); }
KstErrorType Feature::SetValue(bool value) { return KstFeatureBoolSet(m_handle, value ? 1 : 0); }

KstErrorType Feature::SetValue(const char* value) {
    // A null text is refused before any flat call is made.
    if (value == nullptr) return KstErrorBadParameter;
    KstFeatureDataType type = KstFeatureDataUnknown;
    KstErrorType err = KstFeatureGetDataType(m_handle, &type);
    if (err != KstErrorSuccess) return err;
    if (type == KstFeatureDataEnum) return KstFeatureEnumSet(m_handle, value);
    return KstFeatureStringSet(m_handle, value);
}

KstErrorType Feature::SetValue(const uint8_t* bytes, uint32_t size) { return KstFeatureRawSet(m_handle, bytes, size); }

KstErrorType Feature::SetValue(const std::vector<uint8_t>& bytes) {
    return KstFeatureRawSet(m_handle, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

KstErrorType Feature::GetRange(int64_t& minimum, int64_t& maximum) const {
    return KstFeatureIntRangeQuery(m_handle, &minimum, &maximum);
}

// Read through int64_t locals because long long and int64_t need not be the same type; both
// outputs change only on success.
KstErrorType Feature::GetRange(long long& minimum, long long& maximum) const {
    int64_t lo = 0;
    int64_t hi = 0;
    KstErrorType err = KstFeatureIntRangeQuery(m_handle, &lo, &hi);
    if (err == KstErrorSuccess) {
        minimum = lo;
        maximum = hi;
    }
    return err;
}

KstErrorType Feature::GetRange(double& minimum, double& maximum) const {
    return KstFeatureFloatRangeQuery(m_handle, &minimum, &maximum);
}

KstErrorType Feature::GetIncrement(int64_t& increment) const { return KstFeatureIntIncrementQuery(m_handle, &increment); }

KstErrorType Feature::GetIncrement(long long& increment) const {
    int64_t inc = 0;
    KstErrorType err = KstFeatureIntIncrementQuery(m_handle, &inc);
    if (err == KstErrorSuccess) increment = inc;
    return err;
}

KstErrorType Feature::GetIncrement(double& increment) const {
    return KstFeatureFloatIncrementQuery(m_handle, &increment);
}

// A null array asks only for the count. Otherwise count is the caller's room: with 3 entries and
// count 2 the call returns KstErrorMoreData and sets count to 3, writing nothing.
KstErrorType Feature::GetEntries(EnumEntry* entries, uint32_t& count) const {
    if (entries == nullptr) return KstFeatureEnumEntries(m_handle, nullptr, nullptr, &count);
    uint32_t available = 0;
    KstErrorType err = KstFeatureEnumEntries(m_handle, nullptr, nullptr, &available);
    if (err != KstErrorSuccess) return err;
    if (count < available) {
        count = available;
        return KstErrorMoreData;
    }
    std::vector<const char*> names(available);
    std::vector<int64_t> values(available);
    // available is passed as in/out here too, and only the first available slots of entries are
    // overwritten.
    err = KstFeatureEnumEntries(m_handle, names.data(), values.data(), &available);
    if (err != KstErrorSuccess) return err;
    for (uint32_t i = 0; i < available; ++i) entries[i] = EnumEntry(names[i], values[i]);
    count = available;
    return KstErrorSuccess;
}

// Asks for the count first, then fills an array of exactly that size; entries is swapped in only
// when both steps succeed and is left as it was on any error.
KstErrorType Feature::GetEntries(EnumEntryVector& entries) const {
    uint32_t count = 0;
    KstErrorType err = GetEntries(nullptr, count);
    if (err != KstErrorSuccess) return err;
    EnumEntryVector result(count);
    err = GetEntries(result.data(), count);
    if (err != KstErrorSuccess) return err;
    result.resize(count);
    entries.swap(result);
    return KstErrorSuccess;
}

KstErrorType Feature::IsValueAvailable(const char* entryName, bool& available) const {
    int v = 0;
    KstErrorType err = KstFeatureEnumIsAvailable(m_handle, entryName, &v);
    if (err == KstErrorSuccess) available = v != 0;
    return err;
}

KstErrorType Feature::IsValueAvailable(int64_t entryValue, bool& available) const {
    int v = 0;
    KstErrorType err = KstFeatureEnumValueIsAvailable(m_handle, entryValue, &v);
    if (err == KstErrorSuccess) available = v != 0;
    return err;
}

KstErrorType Feature::IsReadable(bool& readable) const {
    int v = 0;
    KstErrorType err = KstFeatureIsReadable(m_handle, &v);
    if (err == KstErrorSuccess) readable = v != 0;
    return err;
}

KstErrorType Feature::IsWritable(bool& writable) const {
    int v = 0;
    KstErrorType err = KstFeatureIsWritable(m_handle, &v);
    if (err == KstErrorSuccess) writable = v != 0;
    return err;
}

// Starts the command; completion is polled separately through IsCommandDone.
KstErrorType Feature::RunCommand() { return KstFeatureCommandRun(m_handle); }

KstErrorType Feature::IsCommandDone(bool& done) const {
    int v = 0;
    KstErrorType err = KstFeatureCommandIsDone(m_handle, &v);
    if (err == KstErrorSuccess) done = v != 0;
    return err;
}

}  // namespace KstCPP
