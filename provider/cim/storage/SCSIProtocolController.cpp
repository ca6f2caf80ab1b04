// QARN_SCSIProtocolController: the iSCSI initiator of every function that carries an iSCSI device,
// keyed by the device id.
#include "provider/cim/storage/storage_view.h"

namespace storage {
namespace scsi_protocol_controller {
namespace {

// Keeps only the device id. The state is read from the model at each fill, so an instance shows
// what holds then, not what held when it was enumerated.
class VyxCIMSCSIProtocolController : public inventory::DeviceInstance {
public:
    explicit VyxCIMSCSIProtocolController(const char* deviceId)
        : DeviceInstance("QARN_SCSIProtocolController", deviceId) {}

    // The keys go in before the lookup. If the device is no longer found, or one of its two
    // records can't be read, the result is false and no further property is set.
    bool FillInstanceProperties(const char*, const char** props, CMPIInstance*& inst) override {
        FillInstanceKeys(inst);
        DeviceOwners o;
        FUNCTION_R_INFO function;
        ISCSI_R_INFO facts;
        if (!FindISCSIDevice(mstrDeviceID.c_str(), o) || o.function->GetFunctionInfo(function) != 0 ||
            o.iscsi->GetISCSIInfo(facts) != 0)
            return false;
        // Any LinkUp value other than 1 counts as down. With the driver loaded and the link down,
        // `running` is false: Availability is 8, EnabledState 6, HealthState 0 and OperatingStatus
        // 1. With the link up but no driver, EnabledState is 3 while OperatingStatus is 16, as
        // that one follows the link alone.
        const bool up = function.LinkUp == 1, loaded = facts.DriverLoaded, running = up && loaded;
        // The value's C++ type is passed on as it is, hence the explicit uint16_t and uint32_t at
        // the calls: a bare 3 would go on as an int.
        auto set = [&](const char* name, const auto& value) {
            if (IsPropertyInFilter(name, props)) VyxCmpiProviderUtil::SetInstanceProperty(inst, name, value);
        };
        set("NameFormat", "iSCSI Name");
        set("Caption", facts.Title);
        set("Description", facts.Description);
        for (const char* name : {"ElementName", "Name", "InstanceID"}) set(name, mstrDeviceID);
        set("MaxUnitsControlled", std::uint32_t{1});
        set("Availability", std::uint16_t{running ? std::uint16_t{3} : std::uint16_t{8}});
        set("EnabledState", std::uint16_t{running ? std::uint16_t{2} : loaded ? std::uint16_t{6} : std::uint16_t{3}});
        set("HealthState", std::uint16_t{running ? std::uint16_t{5} : std::uint16_t{0}});
        // The driver is asked first: without it the text is "disabled", even if the link is down
        // too. A running controller gets no StatusDescription.
        if (!running) set("StatusDescription", std::vector<QarnString>{QarnString(loaded ? "link is down" : "disabled")});
        set("OperationalStatus", std::vector<std::uint16_t>{running ? std::uint16_t{2} : std::uint16_t{1}});
        set("ProtocolIfType", std::uint16_t{4111});
        set("CommunicationStatus", std::uint16_t{2});
        set("OperatingStatus", std::uint16_t{up ? std::uint16_t{16} : std::uint16_t{1}});
        set("PrimaryStatus", std::uint16_t{up ? std::uint16_t{1} : std::uint16_t{2}});
        return true;
    }
};

bool Enumerate(std::vector<VyxCIMClassInstance*>& out) {
    ForEachISCSIDevice([&](HxFunction&, HxISCSIDevice& d) { out.push_back(new VyxCIMSCSIProtocolController(d.GetId())); });
    return true;
}

}  // namespace
}  // namespace scsi_protocol_controller

}  // namespace storage

INVENTORY_COLLECTION(QARN_SCSIProtocolController, storage::scsi_protocol_controller::Enumerate);
