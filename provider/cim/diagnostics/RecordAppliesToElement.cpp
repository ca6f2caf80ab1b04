// CIM_RecordAppliesToElement: a record to what it describes, the tested element and the test.
// Saved fields: element key, element class, record InstanceID, then the record kind.
#include "provider/core/collection_registry.h"
#include "provider/cim/diagnostics/diag_links.h"

namespace diag {
const LinkShape kRecordAppliesToElement{"CIM_RecordAppliesToElement",
                                        "CIM_RecordAppliesToElement.bin",
                                        3,
                                        {{"Antecedent", nullptr, -1, 2}, {"Dependent", nullptr, 1, 0}},
                                        {{2, RT_None}, {0, RT_None}},
                                        1,
                                  RT_Setting};
}  // namespace diag

namespace record_applies_to_element {
namespace {
class VyxCIMRecordAppliesToElements : public diag::RecordLinkCollection {
public:
    VyxCIMRecordAppliesToElements() : RecordLinkCollection(diag::kRecordAppliesToElement) {}
};
VYX_REGISTER_COLLECTION(CIM_RecordAppliesToElement, VyxCIMRecordAppliesToElements);
}  // namespace
}  // namespace record_applies_to_element
