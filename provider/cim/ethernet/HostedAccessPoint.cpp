// CIM_HostedAccessPoint: the host system hosts the LAN endpoint of every L2 device.
#include "provider/cim/ethernet/ethernet_model.h"

namespace ethernet {
namespace hosted_access_point {
namespace {

using namespace inventory;

// Creates one association per L2 device, with the computer system's name as Antecedent and the
// device id as Dependent, the same id that keys the LAN endpoint.
bool Enumerate(std::vector<VyxCIMClassInstance*>& out) {
    // Gives the ancestor classes of both end classes; being static, the table is built on the
    // first call and shared by later ones.
    static const BaseTable kBases{{"CIM_ComputerSystem", {"CIM_System"}},
                                  {"CIM_LANEndpoint", {"CIM_ProtocolEndpoint", "CIM_ServiceAccessPoint"}}};
    ForEachL2Device([&](HxPhysicalAdapter&, HxFunction&, HxNdisDevice& l2, PortType) {
        out.push_back(new PairAssociation("CIM_HostedAccessPoint", "CIM_ComputerSystem", "Antecedent",
                                          VyxCmpiProviderUtil::CSName().c_str(), "CIM_LANEndpoint", "Dependent",
                                          l2.GetId(), kBases));
    });
    return true;
}

}  // namespace
}  // namespace hosted_access_point

}  // namespace ethernet

INVENTORY_COLLECTION(CIM_HostedAccessPoint, ethernet::hosted_access_point::Enumerate);
