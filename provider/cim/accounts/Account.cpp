// CIM_Account: the accounts of a DASH management controller, one per account record in use,
// named "User:<ordinal>". Clients create, change, delete and take them offline; the controller's
// records are the only store. Passwords are taken and never reported.
#include <strings.h>

#include <cstring>

#include "provider/core/support/QarnDebug.h"
#include "provider/cim/accounts/account_access.h"
#include "provider/core/collection_registry.h"
#include "provider/cim/diagnostics/diag_common.h"

namespace account {
namespace {

constexpr int kUserIdChars = 16;
constexpr int kPasswordBytes = 64;
constexpr int kOrganizationChars = 64;
constexpr std::uint16_t kEnabled = 2, kOffline = 6, kNoChange = 5;
constexpr const char* kUnreadablePassword =
    "UserPassword: give the password as an OctetString (an 8-digit length, then two hexadecimal digits a byte) of at "
    "least one byte and no zero byte";

// What a create or modify request carries, read as the property list admits it.
struct AccountChange {
    bool hasUserId = false, hasPassword = false, hasOrganization = false, hasState = false;
    QarnString userId, organization;
    std::vector<QarnString> password;  // the elements as given
    std::uint16_t state = 0;

    AccountChange(const CMPIInstance* inst, const char** props) {
        using Util = VyxCmpiProviderUtil;
        auto admitted = [&](const char* name) { return VyxCIMClassInstance::IsPropertyInFilter(name, props); };
        hasUserId = admitted("UserID") && Util::GetInstanceProperty(inst, "UserID", userId);
        std::vector<QarnString> org;
        hasOrganization = admitted("OrganizationName") && Util::GetInstanceProperty(inst, "OrganizationName", org) &&
                          !org.empty();
        if (hasOrganization) organization = org[0];
        hasPassword = admitted("UserPassword") && Util::GetInstanceProperty(inst, "UserPassword", password) &&
                      !password.empty();
        hasState = admitted("EnabledState") && Util::GetInstanceProperty(inst, "EnabledState", state);
    }
    ~AccountChange() {
        for (QarnString& p : password) accounts::Wipe(p);
    }
};

// Whether another account in use than `self` is named `name`.
bool NameTaken(HxMgmtApi& api, const QarnString& name, std::uint64_t self) {
    for (std::uint64_t id = api.get_next_account(0); id != 0; id = api.get_next_account(id)) {
        accounts::AccountRecord other;
        if (id != self && other.Read(api, id) && std::strcmp(other.rec.user_id, name.c_str()) == 0) return true;
    }
    return false;
}

void SetText(char* field, size_t size, const QarnString& text) {
    std::memset(field, 0, size);
    std::memcpy(field, text.c_str(), std::min<size_t>(static_cast<size_t>(text.GetLength()), size - 1));
}

// Checks every value of the change against the account's record, then writes them in one put:
// CMPI 0 (also when nothing was to change), 1 for a value the controller cannot hold or a failed
// write, 4 for an unreadable password or a state other than enabled or offline.
CMPIStatus ApplyChange(HxMgmtApi& api, std::uint64_t id, const AccountChange& change) {
    QarnString password;
    struct Wiper {
        QarnString& text;
        ~Wiper() { accounts::Wipe(text); }
    } wiper{password};
    if (change.hasPassword && accounts::DecodePassword(change.password, password) != accounts::PasswordText::Valid)
        return RefusedSetting(kUnreadablePassword);
    if (change.hasState && change.state != kEnabled && change.state != kOffline)
        return RefusedSetting("EnabledState: give 2 (enabled) or 6 (offline), not " + std::to_string(change.state));
    const bool rename = change.hasUserId && !change.userId.IsEmpty();
    if (!rename && !change.hasPassword && !change.hasOrganization && !change.hasState) return {CMPI_RC_OK, nullptr};
    accounts::AccountRecord account;
    if (!account.Read(api, id)) return {CMPI_RC_ERR_FAILED, nullptr};
    if (rename && (change.userId.GetLength() > kUserIdChars || NameTaken(api, change.userId, id)))
        return {CMPI_RC_ERR_FAILED, nullptr};
    if (change.hasPassword && password.GetLength() > kPasswordBytes) return {CMPI_RC_ERR_FAILED, nullptr};
    if (change.hasOrganization && change.organization.GetLength() > kOrganizationChars)
        return {CMPI_RC_ERR_FAILED, nullptr};
    hxcfg_account_rec_t& r = account.rec;
    if (rename) SetText(r.user_id, sizeof r.user_id, change.userId);
    if (change.hasPassword) SetText(r.password, sizeof r.password, password);
    if (change.hasOrganization) SetText(r.organization, sizeof r.organization, change.organization);
    if (change.hasState) r.flags = change.state == kOffline ? r.flags | 2u : r.flags & ~2u;
    return api.put_account_record(r, account.index) ? CMPIStatus{CMPI_RC_OK, nullptr}
                                                     : CMPIStatus{CMPI_RC_ERR_FAILED, nullptr};
}

class VyxCIMAccount : public VyxCIMClassInstance {
public:
    VyxCIMAccount(std::uint64_t id, const char* userName)
        : VyxCIMClassInstance(mstrName), mId(id), mstrName(accounts::AccountName(id)), mstrUserName(userName) {
        for (const auto& [name, value] : accounts::AccountKeys(id)) AddKey(name.c_str(), value);
    }
    const char* GetMofClassName() override { return "CIM_Account"; }

    bool FillInstanceProperties(const char*, const char** props, CMPIInstance*& inst) override {
        FillInstanceKeys(inst);
        accounts::Device device;
        accounts::AccountRecord account;
        if (!device.Open() || !account.Read(device.Api(), mId)) return false;
        auto set = [&](const char* name, const auto& value) {
            if (IsPropertyInFilter(name, props)) VyxCmpiProviderUtil::SetInstanceProperty(inst, name, value);
        };
        const QarnString user(account.rec.user_id);
        set("ElementName", user);
        set("UserID", user);
        set("OrganizationName", std::vector<QarnString>{QarnString(account.rec.organization)});
        set("RequestedState", mRequestedState);
        set("EnabledState", (account.rec.flags & 2u) ? kOffline : kEnabled);
        return true;
    }

    CMPIStatus ModifyInstance(const CMPIInstance* inst, const char** props) override {
        const AccountChange change(inst, props);
        accounts::Device device;
        if (!device.Open()) return {CMPI_RC_ERR_ACCESS_DENIED, nullptr};
        return ApplyChange(device.Api(), mId, change);
    }

    bool DeleteInstance() override {
        accounts::Device device;
        if (!device.Open()) return false;
        const bool deleted = device.Api().delete_user(mId);
        accounts::MarkRefresh();
        return deleted;
    }

    CMPIStatus InvokeMethod(const CMPIContext* ctx, const char* method, const char*, const CMPIResult* result,
                            const CMPIArgs* in, CMPIArgs*) override {
        if (!IsAdmin(ctx)) return {CMPI_RC_ERR_ACCESS_DENIED, nullptr};
        if (!method || strcasecmp(method, "RequestStateChange") != 0)
            return {CMPI_RC_ERR_METHOD_NOT_AVAILABLE, nullptr};
        std::uint16_t requested = 0, timeout = 0;
        if (!VyxCmpiProviderUtil::GetMethodParam(in, "RequestedState", requested)) return diag::ReturnUint32(result, 5);
        if (VyxCmpiProviderUtil::GetMethodParam(in, "TimeoutPeriod", timeout)) return diag::ReturnUint32(result, 4098);
        mRequestedState = requested;  // reported even when refused below
        if (requested != kEnabled && requested != kOffline) return diag::ReturnUint32(result, 4097);
        accounts::Device device;
        if (!device.Open()) return {CMPI_RC_ERR_ACCESS_DENIED, nullptr};
        return diag::ReturnUint32(result, device.Api().set_user_offline(mId, requested == kOffline) ? 0 : 2);
    }

    void PrintMemory(const char* indent) override {
        QarnDebug::Print(1, "%s%s(%s \"%s\") at address[%p - 0x%x].", indent, "VyxCIMAccount", mstrName.c_str(),
                         mstrUserName.c_str(), static_cast<void*>(this), static_cast<unsigned>(sizeof *this));
        VyxCIMClassInstance::PrintMemory(indent);
    }

private:
    std::uint64_t mId;
    QarnString mstrName;
    QarnString mstrUserName;
    std::uint16_t mRequestedState = kNoChange;
};

class VyxCIMAccounts : public VyxCIMClassInstances {
public:
    const char* GetMofClassName() override { return "CIM_Account"; }

    bool EnumNonSerializableInstances(std::vector<VyxCIMClassInstance*>& out) override {
        accounts::Device device;
        if (!device.HasController()) return true;
        if (!device.Open() || !device.Api().isDASH()) return false;
        HxMgmtApi& api = device.Api();
        for (std::uint64_t id = api.get_next_account(0); id != 0; id = api.get_next_account(id)) {
            accounts::AccountRecord account;
            if (!account.Read(api, id)) break;
            out.push_back(new VyxCIMAccount(account.rec.ordinal, account.rec.user_id));
        }
        mTimeOfLastRefresh = VyxCmpiProviderUtil::GetTimeStamp();
        return true;
    }

    // A password that cannot be read is refused before anything is created; the rest of the
    // checks are the controller's (CMPI 1).
    CMPIStatus CreateInstance(const CMPIContext* ctx, const CMPIResult* result, const CMPIObjectPath* path,
                              const CMPIInstance* inst) override {
        if (!IsAdmin(ctx)) return {CMPI_RC_ERR_ACCESS_DENIED, nullptr};
        const AccountChange change(inst, nullptr);
        QarnString password;
        const bool readable = !change.hasPassword ||
                              accounts::DecodePassword(change.password, password) == accounts::PasswordText::Valid;
        accounts::Wipe(password);
        if (!readable) return RefusedSetting(kUnreadablePassword);
        return VyxCIMClassInstances::CreateInstance(ctx, result, path, inst);
    }

    VyxCIMClassInstance* NewInstance(const CMPIInstance* inst) override {
        const AccountChange change(inst, nullptr);
        accounts::Device device;
        if (!device.HasController() || !change.hasPassword) return nullptr;
        if (!device.Open() || !device.Api().isDASH()) return nullptr;
        QarnString password;
        if (accounts::DecodePassword(change.password, password) != accounts::PasswordText::Valid) return nullptr;
        const std::uint64_t id = device.Api().create_user(change.userId, password);
        accounts::Wipe(password);
        if (id == 0) return nullptr;
        // The organisation and the state are written to the new account at once; the password
        // and name are already there.
        AccountChange rest(inst, nullptr);
        rest.hasUserId = rest.hasPassword = false;
        if (rest.hasState && rest.state != kOffline) rest.hasState = rest.state == kEnabled;
        ApplyChange(device.Api(), id, rest);
        accounts::MarkRefresh();
        return new VyxCIMAccount(id, change.userId.c_str());
    }
};

}  // namespace

VYX_REGISTER_COLLECTION(CIM_Account, VyxCIMAccounts);

}  // namespace account
