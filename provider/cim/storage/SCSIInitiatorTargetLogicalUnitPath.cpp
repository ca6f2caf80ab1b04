// CIM_SCSIInitiatorTargetLogicalUnitPath: every path to a LUN: initiator endpoint, target endpoint
// and logical unit, over an FCoE VN port and FC target, or over a connected iSCSI session and the
// target it is logged in to.
#include <cstring>

#include "provider/core/support/QarnDebug.h"
#include "provider/cim/storage/storage_links.h"

namespace storage {
namespace scsi_initiator_target_logical_unit_path {
namespace {

// One path as a three-ended association: the base class holds the initiator, target and logical
// unit references, and this class adds the unit number.
class VyxCIMSCSIInitiatorTargetLogicalUnitPath : public VyxCIMAssociation {
public:
    // The caller passes the endpoint classes because FCoE and iSCSI paths end in different ones.
    // `lunId` is the key of the logical unit, while `lun` is the SCSI unit number shown as a
    // property.
    VyxCIMSCSIInitiatorTargetLogicalUnitPath(const QarnString& initiator, const char* initiatorClass,
                                             const QarnString& target, const char* targetClass, const char* lunId,
                                             std::uint32_t lun)
        : VyxCIMAssociation(initiatorClass, "Initiator", initiator.c_str(), targetClass, "Target", target.c_str(),
                            "QARN_LogicalDevice", "LogicalUnit", lunId),
          m_uLUN(lun) {
        for (const char* endClass : {initiatorClass, targetClass}) {
            // Only the iSCSI endpoint classes get the extra iSCSI base.
            // QARN_iSCSITargetProtocolEndpoint gets three bases, QARN_SCSIProtocolEndpoint just
            // the last two.
            if (std::strcmp(endClass, "QARN_SCSIProtocolEndpoint") != 0)
                AddBaseClass(endClass, "CIM_iSCSIProtocolEndpoint");
            AddBaseClass(endClass, "CIM_SCSIProtocolEndpoint");
            AddBaseClass(endClass, "CIM_ProtocolEndpoint");
        }
        AddBaseClass("QARN_LogicalDevice", "CIM_LogicalDevice");
    }

    const char* GetMofClassName() override { return "CIM_SCSIInitiatorTargetLogicalUnitPath"; }

    bool FillInstanceProperties(const char* ns, const char** props, CMPIInstance*& inst) override {
        // The base fills its part first, and if it fails nothing is added here.
        if (!VyxCIMAssociation::FillInstanceProperties(ns, props, inst)) return false;
        if (IsPropertyInFilter("LogicalUnitNumber", props))
            VyxCmpiProviderUtil::SetInstanceProperty(inst, "LogicalUnitNumber", static_cast<std::uint16_t>(m_uLUN));
        // State is a constant, not read from the path: ISCSIPaths leaves out sessions without a
        // connection before an instance is made.
        if (IsPropertyInFilter("State", props)) VyxCmpiProviderUtil::SetInstanceProperty(inst, "State", std::uint32_t{2});
        return true;
    }

    void PrintMemory(const char* indent) override {
        QarnDebug::Print(1, "%s::%s", indent, "VyxCIMSCSIInitiatorTargetLogicalUnitPath");
        VyxCIMAssociation::PrintMemory(indent);
        QarnDebug::Print(1, "%s.%s(%u) at address[%p - 0x%x].\r\n", indent, "m_uLUN", m_uLUN,
                         static_cast<void*>(&m_uLUN), static_cast<unsigned>(sizeof m_uLUN));
    }

private:
    std::uint32_t m_uLUN;
};

// Walks VN port, then FC target, then LUN, so a port with two targets of three readable LUNs each
// gives six paths. A `return` inside a lambda leaves out just that port or target, and the walk
// goes on with the next.
void FCoEPaths(std::vector<VyxCIMClassInstance*>& out) {
    ForEachVNPort([&](HxFunction&, HxVNPort& port) {
        VNPORT_R_INFO vn;
        if (port.GetVNPortInfo(vn) != 0) return;
        // The endpoint keys must equal those that QARN_SCSIProtocolEndpoint enumerates, the model
        // ids of the VN port and the FC target, or the references would name no instance.
        const QarnString initiator(port.GetId());
        ForEachFCoETarget(port, [&](HxFCoETarget& target) {
            _FCOE_TARGET_R_INFO t;
            if (target.GetFCoETargetInfo(t) != 0) return;
            const QarnString targetKey(target.GetId());
            for (unsigned k = 0; k < target.GetFCoELunCount(); ++k) {
                VyxAutoRefCountObjPtr<HxFCoELun> lun;
                LUN_R_INFO r;
                // A LUN that can't be fetched or read is passed over without losing the target's
                // other LUNs.
                if (target.GetFCoELun(static_cast<unsigned short>(k), lun) != 0 || lun.IsNull() ||
                    lun->GetFCoELunInfo(r) != 0)
                    continue;
                out.push_back(new VyxCIMSCSIInitiatorTargetLogicalUnitPath(
                    initiator, "QARN_SCSIProtocolEndpoint", targetKey, "QARN_SCSIProtocolEndpoint", lun->GetId(),
                    r.SCSIUnitNumber));
            }
        });
    });
}

// The session record names its target only by text, so the target object, which holds the LUNs, is
// looked up by that name. Each connected session gives its own set of paths, even when two
// sessions share a target.
void ISCSIPaths(std::vector<VyxCIMClassInstance*>& out) {
    ForEachSessionRecord([&](HxISCSIDevice& device, HxISCSISession&, const ISCSI_SESSION_R_INFO& r) {
        VyxAutoRefCountObjPtr<HxISCSITarget> target;
        if (r.CurrentConnections == 0 || !FindTargetByName(r.TargetName.c_str(), target)) return;
        // Unlike on the FCoE side, these keys are not bare model ids. The initiator key is built
        // from both device id and session id, which tells apart the sessions of one device.
        const QarnString initiator = InitiatorEndpointKey(device.GetId(), r.SessionId);
        const QarnString targetKey = TargetEndpointKey(target->GetId());
        // Counting rescans the sessions and scans every LUN: once per session.
        for (unsigned j = 0, n = target->GetISCSILunCount(); j < n; ++j) {
            VyxAutoRefCountObjPtr<HxISCSILun> lun;
            LUN_R_INFO l;
            if (target->GetLun(static_cast<unsigned short>(j), lun) != 0 || lun.IsNull() || lun->GetISCSILunInfo(l) != 0)
                continue;
            out.push_back(new VyxCIMSCSIInitiatorTargetLogicalUnitPath(initiator, "QARN_iSCSIInitiatorProtocolEndpoint",
                                                                      targetKey, "QARN_iSCSITargetProtocolEndpoint",
                                                                      lun->GetId(), l.SCSIUnitNumber));
        }
    });
}

// The collection orders paths by key string, so the FCoE and iSCSI walks may run one after the other.
bool Enumerate(std::vector<VyxCIMClassInstance*>& out) {
    FCoEPaths(out);
    ISCSIPaths(out);
    return true;
}

}  // namespace
}  // namespace scsi_initiator_target_logical_unit_path

}  // namespace storage

INVENTORY_COLLECTION(CIM_SCSIInitiatorTargetLogicalUnitPath,
                     storage::scsi_initiator_target_logical_unit_path::Enumerate);
