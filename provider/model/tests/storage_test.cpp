// The storage objects on their own: identifiers, lookups, lists that rebuild while a holder holds
// a child, and the LUNs of a session of the generated default host.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "provider/model/storage/HxISCSIDeviceImp.h"
#include "provider/model/storage/HxStorage.h"
#include "provider/core/support/QarnIpAddr.h"
#include "src/common/testing/sim_host.h"
#include "provider/model/storage/storage_children.h"

namespace {

// ASSERT macros return void and cannot be used in a helper with a result, so text that does not
// parse marks the test failed and the caller carries on with whatever v holds.
uint32_t V4(const char* text) {
    unsigned v = 0;
    EXPECT_TRUE(IPv4StrToNum(text, v));
    return v;
}

TEST(StorageIdsTest, IdentifiersOfSessionsLunsAndPortals) {
    struct SessionCase {
        uint64_t sid, sid2;
        const char* id;
    };
    // The second id goes first in lowercase hex and the session id follows in decimal: 0x1A and 3
    // give "1a-3". A second id of 0 drops its part and the dash, so 12 alone gives "12".
    for (const auto& c : {SessionCase{3, 0x1A, "1a-3"}, SessionCase{12, 0, "12"}}) {
        ISCSI_SESSION_ARGS a;
        a.SessionId = c.sid;
        a.SessionId2 = c.sid2;
        HxISCSISession s(a);
        EXPECT_STREQ(s.GetId(), c.id);
    }
    HCTL_INFO hctl;
    // The bit above the low 32 must show neither in the id nor in the unit number: 0x100000002
    // comes out as 2 in both.
    hctl.lun = 0x100000002ull;
    HxISCSILun lun("iqn.2001-05.com.example:t", hctl, {{7, 0}});
    EXPECT_STREQ(lun.GetId(), "iqn.2001-05.com.example:t_2");
    LUN_R_INFO info;
    EXPECT_EQ(lun.GetISCSILunInfo(info), 0);
    EXPECT_EQ(info.SCSIUnitNumber, 2u);
    EXPECT_EQ(info.Sessions.size(), 1u);
    // A failed refresh leaves the record readable, with a capacity of all ones. Callers have to
    // look at valid before they use the numbers.
    EXPECT_EQ(lun.refresh(0), 1);  // no generic node: not valid
    lun.GetISCSILunInfo(info);
    EXPECT_EQ(info.valid, 0u);
    EXPECT_EQ(info.DeviceType, 10u);
    EXPECT_EQ(info.Capacity, ~0ull);

    uint8_t v6[16];
    ASSERT_TRUE(IPv6StrToNum("fe80::1", v6));
    // A port that is not given still appears in the id, as 0, while the interface part appears
    // only when a name is passed. Lookups by id depend on this exact text.
    EXPECT_STREQ(HxPortal(V4("10.0.0.5"), 3260).GetId(), "10.0.0.5_3260");
    EXPECT_STREQ(HxPortal(V4("10.0.0.5")).GetId(), "10.0.0.5_0");
    EXPECT_STREQ(HxPortal(V4("10.0.0.5"), 3260, 0, "iface0").GetId(), "10.0.0.5_3260_iface0");
    EXPECT_STREQ(HxPortal(v6, 3260).GetId(), "fe80::1_3260");
    HxPortal v4portal(V4("10.0.0.5"), 3260);
    // The port is the same in both calls, so the address family alone has to make this one fail.
    EXPECT_FALSE(v4portal.IsMatch(v6, 3260));
    EXPECT_TRUE(v4portal.IsMatch(V4("10.0.0.5"), 3260));
    // Adding a name twice succeeds without storing it again, and names are compared with their
    // case: three adds leave "iqn.a" and "IQN.A".
    EXPECT_EQ(v4portal.AddTarget("iqn.a"), 0);
    EXPECT_EQ(v4portal.AddTarget("iqn.a"), 0);
    EXPECT_EQ(v4portal.AddTarget("IQN.A"), 0);
    EXPECT_EQ(v4portal.GetTargetsCount(), 2u);
}

TEST(StorageTargetTest, PortalsSessionsPersistentLoginsAndLookups) {
    HxISCSITarget t("iqn.2001-05.com.example:t", TARGET_STATIC);
    EXPECT_EQ(t.AddPortal("192.168.1.10", 3260), 0);
    // A portal is known by address and port together. The repeat returns 0 but adds nothing,
    // another port makes a new portal, and a host name is refused because the address must be
    // numeric, which leaves three.
    EXPECT_EQ(t.AddPortal("192.168.1.10", 3260), 0);
    EXPECT_EQ(t.AddPortal("192.168.1.10", 3261), 0);
    EXPECT_EQ(t.AddPortal("fe80::1", 3260), 0);
    EXPECT_EQ(t.AddPortal("storage.example", 3260), 1);
    EXPECT_EQ(t.GetPortalsCount(), 3u);
    VyxAutoRefCountObjPtr<HxPortal> p;
    EXPECT_EQ(t.GetPortal("192.168.1.10_3260", p), 0);
    // The list's own hold is not part of the count, so 1 means that p is the one holder.
    EXPECT_EQ(p->GetRefCount(), 1);
    EXPECT_EQ(t.GetPortal("192.168.1.10_3260", p), 0);  // already held: count unchanged
    EXPECT_EQ(p->GetRefCount(), 1);
    HxPortal* held = p.get();
    // Three portals have indexes 0 to 2, so 3 is the first one out of range. The failed lookup
    // must leave the holder with the portal it had.
    EXPECT_EQ(t.GetPortal(static_cast<unsigned short>(3), p), 1);
    EXPECT_EQ(p.get(), held);

    // A persistent login needs a numeric address too. The info read after the refusal shows that
    // the failed call did not mark the target as persistent.
    EXPECT_EQ(t.AddPersistency("iface0", "storage.example", 3260), 1);
    ISCSI_TARGET_R_INFO info;
    t.GetISCSITargetInfo(info);
    EXPECT_FALSE(info.Persistent);
    EXPECT_EQ(t.AddPersistency("iface0", "192.168.1.10", 3260), 0);
    t.GetISCSITargetInfo(info);
    EXPECT_TRUE(info.Persistent);
    EXPECT_EQ(info.AliasSet, 0u);

    t.AddSession(1, 0, true);
    t.AddSession(2, 0, false);
    t.AddSession(2, 0, true);  // updates the flag only
    EXPECT_EQ(t.GetISCSISessionsCount(), 2u);
    t.AddDiscoveryPortal("192.168.1.10_3260_iface0");
    // The nines show whether the counts are written: an unknown portal leaves them alone, a known
    // one fills in what remains, here no discovery portal and two sessions.
    uint32_t portals = 9, sessions = 9;
    EXPECT_EQ(t.RemoveDiscoveryPortal("none", portals, sessions), 1);
    EXPECT_EQ(portals, 9u);
    EXPECT_EQ(t.RemoveDiscoveryPortal("192.168.1.10_3260_iface0", portals, sessions), 0);
    EXPECT_EQ(portals, 0u);
    EXPECT_EQ(sessions, 2u);
}

// The counter lives outside the object, because a test cannot ask a freed child whether it is
// gone.
struct Counted : HxQarnObj {
    explicit Counted(int* deaths) : HxQarnObj(new HxQarnObjImp(this)), mDeaths(deaths) {}
    ~Counted() override { ++*mDeaths; }
    const char* GetId() { return "c"; }
    int* mDeaths;
};

TEST(StorageChildrenTest, ARebuildNeverFreesAHeldChild) {
    int deaths = 0;
    // The holder is declared outside the block of the list, so the hold does not depend on the
    // list's lifetime.
    VyxAutoRefCountObjPtr<Counted> holder;
    {
        StorageChildren<Counted> list;
        list.Add(new Counted(&deaths));
        list.Add(new Counted(&deaths));
        ASSERT_EQ(list.At(0, holder), 0);
        list.Clear();
        EXPECT_EQ(deaths, 1);  // the free one only
        EXPECT_STREQ(holder->GetId(), "c");
        holder = nullptr;
        list.Add(new Counted(&deaths));  // the next change frees what nobody holds any more
        EXPECT_EQ(deaths, 2);
    }
    // The third child was added after the rebuild and held by nobody; the list frees it when it
    // goes out of scope.
    EXPECT_EQ(deaths, 3);
}

// A LUN held by one thread while another rebuilds its target's LUN list: the held LUN stays
// readable (the sanitizer tree catches a use after free).
TEST(StorageTargetTest, HeldLunSurvivesRebuildsOnAnotherThread) {
    // Both variables are set before the second thread starts and removed after it is joined, since
    // changing the environment while another thread reads it is a data race.
    setenv("QVU_SYSROOT", qvutest::ReadOnlyHost("default").root().c_str(), 1);
    setenv("QVU_SIM_BIN", qvutest::SimBinDirs().c_str(), 1);
    HxISCSITarget target("iqn.2001-05.com.example:storage.array1", TARGET_SEND_TARGETS);
    target.AddSession(1, 0, true);
    ASSERT_EQ(target.EnumLuns(), 0);
    ASSERT_EQ(target.GetISCSILunCountNoRescan(), 2u);
    VyxAutoRefCountObjPtr<HxISCSILun> lun;
    ASSERT_EQ(target.GetLun(static_cast<unsigned short>(0), lun), 0);
    std::atomic<bool> done{false};
    std::thread rebuild([&] {
        for (int i = 0; i < 3; ++i) target.EnumLuns();
        done = true;
    });
    unsigned reads = 0;
    // The second condition gives at least one read even when the rebuilds finish before this loop
    // begins.
    while (!done || reads == 0) {
        LUN_R_INFO info;
        ASSERT_EQ(lun->GetISCSILunInfo(info), 0);
        EXPECT_STREQ(info.VendorID.c_str(), "EXAMPLE");
        EXPECT_EQ(info.valid, 1u);
        ++reads;
    }
    rebuild.join();
    EXPECT_EQ(target.GetISCSILunCountNoRescan(), 2u);
    unsetenv("QVU_SIM_BIN");
    unsetenv("QVU_SYSROOT");
}


TEST(StorageIfaceMasksTest, MasksAndPrefixLengths) {
    struct MaskCase {
        const char* mask;
        bool valid;
        int prefix;
    } masks[] = {{"255.255.255.0", true, 24},   {"255.255.255.254", true, 31}, {"255.255.0.255", false, 0},
                 {"255.255.255.192", true, 26}, {"0.0.0.0", true, 0},          {"ffff:ffff::", true, 32},
                 {"255.254.255.0", false, 0},   {"not a mask", false, 0}};
    for (const auto& c : masks) {
        int prefix = -7;
        EXPECT_EQ(HxISCSIDeviceImp::SubnetMaskToPrefixlen(c.mask, prefix), c.valid) << c.mask;
        EXPECT_EQ(prefix, c.prefix) << c.mask;
    }
    struct PrefixCase {
        int prefix;
        bool ipv4;
        const char* mask;
    } prefixes[] = {{20, true, "255.255.240.0"}, {0, true, ""},         {0, false, ""},
                    {40, true, "255.255.255.255"}, {-1, true, "0.0.0.0"}, {64, false, "ffff:ffff:ffff:ffff::"}};
    // A prefix of 20 fills two bytes and four bits of the third, hence 240. For IPv4, 40 is held
    // to 32 bits and -1 gives the zero mask, yet 0 gives empty text for both families.
    for (const auto& c : prefixes)
        EXPECT_EQ(HxISCSIDeviceImp::PrefixlenToSubnetMask(c.prefix, c.ipv4), c.mask) << c.prefix;
}

}  // namespace
