// CIM_RoleBasedAuthorizationService: who holds which roles of a DASH controller and what each role
// may do. AssignRoles and ShowRoles answer 2 for every refusal, ModifyRole and ShowAccess 4; a
// record is written once, after every check passed.
#include <strings.h>

#include <cstring>

#include "provider/core/embedded_argument.h"
#include "provider/core/support/QarnDebug.h"
#include "provider/core/collection_registry.h"
#include "provider/cim/diagnostics/diag_common.h"
#include "provider/core/embedded_instance.h"
#include "provider/cim/oob/oob_setting.h"
#include "provider/cim/oob/opaque_data.h"
#include "provider/cim/oob/privileges.h"

namespace role_based_authorization_service {
namespace {

using Util = VyxCmpiProviderUtil;

// A null reference or an unreadable class name is simply no match. The comparison is
// case-sensitive, unlike that of the method names in InvokeMethod.
bool ClassIs(const CMPIObjectPath* ref, const char* cls) {
    QarnString name;
    return ref && Util::GetRefClassName(ref, name) && std::strcmp(name.c_str(), cls) == 0;
}

// The host system, the only target: class and name exactly.
bool IsHostTarget(const CMPIObjectPath* ref) {
    QarnString name;
    return ClassIs(ref, "CIM_ComputerSystem") && Util::GetRefKey(ref, "Name", name) && name == Util::CSName();
}

// The principal of a subject: a CIM_Identity names an account, a QARN_ADIdentity a role.
bool Subject(const CMPIObjectPath* ref, omd::Principal& who) {
    QarnString id;
    const bool account = ClassIs(ref, "CIM_Identity");
    if (!account && !ClassIs(ref, "QARN_ADIdentity")) return false;
    // The class and the parsed InstanceID must agree on the kind of principal: a CIM_Identity
    // whose id parses as a directory principal is refused, as is a QARN_ADIdentity whose id parses
    // as an account. Callers can then rely on who.directory alone to choose between account and
    // role calls.
    return Util::GetRefKey(ref, "InstanceID", id) && omd::ParsePrincipal(id.c_str(), who) && who.directory == !account;
}

// Yields the number in the reference's Name without asking the controller whether that role
// exists. Callers must check it: AssignRoles compares with get_all_roles, ModifyRole reads the
// record.
bool RoleReference(const CMPIObjectPath* ref, unsigned& role) {
    QarnString name;
    return ClassIs(ref, "CIM_Role") && Util::GetRefKey(ref, "Name", name) && omd::ParseRoleName(name.c_str(), role);
}

// Role numbers start at 1 and bits at 0: role 1 is 0x1, role 3 is 1u << 2 = 0x4. The role must lie
// in 1 to 32, since 0 or a larger number would make the shift undefined.
constexpr std::uint32_t RoleBit(unsigned role) { return 1u << (role - 1); }

// Renders a role as an embedded CIM_Role instance. Name and CreationClassName carry the same
// values as the keys of the CIM_Role instances, so a client can match the text to the enumerated
// role.
QarnString RoleText(unsigned role, const hxcfg_role_rec_t& rec) {
    QarnString name;
    name.Format("Role:%u", role);
    VyxCIMEmbeddedInstance text("CIM_Role");
    text.setProperty("Name", name);
    text.setProperty("CreationClassName", QarnString("CIM_Role"));
    text.setProperty("CommonName", QarnString(rec.common_name));
    text.setProperty("ElementName", QarnString(rec.element_name));
    return text.ToString();
}

// The single service object, whose own state is just its name. InvokeMethod checks the caller,
// opens the controller and passes it to one of four static handlers, which keep nothing between
// calls. Each reads its arguments, then asks or changes the controller, and returns a number that
// becomes the method's return value.
class VyxCIMRoleBasedAuthService : public VyxCIMClassInstance {
public:
    static constexpr const char* kClass = "CIM_RoleBasedAuthorizationService";
    VyxCIMRoleBasedAuthService() : VyxCIMClassInstance(msName), msName("RoleBasedAuthorizationService") {
        AddKey("Name", msName);
        AddKey("CreationClassName", kClass);
        AddKey("SystemName", Util::CSName());
        AddKey("SystemCreationClassName", "CIM_ComputerSystem");
    }
    const char* GetMofClassName() override { return kClass; }

    bool FillInstanceProperties(const char*, const char** props, CMPIInstance*& inst) override {
        FillInstanceKeys(inst);
        oob::Filler{props, inst}("ElementName", msName);
        return true;
    }

    CMPIStatus InvokeMethod(const CMPIContext* ctx, const char* method, const char*, const CMPIResult* result,
                            const CMPIArgs* in, CMPIArgs* out) override {
        // The administrator check covers all four methods, the two that only show data included,
        // and comes before the controller is touched.
        if (!IsAdmin(ctx)) return oob::Status(CMPI_RC_ERR_ACCESS_DENIED);
        accounts::Device device;
        // The device is opened before the name is looked up, so without a usable controller even
        // an unknown method answers access denied.
        if (!device.HasController() || !device.Open()) return oob::Status(CMPI_RC_ERR_ACCESS_DENIED);
        using Method = std::uint32_t (*)(const CMPIArgs*, CMPIArgs*, HxMgmtApi&);
        static const struct {
            const char* name;
            Method run;
        } kMethods[] = {{"ShowRoles", &ShowRoles},
                        {"ShowAccess", &ShowAccess},
                        {"AssignRoles", &AssignRoles},
                        {"ModifyRole", &ModifyRole}};
        // Names match in any case. A handler's refusal still travels as a uint32 return value
        // through ReturnUint32; an error status of the call itself is left to the checks above and
        // to a null or unknown method name below.
        for (const auto& m : kMethods)
            if (method && strcasecmp(method, m.name) == 0) return diag::ReturnUint32(result, m.run(in, out, device.Api()));
        return oob::Status(CMPI_RC_ERR_METHOD_NOT_AVAILABLE);
    }

    void PrintMemory(const char* indent) override {
        QarnDebug::Print(1, "%s%s.%s(\"%s\") at address[%p - 0x%x].", indent, "VyxCIMRoleBasedAuthService", "msName",
                         msName.c_str(), static_cast<void*>(&msName), static_cast<unsigned>(sizeof msName));
        VyxCIMClassInstance::PrintMemory(indent);
    }

private:
    // The refusal code belongs to the method, not to the reason: the role listings and assignments
    // share 2, the privilege methods share 4.
    static constexpr std::uint32_t kDone = 0, kRolesRefused = 2, kAccessRefused = 4;

    // The identity's roles become exactly the listed ones, each of which must exist.
    static std::uint32_t AssignRoles(const CMPIArgs* in, CMPIArgs*, HxMgmtApi& api) {
        CMPIObjectPath* identity = nullptr;
        std::vector<CMPIObjectPath*> roles;
        omd::Principal who;
        // Subject alone would also accept a QARN_ADIdentity, which names a role, so the class is
        // checked first. Past this line who.number is an account number.
        if (!Util::GetMethodParam(in, "Identity", identity) || !ClassIs(identity, "CIM_Identity") ||
            !Subject(identity, who) || !Util::GetMethodParam(in, "Roles", roles))
            return kRolesRefused;
        // Order and repeats in Roles do not matter, as each reference just sets its bit: Role:1,
        // Role:3 and Role:1 again give 0x1 | 0x4 = 0x5. A list read as empty leaves 0, which takes
        // all roles from the account.
        std::uint32_t mask = 0;
        for (const CMPIObjectPath* ref : roles) {
            unsigned role = 0;
            if (!RoleReference(ref, role)) return kRolesRefused;
            mask |= RoleBit(role);
        }
        accounts::AccountRecord account;
        // Any bit left after removing the existing roles names one the controller lacks. With
        // roles 1 and 2 present (0x3), a request of 0x5 leaves 0x4 and is refused before the
        // record changes.
        if (!account.Read(api, who.number) || (mask & ~api.get_all_roles()) != 0) return kRolesRefused;
        account.rec.roles = mask;
        const bool put = api.put_account_record(account.rec, account.index);
        accounts::MarkRefresh();  // a write refused part way may have changed part of the record
        if (!put) return kRolesRefused;
        return kDone;
    }

    // Each role of the subject (every role without one) with the text of its privileges.
    static std::uint32_t ShowRoles(const CMPIArgs* in, CMPIArgs* out, HxMgmtApi& api) {
        CMPIObjectPath *target = nullptr, *subject = nullptr;
        // Target may be left out; when it is given, it must be this host.
        if (Util::GetMethodParam(in, "Target", target) && !IsHostTarget(target)) return kRolesRefused;
        // mask collects the roles to show: all of them without a subject, the assigned ones for an
        // account, and the role's own bit for a directory identity, provided its record can be
        // read.
        std::uint32_t mask = 0;
        if (!Util::GetMethodParam(in, "Subject", subject)) {
            mask = api.get_all_roles();
        } else {
            omd::Principal who;
            if (!Subject(subject, who)) return kRolesRefused;
            hxcfg_role_rec_t rec;
            int index = 0;
            if (!who.directory)
                mask = api.get_roles(who.number);
            else if (privileges::ReadRole(api, who.number, rec, index))
                mask = RoleBit(who.number);
            else
                return kRolesRefused;
        }
        std::vector<QarnString> roleTexts, privilegeTexts;
        // An empty mask skips the walk and returns two empty lists with 0. Otherwise the
        // controller's order decides the order of the output, not the subject's.
        for (unsigned role = mask ? api.get_next_role(0) : 0; role != 0 && accounts::IsPrincipalNumber(role);
             role = api.get_next_role(static_cast<unsigned char>(role))) {
            hxcfg_role_rec_t rec;
            int index = 0;
            // The record is read before the mask is tested, so an unreadable one ends the listing
            // even if the subject does not hold that role; what was gathered before it is still
            // returned.
            if (!privileges::ReadRole(api, role, rec, index)) break;
            if (!(mask & RoleBit(role))) continue;
            privileges::Mask granted{};
            api.get_role_privileges(static_cast<unsigned char>(role), granted);
            // The two lists grow together: entry i of Privileges belongs to entry i of Roles, so a
            // role must add to both or to neither.
            roleTexts.push_back(RoleText(role, rec));
            privilegeTexts.push_back(privileges::Text(api, granted));
        }
        Util::SetMethodParam(out, "Roles", roleTexts);
        Util::SetMethodParam(out, "Privileges", privilegeTexts);
        return kDone;
    }

    // The role's privileges become exactly what the texts grant; its flags and names stay.
    static std::uint32_t ModifyRole(const CMPIArgs* in, CMPIArgs*, HxMgmtApi& api) {
        std::vector<QarnString> texts;
        std::vector<CMPIObjectPath*> targets;
        CMPIObjectPath* roleRef = nullptr;
        // Only an unreadable argument is refused here. Absent privileges leave texts empty and are
        // dealt with once the targets are known.
        if (ReadEmbeddedArgument(in, "Privileges", "CIM_Privilege", texts) == EmbeddedArgument::Unreadable)
            return kAccessRefused;
        Util::GetMethodParam(in, "RoleLimitedToTargets", targets);
        for (const CMPIObjectPath* target : targets)
            if (!IsHostTarget(target)) {
                RefuseArgument("RoleLimitedToTargets: a role of the controller reaches the host system only (its "
                               "CIM_ComputerSystem)");
                return kAccessRefused;
            }
        // With neither privileges nor targets there is nothing to change, and the call succeeds
        // without even looking at Role. With a valid target but no privileges it goes on, and the
        // role ends up with none.
        if (texts.empty() && targets.empty()) return kDone;
        unsigned role = 0;
        hxcfg_role_rec_t rec;
        int index = 0;
        if (!Util::GetMethodParam(in, "Role", roleRef) || !RoleReference(roleRef, role) ||
            !privileges::ReadRole(api, role, rec, index)) {
            RefuseArgument("Role: give the reference of a CIM_Role the controller holds");
            return kAccessRefused;
        }
        // Clearing the stored privileges first makes the request a replacement instead of an
        // addition. Only the local copy is cleared; the flags and names in rec stay as read.
        std::memset(rec.privileges, 0, sizeof rec.privileges);
        for (const QarnString& text : texts) {
            std::string why;
            // All texts are applied to the same cleared copy. If the second of three fails, the
            // first one's effect is dropped with rec, and the controller keeps its old privileges.
            if (!privileges::Apply(api, text, rec.privileges, why)) {
                // The client is told which property of which privilege the controller cannot hold.
                RefuseArgument(("Privileges: " + why).c_str());
                return kAccessRefused;
            }
        }
        const bool put = api.put_role_record(rec, index);
        accounts::MarkRefresh();  // as for an account
        if (!put) return kAccessRefused;
        return kDone;
    }

    // One text of every privilege the subject holds (every pair without a subject).
    static std::uint32_t ShowAccess(const CMPIArgs* in, CMPIArgs* out, HxMgmtApi& api) {
        CMPIObjectPath *target = nullptr, *subject = nullptr;
        if (Util::GetMethodParam(in, "Target", target) && !IsHostTarget(target)) return kAccessRefused;
        privileges::Mask granted{};
        if (!Util::GetMethodParam(in, "Subject", subject)) {
            // Without a subject the controller is not asked: every bit of the first kProfileCount
            // bytes is set, and Text renders that mask like any other.
            std::memset(granted, 0xFF, HxMgmtApi::kProfileCount);
        } else {
            omd::Principal who;
            if (!Subject(subject, who)) return kAccessRefused;
            // A directory subject is itself a role, so its privileges are read directly; for an
            // account the controller is asked by account number. A failed read is refused, not
            // shown as an empty set.
            const bool known = who.directory ? api.get_role_privileges(static_cast<unsigned char>(who.number), granted)
                                             : api.get_privileges(who.number, granted);
            if (!known) return kAccessRefused;
        }
        Util::SetMethodParam(out, "Privileges", std::vector<QarnString>{privileges::Text(api, granted)});
        // Both outputs are set by name alone, without a value; the answer is in Privileges.
        Util::SetMethodParam(out, "OutSubjects");
        Util::SetMethodParam(out, "OutTargets");
        return kDone;
    }

    QarnString msName;
};

// A constant description of the service that needs no controller to fill. Its SupportedMethods
// list is separate from the kMethods table in InvokeMethod, so a method added there is not
// advertised until this list is changed as well.
class VyxCIMRoleBasedMgmtCapability : public VyxCIMClassInstance {
public:
    static constexpr const char* kClass = "CIM_RoleBasedManagementCapabilities";
    VyxCIMRoleBasedMgmtCapability()
        : VyxCIMClassInstance(m_strInstanceID), m_strInstanceID("RoleBasedManagementCapabilities") {
        AddKey("InstanceID", m_strInstanceID);
    }
    const char* GetMofClassName() override { return kClass; }

    bool FillInstanceProperties(const char*, const char** props, CMPIInstance*& inst) override {
        FillInstanceKeys(inst);
        const oob::Filler set{props, inst};
        set("ElementName", m_strInstanceID);
        set("SharedPrivilegeSupported", true);
        set("SupportedMethods", std::vector<std::uint16_t>{1, 5, 6, 7});
        return true;
    }

    void PrintMemory(const char* indent) override {
        QarnDebug::Print(1, "%s%s.%s(\"%s\") at address[%p - 0x%x].", indent, "VyxCIMRoleBasedMgmtCapability",
                         "m_strInstanceID", m_strInstanceID.c_str(), static_cast<void*>(&m_strInstanceID),
                         static_cast<unsigned>(sizeof m_strInstanceID));
        VyxCIMClassInstance::PrintMemory(indent);
    }

private:
    QarnString m_strInstanceID;
};

using VyxCIMRoleBasedAuthServices =
    oob::SettingCollection<VyxCIMRoleBasedAuthService, oob::Serves::Dash, oob::Changes::Refused>;
using VyxCIMRoleBasedMgmtCapabilities =
    oob::SettingCollection<VyxCIMRoleBasedMgmtCapability, oob::Serves::Dash, oob::Changes::Refused>;

}  // namespace

VYX_REGISTER_COLLECTION(CIM_RoleBasedAuthorizationService, VyxCIMRoleBasedAuthServices);
VYX_REGISTER_COLLECTION(CIM_RoleBasedManagementCapabilities, VyxCIMRoleBasedMgmtCapabilities);

}  // namespace role_based_authorization_service
