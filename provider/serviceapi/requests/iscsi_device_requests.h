// Pass-through requests answered from a function's iSCSI offload device in the storage model:
// runtime addresses, device and session counters, and the iface files as general configuration.
#pragma once

#include <cstdint>
#include <vector>

#include "provider/serviceapi/structs/iscsi_general_cfg.h"
#include "provider/serviceapi/requests/passthru_requests.h"

QVU_PASSTHRU_REQUEST(HxapiGetISCSIRuntimeIP, std::vector<HX_ISCSI_IPV4_RT> mIPv4; std::vector<HX_ISCSI_IPV6_RT> mIPv6;)
QVU_PASSTHRU_REQUEST(HxapiGetISCSIRuntimeStatistics, HX_ISCSI_STATS mStats{};)

// The session records refer to their name copies, which the request owns until it ends.
class SessionNameRefs {
public:
    SessionNameRefs() = default;
    SessionNameRefs(const SessionNameRefs&) = delete;
    SessionNameRefs& operator=(const SessionNameRefs&) = delete;
    ~SessionNameRefs() { Clear(); }
    std::uint32_t Store(const char* text, std::size_t length);
    void Clear();

private:
    std::vector<std::uint32_t> mRefs;
};
QVU_PASSTHRU_REQUEST(HxapiGetISCSISessionStatistics, std::vector<HX_ISCSI_SESSION_STATS> mSessions; SessionNameRefs mNames;)
QVU_PASSTHRU_REQUEST(HxapiGetISCSIConfigExInfo, XML_ISCSI_GENERAL_CFG_EX_INFO mConfig;)
QVU_PASSTHRU_REQUEST(HxapiSetISCSIConfigExInfo, XML_ISCSI_GENERAL_CFG_EX_INFO mConfig;
                     std::map<QarnStringT<char>, std::uint32_t> mResults;)

// The entry checks of request 199: every entry asking for a change names a usable iface and
// carries texts without control characters, addresses that parse and a prefix of at most 128
// (or none). 0, or 2042.
int CheckIfaceEntries(const XML_ISCSI_GENERAL_CFG_EX_INFO& config);
