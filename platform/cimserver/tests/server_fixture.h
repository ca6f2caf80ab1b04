#pragma once
// An in-process HttpServer over FakeOperations on a private socket and loopback port, plus raw
// HTTP helpers to speak to it byte by byte.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>
#include <stdexcept>
#include <string>

#include "platform/cimserver/cim_dispatcher.h"
#include "platform/cimserver/class_repository.h"
#include "platform/cimserver/tests/fake_operations.h"
#include "platform/cimxml/http_message.h"
#include "platform/cimserver/http_server.h"
#include "src/common/process/run_program.h"
#include "src/common/testing/run_checked.h"

namespace cimserver_test {

struct Answer {
  int status = 0;  // 0: connection closed without an answer
  cimxml::http::Head head;
  std::string body;
};

inline int ConnectUnix(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// From `from`, a loopback address (127.0.0.1 when empty).
inline int ConnectTcp(int port, const char* from = nullptr) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (from) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    if (inet_pton(AF_INET, from, &local.sin_addr) != 1 ||
        bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
      close(fd);
      return -1;
    }
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

inline void SendRaw(int fd, const std::string& bytes) {
  ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
}

// Reads one answer (skipping interim 1xx ones unless asked for them).
inline Answer ReadAnswer(int fd, bool interimToo = false) {
  Answer a;
  std::string buf;
  cimxml::http::BodyReader body;
  bool haveHead = false;
  int status = 0;
  for (;;) {
    if (!haveHead) {
      size_t len = 0;
      if (cimxml::http::ParseHead(buf, false, {}, a.head, len, status) == cimxml::http::Parse::Done) {
        buf.erase(0, len);
        if (a.head.status == 100 && !interimToo) continue;
        if (a.head.status == 100) {
          a.status = 100;
          return a;
        }
        haveHead = true;
        body.Start(a.head, {}, true, status);
      }
    }
    if (haveHead) {
      size_t used = 0;
      if (body.Feed(buf, used, status) == cimxml::http::Parse::Done) {
        a.status = a.head.status;
        a.body = body.Body();
        return a;
      }
      buf.erase(0, used);
    }
    char chunk[65536];
    ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) {
      if (haveHead && body.Finish()) {
        a.status = a.head.status;
        a.body = body.Body();
      }
      return a;
    }
    buf.append(chunk, static_cast<size_t>(n));
  }
}

// The class parameter of an enumeration of the test classes.
inline const std::string kClassName = R"(<IPARAMVALUE NAME="ClassName"><CLASSNAME NAME="T_Base"/></IPARAMVALUE>)";

inline std::string CimPost(const std::string& xml, const std::string& extraHeaders = "") {
  return "POST /cimom HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/xml\r\nCIMOperation: MethodCall\r\n" +
         extraHeaders + "Content-Length: " + std::to_string(xml.size()) + "\r\n\r\n" + xml;
}

inline std::string IntrinsicXml(const std::string& method, const std::string& params,
                                const std::string& ns = "root/zezudevar") {
  std::string nsXml;
  size_t start = 0;
  while (start <= ns.size()) {
    size_t slash = ns.find('/', start);
    if (slash == std::string::npos) slash = ns.size();
    nsXml += "<NAMESPACE NAME=\"" + ns.substr(start, slash - start) + "\"/>";
    start = slash + 1;
  }
  return R"(<?xml version="1.0" encoding="utf-8"?><CIM CIMVERSION="2.0" DTDVERSION="2.0"><MESSAGE ID="5" PROTOCOLVERSION="1.0"><SIMPLEREQ><IMETHODCALL NAME=")" +
         method + "\"><LOCALNAMESPACEPATH>" + nsXml + "</LOCALNAMESPACEPATH>" + params +
         "</IMETHODCALL></SIMPLEREQ></MESSAGE></CIM>";
}

// An HTTP Basic Authorization header, encoded by coreutils' base64, the machine's own whatever
// seams the shell exported (it is no program of the product). A run that failed (a machine too
// loaded to start it in time) stops the test: credentials cut short would be answered 401,
// rightly, and read as the server refusing a right password.
inline std::string Basic(const std::string& userPass) {
  qvu::RunOptions options;
  options.input = userPass;
  options.timeoutMs = 600000;  // the encoding, however loaded the machine
  const qvu::ProcessResult run = qvutest::RunMachineTool({"base64", "-w0"}, options);
  if (!run.ok() || run.output.empty()) throw std::runtime_error("base64 did not encode the credentials");
  return "Authorization: Basic " + run.output + "\r\n";
}

class ServerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/cimserver_test_XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    dir_ = tmpl;
    classes_.LoadDirectory(std::string(QVU_SOURCE_DIR) + "/platform/cimserver/tests/testdata/classes");
    passwd_ = dir_ + "/passwd";
    cimserver::PasswordFile::SetPassword(passwd_, "alice", "correct horse");
    dispatcher_ = std::make_unique<cimserver::Dispatcher>(ops_, classes_);
  }
  void TearDown() override {
    server_.reset();
    std::filesystem::remove_all(dir_);
  }
  cimserver::ServerConfig Config() {
    cimserver::ServerConfig c;
    c.socketPath = dir_ + "/cim.socket";
    c.httpPort = 0;
    c.passwords = cimserver::PasswordFile::Load(passwd_);
    // The waits for wrong answers pass at once on the login clock.
    c.loginClock = [this] { return loginClockMs_.load(); };
    c.loginDelaySleep = [this](int ms) {
      std::lock_guard<std::mutex> lock(loginDelaysMu_);
      loginDelays_.push_back(ms);
      loginClockMs_ += ms;
    };
    return c;
  }
  void StartServer(cimserver::ServerConfig c) {
    server_ = std::make_unique<cimserver::HttpServer>(std::move(c), *dispatcher_);
    server_->Start();
  }
  void StartServer() { StartServer(Config()); }
  std::string SocketPath() const { return dir_ + "/cim.socket"; }

  // One request on a fresh Unix-socket connection.
  Answer Exchange(const std::string& bytes) {
    int fd = ConnectUnix(SocketPath());
    EXPECT_GE(fd, 0);
    SendRaw(fd, bytes);
    Answer a = ReadAnswer(fd);
    close(fd);
    return a;
  }

  std::string dir_;
  std::string passwd_;
  FakeOperations ops_;
  cimserver::ClassRepository classes_;
  std::unique_ptr<cimserver::Dispatcher> dispatcher_;
  std::unique_ptr<cimserver::HttpServer> server_;
  std::mutex loginDelaysMu_;
  std::vector<int> loginDelays_;  // the waits the server asked for after failed logins
  std::atomic<int64_t> loginClockMs_{1000000};
};

}  // namespace cimserver_test
