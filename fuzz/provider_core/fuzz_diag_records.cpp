// Diagnostic records and their links come back from the persistence store, which anything may
// have written: every payload reader must refuse a short or odd payload, never read past it.
#include <cstdint>
#include <string>

#include "provider/cim/diagnostics/diag_records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    QarnString payload(std::string(reinterpret_cast<const char*>(data), size));
    {
        VyxCIMDiagSettingRecord setting;
        setting.Deserialize(&payload);
        VyxCIMDiagServiceRecord service;
        service.Deserialize(&payload);
        VyxCIMDiagCompletionRecord completion;
        completion.Deserialize(&payload);
        VyxCIMCableDiagCompletionRecord cable;
        cable.Deserialize(&payload);
    }
    for (const diag::LinkShape* shape :
         {&diag::kLogManagesRecord, &diag::kRecordAppliesToElement, &diag::kCorrespondingSettingsRecord}) {
        diag::VyxCIMRecordLink link(*shape, std::vector<QarnString>(shape->fieldCount), diag::RT_None);
        link.Deserialize(&payload);
    }
    return 0;
}
