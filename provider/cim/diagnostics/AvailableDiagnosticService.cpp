// CIM_AvailableDiagnosticService: each test to the network controllers (PCI functions) it can test.
#include "provider/cim/diagnostics/diag_test.h"

namespace available_diagnostic_service {
namespace {

// Derives its associations from two other collections: the controllers' keys are read once, then
// each test is asked about each key, and a pair is made for every yes. With 3 tests and 2
// controllers, up to 6 associations result. Either collection may be absent; the list then stays
// empty and the enumeration still reports success. The collection class only hands this function
// to its base.
bool EnumerateAvailable(std::vector<VyxCIMClassInstance*>& out) {
    static const inventory::BaseTable kBases{
        {"CIM_DiagnosticTest", {"CIM_DiagnosticService"}},
        {"QARN_NetworkController",
         {"CIM_PCIDevice", "CIM_PCIController", "CIM_Controller", "CIM_LogicalDevice", "CIM_EnabledLogicalElement",
          "CIM_LogicalElement", "CIM_ManagedSystemElement", "CIM_ManagedElement"}}};
    std::vector<QarnString> controllers;
    if (VyxCIMClassInstances* c = diag::Collection("QARN_NetworkController")) c->GetInstanceKeys(controllers);
    VyxCIMClassInstances* tests = diag::Collection("CIM_DiagnosticTest");
    for (std::uint16_t i = 0; tests && i < tests->GetCount(); ++i) {
        // The reference holds the instance while the raw test pointer below is in use, so it has
        // to outlive the inner loop.
        InstanceRef inst(tests->GetInstance(i));
        auto* test = dynamic_cast<VyxCIMDiagTest*>(inst.get());
        if (!test) continue;
        for (const QarnString& controller : controllers)
            if (test->IsCompatibleToDevice(controller.c_str()))
                out.push_back(new inventory::PairAssociation(
                    "CIM_AvailableDiagnosticService", "CIM_DiagnosticTest", "ServiceProvided",
                    test->mstrTestName.c_str(), "QARN_NetworkController", "UserOfService", controller.c_str(), kBases));
    }
    return true;
}

class VyxCIMAvailableDiagServices : public diag::DerivedCollection {
public:
    VyxCIMAvailableDiagServices() : DerivedCollection("CIM_AvailableDiagnosticService", EnumerateAvailable) {}
};
VYX_REGISTER_COLLECTION(CIM_AvailableDiagnosticService, VyxCIMAvailableDiagServices);

}  // namespace
}  // namespace available_diagnostic_service
