// CIM_CorrespondingSettingsRecord: the setting record of a run to each later record of that run.
// Saved fields: setting record InstanceID, data record InstanceID, then the data record's kind.
#include "provider/core/collection_registry.h"
#include "provider/cim/diagnostics/diag_links.h"

namespace diag {
const LinkShape kCorrespondingSettingsRecord{
    "CIM_CorrespondingSettingsRecord",
    "CIM_CorrespondingSettingsRecord.bin",
    2,
    {{"SettingsRecord", "QARN_DiagnosticSettingRecord", 0, 0}, {"DataRecord", nullptr, -1, 1}},
    {{0, RT_Setting}, {1, RT_None}},
    2,
    RT_Service};
}  // namespace diag

namespace corresponding_settings_record {
namespace {
class VyxCIMCorrespondingSettingsRecs : public diag::RecordLinkCollection {
public:
    VyxCIMCorrespondingSettingsRecs() : RecordLinkCollection(diag::kCorrespondingSettingsRecord) {}
};
VYX_REGISTER_COLLECTION(CIM_CorrespondingSettingsRecord, VyxCIMCorrespondingSettingsRecs);
}  // namespace
}  // namespace corresponding_settings_record
