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
#include <semaphore>
#include <string>
#include <thread>
#include <vector>
#include <functional>
#include <map>

#include "cim_dispatcher.h"
#include "cim_xml_decode.h"
#include "http_message.h"
#include "password_file.h"

namespace cimserver {

// An HTTP answer: the status line and headers, and the body, sent together without being joined.
struct HttpAnswerText {
  std::string head;
  std::string body;
};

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
  // Loopback logins: after a failed one, the same peer address waits this long before its next
  // credentials are checked; a connection that has not logged in within the second time is
  // closed, so that no local user can hold every slot.
  int failedLoginDelayMs = 1000;
  int unauthenticatedTimeoutMs = 10000;
  std::function<void(int ms)> loginDelaySleep;  // tests; empty: the thread sleeps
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
  // How many loopback credentials were checked against the password file (each check hashes).
  unsigned PasswordChecks() const { return passwordChecks_; }

 private:
  struct Connection {
    int fd = -1;
    bool tcp = false;
    std::string peer;       // for logs: "#N" (the connection's number) and who is at the other end
    // Unix socket: the peer's user, looked up by the listener once it has handed the
    // connection on, while the connection's thread wakes and reads the first request; ready
    // once `principalReady` is released (at once for loopback peers).
    std::string principal;
    std::binary_semaphore principalReady{0};
    bool principalTaken = false;  // the connection's thread has waited for it
    std::string address;    // loopback: the peer's IP address
    int64_t openedMs = 0;
    bool loggedIn = false;  // loopback: valid credentials came at least once
    // The last Authorization header checked on this connection and its outcome: the same
    // credentials are never hashed twice.
    bool checked = false;
    std::string checkedAuthorization, checkedUser;
    bool checkedOk = false;
    unsigned requests = 0;  // begun on this connection
    std::thread thread;
    std::atomic<bool> finished{false};
  };

  // A thread started ahead of the next connection, so that its first request does not wait for
  // a thread to be made; at most one waits at a time.
  struct Spare {
    std::mutex mu;
    std::condition_variable ready;
    Connection* connection = nullptr;
    bool quit = false;
    std::thread thread;
  };

  int ListenUnix();
  int ListenTcp();
  void AcceptLoop(int listenFd, bool tcp);
  // Serves `c` on the waiting spare, else on a thread of its own (std::system_error without
  // one). Called with mu_ held.
  void Launch(Connection& c);
  // Makes a spare ready unless one is; without a thread to spare, connections make their own.
  void StartSpare();
  void EndSpare();
  // The whole life of a connection's thread.
  void RunConnection(Connection& c);
  // Waits (once) until the listener has looked up the peer's user.
  static void AwaitPrincipal(Connection& c);
  // Serves the connection until it ends; answers why it ended, for the log.
  std::string Serve(Connection& c);
  // HTTP Basic credentials of a loopback request; `user` is set when they are valid.
  bool Authenticate(const cimxml::http::Head& head, Connection& c, std::string& user);
  void WaitAfterFailedLogin(const std::string& address);
  void RecordFailedLogin(const std::string& address);
  // `tcpUser`: the authenticated user of a loopback request, null when it has none.
  HttpAnswerText HandleCim(Connection& c, const cimxml::http::Head& head, const std::string& body,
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
  std::atomic<unsigned> accepted_{0};  // numbers the connections in the log
  std::atomic<bool> stopping_{false};
  bool started_ = false;

  std::mutex mu_;
  std::list<std::unique_ptr<Connection>> connections_;
  std::shared_ptr<Spare> spare_;  // guarded by mu_

  std::mutex loginMu_;
  std::map<std::string, int64_t> loginNotBefore_;  // peer address -> when it may try again
  std::atomic<unsigned> passwordChecks_{0};
};

// The user name of a uid (the uid as text when it has no name).
std::string UserNameOf(uid_t uid);

}  // namespace cimserver
