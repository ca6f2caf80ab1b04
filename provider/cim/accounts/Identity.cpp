// CIM_Identity: one instance per account of a DASH controller that is in use, numbered by the
// account's ordinal, the same number its CIM_Account carries.
#include "provider/core/support/QarnDebug.h"
#include "provider/cim/accounts/account_access.h"
#include "provider/core/collection_registry.h"
#include "provider/cim/inventory/inventory_model.h"
#include "provider/cim/inventory/mgmt_records.h"

namespace identity {
namespace {

class VyxCIMIdentity : public VyxCIMClassInstance {
public:
    explicit VyxCIMIdentity(unsigned short ordinal) : VyxCIMClassInstance(mstrInstanceID), muOrdinal(ordinal) {
        mstrInstanceID.Format("Identity:%d", static_cast<int>(muOrdinal));
        AddKey("InstanceID", mstrInstanceID);
    }
    const char* GetMofClassName() override { return "CIM_Identity"; }

    // The account is read again on every fill: one deleted since the enumeration fails the fill.
    bool FillInstanceProperties(const char*, const char** props, CMPIInstance*& inst) override {
        FillInstanceKeys(inst);
        VyxHostRef host = inventory::Host();
        if (!host) return false;
        inventory::MgmtSession mgmt(*host.get());
        if (!mgmt.Open()) return false;
        inventory::MgmtAccount account;
        if (mgmt.Records().get_account_record(account, muOrdinal) == 0) return false;
        if (IsPropertyInFilter("ElementName", props))
            VyxCmpiProviderUtil::SetInstanceProperty(inst, "ElementName", static_cast<const char*>(account.userId));
        return true;
    }

    void PrintMemory(const char* indent) override {
        QarnDebug::Print(1, "%s%s.%s(%u) at address[%p - 0x%x].", indent, "VyxCIMIdentity", "muOrdinal",
                         static_cast<unsigned>(muOrdinal), static_cast<void*>(&muOrdinal),
                         static_cast<unsigned>(sizeof muOrdinal));
        VyxCIMClassInstance::PrintMemory(indent);
    }

private:
    QarnString mstrInstanceID;
    unsigned short muOrdinal;
};

// Identities follow the accounts: a client deletes an account, never its identity.
class VyxCIMIdentities : public VyxCIMClassInstances {
public:
    const char* GetMofClassName() override { return "CIM_Identity"; }
    CMPIStatus DeleteInstance(const CMPIContext*, const CMPIResult*, const CMPIObjectPath*) override {
        return {CMPI_RC_ERR_NOT_SUPPORTED, nullptr};
    }
    using VyxCIMClassInstances::DeleteInstance;

    bool EnumNonSerializableInstances(std::vector<VyxCIMClassInstance*>& out) override {
        return accounts::ForEachAccount([&](unsigned id) { out.push_back(new VyxCIMIdentity(id)); });
    }
};

}  // namespace

VYX_REGISTER_COLLECTION(CIM_Identity, VyxCIMIdentities);

}  // namespace identity
