/*
 * Runs the adapter model on simulated hosts described by short XML texts and checks how library
 * handles become adapters, ports and functions, and what these answer. A test first builds a
 * SimHost, then usually takes the host object from GetHxHost and walks down through
 * reference-counted holders. Answers and sizes scripted into the simulator force busy and error
 * paths, and its call log shows how often the library was asked. Scripts therefore come after the
 * host is loaded, and the log is cleared right before the step being counted.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "provider/model/adapter/HxFunction.h"
#include "provider/model/adapter/HxFunctionImp.h"
#include "provider/model/adapter/HxHost.h"
#include "provider/model/mgmt/HxMgmtApi.h"
#include "provider/model/adapter/HxNdisDevice.h"
#include "provider/model/adapter/HxPhysicalAdapter.h"
#include "provider/model/adapter/HxPhysicalPort.h"
#include "provider/model/storage/HxStorage.h"
#include "provider/model/tests/small_host.h"

namespace {

// Library record names for Set, which overrides one field of such a record in a function's XML.
const char* const kAIX = "HX_ADAPTER_INFO_EX";
const char* const kQX = "HX_QARN_ADAPTER_INFO_EX";

// Adapters -> ports -> function ids, as the model groups them.
using Layout = std::vector<std::pair<std::string, std::vector<std::vector<std::string>>>>;

// Walks the tree by position, not by id, so the result also fixes the order of adapters, ports and
// functions.
Layout Describe(HxHost& host) {
    Layout layout;
    for (unsigned short a = 0; a < host.GetPhyAdaptersCount(); ++a) {
        VyxAutoRefCountObjPtr<HxPhysicalAdapter> adapter;
        EXPECT_EQ(host.GetPhyAdapter(a, adapter), 0);
        std::vector<std::vector<std::string>> ports;
        for (unsigned short p = 0; p < adapter->GetPhyPortsCount(); ++p) {
            VyxAutoRefCountObjPtr<HxPhysicalPort> port;
            EXPECT_EQ(adapter->GetPhyPort(p, port), 0);
            // The port's own id leads the list and its function ids follow, so an expected port
            // reads {"2#0#0", "2:0:0:vyx1nd"}.
            std::vector<std::string> functions = {port->GetId()};
            for (unsigned short f = 0; f < port->GetFunctionCount(); ++f) {
                VyxAutoRefCountObjPtr<HxFunction> function;
                EXPECT_EQ(port->GetFunction(f, function), 0);
                functions.push_back(function->GetId());
            }
            ports.push_back(functions);
        }
        layout.push_back({adapter->GetId(), ports});
    }
    return layout;
}

// The first function of the first port of the first adapter, or an empty holder.
VyxAutoRefCountObjPtr<HxFunction> FirstFunction(HxHost& host) {
    VyxAutoRefCountObjPtr<HxPhysicalAdapter> adapter;
    VyxAutoRefCountObjPtr<HxPhysicalPort> port;
    VyxAutoRefCountObjPtr<HxFunction> function;
    // The cast is needed because a plain 0 could also be a null id for the text overload. Each
    // step runs only if the one before succeeded; otherwise the holder returned stays empty, which
    // callers have to check before use.
    if (host.GetPhyAdapter(static_cast<unsigned short>(0), adapter) == 0 &&
        adapter->GetPhyPort(static_cast<unsigned short>(0), port) == 0)
        port->GetFunction(static_cast<unsigned short>(0), function);
    return function;
}

struct GroupingCase {
    const char* name;
    std::string xml;
    Layout expected;
};

class GroupingTest : public ::testing::TestWithParam<GroupingCase> {};

TEST_P(GroupingTest, GroupsHandlesIntoAdaptersAndPorts) {
    // The simulated host has to be in place before GetHxHost, which reads the adapters from it,
    // and has to stay until the end of the test.
    SimHost sim(GetParam().xml);
    ASSERT_TRUE(sim.Loaded()) << sim.Error();
    auto host = GetHxHost();
    ASSERT_TRUE(host);
    EXPECT_EQ(Describe(*host), GetParam().expected);
}

// Functions 0 and 2 share the first physical port, 1 and 3 the second. The expected ids keep that
// split and not the plain order of function numbers.
const std::string kType5FourFunctions = Adapter(
    "nicType=\"5\" bus=\"4\" device=\"0\" deviceId=\"0x2721\"",
    Port(Function(0) + Function(2)) + Port(Function(1) + Function(3)));

// The record claims one physical port and the XML puts both functions on one, yet two ports of one
// function are expected. For this chip the port count comes from its two handles and the record's
// figure is passed over.
const std::string kType5OldChip = Adapter(
    "nicType=\"5\" bus=\"6\" device=\"0\" deviceId=\"0x264E\"",
    Port(Function(0, Set(kAIX, "chip_rev_id", "0x264E000") + Set(kQX, "uMaxPhyPorts", "1")) +
         Function(1, Set(kAIX, "chip_rev_id", "0x264E000") + Set(kQX, "uMaxPhyPorts", "1"))));

// Ids grow with depth: bus#device for the adapter, one more number for the port. They sort as
// text, so bus 10 comes before bus 2. A device number of 0xFFFFFFFF, printed as 4294967295, means
// there is no usable location, and adapter and port then both take the function's id.
INSTANTIATE_TEST_SUITE_P(
    Hosts, GroupingTest,
    ::testing::Values(
        GroupingCase{"type2_one_port_per_function",
                     Host(Adapter("nicType=\"2\" bus=\"2\" device=\"0\"", Port(Function(0)) + Port(Function(1)))),
                     {{"2#0", {{"2#0#0", "2:0:0:vyx1nd"}, {"2#0#1", "2:0:1:vyx1nd"}}}}},
        GroupingCase{"type5_split_by_physical_ports", Host(kType5FourFunctions),
                     {{"4#0",
                       {{"4#0#0", "4:0:0:vyx2nd", "4:0:2:vyx2nd"}, {"4#0#1", "4:0:1:vyx2nd", "4:0:3:vyx2nd"}}}}},
        GroupingCase{"type5_listed_chip_uses_handle_count", Host(kType5OldChip),
                     {{"6#0", {{"6#0#0", "6:0:0:vyx2nd"}, {"6#0#1", "6:0:1:vyx2nd"}}}}},
        GroupingCase{"bus_order_is_text_order",
                     Host(Adapter("nicType=\"2\" bus=\"2\" device=\"0\"", Port(Function(0))) +
                          Adapter("nicType=\"2\" bus=\"10\" device=\"0\"", Port(Function(0)))),
                     {{"10#0", {{"10#0#0", "10:0:0:vyx1nd"}}}, {"2#0", {{"2#0#0", "2:0:0:vyx1nd"}}}}},
        GroupingCase{"no_pci_location",
                     Host(Adapter("nicType=\"2\" bus=\"3\" device=\"0\"",
                                  Port(Function(0, Set(kAIX, "device_no", "0xFFFFFFFF"))))),
                     {{"3:4294967295:0:vyx1nd", {{"3:4294967295:0:vyx1nd", "3:4294967295:0:vyx1nd"}}}}},
        GroupingCase{"no_adapters", Host(""), {}}),
    [](const ::testing::TestParamInfo<GroupingCase>& info) { return std::string(info.param.name); });

struct VersionCase {
    const char* version;
    int refresh;
    unsigned adapters;
};

class VersionGateTest : public ::testing::TestWithParam<VersionCase> {};

// Counts calls of a hook that takes no captures, hence a variable at namespace scope.
unsigned g_mapRebuilds = 0;

TEST_P(VersionGateTest, UsesOnlyNewerLibraries) {
    SimHost sim(Host(Adapter("nicType=\"2\" bus=\"2\" device=\"0\"", Port(Function(0))), GetParam().version));
    ASSERT_TRUE(sim.Loaded()) << sim.Error();
    g_mapRebuilds = 0;
    // Set before GetHxHost, because creating the host already rebuilds the map and those calls
    // belong to the count.
    g_pfnPnpHandleMapReInit = [] { ++g_mapRebuilds; };
    auto host = GetHxHost();
    EXPECT_EQ(host->GetPhyAdaptersCount(), GetParam().adapters);
    EXPECT_EQ(host->refresh(0xFFFFFFFF), GetParam().refresh);
    // The handle map is rebuilt at creation and at every refresh of a usable library only.
    EXPECT_EQ(g_mapRebuilds, GetParam().refresh == 0 ? 3u : 0u);
    // The hook is global, so it is taken out again before other tests run.
    g_pfnPnpHandleMapReInit = nullptr;
}

// 6.23.6 is the lowest version accepted here and 6.23.5 is refused with 58. For 7.0.0 the major
// number decides alone: its 0 for the minor must not be held against the 23.
INSTANTIATE_TEST_SUITE_P(Versions, VersionGateTest,
                         ::testing::Values(VersionCase{"6.23.5", 58, 0}, VersionCase{"6.22.9", 58, 0},
                                           VersionCase{"6.23.6", 0, 1}, VersionCase{"6.24.0", 0, 1},
                                           VersionCase{"7.0.0", 0, 1}));

// The default host's converged adapter: every lookup below it finds it.
TEST(Model, TransitiveLookupAndReferences) {
    SimHost sim(Host(Adapter("nicType=\"2\" bus=\"2\" device=\"0\"", Port(Function(0))) +
                     Adapter("nicType=\"5\" bus=\"5\" device=\"0\" deviceId=\"0x2721\"",
                             Port(Function(0, "", "<iscsi mac=\"02:A7:C3:5A:31:11\" host=\"host5\"/>"
                                                  "<fcoe mac=\"02:A7:C3:5A:31:12\" host=\"host6\" wwpn=\"20:00:02:A7:C3:5A:31:12\" "
                                                  "wwnn=\"10:00:02:A7:C3:5A:31:12\"/>")))));
    ASSERT_TRUE(sim.Loaded()) << sim.Error();
    auto host = GetHxHost();
    ASSERT_EQ(host->GetPhyAdaptersCount(), 2u);
    // One holder, one reference: the function that hands out the host keeps no counted reference
    // of its own.
    EXPECT_EQ(host->GetRefCount(), 1);
    {
        // A second call gives the same object and counts one reference more, which the end of this
        // block gives back.
        auto again = GetHxHost();
        EXPECT_EQ(again.get(), host.get());
        EXPECT_EQ(host->GetRefCount(), 2);
    }
    EXPECT_EQ(host->GetRefCount(), 1);

    VyxAutoRefCountObjPtr<HxPhysicalAdapter> adapter;
    // A port's id is enough to find the adapter above it.
    ASSERT_EQ(host->GetPhyAdapter("5#0#0", adapter), 0);
    EXPECT_STREQ(adapter->GetId(), "5#0");
    VyxAutoRefCountObjPtr<HxPhysicalPort> port;
    ASSERT_EQ(adapter->GetPhyPort(static_cast<unsigned short>(0), port), 0);
    VyxAutoRefCountObjPtr<HxFunction> function;
    ASSERT_EQ(port->GetFunction(static_cast<unsigned short>(0), function), 0);
    VyxAutoRefCountObjPtr<HxISCSIDevice> iscsi;
    VyxAutoRefCountObjPtr<HxFCoEDevice> fcoe;
    VyxAutoRefCountObjPtr<HxNdisDevice> l2;
    ASSERT_EQ(function->GetISCSIDevice(iscsi), 0);
    ASSERT_EQ(function->GetFCoEDevice(fcoe), 0);
    ASSERT_EQ(function->GetNdisDevice(l2), 0);
    // The network device goes by the function's id, while the iSCSI device has its own, so the two
    // can be told apart in a lookup.
    EXPECT_STREQ(l2->GetId(), function->GetId());
    EXPECT_STREQ(iscsi->GetMac(), "02:A7:C3:5A:31:11");
    // The FCoE address comes back as bare digits, whereas the iSCSI one keeps the colons it had in
    // the XML.
    EXPECT_STREQ(fcoe->GetMac(), "02A7C35A3112");
    EXPECT_STRNE(iscsi->GetId(), function->GetId());

    // An id from any of these levels, adapter, port, function or storage device, must lead to the
    // same adapter object and not to an equal copy.
    for (const char* id : {"5#0", "5#0#0", function->GetId(), iscsi->GetId(), fcoe->GetId()}) {
        VyxAutoRefCountObjPtr<HxPhysicalAdapter> found;
        EXPECT_EQ(host->GetPhyAdapter(id, found), 0) << id;
        EXPECT_EQ(found.get(), adapter.get()) << id;
    }
    VyxAutoRefCountObjPtr<HxPhysicalAdapter> same = adapter;
    // Taken once same already holds the adapter, so the comparisons below expect this exact
    // number.
    const int count = adapter->GetRefCount();
    // A failed lookup leaves the caller's holder alone: it still points to the old adapter and the
    // count has not moved.
    EXPECT_EQ(host->GetPhyAdapter("no-such-id", same), 1);
    EXPECT_EQ(same.get(), adapter.get());
    EXPECT_EQ(adapter->GetRefCount(), count);
    same = adapter.get();  // the same object again: no change
    EXPECT_EQ(adapter->GetRefCount(), count);
    // Two adapters have the positions 0 and 1, so 2 is the first one out of range.
    EXPECT_EQ(host->GetPhyAdapter(static_cast<unsigned short>(2), same), 1);

    VyxAutoRefCountObjPtr<HxPhysicalAdapter> byMac;
    // What is passed is a function's id, and the lookup accepts it.
    EXPECT_EQ(host->GetPhyAdapterFromMACAddress(function->GetId(), byMac), 0);
    EXPECT_EQ(byMac.get(), adapter.get());

    QarnStringT<char> os;
    host->getOSVersion(os);
    EXPECT_STREQ(os.c_str(), "6.4");
    // No management device was found on this host, so its id is empty and GetMgmtApi answers 1.
    EXPECT_STREQ(host->GetMgmtDevId().c_str(), "");
    VyxAutoRefCountObjPtr<HxMgmtApi> mgmt;
    EXPECT_EQ(host->GetMgmtApi(mgmt), 1);
}

// A facade whose implementation object is gone answers its kind's missing value.
template <typename Facade>
struct Hollow : Facade {
    // The pointer is set to null after the delete, since the facade's methods test it and would
    // otherwise use freed memory. The this-> is required because the base class depends on the
    // template parameter.
    Hollow() {
        delete this->mpObjImp;
        this->mpObjImp = nullptr;
    }
};

// The missing value depends on what a method returns: 6 from refresh, InitDiag and FwUpg, 1 from
// the tests that report failure, 0 for counts, and an empty text, not null, for ids, so callers
// can print them unchecked.
TEST(Model, MissingImplementationAnswers) {
    Hollow<HxFunction> f;
    EXPECT_EQ(f.refresh(0xFFFFFFFF), 6);
    EXPECT_EQ(f.AddRef(), 0);
    EXPECT_EQ(f.Release(), 0);
    EXPECT_EQ(f.GetRefCount(), 0);
    EXPECT_EQ(f.GetParent(), nullptr);
    EXPECT_STREQ(f.GetId(), "");
    // Type 3 is the one the tables below use for hardware that is not supported, so an empty
    // facade is treated like a foreign adapter.
    EXPECT_EQ(f.NicType(), 3u);
    EXPECT_EQ(f.InitDiag(), 6);
    EXPECT_EQ(f.TestCPU(), 1u);
    EXPECT_EQ(f.SuspendDriver(true), 1u);
    EXPECT_EQ(f.GetTestFlags(), 0);
    EXPECT_FALSE(f.IsChildDevice("x"));
    unsigned code = 0;
    EXPECT_EQ(f.FwUpg(false, false, "", "", "", code), 6);

    Hollow<HxPhysicalAdapter> a;
    EXPECT_EQ(a.NicType(), 3u);
    EXPECT_EQ(a.GetPhyPortsCount(), 0u);
    EXPECT_STREQ(a.GetBackupMACAddress(), "");
    EXPECT_FALSE(a.IsTalvenor());
    Hollow<HxPhysicalPort> p;
    XRB_BOOT_CFG_INFO cfg;
    EXPECT_EQ(p.GetBootCfgInfo(cfg), 6);
    EXPECT_EQ(p.GetFunctionCount(), 0u);
    Hollow<HxHost> h;
    EXPECT_EQ(h.refresh(1), 6);
    EXPECT_EQ(h.GetPhyAdaptersCount(), 0u);

    // Here an implementation object exists but has no parent and nothing of its own to refresh, so
    // it answers 1 and not the 6 of a missing one.
    HxQarnObjImp base(nullptr);
    EXPECT_EQ(base.refresh(0), 1);
    EXPECT_EQ(base.refresh(0xFFFFFFFF), 1);
}

struct TestFlagsCase {
    const char* name;
    std::string adapter;
    unsigned flags;
    int initDiag;
};

class SelfTestFlagsTest : public ::testing::TestWithParam<TestFlagsCase> {};

TEST_P(SelfTestFlagsTest, FollowTheHardware) {
    SimHost sim(Host(GetParam().adapter));
    ASSERT_TRUE(sim.Loaded()) << sim.Error();
    auto host = GetHxHost();
    VyxAutoRefCountObjPtr<HxFunction> function = FirstFunction(*host);
    ASSERT_TRUE(function);
    EXPECT_EQ(function->GetTestFlags(), GetParam().flags);
    // One bit stands for one test: 0x124 has bits 2, 5 and 8 set, which makes three tests.
    EXPECT_EQ(function->GetTestCount(), __builtin_popcount(GetParam().flags));
    EXPECT_EQ(function->InitDiag(), GetParam().initDiag);
}

// A partitioned function gets fewer tests than one that owns its port: 0x124 against 0x1ED, which
// adds bits 0, 3, 6 and 7. iSCSI boot cuts a type 2 function down to bits 2 and 8. The foreign
// type has no tests, and InitDiag refuses it.
INSTANTIATE_TEST_SUITE_P(
    Hardware, SelfTestFlagsTest,
    ::testing::Values(
        TestFlagsCase{"type5_partitioned",
                      Adapter("nicType=\"5\" bus=\"5\" device=\"0\"",
                              Port(Function(0, Set(kQX, "mf_mode", "1")))),
                      0x124, 0},
        TestFlagsCase{"type5_whole_port",
                      Adapter("nicType=\"5\" bus=\"5\" device=\"0\"",
                              Port(Function(0, Set(kQX, "mf_mode", "0") + Set(kAIX, "media_type", "0")))),
                      0x1ED, 0},
        TestFlagsCase{"type2_iscsi_boot",
                      Adapter("nicType=\"2\" bus=\"2\" device=\"0\"",
                              Port(Function(0, Set(kQX, "SupportedFlags", "8") + Set(kAIX, "media_type", "0")))),
                      0x104, 0},
        TestFlagsCase{"type2_serdes",
                      Adapter("nicType=\"2\" bus=\"2\" device=\"0\"",
                              Port(Function(0, Set(kAIX, "media_type", "4") + Set(kAIX, "chip_rev_id", "0x1000")))),
                      0x16D, 0},
        TestFlagsCase{"type3_not_ours", Adapter("nicType=\"3\" bus=\"2\" device=\"0\"", Port(Function(0))), 0, 1}),
    [](const ::testing::TestParamInfo<TestFlagsCase>& info) { return std::string(info.param.name); });

// busyTimes answers with code are scripted first; calls is the number of library calls that
// InitDiag may then make.
struct DiagCase {
    const char* name;
    unsigned busyTimes;
    unsigned code;
    int result;
    unsigned calls;
};

class DiagRetryTest : public ::testing::TestWithParam<DiagCase> {};

TEST_P(DiagRetryTest, RetriesBusyOnly) {
    SimHost sim(Host(Adapter("nicType=\"4\" bus=\"3\" device=\"0\"", Port(Function(0)))));
    ASSERT_TRUE(sim.Loaded()) << sim.Error();
    auto host = GetHxHost();
    VyxAutoRefCountObjPtr<HxFunction> function = FirstFunction(*host);
    ASSERT_TRUE(function);
    hxsim_script_answer("HxapiInitDiag", 0, GetParam().busyTimes, GetParam().code);
    // Cleared so that only the calls made by the InitDiag below are counted.
    hxsim_log_clear();
    EXPECT_EQ(function->InitDiag(), GetParam().result);
    EXPECT_EQ(SimHost::Calls("HxapiInitDiag"), GetParam().calls);
    // Diagnostic mode is entered only on success; a function that gave up must not be left marked
    // as being in it.
    EXPECT_EQ(function->IsInDiag(), GetParam().result == 0);
    unsigned code = 0;
    // The upgrade is refused with code 8 as long as the mode lasts, so the check has to come
    // before UnInitDiag ends it.
    if (GetParam().result == 0) {
        EXPECT_EQ(function->FwUpg(false, false, "-bc", "fw\\image.bin", "", code), 1);
        EXPECT_EQ(code, 8u) << "no upgrade while in diagnostic mode";
        EXPECT_EQ(function->UnInitDiag(), 0);
        EXPECT_FALSE(function->IsInDiag());
    }
}

// Five attempts are the limit. Four busy answers leave the fifth to succeed, while five use them
// all up. Code 53 is not a busy answer here, so the first one ends the attempt although two more
// are scripted.
INSTANTIATE_TEST_SUITE_P(Scripts, DiagRetryTest,
                         ::testing::Values(DiagCase{"free", 0, 0, 0, 1}, DiagCase{"busy_4", 4, 63, 0, 5},
                                           DiagCase{"busy_5", 5, 63, 1, 5}, DiagCase{"other_error", 3, 53, 1, 1}),
                         [](const ::testing::TestParamInfo<DiagCase>& info) { return std::string(info.param.name); });

// A self test holds the build of the adapter tree it found its function in: a rebuild beside it
// publishes a new build at once, the held one stays whole (its function still answers) until the
// holder lets go and a later rebuild frees it, and the new build's function shows the test going
// on (a state of the hardware, not of one build). Run under ASan, a freed object read here shows.
TEST(Model, AHeldBuildOutlivesTheRebuildsBesideIt) {
    SimHost sim(Host(Adapter("nicType=\"4\" bus=\"3\" device=\"0\"", Port(Function(0)))));
    ASSERT_TRUE(sim.Loaded()) << sim.Error();
    auto host = GetHxHost();
    // Taken before the function is looked up, with no refresh between, so the function belongs to
    // the build being held.
    std::shared_ptr<const void> held = host->HoldAdapters();
    VyxAutoRefCountObjPtr<HxFunction> old = FirstFunction(*host);
    ASSERT_TRUE(old);
    ASSERT_EQ(old->InitDiag(), 0);
    EXPECT_TRUE(host->IsCurrentAdapters(held));

    ASSERT_EQ(host->refresh(0xFFFFFFFF), 0);
    EXPECT_FALSE(host->IsCurrentAdapters(held)) << "the rebuild published a new build";
    {
        // As a call would, under the gate: let go before the next rebuild.
        VyxAutoRefCountObjPtr<HxFunction> rebuilt = FirstFunction(*host);
        ASSERT_TRUE(rebuilt);
        // Another object with the same id: callers find the function again by its id, not by its
        // address.
        EXPECT_NE(rebuilt.get(), old.get());
        EXPECT_STREQ(rebuilt->GetId(), old->GetId());
        EXPECT_TRUE(rebuilt->IsInDiag()) << "the new build's function shows the test going on";
    }
    ASSERT_EQ(host->refresh(0xFFFFFFFF), 0);  // a further rebuild keeps the held build too
    EXPECT_EQ(old->TestEEPROM(), 0u) << "the held build's function still runs its test";
    // Ended through the old object, yet the current build's function shows it too, because both
    // refer to the same hardware.
    EXPECT_EQ(old->UnInitDiag(), 0);
    EXPECT_FALSE(FirstFunction(*host)->IsInDiag());

    // The function's holder is dropped before the build that contains it, so no holder is left
    // pointing into a build that may be freed.
    old = nullptr;
    held.reset();
    ASSERT_EQ(host->refresh(0xFFFFFFFF), 0);  // frees the build no one holds any more
    // With no refresh in between, a build just taken is the current one.
    EXPECT_TRUE(host->IsCurrentAdapters(host->HoldAdapters()));
}

// ---- adapter data ----------------------------------------------------------------------------

struct AsicCase {
    const char* name;
    uint32_t nicType, deviceId, chipRev, driverLoaded, mediaType, revision;
    const char* expected;
};

class AsicTextTest : public ::testing::TestWithParam<AsicCase> {};

TEST_P(AsicTextTest, Formats) {
    const AsicCase& c = GetParam();
    // Starts zeroed, so a field that a case does not name is 0 and cannot influence the text. The
    // null argument stands for a missing extended record.
    HX_ADAPTER_INFO_EX r{};
    r.info.nic_type = c.nicType;
    r.device_id = c.deviceId;
    r.chip_rev_id = c.chipRev;
    r.info.driver_loaded = c.driverLoaded;
    r.media_type = c.mediaType;
    r.revision = c.revision;
    EXPECT_STREQ(GetASICVer(r, nullptr).c_str(), c.expected);
}

// The revision is a letter from the second byte and a digit from the lowest: 0x0103 gives B3,
// 0x0002 gives A2. 0x0507 has no known letter, so a blank takes its place and two spaces appear.
// Media type 4 turns the C into an S, and without a loaded driver the revision is left off. For
// 0x9001 the text comes from the revision field, 0xA2.
INSTANTIATE_TEST_SUITE_P(
    Records, AsicTextTest,
    ::testing::Values(AsicCase{"unknown_device", 2, 0x1234, 0, 1, 0, 0, "Unknown"},
                      AsicCase{"driver_unloaded", 2, 0x2601, 0x0103, 0, 0, 0, "KSX1100C"},
                      AsicCase{"copper_b3", 2, 0x2601, 0x0103, 1, 0, 0, "KSX1100C B3"},
                      AsicCase{"serdes", 2, 0x2601, 0x0002, 1, 4, 0, "KSX1100S A2"},
                      AsicCase{"unknown_letter", 4, 0x2611, 0x0507, 1, 0, 0, "KSX1200  7"},
                      AsicCase{"revision_rule", 2, 0x2668, 0x9001, 1, 0, 0xA2, "KSX1020C A2"},
                      AsicCase{"type5_without_extended", 5, 0x2721, 0x0000, 1, 0, 0, "KSX3200 A0"},
                      AsicCase{"not_ours", 3, 0x2601, 0x0103, 1, 0, 0, ""}),
    [](const ::testing::TestParamInfo<AsicCase>& info) { return std::string(info.param.name); });

// The VPD image of the default host's first adapter (identifier string, PN/EC/SN/MN, RV, end).
const char* const kVpd =
    "8222004B65737472756E2042617276696E642031476220322D706F72742041646170746572902B00504E0A4B56312D3250"
    "2D303031454303413032534E0A4B5331413242334334444D4E04463141355256014978";

TEST(Adapter, FirmwareMapVpdAndBackupMac) {
    SimHost sim(Host(
        Adapter("nicType=\"2\" bus=\"2\" device=\"0\" deviceId=\"0x2601\"", Port(Function(0)),
                std::string("<vpd>") + kVpd +
                    "</vpd><firmware firmware_ver_desc=\"5.2.3\" pxe_ver_desc=\"8.3.9\" mgmt_ver=\"ASF 2.1.7\" "
                    "flags=\"1\"/>") +
        Adapter("nicType=\"5\" bus=\"5\" device=\"0\" deviceId=\"0x2721\"", Port(Function(0)),
                "<firmware bc1_ver=\"\" bc2_ver=\"MFW 7.10.1\" l2t_ver=\"7.10.1\" fcoe_boot=\"7.10.3\"/>")));
    ASSERT_TRUE(sim.Loaded()) << sim.Error();
    auto host = GetHxHost();
    VyxAutoRefCountObjPtr<HxPhysicalAdapter> kv1, kv5;
    ASSERT_EQ(host->GetPhyAdapter("2#0", kv1), 0);
    ASSERT_EQ(host->GetPhyAdapter("5#0", kv5), 0);

    std::map<eFirmwareType, QarnStringT<char>> versions;
    ASSERT_EQ(kv1->GetFwVersion(versions), 0);
    std::map<int, std::string> got;
    for (const auto& [k, v] : versions) got[k] = v.c_str();
    // The whole map is compared, so an entry too many fails just like a missing one.
    EXPECT_EQ(got, (std::map<int, std::string>{{0, "5.2.3"}, {2, "8.3.9"}, {7, "ASF 2.1.7"}}));

    // The map still holds the first adapter's entries when it is passed in. None of them may show
    // up below, so the call has to replace the contents and not add to them.
    ASSERT_EQ(kv5->GetFwVersion(versions), 0);
    got.clear();
    for (const auto& [k, v] : versions) got[k] = v.c_str();
    // The empty bc1_ver produces no entry at all, not an entry with an empty text.
    EXPECT_EQ(got, (std::map<int, std::string>{{9, "7.10.1"}, {13, "7.10.3"}, {19, "MFW 7.10.1"}}));

    QarnStringT<char> value;
    EXPECT_EQ(kv1->GetVPDValue("PN", value), 0);
    EXPECT_STREQ(value.c_str(), "KV1-2P-001");
    EXPECT_EQ(kv1->GetVPDValue("SN", value), 0);
    EXPECT_STREQ(value.c_str(), "KS1A2B3C4D");
    // RV is present in the image but is not given out as a value. The two lines after it show that
    // a key must match in full: neither a shorter nor a longer text finds PN.
    EXPECT_EQ(kv1->GetVPDValue("RV", value), 1);
    EXPECT_EQ(kv1->GetVPDValue("P", value), 1);
    EXPECT_EQ(kv1->GetVPDValue("PNX", value), 1);
    EXPECT_FALSE(kv1->IsMarovia());
    // A backup MAC of all zero bytes falls back to the first function's permanent MAC.
    EXPECT_EQ(std::string(kv1->GetBackupMACAddress()).size(), 12u);
}

TEST(Adapter, ExtendedVpdSizeBelowItsHeaderIsRefused) {
    SimHost sim(Host(Adapter("nicType=\"5\" bus=\"5\" device=\"0\"", Port(Function(0)),
                             "<extVpd>0011223344556677</extVpd><firmware has_extended_vpd=\"1\" bc1_ver=\"1\"/>")));
    ASSERT_TRUE(sim.Loaded()) << sim.Error();
    // The size reported is 2 although the XML holds eight bytes, so the reader has to judge the
    // number it is given before it sizes a buffer by it.
    hxsim_script_size("HxapiGetExtVPD", 0, 2);
    auto host = GetHxHost();
    VyxAutoRefCountObjPtr<HxPhysicalAdapter> adapter;
    ASSERT_EQ(host->GetPhyAdapter(static_cast<unsigned short>(0), adapter), 0);
    QarnStringT<char> value;
    // No extended VPD is kept, so the walk falls back to the firmware record's (empty) image.
    EXPECT_EQ(adapter->GetVPDValue("PN", value), 1);
    EXPECT_EQ(SimHost::Calls("HxapiGetExtVPD"), 1u) << "the data call is never made for a short size";
}

TEST(Adapter, FirmwareInformationIsReadOncePerAdapterFromTwoThreads) {
    SimHost sim(Host(Adapter("nicType=\"5\" bus=\"5\" device=\"0\"", Port(Function(0)) + Port(Function(1)),
                             "<firmware bc1_ver=\"7.1\"/>")));
    ASSERT_TRUE(sim.Loaded()) << sim.Error();
    auto host = GetHxHost();
    VyxAutoRefCountObjPtr<HxPhysicalAdapter> adapter;
    ASSERT_EQ(host->GetPhyAdapter(static_cast<unsigned short>(0), adapter), 0);
    // The three busy answers keep the first thread inside its read long enough for the second to
    // arrive.
    hxsim_script_answer("HxapiGetQ293FwInfo", 0, 3, 63);
    hxsim_log_clear();
    // Real short sleeps so the second thread arrives while the first is retrying.
    QarnSetSleepHook([](unsigned) { std::this_thread::sleep_for(std::chrono::milliseconds(2)); });
    std::map<eFirmwareType, QarnStringT<char>> a, b;
    int ra = -1, rb = -1;
    std::thread t1([&] { ra = adapter->GetFwVersion(a); });
    std::thread t2([&] { rb = adapter->GetFwVersion(b); });
    // The results and maps are written by the threads, so they may be read only after both joins.
    t1.join();
    t2.join();
    EXPECT_EQ(ra, 0);
    EXPECT_EQ(rb, 0);
    // Three busy answers and one success serve both threads. If the second did its own read, there
    // would be at least five calls.
    EXPECT_EQ(SimHost::Calls("HxapiGetQ293FwInfo"), 4u);
    EXPECT_STREQ(a[FW_BOOT_CODE].c_str(), "7.1");
    EXPECT_STREQ(b[FW_BOOT_CODE].c_str(), "7.1");
}

TEST(Adapter, FirmwareBusyRetriesStopAtOtherErrors) {
    SimHost sim(Host(Adapter("nicType=\"4\" bus=\"3\" device=\"0\"", Port(Function(0)), "<firmware bc1_ver=\"6\"/>")));
    ASSERT_TRUE(sim.Loaded()) << sim.Error();
    auto host = GetHxHost();
    VyxAutoRefCountObjPtr<HxPhysicalAdapter> adapter;
    ASSERT_EQ(host->GetPhyAdapter(static_cast<unsigned short>(0), adapter), 0);
    // Scripted answers are used up in order: two busy ones that are retried, then a code that ends
    // the read at once.
    hxsim_script_answer("HxapiGetQ472FwInfo", 0, 2, 79);
    hxsim_script_answer("HxapiGetQ472FwInfo", 0, 1, 12);
    std::map<eFirmwareType, QarnStringT<char>> versions;
    EXPECT_EQ(adapter->GetFwVersion(versions), 1);
    // Two busy answers account for 200 each; the final error is not slept on.
    EXPECT_EQ(SimHost::Slept(), 400u);
    // The failed read is tried again at the next need.
    EXPECT_EQ(adapter->GetFwVersion(versions), 0);
    EXPECT_STREQ(versions[FW_BOOT_CODE].c_str(), "6");
}

// ---- port ------------------------------------------------------------------------------------

TEST(Port, BootAgentRangesAndStoredConfiguration) {
    SimHost sim(Host(Adapter("nicType=\"2\" bus=\"2\" device=\"0\"", Port(Function(0))) +
                     Adapter("nicType=\"5\" bus=\"5\" device=\"0\"", Port(Function(0)))));
    ASSERT_TRUE(sim.Loaded()) << sim.Error();
    auto host = GetHxHost();
    VyxAutoRefCountObjPtr<HxPhysicalPort> kv1, kv5;
    {
        // The adapter's holder is reused for the second lookup and released with this block, while
        // the port holders go on through the test.
        VyxAutoRefCountObjPtr<HxPhysicalAdapter> a;
        ASSERT_EQ(host->GetPhyAdapter("2#0", a), 0);
        ASSERT_EQ(a->GetPhyPort(static_cast<unsigned short>(0), kv1), 0);
        ASSERT_EQ(host->GetPhyAdapter("5#0", a), 0);
        ASSERT_EQ(a->GetPhyPort(static_cast<unsigned short>(0), kv5), 0);
    }
    XRB_BOOT_CFG_INFO cfg;
    ASSERT_EQ(kv1->GetBootCfgInfo(cfg), 0);
    EXPECT_EQ(cfg.Valid, 1u);

    struct Case {
        const char* name;
        // Lambdas without captures convert to plain function pointers, so each row can carry its
        // own edit.
        void (*edit)(XRB_BOOT_CFG_INFO&);
        int result;
    } cases[] = {
        {"in_range", [](XRB_BOOT_CFG_INFO& c) { c.vlan_id = 1023; }, 0},
        {"vlan_1024", [](XRB_BOOT_CFG_INFO& c) { c.vlan_id = 1024; }, 1},
        {"boot_prot_6", [](XRB_BOOT_CFG_INFO& c) { c.boot_prot = 6; }, 1},
        {"bootstrap_4", [](XRB_BOOT_CFG_INFO& c) { c.bootstrap = 4; }, 1},
        {"banner_timeout_16", [](XRB_BOOT_CFG_INFO& c) { c.banner_timeout = 16; }, 1},
        {"hot_key_2", [](XRB_BOOT_CFG_INFO& c) { c.hot_key = 2; }, 1},
        {"link_speed_7", [](XRB_BOOT_CFG_INFO& c) { c.link_speed = 7; }, 1},
        {"not_valid", [](XRB_BOOT_CFG_INFO& c) { c.Valid = 0; }, 1},
    };
    for (const auto& c : cases) {
        // Each case starts from the configuration read at the beginning, so just one field differs
        // and a refusal can only be due to it.
        XRB_BOOT_CFG_INFO edited = cfg;
        c.edit(edited);
        hxsim_log_clear();
        EXPECT_EQ(kv1->SetBootCfgInfo(edited), c.result) << c.name;
        // Ranges are checked before the library is called: a refused configuration causes no
        // write, an accepted one exactly one.
        EXPECT_EQ(SimHost::Calls("HxapiSetXRBParams"), c.result == 0 ? 1u : 0u) << c.name;
    }
    XRB_BOOT_CFG_INFO reread;
    ASSERT_EQ(kv1->GetBootCfgInfo(reread), 0);
    // 1023 is from the only accepted case. The refused ones after it did not disturb it.
    EXPECT_EQ(reread.vlan_id, 1023u);

    hxsim_script_answer("HxapiGetXRBParams", 0, 1, 12);
    XRB_BOOT_CFG_INFO failed;
    // A failed read answers 32 and clears Valid, so a caller who looks only at the structure does
    // not take it for a configuration.
    EXPECT_EQ(kv1->GetBootCfgInfo(failed), 32);
    EXPECT_EQ(failed.Valid, 0u);

    PHYSICAL_PORT_DCBX_CFG_PARAMS dcbx;
    PHYSICAL_PORT_LLDP_CFG_PARAMS lldp;
    // The type 2 port answers 25 to the DCBX and LLDP configuration calls below. The type 5 port
    // supports them but answers 2 where this host has no stored configuration, and its current
    // LLDP configuration can be read.
    EXPECT_EQ(kv1->GetPhyPortCurrentDCBXConfig(dcbx), 25);
    EXPECT_EQ(kv1->GetPhyPortCurrentLLDPConfig(lldp), 25);
    EXPECT_EQ(kv1->GetPhyPortDCBXConfig(dcbx), 25);
    EXPECT_EQ(kv1->SetPhyPortLLDPConfig(lldp, true), 25);
    EXPECT_EQ(kv5->GetPhyPortDCBXConfig(dcbx), 2);
    EXPECT_EQ(kv5->SetPhyPortDCBXConfig(dcbx, true), 2);
    EXPECT_EQ(kv5->GetPhyPortLLDPConfig(lldp), 2);
    EXPECT_EQ(kv5->GetPhyPortCurrentLLDPConfig(lldp), 0);
    PHYSICAL_PORT_TRANSCEIVER_INFO transceiver;
    EXPECT_EQ(kv5->GetPhyPortTransceiverInfo(transceiver), 1);
}

}  // namespace

namespace {

TEST(Port, LldpNeighbourFromLibraryWords) {
    // Chassis ID: MAC subtype; Port ID: interface name "eth0" (TLV bytes packed big-end first).
    SimHost sim(Host(Adapter("nicType=\"5\" bus=\"5\" device=\"0\"",
                             Port(Function(0), "<lldp remote_chassis_id=\"0x02070402,0xA7C3AABB,0xCC000000\" "
                                               "remote_port_id=\"0x04050565,0x74683000\" admin_status=\"3\"/>"))));
    ASSERT_TRUE(sim.Loaded()) << sim.Error();
    auto host = GetHxHost();
    VyxAutoRefCountObjPtr<HxPhysicalAdapter> adapter;
    VyxAutoRefCountObjPtr<HxPhysicalPort> port;
    ASSERT_EQ(host->GetPhyAdapter(static_cast<unsigned short>(0), adapter), 0);
    ASSERT_EQ(adapter->GetPhyPort(static_cast<unsigned short>(0), port), 0);
    PHYSICAL_PORT_LLDP_INFO info;
    // 0x02070402 holds type 1, length 7, subtype 4 and the first MAC byte 02; the next words add
    // A7 C3 AA BB and CC. In the port's words 0x65 0x74 0x68 0x30 are the letters of "eth0".
    ASSERT_EQ(port->GetPhyPortLLDPInfo(info), 0);
    EXPECT_EQ(info.Valid, 1u);
    EXPECT_EQ(info.admin_status, 3u);
    EXPECT_STREQ(info.RemoteChassisID.c_str(), "02-A7-C3-AA-BB-CC");
    EXPECT_STREQ(info.RemotePortID.c_str(), "eth0");
    hxsim_script_answer("HxapiGetLldpParams", 0, 1, 12);
    // A new structure, so that Valid cannot be a leftover from the successful read.
    PHYSICAL_PORT_LLDP_INFO failed;
    EXPECT_EQ(port->GetPhyPortLLDPInfo(failed), 1);
    EXPECT_EQ(failed.Valid, 0u);
}

// The cable test is offered for a port of 1 or 2.5 Gbit/s at most: the library gives the maximum
// as its speed code, and a 10 Gbit/s port is not one of them.
TEST(Function, CableTestFollowsThePortsMaximumSpeed) {
    // A maximum of 100 is not offered the test either, so this is a choice of two speeds and not
    // just an upper limit.
    const std::pair<const char*, bool> cases[] = {{"1000", true}, {"2500", true}, {"10000", false}, {"100", false}};
    for (const auto& [speed, offered] : cases) {
        SCOPED_TRACE(speed);
        SimHost sim(Host(Adapter("nicType=\"4\" bus=\"2\" device=\"0\"",
                                 std::string("<port link=\"up\" speed=\"") + speed + "\">" +
                                     Function(0, Set(kAIX, "media_type", "0")) + "</port>")));
        ASSERT_TRUE(sim.Loaded()) << sim.Error();
        uint32_t handle = 0;
        // GetHxHost is not used in this test, so the library has to be initialised by hand before
        // handles can be asked for.
        ASSERT_EQ(HxapiInitializeEx(0), HXAPI_SUCCESS);
        ASSERT_EQ(HxapiGetAllPhyNicHandles(&handle, 1), HXAPI_SUCCESS);
        _HX_ADAPTER_INFO_EX record{};
        // The library requires the version of the record the caller passes, so it is filled in
        // before the call, here and for the extended record.
        record.version = HX_ADAPTER_INFO_EX_VERSION;
        _HX_QARN_ADAPTER_INFO_EX extended{};
        extended.version = HX_QARN_ADAPTER_INFO_EX_VERSION;
        ASSERT_EQ(HxapiGetPhyNic(handle, &record), HXAPI_SUCCESS);
        ASSERT_EQ(HxapiGetQARNNicInfoEx(handle, &extended), HXAPI_SUCCESS);
        // The implementation is used without a host or parent. SetIdAndHandle gives it the two
        // records that the answer is drawn from.
        HxFunctionImp function(nullptr);
        function.SetIdAndHandle("f", handle, record, &extended);
        EXPECT_EQ(function.IsCableTestSupported(), offered);
    }
}

TEST(Function, GatewayAddressesGrowTheBufferUntilTheListFits) {
    // Twenty gateways need more than the first 260 bytes.
    std::string gateways;
    std::vector<std::string> expected;
    for (int i = 0; i < 20; ++i) {
        // Each address has 18 characters, so the twenty of them take 360 without separators, well
        // above 260.
        expected.push_back("fd00:10:20:30::" + std::to_string(100 + i));
        gateways += "<gateway>" + expected.back() + "</gateway>";
    }
    SimHost sim(Host(Adapter("nicType=\"4\" bus=\"3\" device=\"0\"", Port(Function(0, "", gateways)))));
    ASSERT_TRUE(sim.Loaded()) << sim.Error();
    auto host = GetHxHost();  // initialises the library
    uint32_t handle = 0;
    ASSERT_EQ(HxapiGetAllPhyNicHandles(&handle, 1), 0u);

    // An entry already in the list must survive, since the function appends and does not start
    // over.
    std::vector<QarnStringT<char>> list{QarnStringT<char>("kept")};
    hxsim_log_clear();
    ASSERT_TRUE(hxmodel::ReadGatewayAddresses(handle, list));
    // More than one call proves that the first buffer was too small and was enlarged.
    EXPECT_GT(SimHost::Calls("HxapiGetIpAddrInfo"), 1u);
    ASSERT_EQ(list.size(), expected.size() + 1);
    EXPECT_STREQ(list[0].c_str(), "kept");
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_STREQ(list[i + 1].c_str(), expected[i].c_str());

    // A refusal, and a library that keeps asking for more, both end with false.
    std::vector<QarnStringT<char>> none;
    hxsim_script_answer("HxapiGetIpAddrInfo", 0, 1, HXAPI_INVALID_HANDLE);
    EXPECT_FALSE(hxmodel::ReadGatewayAddresses(handle, none));
    // So many answers of this kind never run out in practice, so the function has to stop growing
    // its buffer by itself.
    hxsim_script_answer("HxapiGetIpAddrInfo", 0, 100000, HXAPI_BUFFER_TOO_SMALL);
    EXPECT_FALSE(hxmodel::ReadGatewayAddresses(handle, none));
    // Neither failure leaves a partial list behind.
    EXPECT_TRUE(none.empty());
}

TEST(Function, FirmwareUpgradeRefusalsLeaveNoTrace) {
    SimHost sim(Host(Adapter("nicType=\"4\" bus=\"3\" device=\"0\"", Port(Function(0))) +
                     Adapter("nicType=\"3\" bus=\"7\" device=\"0\"", Port(Function(0)))));
    ASSERT_TRUE(sim.Loaded()) << sim.Error();
    auto host = GetHxHost();
    VyxAutoRefCountObjPtr<HxPhysicalAdapter> kv2, other;
    ASSERT_EQ(host->GetPhyAdapter("3#0", kv2), 0);
    ASSERT_EQ(host->GetPhyAdapter("7#0", other), 0);
    VyxAutoRefCountObjPtr<HxPhysicalPort> port;
    VyxAutoRefCountObjPtr<HxFunction> ours, foreign;
    ASSERT_EQ(kv2->GetPhyPort(static_cast<unsigned short>(0), port), 0);
    ASSERT_EQ(port->GetFunction(static_cast<unsigned short>(0), ours), 0);
    // The port's holder is reused; the function found before stays valid in its own holder.
    ASSERT_EQ(other->GetPhyPort(static_cast<unsigned short>(0), port), 0);
    ASSERT_EQ(port->GetFunction(static_cast<unsigned short>(0), foreign), 0);
    unsigned code = 0;
    // A type 3 adapter is turned away with 16, whatever the file arguments are.
    EXPECT_EQ(foreign->FwUpg(false, false, "-bc", "image.bin", "", code), 1);
    EXPECT_EQ(code, 16u);
    EXPECT_EQ(foreign->GetTestFlags(), 0);
    // The second generation's stand-in answers 63 for an image it cannot read; each refusal
    // releases the process-wide upgrade slot, so the next call is not taken for a concurrent one.
    for (int i = 0; i < 2; ++i) {
        // Reset in each round, so the 63 checked below comes from this call and not from the one
        // before.
        code = 0;
        EXPECT_EQ(ours->FwUpg(false, false, "-bc", "fw\\image.bin", "", code), 1);
        EXPECT_EQ(code, 63u);
        EXPECT_FALSE(ours->IsInDiag());
    }
}

}  // namespace

namespace {

TEST(Host, SystemUuidFromTheSmbiosTable) {
    // The sixteen bytes are expected back in table order as plain digits, with no byte swapping of
    // the first fields and no hyphens.
    SimHost sim(Host("<system uuid=\"00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F\"/>"));
    ASSERT_TRUE(sim.Loaded()) << sim.Error();
    auto host = GetHxHost();
    QarnStringT<char> uuid;
    ASSERT_EQ(host->getSystemGUID(uuid), 0);
    EXPECT_STREQ(uuid.c_str(), "000102030405060708090A0B0C0D0E0F");
    // With the table unreadable the call reports failure, even though an earlier one succeeded.
    hxsim_script_answer("HxapiGetBIOS", 0, 1, 12);
    EXPECT_EQ(host->getSystemGUID(uuid), 1);
}

}  // namespace
