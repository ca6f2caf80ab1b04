#include "provider/cim/accounts/sid_text.h"

#include <cctype>
#include <cstdint>
#include <cstdio>

namespace accounts {

namespace {

constexpr unsigned kMaxSubAuthorities = 15;

// Decimal digits at `p` up to `limit`; false when there is no digit or the value exceeds it.
bool ReadNumber(const char*& p, std::uint64_t limit, std::uint64_t& out) {
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    out = 0;
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
        const unsigned digit = static_cast<unsigned>(*p - '0');
        if (out > (limit - digit) / 10) {
            out = limit + 1;  // marks the overflow; skip the rest of the digits
            while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
            return true;
        }
        out = out * 10 + digit;
    }
    return true;
}

}  // namespace

std::string SidText(const hxcfg_role_rec_t& role) {
    if (role.role_p6 == 0) return "";
    std::uint64_t authority = 0;
    for (int i = 5; i >= 0; --i) authority = (authority << 8) | role.role_p7[i];
    char field[32];
    std::snprintf(field, sizeof field, "S-%u-%llu", static_cast<unsigned>(role.role_p6),
                  static_cast<unsigned long long>(authority));
    std::string text = field;
    const unsigned count = role.role_p8 < kMaxSubAuthorities ? role.role_p8 : kMaxSubAuthorities;
    for (unsigned i = 0; i < count; ++i) {
        std::snprintf(field, sizeof field, "-%u", static_cast<unsigned>(role.role_p9[i]));
        text += field;
    }
    return text;
}

bool ParseSid(const char* text, hxcfg_role_rec_t& role) {
    if (!text || text[0] != 'S' || text[1] != '-') return false;
    const char* p = text + 2;
    const std::uint64_t limits[2] = {0xFF, (std::uint64_t{1} << 48) - 1};
    std::uint64_t values[2 + kMaxSubAuthorities] = {};
    unsigned fields = 0;
    while (fields < 2 + kMaxSubAuthorities) {
        const char* field = p;  // where what follows starts, a hyphen included
        if (fields > 0) {
            if (*p != '-') break;
            ++p;
        }
        const std::uint64_t limit = fields < 2 ? limits[fields] : 0xFFFFFFFFu;
        if (!ReadNumber(p, limit, values[fields])) {
            p = field;
            break;
        }
        if (values[fields] > limit) return false;
        ++fields;
    }
    // Anything left (a field that is not a number, a trailing hyphen, a sixteenth sub-authority)
    // is a value the record cannot hold: refused whole, never stored as the part before it.
    if (fields < 2 || *p != '\0') return false;
    role.role_p6 = static_cast<std::uint8_t>(values[0]);
    for (unsigned i = 0; i < 6; ++i) role.role_p7[i] = static_cast<std::uint8_t>(values[1] >> (8 * i));
    role.role_p8 = static_cast<std::uint8_t>(fields - 2);
    for (unsigned i = 0; i + 2 < fields; ++i) role.role_p9[i] = static_cast<std::uint32_t>(values[i + 2]);
    return true;
}

void ClearSid(hxcfg_role_rec_t& role) {
    role.role_p6 = 0;
    role.role_p8 = 0;
}

}  // namespace accounts
