// CIM_OpaqueManagementDataOwner: each block of opaque data to its owner, when the owner is an
// account or role the controller still holds; a block whose owner is gone shows none.
#include "provider/core/collection_registry.h"
#include "provider/cim/oob/omd_rights.h"

namespace opaque_management_data_owner {
namespace {

bool EnumerateOwners(std::vector<VyxCIMClassInstance*>& out) {
    return omd::ForEachBlock([&](HxMgmtApi& api, std::uint16_t ordinal, const hxcfg_omdata_rec_t& rec) {
        omd::Principal owner;
        if (omd::PrincipalOfOwner(rec.owner, owner) && omd::Exists(api, owner))
            out.push_back(new omd::RightsAssociation("CIM_OpaqueManagementDataOwner", ordinal, owner));
    });
}

class VyxCIMOpaqueMgmtDataOwners : public accounts::ControllerCollection {
public:
    VyxCIMOpaqueMgmtDataOwners() : ControllerCollection("CIM_OpaqueManagementDataOwner", EnumerateOwners) {}
    using VyxCIMClassInstances::ModifyInstance;
    CMPIStatus ModifyInstance(const CMPIContext*, const CMPIResult*, const CMPIObjectPath*, const CMPIInstance*,
                              const char**) override {
        return {CMPI_RC_ERR_NOT_SUPPORTED, nullptr};
    }
};

}  // namespace

VYX_REGISTER_COLLECTION(CIM_OpaqueManagementDataOwner, VyxCIMOpaqueMgmtDataOwners);

}  // namespace opaque_management_data_owner
