// QARN_iSCSITargetProtocolEndpoint: every target of the host's node database, named "<id>t".
#include "provider/cim/storage/iSCSITargetProtocolEndpoint.h"

#include "provider/cim/storage/storage_view.h"

namespace storage {
namespace iscsi_target_protocol_endpoint {
namespace {

// Presents the targets of the host's database as protocol endpoints, by two routes. Enumerate
// lists all targets that ForEachTarget visits, while ShowTarget brings the view up to date for a
// single one. Both create the same class from the target's id, and filling looks the target up
// again through the host, so a target removed since then makes it answer false.
class VyxCIMiSCSITargetProtocolEndpoint : public ViewInstance {
public:
    explicit VyxCIMiSCSITargetProtocolEndpoint(const char* targetId)
        : ViewInstance("QARN_iSCSITargetProtocolEndpoint", ""), mstrTargetID(targetId) {
        // Target T is named "Tt"; the plain id stays in mstrTargetID for the lookup.
        mstrKey.Format("%st", targetId);
        AddSystemKeys("Name");
    }

    bool FillInstanceProperties(const char*, const char** props, CMPIInstance*& inst) override {
        FillInstanceKeys(inst);
        VyxHostRef host = inventory::Host();
        VyxAutoRefCountObjPtr<HxISCSITarget> target;
        ISCSI_TARGET_R_INFO r;
        if (!host || host.get()->GetISCSITarget(mstrTargetID.c_str(), target, true) != 0 || target.IsNull() ||
            target->GetISCSITargetInfo(r) != 0)
            return false;
        // These texts carry the id without the closing t, so InstanceID differs from Name.
        SetTexts(inst, props, {"Caption", "Description", "ElementName", "InstanceID", "Identifier"}, mstrTargetID);
        Set(inst, props, "Role", std::uint16_t{3});
        Set(inst, props, "ConnectionType", std::uint16_t{7});
        Set(inst, props, "ProtocolIfType", std::uint16_t{4111});
        Set(inst, props, "TargetRelativePortNumber", std::uint32_t{0});
        // The flag is sent as a 32-bit 1 or 0, not as a boolean.
        Set(inst, props, "Persistent", std::uint32_t{r.Persistent ? 1u : 0u});
        // The row is fixed and says nothing about whether a session to the target is connected.
        SetStatus(inst, props, {2, 5, 2, 2, 16, 1});
        return true;
    }

private:
    QarnString mstrTargetID;
};

bool Enumerate(std::vector<VyxCIMClassInstance*>& out) {
    VyxHostRef host = inventory::Host();
    // Without a host the list stays as it was and the answer is still true, so the caller sees no
    // targets rather than a failure.
    if (host)
        ForEachTarget(*host.get(), [&](HxISCSITarget& t) { out.push_back(new VyxCIMiSCSITargetProtocolEndpoint(t.GetId())); });
    return true;
}

}  // namespace

bool ShowTarget(VyxCIMClassInstances& view, HxHost& host, const char* name) {
    VyxAutoRefCountObjPtr<HxISCSITarget> held;
    // Both tests are needed: a call that succeeds but yields no object counts as not listed.
    const bool listed = host.GetHeldISCSITarget(name, held) == 0 && !held.IsNull();
    QarnString key;
    // Must be the same format as in the constructor, or the key given to ShowOne would not match
    // that of the object made for the target.
    key.Format("%st", name);
    return view.ShowOne(key.c_str(), listed, [&] { return new VyxCIMiSCSITargetProtocolEndpoint(name); });
}

}  // namespace iscsi_target_protocol_endpoint

}  // namespace storage

INVENTORY_COLLECTION(QARN_iSCSITargetProtocolEndpoint, storage::iscsi_target_protocol_endpoint::Enumerate);
