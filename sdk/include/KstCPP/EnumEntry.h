#pragma once
// One entry of an enumeration feature: a value type holding the entry's name and number.

#include <KstCPP/KstCPPCommon.h>

#include <string>

namespace KstCPP {

class EnumEntry {
public:
    EnumEntry() = default;
    EnumEntry(const char* name, int64_t value);

    // Two-call text: null buffer reports the length (without the zero).
    KstErrorType GetName(char* buffer, uint32_t& length) const;
    KstErrorType GetName(std::string& name) const;
    KstErrorType GetValue(int64_t& value) const;

private:
    std::string m_name;
    int64_t m_value = 0;
    bool m_valid = false;
};

}  // namespace KstCPP
