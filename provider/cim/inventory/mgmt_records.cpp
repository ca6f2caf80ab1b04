#include "mgmt_records.h"

#include <algorithm>

#include "HxHost.h"
#include "HxMgmtApi.h"
#include "data_obj_lock.h"

namespace inventory {

namespace {

// The model's controller: its kind is known, its record readers are not built yet.
class ModelRecords : public MgmtRecords {
public:
    explicit ModelRecords(HxMgmtApi* api) : mApi(api) {}
    bool isDASH() override { return mApi->IsDASH(); }
    std::uint64_t get_next_account(std::uint64_t) override { return 0; }
    std::uint32_t get_account_record(MgmtAccount&, std::uint64_t) override { return 0; }
    std::uint32_t get_next_role(std::uint32_t) override { return 0; }
    std::uint32_t get_role_record(std::uint32_t) override { return 0; }
    bool get_role_privileges(std::uint32_t, std::uint8_t set[32]) override {
        std::fill(set, set + 32, 0);
        return false;
    }
    bool get_next_omdata_record(MgmtOpaqueData& out, std::uint16_t&) override {
        out = {};
        return false;
    }

private:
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
    return (set[profile - 1] >> (privilege - 1)) & 1u;
}

QarnStringT<char> PrivilegeKey(unsigned profile, unsigned privilege) {
    QarnStringT<char> key;
    key.Format("QARN:%u.%x0%u", 14u, profile, privilege);
    return key;
}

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
    gTestDevId = records ? devId : nullptr;
    gTestRecords = records;
}

}  // namespace inventory
