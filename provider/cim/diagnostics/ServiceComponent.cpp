// CIM_ServiceComponent: each package test to the single tests it contains.
#include "provider/cim/diagnostics/diag_test.h"

namespace service_component {
namespace {

// The single tests in the order a package lists its parts.
const unsigned g_vTestFlags[] = {0x4, 0x100, 0x1, 0x2, 0x8, 0x20, 0x40, 0x80};

// Reads the flags of each live package test and turns every listed bit into one pair. Flag 0x10 is
// not in g_vTestFlags, so a package that includes it gets no part for it.
bool EnumerateParts(std::vector<VyxCIMClassInstance*>& out) {
    static const inventory::BaseTable kBases{{"CIM_DiagnosticTest", {"CIM_DiagnosticService", "CIM_Service"}}};
    VyxCIMClassInstances* tests = diag::Collection("CIM_DiagnosticTest");
    // The null check sits in the loop condition, so a missing test collection gives an empty
    // result and not a failure.
    for (std::uint16_t i = 0; tests && i < tests->GetCount(); ++i) {
        InstanceRef inst(tests->GetInstance(i));
        auto* test = dynamic_cast<VyxCIMDiagTest*>(inst.get());
        // The cast gives null for an empty reference or another class; those are passed over
        // together with the single tests.
        if (!test || !test->mbIsPackage) continue;
        // Parts come out in table order, not by bit value: flags 0x5 give QARN:TestEEPROM (0x4)
        // first, then QARN:TestControlRegisters (0x1).
        const unsigned flags = test->GetTestFlags();
        for (unsigned d : g_vTestFlags)
            if ((d & flags) == d)
                out.push_back(new inventory::PairAssociation("CIM_ServiceComponent", "CIM_DiagnosticTest",
                                                             "GroupComponent", test->mstrTestName.c_str(),
                                                             "CIM_DiagnosticTest", "PartComponent",
                                                             GetNicTestNameFromFlag(d), kBases));
    }
    return true;
}

class VyxCIMServiceComponents : public diag::DerivedCollection {
public:
    VyxCIMServiceComponents() : DerivedCollection("CIM_ServiceComponent", EnumerateParts) {}
};
VYX_REGISTER_COLLECTION(CIM_ServiceComponent, VyxCIMServiceComponents);

}  // namespace
}  // namespace service_component
