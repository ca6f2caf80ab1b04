// CIM_LogicalPortGroup: the node of every FCoE VN port, keyed by the VN port id and named by its
// WWNN (two VN ports of one node share the name).
#include "provider/cim/storage/storage_view.h"

namespace storage {
namespace logical_port_group {
namespace {

class VyxCIMLogicalPortGroup : public ViewInstance {
public:
    explicit VyxCIMLogicalPortGroup(const char* portId) : ViewInstance("CIM_LogicalPortGroup", portId) {
        AddKey("InstanceID", mstrKey);
    }

    bool FillInstanceProperties(const char*, const char** props, CMPIInstance*& inst) override {
        FillInstanceKeys(inst);
        DeviceOwners o;
        VyxAutoRefCountObjPtr<HxVNPort> port;
        VNPORT_R_INFO vn;
        if (!FindVNPort(mstrKey.c_str(), o, port) || port->GetVNPortInfo(vn) != 0) return false;
        SetTexts(inst, props, {"Caption", "Description", "ElementName", "Name"}, WwnText(vn.Wwnn));
        return true;
    }
};

bool Enumerate(std::vector<VyxCIMClassInstance*>& out) {
    ForEachVNPort([&](HxFunction&, HxVNPort& port) { out.push_back(new VyxCIMLogicalPortGroup(port.GetId())); });
    return true;
}

}  // namespace
}  // namespace logical_port_group

}  // namespace storage

INVENTORY_COLLECTION(CIM_LogicalPortGroup, storage::logical_port_group::Enumerate);
