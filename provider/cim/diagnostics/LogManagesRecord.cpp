// CIM_LogManagesRecord: a test's diagnostics log to each record written into it.
// Saved fields: log InstanceID, record InstanceID, then the record kind.
#include "provider/core/collection_registry.h"
#include "provider/cim/diagnostics/diag_links.h"

namespace diag {
const LinkShape kLogManagesRecord{"CIM_LogManagesRecord",
                                  "CIM_LogManagesRecord.bin",
                                  2,
                                  {{"Log", "CIM_DiagnosticsLog", 0, 0}, {"Record", nullptr, -1, 1}},
                                  {{1, RT_None}, {0, RT_None}},
                                  1,
                                  RT_Setting};
}  // namespace diag

namespace log_manages_record {
namespace {
class VyxCIMLogManagesRecords : public diag::RecordLinkCollection {
public:
    VyxCIMLogManagesRecords() : RecordLinkCollection(diag::kLogManagesRecord) {}
};
VYX_REGISTER_COLLECTION(CIM_LogManagesRecord, VyxCIMLogManagesRecords);
}  // namespace
}  // namespace log_manages_record
