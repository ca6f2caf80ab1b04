#pragma once
// The management controller as the inventory reads it: whether the host has one, the device lock
// every reader of its records holds, and the records themselves (accounts, roles, privilege sets,
// opaque-data records) read through the model's controller. Tests put a double in its place.
#include <cstdint>
#include <memory>

#include "provider/core/support/QarnStringT.h"

class HxHost;

namespace inventory {

struct MgmtAccount {
    std::uint32_t flags = 0;     // bit 0: in use
    std::uint8_t accountId = 0;
    std::uint32_t roleMask = 0;  // bit r - 1: holds role r
    char userId[17] = {};        // the account's user name
};

struct MgmtOpaqueData {
    std::uint32_t flags = 0;  // bit 0: in use
    std::uint8_t owner = 0;   // 1-32 a local account, 33 and above a directory role + 32
    std::uint32_t accountMasks[2] = {};
    std::uint32_t roleMasks[2] = {};
};

class MgmtRecords {
public:
    virtual ~MgmtRecords() = default;
    virtual bool isDASH() = 0;
    // Smallest in-use account id above the handle; 0 when none.
    virtual std::uint64_t get_next_account(std::uint64_t handle) = 0;
    // The account's id (0: none) with its record.
    virtual std::uint32_t get_account_record(MgmtAccount& out, std::uint64_t handle) = 0;
    // Smallest role id above the given one; 0 when none.
    virtual std::uint32_t get_next_role(std::uint32_t role) = 0;
    // The role's id, 0 when it has no record.
    virtual std::uint32_t get_role_record(std::uint32_t role) = 0;
    // The role's 32-byte privilege set; false for role 0 or a role without record.
    virtual bool get_role_privileges(std::uint32_t role, std::uint8_t set[32]) = 0;
    // The record after `ordinal` (0 to start), advancing it; false when there is none.
    virtual bool get_next_omdata_record(MgmtOpaqueData& out, std::uint16_t& ordinal) = 0;
};

// Bit (privilege - 1) of byte (profile - 1); false outside profiles 1-23 and privileges 1-5.
bool PrivilegeIsSet(const std::uint8_t set[32], unsigned profile, unsigned privilege);
// The (profile, privilege) pairs of role-based authorization: 1-3 on every profile 1-23, 4 on
// profiles 8, 9 and 18, 5 on profile 22; 73 pairs in profile, then privilege order.
template <typename Visit>
void ForEachPrivilege(Visit visit) {
    for (unsigned profile = 1; profile <= 23; ++profile)
        for (unsigned privilege = 1; privilege <= 5; ++privilege)
            if (privilege <= 3 || (privilege == 4 && (profile == 8 || profile == 9 || profile == 18)) ||
                (privilege == 5 && profile == 22))
                visit(profile, privilege);
}
// "QARN:14.%x0%u": the key of a privilege.
QarnStringT<char> PrivilegeKey(unsigned profile, unsigned privilege);
// Whether a 32-bit id mask holds id (1-32); ids outside that range are never held.
bool MaskHolds(std::uint32_t mask, unsigned id);

// The controller of the host for the length of one enumeration: the device lock (100 tries)
// and its records.
class MgmtSession {
public:
    explicit MgmtSession(HxHost& host);
    ~MgmtSession();
    bool HasController() const { return !mDevId.IsEmpty(); }
    // Takes the lock and the controller; false when either cannot be had.
    bool Open();
    MgmtRecords& Records() { return *mRecords; }

private:
    struct Lock;
    HxHost& mHost;
    QarnStringT<char> mDevId;
    std::unique_ptr<Lock> mLock;
    std::unique_ptr<MgmtRecords> mOwned;
    MgmtRecords* mRecords = nullptr;
};

// Tests: a controller with this device id and these records in place of the host's; null ends it.
void SetMgmtRecordsForTest(const char* devId, MgmtRecords* records);

}  // namespace inventory
