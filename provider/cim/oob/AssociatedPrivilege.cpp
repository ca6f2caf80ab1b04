// CIM_AssociatedPrivilege: each identity and directory identity with rights on a block of opaque
// data, its owner included; deleting the association revokes the identity's rights.
#include "provider/core/collection_registry.h"
#include "provider/cim/oob/omd_rights.h"

namespace associated_privilege {
namespace {

// Makes one association per block and identity with read or write access, directory identities
// before local ones within a block. An identity with both rights gets a single association,
// because the two masks are joined before the bits are walked.
bool EnumerateHolders(std::vector<VyxCIMClassInstance*>& out) {
    return omd::ForEachBlock([&](HxMgmtApi&, std::uint16_t ordinal, const hxcfg_omdata_rec_t& rec) {
        omd::Principal owner;
        const bool owned = omd::PrincipalOfOwner(rec.owner, owner);
        for (const bool directory : {true, false}) {
            std::uint32_t holders = directory ? rec.ad_read_access | rec.ad_write_access : rec.read_access | rec.write_access;
            // The owner counts as a holder even when neither mask names it, and is not listed
            // twice when one does. Directory owner 3 sets bit 2 (0x4), in the directory pass only.
            if (owned && owner.directory == directory) holders |= 1u << (owner.number - 1);
            for (unsigned n = 1; n <= 32; ++n)
                if (holders & (1u << (n - 1)))
                    out.push_back(new omd::RightsAssociation("CIM_AssociatedPrivilege", ordinal, {directory, n}));
        }
    });
}

class VyxCIMAssociatedPrivileges : public VyxCIMClassInstances {
public:
    const char* GetMofClassName() override { return "CIM_AssociatedPrivilege"; }
    using VyxCIMClassInstances::ModifyInstance;
    CMPIStatus ModifyInstance(const CMPIContext*, const CMPIResult*, const CMPIObjectPath*, const CMPIInstance*,
                              const char**) override {
        return {CMPI_RC_ERR_NOT_SUPPORTED, nullptr};
    }
    bool EnumNonSerializableInstances(std::vector<VyxCIMClassInstance*>& out) override {
        if (!EnumerateHolders(out)) return false;
        // Stamped only after a complete walk; a failed one leaves the earlier refresh time in
        // place.
        mTimeOfLastRefresh = VyxCmpiProviderUtil::GetTimeStamp();
        return true;
    }
};

}  // namespace

VYX_REGISTER_COLLECTION(CIM_AssociatedPrivilege, VyxCIMAssociatedPrivileges);

}  // namespace associated_privilege
