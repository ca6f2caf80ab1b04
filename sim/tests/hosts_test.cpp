// Every simulated host of the tree is a consistent description, and the stand-in programs
// answer from it.
#include <gtest/gtest.h>
#include <stdio.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/hxapi/src/host_model.h"
#include "src/common/testing/run_checked.h"
#include "src/common/testing/sim_host.h"
#include "src/common/testing/temp_dir.h"
#include "platform/hxapi/src/text_parse.h"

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
      // Vendor ids come from the invented block 0xF1xx, which no PCI maker holds: a host never
      // describes a real maker's device.
      for (const uint32_t vendor : {a.vendorId, a.subsystemVendorId})
        EXPECT_EQ(vendor & 0xFF00u, 0xF100u) << a.id << ": PCI vendor id 0x" << std::hex << vendor;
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

// A stand-in run the way the product's hosts run it: `settings` (NAME=value words, the stand-in
// directories first in PATH) before the program and its words, through env(1). Standard output
// (standard error dropped) and exit status.
struct Ran {
  std::string out;
  int exit = -1;
};
Ran StandIn(const std::vector<std::string>& settings, const std::vector<std::string>& words) {
  const char* path = std::getenv("PATH");
  std::vector<std::string> argv{"/usr/bin/env", "PATH=" + std::string(HXSIM_BIN_DIRS) + ":" + (path ? path : "")};
  argv.insert(argv.end(), settings.begin(), settings.end());
  argv.insert(argv.end(), words.begin(), words.end());
  const qvu::ProcessResult r = qvutest::RunToEnd(argv, qvutest::Options(false));
  return {r.output, r.exitStatus};
}

// The lines of `text` that hold a match of `pattern`.
std::string Grep(const std::string& text, const std::string& pattern) {
  const std::regex re(pattern);
  std::istringstream in(text);
  std::string kept;
  for (std::string line; std::getline(in, line);)
    if (std::regex_search(line, re)) kept += line + "\n";
  return kept;
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(HostsTest, StandInsAnswerFromTheHost) {
  const std::vector<std::string> host{"QVU_SIM_HOST=" + std::string(HXSIM_HOSTS_DIR) + "/default/host.xml",
                                      "QVU_SYSROOT=" + qvutest::ReadOnlyHost("default").root()};
  const std::string diag = "QVU_SIM_HOST=" + std::string(HXSIM_HOSTS_DIR) + "/diag/host.xml";
  // The part of a listing a case looks at; none: all of it.
  using Filter = std::function<std::string(const std::string&)>;
  const Filter versionWord = [](const std::string& out) {
    std::istringstream line(Grep(out, "\\bversion\\b"));
    std::string name, value;
    line >> name >> value;
    return value + "\n";
  };
  struct Case {
    std::vector<std::string> words;  // settings of the case's own first
    std::string out;
    int exit;
    Filter filter = {};
  };
  const Case cases[] = {
      {{"modinfo", "-F", "version", "vyx2i"}, "2.7.8.1d\n", 0},
      {{"modinfo", "-F", "version", "vyx2fc"}, "2.3.10\n", 0},
      {{"modinfo", "vyx2i"}, "2.7.8.1d\n", 0, versionWord},
      {{"modinfo", "-F", "version", "vyx1nd"}, "3.2.8\n", 0},
      {{"modinfo", "vyx2fc"}, "filename:       /lib/modules/simulated/vyx2fc.ko\nversion:        2.3.10\n"
                              "license:        GPL\ndescription:    vyx2fc driver\n", 0},
      {{"modinfo", "-F", "version", "nosuchdriver"}, "", 1},
      {{"modinfo"}, "", 1},
      {{"QVU_SIM_HOST=/nonexistent", "modinfo", "vyx2i"}, "", 1},
      // The root's module files hold only for the host.xml it was made from; another one is read.
      {{diag, "modinfo", "-F", "version", "vyx2i"}, "", 1},
      {{diag, "modprobe", "-q", "vyx1nd"}, "", 0},
      {{"modprobe", "-q", "../simulated/vyx2i"}, "", 1},
      {{"modprobe", "-q", "vyx2i"}, "", 0},
      {{"modprobe", "-q", "nosuchdriver"}, "", 1},
      {{"chkconfig", "iscsid", "on"}, "", 0},
      {{"chkconfig", "open-iscsi", "on"}, "", 1},  // a Debian name on a Red Hat host
      {{"service", "multipathd", "start"}, "Starting multipathd: [  OK  ]\n", 0},
      {{"service", "nosuchservice", "start"}, "", 1},
      // The core reads the offload hosts' addresses from their sessions in the host listing.
      {{"iscsiadm", "-m", "host"},
       "vyx2i: [5] 192.168.50.41,[02:a7:c3:5a:31:11],eth4 iqn.1994-05.com.redhat:qvu-sim-01\n", 0,
       [](const std::string& out) { return Grep(out, "\\[5\\]"); }},
      {{"iscsiadm", "-m", "host", "-P4"},
       "Host Number: 3\nHost Number: 4\nHost Number: 5\n"
       "\t\t\tIface IPaddress: 192.168.50.41\n\t\t\tIface HWaddress: 02:a7:c3:5a:31:11\n"
       "\t\t\tIface IPaddress: [fd00:50::41]\n\t\t\tIface HWaddress: <empty>\nHost Number: 7\n", 0,
       [](const std::string& out) { return Grep(out, "Host Number|Iface (IPaddress|HWaddress)"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(qvutest::CommandLine(c.words));
    const Ran r = StandIn(host, c.words);
    EXPECT_EQ(c.filter ? c.filter(r.out) : r.out, c.out);
    EXPECT_EQ(r.exit, c.exit);
  }
}

// ifconfig sets an MTU only in the simulated sysfs, and only one a link can carry.
TEST(HostsTest, IfconfigSetsTheMtuOfTheSimulatedInterface) {
  const qvutest::TempDir folder("qvu_ifconfig");
  const fs::path root = folder.path();
  fs::create_directories(root / "sys/class/net/eth9");
  const auto write = [](const fs::path& p, const std::string& text) {
    FILE* f = fopen(p.c_str(), "w");
    fputs(text.c_str(), f);
    fclose(f);
  };
  const auto mtu = [&] { return ReadText(root / "sys/class/net/eth9/mtu"); };
  write(root / "sys/class/net/eth9/mtu", "1500\n");
  const std::vector<std::string> simulated{"QVU_SYSROOT=" + root.string()};
  const auto ifconfig = [&](const std::string& args) {
    std::vector<std::string> words = qvutest::Words(args);
    words.insert(words.begin(), "ifconfig");
    return StandIn(simulated, words);
  };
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
    EXPECT_EQ(ifconfig(c.args).exit, c.exit);
    EXPECT_EQ(mtu(), c.mtuAfter);
  }
  EXPECT_NE(ifconfig("eth9").out.find("mtu 9000"), std::string::npos);
  // Without a simulated root it refuses before touching anything.
  EXPECT_EQ(StandIn({"QVU_SYSROOT=/"}, {"ifconfig", "lo", "mtu", "1500"}).exit, 1);
  EXPECT_NE(ReadText(root / "var/log/hxsim/ifconfig.calls").find("ifconfig eth9 mtu 9000\n"), std::string::npos);
}

// As a real driver, an interface takes an MTU up to its largest: the host file's maxMtu of its
// function (eth4 of the default host takes 9500), a 10 Gbit/s NIC's 9600 for one the file does
// not describe. A refused MTU leaves the interface's as it was, with the real tool's exit status.
TEST(HostsTest, IfconfigRefusesAnMtuBeyondTheInterfacesLargest) {
  const qvutest::TempDir folder("qvu_ifconfig_max");
  const fs::path root = folder.path();
  for (const char* name : {"eth4", "eth9"}) {
    fs::create_directories(root / "sys/class/net" / name);
    std::ofstream(root / "sys/class/net" / name / "mtu") << "1500\n";
  }
  const std::vector<std::string> host{"QVU_SYSROOT=" + root.string(),
                                      "QVU_SIM_HOST=" + std::string(HXSIM_HOSTS_DIR) + "/default/host.xml"};
  const struct {
    std::string name, mtu;
    int exit;
    const char* mtuAfter;
  } cases[] = {
      {"eth4", "9500", 0, "9500\n"}, {"eth4", "9501", 1, "9500\n"}, {"eth4", "65535", 1, "9500\n"},
      {"eth4", "68", 0, "68\n"},     {"eth4", "67", 1, "68\n"},     {"eth9", "9600", 0, "9600\n"},
      {"eth9", "9601", 1, "9600\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " mtu " + c.mtu);
    EXPECT_EQ(StandIn(host, {"ifconfig", c.name, "mtu", c.mtu}).exit, c.exit);
    EXPECT_EQ(ReadText(root / "sys/class/net" / c.name / "mtu"), c.mtuAfter);
  }
}

// init records a run-level change under the simulated root and restarts nothing; without a
// simulated root, or with an argument init does not know, it refuses.
TEST(HostsTest, InitOnlyRecordsTheRunLevelChange) {
  const qvutest::TempDir folder("qvu_init");
  const fs::path root = folder.path();
  const std::string bin = std::string(HXSIM_BIN_DIRS);
  const std::string init = bin.substr(0, bin.find(':')) + "/init";  // the stand-in, by its path
  struct Case {
    std::string sysroot;
    std::vector<std::string> args;
    int exit;
  };
  const Case cases[] = {
      {root.string(), {"6"}, 0}, {root.string(), {"7"}, 1}, {root.string(), {}, 1},
      {root.string(), {"6", "now"}, 1}, {"/", {"6"}, 1}, {"", {"6"}, 1},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words{init};
    words.insert(words.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(c.sysroot + " " + qvutest::CommandLine(words));
    EXPECT_EQ(StandIn({"QVU_SYSROOT=" + c.sysroot}, words).exit, c.exit);
  }
  EXPECT_EQ(ReadText(root / "var/log/hxsim/init.calls"), "init 6\n");
}

}  // namespace
