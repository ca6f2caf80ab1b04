// CIM_ProductPhysicalComponent: each product and the physical package of its adapter.
#include "provider/cim/inventory/inventory_model.h"
#include "provider/cim/inventory/product_key.h"

namespace inventory {

// Id "A1", description "Adapter", manufacturer "Maker" and ASIC version "B0" give
// "A1:Adapter:Maker:B0". Colons inside a value are not escaped, so compare the key whole and do
// not split it.
QarnString ProductKey(const char* adapterId, const PHYSICAL_ADAPTER_R_INFO& info) {
    QarnString key;
    key.Format("%s:%s:%s:%s", adapterId, info.Description.c_str(), info.Manufacturer.c_str(), info.AsicVersion.c_str());
    return key;
}

void ForEachProduct(HxHost& host, const std::function<void(HxPhysicalAdapter&, const PHYSICAL_ADAPTER_R_INFO&)>& visit) {
    ForEachAdapter(host, [&](HxPhysicalAdapter& adapter) {
        PHYSICAL_ADAPTER_R_INFO info;
        // Both product enumerations pass through this test, so they select adapters by the same
        // rule. An adapter whose record cannot be read is skipped and the walk goes on.
        if (adapter.IsTalvenor() && adapter.GetPhyAdapterInfo(info) == 0) visit(adapter, info);
    });
}

}  // namespace inventory

namespace product_physical_component {
namespace {

bool Enumerate(std::vector<VyxCIMClassInstance*>& out) {
    static const inventory::BaseTable kBases{{"QARN_PhysicalAdapter", {"CIM_PhysicalPackage", "CIM_PhysicalElement"}}};
    VyxHostRef host = inventory::Host();
    if (host)
        inventory::ForEachProduct(*host.get(), [&](HxPhysicalAdapter& adapter, const PHYSICAL_ADAPTER_R_INFO& info) {
            // The two ends name one adapter differently: the product key starts with its id, the
            // package end uses AdapterTag.
            out.push_back(new inventory::PairAssociation(
                "CIM_ProductPhysicalComponent", "CIM_Product", "GroupComponent",
                inventory::ProductKey(adapter.GetId(), info).c_str(), "QARN_PhysicalAdapter", "PartComponent",
                inventory::AdapterTag(adapter).c_str(), kBases));
        });
    return true;
}

}  // namespace

INVENTORY_COLLECTION(CIM_ProductPhysicalComponent, Enumerate);

}  // namespace product_physical_component
