// CIM_AccountManagementService: the one service beside a DASH controller through which clients
// create accounts by method ("CreateAccount" with an embedded CIM_Account as template). It
// answers the new account's path and its identity's.
#include <strings.h>

#include <cstring>

#include "provider/core/embedded_argument.h"
#include "provider/core/support/QarnDebug.h"
#include "provider/cim/accounts/account_access.h"
#include "provider/cim/inventory/inventory_model.h"
#include "provider/cim/diagnostics/diag_common.h"
#include "provider/core/embedded_instance.h"

namespace account_management_service {
namespace {

// Makes an account on the controller from a template that a client sends, and hands back the paths
// of what was made. InvokeMethod checks the caller, the method name and the System argument, then
// has TemplateOf read the template into an AccountTemplate. The values are checked before
// create_user runs, and the id it returns drives the later writes and both output paths. A call
// fails in one of two ways: with a CMPI error status, or with kFailed as the method's own return
// value. The service object keeps only its name, and each call opens its own Device.
constexpr std::uint32_t kDone = 0, kFailed = 2;

// The "CIM_Account" template of a call, read as far as it is usable.
struct AccountTemplate {
    bool valid = false;
    QarnString userId;
    std::vector<QarnString> password, organization;
    bool hasState = false;
    unsigned short state = 0;

    explicit AccountTemplate(const QarnString& text) {
        VyxCIMEmbeddedInstance inst(text);
        QarnString cls;
        // The chain stops at the first miss, so text of another class, or without UserID or
        // UserPassword, leaves valid false and the remaining members at their defaults.
        valid = inst.IsValid() && inst.getClassName(cls) && cls == "CIM_Account" && inst.getProperty("UserID", userId) &&
                inst.getProperty("UserPassword", password);
        if (!valid) return;
        // Both are optional and do not affect valid: an absent organization stays empty and an
        // absent state leaves hasState false, and InvokeMethod then skips the matching write.
        inst.getProperty("OrganizationName", organization);
        hasState = inst.getProperty("EnabledState", state);
    }
    ~AccountTemplate() {
        // Runs on every way out of InvokeMethod, early refusals included, so the password elements
        // do not outlive the call.
        for (QarnString& p : password) accounts::Wipe(p);
    }
};

// The template as embedded-instance text, or as the instance a server decoded from it.
AccountTemplate TemplateOf(const CMPIArgs* in) {
    QarnString text;
    // The outcome is judged by the parse below: text that is no usable CIM_Account gives a
    // template with valid false.
    ReadEmbeddedArgument(in, "AccountTemplate", "CIM_Account", text);
    AccountTemplate account(text);
    accounts::Wipe(text);  // it holds the password
    return account;
}

// Both the class and the Name key have to match. CSName() is also the SystemName key of this
// service, so a path naming another host makes CreateAccount answer 2.
bool IsThisSystem(const CMPIObjectPath* system) {
    QarnString cls, name;
    return VyxCmpiProviderUtil::GetRefClassName(system, cls) && cls == "CIM_ComputerSystem" &&
           VyxCmpiProviderUtil::GetRefKey(system, "Name", name) && name == VyxCmpiProviderUtil::CSName();
}

class VyxCIMAccountMgmtService : public VyxCIMClassInstance {
public:
    VyxCIMAccountMgmtService() : VyxCIMClassInstance(mstrName), mstrName("AccountManagementService") {
        AddKey("Name", mstrName);
        AddKey("CreationClassName", "CIM_AccountManagementService");
        AddKey("SystemName", VyxCmpiProviderUtil::CSName());
        AddKey("SystemCreationClassName", "CIM_ComputerSystem");
    }
    const char* GetMofClassName() override { return "CIM_AccountManagementService"; }

    bool FillInstanceProperties(const char*, const char** props, CMPIInstance*& inst) override {
        // Keys are filled without consulting the property list; the properties below are set only
        // if the list admits them.
        FillInstanceKeys(inst);
        auto set = [&](const char* name, const auto& value) {
            if (IsPropertyInFilter(name, props)) VyxCmpiProviderUtil::SetInstanceProperty(inst, name, value);
        };
        set("ElementName", mstrName);
        set("RequestedState", std::uint16_t{12});
        set("EnabledState", std::uint16_t{2});
        return true;
    }

    // Everything that can refuse the call comes before create_user, so a refused request leaves no
    // account behind. Keep new checks above that call.
    CMPIStatus InvokeMethod(const CMPIContext* ctx, const char* method, const char* nameSpace,
                            const CMPIResult* result, const CMPIArgs* in, CMPIArgs* out) override {
        using Util = VyxCmpiProviderUtil;
        if (!IsAdmin(ctx)) return {CMPI_RC_ERR_ACCESS_DENIED, nullptr};
        if (!method || strcasecmp(method, "CreateAccount") != 0) return {CMPI_RC_ERR_METHOD_NOT_AVAILABLE, nullptr};
        CMPIObjectPath* system = nullptr;
        if (!Util::GetMethodParam(in, "System", system) || !system || !IsThisSystem(system))
            return diag::ReturnUint32(result, kFailed);
        // The template is read only after the caller and the system have been accepted, so the
        // password is not unpacked for a call that is turned away earlier.
        const AccountTemplate account = TemplateOf(in);
        if (!account.valid) return diag::ReturnUint32(result, kFailed);
        if (account.hasState)
            if (const CMPIStatus state = accounts::RefusedState("AccountTemplate: EnabledState", account.state);
                state.rc != CMPI_RC_OK)
                return state;
        // A name the account's field cannot hold, or of more than one line, is refused by name.
        if (const CMPIStatus name = accounts::RefusedText("AccountTemplate: UserID", mgmtlimits::kAccountUserId,
                                                          account.userId, "");
            name.rc != CMPI_RC_OK)
            return name;
        accounts::Device device;
        if (!device.Open()) return {CMPI_RC_ERR_ACCESS_DENIED, nullptr};
        QarnString password;
        if (accounts::DecodePassword(account.password, password) != accounts::PasswordText::Valid)
            return diag::ReturnUint32(result, kFailed);
        // The organisation is written after the account is made: one its field cannot hold is
        // refused first, never left out of an account made with success.
        if (!account.organization.empty() &&
            !mgmtlimits::TextFits(mgmtlimits::kAccountOrganization, account.organization[0].c_str(),
                                  static_cast<size_t>(account.organization[0].GetLength()))) {
            // The decoded password is a local copy that the template's destructor does not reach,
            // so it is wiped by hand here and again right after create_user.
            accounts::Wipe(password);
            return diag::ReturnUint32(result, kFailed);
        }
        HxMgmtApi& api = device.Api();
        const std::uint64_t id = api.create_user(account.userId, password);
        accounts::Wipe(password);
        // An id of 0 means no account was made; the writes below need a real id.
        if (id == 0) return diag::ReturnUint32(result, kFailed);
        // Only the first element is written: {"Lab", "West"} stores "Lab".
        if (!account.organization.empty()) api.change_userorg(id, account.organization[0]);
        // The state was checked above, so the comparison only picks between the two accepted ones:
        // offline passes true, enabled passes false.
        if (account.hasState) api.set_user_offline(id, account.state == accounts::kOfflineState);
        // Marked as soon as the account exists, ahead of the path building, whose early returns
        // would skip it.
        accounts::MarkRefresh();

        CMPIObjectPath* accountPath = nullptr;
        if (!Util::MakeObjectPath(nameSpace, "CIM_Account", accounts::AccountKeys(id), accountPath))
            return diag::ReturnUint32(result, kFailed);
        Util::SetMethodParam(out, "Account", accountPath);
        QarnString identity;
        // The identity is not looked up; its key follows from the account id, so id 3 gives
        // "Identity:3", the form CIM_Identity uses for its own key.
        identity.Format("Identity:%llu", static_cast<unsigned long long>(id));
        CMPIObjectPath* identityPath = nullptr;
        if (!Util::MakeObjectPath(nameSpace, "CIM_Identity", {{"InstanceID", identity}}, identityPath))
            return diag::ReturnUint32(result, kFailed);
        Util::SetMethodParam(out, "Identities", std::vector<CMPIObjectPath*>{identityPath});
        return diag::ReturnUint32(result, kDone);
    }

    void PrintMemory(const char* indent) override {
        QarnDebug::Print(1, "%s%s at address[%p - 0x%x].", indent, "VyxCIMAccountMgmtService",
                         static_cast<void*>(this), static_cast<unsigned>(sizeof *this));
        VyxCIMClassInstance::PrintMemory(indent);
    }

private:
    QarnString mstrName;
};

bool Enumerate(std::vector<VyxCIMClassInstance*>& out) {
    return accounts::EnumerateBesideDash(out, [] { return new VyxCIMAccountMgmtService; });
}

}  // namespace

INVENTORY_COLLECTION(CIM_AccountManagementService, Enumerate);

}  // namespace account_management_service
