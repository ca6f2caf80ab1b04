// CIM_Account: the accounts of a DASH management controller, one per account record in use,
// named "User:<ordinal>". Clients create, change, delete and take them offline; the controller's
// records are the only store. Passwords are taken and never reported.
#include <strings.h>

#include <cstring>

#include "provider/core/support/QarnDebug.h"
#include "provider/cim/accounts/account_access.h"
#include "provider/core/as_declared.h"
#include "provider/core/collection_registry.h"
#include "provider/cim/diagnostics/diag_common.h"

namespace account {
namespace {

constexpr std::uint16_t kEnabled = accounts::kEnabledState, kOffline = accounts::kOfflineState, kNoChange = 5;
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

template <size_t N>
void SetText(const mgmtlimits::MgmtText& limit, char (&field)[N], const QarnString& text) {
    mgmtlimits::PutText(limit, field, N, text.c_str(), static_cast<size_t>(text.GetLength()));
}

// The first text of the change (with its decoded password) that its field cannot hold: CIM error 4
// naming the property and its bound; CMPI 0 when they fit.
CMPIStatus RefusedTexts(const AccountChange& change, const QarnString& password) {
    const struct {
        bool given;
        const char* property;
        const mgmtlimits::MgmtText& limit;
        const QarnString& text;
    } texts[] = {{change.hasUserId, "UserID", mgmtlimits::kAccountUserId, change.userId},
                 {change.hasPassword, "UserPassword", mgmtlimits::kAccountPassword, password},
                 {change.hasOrganization, "OrganizationName", mgmtlimits::kAccountOrganization, change.organization}};
    for (const auto& t : texts) {
        if (!t.given) continue;
        const CMPIStatus refused = accounts::RefusedText(t.property, t.limit, t.text);
        if (refused.rc != CMPI_RC_OK) return refused;
    }
    return {CMPI_RC_OK, nullptr};
}

// Checks every value of the change against the account's record, then writes them in one put:
// CMPI 0 (also when nothing was to change), 1 for a name another account has or a failed write,
// 4 for an unreadable password, a text its field cannot hold or a state other than enabled or
// offline.
CMPIStatus ApplyChange(HxMgmtApi& api, std::uint64_t id, const AccountChange& change) {
    QarnString password;
    struct Wiper {
        QarnString& text;
        ~Wiper() { accounts::Wipe(text); }
    } wiper{password};
    if (change.hasPassword && accounts::DecodePassword(change.password, password) != accounts::PasswordText::Valid)
        return RefusedSetting(kUnreadablePassword);
    if (change.hasState)
        if (const CMPIStatus state = accounts::RefusedState("EnabledState", change.state); state.rc != CMPI_RC_OK)
            return state;
    const CMPIStatus texts = RefusedTexts(change, password);
    if (texts.rc != CMPI_RC_OK) return texts;
    const bool rename = change.hasUserId && !change.userId.IsEmpty();
    if (!rename && !change.hasPassword && !change.hasOrganization && !change.hasState) return {CMPI_RC_OK, nullptr};
    accounts::AccountRecord account;
    if (!account.Read(api, id)) return {CMPI_RC_ERR_FAILED, nullptr};
    if (rename && NameTaken(api, change.userId, id)) return {CMPI_RC_ERR_FAILED, nullptr};
    hxcfg_account_rec_t& r = account.rec;
    if (rename) SetText(mgmtlimits::kAccountUserId, r.user_id, change.userId);
    if (change.hasPassword) SetText(mgmtlimits::kAccountPassword, r.password, password);
    if (change.hasOrganization) SetText(mgmtlimits::kAccountOrganization, r.organization, change.organization);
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

    // A password that cannot be read, or a text its field cannot hold (the organisation too, which
    // is written after the account is made), is refused before anything is created (CMPI 4); the
    // rest of the checks are the controller's (CMPI 1).
    CMPIStatus CreateInstance(const CMPIContext* ctx, const CMPIResult* result, const CMPIObjectPath* path,
                              const CMPIInstance* inst) override {
        if (!IsAdmin(ctx)) return {CMPI_RC_ERR_ACCESS_DENIED, nullptr};
        // Read as the class declares it, as the base reads it before the account is made.
        const CMPIInstance* typed = nullptr;
        const CMPIStatus refused = InstanceAsDeclared(VyxCIMClassInstance::GetBroker(), GetMofClassName(), inst, typed);
        if (refused.rc != CMPI_RC_OK) return refused;
        const AccountChange change(typed, nullptr);
        QarnString password;
        const bool readable = !change.hasPassword ||
                              accounts::DecodePassword(change.password, password) == accounts::PasswordText::Valid;
        const CMPIStatus texts = readable ? RefusedTexts(change, password) : CMPIStatus{CMPI_RC_OK, nullptr};
        accounts::Wipe(password);
        if (!readable) return RefusedSetting(kUnreadablePassword);
        if (texts.rc != CMPI_RC_OK) return texts;
        if (change.hasState)
            if (const CMPIStatus state = accounts::RefusedState("EnabledState", change.state); state.rc != CMPI_RC_OK)
                return state;
        return VyxCIMClassInstances::CreateInstance(ctx, result, path, typed);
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
        ApplyChange(device.Api(), id, rest);
        accounts::MarkRefresh();
        return new VyxCIMAccount(id, change.userId.c_str());
    }
};

}  // namespace

VYX_REGISTER_COLLECTION(CIM_Account, VyxCIMAccounts);

}  // namespace account
