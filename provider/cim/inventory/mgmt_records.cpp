/*
 * Reads the management controller's accounts, roles, privilege sets and opaque-data records for
 * the inventory, under the device lock. A session settles the device id when it is constructed;
 * Open then takes the lock before it fetches the host's controller and wraps it in the adapter
 * that turns store records into the inventory's own structs. Records() may be used only after Open
 * has returned true. Two file-level pointers let tests supply the id and the records, and the lock
 * is taken in that case too.
 */
#include "provider/cim/inventory/mgmt_records.h"

#include <string.h>

#include <algorithm>
#include <cstring>

#include "provider/model/adapter/HxHost.h"
#include "provider/model/mgmt/HxMgmtApi.h"
#include "provider/core/data_obj_lock.h"

namespace inventory {

namespace {

// The model's controller: its cached store read through its record readers. Secrets of the
// records never leave this class.
class ModelRecords : public MgmtRecords {
public:
    explicit ModelRecords(HxMgmtApi* api) : mApi(api) {}
    bool isDASH() override { return mApi->IsDASH(); }
    std::uint64_t get_next_account(std::uint64_t handle) override { return mApi->get_next_account(handle); }
    std::uint32_t get_account_record(MgmtAccount& out, std::uint64_t handle) override {
        out = {};
        hxcfg_account_rec_t record{};
        int index = 0;
        const auto id = static_cast<std::uint32_t>(mApi->get_account_record(record, handle, index));
        if (id != 0) {
            out.flags = record.flags;
            out.accountId = static_cast<std::uint8_t>(id);
            out.roleMask = record.roles;
            // At most 16 bytes are copied, so the 17th stays zero from the reset above and userId
            // is terminated even when the stored name fills it.
            std::memcpy(out.userId, record.user_id, sizeof out.userId - 1);
        }
        // Runs when no account was found too; a plain memset just before the record goes out of
        // scope could be optimised away.
        explicit_bzero(&record, sizeof record);
        return id;
    }
    std::uint32_t get_next_role(std::uint32_t role) override {
        // Role 0 starts the walk. Without the range check 256 would narrow to 0 and start it over.
        return role > kMaxRole ? 0 : mApi->get_next_role(static_cast<unsigned char>(role));
    }
    std::uint32_t get_role_record(std::uint32_t role) override {
        if (role == 0 || role > kMaxRole) return 0;
        hxcfg_role_rec_t record{};
        int index = 0;
        return mApi->get_role_record(record, static_cast<unsigned char>(role), index);
    }
    bool get_role_privileges(std::uint32_t role, std::uint8_t set[32]) override {
        std::fill(set, set + 32, 0);
        return role != 0 && role <= kMaxRole && mApi->get_role_privileges(static_cast<unsigned char>(role), set);
    }
    bool get_next_omdata_record(MgmtOpaqueData& out, std::uint16_t& ordinal) override {
        out = {};
        hxcfg_omdata_rec_t record{};
        // Works on a copy, so the caller's ordinal moves only when a record was read.
        unsigned short next = ordinal;
        if (!mApi->get_next_omdata_record(record, next)) return false;
        ordinal = next;
        out.flags = record.flags;
        out.owner = record.owner;
        out.accountMasks[0] = record.read_access;
        out.accountMasks[1] = record.write_access;
        out.roleMasks[0] = record.ad_read_access;
        out.roleMasks[1] = record.ad_write_access;
        return true;
    }

private:
    static constexpr std::uint32_t kMaxRole = 255;  // role ids are one byte in the store
    VyxAutoRefCountObjPtr<HxMgmtApi> mApi;
};

const char* gTestDevId = nullptr;
MgmtRecords* gTestRecords = nullptr;

}  // namespace

struct MgmtSession::Lock {
    explicit Lock(const char* name) : lock(name, 100) {}
    VyxAutoDataObjLock lock;
};

bool PrivilegeIsSet(const std::uint8_t set[32], unsigned profile, unsigned privilege) {
    if (profile < 1 || profile > 23 || privilege < 1 || privilege > 5) return false;
    // Profile 8, privilege 4 tests bit 3 (0x08) of byte 7.
    return (set[profile - 1] >> (privilege - 1)) & 1u;
}

QarnStringT<char> PrivilegeKey(unsigned profile, unsigned privilege) {
    QarnStringT<char> key;
    // The profile is printed in hexadecimal: profile 18, privilege 4 gives "QARN:14.1204".
    key.Format("QARN:%u.%x0%u", 14u, profile, privilege);
    return key;
}

// The range test must come first: id 0 or 33 would shift by an amount undefined for a 32-bit
// value.
bool MaskHolds(std::uint32_t mask, unsigned id) { return id >= 1 && id <= 32 && ((mask >> (id - 1)) & 1u); }

MgmtSession::MgmtSession(HxHost& host) : mHost(host), mDevId(gTestDevId ? gTestDevId : host.GetMgmtDevId().c_str()) {}

MgmtSession::~MgmtSession() {
    mOwned.reset();  // gives back the controller before the lock
    mLock.reset();
}

bool MgmtSession::Open() {
    mLock = std::make_unique<Lock>(mDevId.c_str());
    if (!mLock->lock.IsSuccessful()) return false;
    if (gTestRecords) {
        mRecords = gTestRecords;
        return true;
    }
    VyxAutoRefCountObjPtr<HxMgmtApi> api;
    if (mHost.GetMgmtApi(api) != 0 || api.IsNull()) return false;
    mOwned = std::make_unique<ModelRecords>(api.get());
    mRecords = mOwned.get();
    return true;
}

void SetMgmtRecordsForTest(const char* devId, MgmtRecords* records) {
    // The id is read when a session is constructed and the records in Open, so both are set or
    // cleared together.
    gTestDevId = records ? devId : nullptr;
    gTestRecords = records;
}

}  // namespace inventory
