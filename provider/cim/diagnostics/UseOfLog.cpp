// CIM_UseOfLog: each test to its diagnostics log; derived from the tests at every enumeration.
#include "provider/cim/diagnostics/diag_common.h"

namespace use_of_log {
namespace {

// The log's key is the test name behind "QARN:DiagnosticsLog_". diag::FileRecord builds the log
// end of its links with the same prefix, so the two must change together.
bool EnumerateUses(std::vector<VyxCIMClassInstance*>& out) {
    // Being local, the table is filled at the first call, not during start-up, when
    // kTestAsServiceBases from another source file might not be constructed yet.
    static const inventory::BaseTable kBases{{"CIM_DiagnosticsLog", {"CIM_RecordLog", "CIM_Log"}},
                                             diag::kTestAsServiceBases};
    for (const QarnString& test : diag::TestKeys())
        out.push_back(new inventory::PairAssociation(
            "CIM_UseOfLog", "CIM_DiagnosticsLog", "Antecedent", diag::Prefixed("QARN:DiagnosticsLog_", test).c_str(),
            "CIM_DiagnosticTest", "Dependent", test.c_str(), kBases));
    return true;
}

class VyxCIMUseOfLogs : public diag::DerivedCollection {
public:
    VyxCIMUseOfLogs() : DerivedCollection("CIM_UseOfLog", EnumerateUses) {}
};
VYX_REGISTER_COLLECTION(CIM_UseOfLog, VyxCIMUseOfLogs);

}  // namespace
}  // namespace use_of_log
