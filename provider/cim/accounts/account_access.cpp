/*
 * Answers whether the host's management controller can be had, walks its accounts, and checks or
 * decodes values that clients want stored there. The question and the walk use a short inventory
 * session, while callers that need the controller object go through Device, which must be opened
 * before its Api() is used. A missing controller counts as an empty success and an unavailable one
 * as a failure, so callers can tell the two apart. The refusal helpers return CMPI OK or a status
 * naming the property.
 */
#include "provider/cim/accounts/account_access.h"

#include <string.h>

#include <cctype>
#include <cstring>

#include "provider/core/data_container.h"
#include "provider/core/data_obj_lock.h"
#include "provider/cim/inventory/inventory_model.h"
#include "provider/cim/inventory/mgmt_records.h"

namespace accounts {

Controller DashController() {
    VyxHostRef host = inventory::Host();
    if (!host) return Controller::None;
    inventory::MgmtSession mgmt(*host.get());
    if (!mgmt.HasController()) return Controller::None;
    // A controller that is not DASH lands here too, even when it opens.
    if (!mgmt.Open() || !mgmt.Records().isDASH()) return Controller::Unreachable;
    return Controller::Dash;
}

bool ForEachAccount(const std::function<void(unsigned)>& visit) {
    VyxHostRef host = inventory::Host();
    if (!host) return true;
    inventory::MgmtSession mgmt(*host.get());
    if (!mgmt.HasController()) return true;
    if (!mgmt.Open() || !mgmt.Records().isDASH()) return false;
    inventory::MgmtRecords& records = mgmt.Records();
    // Zero both starts and ends the walk. It advances by the id the controller hands out, while
    // `visit` gets the number inside the record.
    for (std::uint64_t id = records.get_next_account(0); id != 0; id = records.get_next_account(id)) {
        inventory::MgmtAccount account;
        // An unreadable record stops the walk, yet the result stays true and the accounts already
        // visited remain.
        if (records.get_account_record(account, id) == 0) break;
        if (IsPrincipalNumber(account.accountId)) visit(account.accountId);
    }
    return true;
}

bool ControllerCollection::EnumNonSerializableInstances(std::vector<VyxCIMClassInstance*>& out) {
    if (!mEnumerate(out)) return false;
    // An empty result leaves the previous stamp in place.
    if (!out.empty()) mTimeOfLastRefresh = VyxCmpiProviderUtil::GetTimeStamp();
    return true;
}

Device::Device() : mHost(inventory::Host()) {
    if (mHost) mDevId = mHost.get()->GetMgmtDevId();
}

Device::~Device() {
    // Members would otherwise go in reverse order, the controller object before the lock; the
    // explicit reset gives the lock back first.
    mLock.reset();
    mApi = static_cast<HxMgmtApi*>(nullptr);
}

bool Device::Open() {
    if (!HasController()) return false;
    mLock = std::make_unique<VyxAutoDataObjLock>(mDevId.c_str(), 100);
    if (!mLock->IsSuccessful()) return false;
    return mHost.get()->GetMgmtApi(mApi) == 0 && !mApi.IsNull();
}

AccountRecord::~AccountRecord() { explicit_bzero(&rec, sizeof rec); }

bool AccountRecord::Read(HxMgmtApi& api, std::uint64_t id) {
    // Clears what an earlier Read left, so one AccountRecord can serve several ids in turn.
    explicit_bzero(&rec, sizeof rec);
    return api.get_account_record(rec, id, index) != 0;
}

PasswordText DecodePassword(const std::vector<QarnString>& elements, QarnString& out) {
    QarnString joined;
    for (const QarnString& e : elements) joined += e;
    const char* text = joined.c_str();
    const size_t length = std::strlen(text);
    const size_t start = std::strncmp(text, "0x", 2) == 0 ? 2 : 0;
    // Joining "0x000000" and "064142" gives start 2, a length field at positions 2 to 9 and data
    // digits from position 10.
    bool valid = length >= start + 8 && std::isdigit(static_cast<unsigned char>(text[start]));
    for (size_t i = start + 8; valid && i < length; ++i) valid = std::isxdigit(static_cast<unsigned char>(text[i]));
    QarnString decoded;
    valid = valid && VyxCmpiProviderUtil::DecodeOctetString(text, decoded) && !decoded.IsEmpty() &&
            std::memchr(decoded.c_str(), 0, static_cast<size_t>(decoded.GetLength())) == nullptr;
    Wipe(joined);
    if (!valid) {
        Wipe(decoded);
        return PasswordText::Invalid;
    }
    out = decoded;
    Wipe(decoded);
    return PasswordText::Valid;
}

CMPIStatus RefusedText(const char* property, const mgmtlimits::MgmtText& limit, const QarnString& text,
                       const QarnString& held) {
    // An empty text never takes this shortcut, so it is judged by the limit.
    if (text.GetLength() > 0 && std::strcmp(text.c_str(), held.c_str()) == 0) return {CMPI_RC_OK, nullptr};
    const std::string why = mgmtlimits::TextRefusal(limit, text.c_str(), static_cast<size_t>(text.GetLength()));
    if (why.empty()) return {CMPI_RC_OK, nullptr};
    return RefusedSetting(std::string(property) + ": " + why);
}

CMPIStatus RefusedState(const char* property, std::uint16_t state) {
    if (state == kEnabledState || state == kOfflineState) return {CMPI_RC_OK, nullptr};
    return RefusedSetting(std::string(property) + ": give 2 (enabled) or 6 (offline), not " + std::to_string(state));
}

CMPIStatus RefusedBytes(const char* property, const mgmtlimits::MgmtBytes& limit, std::size_t length) {
    const std::string why = mgmtlimits::BytesRefusal(limit, length);
    if (why.empty()) return {CMPI_RC_OK, nullptr};
    return RefusedSetting(std::string(property) + ": " + why);
}

void Wipe(QarnString& text) {
    // The bytes must be cleared before the assignment, which drops the length and may release the
    // buffer.
    if (text.GetLength() > 0) explicit_bzero(const_cast<char*>(text.c_str()), static_cast<size_t>(text.GetLength()));
    text = "";
}

QarnString AccountName(std::uint64_t id) {
    QarnString name;
    name.Format("User:%llu", static_cast<unsigned long long>(id));
    return name;
}

std::map<QarnString, QarnString> AccountKeys(std::uint64_t id) {
    return {{"Name", AccountName(id)},
            {"CreationClassName", "CIM_Account"},
            {"SystemName", VyxCmpiProviderUtil::CSName()},
            {"SystemCreationClassName", "CIM_ComputerSystem"}};
}

void MarkRefresh() {
    if (VyxCIMDataContainer* c = VyxCIMDataContainer::GetContainer(false)) c->setRefreshPending();
}

}  // namespace accounts
