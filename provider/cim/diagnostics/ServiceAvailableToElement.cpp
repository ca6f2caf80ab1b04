// CIM_ServiceAvailableToElement: each test's help service to the test it documents.
#include "provider/cim/diagnostics/diag_common.h"

namespace service_available_to_element {
namespace {

// Both ends are made from the test name alone: "QARN:TestLEDs" is paired with
// "QARN:HelpService_QARN:TestLEDs". The help service itself is not looked up, so its key has to be
// built with this same prefix wherever it is made.
bool EnumerateHelp(std::vector<VyxCIMClassInstance*>& out) {
    // Built once, at the first enumeration, and passed to each pair made here.
    static const inventory::BaseTable kBases{
        {"CIM_HelpService", {"CIM_Service"}},
        {"CIM_DiagnosticTest",
         {"CIM_DiagnosticService", "CIM_Service", "CIM_EnabledLogicalElement", "CIM_LogicalElement",
          "CIM_ManagedSystemElement", "CIM_ManagedElement"}}};
    // TestKeys is empty when there is no test collection, so the enumeration then succeeds with no
    // pairs.
    for (const QarnString& test : diag::TestKeys())
        out.push_back(new inventory::PairAssociation(
            "CIM_ServiceAvailableToElement", "CIM_HelpService", "ServiceProvided",
            diag::Prefixed("QARN:HelpService_", test).c_str(), "CIM_DiagnosticTest", "UserOfService", test.c_str(), kBases));
    return true;
}

class VyxCIMServiceAvailToElements : public diag::DerivedCollection {
public:
    VyxCIMServiceAvailToElements() : DerivedCollection("CIM_ServiceAvailableToElement", EnumerateHelp) {}
};
VYX_REGISTER_COLLECTION(CIM_ServiceAvailableToElement, VyxCIMServiceAvailToElements);

}  // namespace
}  // namespace service_available_to_element
