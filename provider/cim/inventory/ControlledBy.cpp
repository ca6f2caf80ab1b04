// CIM_ControlledBy: a port controller and each port it drives.
#include "provider/cim/inventory/inventory_model.h"

namespace controlled_by {
namespace {

using namespace inventory;

// Links port controllers to the ports they drive, one association per pair. Enumerate walks the
// functions, takes their device ids from DevicesOf and creates the pairs; when an instance is
// read, the class adds AccessState to what the association base fills in.
class VyxCIMControlledBy : public PairAssociation {
public:
    VyxCIMControlledBy(const char* controllerId, const char* portId, const char* portClass)
        : PairAssociation("CIM_ControlledBy", "QARN_PortController", "Antecedent", controllerId, portClass, "Dependent",
                          portId, Bases()) {}

    bool FillInstanceProperties(const char* ns, const char** props, CMPIInstance*& inst) override {
        // Names VyxCIMAssociation directly, so an override in PairAssociation would not run here.
        if (!VyxCIMAssociation::FillInstanceProperties(ns, props, inst)) return false;
        if (IsPropertyInFilter("AccessState", props))
            VyxCmpiProviderUtil::SetInstanceProperty(inst, "AccessState", std::uint16_t{1});
        return true;
    }

private:
    // Static because the result is passed to the base constructor, before this object's own part
    // exists.
    static const BaseTable& Bases() {
        static const BaseTable kBases{
            {"QARN_PortController", {"CIM_PortController", "CIM_Controller"}}, kEthernetPortBases, kFCPortBases};
        return kBases;
    }
};

bool Enumerate(std::vector<VyxCIMClassInstance*>& out) {
    VyxHostRef host = Host();
    if (host)
        ForEachFunction(*host.get(), true, [&](HxPhysicalAdapter&, HxPhysicalPort&, HxFunction& function) {
            const FunctionDevices d = DevicesOf(function);
            // Controller and port share one key here; only the class names tell the two ends
            // apart.
            if (!d.l2.IsEmpty()) out.push_back(new VyxCIMControlledBy(d.l2.c_str(), d.l2.c_str(), "QARN_EthernetPort"));
            // The iSCSI controller drives the same Ethernet port, so a function with both devices
            // yields two associations to one port.
            if (!d.iscsi.IsEmpty() && !d.l2.IsEmpty())
                out.push_back(new VyxCIMControlledBy(d.iscsi.c_str(), d.l2.c_str(), "QARN_EthernetPort"));
            for (const VNPortEnd& vn : d.vnPorts)
                out.push_back(new VyxCIMControlledBy(d.fcoe.c_str(), vn.id.c_str(), "QARN_FCPort"));
        });
    return true;
}

}  // namespace

INVENTORY_COLLECTION(CIM_ControlledBy, Enumerate);

}  // namespace controlled_by
