// Which NICs the engine serves at all: the early chips and the models it was made for.
#include "ChipRows.h"
#include "EngineCommands.h"

namespace {
constexpr const char* kSupportedModels[] = {"Q194", "Q407", "Q268", "Q392", "Q148", "Q923",
                                            "Q269", "Q632", "Q839", "Q986", "Q314"};
constexpr uint32_t kLastEarlyChip = 0xC;
}  // namespace

bool FilterIsDeviceSupported(_HX_ADAPTER_INFO_EX& adapter) {
    const uint32_t code = adapter.upper_misc_host_ctrl_reg >> 12;
    if (code <= kLastEarlyChip) return true;
    for (const char* model : kSupportedModels) {
        const hxchip::ChipRow* row = hxchip::ChipRowByName(model);
        if (row && row->code == code) return true;
    }
    return false;
}
