// CIM_DeviceSAPImplementation: an Ethernet port implements its LAN endpoint, the initiator
// endpoint of every iSCSI session of its function and the IP endpoint of every initiator portal;
// an FC port implements its SCSI protocol endpoint.
#include <cinttypes>

#include "provider/cim/ethernet/ethernet_model.h"
#include "provider/cim/storage/storage_view.h"

namespace ethernet {
namespace device_sap_implementation {
namespace {

using namespace inventory;

// Returns a new object, which the callers append to out. The port is the Antecedent and the
// endpoint the Dependent.
PairAssociation* Implements(const char* deviceClass, const char* deviceId, const char* sapClass, const char* sapId) {
    static const std::vector<const char*> kSapBases{"CIM_ProtocolEndpoint", "CIM_ServiceAccessPoint"};
    // Built on the first call and shared by later ones. The two SCSI endpoint classes have two
    // rows each, their own bases first and the shared kSapBases after them.
    static const BaseTable kBases{
        kEthernetPortBases,
        kFCPortBases,
        {"QARN_iSCSIInitiatorProtocolEndpoint", {"CIM_iSCSIProtocolEndpoint", "CIM_SCSIProtocolEndpoint"}},
        {"QARN_SCSIProtocolEndpoint", {"CIM_SCSIProtocolEndpoint"}},
        {"QARN_iSCSIInitiatorProtocolEndpoint", kSapBases},
        {"QARN_SCSIProtocolEndpoint", kSapBases},
        {"CIM_LANEndpoint", kSapBases},
        {"CIM_IPProtocolEndpoint", kSapBases},
    };
    return new PairAssociation("CIM_DeviceSAPImplementation", deviceClass, "Antecedent", deviceId, sapClass,
                               "Dependent", sapId, kBases);
}

void ISCSIEnds(HxFunction& function, const char* l2, std::vector<VyxCIMClassInstance*>& out) {
    VyxAutoRefCountObjPtr<HxISCSIDevice> iscsi;
    if (function.GetISCSIDevice(iscsi) != 0 || iscsi.IsNull()) return;
    storage::ForEachSession(*iscsi, [&](HxISCSISession& session) {
        ISCSI_SESSION_R_INFO r;
        // Ends this session's turn only; the portals below are still reached.
        if (session.GetISCSISessionInfo(r) != 0) return;
        QarnString key;
        // Device id, the letter i, then the session number: id dev with session 5 gives devi5.
        key.Format("%si%" PRIu64, iscsi->GetId(), r.SessionId);
        out.push_back(Implements("QARN_EthernetPort", l2, "QARN_iSCSIInitiatorProtocolEndpoint", key.c_str()));
    });
    for (unsigned j = 0; j < iscsi->GetPortalCount(); ++j) {
        VyxAutoRefCountObjPtr<HxPortal> portal;
        if (iscsi->GetPortal(static_cast<unsigned short>(j), portal) != 0 || portal.IsNull()) continue;
        const QarnString id(portal->GetId());
        // Keeps the part before the first underscore: p1_7 gives cut 2 and the key p1, while an id
        // without one is used whole. Portals that share this part get equal keys.
        const int cut = id.Find("_", 0);
        const QarnString address = cut < 0 ? id : id.Mid(0, cut);
        out.push_back(Implements("QARN_EthernetPort", l2, "CIM_IPProtocolEndpoint", address.c_str()));
    }
}

bool Enumerate(std::vector<VyxCIMClassInstance*>& out) {
    VyxHostRef host = Host();
    // Without a host the list stays empty, and that counts as success.
    if (!host) return true;
    ForEachFunction(*host.get(), false, [&](HxPhysicalAdapter&, HxPhysicalPort&, HxFunction& function) {
        VyxAutoRefCountObjPtr<HxNdisDevice> l2;
        if (function.GetNdisDevice(l2) == 0 && !l2.IsNull()) {
            out.push_back(Implements("QARN_EthernetPort", l2->GetId(), "CIM_LANEndpoint", l2->GetId()));
            // Called only with a network device, because its id is the port end of each iSCSI
            // pair.
            ISCSIEnds(function, l2->GetId(), out);
        }
        // An FC port and its endpoint share one id.
        for (const VNPortEnd& vn : DevicesOf(function).vnPorts)
            out.push_back(Implements("QARN_FCPort", vn.id.c_str(), "QARN_SCSIProtocolEndpoint", vn.id.c_str()));
    });
    return true;
}

}  // namespace
}  // namespace device_sap_implementation

}  // namespace ethernet

// Stands outside the namespaces, hence the full name of Enumerate.
INVENTORY_COLLECTION(CIM_DeviceSAPImplementation, ethernet::device_sap_implementation::Enumerate);
