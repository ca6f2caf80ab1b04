// LLDP and DCBX settings arrive as embedded instances in SetLLDPConfig and SetDCBXConfig: read
// each text as both kinds, as the port configuration service does, and write back what was read.
#include <cstdint>
#include <string>

#include "provider/cim/ethernet/port_config_texts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const QarnStringT<char> text(std::string(reinterpret_cast<const char*>(data), size));
    PHYSICAL_PORT_DCBX_CFG_PARAMS dcbx;
    if (ethernet::SetDCBXConfigParam(text, dcbx)) ethernet::GetDCBXConfigStr(dcbx);
    PHYSICAL_PORT_LLDP_CFG_PARAMS lldp;
    if (ethernet::SetLLDPConfigParam(text, lldp)) ethernet::GetLLDPConfigStr(lldp);
    return 0;
}
