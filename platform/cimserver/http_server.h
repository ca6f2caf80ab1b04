#pragma once
// The network side of the CIM server: a Unix-socket listener (principal = the peer's user) and
// an optional loopback TCP listener (principal = the HTTP Basic user), a thread per connection,
// CIM-XML over HTTP/1.1 with keep-alive.
#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cim_dispatcher.h"
#include "cim_xml_decode.h"
#include "http_message.h"
#include "password_file.h"

namespace cimserver {

struct ServerConfig {
  std::string socketPath;
  mode_t socketMode = 0660;
  int httpPort = -1;  // -1: no TCP listener; 0: any free port
  std::optional<PasswordFile> passwords;  // required with a TCP listener
  bool verbose = false;
  cimxml::http::Limits httpLimits;
  cimxml::Limits xmlLimits;
  int readTimeoutMs = 30000;    // between bytes of a request
  int requestTimeoutMs = 60000;  // for a whole request once it began
  int idleTimeoutMs = 300000;    // keep-alive wait for the next request
  size_t maxConnections = 128;  // per listener
};

class HttpServer {
 public:
  HttpServer(ServerConfig config, Dispatcher& dispatcher);
  ~HttpServer();  // stops

  // Binds the listeners and starts accepting. Throws std::runtime_error.
  void Start();
  // Closes the listeners, ends idle connections, waits for calls in progress; removes the socket.
  void Stop();
  int HttpPort() const { return boundPort_; }

 private:
  struct Connection {
    int fd = -1;
    bool tcp = false;
    std::string peer;       // for logs
    std::string principal;  // Unix socket: the peer's user
    std::thread thread;
    std::atomic<bool> finished{false};
  };

  int ListenUnix();
  int ListenTcp();
  void AcceptLoop(int listenFd, bool tcp);
  void Serve(Connection& c);
  // HTTP Basic credentials of a loopback request; `user` is set when they are valid.
  bool Authenticate(const cimxml::http::Head& head, std::string& user) const;
  // `tcpUser`: the authenticated user of a loopback request, null when it has none.
  std::string HandleCim(Connection& c, const cimxml::http::Head& head, const std::string& body,
                        const std::string* tcpUser, bool& keepAlive);
  void Log(const std::string& line) const;
  void ReapFinished();

  ServerConfig config_;
  Dispatcher& dispatcher_;
  int unixFd_ = -1;
  int tcpFd_ = -1;
  int wakePipe_[2] = {-1, -1};
  int boundPort_ = -1;
  ino_t socketInode_ = 0;
  std::vector<std::thread> acceptors_;
  std::atomic<bool> stopping_{false};
  bool started_ = false;

  std::mutex mu_;
  std::list<std::unique_ptr<Connection>> connections_;
};

// The user name of a uid (the uid as text when it has no name).
std::string UserNameOf(uid_t uid);

}  // namespace cimserver
