// QARN_iSCSIDiscoveryPortalGroup: every send-targets discovery portal of every iSCSI device.
#include "provider/cim/storage/iSCSIDiscoveryPortalGroup.h"

namespace storage {

// Names the discovery portals of a device and lists them as instances. DiscoveryPortalText makes
// the portal's part of the key, ForEachDiscoveryPortal hands it to a visitor together with the
// portal, and Enumerate puts the device id in front. The instance carries nothing but texts made
// from that key, so filling it reads nothing from the model.
bool DiscoveryPortalText(HxPortal& portal, QarnString& out) {
    PORTAL_R_INFO r;
    QarnString address;
    if (portal.GetPortalInfo(r) != 0 || !AddressText(r.IPv4Address, r.IPv6Address, address)) return false;
    // Address A with port 3260 gives "A_3260". A portal that fails the test above leaves out as it
    // was.
    out.Format("%s_%d", address.c_str(), static_cast<int>(r.Port));
    return true;
}

void ForEachDiscoveryPortal(HxISCSIDevice& device, const std::function<void(HxPortal&, const QarnString&)>& visit) {
    // One reading of the portals for the walk: reading them again per index walked every
    // target's node records twice per portal.
    const unsigned count = device.GetDiscoveryPortalCount(true);
    // A portal that cannot be fetched or named is skipped, so visit may run fewer than count
    // times.
    for (unsigned i = 0; i < count; ++i) {
        VyxAutoRefCountObjPtr<HxPortal> portal;
        QarnString text;
        // The false relies on the reading that the count call made with true, so that call has to
        // come first.
        if (device.GetDiscoveryPortal(static_cast<unsigned short>(i), portal, false) == 0 && !portal.IsNull() &&
            DiscoveryPortalText(*portal, text))
            visit(*portal, text);
    }
}

namespace iscsi_discovery_portal_group {
namespace {

class VyxCIMiSCSIDiscoveryPortalGroup : public ViewInstance {
public:
    explicit VyxCIMiSCSIDiscoveryPortalGroup(const char* key) : ViewInstance("QARN_iSCSIDiscoveryPortalGroup", key) {
        AddKey("InstanceID", mstrKey);
    }

    bool FillInstanceProperties(const char*, const char** props, CMPIInstance*& inst) override {
        FillInstanceKeys(inst);
        SetTexts(inst, props, {"Caption", "Description", "ElementName"}, mstrKey);
        return true;
    }
};

bool Enumerate(std::vector<VyxCIMClassInstance*>& out) {
    ForEachISCSIDevice([&](HxFunction&, HxISCSIDevice& device) {
        ForEachDiscoveryPortal(device, [&](HxPortal&, const QarnString& portal) {
            QarnString key;
            // The device id keeps the same portal on two devices apart: device D with portal
            // "A_3260" gives "D_A_3260".
            key.Format("%s_%s", device.GetId(), portal.c_str());
            out.push_back(new VyxCIMiSCSIDiscoveryPortalGroup(key.c_str()));
        });
    });
    return true;
}

}  // namespace
}  // namespace iscsi_discovery_portal_group

}  // namespace storage

INVENTORY_COLLECTION(QARN_iSCSIDiscoveryPortalGroup, storage::iscsi_discovery_portal_group::Enumerate);
