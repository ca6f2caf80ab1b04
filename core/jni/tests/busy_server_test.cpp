// A busy CIM server on every face, against the real server on a private copy of the default host:
// every place the server keeps for this user taken by requests whose answers are not read (held
// here, so the server turns each newcomer away), then client processes of the same user, one fewer
// than its places, enumerating the ports in a loop (with a face beside them the user's places are
// full, and connections are taken and closed for one another, kept ones among them). qvucli,
// qvucore-call and a Java session say that the server is busy and to try again, never that it
// did not answer in time, and beside the loops each face is answered too; the Java session,
// opened while the server turned it away, is answered again once the load has gone. The loops load the machine, so the
// program runs alone.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/jni/tests/java_driver.h"
#include "src/common/testing/child_process.h"
#include "tests/e2e/e2e_harness.h"

namespace {

namespace fs = std::filesystem;
using qvue2e::RunResult;

const std::string kPort = "02:A7:C3:5A:31:11";
const std::string kFcoePort = "20:00:02:A7:C3:5A:31:12";
// The places cimserver keeps for one user (its per-user limit).
constexpr int kPlaces = 32;
// One fewer than its places: a face's connection beside them fills the user's places, so that
// connections are closed for one another while the faces are still answered.
constexpr int kLoopClients = kPlaces - 1;

const std::string kBusyMessage = "The CIM server is busy and turned the request away; nothing was changed.";
const std::string kBusyDetail =
    "The CIM server is busy: it turned the request away for load, and nothing was changed; try again in a moment; "
    "the remaining requests were not sent.";
const std::string kBusyAction = "Try again in a moment.";
const std::string kSilence = "did not answer in time";

// A CIM-XML request as a client sends it; `padding` spaces of white space inside its document.
std::string CimRequest(const std::string& method, const std::string& object, const std::string& call,
                       size_t padding = 0) {
  const std::string body =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + std::string(padding, ' ') +
      "<CIM CIMVERSION=\"2.0\" DTDVERSION=\"2.0\"><MESSAGE ID=\"1\" PROTOCOLVERSION=\"1.0\"><SIMPLEREQ>" + call +
      "</SIMPLEREQ></MESSAGE></CIM>";
  return "POST /cimom HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/xml; charset=\"utf-8\"\r\n"
         "Content-Length: " + std::to_string(body.size()) + "\r\nCIMOperation: MethodCall\r\nCIMMethod: " + method +
         "\r\nCIMObject: " + object + "\r\n\r\n" + body;
}

const std::string kNamespace =
    "<LOCALNAMESPACEPATH><NAMESPACE NAME=\"root\"/><NAMESPACE NAME=\"zezudevar\"/></LOCALNAMESPACEPATH>";

// An enumeration of the physical ports: its answer is some 17 KB.
std::string PortEnumeration(size_t padding = 0) {
  return CimRequest("EnumerateInstances", "root/zezudevar",
                    "<IMETHODCALL NAME=\"EnumerateInstances\">" + kNamespace +
                        "<IPARAMVALUE NAME=\"ClassName\"><CLASSNAME NAME=\"QARN_PhysicalPort\"/></IPARAMVALUE>"
                        "</IMETHODCALL>",
                    padding);
}

// A self test of a port's controller, as wbemcli sends RunDiagnostic.
std::string SelfTestCall(size_t padding = 0) {
  return CimRequest("RunDiagnostic", "root/zezudevar:CIM_DiagnosticTest",
                    "<METHODCALL NAME=\"RunDiagnostic\"><LOCALINSTANCEPATH>" + kNamespace +
                        "<INSTANCENAME CLASSNAME=\"CIM_DiagnosticTest\"><KEYBINDING NAME=\"Name\"><KEYVALUE>"
                        "QARN:TestEEPROM</KEYVALUE></KEYBINDING></INSTANCENAME></LOCALINSTANCEPATH>"
                        "<PARAMVALUE NAME=\"ManagedElement\"><VALUE.REFERENCE><INSTANCENAME "
                        "CLASSNAME=\"QARN_NetworkController\"><KEYBINDING NAME=\"DeviceID\"><KEYVALUE>5:0:0:vyx2nd"
                        "</KEYVALUE></KEYBINDING></INSTANCENAME></VALUE.REFERENCE></PARAMVALUE></METHODCALL>",
                    padding);
}

// Every place of this user on the server, each taken by a connection that sent 200 requests at
// once and reads none of their answers (3.4 MB, more than any socket holds): the server works on
// them (it never waits for a request there) until the answers fill the socket, and then waits for
// the reader. No connection of the user is idle, so the server turns a newcomer away. Closed at
// the end, the places are free.
class HeldPlaces {
 public:
  explicit HeldPlaces(const std::string& socketPath) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    std::string requests;
    for (int i = 0; i < 200; ++i) requests += PortEnumeration();
    for (int i = 0; i < kPlaces; ++i) {
      const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      fds_.push_back(fd);
      if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
          send(fd, requests.data(), requests.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(requests.size())) {
        ADD_FAILURE() << "place " << i << ": " << std::strerror(errno);
        return;
      }
    }
    // A connection whose first answer came is the server's, and busy from then on.
    for (int fd : fds_) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 120000) != 1) ADD_FAILURE() << "a held connection was never answered";
    }
  }
  ~HeldPlaces() {
    for (int fd : fds_) close(fd);
  }
  // Still held: the server closed none of the connections (it drops a reader that stops reading
  // for half a minute).
  bool Held() const {
    for (int fd : fds_) {
      pollfd p{fd, POLLRDHUP, 0};
      if (poll(&p, 1, 0) != 0) return false;
    }
    return true;
  }

 private:
  std::vector<int> fds_;
};

class BusyServer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!qvue2e::CanIsolate()) GTEST_SKIP() << "needs the right to create mount namespaces";
    host_ = std::make_unique<qvue2e::PrivateHost>(dir_, "default");
    ASSERT_TRUE(host_->server->ready()) << host_->server->log();
  }

  RunResult Qvucli() { return qvue2e::RunQvucli(dir_, host_->run, {"-iscsi", kPort, "-portinfo"}); }
  RunResult CoreCall() {
    return qvue2e::RunProgram(dir_, host_->run, {std::string(QVU_BINARY_DIR) + "/bin/qvucore-call", "2", kPort});
  }

  // The Java session's steps are let go one at a time: its file STEP.go is made, and the step is
  // over once the driver made STEP.done (or ended).
  fs::path Steps() const { return dir_.path() / "steps"; }
  bool RunStep(const std::string& step, std::future<RunResult>& java) {
    std::ofstream(Steps() / (step + ".go")).close();
    const fs::path done = Steps() / (step + ".done");
    while (!fs::exists(done))
      if (java.wait_for(std::chrono::milliseconds(5)) == std::future_status::ready) return fs::exists(done);
    return true;
  }

  qvue2e::WorkDir dir_;
  std::unique_ptr<qvue2e::PrivateHost> host_;
};

// What a face told, when it was turned away: the busy texts, each in its place.
void ExpectToldBusy(const std::string& face, const RunResult& run) {
  SCOPED_TRACE(face);
  EXPECT_EQ(run.output.find(kSilence), std::string::npos) << run.output;
  if (face == "qvucli") {
    EXPECT_EQ(run.exitStatus, 3) << run.output;
    EXPECT_NE(run.output.find("Message: " + kBusyMessage + "\nDetails: [" + kBusyDetail + "]\nAction: " + kBusyAction),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("Make sure the CIM server"), std::string::npos) << run.output;
  } else {
    EXPECT_EQ(run.exitStatus, 1) << run.output;
    EXPECT_NE(run.output.find("error.code=0x100A\nerror.message=" + kBusyMessage + "\n"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("error.detail=" + kBusyDetail + "\n"), std::string::npos) << run.output;
  }
}

// A face's run under the loops: answered, or told busy.
void ExpectAnsweredOrBusy(const std::string& face, const RunResult& run, int& answered) {
  const bool ok = run.exitStatus == 0;
  answered += ok;
  if (!ok) return ExpectToldBusy(face, run);
  SCOPED_TRACE(face);
  EXPECT_NE(run.output.find(face == "qvucli" ? "Driver Name                       : vyx2i\n" : "DriverName=vyx2i\n"),
            std::string::npos)
      << run.output;
}

// How one request on a new connection ended, its client writing the whole request before it
// reads: "503 REASON", "HTTP STATUS" for another answer, or what went wrong.
std::string WholeRequestThenRead(const std::string& socketPath, const std::string& request) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    const std::string why = std::string("connect: ") + std::strerror(errno);
    close(fd);
    return why;
  }
  for (size_t sent = 0; sent < request.size();) {
    const ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) {
      const std::string why = std::string("send: ") + std::strerror(errno);
      close(fd);
      return why;
    }
    sent += static_cast<size_t>(n);
  }
  std::string answer;
  char chunk[4096];
  for (ssize_t n; (n = recv(fd, chunk, sizeof chunk, 0)) != 0;) {
    if (n < 0) {
      const std::string why = std::string("recv: ") + std::strerror(errno) + " after " + std::to_string(answer.size()) +
                              " bytes";
      close(fd);
      return why;
    }
    answer.append(chunk, static_cast<size_t>(n));
  }
  close(fd);
  const size_t bodyAt = answer.find("\r\n\r\n");
  if (answer.rfind("HTTP/1.1 503 ", 0) == 0 && bodyAt != std::string::npos) return "503 " + answer.substr(bodyAt + 4);
  return "HTTP " + answer.substr(0, answer.find("\r\n"));
}

// Every place of the user held, a newcomer is turned away with the reason, and reads it whatever
// it sends: a request that the server's socket holds, or one of a megabyte that the client is
// still writing when the server decides (closing with it unread, the server would reset the
// connection: the client's send fails with EPIPE or its read with ECONNRESET).
TEST_F(BusyServer, ATurnedAwayClientReadsWhyWhenItWritesTheWholeRequestFirst) {
  constexpr int kRounds = 25;
  const HeldPlaces held(host_->run.cimSocket);
  const std::string told = "503 every connection the server keeps for this user is busy; try again in a moment\n";
  const struct {
    const char* what;
    std::string request;
  } requests[] = {
      {"an enumeration", PortEnumeration()},
      {"a method call", SelfTestCall()},
      {"an enumeration of a megabyte", PortEnumeration(1 << 20)},
      {"a method call of a megabyte", SelfTestCall(1 << 20)},
  };
  for (const auto& r : requests) {
    SCOPED_TRACE(r.what);
    std::map<std::string, int> ends;
    for (int round = 0; round < kRounds; ++round) ++ends[WholeRequestThenRead(host_->run.cimSocket, r.request)];
    EXPECT_EQ(ends[told], kRounds) << ::testing::PrintToString(ends);
  }
  EXPECT_TRUE(held.Held()) << "the server let a held place go";
}

TEST_F(BusyServer, EveryFaceSaysItIsBusyAndJavaIsAnsweredOnceTheLoadHasGone) {
  // Each face runs under the loops until it was answered this often (a run is as likely turned
  // away as answered), at most kMaxRuns times: a face never answered beside the loops fails.
  constexpr int kAnsweredRuns = 2, kMaxRuns = 60, kJavaCalls = 20;
  fs::create_directories(Steps());
  std::vector<std::string> java = qvujni::JavaArgv(QVU_JNI_JAR, QVU_CORE_LIBRARY);
  java.insert(java.end(), {"steps", "port=" + kPort, "dir=" + Steps().string(),
                           "steps=held:1,looped:" + std::to_string(kJavaCalls) + ",after:2"});
  std::future<RunResult> session =
      std::async(std::launch::async, [&] { return qvue2e::RunProgram(dir_, host_->run, java); });

  {
    SCOPED_TRACE("every place held");
    const HeldPlaces held(host_->run.cimSocket);
    ExpectToldBusy("qvucli", Qvucli());
    ExpectToldBusy("qvucore-call", CoreCall());
    EXPECT_TRUE(RunStep("held", session));  // the session opens while the server turns it away
    EXPECT_TRUE(held.Held()) << "the server let a held place go";
  }

  {
    SCOPED_TRACE("clients in a loop");
    const fs::path stop = dir_.path() / "stop-loops";
    std::vector<std::unique_ptr<qvutest::ChildProcess>> loops;
    for (int i = 0; i < kLoopClients; ++i) {
      qvutest::ChildProgram loop;
      loop.argv = {std::string(QVU_BINARY_DIR) + "/tests/cim_enumerate_loop", host_->run.cimSocket, "100000",
                   stop.string()};
      loop.output = (dir_.path() / ("loop" + std::to_string(i) + ".out")).string();
      loops.push_back(std::make_unique<qvutest::ChildProcess>(loop));
      ASSERT_TRUE(loops.back()->started());
    }
    const struct {
      const char* face;
      std::function<RunResult()> run;
    } faces[] = {{"qvucli", [&] { return Qvucli(); }}, {"qvucore-call", [&] { return CoreCall(); }}};
    for (const auto& f : faces) {
      int answered = 0, runs = 0;
      while (answered < kAnsweredRuns && runs < kMaxRuns) {
        ++runs;
        ExpectAnsweredOrBusy(f.face, f.run(), answered);
      }
      EXPECT_EQ(answered, kAnsweredRuns) << f.face << " answered " << answered << " of " << runs << " runs beside the loops";
      RecordProperty(std::string(f.face) + " runs beside the loops", runs);
    }
    EXPECT_TRUE(RunStep("looped", session));
    std::ofstream(stop).close();
    unsigned loopsAnswered = 0, loopsBusy = 0;
    for (auto& loop : loops) {
      EXPECT_TRUE(loop->Wait()) << "a loop did not end";
      const std::string told = loop->Output();
      // The loops' own calls, through the same client: answered or turned away, nothing else.
      unsigned answered = 0, busy = 0, other = 1;
      EXPECT_EQ(std::sscanf(told.c_str(), "answered=%u busy=%u other=%u", &answered, &busy, &other), 3) << told;
      EXPECT_EQ(other, 0u) << told;
      loopsAnswered += answered;
      loopsBusy += busy;
    }
    // The loops loaded the server as meant: their calls were served, and beyond its places some
    // were turned away.
    EXPECT_GT(loopsAnswered, 0u);
    RecordProperty("loop calls answered", static_cast<int>(loopsAnswered));
    RecordProperty("loop calls turned away", static_cast<int>(loopsBusy));
  }

  EXPECT_TRUE(RunStep("after", session));
  const RunResult run = session.get();
  EXPECT_EQ(run.exitStatus, 0) << run.output;
  EXPECT_NE(run.output.find(" passed, 0 failed\n"), std::string::npos) << run.output;
  const auto seen = qvujni::Observed(run.output);
  const std::string busy = "0x100A " + kBusyMessage + " | " + kBusyDetail + " | " + kBusyAction;
  EXPECT_EQ(seen.count("init"), 1u) << run.output;
  EXPECT_EQ(seen.at("held.0"), busy) << run.output;
  for (int i = 0; i < kJavaCalls; ++i) {
    const std::string call = seen.at("looped." + std::to_string(i));
    EXPECT_TRUE(call == "answered vyx2i" || call == busy) << i << ": " << call;
  }
  // The same session, the load gone: answered at once, from its first call on.
  EXPECT_EQ(seen.at("after.0"), "answered vyx2i") << run.output;
  EXPECT_EQ(seen.at("after.1"), "answered vyx2i") << run.output;
}

// A change whose later request is turned away is told as made. -setdcb writes the DCB settings
// through the management library, then asks the provider to refresh its views (request 156):
// with the library's write held (a host script) every place of the user is taken, so the
// refresh is turned away once the write went. qvucli says that the configuration was applied
// and which request was turned away, never that nothing was changed; the settings read back
// once the load has gone are the new ones.
TEST_F(BusyServer, ChangeMadeBeforeTheServerTurnedItsRefreshAwayIsToldAsMade) {
  const fs::path delayed = fs::path(host_->root) / "var/lib/hxsim/delayed.calls";
  qvue2e::QvucliRun how = host_->run;
  how.host = qvue2e::WithScript(how.host, dir_.path() / "held-dcb-host",
                                "<delay call=\"HxapiSetDcbxCfgParams\" ms=\"10000\"/>");
  // Confirmed; PFC, ETS, PFC priorities and application priority all no; even bandwidths.
  how.input = "y\nn\nn\nn\nn\n50\n50\n0\n0\n0\n0\n0\n0\nn\nn\n";
  qvutest::ChildProgram program = qvue2e::HostProgram(
      dir_, how, {std::string(QVU_BINARY_DIR) + "/bin/qvucli", "-fcoe", kFcoePort, "-setdcb"});
  program.output = (dir_.path() / "setdcb.out").string();
  qvutest::ChildProcess setdcb(program);
  ASSERT_TRUE(setdcb.started());
  while (!fs::exists(delayed) && setdcb.running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_TRUE(fs::exists(delayed)) << setdcb.Output();
  // Stopped inside the held write until every place is taken, whatever the places take.
  ASSERT_EQ(kill(-setdcb.pid(), SIGSTOP), 0);
  {
    const HeldPlaces held(host_->run.cimSocket);
    ASSERT_EQ(kill(-setdcb.pid(), SIGCONT), 0);
    ASSERT_TRUE(setdcb.Wait());
    EXPECT_TRUE(held.Held()) << "the server let a held place go";
  }
  const std::string told = setdcb.Output();
  EXPECT_EQ(setdcb.shellStatus(), 3) << told;
  EXPECT_NE(told.find("DCB Configuration Applied!!"), std::string::npos) << told;
  EXPECT_EQ(told.find("nothing was changed"), std::string::npos) << told;
  EXPECT_EQ(told.find("Failed"), std::string::npos) << told;
  EXPECT_NE(told.find("Message: The change was made, but the CIM server was busy and turned away a request that "
                      "came after it.\nDetails: [The change was made by the management library's write of the DCB "
                      "settings. The CIM server was then busy and turned ServiceAPI request HxapiRefreshData (156) "
                      "away for load: neither it nor the requests after it were done. Read the setting back; the "
                      "change need not be made again.]\nAction: Read the setting back to see it; the change need "
                      "not be made again."),
            std::string::npos)
      << told;
  const RunResult read = qvue2e::RunQvucli(dir_, host_->run, {"-fcoe", kFcoePort, "-getdcbconfig"});
  EXPECT_EQ(read.exitStatus, 0) << read.output;
  EXPECT_NE(read.output.find("PFC Status                        : Disabled\n"), std::string::npos) << read.output;
  EXPECT_NE(read.output.find("ETS Status                        : Disabled\n"), std::string::npos) << read.output;
}

}  // namespace
