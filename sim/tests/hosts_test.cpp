// Every simulated host of the tree is a consistent description, and the stand-in programs
// answer from it.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

#include <filesystem>
#include <set>
#include <string>

#include "host_model.h"
#include "text_parse.h"

namespace fs = std::filesystem;

namespace {

TEST(HostsTest, EveryHostParsesAndIsConsistent) {
  int hosts = 0;
  for (const auto& dir : fs::directory_iterator(HXSIM_HOSTS_DIR)) {
    const fs::path xml = dir.path() / "host.xml";
    if (!fs::exists(xml)) continue;
    SCOPED_TRACE(xml.string());
    ++hosts;
    hxsim::Host h;
    ASSERT_NO_THROW(h = hxsim::ParseHostXml(xml.string()));
    std::set<std::string> macs, scsiHosts, interfaces, wwpns;
    for (const auto& a : h.adapters) {
      if (!a.nvramImage.empty()) {
        EXPECT_TRUE(fs::exists(a.nvramImage)) << a.nvramImage;
      }
      for (const auto& p : a.ports)
        for (const auto& f : p.functions) {
          EXPECT_TRUE(macs.insert(f.mac).second) << "MAC used twice: " << f.mac;
          if (!f.scsiHost.empty()) {
            EXPECT_TRUE(scsiHosts.insert(f.scsiHost).second) << f.scsiHost;
          }
          if (!f.interface.empty()) {
            EXPECT_TRUE(interfaces.insert(f.interface).second);
          }
          if (!f.wwpn.empty()) wwpns.insert(f.wwpn);
        }
    }
    for (const auto& t : h.targets) {
      const bool fc = t.kind == "fc";
      EXPECT_TRUE(fc ? wwpns.count(hxsim::NormalizeWwn(t.via)) : macs.count(hxsim::NormalizeMac(t.via)))
          << "target " << t.name << " is seen through no function of the host";
    }
  }
  EXPECT_GE(hosts, 3);
}

std::string Capture(const std::string& cmd, int* status) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[256];
  while (fgets(buf, sizeof buf, p)) out += buf;
  *status = pclose(p);
  return out;
}

TEST(HostsTest, StandInsAnswerFromTheHost) {
  const std::string env = "QVU_SIM_HOST='" + std::string(HXSIM_HOSTS_DIR) + "/default/host.xml' " +
                          "QVU_SYSROOT='" + std::string(HXSIM_ROOTS_DIR) + "/default/root' ";
  const std::string bin = std::string(HXSIM_BIN_DIRS);
  struct Case {
    std::string args;
    std::string out;
    int exit;
  };
  const Case cases[] = {
      {"modinfo -F version vyx2i", "2.7.8.1d\n", 0},
      {"modinfo -F version vyx2fc", "2.3.10\n", 0},
      {"modinfo vyx2i | grep -w version | awk '{print $2}'", "2.7.8.1d\n", 0},
      {"modinfo -F version vyx1nd", "3.2.8\n", 0},
      {"modinfo vyx2fc", "filename:       /lib/modules/simulated/vyx2fc.ko\nversion:        2.3.10\n"
                         "license:        GPL\ndescription:    vyx2fc driver\n", 0},
      {"modinfo -F version nosuchdriver", "", 1},
      {"modinfo", "", 1},
      {"QVU_SIM_HOST=/nonexistent modinfo vyx2i", "", 1},
      // The root's module files hold only for the host.xml it was made from; another one is read.
      {"QVU_SIM_HOST='" + std::string(HXSIM_HOSTS_DIR) + "/diag/host.xml' modinfo -F version vyx2i", "", 1},
      {"QVU_SIM_HOST='" + std::string(HXSIM_HOSTS_DIR) + "/diag/host.xml' modprobe -q vyx1nd", "", 0},
      {"modprobe -q ../simulated/vyx2i", "", 1},
      {"modprobe -q vyx2i", "", 0},
      {"modprobe -q nosuchdriver", "", 1},
      {"chkconfig iscsid on", "", 0},
      {"chkconfig open-iscsi on", "", 1},  // a Debian name on a Red Hat host
      {"service multipathd start", "Starting multipathd: [  OK  ]\n", 0},
      {"service nosuchservice start", "", 1},
      // The core reads the offload hosts' addresses from their sessions in the host listing.
      {"iscsiadm -m host | grep -F '[5]'",
       "vyx2i: [5] 192.168.50.41,[02:a7:c3:5a:31:11],eth4 iqn.1994-05.com.redhat:qvu-sim-01\n", 0},
      {"iscsiadm -m host -P4 | grep -E 'Host Number|Iface (IPaddress|HWaddress)'",
       "Host Number: 3\nHost Number: 4\nHost Number: 5\n"
       "\t\t\tIface IPaddress: 192.168.50.41\n\t\t\tIface HWaddress: 02:a7:c3:5a:31:11\n"
       "\t\t\tIface IPaddress: [fd00:50::41]\n\t\t\tIface HWaddress: <empty>\nHost Number: 7\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    int status = -1;
    const std::string out = Capture("PATH='" + bin + "':$PATH " + env + c.args + " 2>/dev/null", &status);
    EXPECT_EQ(out, c.out);
    if (c.args.find('|') == std::string::npos) {
      EXPECT_EQ(WEXITSTATUS(status), c.exit);
    }
  }
}

// ifconfig sets an MTU only in the simulated sysfs, and only one a link can carry.
TEST(HostsTest, IfconfigSetsTheMtuOfTheSimulatedInterface) {
  char pattern[] = "/tmp/qvu_ifconfig_XXXXXX";
  const fs::path root = mkdtemp(pattern);
  fs::create_directories(root / "sys/class/net/eth9");
  const auto write = [](const fs::path& p, const std::string& text) {
    FILE* f = fopen(p.c_str(), "w");
    fputs(text.c_str(), f);
    fclose(f);
  };
  const auto mtu = [&] {
    int status = 0;
    return Capture("cat " + (root / "sys/class/net/eth9/mtu").string(), &status);
  };
  write(root / "sys/class/net/eth9/mtu", "1500\n");
  const std::string run = "PATH='" + std::string(HXSIM_BIN_DIRS) + "':$PATH QVU_SYSROOT='" + root.string() + "' ifconfig ";
  struct Case {
    std::string args;
    int exit;
    const char* mtuAfter;
  };
  const Case cases[] = {
      {"eth9 mtu 9000", 0, "9000\n"},
      {"eth9 mtu 12", 1, "9000\n"},       // below what a link carries
      {"eth9 mtu 9000x", 1, "9000\n"},
      {"eth8 mtu 1500", 1, "9000\n"},     // no such interface
      {"../net/eth9 mtu 1500", 1, "9000\n"},
      {"eth9", 0, "9000\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    int status = -1;
    Capture(run + c.args + " 2>/dev/null", &status);
    EXPECT_EQ(WEXITSTATUS(status), c.exit);
    EXPECT_EQ(mtu(), c.mtuAfter);
  }
  int status = -1;
  EXPECT_NE(Capture(run + "eth9", &status).find("mtu 9000"), std::string::npos);
  // Without a simulated root it refuses before touching anything.
  Capture("PATH='" + std::string(HXSIM_BIN_DIRS) + "':$PATH QVU_SYSROOT=/ ifconfig lo mtu 1500 2>/dev/null", &status);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(Capture("cat " + (root / "var/log/hxsim/ifconfig.calls").string(), &status).find("ifconfig eth9 mtu 9000\n"),
            std::string::npos);
  fs::remove_all(root);
}

// init records a run-level change under the simulated root and restarts nothing; without a
// simulated root, or with an argument init does not know, it refuses.
TEST(HostsTest, InitOnlyRecordsTheRunLevelChange) {
  char pattern[] = "/tmp/qvu_init_XXXXXX";
  const fs::path root = mkdtemp(pattern);
  const std::string bin = std::string(HXSIM_BIN_DIRS);
  const std::string init = bin.substr(0, bin.find(':')) + "/init";  // the stand-in, by its path
  struct Case {
    std::string sysroot, args;
    int exit;
  };
  const Case cases[] = {
      {root.string(), "6", 0}, {root.string(), "7", 1}, {root.string(), "", 1},
      {root.string(), "6 now", 1}, {"/", "6", 1}, {"", "6", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sysroot + " " + c.args);
    int status = -1;
    Capture("QVU_SYSROOT='" + c.sysroot + "' '" + init + "' " + c.args + " 2>/dev/null", &status);
    EXPECT_EQ(WEXITSTATUS(status), c.exit);
  }
  int status = -1;
  EXPECT_EQ(Capture("cat " + (root / "var/log/hxsim/init.calls").string(), &status), "init 6\n");
  fs::remove_all(root);
}

}  // namespace
