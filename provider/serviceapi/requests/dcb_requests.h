// DCBX and LLDP settings of a 10 Gbit/s converged port: the DCBX configuration with the DCB
// enable state kept in NVRAM, and the LLDP transmit parameters.
#pragma once

#include <string>

#include "provider/serviceapi/requests/passthru_requests.h"

QVU_PASSTHRU_REQUEST(GetDCBXParams, HX_DCBX_CFG_PARAMS mConfig{}; std::uint32_t mRetrieveMethod = 0;)
QVU_PASSTHRU_REQUEST(SetDCBXParams, int OverTheHeld(std::uint32_t handle); std::uint32_t mFlag = 0;
                     HX_DCBX_CFG_PARAMS mConfig{}; std::string mDocument;)
QVU_PASSTHRU_REQUEST(GetLLDPParams, HX_LLDP_CFG_PARAMS mConfig{};)
QVU_PASSTHRU_REQUEST(SetLLDPParams, HX_LLDP_CFG_PARAMS mConfig{};)

// The configuration that 129 answers when the adapter keeps none.
HX_DCBX_CFG_PARAMS DefaultDcbxConfig();
