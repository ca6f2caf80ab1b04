// CIM_DefaultSetting: each test to its default diagnostic setting.
#include "provider/cim/diagnostics/diag_common.h"

namespace default_setting {
namespace {

// Pairs each key from diag::TestKeys with that test's default setting. The setting's key is only
// built here, not looked up, so the prefix has to stay the same as the one under which
// QARN_DiagnosticSetting makes its defaults, or the association would lead to no instance.
bool EnumerateDefaults(std::vector<VyxCIMClassInstance*>& out) {
    static const inventory::BaseTable kBases{diag::kTestAsServiceBases,
                                             {"QARN_DiagnosticSetting", {"CIM_DiagnosticSetting", "CIM_Setting"}}};
    for (const QarnString& test : diag::TestKeys())
        out.push_back(new inventory::PairAssociation(
            "CIM_DefaultSetting", "CIM_DiagnosticTest", "Element", test.c_str(), "QARN_DiagnosticSetting", "Setting",
            diag::Prefixed("QARN:DefaultDiagnosticSetting_", test).c_str(), kBases));
    return true;
}

class VyxCIMDefaultSettings : public diag::DerivedCollection {
public:
    VyxCIMDefaultSettings() : DerivedCollection("CIM_DefaultSetting", EnumerateDefaults) {}
};
VYX_REGISTER_COLLECTION(CIM_DefaultSetting, VyxCIMDefaultSettings);

}  // namespace
}  // namespace default_setting
