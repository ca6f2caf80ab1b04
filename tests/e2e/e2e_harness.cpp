#include "e2e_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "iscsi_boot_layout.h"

namespace fs = std::filesystem;

namespace qvue2e {

namespace {

const fs::path kSource = QVU_SOURCE_DIR;
const fs::path kBuild = QVU_BINARY_DIR;
constexpr const char* kHbaConf = "/etc/hba.conf";

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// The environment of a product process on a simulated host: nothing from the caller's, so that
// the real machine's locale or settings cannot change the output.
std::vector<std::string> HostEnvironment(const SimHost& host, const std::string& cimSocket) {
  const char* path = std::getenv("PATH");
  return {
      "PATH=" + std::string(path ? path : "/usr/bin:/bin"),
      "QVU_SIM_BIN=" + (kBuild / "sim/bin").string() + ":" + (kSource / "sim/bin").string(),
      "LC_ALL=C",
      "QVU_SIM_HOST=" + host.hostXml(),
      "QVU_SYSROOT=" + host.sysroot(),
      "QVU_CIM_SOCKET=" + cimSocket,
  };
}

std::vector<char*> CStrings(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (std::string& text : texts) out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

[[noreturn]] void ChildFail(const char* what) {
  const std::string line = std::string("e2e harness: ") + what + ": " + std::strerror(errno) + "\n";
  (void)!write(STDERR_FILENO, line.data(), line.size());
  _exit(127);
}

// hba.conf naming the HBA vendor libraries of the build, bound over /etc/hba.conf in the child.
fs::path WriteHbaConf(const fs::path& dir) {
  std::string conf = "# generated for one test run\n";
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(kBuild / "lib", ec)) {
    const std::string name = entry.path().filename().string();
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.find("hba") != std::string::npos && lower.ends_with(".so") && name != "libHBAAPI.so") {
      conf += "qvu.sim." + entry.path().stem().string() + "\t" + entry.path().string() + "\n";
    }
  }
  const fs::path path = dir / "hba.conf";
  WriteFile(path, conf);
  return path;
}

void Isolate(const fs::path& hbaConf, const std::string& hostname) {
  if (unshare(CLONE_NEWNS | CLONE_NEWUTS) != 0) ChildFail("unshare");
  if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ChildFail("mount private");
  if (fs::exists(kHbaConf) &&
      mount(hbaConf.c_str(), kHbaConf, nullptr, MS_BIND, nullptr) != 0) {
    ChildFail("bind hba.conf");
  }
  if (sethostname(hostname.data(), hostname.size()) != 0) ChildFail("sethostname");
}

bool CanConnect(const fs::path& socketPath) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

}  // namespace

std::string SimHost::hostXml() const {
  return xml.empty() ? (kSource / "sim/hosts" / name / "host.xml").string() : xml;
}
std::string SimHost::sysroot() const {
  return root.empty() ? (kBuild / "sim/hosts" / name / "root").string() : root;
}
std::string SimHost::hostname() const {
  const std::string xml = ReadFile(hostXml());
  const auto system = xml.find("<system");
  const std::string key = " hostname=\"";
  const auto start = system == std::string::npos ? system : xml.find(key, system);
  if (start == std::string::npos) return "qvu-sim";
  const auto first = start + key.size();
  return xml.substr(first, xml.find('"', first) - first);
}

WorkDir::WorkDir() {
  std::string pattern = (fs::temp_directory_path() / "qvu-e2e-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  for (const char* lang : {"en", "jp", "cn"}) {
    const std::string file = std::string("localization_") + lang + ".xml";
    fs::copy_file(kBuild / "bin" / file, path_ / file);
  }
}

WorkDir::~WorkDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

CimServer::CimServer(const SimHost& host, const fs::path& socket, std::vector<std::string> wrapper) {
  const fs::path logPath = socket.parent_path() / "cimserver.log";
  std::vector<std::string> env = HostEnvironment(host, socket.string());
  std::vector<std::string> args = std::move(wrapper);
  args.insert(args.end(), {(kBuild / "bin/cimserver").string(), "--socket", socket.string(),
                           "--provider", (kBuild / "lib/libVyxCmpiProvider.so").string(),
                           "--foreground"});
  pid_ = fork();
  if (pid_ == 0) {
    // A group of its own: stopping it reaches the server behind a wrapper too (a tracer that is
    // stopped itself leaves its tracee running).
    setpgid(0, 0);
    const int fd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0 || dup2(fd, STDERR_FILENO) < 0) ChildFail("log");
    execve(args[0].c_str(), CStrings(args).data(), CStrings(env).data());
    ChildFail("exec cimserver");
  }
  // Wait until the server accepts connections, or has died; bounded so a broken server fails.
  // A sanitizer build on a busy two-core machine can take well over ten seconds to start.
  for (int attempt = 0; attempt < 2400 && !ready_; ++attempt) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      break;
    }
    ready_ = CanConnect(socket);
    if (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  log_ = ReadFile(logPath);
}

CimServer::~CimServer() {
  if (pid_ <= 0) return;
  kill(-pid_, SIGTERM);
  for (int attempt = 0; attempt < 200; ++attempt) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      kill(-pid_, SIGKILL);  // whatever of the group is still there
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  kill(-pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

fs::path PrivateRootCopy(const std::string& hostName, const fs::path& dir) {
  const fs::path original = kBuild / "sim/hosts" / hostName / "root";
  const fs::path root = dir / "root";
  fs::create_directories(root);
  for (const auto& entry : fs::directory_iterator(original)) {
    const fs::path target = root / entry.path().filename();
    if (entry.path().filename() == "dev")
      fs::create_directory_symlink(entry.path(), target);
    else
      fs::copy(entry.path(), target, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  }
  return root;
}

PrivateHost::PrivateHost(const WorkDir& dir, const std::string& hostName)
    : root(PrivateRootCopy(hostName, dir.path())) {
  run.host = SimHost(hostName, root.string());
  run.cimSocket = (dir.path() / "cim.socket").string();
  server = std::make_unique<CimServer>(run.host, run.cimSocket);
}

fs::path WrittenIscsiBootBlock(const fs::path& root) { return root / "var/lib/hxsim/images/kv2-10g.iscsi.0"; }

std::string IscsiBootBlock(const fs::path& root) {
  const fs::path written = WrittenIscsiBootBlock(root);
  std::ifstream in(fs::exists(written) ? written : kSource / "sim/hosts/default/images/kv2-10g.iscsi.boot",
                   std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void UseIpv4IscsiBootBlock(const fs::path& root) {
  using namespace bootlayout;
  std::string image = IscsiBootBlock(root);
  if (image.size() != kIscsiV2Bytes) throw std::runtime_error("the default host's iSCSI boot block changed");
  auto* b = reinterpret_cast<uint8_t*>(image.data());
  ReverseBootWords(b, image.size());
  b[5] &= static_cast<uint8_t>(~(kIscsiIpv6Mode >> 8));  // ctrl_flags, little-endian at 4
  const std::pair<size_t, std::vector<uint8_t>> addresses[] = {
      {kIscsiV2.addresses[0], {192, 168, 50, 41}}, {kIscsiV2.addresses[1], {255, 255, 255, 0}},
      {kIscsiV2.addresses[2], {192, 168, 50, 1}},  {kIscsiV2.addresses[3], {192, 168, 50, 2}},
      {kIscsiV2.addresses[4], {0, 0, 0, 0}},       {kIscsiV2.targets[0] + kIscsiV2.target.address, {192, 168, 50, 11}},
      {kIscsiV2.targets[1] + kIscsiV2.target.address, {192, 168, 50, 10}}};
  for (const auto& [at, bytes] : addresses) {
    std::fill(b + at, b + at + kIscsiV2.addressWidth, 0);
    std::copy(bytes.begin(), bytes.end(), b + at);
  }
  ReverseBootWords(b, image.size());
  SealBootBlock(b, image.size());
  fs::create_directories(WrittenIscsiBootBlock(root).parent_path());
  std::ofstream(WrittenIscsiBootBlock(root), std::ios::binary) << image;
}

bool CanIsolate() {
  const pid_t pid = fork();
  if (pid == 0) _exit(unshare(CLONE_NEWNS | CLONE_NEWUTS) == 0 ? 0 : 1);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

RunResult RunProgram(const WorkDir& dir, const QvucliRun& how, std::vector<std::string> argv) {
  const fs::path hbaConf = WriteHbaConf(dir.path());
  const std::string hostname = how.host.hostname();
  const std::string socket =
      how.cimSocket.empty() ? (dir.path() / "no-server.sock").string() : how.cimSocket;
  std::vector<std::string> env = HostEnvironment(how.host, socket);

  // Standard input from a file of the working directory: a child that never reads it cannot
  // block or break the writer.
  const fs::path inputPath = dir.path() / ".stdin";
  WriteFile(inputPath, how.input);
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    if (dup2(out[1], STDOUT_FILENO) < 0 || dup2(out[1], STDERR_FILENO) < 0) ChildFail("dup2");
    const int in = open(inputPath.c_str(), O_RDONLY);
    if (in < 0 || dup2(in, STDIN_FILENO) < 0) ChildFail("stdin");
    if (chdir(dir.path().c_str()) != 0) ChildFail("chdir");
    if (how.isolate) Isolate(hbaConf, hostname);
    execve(argv[0].c_str(), CStrings(argv).data(), CStrings(env).data());
    ChildFail("exec");
  }
  close(out[1]);
  RunResult result;
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    result.output.append(buffer, static_cast<std::size_t>(n));
  }
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

RunResult RunQvucli(const WorkDir& dir, const QvucliRun& how,
                    const std::vector<std::string>& args) {
  std::vector<std::string> argv = {(kBuild / "bin/qvucli").string()};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(dir, how, std::move(argv));
}

TerminalRun RunQvucliInTerminal(const WorkDir& dir, const QvucliRun& how, const std::vector<std::string>& args,
                                const std::vector<TerminalStep>& steps) {
  const fs::path hbaConf = WriteHbaConf(dir.path());
  const std::string hostname = how.host.hostname();
  const std::string socket =
      how.cimSocket.empty() ? (dir.path() / "no-server.sock").string() : how.cimSocket;
  std::vector<std::string> env = HostEnvironment(how.host, socket);
  std::vector<std::string> argv = {(kBuild / "bin/qvucli").string()};
  argv.insert(argv.end(), args.begin(), args.end());

  TerminalRun result;
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return result;
  if (pid == 0) {
    if (chdir(dir.path().c_str()) != 0) ChildFail("chdir");
    if (how.isolate) Isolate(hbaConf, hostname);
    execve(argv[0].c_str(), CStrings(argv).data(), CStrings(env).data());
    ChildFail("exec");
  }
  const auto echoing = [&] {
    termios t{};
    return tcgetattr(master, &t) == 0 && (t.c_lflag & ECHO) != 0;
  };
  // Reads what the program shows until `wanted` appears after `from`, the program ends or
  // nothing comes for a long while.
  const auto readUntil = [&](const std::string& wanted, std::size_t from) {
    char buffer[4096];
    for (int idle = 0; idle < 300;) {
      if (!wanted.empty() && result.transcript.find(wanted, from) != std::string::npos) return true;
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) {
        ++idle;
        continue;
      }
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) return false;  // the program closed the terminal
      result.transcript.append(buffer, static_cast<std::size_t>(n));
    }
    return false;
  };
  std::size_t from = 0;
  result.complete = true;
  for (const TerminalStep& step : steps) {
    if (!readUntil(step.prompt, from)) {
      result.complete = false;
      break;
    }
    from = result.transcript.find(step.prompt, from) + step.prompt.size();
    // A secret is typed only once the program has switched the echo off.
    for (int wait = 0; step.secret && echoing() && wait < 300; ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    result.echoAtStep.push_back(echoing());
    const std::string typed = step.answer == "\x04" ? step.answer : step.answer + "\n";
    (void)!write(master, typed.data(), typed.size());
  }
  readUntil("", from);
  int status = 0;
  waitpid(pid, &status, 0);
  result.echoAtEnd = echoing();
  close(master);
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

std::string GoldenMismatch(const std::string& name, const std::string& actual) {
  const fs::path golden = kSource / "tests/e2e/testdata" / name;
  const char* update = std::getenv("QVU_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    WriteFile(golden, actual);
    return {};
  }
  if (!fs::exists(golden)) return "missing golden file " + golden.string();
  const std::string expected = ReadFile(golden);
  if (expected == actual) return {};
  return "output differs from " + golden.string() + "\n--- expected\n" + expected +
         "\n--- actual\n" + actual;
}

}  // namespace qvue2e
