/* The records as a C compiler lays them out: must match the C++ view byte for byte. */
#include "hxapi.h"

#define HX_SIZE(T) sizeof(T),
const size_t hx_c_record_sizes[] = {
    HX_SIZE(HX_ADAPTER_INFO_EX) HX_SIZE(HX_QARN_ADAPTER_INFO_EX) HX_SIZE(HX_LINK_STATUS_EX)
    HX_SIZE(HX_QARN_STATISTICS_EX) HX_SIZE(HX_FW_INFO) HX_SIZE(HX_FW_INFO_Q472)
    HX_SIZE(HX_FW_INFO_Q293) HX_SIZE(HX_SRIOV_VF_INFO) HX_SIZE(HX_NIC_PART_CFG)
    HX_SIZE(HX_NIV_CFG) HX_SIZE(HX_ASF_TABLE) HX_SIZE(HX_DCBX_PARAMS) 0};
