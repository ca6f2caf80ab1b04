// The PnP-id map rebuilt from the simulated library, including rebuilds that the library fails
// part of the way.
#include <algorithm>

#include "hxapi.h"
#include "provider/serviceapi/framework/pnp_handle_map.h"
#include "provider/serviceapi/tests/service_test_env.h"

namespace {

using namespace sapitest;

class PnpHandleMapTest : public ServiceTest {};

TEST_F(PnpHandleMapTest, RebuildsFollowTheLibrary) {
    const auto physical = gPnpHandleMap.GetAllPhyPnpIds();
    ASSERT_FALSE(physical.empty()) << "the host's creation filled the map";
    const QarnStringT<char> first = physical.front();
    const std::uint32_t firstHandle = gPnpHandleMap.GetHandleFromPnpId(first);
    ASSERT_NE(firstHandle, 0u);
    // A marker value, to show that a failed lookup leaves its output argument alone.
    QarnStringT<char> out("untouched");

    // With the count call failing, the rebuild must end with an empty map and not keep the entries
    // of the previous one. Lookups then answer handle 0 or code 2006.
    hxsim_script_answer("HxapiGetNumPhyNicEx", 0, 1, 5);
    gPnpHandleMap.ReInit();
    EXPECT_TRUE(gPnpHandleMap.GetAllPnpIds().empty());
    EXPECT_EQ(gPnpHandleMap.GetHandleFromPnpId(first), 0u);
    EXPECT_EQ(gPnpHandleMap.GetISCSIPnpId(first, out), 2006);
    EXPECT_EQ(out, "untouched");

    hxsim_script_answer("HxapiGetPhyNic", firstHandle, 1, 5);  // one function cannot be read
    gPnpHandleMap.ReInit();
    auto rebuilt = gPnpHandleMap.GetAllPhyPnpIds();
    // One unreadable function costs just its own entry; the rebuild goes on with the rest.
    EXPECT_EQ(rebuilt.size(), physical.size() - 1);
    EXPECT_EQ(std::find(rebuilt.begin(), rebuilt.end(), first), rebuilt.end());

    gPnpHandleMap.ReInit();
    // Compares whole lists, so after a clean rebuild the order has to be the same as well as the
    // ids.
    EXPECT_EQ(gPnpHandleMap.GetAllPhyPnpIds(), physical);
    EXPECT_EQ(gPnpHandleMap.GetHandleFromPnpId(first), firstHandle);
    EXPECT_EQ(gPnpHandleMap.GetHandleFromPnpId(QarnStringT<char>(std::string(first.c_str()) + " ")), 0u)
        << "lookups are exact";
}

TEST_F(PnpHandleMapTest, FunctionWhoseIdCannotBeFormedIsLeftOut) {
    // A request without "PhyPnpId" looks up the empty id and must reach the library as handle 0,
    // not as whichever function's service name could not be read during the rebuild.
    std::uint32_t handles[16] = {};
    std::uint32_t count = 0;
    ASSERT_EQ(HxapiGetNumPhyNicEx(&count), 0u);
    ASSERT_EQ(HxapiGetAllPhyNicHandles(handles, count), 0u);
    std::uint32_t iscsiHandle = 0;
    // Finds the first function of NIC type 4 or 5 that has an iSCSI companion. The ASSERT after
    // the loop keeps the test from passing without that case.
    for (std::uint32_t i = 0; i < count && iscsiHandle == 0; ++i) {
        HX_ADAPTER_INFO_EX r{};
        r.version = 11;
        ASSERT_EQ(HxapiGetPhyNic(handles[i], &r), 0u);
        if ((r.info.nic_type == 4 || r.info.nic_type == 5) && r.iscsi_handle != 0) iscsiHandle = r.iscsi_handle;
    }
    ASSERT_NE(iscsiHandle, 0u);
    const auto all = gPnpHandleMap.GetAllPnpIds();
    // Runs once with a physical function unnamed and once with an iSCSI companion unnamed. In both
    // rounds exactly one id must disappear, hence the size one below the full list.
    for (std::uint32_t unnamed : {handles[0], iscsiHandle}) {
        SCOPED_TRACE(unnamed);
        hxsim_script_answer("HxapiGetServiceName", unnamed, 1, 63);
        gPnpHandleMap.ReInit();
        const auto ids = gPnpHandleMap.GetAllPnpIds();
        EXPECT_EQ(ids.size(), all.size() - 1);
        EXPECT_EQ(std::count(ids.begin(), ids.end(), QarnStringT<char>("")), 0);
        EXPECT_EQ(gPnpHandleMap.GetHandleFromPnpId(""), 0u);
        const auto iscsi = gPnpHandleMap.GetISCSIPnpIds();
        EXPECT_EQ(std::count(iscsi.begin(), iscsi.end(), QarnStringT<char>("")), 0);
        // Functions without a companion make the lookup fail and are passed over. When it
        // succeeds, the id must not be empty, so a companion that lost its name has to be reported
        // as absent.
        for (const auto& physical : gPnpHandleMap.GetAllPhyPnpIds()) {
            QarnStringT<char> companion;
            if (gPnpHandleMap.GetISCSIPnpId(physical, companion) == 0) {
                EXPECT_FALSE(companion.IsEmpty()) << physical;
            }
        }
    }
    // A rebuild with no scripted failure brings back the full list, and leaves the global map
    // complete when the test ends.
    gPnpHandleMap.ReInit();
    EXPECT_EQ(gPnpHandleMap.GetAllPnpIds(), all);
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
    // An address no function has gives 0, the same "not found" answer as the PnP id lookups.
    EXPECT_EQ(gPnpHandleMap.GetNDISHandle("00:00:00:00:00:00"), 0u);
}

}  // namespace
