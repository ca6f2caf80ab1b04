// The real cimserver with the test provider, driven by the real wbemcli over loopback TCP and by
// our client library over the Unix socket.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "src/common/testing/child_process.h"
#include "platform/cimclient/cim_client.h"
#include "src/common/testing/cim_server.h"
#include "src/common/testing/process_report.h"
#include "platform/cimserver/tests/server_fixture.h"
#include "src/common/testing/temp_dir.h"

namespace cimserver_test {
namespace {

const std::string kProvider = std::string(QVU_BINARY_DIR) + "/lib/libQvuTestProvider.so";
const std::string kNs = "root/zezudevar";

// Environment of a child: just PATH, so no proxy or locale setting of the caller leaks in.
const std::vector<std::string> kCleanEnv = {"PATH=/usr/bin:/bin:/usr/sbin:/sbin"};

struct RunResult {
  int exitCode = -1;  // -1: killed by a signal
  std::string out;
  std::string err;
};

RunResult RunProgram(std::vector<std::string> args, const std::string& input = "") {
  const qvutest::TempDir dir("cimserver-run");
  qvutest::ChildProgram setup;
  setup.argv = std::move(args);
  setup.env = kCleanEnv;
  setup.input = input;
  setup.output = dir.path() + "/out";
  setup.mergeStderr = false;
  setup.errorOutput = dir.path() + "/err";
  const qvutest::ChildOutcome run = qvutest::RunChild(setup);
  EXPECT_TRUE(run.finished) << run.hang;
  return {run.exitCode, run.output, qvutest::ReadWholeFile(setup.errorOutput)};
}

// A cimserver in the foreground with the test provider, its log in `log` (away from the folder
// of the socket, whose contents some tests check).
qvutest::CimServerSetup TestServer(const std::string& socket, const std::string& log) {
  qvutest::CimServerSetup setup;
  setup.socket = socket;
  setup.env = kCleanEnv;
  setup.provider = kProvider;
  setup.log = log;
  return setup;
}

class EndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char tmpl[] = "/tmp/cimserver_e2e_XXXXXX";
    dir_ = mkdtemp(tmpl);
    chmod(dir_.c_str(), 0711);  // the unprivileged client must reach the socket inside
    ASSERT_EQ(qvutest::SetPassword(dir_ + "/passwd", "alice", "pw one"), "");
    qvutest::CimServerSetup setup = TestServer(Socket(), dir_ + "/server.log");
    setup.passwdFile = dir_ + "/passwd";
    setup.options = {"--socket-mode", "0666"};
    server_ = new qvutest::CimServer(setup);
    ASSERT_GT(server_->port(), 0) << server_->log();
  }
  static void TearDownTestSuite() {
    if (server_) {
      EXPECT_EQ(server_->Stop(), 0) << server_->log();  // also fails on a sanitizer report at exit
    }
    delete server_;
    server_ = nullptr;
    std::filesystem::remove_all(dir_);
  }
  static std::string Socket() { return dir_ + "/cim.socket"; }
  static std::string Url(const std::string& object, const std::string& password = "pw one") {
    return "http://alice:" + password + "@localhost:" + std::to_string(server_->port()) + "/" + object;
  }
  static RunResult Wbemcli(std::vector<std::string> args) {
    args.insert(args.begin(), "/usr/bin/wbemcli");
    return RunProgram(args);
  }

  static std::string dir_;
  static qvutest::CimServer* server_;
};

std::string EndToEnd::dir_;
qvutest::CimServer* EndToEnd::server_ = nullptr;

TEST_F(EndToEnd, WbemcliGetsTheRightAnswers) {
  const std::string elem1 = kNs + ":QVU_TestElement.InstanceID=\"elem-1\"";
  const std::string svc = kNs + ":QVU_TestService.Name=\"svc\"";
  struct {
    std::vector<std::string> args;
    std::vector<std::string> expected;
  } cases[] = {
      {{"ein", Url(kNs + ":QVU_TestElement")},
       {":QVU_TestElement.InstanceID=\"elem-1\"", ":QVU_TestElement.InstanceID=\"elem-3\"",
        ":QVU_TestSubElement.InstanceID=\"sub-1\""}},  // subclasses too
      {{"ei", Url(kNs + ":QVU_TestElement")},
       {"ElementName=\"First\"", "Levels=1,2,3", "Enabled=FALSE", "Created=20240102030405.000000+000", "Extra=\"sub\""}},
      {{"gi", Url(kNs + ":QVU_TestElement.InstanceID=\"elem-2\"")}, {"ElementName=\"Second\",Count=2"}},
      {{"ai", Url(elem1)}, {"InstanceID=\"elem-2\",ElementName=\"Second\"", "InstanceID=\"elem-3\""}},
      {{"ain", Url(elem1)}, {":QVU_TestElement.InstanceID=\"elem-2\"", ":QVU_TestElement.InstanceID=\"elem-3\""}},
      {{"ri", Url(elem1)}, {"QVU_TestAssoc.Antecedent=", "Dependent=root/zezudevar:QVU_TestElement.InstanceID=\"elem-3\""}},
      {{"rin", Url(elem1)}, {"QVU_TestAssoc.Antecedent=root/zezudevar:QVU_TestElement.InstanceID=\"elem-1\""}},
      // wbemcli sends these parameters untyped: the server types them from the declarations.
      {{"cm", Url(svc), "Echo.In=\"hello\",Number=21"}, {"Echo: 21", "Out (string): hello", "Doubled (uint32): 42"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    RunResult r = Wbemcli(c.args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    for (const auto& e : c.expected) EXPECT_NE(r.out.find(e), std::string::npos) << e << "\n" << r.out;
  }
}

TEST_F(EndToEnd, WbemcliCreatesModifiesAndDeletes) {
  const std::string obj = Url(kNs + ":QVU_TestElement.InstanceID=\"made-1\"");
  RunResult ci = Wbemcli({"ci", obj, "InstanceID=\"made-1\",ElementName=\"Made\",Count=9,Levels=4,5"});
  EXPECT_EQ(ci.exitCode, 0) << ci.err;
  EXPECT_NE(Wbemcli({"gi", obj}).out.find("ElementName=\"Made\",Count=9"), std::string::npos);
  RunResult mi = Wbemcli({"mi", obj, "ElementName=\"Changed\",Count=10"});
  EXPECT_EQ(mi.exitCode, 0) << mi.err;
  EXPECT_NE(Wbemcli({"gi", obj}).out.find("ElementName=\"Changed\",Count=10"), std::string::npos);
  RunResult di = Wbemcli({"di", obj});
  EXPECT_EQ(di.exitCode, 0) << di.err;
  RunResult gone = Wbemcli({"gi", obj});
  EXPECT_NE(gone.exitCode, 0);
  EXPECT_NE(gone.err.find("CIM_ERR_NOT_FOUND"), std::string::npos) << gone.err;
}

TEST_F(EndToEnd, WbemcliErrorsWrongPasswordAndPrincipal) {
  struct {
    std::string url;
    std::vector<std::string> extra;
    const char* op;
    const char* expected;
  } cases[] = {
      {Url(kNs + ":QVU_TestElement", "wrong"), {}, "ein", "username/password"},
      {Url(kNs + ":QVU_Nope"), {}, "ein", "CIM_ERR_INVALID_CLASS"},
      {Url("root/nowhere:QVU_TestElement"), {}, "ein", "CIM_ERR_INVALID_NAMESPACE"},
      {Url(kNs + ":QVU_TestElement.InstanceID=\"none\""), {}, "gi", "CIM_ERR_NOT_FOUND"},
      // The TCP principal is the authenticated user, not root.
      {Url(kNs + ":QVU_TestService.Name=\"svc\""), {"Secret"}, "cm", "CIM_ERR_ACCESS_DENIED"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    std::vector<std::string> args = {c.op, c.url};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    RunResult r = Wbemcli(args);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE((r.out + r.err).find(c.expected), std::string::npos) << r.out << r.err;
  }
}

cim::ObjectPath Service() {
  cim::ObjectPath p;
  p.className = "QVU_TestService";
  p.keys = {{"Name", cim::Value::FromString("svc")}};
  return p;
}

TEST_F(EndToEnd, ClientLibraryOverTheUnixSocket) {
  cimclient::Client client;
  client.ConnectLocal(Socket());
  auto names = client.EnumerateInstanceNames(kNs, "QVU_TestElement");
  EXPECT_EQ(names.size(), 4u);
  auto all = client.EnumerateInstances(kNs, "QVU_TestElement");
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0].FindProperty("Levels")->value.type, cim::Type::Uint16);
  cim::Instance one = client.GetInstance(kNs, names[1]);
  EXPECT_EQ(one.FindProperty("ElementName")->value.elements.at(0).str, "Second");
  EXPECT_EQ(client.Associators(kNs, names[0], "QVU_TestAssoc").size(), 2u);
  struct {
    const char* query;
    std::vector<std::string> ids;
  } queries[] = {{"SELECT InstanceID FROM QVU_TestElement WHERE Count > 2", {"elem-3", "sub-1"}},
                 {"SELECT * FROM QVU_TestElement WHERE ElementName = 'First'", {"elem-1"}},
                 {"SELECT * FROM QVU_TestSubElement", {"sub-1"}}};
  for (const auto& q : queries) {
    std::vector<std::string> ids;
    for (const auto& i : client.ExecQuery(kNs, "WQL", q.query)) {
      ids.push_back(i.FindProperty("InstanceID")->value.elements.at(0).str);
      EXPECT_EQ(i.path.nameSpace, kNs);
    }
    EXPECT_EQ(ids, q.ids) << q.query;
  }
  EXPECT_THROW(client.ExecQuery(kNs, "WQL", "SELECT FROM"), cim::Error);

  std::vector<cim::ParamValue> out;
  cim::Value rv = client.InvokeMethod(kNs, Service(), "Echo",
                                      {{"In", cim::Value::FromString(std::string(4096, 'x')), true},
                                       {"Number", cim::Value::FromUnsigned(cim::Type::Uint16, 7), true}},
                                      out);
  EXPECT_EQ(rv.elements.at(0).u, 7u);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].value.elements.at(0).str.size(), 4096u);

  // Like a ServiceAPI job: a reference, an embedded instance and a null output, which is not
  // sent (a client takes what is not sent as null).
  rv = client.InvokeMethod(kNs, Service(), "StartJob", {}, out);
  EXPECT_EQ(rv.elements.at(0).u, 4096u);
  bool sawJob = false, sawNull = false;
  for (const auto& p : out) {
    if (p.name == "Job") sawJob = p.value.type == cim::Type::Reference && p.value.elements.at(0).ref->className == "QVU_TestElement";
    if (p.name == "Nothing") sawNull = true;
  }
  EXPECT_TRUE(sawJob);
  EXPECT_FALSE(sawNull);

  // Our own uid is root here: the provider sees "root".
  ASSERT_EQ(getuid(), 0u) << "the principal test runs as root";
  client.InvokeMethod(kNs, Service(), "Secret", {}, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].value.elements.at(0).str, "root");

  // Hostile and wrong input gets errors; the server keeps serving.
  EXPECT_THROW(client.EnumerateInstanceNames("root/nowhere", "QVU_TestElement"), cim::Error);
  EXPECT_THROW(client.EnumerateInstanceNames(kNs, "QVU_Nope"), cim::Error);
  EXPECT_THROW(client.InvokeMethod(kNs, Service(), "Echo", {{"Number", cim::Value::FromString("x"), false}}, out),
               cim::Error);
  int fd = ConnectUnix(Socket());
  std::string deep;
  for (int i = 0; i < 10000; ++i) deep += "<VALUE.ARRAY>";
  SendRaw(fd, CimPost(deep));
  EXPECT_EQ(ReadAnswer(fd).status, 400);
  close(fd);
  EXPECT_EQ(client.EnumerateInstanceNames(kNs, "QVU_TestElement").size(), 4u);
}

TEST_F(EndToEnd, AnUnprivilegedPeerReachesTheProviderAsItself) {
  passwd* nobody = getpwnam("nobody");
  ASSERT_TRUE(nobody);
  // A fork of this test, not a program: the peer is our own client library under another user.
  pid_t pid = fork();
  if (pid == 0) {
    // The child drops to "nobody" and asks the provider's principal-checking method.
    if (setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) _exit(10);
    try {
      cimclient::Client client;
      client.ConnectLocal(Socket());
      std::vector<cim::ParamValue> out;
      client.InvokeMethod(kNs, Service(), "Secret", {}, out);
      _exit(11);  // granted: wrong
    } catch (const cim::Error& e) {
      _exit(e.code() == cim::kErrAccessDenied ? 0 : 12);
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(EndToEndLifecycle, StartRefusalsAndCleanStop) {
  const qvutest::TempDir folder("cimserver_life"), logs("cimserver_life_log");
  const std::string dir = folder.path();
  std::string socket = dir + "/s";
  // TCP without a password file, unknown option, missing provider: refused before serving.
  const struct {
    std::vector<std::string> options;
    std::string provider;  // empty: the test provider
  } refusals[] = {{{"--http-port", "0"}, ""}, {{"--frobnicate"}, ""}, {{}, dir + "/missing.so"}};
  for (const auto& refusal : refusals) {
    qvutest::CimServerSetup setup = TestServer(socket, logs.path() + "/refused.log");
    setup.options = refusal.options;
    if (!refusal.provider.empty()) setup.provider = refusal.provider;
    qvutest::CimServer server(setup);
    EXPECT_NE(server.Stop(), 0) << server.log();
    EXPECT_FALSE(std::filesystem::exists(socket));
  }
  {
    qvutest::CimServer server(TestServer(socket, logs.path() + "/server.log"));
    EXPECT_NE(server.readyLine().find("serving on " + socket), std::string::npos) << server.log();
    struct stat st{};
    ASSERT_EQ(stat(socket.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0660u);
    cimclient::Client client;
    client.ConnectLocal(socket);
    EXPECT_EQ(client.EnumerateInstanceNames(kNs, "QVU_TestService").size(), 1u);
    EXPECT_EQ(server.Stop(), 0);  // with a connection still open
  }
  EXPECT_FALSE(std::filesystem::exists(socket));
}

// The socket gets its mode before anyone can reach it, without a chmod by its final path (which
// follows whatever was swapped in there) and without touching the umask that every thread shares.
TEST(EndToEndLifecycle, SocketGetsItsModeBeforeItIsReachable) {
  const qvutest::TempDir folder("cimserver_mode"), logs("cimserver_mode_log");
  const std::string dir = folder.path();
  const std::string socket = dir + "/s", trace = dir + "/trace.log";
  {
    qvutest::CimServerSetup setup = TestServer(socket, logs.path() + "/server.log");
    setup.wrapper = {"/usr/bin/strace", "-f", "-qq", "-e", "trace=umask,chmod,fchmodat,rename,renameat,renameat2", "-o", trace};
    setup.options = {"--socket-mode", "0666"};
    qvutest::CimServer server(setup);
    ASSERT_NE(server.readyLine().find("serving on " + socket), std::string::npos) << server.log();
    struct stat st{};
    ASSERT_EQ(stat(socket.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666u);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"s", "trace.log"})) << "the private directory is left behind";
    // strace leaves its tracee running when stopped itself: the server is stopped first.
    std::ifstream log(trace);
    pid_t serverPid = 0;
    log >> serverPid;
    ASSERT_GT(serverPid, 0);
    kill(serverPid, SIGTERM);
    server.Stop();
  }
  std::ifstream log(trace);
  const std::string calls((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_EQ(calls.find("umask("), std::string::npos) << calls;
  EXPECT_EQ(calls.find("chmod(\"" + socket + "\""), std::string::npos) << calls;
  EXPECT_EQ(calls.find("chmodat(AT_FDCWD, \"" + socket + "\""), std::string::npos) << calls;
}

// True once a thread of process `pid` waits in pause(2), as the test provider's Hang method does.
bool AThreadPauses(pid_t pid) {
  std::error_code ignored;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ignored)) {
    std::ifstream in(task.path() / "syscall");
    long number = -1;
    if (in >> number && number == SYS_pause) return true;
  }
  return false;
}

// SIGTERM ends the server within a few seconds, also while a provider call never returns.
TEST(EndToEndLifecycle, TermEndsTheServerWhileACallHangs) {
  const qvutest::TempDir folder("cimserver_hang");
  const std::string socket = folder.path() + "/s";
  qvutest::CimServer server(TestServer(socket, folder.path() + "/server.log"));
  ASSERT_NE(server.readyLine().find("serving on " + socket), std::string::npos) << server.log();
  std::thread caller([&] {
    cimclient::Client client;
    client.SetTimeout(120000);
    cim::ObjectPath service;
    service.nameSpace = kNs;
    service.className = "QVU_TestService";
    service.keys.push_back({"Name", cim::Value::FromString("svc")});
    std::vector<cim::ParamValue> out;
    try {
      client.ConnectLocal(socket);
      client.InvokeMethod(kNs, service, "Hang", {}, out);
    } catch (const cim::Error&) {
      // the server went away under the call
    }
  });
  // The call is inside the provider before the server is told to stop (a bound only for a call
  // that never comes: on a loaded machine it may take well over the half second once waited).
  for (int wait = 0; wait < 6000 && !AThreadPauses(server.pid()); ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(AThreadPauses(server.pid())) << "the call never reached the provider\n" << server.log();
  server.Stop(SIGTERM, std::chrono::seconds(15));
  caller.join();
  EXPECT_EQ(server.stopFailure(), "");
}

}  // namespace
}  // namespace cimserver_test
