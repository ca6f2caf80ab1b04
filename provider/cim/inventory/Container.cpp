// CIM_Container: each physical adapter and each of its physical ports.
#include "provider/cim/inventory/inventory_model.h"

namespace container {
namespace {

using namespace inventory;

// Pairs each physical port with the adapter that carries it, the adapter as the group end and the
// port as the part end. With no host it adds nothing and still succeeds.
bool Enumerate(std::vector<VyxCIMClassInstance*>& out) {
    static const BaseTable kBases{{"QARN_PhysicalAdapter", {"CIM_PhysicalPackage"}},
                                  {"QARN_PhysicalPort", {"CIM_PhysicalConnector", "CIM_PhysicalElement"}}};
    VyxHostRef host = Host();
    if (host)
        ForEachPort(*host.get(), [&](HxPhysicalAdapter& adapter, HxPhysicalPort& port) {
            // AdapterTag also supplies the Tag key of QARN_PhysicalAdapter, so this end names the
            // instance that class publishes.
            out.push_back(new PairAssociation("CIM_Container", "QARN_PhysicalAdapter", "GroupComponent",
                                              AdapterTag(adapter).c_str(), "QARN_PhysicalPort", "PartComponent",
                                              port.GetId(), kBases));
        });
    return true;
}

}  // namespace

INVENTORY_COLLECTION(CIM_Container, Enumerate);

}  // namespace container
