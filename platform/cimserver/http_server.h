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
#include <set>
#include <string>
#include <thread>
#include <vector>
#include <functional>
#include <map>

#include "platform/cimserver/cim_dispatcher.h"
#include "platform/cimxml/cim_xml_decode.h"
#include "platform/cimxml/http_message.h"
#include "platform/cimserver/known_passwords.h"
#include "platform/cimserver/password_file.h"
#include "platform/cimserver/turned_away.h"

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
  int headTimeoutMs = 10000;     // from a request's first byte to the end of its head
  int requestTimeoutMs = 60000;  // for a whole request once it began
  int idleTimeoutMs = 300000;    // keep-alive wait for the next request
  // A connection turned away or closed for load is sent its 503, and its request is then read
  // (up to the largest request the server takes) until its client closes, at most this long.
  int turnedAwayReadMs = 5000;
  // Per listener. A full listener closes its longest-waiting idle connection for a new one, and
  // turns the new one away (503) only when every connection is busy.
  size_t maxConnections = 128;
  // Per user of a listener (the peer's uid on the Unix socket; on loopback the login, and before
  // it the local user that holds the client's socket): beyond it the user's own idle connections
  // make room, so that nobody holds a listener alone.
  size_t maxConnectionsPerUser = 32;
  // A request whose bytes are still coming this long after its first one is stalled: a new
  // connection that finds no room on its listener, or among its user's connections, closes the
  // longest-stalled one when no idle one is left, so that no sender that stalls (a body at a byte
  // a second) holds a place another client needs. A request that came whole is never closed.
  int stalledRequestMs = 1000;
  // Loopback logins: on loopback the server knows which local user holds the client's socket,
  // and checks that user's passwords one at a time: after a wrong one, each next check of the
  // user's (whatever its outcome) waits this long after the one before, until the user made no
  // check for this long after its turn came; before a wrong one, anything but the login the user
  // was last answered right for is answered this long after the user's last answer. So one local
  // user learns at most one answer a pause however many connections it opens, while the same
  // login again, and every other user's logins, are answered at once. A connection that has not logged in within the second time is closed, so that no local
  // user can hold every slot; before it logged in, a loopback connection counts towards its
  // local user's maxConnectionsPerUser.
  int failedLoginDelayMs = 1000;
  int unauthenticatedTimeoutMs = 10000;
  // Tests: the clock of those times (ms) and the wait for them; empty: the steady clock and the
  // thread waits.
  std::function<int64_t()> loginClock;
  std::function<void(int ms)> loginDelaySleep;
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
  // How many loopback credentials were checked and their answer let go (each check hashes:
  // against the password file, or quickly against a password a login proved right before), but
  // the login a local user was last answered right for, sent again while its checks are not
  // paced: that answer tells the user nothing new. Each is answered, a 200 or a 401, to a client
  // still there to read it.
  unsigned PasswordChecks() const { return passwordChecks_; }
  // How many connections wait for a request (tests wait for an answered connection to be idle).
  unsigned IdleConnections();

 private:
  struct Connection {
    int fd = -1;
    // Written to wake the connection's thread when the listener closes it for another: the
    // socket itself stays open both ways, so that the client still sends its request whole and
    // reads why. -1 without one (the socket's read side is shut down instead).
    int wakeFd = -1;
    bool tcp = false;
    // Turned away for load after it was taken in (loopback: every connection of its login busy):
    // the reason it is told.
    const char* refusedFor = nullptr;
    std::string peer;       // for logs: "#N" (the connection's number) and who is at the other end
    // Unix socket: the peer's user, looked up by the listener once it has handed the
    // connection on, while the connection's thread wakes and reads the first request; ready
    // once `principalReady` is released (at once for loopback peers).
    std::string principal;
    std::binary_semaphore principalReady{0};
    bool principalTaken = false;  // the connection's thread has waited for it
    std::string address;    // loopback: the peer's IP address
    uid_t localUid = 0;     // loopback: the local user that holds the client's socket
    // Whose connection it is, for the per-user limit (guarded by mu_): the peer's uid on the
    // Unix socket; on loopback ":" and the local uid until credentials were valid, then the
    // login (no login name holds a colon).
    std::string owner;
    int64_t openedMs = 0;
    // While the connection is idle, that is its thread waits for the peer and no request made
    // it busy (see Serve), or on loopback, waits to check credentials after a failed login:
    // since when it has waited for a request; 0 while its thread works on it or a request is
    // served; kTakenAway once the listener closed it for another connection. The thread and the
    // listener change it by atomic exchange only, so they always agree whether it was idle.
    std::atomic<int64_t> waitingSinceMs{0};
    // While a request that made the connection busy is still coming: when its first byte came;
    // 0 otherwise; kTakenAway once the listener closed it as stalled. Changed by atomic
    // exchange only, as waitingSinceMs.
    std::atomic<int64_t> requestSinceMs{0};
    bool loggedIn = false;  // loopback: valid credentials came at least once
    bool failedLogin = false;  // loopback: wrong credentials came at least once
    // The last Authorization header checked on this connection and its outcome: the same
    // credentials are never hashed twice.
    bool checked = false;
    std::string checkedAuthorization, checkedUser;
    bool checkedOk = false;
    unsigned requests = 0;  // begun on this connection
    // Its thread has yet to take up what the peer sent: from when the listener let it in until
    // its thread first waits for the peer, and from an answer until it waits again; on loopback
    // also while its password is checked, until it answers or is its login's. A connection that
    // settles may well be idle a moment later: a newcomer waits for that rather than be turned
    // away.
    std::atomic<bool> settling{true};
    std::atomic<unsigned> reads{0};  // how often its thread took bytes in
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
  enum class Login { Valid, Invalid, TooMany, Gone, Unchecked };
  // HTTP Basic credentials of a loopback request; `user` is set when they are valid. TooMany:
  // valid, but the user's other connections are all busy. Gone: the server stops or the
  // connection was taken away before its turn (its password unchecked). Unchecked: the hash
  // could not be computed (libcrypt without the memory it needs), neither right nor wrong.
  Login Authenticate(const cimxml::http::Head& head, Connection& c, std::string& user);
  // Checks a password in the turn of the connection's local user (see failedLoginDelayMs); Gone
  // when the server stops or the connection is taken away before the turn came. From its turn
  // until it returns the connection is busy: never closed for another.
  Login CheckPasswordInTurn(Connection& c, const std::string& user, const std::string& password);
  int64_t LoginNowMs() const;
  // Waits with loginMu_ held (given up meanwhile) until the login clock reaches `at`; false when
  // `gone` meanwhile.
  bool AwaitLoginTime(std::unique_lock<std::mutex>& lock, int64_t at, const std::function<bool()>& gone);
  // Connections passed over by TakeAwayIdle because their threads had yet to take up what their
  // peers sent, and how often each had read then: once its thread has read again, one still idle
  // is closable, bytes on their way or not (so that a peer that keeps sending holds up nobody).
  struct PassedOver {
    std::map<const Connection*, unsigned> readsThen;
    bool waiting = false;  // one of them has yet to take its turn
  };
  // Closes the idle connection of the listener (of `owner` when given) that has waited longest,
  // else the one whose request has stalled longest, but not `except`. Called with mu_ held;
  // false when every connection is busy. With `passed`, a connection whose thread has yet to
  // take up what its peer sent is noted there rather than taken for busy (or skipped).
  bool TakeAwayIdle(bool tcp, const std::string* owner, const Connection* except, PassedOver* passed = nullptr);
  enum class Room { Made, Waits, None };
  // While `full()`, closes connections by TakeAwayIdle: Made once it is not full, Waits while
  // connections it passed over (noted in `passed`) have yet to settle, None when every one is
  // busy. Called with mu_ held.
  Room MakeRoomNow(bool tcp, const std::string* owner, const Connection* except, const std::function<bool()>& full,
                   PassedOver& passed);
  // MakeRoomNow, waiting (mu_ given up meanwhile) for connections that settle, at most the head
  // time; false when it stays full.
  bool MakeRoom(std::unique_lock<std::mutex>& lock, bool tcp, const std::string* owner, const Connection* except,
                const std::function<bool()>& full);
  // A connection the listener accepted that has yet to be let in, and what its room waits for.
  struct Newcomer {
    std::unique_ptr<Connection> c;
    uid_t uid = 0;      // Unix socket: the peer's user
    int64_t until = 0;  // turned away from then on when still without room
    PassedOver passedUser, passedListener;
  };
  // Lets the newcomer in, or turns it away (503 with its reason); false while it waits for room
  // (connections of its user, or of the listener, settle).
  bool Admit(Newcomer& n, bool tcp);
  // Wakes MakeRoom: a connection settled, read or ended.
  void Settled(Connection& c);
  // Counts `c` towards its login's limit; false when that login's other connections are all
  // busy.
  bool ClaimForLogin(Connection& c, const std::string& user);
  // Marks a waiting connection as busy; false when it was taken away.
  static bool StartServing(Connection& c);
  // Marks the request under way as whole: from now on it is never closed for another
  // connection; false when it was closed as stalled first.
  static bool RequestWhole(Connection& c);
  static bool Counts(const Connection& c);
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
  std::condition_variable settled_;  // with mu_: see MakeRoom
  std::list<std::unique_ptr<Connection>> connections_;
  std::shared_ptr<Spare> spare_;  // guarded by mu_

  // The turns of password checks, per local user of loopback clients (see CheckPasswordInTurn).
  struct LoginTurn {
    bool checking = false;    // a check of the user's is under way
    bool paced = false;       // a check of the user's was wrong, and the user was not quiet since
    int64_t nextCheckMs = 0;  // no check of the user's before this time of the login clock
    unsigned waiters = 0;     // connections that wait for the user's turn
    int64_t lastCheckMs = -1; // when the user's last answer that told it anything went, on the login clock
    std::string rightLogin;   // the login the user was last answered right for
  };
  std::mutex loginMu_;
  std::condition_variable loginTurn_;
  std::map<uid_t, LoginTurn> loginTurns_;
  KnownPasswords knownPasswords_;
  std::atomic<unsigned> passwordChecks_{0};
  TurnedAway turnedAway_;
};

// The user name of a uid (the uid as text when it has no name).
std::string UserNameOf(uid_t uid);

}  // namespace cimserver
