#pragma once
// A port's LLDP and DCBX settings as the embedded-instance texts that the port configuration
// service hands out ("QARN_PhysicalPortLLDPConfig", "QARN_PhysicalPortDCBXConfig") and takes back.
#include "provider/model/adapter/HxModelRecords.h"
#include "provider/core/support/QarnStringT.h"

namespace ethernet {

QarnStringT<char> GetLLDPConfigStr(const PHYSICAL_PORT_LLDP_CFG_PARAMS& config);
QarnStringT<char> GetDCBXConfigStr(const PHYSICAL_PORT_DCBX_CFG_PARAMS& config);

// Read a text into the record; true (and the record marked valid) when it was read in full and
// every value lies in its range: bytes up to 255, bandwidth shares up to 100 percent, priorities
// up to 7. A text with a document type is refused.
bool SetLLDPConfigParam(const QarnStringT<char>& text, PHYSICAL_PORT_LLDP_CFG_PARAMS& config);
bool SetDCBXConfigParam(const QarnStringT<char>& text, PHYSICAL_PORT_DCBX_CFG_PARAMS& config);

}  // namespace ethernet
