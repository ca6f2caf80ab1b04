// Management controller: accounts, roles, privilege sets and opaque management data, kept as
// records of the controller's store and written back at once.
#include <cstring>

#include "provider/model/mgmt/HxMgmtApiImp.h"
#include "provider/mgmtcfg/mgmt_text_limits.h"

namespace {

// A privilege set gives one byte to each profile and one bit in it to each privilege. PrivilegeBit
// hands out byte numbers into this array, so kProfileCount must not exceed 32.
constexpr unsigned kSetBytes = 32;

// A mask bit for an account or role id; ids outside 1-32 have none.
unsigned MaskBit(unsigned long long id) { return id >= 1 && id <= 32 ? 1u << (id - 1) : 0; }

bool Fits(const mgmtlimits::MgmtText& limit, const QarnStringT<char>& text) {
    return mgmtlimits::TextFits(limit, text.c_str(), static_cast<size_t>(text.GetLength()));
}

// A text its field holds (the callers check it first) into the field.
template <size_t N>
void SetText(const mgmtlimits::MgmtText& limit, char (&field)[N], const QarnStringT<char>& text) {
    mgmtlimits::PutText(limit, field, N, text.c_str(), static_cast<size_t>(text.GetLength()));
}

// The position is the profile number less one: "CPU" at index 2 is profile 3. The same number
// picks the byte of a privilege set, so moving an entry would change what stored sets mean.
const char* const kProfiles[] = {"Base Desktop and Mobile", "Physical Asset", "CPU", "System Memory",
                                 "Power Supply", "Sensors", "Fan", "Role Based Authorization",
                                 "Simple Identity Management", "Power State Management",
                                 "Profile Registration", "Indications", "Text Console Redirection",
                                 "Software Inventory", "Boot Control", "BIOS Management", "OS Status",
                                 "Opaque Management Data", "Talvenor OOB Management Service",
                                 "USB Redirection", "Software Update", "Record Log", "Network Quarantine"};
const char* const kPrivileges[] = {"Read Privilege", "Write Privilege", "Execute Privilege",
                                   "Super-User Privilege", "Audit Privilege"};

// Profile 3 with privilege 2 gives byte 2 and mask 0x02. When either number is out of range, byte
// and mask stay unset, so callers must test the result before they use them.
bool PrivilegeBit(unsigned profile, unsigned priv, unsigned& byte, unsigned char& mask) {
    if (profile < 1 || profile > HxMgmtApi::kProfileCount || priv < 1 || priv > HxMgmtApi::kPrivilegeCount)
        return false;
    byte = profile - 1;
    mask = static_cast<unsigned char>(1u << (priv - 1));
    return true;
}

}  // namespace

const char* HxMgmtApi::GetProfileName(unsigned int profile) {
    return profile >= 1 && profile <= kProfileCount ? kProfiles[profile - 1] : "Not Specified";
}

const char* HxMgmtApi::GetPrivilegeName(unsigned int priv) {
    return priv >= 1 && priv <= kPrivilegeCount ? kPrivileges[priv - 1] : "";
}

// The comparison is exact, case included. A name found at index 2 returns 3; an unknown one
// returns 24, the number after the 23 names of the table, for which GetProfileName answers "Not
// Specified".
unsigned int HxMgmtApi::MapProfile(const QarnStringT<char>& name) {
    for (unsigned i = 0; i < kProfileCount; ++i)
        if (std::strcmp(name.c_str(), kProfiles[i]) == 0) return i + 1;
    return 24;
}

// Changes the cached store only and returns 0 on success; the controller sees the change after
// config_data_nvram_write_pending.
int HxMgmtApiImp::PutAccount(const hxcfg_account_rec_t& record, int selector) {
    return PutKeepingFlags(HXCFG_TYPE_ACCOUNT, selector, &record, sizeof record);
}

// With writeBack false the change stays in the cache, which lets delete_user add further changes
// before one common write. The caller then has to do that write itself.
bool HxMgmtApiImp::PutAccountAt(hxcfg_account_rec_t& record, int index, bool writeBack) {
    if (!Writable() || PutAccount(record, index) != 0) return false;
    return !writeBack || config_data_nvram_write_pending();
}

// Walks the slots by position until a read fails. Only a slot with flag bit 0 set, which marks it
// as in use, can match, so the id of a deleted account is not found. On success index is the
// position to hand to put_account_record; on failure the result is 0, and record and index hold
// leftovers of the scan.
unsigned long long HxMgmtApiImp::get_account_record(hxcfg_account_rec_t& record, unsigned long long id, int& index) {
    if (id == 0) return 0;
    for (int i = 0;; ++i) {
        index = i;
        if (hxcfgGetAccountRecord(&mStore, &record, sizeof record, i, nullptr) != 0) return 0;
        if (record.ordinal != 0 && record.ordinal == id && (record.flags & 1)) return id;
    }
}

bool HxMgmtApiImp::put_account_record(hxcfg_account_rec_t& record, int index) {
    return PutAccountAt(record, index, true);
}

// Matches on role_id alone. Unlike in an account, flag bit 0 of a role does not mark the slot as
// used: it grants the full privilege set, as get_role_privileges shows.
unsigned char HxMgmtApiImp::get_role_record(hxcfg_role_rec_t& record, unsigned char id, int& index) {
    if (id == 0) return 0;
    for (int i = 0;; ++i) {
        index = i;
        if (hxcfgGetRoleRecord(&mStore, &record, sizeof record, i, nullptr) != 0) return 0;
        if (record.role_id == id) return id;
    }
}

bool HxMgmtApiImp::put_role_record(hxcfg_role_rec_t& record, int index) {
    if (!Writable() || PutKeepingFlags(HXCFG_TYPE_ROLE, index, &record, sizeof record) != 0) return false;
    return config_data_nvram_write_pending();
}

// Finds the smallest id in use above previous, since slots need not be in id order. With ids 7, 3
// and 9 and previous 3, 7 becomes best, 3 is skipped and 9 is not smaller, so 7 is returned. Start
// with 0; a result of 0 ends the walk. An id of exactly previous + 1 cannot be beaten and ends the
// scan early.
unsigned long long HxMgmtApiImp::get_next_account(unsigned long long previous) {
    unsigned long long best = 0;
    hxcfg_account_rec_t r;
    for (int i = 0; hxcfgGetAccountRecord(&mStore, &r, sizeof r, i, nullptr) == 0; ++i) {
        if (!(r.flags & 1) || r.ordinal <= previous) continue;
        if (r.ordinal == previous + 1) return r.ordinal;
        if (best == 0 || r.ordinal < best) best = r.ordinal;
    }
    return best;
}

// With an account given, the walk has one step: that id first, then 0. The id is passed back
// without a lookup. Account 0 walks the accounts in use.
unsigned long long HxMgmtApiImp::get_next_identity(unsigned long long account, unsigned long long previous) {
    if (account != 0) return previous == 0 ? account : 0;
    return get_next_account(previous);
}

// A result of 0 means either no such account or an account without roles.
unsigned int HxMgmtApiImp::get_roles(unsigned long long account) {
    hxcfg_account_rec_t r;
    int index = 0;
    return get_account_record(r, account, index) ? r.roles : 0;
}

unsigned int HxMgmtApiImp::get_all_roles() {
    unsigned mask = 0;
    hxcfg_role_rec_t r;
    for (int i = 0; hxcfgGetRoleRecord(&mStore, &r, sizeof r, i, nullptr) == 0; ++i) mask |= MaskBit(r.role_id);
    return mask;
}

// Same search as get_next_account, over role ids. The sum previous + 1 is computed as int, so 255
// does not wrap to 0; after 255 the result is 0.
unsigned char HxMgmtApiImp::get_next_role(unsigned char previous) {
    unsigned best = 0;
    hxcfg_role_rec_t r;
    for (int i = 0; hxcfgGetRoleRecord(&mStore, &r, sizeof r, i, nullptr) == 0; ++i) {
        if (r.role_id <= previous) continue;
        if (r.role_id == previous + 1) return r.role_id;
        if (best == 0 || r.role_id < best) best = r.role_id;
    }
    return static_cast<unsigned char>(best);
}

// Id 0 returns before set is touched, while an unknown role leaves it zeroed. Flag bit 0 overrides
// the stored bytes with a full set.
bool HxMgmtApiImp::get_role_privileges(unsigned char id, unsigned char* set) {
    if (id == 0) return false;
    std::memset(set, 0, kSetBytes);
    hxcfg_role_rec_t r;
    int index = 0;
    if (!get_role_record(r, id, index)) return false;
    if (r.flags & 1) std::memset(set, 0xFF, kSetBytes);
    else std::memcpy(set, r.privileges, kSetBytes);
    return true;
}

// Merges the sets of the account's roles and strikes each role off the mask as it is found. Roles
// 0x5 stands for ids 1 and 3: after role 1 the mask is 0x4, after role 3 it is 0 and the result is
// true. If a role has no record the result is false, though set already holds the privileges of
// those found.
bool HxMgmtApiImp::get_privileges(unsigned long long account, unsigned char* set) {
    std::memset(set, 0, kSetBytes);
    unsigned roles = get_roles(account);
    if (roles == 0) return false;
    hxcfg_role_rec_t r;
    for (int i = 0; hxcfgGetRoleRecord(&mStore, &r, sizeof r, i, nullptr) == 0; ++i) {
        const unsigned bit = MaskBit(r.role_id);
        // A role id outside 1-32 has bit 0 and is skipped here, as is a second record of a role
        // already struck off.
        if (!(roles & bit)) continue;
        if (r.flags & 1) std::memset(set, 0xFF, kSetBytes);
        else
            for (unsigned b = 0; b < kSetBytes; ++b) set[b] |= r.privileges[b];
        roles &= ~bit;
        if (roles == 0) return true;
    }
    return false;
}

// The set is read only after PrivilegeBit has accepted both numbers, so an unknown profile or
// privilege counts as not set.
bool HxMgmtApiImp::privilege_is_set(const unsigned char* set, unsigned profile, unsigned priv) {
    unsigned byte;
    unsigned char mask;
    return PrivilegeBit(profile, priv, byte, mask) && (set[byte] & mask);
}

void HxMgmtApiImp::set_privilege(unsigned char* set, unsigned profile, unsigned priv) {
    unsigned byte;
    unsigned char mask;
    if (PrivilegeBit(profile, priv, byte, mask)) set[byte] |= mask;
}

void HxMgmtApiImp::clear_privilege(unsigned char* set, unsigned profile, unsigned priv) {
    unsigned byte;
    unsigned char mask;
    if (PrivilegeBit(profile, priv, byte, mask)) set[byte] &= static_cast<unsigned char>(~mask);
}

// Reuses the first free slot and returns that slot's ordinal as the new id, or 0 on failure. Both
// texts are checked before anything changes, because SetText relies on them fitting. A name
// already held by an account in use is refused.
unsigned long long HxMgmtApiImp::create_user(const QarnStringT<char>& name, const QarnStringT<char>& password) {
    if (password.IsEmpty() || !Fits(mgmtlimits::kAccountPassword, password) || name.IsEmpty() ||
        !Fits(mgmtlimits::kAccountUserId, name) || !Writable())
        return 0;
    hxcfg_account_rec_t r;
    int free = -1;
    for (int i = 0; hxcfgGetAccountRecord(&mStore, &r, sizeof r, i, nullptr) == 0; ++i) {
        // An ordinal of 0 could not be told from the failure result, so such a slot is not used.
        if (r.ordinal == 0) continue;
        if ((r.flags & 1) && std::strcmp(r.user_id, name.c_str()) == 0) return 0;
        if (!(r.flags & 1) && free < 0) free = i;
    }
    // The scan has left another slot's data in r, so the chosen slot is read again before it is
    // changed.
    if (free < 0 || hxcfgGetAccountRecord(&mStore, &r, sizeof r, free, nullptr) != 0) return 0;
    // Bit 0 marks the slot as in use, and clearing bit 1 takes it out of the offline state.
    r.flags = (r.flags | 1u) & ~2u;
    SetText(mgmtlimits::kAccountPassword, r.password, password);
    SetText(mgmtlimits::kAccountUserId, r.user_id, name);
    // delete_user leaves the role mask in the slot, so without this a new account would inherit
    // the roles of the former one.
    r.roles = 0;
    // Copied out now because the record is zeroed before the return.
    const unsigned long long id = r.ordinal;
    const bool written = PutAccountAt(r, free, true);
    std::memset(&r, 0, sizeof r);
    return written ? id : 0;
}

bool HxMgmtApiImp::change_password(unsigned long long id, const QarnStringT<char>& text) {
    if (text.IsEmpty() || !Fits(mgmtlimits::kAccountPassword, text)) return false;
    hxcfg_account_rec_t r;
    int index = 0;
    if (!get_account_record(r, id, index)) return false;
    SetText(mgmtlimits::kAccountPassword, r.password, text);
    const bool ok = put_account_record(r, index);
    std::memset(&r, 0, sizeof r);
    return ok;
}

bool HxMgmtApiImp::change_username(unsigned long long id, const QarnStringT<char>& text) {
    if (!Fits(mgmtlimits::kAccountUserId, text)) return false;
    hxcfg_account_rec_t r;
    int index = 0;
    if (!get_account_record(r, id, index)) return false;
    SetText(mgmtlimits::kAccountUserId, r.user_id, text);
    return put_account_record(r, index);
}

bool HxMgmtApiImp::change_userorg(unsigned long long id, const QarnStringT<char>& text) {
    if (!Fits(mgmtlimits::kAccountOrganization, text)) return false;
    hxcfg_account_rec_t r;
    int index = 0;
    if (!get_account_record(r, id, index)) return false;
    SetText(mgmtlimits::kAccountOrganization, r.organization, text);
    return put_account_record(r, index);
}

// Only flag bit 1 changes; bit 0 stays set, so an offline account is still found by id and listed
// by get_next_account.
bool HxMgmtApiImp::set_user_offline(unsigned long long id, bool offline) {
    hxcfg_account_rec_t r;
    int index = 0;
    if (!get_account_record(r, id, index)) return false;
    r.flags = offline ? r.flags | 2u : r.flags & ~2u;
    return put_account_record(r, index);
}

// Frees the slot but keeps its ordinal for create_user to hand out again. That is why the id is
// also taken out of the data records: otherwise the next account in this slot would gain the
// ownership and access of the old one.
bool HxMgmtApiImp::delete_user(unsigned long long id) {
    // Refuses ids with the top bit set, among them the all-ones value that the facade uses as its
    // fallback id.
    if (id >> 63) return false;
    hxcfg_account_rec_t r;
    int index = 0;
    if (!get_account_record(r, id, index)) return false;
    r.flags = (r.flags & ~1u) | 2u;
    std::memset(r.password, 0, sizeof r.password);
    std::memset(r.organization, 0, sizeof r.organization);
    if (!PutAccountAt(r, index, false)) return false;
    // Revocations go back with the freed slot in one write-back.
    const unsigned mask = MaskBit(id);
    hxcfg_omdata_rec_t d;
    unsigned short ordinal = 0;
    // Ordinal 0 starts the walk, and each successful read moves it to the record just read, which
    // is the one the put below addresses.
    while (get_next_omdata_record(d, ordinal)) {
        if (!(d.flags & 1)) continue;
        bool changed = false;
        if (d.owner == id) {
            d.owner = 0;
            changed = true;
        }
        if (mask && ((d.read_access | d.write_access) & mask)) {
            d.read_access &= ~mask;
            d.write_access &= ~mask;
            changed = true;
        }
        if (changed && hxcfgPutOMDataRecord(&mStore, &d, sizeof d, HXCFG_SEL_ORDINAL + ordinal, -1, 0) != 0)
            return false;
    }
    return config_data_nvram_write_pending();
}

bool HxMgmtApiImp::get_omdata_record(hxcfg_omdata_rec_t& record, unsigned short ordinal) {
    std::memset(&record, 0, sizeof record);
    hxcfg_rec_header_t h;
    return hxcfgGetOMDataRecord(&mStore, &record, sizeof record, HXCFG_SEL_ORDINAL + ordinal, &h) == 0;
}

// The ordinal moves on only after a successful read, so it still names the last record found when
// the walk ends.
bool HxMgmtApiImp::get_next_omdata_record(hxcfg_omdata_rec_t& record, unsigned short& ordinal) {
    std::memset(&record, 0, sizeof record);
    hxcfg_rec_header_t h;
    if (hxcfgGetOMDataRecord(&mStore, &record, sizeof record, HXCFG_SEL_NEXT + ordinal, &h) != 0) return false;
    ordinal = h.ordinal;
    return true;
}

bool HxMgmtApiImp::put_omdata_record(hxcfg_omdata_rec_t& record, unsigned short ordinal) {
    if (!Writable() ||
        hxcfgPutOMDataRecord(&mStore, &record, sizeof record, HXCFG_SEL_ORDINAL + ordinal, -1, 0) != 0)
        return false;
    return config_data_nvram_write_pending();
}

// The create call returns a position, while the other methods address records by ordinal, so the
// new record is read back to take the ordinal from its header. The ordinal is set only when the
// result is true.
bool HxMgmtApiImp::create_omdata_record(unsigned int size, int owner, const QarnStringT<char>& name,
                                        const QarnStringT<char>& format, unsigned short& ordinal) {
    if (!Writable() ||
        !mgmtlimits::TextFits(mgmtlimits::kOmdDataFormat, format.c_str(), static_cast<size_t>(format.GetLength())) ||
        !mgmtlimits::TextFits(mgmtlimits::kOmdElementName, name.c_str(), static_cast<size_t>(name.GetLength())))
        return false;
    const int position = hxcfgCreateOMDataInstance(&mStore, size, owner, format.c_str(), name.c_str());
    if (position < 0 || !config_data_nvram_write_pending()) return false;
    hxcfg_omdata_rec_t r;
    hxcfg_rec_header_t h;
    if (hxcfgGetOMDataRecord(&mStore, &r, sizeof r, position, &h) != 0) return false;
    ordinal = h.ordinal;
    return true;
}

int HxMgmtApiImp::get_omdata_total_storage() { return hxcfgGetOMDataTotalStorage(&mStore); }
int HxMgmtApiImp::get_omdata_total_available_storage() { return hxcfgGetOMDataTotalAvailableStorage(&mStore); }
int HxMgmtApiImp::get_omdata_largest_available_storage(unsigned int& offset) {
    return hxcfgGetOMDataLargestAvailableStorage(&mStore, &offset);
}
int HxMgmtApiImp::get_omdata_smallest_available_storage(unsigned int& offset, unsigned int minimum) {
    return hxcfgGetOMDataSmallestAvailableStorage(&mStore, &offset, minimum);
}
unsigned int HxMgmtApiImp::get_offline_omdata_storage_size() {
    return hxcfgGetOfflineOMDataStorageSize(&mStore, mHandle);
}
int HxMgmtApiImp::read_omdata(hxcfg_omdata_rec_t& record, unsigned int offset, void*& buffer, unsigned int length) {
    return hxcfgReadOMData(&mStore, mHandle, &record, offset, buffer, length);
}
int HxMgmtApiImp::write_omdata(hxcfg_omdata_rec_t& record, unsigned int offset, void* buffer, unsigned int length) {
    return hxcfgWriteOMData(&mStore, mHandle, &record, offset, buffer, length);
}
// The range and the buffer play no part here: the record alone selects what is cleared.
int HxMgmtApiImp::clear_omdata(hxcfg_omdata_rec_t& record, unsigned int, void*, unsigned int) {
    return hxcfgClearOMData(&mStore, mHandle, &record);
}
