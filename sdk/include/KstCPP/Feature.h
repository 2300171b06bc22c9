#pragma once
// One feature of a feature container (camera, stream, interface, transport layer).
//
// Values: integers (any integral type converts to 64 bits), doubles, bools, texts (two-call
// form) and raw bytes. Enumerations read their current entry as text (by name) or as int64
// (the entry's value) and are set by name (const char*) or by value (integer).

#include <KstCPP/EnumEntry.h>
#include <KstCPP/KstCPPCommon.h>

#include <string>

namespace KstCPP {

class Feature {
public:
    explicit Feature(KstHandle handle);
    virtual ~Feature() = default;
    Feature(const Feature&) = delete;
    Feature& operator=(const Feature&) = delete;

    KstErrorType GetName(char* buffer, uint32_t& length) const;
    KstErrorType GetName(std::string& name) const;
    // 1 integer, 2 float, 3 enumeration, 4 string, 5 bool, 6 command, 7 raw.
    KstErrorType GetDataType(KstFeatureDataType& type) const;

    // Integer (enumeration: the current entry's value).
    template <typename T, std::enable_if_t<std::is_integral<T>::value && !std::is_same<T, bool>::value &&
                                               sizeof(T) == sizeof(int64_t),
                                           int> = 0>
    KstErrorType GetValue(T& value) const {
        int64_t v = 0;
        KstErrorType err = GetValueInt64(v);
        if (err == KstErrorSuccess) value = static_cast<T>(v);
        return err;
    }
    KstErrorType GetValue(double& value) const;
    KstErrorType GetValue(bool& value) const;
    // Text (string, or the current entry name of an enumeration), two-call form.
    KstErrorType GetValue(char* buffer, uint32_t& length) const;
    KstErrorType GetValue(std::string& value) const;
    // Raw bytes: with a null buffer, size reports the value's size; otherwise up to size bytes
    // are copied and filled tells how many.
    KstErrorType GetValue(uint8_t* buffer, uint32_t& size, uint32_t& filled) const;
    KstErrorType GetValue(std::vector<uint8_t>& bytes) const;

    template <typename T,
              std::enable_if_t<std::is_integral<T>::value && !std::is_same<T, bool>::value, int> = 0>
    KstErrorType SetValue(T value) {
        return SetValueInt64(static_cast<int64_t>(value));
    }
    KstErrorType SetValue(double value);
    KstErrorType SetValue(bool value);
    KstErrorType SetValue(const char* value);  // string, or enumeration entry by name
    KstErrorType SetValue(const std::string& value) { return SetValue(value.c_str()); }
    KstErrorType SetValue(const uint8_t* bytes, uint32_t size);  // raw
    KstErrorType SetValue(const std::vector<uint8_t>& bytes);

    KstErrorType GetValueInt64(int64_t& value) const;
    KstErrorType SetValueInt64(int64_t value);

    KstErrorType GetRange(int64_t& minimum, int64_t& maximum) const;
    KstErrorType GetRange(long long& minimum, long long& maximum) const;
    KstErrorType GetRange(double& minimum, double& maximum) const;
    KstErrorType GetIncrement(int64_t& increment) const;
    KstErrorType GetIncrement(long long& increment) const;
    KstErrorType GetIncrement(double& increment) const;

    // Enumeration entries, two-call form (null array reports the count), or as a vector.
    KstErrorType GetEntries(EnumEntry* entries, uint32_t& count) const;
    KstErrorType GetEntries(EnumEntryVector& entries) const;
    KstErrorType IsValueAvailable(const char* entryName, bool& available) const;
    KstErrorType IsValueAvailable(int64_t entryValue, bool& available) const;

    KstErrorType IsReadable(bool& readable) const;
    KstErrorType IsWritable(bool& writable) const;

    KstErrorType RunCommand();
    KstErrorType IsCommandDone(bool& done) const;

    KstHandle GetHandle() const { return m_handle; }

private:
    KstHandle m_handle;
};

}  // namespace KstCPP
