// The PnP-id map rebuilt from the simulated library, including rebuilds that the library fails
// part of the way.
#include <algorithm>

#include "hxapi.h"
#include "pnp_handle_map.h"
#include "service_test_env.h"

namespace {

using namespace sapitest;

class PnpHandleMapTest : public ServiceTest {};

TEST_F(PnpHandleMapTest, RebuildsFollowTheLibrary) {
    const auto physical = gPnpHandleMap.GetAllPhyPnpIds();
    ASSERT_FALSE(physical.empty()) << "the host's creation filled the map";
    const QarnStringT<char> first = physical.front();
    const std::uint32_t firstHandle = gPnpHandleMap.GetHandleFromPnpId(first);
    ASSERT_NE(firstHandle, 0u);
    QarnStringT<char> out("untouched");

    hxsim_script_answer("HxapiGetNumPhyNicEx", 0, 1, 5);
    gPnpHandleMap.ReInit();
    EXPECT_TRUE(gPnpHandleMap.GetAllPnpIds().empty());
    EXPECT_EQ(gPnpHandleMap.GetHandleFromPnpId(first), 0u);
    EXPECT_EQ(gPnpHandleMap.GetISCSIPnpId(first, out), 2006);
    EXPECT_EQ(out, "untouched");

    hxsim_script_answer("HxapiGetPhyNic", firstHandle, 1, 5);  // one function cannot be read
    gPnpHandleMap.ReInit();
    auto rebuilt = gPnpHandleMap.GetAllPhyPnpIds();
    EXPECT_EQ(rebuilt.size(), physical.size() - 1);
    EXPECT_EQ(std::find(rebuilt.begin(), rebuilt.end(), first), rebuilt.end());

    gPnpHandleMap.ReInit();
    EXPECT_EQ(gPnpHandleMap.GetAllPhyPnpIds(), physical);
    EXPECT_EQ(gPnpHandleMap.GetHandleFromPnpId(first), firstHandle);
    EXPECT_EQ(gPnpHandleMap.GetHandleFromPnpId(QarnStringT<char>(std::string(first.c_str()) + " ")), 0u)
        << "lookups are exact";
}

TEST_F(PnpHandleMapTest, MacMapGivesTheFunctionHandle) {
    std::uint32_t handles[16] = {};
    std::uint32_t count = 0;
    ASSERT_EQ(HxapiGetNumPhyNicEx(&count), 0u);
    ASSERT_EQ(HxapiGetAllPhyNicHandles(handles, count), 0u);
    HX_ADAPTER_INFO_EX r{};
    r.version = 11;
    ASSERT_EQ(HxapiGetPhyNic(handles[0], &r), 0u);
    EXPECT_EQ(gPnpHandleMap.GetNDISHandle(r.info.permanent_mac_addr), r.info.handle);
    EXPECT_EQ(gPnpHandleMap.GetNDISHandle("00:00:00:00:00:00"), 0u);
}

}  // namespace
