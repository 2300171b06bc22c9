/*
 * Keeps one enumeration entry's name and integer value and hands them out; each getter returns
 * KstErrorInvalidCall without touching its output when m_valid is false.
 */
#include <KstCPP/EnumEntry.h>

#include <cstring>

namespace KstCPP {

EnumEntry::EnumEntry(const char* name, int64_t value) : m_name(name ? name : ""), m_value(value), m_valid(true) {}

KstErrorType EnumEntry::GetName(char* buffer, uint32_t& length) const {
    if (!m_valid) return KstErrorInvalidCall;
    const uint32_t needed = static_cast<uint32_t>(m_name.size());
    if (buffer == nullptr) {
        length = needed;
        return KstErrorSuccess;
    }
    // The buffer must also fit the terminator: a 5-character name needs length 6 or more, and on a
    // shortfall or a null buffer length reports 5.
    if (length < needed + 1u) {
        length = needed;
        return KstErrorMoreData;
    }
    std::memcpy(buffer, m_name.c_str(), needed + 1u);
    length = needed;
    return KstErrorSuccess;
}

KstErrorType EnumEntry::GetName(std::string& name) const {
    if (!m_valid) return KstErrorInvalidCall;
    name = m_name;
    return KstErrorSuccess;
}

KstErrorType EnumEntry::GetValue(int64_t& value) const {
    if (!m_valid) return KstErrorInvalidCall;
    value = m_value;
    return KstErrorSuccess;
}

}  // namespace KstCPP
