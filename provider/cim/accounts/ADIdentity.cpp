// QARN_ADIdentity: the directory principal mapped to each role of a DASH controller, numbered by
// the role ("AD Identity:<n>") and named by the security identifier its role record holds, the
// one property clients change.
#include <cstring>

#include "provider/core/support/QarnDebug.h"
#include "provider/cim/accounts/account_access.h"
#include "provider/core/collection_registry.h"
#include "provider/cim/accounts/sid_text.h"

namespace ad_identity {
namespace {

// The role record of `id` with its place in the store.
bool ReadRole(HxMgmtApi& api, std::uint16_t id, hxcfg_role_rec_t& role, int& index) {
    // Zeroing first leaves the caller a defined record even when the principal check fails and the
    // store is never asked. The returned number is compared with the full 16-bit id, so a value
    // the cast narrows cannot pass as another role: 257 would be looked up as 1, and 1 != 257.
    std::memset(&role, 0, sizeof role);
    return accounts::IsPrincipalNumber(id) && api.get_role_record(role, static_cast<unsigned char>(id), index) == id;
}

// Holds only the role number and its key text; each read or change opens the device and fetches
// the role record afresh.
class VyxCIMAdIdentity : public VyxCIMClassInstance {
public:
    explicit VyxCIMAdIdentity(std::uint16_t role) : VyxCIMClassInstance(mstrInstanceID), muRole(role) {
        mstrInstanceID.Format("AD Identity:%u", static_cast<unsigned>(role));
        AddKey("InstanceID", mstrInstanceID);
    }
    const char* GetMofClassName() override { return "QARN_ADIdentity"; }

    bool FillInstanceProperties(const char*, const char** props, CMPIInstance*& inst) override {
        // The keys need no device, so they are already set on the instance when a failed open or
        // role lookup returns false.
        FillInstanceKeys(inst);
        accounts::Device device;
        hxcfg_role_rec_t role;
        int index = 0;
        if (!device.Open() || !ReadRole(device.Api(), muRole, role, index)) return false;
        if (IsPropertyInFilter("ElementName", props)) {
            // The precision caps the copy at 64 characters, which bounds the read even if the name
            // field has no terminator.
            QarnString name;
            name.Format("%.64s AD Identity", role.element_name);
            VyxCmpiProviderUtil::SetInstanceProperty(inst, "ElementName", name);
        }
        if (IsPropertyInFilter("SecurityIdentifier", props))
            VyxCmpiProviderUtil::SetInstanceProperty(inst, "SecurityIdentifier", accounts::SidText(role).c_str());
        return true;
    }

    // An absent, null or unlisted identifier keeps the stored one; an empty text clears it.
    CMPIStatus ModifyInstance(const CMPIInstance* inst, const char** props) override {
        QarnString text;
        // Kept apart from the text because an empty text alone is ambiguous: it means "clear" when
        // the client supplied it and "leave alone" when it did not.
        const bool given = IsPropertyInFilter("SecurityIdentifier", props) &&
                           VyxCmpiProviderUtil::GetInstanceProperty(inst, "SecurityIdentifier", text);
        accounts::Device device;
        if (!device.Open()) return {CMPI_RC_ERR_ACCESS_DENIED, nullptr};
        hxcfg_role_rec_t role;
        int index = 0;
        if (!ReadRole(device.Api(), muRole, role, index)) return {CMPI_RC_ERR_FAILED, nullptr};
        // Tested after the role is read, so a request that changes nothing still fails when the
        // device or the role is unavailable.
        if (!given) return {CMPI_RC_OK, nullptr};
        // Both branches edit the local copy only; a refused text returns before the write, leaving
        // the stored record as it was.
        if (text.IsEmpty())
            accounts::ClearSid(role);
        else if (!accounts::ParseSid(text.c_str(), role))
            return RefusedSetting("SecurityIdentifier: give S-<revision>-<authority>-<sub-authority>..., a revision of "
                                  "0 to 255, an authority below 2^48 and up to 15 sub-authorities below 2^32");
        // The whole record goes back to the index it was read from, carrying its other fields
        // along.
        return device.Api().put_role_record(role, index) ? CMPIStatus{CMPI_RC_OK, nullptr}
                                                         : CMPIStatus{CMPI_RC_ERR_FAILED, nullptr};
    }

    void PrintMemory(const char* indent) override {
        QarnDebug::Print(1, "%s%s(%s) at address[%p - 0x%x].", indent, "VyxCIMAdIdentity", mstrInstanceID.c_str(),
                         static_cast<void*>(this), static_cast<unsigned>(sizeof *this));
        VyxCIMClassInstance::PrintMemory(indent);
    }

private:
    QarnString mstrInstanceID;
    std::uint16_t muRole;
};

// One directory identity per role with a principal number, in ascending order.
bool EnumerateRoles(std::vector<VyxCIMClassInstance*>& out) {
    accounts::Device device;
    // No controller means an empty, successful result, while one that cannot be opened or is not
    // DASH is a failure.
    if (!device.HasController()) return true;
    if (!device.Open() || !device.Api().isDASH()) return false;
    // Each role number found is the starting point for the next lookup; 0 or the first number
    // outside the principal range ends the walk.
    for (unsigned role = device.Api().get_next_role(0); role != 0 && accounts::IsPrincipalNumber(role);
         role = device.Api().get_next_role(static_cast<unsigned char>(role)))
        out.push_back(new VyxCIMAdIdentity(static_cast<std::uint16_t>(role)));
    return true;
}

class VyxCIMAdIdentities : public accounts::ControllerCollection {
public:
    VyxCIMAdIdentities() : ControllerCollection("QARN_ADIdentity", EnumerateRoles) {}
};

}  // namespace

VYX_REGISTER_COLLECTION(QARN_ADIdentity, VyxCIMAdIdentities);

}  // namespace ad_identity
