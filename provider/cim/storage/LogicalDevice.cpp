// QARN_LogicalDevice: every LUN the host reaches through the adapters' storage functions, FCoE
// LUNs first, then the LUNs of every iSCSI target that has a session.
#include "provider/cim/storage/storage_view.h"

namespace storage {
namespace logical_device {
namespace {

// Lists LUNs in two walks, one through the VN ports and one through the host's iSCSI targets, and
// marks each id with the walk it came from. When properties are filled, that mark selects the
// lookup path; both paths end in the same LUN record, from which shared code sets the unit number,
// inquiry data and capacity. The device sessions are built before the target walk, because that
// walk skips targets with no session.
enum LunType { LUN_ISCSI = 0, LUN_FCOE = 1 };

class VyxCIMLogicalDevice : public inventory::DeviceInstance {
public:
    VyxCIMLogicalDevice(const char* lunId, LunType type) : DeviceInstance("QARN_LogicalDevice", lunId), mType(type) {}

    bool FillInstanceProperties(const char*, const char** props, CMPIInstance*& inst) override {
        FillInstanceKeys(inst);
        auto set = [&](const char* name, const auto& value) {
            if (IsPropertyInFilter(name, props)) VyxCmpiProviderUtil::SetInstanceProperty(inst, name, value);
        };
        set("InstanceID", mstrDeviceID);
        set("OperationalStatus", std::vector<std::uint16_t>{2});
        set("Availability", std::uint16_t{3});
        set("CommunicationStatus", std::uint16_t{2});
        set("OperatingStatus", std::uint16_t{16});
        set("PrimaryStatus", std::uint16_t{1});
        set("EnabledState", std::uint16_t{2});
        // The fixed state values above are already set at this point, so a LUN that has since gone
        // is reported by the false return and not by its status.
        LUN_R_INFO r;
        QarnString unit;
        if (mType == LUN_FCOE) {
            DeviceOwners o;
            VyxAutoRefCountObjPtr<HxVNPort> port;
            VyxAutoRefCountObjPtr<HxFCoETarget> target;
            VyxAutoRefCountObjPtr<HxFCoELun> lun;
            _FCOE_TARGET_R_INFO t;
            // The LUN's own id is the search key at every level: it finds the port, then the
            // target on that port, then the LUN. Each object is tested for null before the next
            // step uses it.
            if (!FindVNPort(mstrDeviceID.c_str(), o, port) ||
                port->GetFCoETarget(mstrDeviceID.c_str(), target, true) != 0 || target.IsNull() ||
                target->GetFCoELun(mstrDeviceID.c_str(), lun) != 0 || lun.IsNull() ||
                target->GetFCoETargetInfo(t) != 0 || lun->GetFCoELunInfo(r) != 0)
                return false;
            QarnString bus, targetNo;
            bus.Format("SCSI Bus %u", t.SCSIBusNumber);
            targetNo.Format("SCSI Target %u", t.SCSITargetNumber);
            // Unit 3 gives the text SCSI Unit 3. An FCoE LUN lists five identities, an iSCSI LUN
            // three, because no bus or target number is read on that path.
            unit.Format("SCSI Unit %u", r.SCSIUnitNumber);
            set("OtherIdentifyingInfo", std::vector<QarnString>{r.ProductID, r.VendorID, bus, targetNo, unit});
        } else {
            VyxHostRef host = inventory::Host();
            VyxAutoRefCountObjPtr<HxISCSITarget> target;
            VyxAutoRefCountObjPtr<HxISCSILun> lun;
            // As on the FCoE path, the LUN id also finds the target. Without a host the fill
            // fails.
            if (!host || host.get()->GetISCSITarget(mstrDeviceID.c_str(), target, true) != 0 || target.IsNull() ||
                target->GetLun(mstrDeviceID.c_str(), lun) != 0 || lun.IsNull() || lun->GetISCSILunInfo(r) != 0)
                return false;
            unit.Format("SCSI Unit %u", r.SCSIUnitNumber);
            set("OtherIdentifyingInfo", std::vector<QarnString>{r.ProductID, r.VendorID, unit});
        }
        set("SCSIUnitNo", std::uint32_t{r.SCSIUnitNumber});
        // What the inquiry or the capacity read could not give (sg_inq or sg_readcap missing on
        // the host, the device not answering) is unknown: the property stays null, never an
        // empty text, a type or a zero it does not hold. The provider's log names the program.
        if (!r.MissingProgram.IsEmpty())
            QarnDebug::Print(4, "QARN_LogicalDevice %s: %s is missing on this host; its values are unknown\n",
                             mstrDeviceID.c_str(), r.MissingProgram.c_str());
        if (r.valid) {
            set("VendorID", r.VendorID);
            set("ProductID", r.ProductID);
            set("DeviceType", std::uint32_t{r.DeviceType});
            // All ones marks a capacity that is not known. A device of a type other than 0 still
            // gets its DeviceType, but no Capacity.
            if (r.DeviceType == 0 && r.Capacity != ~0ull) set("Capacity", std::uint64_t{r.Capacity});
            set("ProductRevisionLevel", r.ProductRevision);
        }
        // Missing inquiry data is no failure: the LUN was found, so the instance is returned with
        // those properties unset.
        return true;
    }

private:
    // Has to match the walk that produced the id, as the other value would send the lookup down
    // the wrong path.
    LunType mType;
};

bool Enumerate(std::vector<VyxCIMClassInstance*>& out) {
    ForEachVNPort([&](HxFunction&, HxVNPort& port) {
        ForEachFCoETarget(port, [&](HxFCoETarget& target) {
            for (unsigned i = 0; i < target.GetFCoELunCount(); ++i) {
                VyxAutoRefCountObjPtr<HxFCoELun> lun;
                // A LUN that can't be fetched is passed over, and the rest of the target's LUNs
                // are still listed.
                if (target.GetFCoELun(static_cast<unsigned short>(i), lun) == 0 && !lun.IsNull())
                    out.push_back(new VyxCIMLogicalDevice(lun->GetId(), LUN_FCOE));
            }
        });
    });
    VyxHostRef host = inventory::Host();
    // The FCoE walk does not use this host reference, so its LUNs are kept and the result is still
    // true.
    if (!host) return true;
    BuildDeviceSessions();
    ForEachTarget(*host.get(), [&](HxISCSITarget& target) {
        // Leaving here also spares a target without sessions the costly count below.
        if (target.GetISCSISessionsCount() == 0) return;
        // Counting rescans the sessions and scans every LUN: once per target.
        for (unsigned i = 0, n = target.GetISCSILunCount(); i < n; ++i) {
            VyxAutoRefCountObjPtr<HxISCSILun> lun;
            if (target.GetLun(static_cast<unsigned short>(i), lun) == 0 && !lun.IsNull())
                out.push_back(new VyxCIMLogicalDevice(lun->GetId(), LUN_ISCSI));
        }
    });
    return true;
}

}  // namespace
}  // namespace logical_device

}  // namespace storage

INVENTORY_COLLECTION(QARN_LogicalDevice, storage::logical_device::Enumerate);
