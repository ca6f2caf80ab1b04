#include "tests/e2e/e2e_harness.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "src/common/bootblock/iscsi_boot_layout.h"
#include "src/common/testing/process_report.h"
#include "src/common/testing/sim_host.h"

namespace fs = std::filesystem;

namespace qvue2e {

namespace {

const fs::path kSource = QVU_SOURCE_DIR;
// Must stay above kVendorLibrary, which is built from it: constants in one source file are
// initialised in the order they are written.
const fs::path kBuild = QVU_BINARY_DIR;

// Replaces the whole file. A failure to open or write is not reported to the caller.
void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// The simulated HBA vendor library of the build, which a simulated run loads alone.
const fs::path kVendorLibrary = kBuild / "lib" / "libqvuhbavendor.so";

// hba.conf naming the simulated vendor library, bound over /etc/hba.conf in the child.
fs::path WriteHbaConf(const fs::path& dir) {
  const fs::path path = dir / "hba.conf";
  WriteFile(path, "# generated for one test run\nqvu.sim.libqvuhbavendor\t" + kVendorLibrary.string() + "\n");
  return path;
}

// The environment of a product program on the host, its own programs where it names them.
std::vector<std::string> Environment(const SimHost& host, const std::string& socket) {
  std::vector<std::string> env = qvutest::HostEnvironment(host.hostXml(), host.sysroot(), socket);
  if (!host.simBin.empty())
    for (std::string& entry : env)
      if (entry.rfind("QVU_SIM_BIN=", 0) == 0) entry = "QVU_SIM_BIN=" + host.simBin;
  return env;
}

}  // namespace

qvutest::ChildProgram HostProgram(const WorkDir& dir, const QvucliRun& how, std::vector<std::string> argv) {
  qvutest::ChildProgram setup;
  setup.argv = std::move(argv);
  // Without a server socket the program still gets a path inside its own work directory, not an
  // empty string.
  const std::string socket = how.cimSocket.empty() ? (dir.path() / "no-server.sock").string() : how.cimSocket;
  setup.env = Environment(how.host, socket);
  setup.dir = dir.path().string();
  setup.input = how.input;
  // Isolation gives the child the simulated host's name and its own /etc/hba.conf. The environment
  // must be assigned before this block, which appends to it.
  if (how.isolate) {
    setup.hostname = how.host.hostname();
    setup.binds = {{WriteHbaConf(dir.path()).string(), "/etc/hba.conf"}};
    setup.env->push_back("QVU_HBA_VENDOR_LIB=" + kVendorLibrary.string());
  }
  return setup;
}

// An explicit xml or root wins over the one looked up by name. The hostname is read from
// hostXml(), so it follows an overriding description too.
std::string SimHost::hostXml() const { return xml.empty() ? qvutest::HostXml(name) : xml; }
std::string SimHost::sysroot() const { return root.empty() ? qvutest::ReadOnlyHost(name).root() : root; }
std::string SimHost::hostname() const { return qvutest::DeclaredHostname(hostXml()); }

WorkDir::WorkDir() {
  for (const char* lang : {"en", "jp", "cn"}) {
    const std::string file = std::string("localization_") + lang + ".xml";
    // copy_file throws if the source is missing or the target already exists, so a work directory
    // must start without these files.
    fs::copy_file(kBuild / "bin" / file, path() / file);
  }
}

CimServer::CimServer(const SimHost& host, const fs::path& socket, std::vector<std::string> wrapper,
                     std::string provider) {
  qvutest::CimServerSetup setup;
  setup.socket = socket.string();
  // Reads setup.socket, so the socket has to be set first.
  setup.env = Environment(host, setup.socket);
  setup.wrapper = std::move(wrapper);
  setup.provider = std::move(provider);
  server_ = std::make_unique<qvutest::CimServer>(std::move(setup));
}

// GenerateRoot reports failure as text, and an empty string means success; the text becomes the
// exception's message.
fs::path PrivateRoot(const std::string& hostName, const fs::path& dir) {
  const fs::path root = dir / "root";
  const std::string error = qvutest::GenerateRoot(qvutest::HostXml(hostName), root.string());
  if (!error.empty()) throw std::runtime_error(error);
  return root;
}

fs::path StandInsWithout(const fs::path& folder, const std::vector<std::string>& lacking) {
  fs::create_directories(folder);
  for (const fs::directory_entry& entry : fs::directory_iterator(qvutest::SimBinDirs())) {
    const std::string name = entry.path().filename().string();
    // The link target is made absolute because a relative one would be resolved from the link's
    // own folder. A link that already exists makes this throw, so the folder should be new or
    // empty.
    if (std::find(lacking.begin(), lacking.end(), name) == lacking.end())
      fs::create_symlink(fs::absolute(entry.path()), folder / name);
  }
  return folder;
}

PrivateHost::PrivateHost(const WorkDir& dir, const std::string& hostName, const std::string& simBin)
    : root(PrivateRoot(hostName, dir.path())) {
  run.host = SimHost(hostName, root.string());
  run.host.simBin = simBin;
  run.cimSocket = (dir.path() / "cim.socket").string();
  server = std::make_unique<CimServer>(run.host, run.cimSocket);
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

SimHost WithScript(const SimHost& host, const fs::path& folder, const std::string& script) {
  std::string xml = ReadAll(host.hostXml());
  // Goes before the last closing tag. If there is none, rfind gives npos and insert throws
  // std::out_of_range.
  xml.insert(xml.rfind("</host>"), "  <script>" + script + "</script>\n");
  fs::create_directories(folder);
  fs::create_symlink(fs::path(host.hostXml()).parent_path() / "images", folder / "images");
  // The temporary stream closes at the end of this statement, so the description is complete on
  // disk before its path is handed out.
  std::ofstream(folder / "host.xml") << xml;
  SimHost scripted = host;
  scripted.xml = (folder / "host.xml").string();
  return scripted;
}

fs::path WrittenIscsiBootBlock(const fs::path& root) { return root / "var/lib/hxsim/images/kv2-10g.iscsi.0"; }

std::string IscsiBootBlock(const fs::path& root) {
  const fs::path written = WrittenIscsiBootBlock(root);
  // Until a block has been written under the root, the answer is the default host's image from the
  // source tree.
  return ReadAll(fs::exists(written) ? written : kSource / "sim/hosts/default/images/kv2-10g.iscsi.boot");
}

std::string IscsiRecords(const fs::path& root) {
  std::vector<std::string> entries;
  for (const char* folder : {"var/lib/iscsi/nodes", "var/lib/iscsi/send_targets", "var/lib/iscsi/isns"}) {
    // With an error code, a folder that does not exist is skipped instead of throwing.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root / folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      const fs::path& path = it->path();
      const std::string name = fs::relative(path, root).string();
      // Links are tested first because is_regular_file follows them; a link is recorded by its
      // target, not by the content behind it.
      if (it->is_symlink()) {
        entries.push_back(name + " -> " + fs::read_symlink(path).string() + "\n");
      } else if (it->is_regular_file()) {
        entries.push_back(name + "\n" + ReadAll(path));
      }
    }
  }
  // Directory iteration has no fixed order, so sorting is what makes two snapshots of the same
  // records equal.
  std::sort(entries.begin(), entries.end());
  std::string all;
  for (const auto& e : entries) all += e;
  return all;
}

std::string IscsiBootAddresses(const std::string& block) {
  using namespace bootlayout;
  // The size is checked before any offset of the layout is used.
  if (block.size() != kIscsiV2Bytes) throw std::runtime_error("not a 2048-byte iSCSI boot block");
  std::string b = block;
  // Works in place on the copy, leaving the caller's block as it was.
  ReverseBootWords(reinterpret_cast<uint8_t*>(b.data()), b.size());
  std::string addresses;
  // Five addresses at fixed offsets, then one per target, found as the target's offset plus the
  // address offset within it. The result is seven fields of addressWidth bytes, without
  // separators.
  for (size_t at : {kIscsiV2.addresses[0], kIscsiV2.addresses[1], kIscsiV2.addresses[2], kIscsiV2.addresses[3],
                    kIscsiV2.addresses[4], kIscsiV2.targets[0] + kIscsiV2.target.address,
                    kIscsiV2.targets[1] + kIscsiV2.target.address})
    addresses += b.substr(at, kIscsiV2.addressWidth);
  return addresses;
}

bool CanIsolate() { return qvutest::CanIsolate(); }

RunResult RunProgram(const WorkDir& dir, const QvucliRun& how, std::vector<std::string> argv) {
  const qvutest::ChildOutcome run = qvutest::RunChild(HostProgram(dir, how, std::move(argv)));
  // A run that did not finish returns the hang report in place of its output.
  return {run.shellStatus, run.finished ? run.output : run.hang};
}

RunResult RunQvucli(const WorkDir& dir, const QvucliRun& how,
                    const std::vector<std::string>& args) {
  std::vector<std::string> argv = {(kBuild / "bin/qvucli").string()};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(dir, how, std::move(argv));
}

TerminalRun RunQvucliInTerminal(const WorkDir& dir, const QvucliRun& how, const std::vector<std::string>& args,
                                const std::vector<TerminalStep>& steps) {
  std::vector<std::string> argv = {(kBuild / "bin/qvucli").string()};
  argv.insert(argv.end(), args.begin(), args.end());
  return qvutest::RunInTerminal(HostProgram(dir, how, std::move(argv)), steps);
}

// An empty result means a match; otherwise the text explains the mismatch.
std::string GoldenMismatch(const std::string& name, const std::string& actual) {
  const fs::path golden = kSource / "tests/e2e/testdata" / name;
  const char* update = std::getenv("QVU_UPDATE_GOLDEN");
  // Only the exact value "1" rewrites the golden file, and the check then passes; with "0" the
  // comparison still runs.
  if (update && std::string(update) == "1") {
    WriteFile(golden, actual);
    return {};
  }
  if (!fs::exists(golden)) return "missing golden file " + golden.string();
  const std::string expected = qvutest::ReadWholeFile(golden);
  if (expected == actual) return {};
  return "output differs from " + golden.string() + "\n--- expected\n" + expected +
         "\n--- actual\n" + actual;
}

}  // namespace qvue2e
