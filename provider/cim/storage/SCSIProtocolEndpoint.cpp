// QARN_SCSIProtocolEndpoint: the FCoE side of a function: an initiator endpoint per VN port, each
// followed by a target endpoint per remote FC target port the VN port sees. Keyed by the VN port's
// or the FC target's model id; the FC port id texts are the endpoints' names.
#include "provider/core/support/QarnDebug.h"
#include "provider/cim/storage/storage_view.h"

namespace storage {
namespace scsi_protocol_endpoint {
namespace {

// Serves both ends of an FCoE connection. `mbIsInitiator` tells whether `mstrKey` holds a VN
// port's id or an FC target's, and so which of the two fill methods runs.
class VyxCIMSCSIProtocolEndpoint : public ViewInstance {
public:
    // `name` is the FC id text that Enumerate has already built; it is kept apart from `id`, which
    // is the key.
    VyxCIMSCSIProtocolEndpoint(const char* id, const QarnString& name, bool initiator)
        : ViewInstance("QARN_SCSIProtocolEndpoint", id), mstrName(name), mbIsInitiator(initiator) {
        AddSystemKeys("Name");
    }

    // Reads the owners' records, lets FillInitiator or FillTarget set what differs between the
    // roles, then adds the properties both share.
    bool FillInstanceProperties(const char*, const char** props, CMPIInstance*& inst) override {
        FillInstanceKeys(inst);
        DeviceOwners o;
        VyxAutoRefCountObjPtr<HxVNPort> port;
        PHYSICAL_ADAPTER_R_INFO adapterInfo;
        PHYSICAL_PORT_R_INFO portInfo;
        FUNCTION_R_INFO function;
        FCOE_R_INFO fcoe;
        VNPORT_R_INFO vn;
        // FindVNPort gets `mstrKey` in either role, so for a target endpoint it has to lead from
        // the FC target's id to the VN port that sees it. Every record in this chain must be
        // readable, or the instance is refused with just its keys set.
        if (!FindVNPort(mstrKey.c_str(), o, port) || o.adapter->GetPhyAdapterInfo(adapterInfo) != 0 ||
            o.port->GetPhyPortInfo(portInfo) != 0 || o.function->GetFunctionInfo(function) != 0 ||
            o.fcoe->GetFCoEInfo(fcoe) != 0 || port->GetVNPortInfo(vn) != 0)
            return false;
        if (!(mbIsInitiator ? FillInitiator(inst, props, *port, vn, function.LinkUp == 1, fcoe.DriverLoaded != 0)
                            : FillTarget(inst, props, *port)))
            return false;
        Set(inst, props, "ConnectionType", std::uint16_t{2});
        Set(inst, props, "Role", std::uint16_t{mbIsInitiator ? std::uint16_t{2} : std::uint16_t{3}});
        // InstanceID carries the FC id text here, not the model id that keys the instance.
        SetTexts(inst, props, {"Caption", "Description", "ElementName", "InstanceID"}, mstrName);
        Set(inst, props, "CommunicationStatus", std::uint16_t{2});
        Set(inst, props, "OperatingStatus", std::uint16_t{16});
        Set(inst, props, "PrimaryStatus", std::uint16_t{1});
        Set(inst, props, "ProtocolType", std::uint16_t{14});
        Set(inst, props, "ProtocolIfType", std::uint16_t{117});
        return true;
    }

    void PrintMemory(const char* indent) override {
        ViewInstance::PrintMemory(indent);
        PrintText(indent, "mstrName", mstrName);
        QarnDebug::Print(1, "%s%s.%s(%u) at address[%p - 0x%x].\r\n", indent, mClassName, "mbIsInitiator",
                         static_cast<unsigned>(mbIsInitiator), static_cast<void*>(&mbIsInitiator),
                         static_cast<unsigned>(sizeof mbIsInitiator));
    }

private:
    // Fills the VN port's side. Bus and target number come from the port's first FC target alone,
    // however many it sees.
    bool FillInitiator(CMPIInstance* inst, const char** props, HxVNPort& port, const VNPORT_R_INFO& vn, bool up,
                       bool loaded) {
        _FCOE_TARGET_R_INFO first;
        const bool hasTarget = port.GetFCoETargetsCount(true) != 0;
        if (hasTarget) {
            VyxAutoRefCountObjPtr<HxFCoETarget> target;
            // No target at all is fine, but a counted target that can't be fetched or read fails
            // the whole instance.
            if (port.GetFCoETarget(static_cast<unsigned short>(0), target, true) != 0 || target.IsNull() || target->GetFCoETargetInfo(first) != 0)
                return false;
        }
        // With a target the link alone decides: 11 when up, 1 when down. Without one, 2 needs both
        // the link and the driver, and anything less gives 1.
        const std::uint16_t operational = hasTarget ? (up ? 11 : 1) : (up && loaded ? 2 : 1);
        if (operational == 1) Set(inst, props, "StatusDescription", std::vector<QarnString>{QarnString("link is down")});
        Set(inst, props, "OperationalStatus", std::vector<std::uint16_t>{operational});
        Set(inst, props, "HealthState", std::uint16_t{up ? std::uint16_t{5} : std::uint16_t{0}});
        Set(inst, props, "EnabledState", std::uint16_t{2});
        Set(inst, props, "NameFormat", "<FCID>");
        // The two world wide names are byte arrays handed over with their length. They bypass Set,
        // so the property filter `props` is not applied to them.
        VyxCmpiProviderUtil::SetInstanceProperty(inst, "WWPN", vn.Wwpn, sizeof vn.Wwpn);
        VyxCmpiProviderUtil::SetInstanceProperty(inst, "WWNN", vn.Wwnn, sizeof vn.Wwnn);
        // Without a target there is no bus or target number to show.
        if (hasTarget) {
            Set(inst, props, "SCSIBusNumber", std::uint32_t{first.SCSIBusNumber});
            Set(inst, props, "SCSITargetNumber", std::uint32_t{first.SCSITargetNumber});
        }
        return true;
    }

    // Looks the target up by id under the VN port, not by index, so the result doesn't depend on
    // the order of the targets.
    bool FillTarget(CMPIInstance* inst, const char** props, HxVNPort& port) {
        VyxAutoRefCountObjPtr<HxFCoETarget> target;
        _FCOE_TARGET_R_INFO r;
        if (port.GetFCoETarget(mstrKey.c_str(), target, true) != 0 || target.IsNull() ||
            target->GetFCoETargetInfo(r) != 0)
            return false;
        Set(inst, props, "OperationalStatus", std::vector<std::uint16_t>{11});
        Set(inst, props, "TargetRelativePortNumber", std::uint32_t{0});
        Set(inst, props, "EnabledState", std::uint16_t{2});
        Set(inst, props, "NameFormat", "<FCID>__<WWPN>");
        VyxCmpiProviderUtil::SetInstanceProperty(inst, "WWPN", r.WWPN, sizeof r.WWPN);
        VyxCmpiProviderUtil::SetInstanceProperty(inst, "WWNN", r.WWNN, sizeof r.WWNN);
        // Just 1, 2 and 4 are mapped, to 1, 2 and 8. Any other value, 3 for instance, gives 0, and
        // ClassOfService is then left out.
        const std::uint8_t service = r.Reserved == 1 ? 1 : r.Reserved == 2 ? 2 : r.Reserved == 4 ? 8 : 0;
        if (service != 0) Set(inst, props, "ClassOfService", service);
        return true;
    }

    QarnString mstrName;
    // Also picks the Role value: 2 for an initiator, 3 for a target.
    bool mbIsInitiator;
};

// A VN port whose record can't be read drops out together with its targets, while an unreadable
// target drops out alone. The name built for a target, FC id, two underscores and WWPN, has to
// match the NameFormat that FillTarget publishes.
bool Enumerate(std::vector<VyxCIMClassInstance*>& out) {
    ForEachVNPort([&](HxFunction&, HxVNPort& port) {
        VNPORT_R_INFO vn;
        if (port.GetVNPortInfo(vn) != 0) return;
        out.push_back(new VyxCIMSCSIProtocolEndpoint(port.GetId(), FcidText(vn.PortFCID), true));
        ForEachFCoETarget(port, [&](HxFCoETarget& target) {
            _FCOE_TARGET_R_INFO r;
            if (target.GetFCoETargetInfo(r) != 0) return;
            out.push_back(
                new VyxCIMSCSIProtocolEndpoint(target.GetId(), FcidText(r.FCID) + "__" + WwnText(r.WWPN), false));
        });
    });
    return true;
}

}  // namespace
}  // namespace scsi_protocol_endpoint

}  // namespace storage

INVENTORY_COLLECTION(QARN_SCSIProtocolEndpoint, storage::scsi_protocol_endpoint::Enumerate);
