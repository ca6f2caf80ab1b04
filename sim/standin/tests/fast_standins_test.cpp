// The small stand-ins (bare/ and the iscsiadm host listing) answer exactly as the full ones:
// the same output (standard error before the buffered standard output, as in a pipe), exit
// status and call log, each run on its own copy of a private simulated root.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "src/common/process/run_program.h"
#include "src/common/testing/sim_host.h"

namespace fs = std::filesystem;

namespace {

const fs::path kBin = qvutest::SimBinDirs();

void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Answer {
  std::string output, log;
  int status;
};

class FastStandIns : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qvu_fast_standins_XXXXXX";
    dir_ = ::mkdtemp(pattern);
    hostXml_ = dir_ / "host.xml";
    Write(hostXml_, "<host/>\n");  // older than the marker: the root holds its modules
    const fs::path root = dir_ / "root";
    Write(root / "etc/init.d/iscsid", "#!/bin/sh\n");
    fs::create_directories(root / "etc/init.d/adir");
    Write(root / "lib/modules/simulated/vyx2i.ko", "version=2.7.8.1d\nlicense=GPL\ndescription=vyx2i driver\n");
    Write(root / "lib/modules/simulated/averyveryverylongkey.ko", "averyveryverylongkey=1\n=x\n");
    Write(root / "lib/modules/simulated/nonl.ko", "version=1");
    Write(root / "lib/modules/simulated/noeq.ko", "version\n");
    Write(root / "lib/modules/simulated/empty.ko", "");
    // Past the small program's bounds (fields, then bytes): the full one answers.
    std::string many, large = "version=" + std::string(9000, 'x') + "\n";
    for (int i = 0; i < 65; ++i) many += "f" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    Write(root / "lib/modules/simulated/many.ko", many);
    Write(root / "lib/modules/simulated/large.ko", large);
    Write(root / ".hxsim-root", "generated from " + hostXml_.string() + "\n");
    // Links named as each tool, to the small program and to the full one.
    for (const char* tool : {"modinfo", "modprobe", "chkconfig", "service", "ifconfig"}) {
      fs::create_directories(dir_ / "fast");
      fs::create_directories(dir_ / "full");
      fs::create_symlink(kBin / "modinfo", dir_ / "fast" / tool);
      fs::create_symlink(kBin / "host-xml/modinfo", dir_ / "full" / tool);
    }
    fs::create_symlink(kBin / "iscsiadm", dir_ / "fast/iscsiadm");
    fs::create_symlink(kBin / "host-xml/iscsiadm", dir_ / "full/iscsiadm");
  }
  void TearDown() override {
    fs::remove_all(dir_);
    ::unsetenv("QVU_SYSROOT");
    ::unsetenv("QVU_SIM_HOST");
  }

  // What the tools read: not dev/ (device nodes) nor var/log/ (each run starts with an empty
  // call log).
  static void Copy(const fs::path& root, const fs::path& copy) {
    fs::remove_all(copy);
    for (const char* part : {"etc", "lib", "sys", "var/lib", ".hxsim-root"})
      if (fs::exists(root / part)) {
        fs::create_directories((copy / part).parent_path());
        fs::copy(root / part, copy / part, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
      }
  }

  // Runs SIDE's tool on its copy of ROOT, with an empty call log.
  Answer Run(const std::string& side, const fs::path& root, const std::vector<std::string>& argv) {
    // A copy per side and root; the tools compared here change nothing but their call logs.
    const fs::path copy = dir_ / ("run-" + side);
    fs::remove_all(copy / "var/log");
    if (copiedFrom_[side] != root) copiedFrom_[side] = root, Copy(root, copy);
    ::setenv("QVU_SYSROOT", copy.c_str(), 1);
    std::vector<std::string> args = argv;
    args[0] = (dir_ / side / argv[0]).string();
    qvu::RunOptions options;
    options.mergeStderr = true;
    const qvu::ProcessResult r = qvu::RunProgramOutsideSimulation(args, options);
    EXPECT_TRUE(r.started);
    std::string log;
    if (fs::exists(copy / "var/log/hxsim"))
      for (const auto& e : fs::directory_iterator(copy / "var/log/hxsim"))
        log += e.path().filename().string() + ":" + ReadAll(e.path());
    std::string output = r.output;
    for (size_t at; (at = output.find(copy.string())) != std::string::npos;) output.replace(at, copy.string().size(), "ROOT");
    return {output, log, r.exitStatus};
  }

  void ExpectSame(const fs::path& root, const std::vector<std::string>& argv) {
    std::string line;
    for (const auto& a : argv) line += a + " ";
    SCOPED_TRACE(line);
    const Answer fast = Run("fast", root, argv), full = Run("full", root, argv);
    EXPECT_EQ(fast.output, full.output);
    EXPECT_EQ(fast.status, full.status);
    EXPECT_EQ(fast.log, full.log);
  }

  fs::path dir_, hostXml_;
  std::map<std::string, fs::path> copiedFrom_;
};

TEST_F(FastStandIns, ModuleAndServiceToolsAnswerAsTheFullOnes) {
  const std::vector<std::vector<std::string>> cases = {
      {"modinfo", "vyx2i"}, {"modinfo", "-F", "version", "vyx2i"}, {"modinfo", "--field=license", "vyx2i"},
      {"modinfo", "--field", "nosuch", "vyx2i"}, {"modinfo", "-F"}, {"modinfo"},
      {"modinfo", "nosuch", "vyx2i", "../x", ".hidden", "a/b"}, {"modinfo", "averyveryverylongkey"},
      {"modinfo", "nonl", "noeq", "empty"}, {"modinfo", "-x", "-F", "", "vyx2i"},
      {"modinfo", "many"}, {"modinfo", "-F", "version", "large"}, {"modinfo", "vyx2i", "large"},
      {"modinfo", "many", "vyx2i"}, {"modprobe", "large"},
      {"modprobe", "vyx2i"}, {"modprobe", "-q", "nosuch"}, {"modprobe", "nosuch"}, {"modprobe", "--quiet"},
      {"modprobe", "-v", "nonl"},
      {"chkconfig", "iscsid", "on"}, {"chkconfig", "--level", "35", "iscsid", "on"}, {"chkconfig", "--level"},
      {"chkconfig", "open-iscsi", "on"}, {"chkconfig", "adir"}, {"chkconfig", "-x"}, {"chkconfig", "../init.d/iscsid"},
      {"service", "iscsid", "start"}, {"service", "iscsid", "restart"}, {"service", "iscsid", "stop"},
      {"service", "iscsid", "status"}, {"service", "iscsid", "reload"}, {"service", "iscsid"},
      {"service", "nosuch", "start"}, {"service"}, {"service", "iscsid", "start", "", "x y"},
      {"ifconfig", "eth0"},  // handed to the full program
  };
  ::setenv("QVU_SIM_HOST", hostXml_.c_str(), 1);
  for (const auto& argv : cases) ExpectSame(dir_ / "root", argv);
  ::unsetenv("QVU_SIM_HOST");  // no host: no module is known, services still are
  for (const auto& argv : cases) ExpectSame(dir_ / "root", argv);
}

// A root made from another host.xml, or before it last changed, does not hold its modules: the
// lookup reads host.xml itself (the small program hands it over).
TEST_F(FastStandIns, AStaleRootSendsModuleLookupsToHostXml) {
  const std::string hostXml = qvutest::HostXml("default");
  ::setenv("QVU_SIM_HOST", hostXml.c_str(), 1);
  for (const auto& argv : std::vector<std::vector<std::string>>{
           {"modinfo", "vyx2fc"}, {"modinfo", "-F", "version", "vyx2i"}, {"modprobe", "vyx2fc"}, {"modprobe", "nosuch"}})
    ExpectSame(dir_ / "root", argv);
  const Answer fast = Run("fast", dir_ / "root", {"modinfo", "-F", "version", "vyx2fc"});
  EXPECT_NE(fast.output, "");
  EXPECT_EQ(fast.status, 0);
}

TEST_F(FastStandIns, IscsiadmHostListingAnswersAsTheFullOne) {
  const qvutest::SimHost& simHost = qvutest::ReadOnlyHost("default");
  ::setenv("QVU_SIM_HOST", simHost.xml().c_str(), 1);
  const fs::path root = simHost.root();
  for (const auto& argv : std::vector<std::vector<std::string>>{
           {"iscsiadm", "-m", "host"}, {"iscsiadm", "-m", "host", "-P4"}, {"iscsiadm", "-m", "host", "-P", "1"},
           {"iscsiadm", "-m", "host", "-P0"}, {"iscsiadm", "-m", "host", "-Px"}, {"iscsiadm", "-m", "host", "-P"},
           {"iscsiadm", "-m", "host", "-P", ""}, {"iscsiadm", "-m", "session", "-P3"}})
    ExpectSame(root, argv);
  // No hosts at all.
  ExpectSame(dir_ / "root", {"iscsiadm", "-m", "host", "-P4"});

  // Records and attributes the small program reads in place: a key given twice, a key with no
  // value, a key that only starts as a wanted one, a first line longer than a text, none at all.
  const fs::path odd = dir_ / "odd";
  Copy(root, odd);
  const fs::path iface = odd / "var/lib/iscsi/ifaces/vyx2i.02:a7:c3:5a:31:11_0";
  Write(iface, "# iface.hwaddress = 02:00:00:00:00:01\n  iface.hwaddress\t=\t02:00:00:00:00:02  \n"
               "iface.hwaddress = 02:00:00:00:00:03\niface.net_ifacename =\niface.net_ifacename = eth9\n"
               "iface.hwaddressx = 1\n=\nno equals sign\n");
  Write(odd / "var/lib/iscsi/ifaces/vyx2i.02:a7:c3:5a:31:11_1", "");
  const fs::path host = fs::canonical(odd / "sys/class/iscsi_host/host3");
  Write(host / "netdev", "  " + std::string(9000, 'n') + "\t\nsecond line\n");
  Write(host / "ipaddress", "");
  fs::remove(host / "hwaddress");
  for (const char* print : {"-P4", "-P0"}) ExpectSame(odd, {"iscsiadm", "-m", "host", print});
}

}  // namespace
