/*
 * Translates between the key texts, owner codes and records of opaque data blocks and the
 * principals that own them. The parsers share After, which strips a fixed prefix, and ParseNumber,
 * which reads the rest, and they write their result only when the whole text fits. ReadInUse and
 * WriteBack are the two ends of a record change, and WriteBack uses PrincipalOfOwner and Exists to
 * test the owner before it stores the record.
 */
#include "provider/cim/oob/opaque_data.h"

#include <cstring>

namespace omd {

namespace {

// A decimal without sign, blank or leading zero, at most `max`.
bool ParseNumber(const char* text, unsigned long max, unsigned long& out) {
    // A single "0" passes but "07" does not, so a number has one spelling and two different texts
    // cannot name the same object.
    if (!text || !*text || (text[0] == '0' && text[1] != '\0')) return false;
    unsigned long n = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        n = n * 10 + static_cast<unsigned long>(*p - '0');
        // Testing after every digit keeps n at or below max before the next multiplication, so a
        // long text cannot overflow it: with max 65535, "65536" goes from 6553 to 65536 and is
        // refused.
        if (n > max) return false;
    }
    out = n;
    return true;
}

bool After(const char* text, const char* prefix, const char*& rest) {
    const size_t n = std::strlen(prefix);
    if (!text || std::strncmp(text, prefix, n) != 0) return false;
    rest = text + n;
    return true;
}

}  // namespace

QarnString DeviceId(unsigned ordinal) {
    QarnString id;
    id.Format("OMD:%u", ordinal);
    return id;
}

bool ParseDeviceId(const char* text, std::uint16_t& ordinal) {
    const char* rest = nullptr;
    unsigned long n = 0;
    if (!After(text, "OMD:", rest) || !ParseNumber(rest, 0xFFFF, n)) return false;
    ordinal = static_cast<std::uint16_t>(n);
    return true;
}

bool ParsePrincipal(const char* instanceId, Principal& out) {
    const char* rest = nullptr;
    Principal p;
    if (After(instanceId, "Identity:", rest))
        p.directory = false;
    else if (After(instanceId, "AD Identity:", rest))
        p.directory = true;
    else
        return false;
    unsigned long n = 0;
    // ParseNumber checks the upper bound only and accepts "0"; the lower bound is left to
    // IsPrincipalNumber.
    if (!ParseNumber(rest, 32, n) || !accounts::IsPrincipalNumber(n)) return false;
    p.number = static_cast<unsigned>(n);
    out = p;
    return true;
}

bool ParseRoleName(const char* name, unsigned& role) {
    const char* rest = nullptr;
    unsigned long n = 0;
    if (!After(name, "Role:", rest) || !ParseNumber(rest, 32, n) || !accounts::IsPrincipalNumber(n)) return false;
    role = static_cast<unsigned>(n);
    return true;
}

bool PrincipalOfOwner(std::uint8_t owner, Principal& out) {
    if (owner == 0 || owner > 2 * kDirectoryBase) return false;
    // Code 32 is account 32, code 33 is directory identity 1 and code 64 is directory identity 32.
    out.directory = owner > kDirectoryBase;
    out.number = out.directory ? owner - kDirectoryBase : owner;
    return true;
}

QarnString IdentityKey(const Principal& p) {
    QarnString key;
    key.Format(p.directory ? "AD Identity:%u" : "Identity:%u", p.number);
    return key;
}

bool Exists(HxMgmtApi& api, const Principal& p) {
    if (!accounts::IsPrincipalNumber(p.number)) return false;
    int index = 0;
    if (p.directory) {
        hxcfg_role_rec_t role;
        std::memset(&role, 0, sizeof role);
        // The role counts as present only if the call returns the very number asked for.
        return api.get_role_record(role, static_cast<unsigned char>(p.number), index) == p.number;
    }
    accounts::AccountRecord account;
    return account.Read(api, p.number);
}

bool ReadInUse(HxMgmtApi& api, std::uint16_t ordinal, hxcfg_omdata_rec_t& rec) {
    return api.get_omdata_record(rec, ordinal) && (rec.flags & kInUse);
}

bool WriteBack(HxMgmtApi& api, std::uint16_t ordinal, hxcfg_omdata_rec_t& rec) {
    Principal owner;
    // An owner code above 64 is cleared like one whose principal is gone. The change is made in
    // the caller's record, which shows owner 0 afterwards.
    if (rec.owner != 0 && (!PrincipalOfOwner(rec.owner, owner) || !Exists(api, owner))) rec.owner = 0;
    return api.put_omdata_record(rec, ordinal);
}

}  // namespace omd
