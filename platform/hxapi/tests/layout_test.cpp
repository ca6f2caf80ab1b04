// The layout assertions live in hxapi.h and fail the build; this checks that C sees the same.
#include <gtest/gtest.h>

#include "hxapi.h"

extern "C" const size_t hx_c_record_sizes[];

TEST(LayoutTest, CAndCppAgreeOnRecordSizes) {
  const size_t cpp[] = {sizeof(HX_ADAPTER_INFO_EX), sizeof(HX_QARN_ADAPTER_INFO_EX),
                        sizeof(HX_LINK_STATUS_EX),  sizeof(HX_QARN_STATISTICS_EX),
                        sizeof(HX_FW_INFO),         sizeof(HX_FW_INFO_Q472),
                        sizeof(HX_FW_INFO_Q293),    sizeof(HX_SRIOV_VF_INFO),
                        sizeof(HX_NIC_PART_CFG),    sizeof(HX_NIV_CFG),
                        sizeof(HX_ASF_TABLE),       sizeof(HX_DCBX_PARAMS)};
  for (size_t i = 0; i < std::size(cpp); ++i) EXPECT_EQ(hx_c_record_sizes[i], cpp[i]) << i;
  EXPECT_EQ(hx_c_record_sizes[std::size(cpp)], 0u);
}
