// The FCoE device over small FC transport trees: which FC host it takes, its VN ports (physical
// first, NPIV after, the FCF left out), the remote ports that show as targets, counters, and the
// NPIV control files as the kernel would receive them.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "provider/model/storage/HxStorage.h"
#include "hxapi.h"
#include "provider/model/tests/small_host.h"

namespace {

namespace fs = std::filesystem;

constexpr unsigned kFcoeHandle = 0x1012;  // the FCoE function of the host's first function
const char* const kDeviceId = "5:0:0:vyx2fc_eth4";
const char* const kPhysicalDev = "/sys/devices/pci0000:00/0000:05:00.0/host6";

// The converged adapter with eth4's FCoE function; `extra` follows the adapter (a script).
std::string Adapter5(const std::string& extra = "") {
    const std::string image = std::string(QVU_SOURCE_DIR) + "/sim/hosts/default/images/kv2-10g.fcoe.boot";
    return Host(Adapter("nicType=\"5\" bus=\"5\" device=\"0\" fcoeBoot=\"" + image + "\"",
                        Port(Function(0, "",
                                      "<fcoe service=\"vyx2fc_eth4\" mac=\"02:A7:C3:5A:31:12\" host=\"host6\" "
                                      "wwpn=\"20:00:02:A7:C3:5A:31:12\" wwnn=\"10:00:02:A7:C3:5A:31:12\"/>"))) +
                extra);
}

// The FC transport's view of a host, written under the simulated root of the test.
class FcTree {
public:
    FcTree() : root_(std::getenv("QVU_SYSROOT")) {}

    void File(const std::string& path, const std::string& text) const {
        fs::create_directories(fs::path(root_ + path).parent_path());
        std::ofstream(root_ + path, std::ios::binary) << text;
    }
    void Link(const std::string& target, const std::string& path) const {
        fs::create_directories(fs::path(root_ + path).parent_path());
        fs::create_symlink(root_ + target, root_ + path);
    }
    std::string Read(const std::string& path) const {
        std::ifstream in(root_ + path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void Remove(const std::string& path) const { fs::remove(root_ + path); }

    // An FC host below `dev`: physical hosts count NPIV ports and take the control files.
    void FcHost(const std::string& dev, const std::string& name, const std::string& symbolic, const std::string& wwpn,
                bool physical) const {
        const std::string fh = dev + "/fc_host/" + name;
        File(fh + "/symbolic_name", symbolic + "\n");
        File(fh + "/port_name", "0x" + wwpn + "\n");
        File(fh + "/node_name", "0x10" + wwpn.substr(2) + "\n");
        File(fh + "/port_id", "0x010a0" + name.substr(4) + "\n");
        File(fh + "/fabric_name", "0x100002a7d40a0b0c\n");
        File(fh + "/speed", "10 Gbit\n");
        File(fh + "/port_state", "Online\n");
        if (physical) {
            File(fh + "/npiv_vports_inuse", "1\n");
            File(fh + "/vport_create", "");
            File(fh + "/vport_delete", "");
        }
        Link(dev, fh + "/device");
        Link(fh, "/sys/class/fc_host/" + name);
    }
    // A remote port of the host at `dev`; its logical units go below target6:0:N.
    std::string RemotePort(const std::string& dev, const std::string& name, const std::string& portId,
                           const std::string& wwpn, const std::string& state) const {
        const std::string parent = dev + "/" + name;
        const std::string rp = parent + "/fc_remote_ports/" + name;
        File(rp + "/port_id", portId + "\n");
        File(rp + "/port_name", "0x" + wwpn + "\n");
        File(rp + "/node_name", "0x" + wwpn + "\n");
        File(rp + "/port_state", state + "\n");
        Link(parent, rp + "/device");
        Link(rp, "/sys/class/fc_remote_ports/" + name);
        return parent;
    }
    void Unit(const std::string& parent, const std::string& target, const std::string& hctl,
              const std::string& state) const {
        File(parent + "/" + target + "/" + hctl + "/state", state + "\n");
    }

private:
    std::string root_;
};

// host6 (eth4's FCoE host) with one NPIV port (host9) and an FCF; host3 belongs to another port.
void DefaultFabric(const FcTree& t) {
    t.FcHost("/sys/devices/pci0000:00/0000:03:00.2/host3", "host3", "vyx2fc v2.3.10 over eth2", "200002a7c35a3102",
             true);
    t.FcHost(kPhysicalDev, "host6", "vyx2fc v2.3.10 over eth4.100#fabric A", "200002a7c35a3112", true);
    t.File(std::string(kPhysicalDev) + "/vport-6:0-0/fc_vports/vport-6:0-0/port_name", "0x210002a7c35a3112\n");
    t.FcHost(std::string(kPhysicalDev) + "/vport-6:0-0/host9", "host9", "NPIV over host6", "210002a7c35a3112", false);
    t.RemotePort(kPhysicalDev, "rport-6:0-0", "0xFFFFFC", "200102a7d0a45bc1", "Online");
    const std::string disk = t.RemotePort(kPhysicalDev, "rport-6:0-1", "0x010b00", "502a7d203ba01234", "Online");
    for (const char* hctl : {"6:0:0:0", "6:0:0:1", "6:0:0:4294967298"}) t.Unit(disk, "target6:0:0", hctl, "running");
    const std::string idle = t.RemotePort(kPhysicalDev, "rport-6:0-2", "0x010b01", "502a7d203ba05678", "Online");
    t.Unit(idle, "target6:0:1", "6:0:1:0", "offline");
    t.RemotePort(kPhysicalDev, "rport-6:0-3", "0x010b02", "502a7d203ba09abc", "Online");  // no target yet
    t.RemotePort(kPhysicalDev, "rport-6:0-4", "0x010b03", "502a7d203ba0def0", "Blocked");
    const std::string stats = std::string(kPhysicalDev) + "/fc_host/host6/statistics/";
    for (const auto& [name, value] : {std::pair<const char*, const char*>{"rx_frames", "0x10"},
                                      {"rx_words", "1000"}, {"tx_frames", "7"}, {"tx_words", "0x100"},
                                      {"error_frames", "2"}, {"invalid_crc_count", "3"},
                                      {"link_failure_count", "1"}})
        t.File(stats + name, std::string(value) + "\n");
}

// The simulated library serving the adapter, the fabric under its root, the library open.
struct FcoeBench {
    explicit FcoeBench(const std::string& extra = "") : sim(Adapter5(extra)) {
        DefaultFabric(tree);
        opened = sim.Loaded() && HxapiInitializeEx(0) == 0;
    }
    SimHost sim;
    FcTree tree;  // after the host, whose root it writes to
    bool opened = false;
};

std::string Wwn(const uint8_t* b) {
    char t[24];
    std::snprintf(t, sizeof t, "%02x%02x%02x%02x%02x%02x%02x%02x", b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]);
    return t;
}

TEST(FcoeDeviceTest, PhysicalPortFirstThenNpivWithTheFcfLeftOut) {
    FcoeBench bench;
    ASSERT_TRUE(bench.opened) << bench.sim.Error();
    HxFCoEDevice device;
    ASSERT_EQ(device.SetIdAndHandle(kDeviceId, kFcoeHandle, "02A7C35A3112"), 0);

    FCOE_R_INFO info;
    ASSERT_EQ(device.GetFCoEInfo(info), 0);
    EXPECT_EQ(Wwn(info.Wwpn), "200002a7c35a3112");
    EXPECT_STREQ(info.FriendlyName.c_str(), "vyx2fc v2.3.10 over eth4.100#fabric A");
    EXPECT_STREQ(info.MACAddress.c_str(), "02A7C35A3112");
    EXPECT_EQ(info.MTU, 2500u);
    EXPECT_EQ(info.HBAInfoRead, 1);
    EXPECT_EQ(info.VLANID, 0xFFFF);

    ASSERT_EQ(device.GetVNPortCount(), 2u);
    VyxAutoRefCountObjPtr<HxVNPort> physical, npiv;
    ASSERT_EQ(device.GetVNPort(static_cast<unsigned short>(0), physical), 0);
    ASSERT_EQ(device.GetVNPort(static_cast<unsigned short>(1), npiv), 0);
    VNPORT_R_INFO p, v;
    physical->GetVNPortInfo(p);
    npiv->GetVNPortInfo(v);
    EXPECT_STREQ(physical->GetId(), "Port 20:00:02:A7:C3:5A:31:12");
    EXPECT_EQ(p.PortType, 0);
    EXPECT_EQ(Wwn(p.ParentWwpn), "0000000000000000");
    EXPECT_EQ(p.PortFCID, 0x010a06u);
    const uint8_t fpma[6] = {0x0E, 0xFC, 0x00, 0x01, 0x0A, 0x06};
    EXPECT_EQ(0, std::memcmp(p.FPMAMacAddress, fpma, 6));
    EXPECT_EQ(p.FCMap, 0x0efc00u);
    EXPECT_EQ(p.Speed, 10000u);
    EXPECT_EQ(Wwn(p.FabricName), "100002a7d40a0b0c");
    EXPECT_EQ(Wwn(p.FCFPortWWN), "200102a7d0a45bc1");
    const uint8_t fcfMac[6] = {0x02, 0xA7, 0xD0, 0xA4, 0x5B, 0xC1};
    EXPECT_EQ(0, std::memcmp(p.FCFMacAddress, fcfMac, 6));
    EXPECT_EQ(v.PortType, 1);
    EXPECT_EQ(Wwn(v.ParentWwpn), "200002a7c35a3112");
    EXPECT_EQ(Wwn(v.Wwpn), "210002a7c35a3112");

    // Of five remote ports only the one with running units is a target: the FCF is no remote
    // port, the blocked one and those without a running unit are skipped without failing.
    EXPECT_EQ(physical->GetFCoETargetsCount(true), 1u);
    EXPECT_EQ(npiv->GetFCoETargetsCount(true), 0u);  // no remote ports of its own
    EXPECT_EQ(npiv->EnumerateTargets(), 1);
    VyxAutoRefCountObjPtr<HxFCoETarget> target;
    ASSERT_EQ(physical->GetFCoETarget(static_cast<unsigned short>(0), target, false), 0);
    EXPECT_STREQ(target->GetId(), "Target host6_50:2A:7D:20:3B:A0:12:34_4294967295_0");
    _FCOE_TARGET_R_INFO t;
    target->GetFCoETargetInfo(t);
    EXPECT_EQ(t.FCID, 0x010b00u);
    ASSERT_EQ(target->GetFCoELunCount(), 3u);
    VyxAutoRefCountObjPtr<HxFCoELun> lun;
    ASSERT_EQ(target->GetFCoELun("LUN host6_50:2A:7D:20:3B:A0:12:34_2", lun), 0);  // 0x100000002: low 32 bits
    LUN_R_INFO l;
    lun->GetFCoELunInfo(l);
    EXPECT_EQ(l.SCSIUnitNumber, 2u);
    EXPECT_EQ(l.valid, 0u);  // no generic node in this tree
    EXPECT_EQ(l.DeviceType, 10u);
    EXPECT_EQ(l.Capacity, ~0ull);

    // Lookups by the id of a target or a LUN find the port that sees it.
    for (const char* id : {"Port 21:00:02:A7:C3:5A:31:12", "Target host6_50:2A:7D:20:3B:A0:12:34_4294967295_0",
                           "LUN host6_50:2A:7D:20:3B:A0:12:34_1"}) {
        VyxAutoRefCountObjPtr<HxVNPort> found;
        ASSERT_EQ(device.GetVNPort(id, found), 0) << id;
        EXPECT_EQ(found.get(), std::string(id).rfind("Port 21", 0) == 0 ? npiv.get() : physical.get()) << id;
    }
    VyxAutoRefCountObjPtr<HxVNPort> none;
    EXPECT_EQ(device.GetVNPort("Port 00:00:00:00:00:00:00:00", none), 1);

    // An online remote port whose identity cannot be read empties the whole list.
    bench.tree.Remove(std::string(kPhysicalDev) + "/rport-6:0-3/fc_remote_ports/rport-6:0-3/port_id");
    EXPECT_EQ(physical->GetFCoETargetsCount(false), 0u);
    EXPECT_EQ(physical->EnumerateTargets(), 1);
    // The target held above outlived both rebuilds.
    EXPECT_EQ(target->GetFCoELunCount(), 3u);
}

TEST(FcoeDeviceTest, CountersAndNpivControlFiles) {
    FcoeBench bench;
    ASSERT_TRUE(bench.opened) << bench.sim.Error();
    HxFCoEDevice device;
    ASSERT_EQ(device.SetIdAndHandle(kDeviceId, kFcoeHandle, "02A7C35A3112"), 0);

    _FCOE_HBA_STATISTICS s{};
    std::memset(static_cast<void*>(&s), 0, sizeof s);  // a caller's zeroed record
    ASSERT_EQ(device.GetHBAStatistics(s), 0);
    EXPECT_EQ(s.RxFCoEFrames, 16u);
    EXPECT_EQ(s.RxFCoEBytes, 4000u);  // words of four bytes
    EXPECT_EQ(s.TxFCoEBytes, 1024u);
    EXPECT_EQ(s.FCoEDropedFrames, 2u);
    EXPECT_EQ(s.FCCRCErrorFrames, 3u);
    EXPECT_EQ(s.LinkFailures, 1u);
    EXPECT_EQ(s.RxFCPFrames, ~0ull);
    EXPECT_EQ(s.SessionLevelRecoveryCount, ~0ull);
    // A missing counter fails the read; those before it stay filled, the others untouched.
    bench.tree.Remove(std::string(kPhysicalDev) + "/fc_host/host6/statistics/tx_frames");
    std::memset(static_cast<void*>(&s), 0, sizeof s);  // a caller's zeroed record
    EXPECT_EQ(device.GetHBAStatistics(s), 1);
    EXPECT_EQ(s.RxFCoEBytes, 4000u);
    EXPECT_EQ(s.TxFCoEFrames, 0u);
    EXPECT_EQ(s.RxFCPFrames, 0u);

    FCOE_GENERAL_CFG_INFO general;
    EXPECT_EQ(device.GetGeneralCfgInfo(general), 0);
    EXPECT_EQ(general.LinkDownTimeout, 0xFFFFFFFFu);
    EXPECT_EQ(device.SetGeneralCfgInfo(general, true), 25);

    const std::string create = std::string(kPhysicalDev) + "/fc_host/host6/vport_create";
    const std::string remove = std::string(kPhysicalDev) + "/fc_host/host6/vport_delete";
    const uint8_t wwpn[8] = {0x21, 0x01, 0x02, 0xA7, 0xC3, 0x5A, 0x31, 0x12};
    const uint8_t wwnn[8] = {0x11, 0x01, 0x02, 0xA7, 0xC3, 0x5A, 0x31, 0x12};
    const uint8_t taken[8] = {0x21, 0x00, 0x02, 0xA7, 0xC3, 0x5A, 0x31, 0x12};
    bool exists = true;
    EXPECT_EQ(device.IsVirtualPortExist(nullptr, exists), 22);
    EXPECT_FALSE(exists);
    EXPECT_EQ(device.CreateVirtualPort(wwnn, taken, "", ""), 1);
    EXPECT_EQ(bench.tree.Read(create), "");
    EXPECT_EQ(device.RemoveVirtualPort(wwpn), 1);  // not a port of the device
    EXPECT_EQ(bench.tree.Read(remove), "");
    EXPECT_EQ(device.CreateVirtualPort(wwnn, wwpn, "name", "tag"), 0);
    EXPECT_EQ(bench.tree.Read(create), "210102A7C35A3112:110102A7C35A3112");
    EXPECT_EQ(device.GetVNPortCount(), 2u);  // listed after the next refresh

    VyxAutoRefCountObjPtr<HxVNPort> held;
    ASSERT_EQ(device.GetVNPort(static_cast<unsigned short>(1), held), 0);
    EXPECT_EQ(device.RemoveVirtualPort(taken), 0);
    EXPECT_EQ(bench.tree.Read(remove), "210002A7C35A3112:100002A7C35A3112");
    EXPECT_EQ(device.GetVNPortCount(), 1u);
    EXPECT_STREQ(held->GetId(), "Port 21:00:02:A7:C3:5A:31:12");  // still usable while held
    // A control file that cannot be written is a failure, and nothing is created in its place.
    bench.tree.Remove(create);
    EXPECT_EQ(device.CreateVirtualPort(wwnn, wwpn, "", ""), 1);
    EXPECT_FALSE(fs::exists(std::getenv("QVU_SYSROOT") + create));
}

TEST(FcoeDeviceTest, UnmatchedHostsLeaveNoPortsAndIdentityRetriesSleep) {
    FcoeBench bench;
    ASSERT_TRUE(bench.opened) << bench.sim.Error();
    {
        HxFCoEDevice device;  // an id naming no interface
        EXPECT_EQ(device.SetIdAndHandle("5:0:0:vyx2fc", kFcoeHandle, "02A7C35A3112"), 1);
        EXPECT_EQ(device.GetVNPortCount(), 0u);
    }
    HxFCoEDevice device;  // no host's symbolic name ends with eth7
    EXPECT_EQ(device.SetIdAndHandle("5:0:0:vyx2fc_eth7", kFcoeHandle, "02A7C35A3112"), 1);
    EXPECT_EQ(device.GetVNPortCount(), 0u);
    _FCOE_HBA_STATISTICS s;
    EXPECT_EQ(device.GetHBAStatistics(s), 1);
    SimHost::Slept() = 0;
    FCOE_R_INFO info;
    EXPECT_EQ(device.GetFCoEInfo(info), 1);
    EXPECT_EQ(SimHost::Slept(), 20u * 500u);
    EXPECT_EQ(info.HBAInfoRead, 0);
    EXPECT_EQ(info.VLANID, 0);
    // The wait is spent once: later readers (every class that fills from the device) look without pausing.
    SimHost::Slept() = 0;
    for (int reader = 0; reader < 3; ++reader) EXPECT_EQ(device.GetFCoEInfo(info), 1);
    EXPECT_EQ(SimHost::Slept(), 0u);
    // A host that shows up later is still found by that one look, and read.
    bench.tree.FcHost("/sys/devices/pci0000:00/0000:05:00.0/host12", "host12", "vyx2fc v2.3.10 over eth7",
                      "200002a7c35a3172", true);
    EXPECT_EQ(device.GetFCoEInfo(info), 0);
    EXPECT_EQ(SimHost::Slept(), 0u);
    EXPECT_EQ(info.HBAInfoRead, 1);
    EXPECT_EQ(info.MTU, 2500u);
    // Each device without a host waits once of its own.
    HxFCoEDevice other;
    EXPECT_EQ(other.SetIdAndHandle("5:0:0:vyx2fc_eth8", kFcoeHandle, "02A7C35A3112"), 1);
    EXPECT_EQ(other.GetFCoEInfo(info), 1);
    EXPECT_EQ(other.GetFCoEInfo(info), 1);
    EXPECT_EQ(SimHost::Slept(), 20u * 500u);
}

// The boot block is read at refresh; a refused record reaches no library call, an accepted one
// is seen after the next refresh.
TEST(FcoeDeviceTest, BootBlockThroughTheLibrary) {
    {
        FcoeBench bench;
        ASSERT_TRUE(bench.opened) << bench.sim.Error();
        HxFCoEDevice device;
        ASSERT_EQ(device.SetIdAndHandle(kDeviceId, kFcoeHandle, "02A7C35A3112"), 0);
        FCOE_BOOT_CFG_INFO info;
        ASSERT_EQ(device.GetBootCfgInfo(info), 0);
        EXPECT_EQ(info.valid, 1);
        EXPECT_EQ(info.FIPVLAN, 1002);
        info.FIPVLAN = 2048;
        EXPECT_EQ(device.SetBootCfgInfo(info), 1);
        info.FIPVLAN = 100;
        info.FIPPriority = 8;
        EXPECT_EQ(device.SetBootCfgInfo(info), 1);
        info.FIPPriority = 3;
        info.SecondaryDevice = "02:A7:D8:3C:4D:5E0";
        EXPECT_EQ(device.SetBootCfgInfo(info), 1);
        EXPECT_EQ(SimHost::Calls("HxapiSetFcoeCfg"), 0u);
        info.SecondaryDevice = "02:A7:D8";
        EXPECT_EQ(device.SetBootCfgInfo(info), 0);
        EXPECT_EQ(SimHost::Calls("HxapiSetFcoeCfg"), 1u);
        FCOE_BOOT_CFG_INFO held;
        device.GetBootCfgInfo(held);
        EXPECT_EQ(held.FIPVLAN, 1002);  // the block read at refresh
        ASSERT_EQ(device.refresh(0), 0);
        device.GetBootCfgInfo(held);
        EXPECT_EQ(held.FIPVLAN, 100);
        EXPECT_STREQ(held.SecondaryDevice.c_str(), "02:A7:D8:00:00:00");
    }
    // A size answer followed by a refused read leaves no block, never a valid one of zeros.
    FcoeBench bench("<script><answer call=\"HxapiGetFcoeCfg\" after=\"1\" code=\"5\"/></script>");
    ASSERT_TRUE(bench.opened) << bench.sim.Error();
    HxFCoEDevice device;
    ASSERT_EQ(device.SetIdAndHandle(kDeviceId, kFcoeHandle, "02A7C35A3112"), 0);
    FCOE_BOOT_CFG_INFO info;
    EXPECT_EQ(device.GetBootCfgInfo(info), 1);
    EXPECT_EQ(info.valid, 0);
    info.valid = 1;
    EXPECT_EQ(device.SetBootCfgInfo(info), 1);
}

// Readers look targets and LUNs up by id while other threads rebuild the target list (every count
// reads it again) and take the device's identity: no lookup may miss what the tree still shows.
TEST(FcoeDeviceTest, LookupsDuringRebuildsAlwaysFindTheTargetAndItsLuns) {
    FcoeBench bench;
    ASSERT_TRUE(bench.opened) << bench.sim.Error();
    HxFCoEDevice device;
    ASSERT_EQ(device.SetIdAndHandle(kDeviceId, kFcoeHandle, "02A7C35A3112"), 0);
    VyxAutoRefCountObjPtr<HxVNPort> physical;
    ASSERT_EQ(device.GetVNPort(static_cast<unsigned short>(0), physical), 0);
    // Listed once first, as the provider's enumeration does before any lookup by id.
    ASSERT_EQ(physical->GetFCoETargetsCount(true), 1u);
    const char* const targetId = "Target host6_50:2A:7D:20:3B:A0:12:34_4294967295_0";
    const char* const lunId = "LUN host6_50:2A:7D:20:3B:A0:12:34_1";

    constexpr int kRounds = 100;
    std::atomic<int> misses{0}, rebuildsOff{0};
    std::vector<std::thread> threads;
    for (int r = 0; r < 2; ++r)
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                if (physical->GetFCoETargetsCount(true) != 1u) ++rebuildsOff;
                FCOE_R_INFO info;
                if (device.GetFCoEInfo(info) != 0) ++rebuildsOff;
            }
        });
    for (int r = 0; r < 4; ++r)
        threads.emplace_back([&, r] {
            for (int i = 0; i < kRounds; ++i) {
                const char* id = (i + r) % 2 ? targetId : lunId;
                VyxAutoRefCountObjPtr<HxVNPort> port;
                VyxAutoRefCountObjPtr<HxFCoETarget> target;
                VyxAutoRefCountObjPtr<HxFCoELun> lun;
                _FCOE_TARGET_R_INFO t;
                LUN_R_INFO l;
                if (device.GetVNPort(id, port) != 0 || port.get() != physical.get() ||
                    port->GetFCoETarget(id, target, true) != 0 || target->GetFCoETargetInfo(t) != 0 ||
                    t.FCID != 0x010b00u || target->GetFCoELun(lunId, lun) != 0 || lun->GetFCoELunInfo(l) != 0 ||
                    l.SCSIUnitNumber != 1u)
                    ++misses;
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(misses.load(), 0);
    EXPECT_EQ(rebuildsOff.load(), 0);
}

}  // namespace
