// CIM_ElementStatisticalData: each element of the adapters and the statistics that count for it:
// Ethernet ports, FC ports, the iSCSI controller's login and session-failure statistics, and each
// iSCSI session's statistics.
#include "provider/cim/ethernet/ethernet_model.h"
#include "provider/cim/storage/storage_view.h"

namespace ethernet {
namespace element_statistical_data {
namespace {

using namespace inventory;

// Puts the shared bases behind the element's own, so the list runs from the nearest class to the
// most general: the two entries of an iSCSI session become six.
std::vector<const char*> WithCommon(std::vector<const char*> own) {
    for (const char* common : {"CIM_EnabledLogicalElement", "CIM_LogicalElement", "CIM_ManagedSystemElement",
                               "CIM_ManagedElement"})
        own.push_back(common);
    return own;
}

PairAssociation* Counts(const char* elementClass, const QarnString& elementKey, const char* statsClass,
                        const char* statsPrefix) {
    // Built once, on the first call. The two port statistics classes have two rows each, the
    // specific bases before CIM_StatisticalData; the iSCSI ones have just the latter.
    static const BaseTable kBases{
        {"QARN_EthernetPort", WithCommon({"CIM_EthernetPort", "CIM_NetworkPort", "CIM_LogicalPort", "CIM_LogicalDevice"})},
        {"QARN_FCPort", WithCommon({"CIM_FCPort", "CIM_NetworkPort", "CIM_LogicalPort", "CIM_LogicalDevice"})},
        {"QARN_PortController", WithCommon({"CIM_PortController", "CIM_Controller", "CIM_LogicalDevice"})},
        {"QARN_iSCSISession", WithCommon({"CIM_iSCSISession", "CIM_NetworkPipe"})},
        {"QARN_EthernetPortStatistics", {"CIM_EthernetPortStatistics", "CIM_NetworkPortStatistics"}},
        {"QARN_FCPortStatistics", {"CIM_FCPortStatistics", "CIM_NetworkPortStatistics"}},
        {"QARN_EthernetPortStatistics", {"CIM_StatisticalData"}},
        {"QARN_FCPortStatistics", {"CIM_StatisticalData"}},
        {"CIM_iSCSILoginStatistics", {"CIM_StatisticalData"}},
        {"CIM_iSCSISessionFailures", {"CIM_StatisticalData"}},
        {"CIM_iSCSISessionStatistics", {"CIM_StatisticalData"}},
    };
    // Prefix plus element key: port p1 with the Ethernet prefix gives
    // QARN:EthernetPortStatistics_p1. The pair leads to a statistics instance only if that class
    // builds its keys the same way.
    const QarnString statsKey = QarnString(statsPrefix) + elementKey.c_str();
    return new PairAssociation("CIM_ElementStatisticalData", elementClass, "ManagedElement", elementKey.c_str(),
                               statsClass, "Stats", statsKey.c_str(), kBases);
}

bool Enumerate(std::vector<VyxCIMClassInstance*>& out) {
    VyxHostRef host = Host();
    // No host means no pairs, yet the enumeration succeeds.
    if (!host) return true;
    ForEachFunction(*host.get(), false, [&](HxPhysicalAdapter&, HxPhysicalPort&, HxFunction& function) {
        const FunctionDevices d = DevicesOf(function);
        // A function without an l2 id gets no Ethernet pair, but its FC and iSCSI parts are still
        // looked at.
        if (!d.l2.IsEmpty())
            out.push_back(Counts("QARN_EthernetPort", d.l2, "QARN_EthernetPortStatistics", "QARN:EthernetPortStatistics_"));
        for (const VNPortEnd& vn : d.vnPorts)
            out.push_back(Counts("QARN_FCPort", vn.id, "QARN_FCPortStatistics", "QARN:FCPortStatistics_"));
        VyxAutoRefCountObjPtr<HxISCSIDevice> iscsi;
        // Leaves the lambda for this function alone. The port pairs have to come before this test,
        // or a function without iSCSI would lose them.
        if (function.GetISCSIDevice(iscsi) != 0 || iscsi.IsNull()) return;
        // One controller gets two pairs, under different statistics classes and prefixes. The key
        // comes from d, while the device object serves to walk the sessions.
        out.push_back(Counts("QARN_PortController", d.iscsi, "CIM_iSCSILoginStatistics", "QARN:iSCSILoginStatistic_"));
        out.push_back(Counts("QARN_PortController", d.iscsi, "CIM_iSCSISessionFailures", "QARN:iSCSISessionFailures_"));
        // Each session is an element of its own, keyed by its own id rather than the controller's.
        storage::ForEachSession(*iscsi, [&](HxISCSISession& session) {
            out.push_back(Counts("QARN_iSCSISession", QarnString(session.GetId()), "CIM_iSCSISessionStatistics",
                                 "QARN:iSCSISessionStatistics_"));
        });
    });
    return true;
}

}  // namespace
}  // namespace element_statistical_data

}  // namespace ethernet

INVENTORY_COLLECTION(CIM_ElementStatisticalData, ethernet::element_statistical_data::Enumerate);
