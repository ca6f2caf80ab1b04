#include "platform/cimserver/http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <strings.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <system_error>

#include "platform/cimserver/loopback_peer.h"
#include "platform/cimxml/cim_xml_encode.h"

namespace cimserver {
namespace {

using cimxml::http::Parse;

constexpr int64_t kTakenAway = -1;  // Connection::waitingSinceMs of a connection closed for another
// Connections waiting to be accepted: room for a whole flood's, so that a newcomer's connection
// is queued behind them and taken in a moment, not dropped for the peer to try again a second
// (then three) later.
constexpr int kListenBacklog = 1024;
const char kTakenAwayWhy[] = "closed for a new connection";
const char kStalledAwayWhy[] = "request stalled, closed for a new connection";

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

[[noreturn]] void SysFail(const std::string& what) {
  throw std::runtime_error(what + ": " + strerror(errno));
}

// Waits up to `timeoutMs` for the peer, or for `wakeFd` (when not -1): 1 something to read (or
// the end of the stream, or a wake), -1 time-out, -2 error (errno tells).
int AwaitInput(int fd, int wakeFd, int timeoutMs) {
  for (;;) {
    pollfd p[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    int r = poll(p, wakeFd >= 0 ? 2 : 1, timeoutMs);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -2;
    return r == 0 ? -1 : 1;
  }
}

// Appends what the peer sent once AwaitInput found something: >0 bytes read, 0 end of stream,
// -2 error (errno tells).
ssize_t Receive(int fd, std::string& buf) {
  for (;;) {
    char chunk[65536];
    ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -2;
    buf.append(chunk, static_cast<size_t>(n));
    return n;
  }
}

// Sends `head` then `body` in one stream; answers of many KB go out without being copied behind
// their head first. `settling`, when given, is cleared once the peer stops taking bytes: the
// connection is busy with a reader that does not read, not about to wait again.
bool SendAll(int fd, std::string_view head, std::string_view body, int timeoutMs,
             std::atomic<bool>* settling = nullptr) {
  size_t sent = 0;
  const size_t total = head.size() + body.size();
  // The socket is tried first and waited for only when it is full: an answer nearly always fits.
  bool wait = false;
  while (sent < total) {
    if (wait) {
      if (settling) settling->store(false);
      pollfd p{fd, POLLOUT, 0};
      int r = poll(&p, 1, timeoutMs);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return false;  // a reader that stops reading is dropped
    }
    iovec parts[2];
    int count = 0;
    if (sent < head.size()) parts[count++] = {const_cast<char*>(head.data() + sent), head.size() - sent};
    const size_t inBody = sent > head.size() ? sent - head.size() : 0;
    if (inBody < body.size()) parts[count++] = {const_cast<char*>(body.data() + inBody), body.size() - inBody};
    msghdr msg{};
    msg.msg_iov = parts;
    msg.msg_iovlen = static_cast<size_t>(count);
    ssize_t n = sendmsg(fd, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
    wait = n < 0 && errno == EAGAIN;
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

bool SendAll(int fd, std::string_view data, int timeoutMs) { return SendAll(fd, data, {}, timeoutMs); }

bool SendAll(int fd, const HttpAnswerText& answer, int timeoutMs) {
  return SendAll(fd, answer.head, answer.body, timeoutMs);
}

HttpAnswerText HttpAnswer(int status, const std::string& extraHeaders, std::string body, bool keepAlive) {
  std::string out = "HTTP/1.1 " + std::to_string(status) + " " + cimxml::http::ReasonPhrase(status) + "\r\n";
  out += extraHeaders;
  out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  out += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
  out += "\r\n";
  return {std::move(out), std::move(body)};
}

bool EqualsNoCase(const std::string* a, const char* b) { return a && strcasecmp(a->c_str(), b) == 0; }

// " NAME=value" of a request header for the log, cut short; nothing when the request has none.
std::string HeaderForLog(const cimxml::http::Head& head, const char* name) {
  const std::string* value = head.Find(name);
  if (!value) return "";
  constexpr size_t kMax = 200;
  return std::string(" ") + name + "=" + (value->size() > kMax ? value->substr(0, kMax) + "..." : *value);
}

// What a loopback peer without valid credentials may have buffered: enough for any login
// attempt's request, not the full body limit.
constexpr size_t kUnauthenticatedBody = 64 * 1024;

// The socket's directory: made when absent (a fresh /run after a boot has none), and refused
// when anyone but root or this server's user could put another socket in its place.
void PrepareSocketDirectory(const std::string& dir) {
  if (mkdir(dir.c_str(), 0755) == 0) {
    if (chmod(dir.c_str(), 0755) != 0) SysFail("cannot set the mode of " + dir);  // whatever the umask
  } else if (errno != EEXIST) {
    SysFail("cannot create " + dir);
  }
  struct stat st{};
  if (lstat(dir.c_str(), &st) != 0) SysFail("cannot inspect " + dir);
  if (!S_ISDIR(st.st_mode)) throw std::runtime_error(dir + " is not a directory");
  if ((st.st_uid != 0 && st.st_uid != geteuid()) || (st.st_mode & (S_IWGRP | S_IWOTH)))
    throw std::runtime_error("socket directory " + dir +
                             " must be owned by root or this user and not writable by group or others");
}

// A connection turned away or closed for load is told so (503) with the reason as text, before it
// is closed: its client knows that nothing of its request was done, and may try again later,
// rather than take the close for a server that died or went silent.
// `sendAgain`: the request was not read and may go again at once on a new connection.
HttpAnswerText Busy(const std::string& reason, bool sendAgain = false) {
  return HttpAnswer(503,
                    std::string("Content-Type: text/plain; charset=\"utf-8\"\r\n") +
                        (sendAgain ? "Retry-After: 0\r\n" : ""),
                    reason + "\n", false);
}

std::string BusyText(const std::string& reason, bool sendAgain) {
  HttpAnswerText answer = Busy(reason, sendAgain);
  return answer.head + answer.body;
}

TurnedAway::Limits TurnedAwayLimits(const ServerConfig& config) {
  TurnedAway::Limits limits;
  limits.maxBytes = config.httpLimits.maxHeadBytes + config.httpLimits.maxBody;  // a request it would take
  limits.maxMs = config.turnedAwayReadMs;
  return limits;
}

const char kUserBusy[] = "every connection the server keeps for this user is busy; try again in a moment";
const char kListenerBusy[] = "every connection of this listener is busy; try again in a moment";
const char kNoThread[] = "the server has no thread to serve the connection; try again in a moment";
const char kCannotCheck[] = "the server could not check the password now; try again in a moment";
const char kClosedForAnother[] =
    "the connection was closed for a new one, its request not read: the server keeps a limited number of "
    "connections for each user; send it again on a new connection";

HttpAnswerText Unauthorized(bool keepAlive) {
  return HttpAnswer(401, "WWW-Authenticate: Basic realm=\"cimserver\"\r\n", "", keepAlive);
}

}  // namespace

std::string UserNameOf(uid_t uid) {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
  for (int tries = 0; tries < 6; ++tries) {
    passwd pw{};
    passwd* result = nullptr;
    int rc = getpwuid_r(uid, &pw, buf.data(), buf.size(), &result);
    if (rc == ERANGE) {
      buf.resize(buf.size() * 2);
      continue;
    }
    if (rc == 0 && result) return pw.pw_name;
    break;
  }
  return std::to_string(uid);
}

HttpServer::HttpServer(ServerConfig config, Dispatcher& dispatcher)
    : config_(std::move(config)), dispatcher_(dispatcher), turnedAway_(TurnedAwayLimits(config_)) {}

HttpServer::~HttpServer() { Stop(); }

int HttpServer::ListenUnix() {
  const std::string& path = config_.socketPath;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof addr.sun_path)
    throw std::runtime_error("socket path missing or too long: " + path);
  memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  const size_t slash = path.rfind('/');
  const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  PrepareSocketDirectory(parent);

  struct stat st{};
  if (lstat(path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) throw std::runtime_error(path + " exists and is not a socket");
    int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    bool live = probe >= 0 && connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    if (probe >= 0) close(probe);
    if (live) throw std::runtime_error("another server is listening on " + path);
    unlink(path.c_str());  // stale socket of a server that died
  }
  // The socket is made in a fresh owner-only directory beside its place, given its mode there and
  // renamed into place: no other process can reach or swap it before it has its mode, and the
  // process umask, shared by every thread, stays as it is.
  std::string privateDir = parent + "/.cimserver-XXXXXX";
  if (!mkdtemp(privateDir.data())) SysFail("cannot create a directory beside " + path);
  const std::string staging = privateDir + "/socket";
  sockaddr_un stagingAddr{};
  stagingAddr.sun_family = AF_UNIX;
  int fd = -1;
  bool ok = staging.size() < sizeof stagingAddr.sun_path;
  if (!ok) errno = ENAMETOOLONG;
  if (ok) {
    memcpy(stagingAddr.sun_path, staging.c_str(), staging.size() + 1);
    fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ok = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&stagingAddr), sizeof stagingAddr) == 0 &&
         chmod(staging.c_str(), config_.socketMode) == 0 && listen(fd, kListenBacklog) == 0 &&
         rename(staging.c_str(), path.c_str()) == 0;
  }
  const int e = errno;
  unlink(staging.c_str());  // only left when a step failed
  rmdir(privateDir.c_str());
  if (!ok) {
    if (fd >= 0) close(fd);
    errno = e;
    SysFail("cannot listen on " + path);
  }
  if (stat(path.c_str(), &st) == 0) socketInode_ = st.st_ino;
  return fd;
}

int HttpServer::ListenTcp() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) SysFail("socket");
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(config_.httpPort));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // never reachable from other hosts
  socklen_t len = sizeof addr;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, kListenBacklog) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    int e = errno;
    close(fd);
    errno = e;
    SysFail("cannot listen on 127.0.0.1:" + std::to_string(config_.httpPort));
  }
  boundPort_ = ntohs(addr.sin_port);
  return fd;
}

void HttpServer::Start() {
  if (config_.socketPath.empty()) throw std::runtime_error("no socket path configured");
  if (config_.httpPort > 65535) throw std::runtime_error("invalid TCP port");
  if (config_.httpPort >= 0 && (!config_.passwords || config_.passwords->Empty()))
    throw std::runtime_error("a TCP listener needs a password file with at least one user");
  if (pipe2(wakePipe_, O_CLOEXEC) != 0) SysFail("pipe");
  try {
    unixFd_ = ListenUnix();
    if (config_.httpPort >= 0) tcpFd_ = ListenTcp();
  } catch (...) {
    if (unixFd_ >= 0) {
      close(unixFd_);
      unlink(config_.socketPath.c_str());
      unixFd_ = -1;
    }
    close(wakePipe_[0]);
    close(wakePipe_[1]);
    wakePipe_[0] = wakePipe_[1] = -1;
    throw;
  }
  try {
    turnedAway_.Start();
  } catch (const std::system_error&) {
    // Without it a refusal is answered and closed at once, as if its request had been read.
  }
  started_ = true;
  StartSpare();
  acceptors_.emplace_back([this] { AcceptLoop(unixFd_, false); });
  if (tcpFd_ >= 0) acceptors_.emplace_back([this] { AcceptLoop(tcpFd_, true); });
}

void HttpServer::Stop() {
  if (!started_) return;
  started_ = false;
  stopping_ = true;
  {
    std::lock_guard<std::mutex> lock(loginMu_);  // connections waiting for a password check leave
  }
  loginTurn_.notify_all();
  ssize_t ignored = write(wakePipe_[1], "x", 1);
  (void)ignored;
  for (auto& t : acceptors_) t.join();
  acceptors_.clear();
  EndSpare();  // no listener is left to hand it a connection
  for (int* fd : {&unixFd_, &tcpFd_})
    if (*fd >= 0) {
      close(*fd);
      *fd = -1;
    }
  // Remove the socket only if it is still ours (not one a successor bound meanwhile).
  struct stat st{};
  if (lstat(config_.socketPath.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_ino == socketInode_)
    unlink(config_.socketPath.c_str());
  {
    // Idle and half-read connections end now; calls in progress finish and answer.
    std::lock_guard<std::mutex> lock(mu_);
    for (auto& c : connections_)
      if (!c->finished) shutdown(c->fd, SHUT_RD);
  }
  for (auto& c : connections_) {
    c->thread.join();
    close(c->fd);
    if (c->wakeFd >= 0) close(c->wakeFd);
  }
  connections_.clear();
  turnedAway_.Stop();
  close(wakePipe_[0]);
  close(wakePipe_[1]);
  wakePipe_[0] = wakePipe_[1] = -1;
}

void HttpServer::ReapFinished() {
  std::lock_guard<std::mutex> lock(mu_);
  for (auto it = connections_.begin(); it != connections_.end();) {
    if ((*it)->finished) {
      (*it)->thread.join();
      close((*it)->fd);
      if ((*it)->wakeFd >= 0) close((*it)->wakeFd);
      it = connections_.erase(it);
    } else {
      ++it;
    }
  }
}

void HttpServer::AcceptLoop(int listenFd, bool tcp) {
  // Newcomers that wait for room while connections of theirs settle, in the order they came.
  // They wait here, beside the listener, not in it: whoever comes meanwhile is taken in at once
  // unless a newcomer of the same user waits before it.
  std::list<Newcomer> waiting;
  while (!stopping_) {
    pollfd p[2] = {{listenFd, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
    // A waiting newcomer looks again soon: a connection that settles wakes no poll.
    int r = poll(p, 2, waiting.empty() ? 1000 : 5);
    if (r < 0 && errno != EINTR) {
      // Leaving would strand every later client in the backlog, connected and never answered.
      Log(std::string(tcp ? "tcp" : "socket") + " listener: poll failed (errno " + std::to_string(errno) +
          "), retrying");
      poll(nullptr, 0, 100);
      continue;
    }
    if (stopping_ || p[1].revents) break;
    if (!waiting.empty()) {
      std::set<std::string> behind;  // users whose first waiting newcomer still waits
      for (auto it = waiting.begin(); it != waiting.end();) {
        if (behind.count(it->c->owner) || !Admit(*it, tcp)) {
          behind.insert(it->c->owner);
          ++it;
        } else {
          it = waiting.erase(it);
        }
      }
    }
    if (!(p[0].revents & POLLIN)) {
      ReapFinished();
      continue;
    }
    sockaddr_in from{};
    socklen_t fromLen = sizeof from;
    int fd = accept4(listenFd, reinterpret_cast<sockaddr*>(&from), &fromLen, SOCK_CLOEXEC);
    if (fd < 0) continue;
    Newcomer n;
    n.c = std::make_unique<Connection>();
    Connection& c = *n.c;
    c.fd = fd;
    c.wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    c.tcp = tcp;
    c.openedMs = NowMs();
    c.waitingSinceMs = c.openedMs;
    c.peer = "#" + std::to_string(++accepted_);
    if (tcp) {
      char text[INET_ADDRSTRLEN] = "";
      if (from.sin_family == AF_INET) inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
      c.address = text;
      c.peer += " tcp " + c.address + ":" + std::to_string(ntohs(from.sin_port));
      c.principalTaken = true;  // the user comes with each request's credentials
      // Password checks are paced per local user: a client whose user cannot be told (its
      // socket already gone) is not served.
      const std::optional<uid_t> local = LoopbackPeerUid(fd);
      if (!local) {
        Log(c.peer + " refused: no local user holds the client's socket");
        if (c.wakeFd >= 0) close(c.wakeFd);
        close(fd);
        continue;
      }
      c.localUid = *local;
      c.peer += " uid " + std::to_string(*local);
      c.owner = ":" + std::to_string(*local);
    } else {
      ucred cred{};
      socklen_t len = sizeof cred;
      if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) {
        Log(c.peer + " refused: no peer credentials");
        if (c.wakeFd >= 0) close(c.wakeFd);
        close(fd);
        continue;  // no credentials, no principal: refuse
      }
      n.uid = cred.uid;
      c.peer += " uid " + std::to_string(cred.uid);
      c.owner = std::to_string(cred.uid);
    }
    if (config_.verbose) Log(c.peer + " connected");
    n.until = NowMs() + config_.headTimeoutMs;
    const bool behind = std::any_of(waiting.begin(), waiting.end(),
                                    [&](const Newcomer& w) { return w.c->owner == c.owner; });
    if (behind || !Admit(n, tcp)) waiting.push_back(std::move(n));
  }
  for (Newcomer& n : waiting) {  // the server stops: as the backlog's, their connections end
    if (n.c->wakeFd >= 0) close(n.c->wakeFd);
    close(n.c->fd);
  }
}

bool HttpServer::Admit(Newcomer& n, bool tcp) {
  Connection* const conn = n.c.get();
  std::string refusal;
  const char* told = nullptr;  // the refusal as its peer reads it
  {
    std::unique_lock<std::mutex> lock(mu_);
    // Each listener has its own budget: loopback peers, who need no credentials to connect,
    // cannot crowd out the local socket. Connections that ended count no more, reaped or not.
    // Idle connections make room for new ones: holding connections locks nobody out.
    const auto counted = [&](const std::string* owner) {
      return static_cast<size_t>(std::count_if(connections_.begin(), connections_.end(), [&](const auto& o) {
        return o->tcp == tcp && Counts(*o) && (!owner || o->owner == *owner);
      }));
    };
    const std::string& owner = conn->owner;
    // A user's connections that settle may well be idle a moment later: the newcomer waits for
    // them, at most the head time (a machine so loaded that no thread runs).
    const bool patient = NowMs() < n.until;
    const Room user =
        MakeRoomNow(tcp, &owner, nullptr, [&] { return counted(&owner) >= config_.maxConnectionsPerUser; }, n.passedUser);
    if (user == Room::Waits && patient) return false;
    const Room listener = user != Room::Made ? Room::None
                          : MakeRoomNow(tcp, nullptr, nullptr,
                                        [&] { return counted(nullptr) >= config_.maxConnections; }, n.passedListener);
    if (listener == Room::Waits && patient) return false;
    if (user != Room::Made) {
      refusal = std::to_string(counted(&owner)) + " busy connections of this user";
      told = kUserBusy;
    } else if (listener != Room::Made) {
      refusal = std::to_string(counted(nullptr)) + " busy connections on this listener";
      told = kListenerBusy;
    } else {
      try {
        Launch(*conn);
        connections_.push_back(std::move(n.c));
      } catch (const std::system_error&) {
        // Out of threads: this peer is turned away, the server and its other peers go on.
        refusal = "no thread to serve it";
        told = kNoThread;
      }
    }
  }
  if (refusal.empty()) {
    // The connection's thread waits for its user before it ends, so `conn` is still there.
    if (!tcp) {
      conn->principal = UserNameOf(n.uid);
      conn->principalReady.release();
    }
    // For the next connection, while this one is served; ended ones are reaped after the
    // new one is on its way, not before it.
    StartSpare();
    ReapFinished();
    return true;
  }
  // Turned away outside the lock: a slow peer must not hold up the other listener's reaping.
  Log(conn->peer + " refused: " + refusal + " -> 503");
  if (conn->wakeFd >= 0) close(conn->wakeFd);
  turnedAway_.Add(conn->fd, BusyText(told, false));
  ReapFinished();
  return true;
}

void HttpServer::AwaitPrincipal(Connection& c) {
  if (c.principalTaken) return;
  c.principalReady.acquire();
  c.principalTaken = true;
}

void HttpServer::RunConnection(Connection& c) {
  const std::string why = Serve(c);
  AwaitPrincipal(c);  // the listener is done with the connection before it can be reaped
  // A connection closed for another says so: an idle one's client may be about to send on it (or
  // has, a moment too late), and a stalled one's is still sending. Neither request was read.
  const char* told = c.waitingSinceMs == kTakenAway && !stopping_ ? kClosedForAnother : c.refusedFor;
  // Told for load, it is seen out with its request read, on a descriptor of its own: this one
  // is closed when the thread is reaped.
  const int seenOut = told ? fcntl(c.fd, F_DUPFD_CLOEXEC, 0) : -1;
  if (seenOut >= 0) {
    turnedAway_.Add(seenOut, BusyText(told, told == kClosedForAnother));
  } else {
    if (told) SendAll(c.fd, Busy(told, told == kClosedForAnother), 1000);
    // The peer sees the end now; the descriptor itself is closed when the thread is reaped, so
    // Stop() can never shut down a number that was reused meanwhile.
    shutdown(c.fd, SHUT_RDWR);
  }
  if (config_.verbose)
    Log(c.peer + " closed after " + std::to_string(c.requests) + " request(s) in " +
        std::to_string(NowMs() - c.openedMs) + " ms: " + why);
  c.finished = true;
  Settled(c);
}

void HttpServer::Launch(Connection& c) {
  if (std::shared_ptr<Spare> spare = std::move(spare_)) {
    c.thread = std::move(spare->thread);  // reaped and joined as the connection's own
    {
      std::lock_guard<std::mutex> lock(spare->mu);
      spare->connection = &c;
    }
    spare->ready.notify_one();
    return;
  }
  c.thread = std::thread([this, &c] { RunConnection(c); });
}

void HttpServer::StartSpare() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (spare_ || stopping_) return;
  }
  auto spare = std::make_shared<Spare>();
  try {
    spare->thread = std::thread([this, spare] {
      Connection* c = nullptr;
      {
        std::unique_lock<std::mutex> lock(spare->mu);
        spare->ready.wait(lock, [&] { return spare->connection != nullptr || spare->quit; });
        c = spare->connection;
      }
      if (c) RunConnection(*c);
    });
  } catch (const std::system_error&) {
    return;
  }
  std::lock_guard<std::mutex> lock(mu_);
  if (!spare_ && !stopping_) {
    spare_ = std::move(spare);
    return;
  }
  {
    std::lock_guard<std::mutex> quit(spare->mu);  // another listener's spare came first
    spare->quit = true;
  }
  spare->ready.notify_one();
  spare->thread.join();
}

void HttpServer::EndSpare() {
  std::shared_ptr<Spare> spare;
  {
    std::lock_guard<std::mutex> lock(mu_);
    spare = std::move(spare_);
  }
  if (!spare) return;
  {
    std::lock_guard<std::mutex> lock(spare->mu);
    spare->quit = true;
  }
  spare->ready.notify_one();
  spare->thread.join();
}

void HttpServer::Log(const std::string& line) const {
  if (!config_.verbose) return;
  std::string text = "cimserver: ";
  // Method and namespace names come from the request: a control character in one must not
  // start a line of its own.
  for (unsigned char ch : line) {
    if (ch < 0x20 || ch == 0x7f) {
      static const char* hex = "0123456789abcdef";
      text += "\\x";
      text += hex[ch >> 4];
      text += hex[ch & 15];
    } else {
      text += static_cast<char>(ch);
    }
  }
  text += "\n";
  std::cerr << text << std::flush;
}

std::string HttpServer::Serve(Connection& c) {
  std::string buf;
  // The connection is idle (closable for a new one) only while this thread waits for the peer
  // and the request, if one began, has not made it busy. The thread marks it busy
  // (StartServing) before it takes in bytes, and the listener closes only a connection it finds
  // idle, both by an atomic exchange: never both win, so bytes once read are always parsed, and
  // a connection closed for another never reads again.
  int64_t waitingSince = c.openedMs;  // for a request to serve
  bool served = false;                // the current request made the connection busy
  const auto idle = [&] {
    int64_t busy = 0;
    if (!served) c.waitingSinceMs.compare_exchange_strong(busy, waitingSince);
    if (c.settling.exchange(false)) Settled(c);
  };
  while (!stopping_) {
    if (c.waitingSinceMs == kTakenAway) return kTakenAwayWhy;
    // Waiting for a request from now on; a loopback request without valid credentials left the
    // connection waiting since before it.
    if (served) waitingSince = NowMs();
    served = false;
    cimxml::http::Head head;
    cimxml::http::BodyReader body;
    int status = 0;
    int64_t begunMs = 0;       // when the request's first byte came
    int64_t deadline = 0;      // set once the request's first byte is in
    int64_t headDeadline = 0;  // likewise, for the head alone
    bool haveHead = false;
    bool authenticated = !c.tcp;
    std::string user;  // the loopback peer's, once authenticated
    bool sentContinue = false;
    bool ok = false;
    for (;;) {
      if (!buf.empty() && !deadline) {
        begunMs = NowMs();
        deadline = NowMs() + config_.requestTimeoutMs;
        headDeadline = NowMs() + config_.headTimeoutMs;
      }
      Parse r;
      if (!haveHead) {
        size_t headLen = 0;
        r = cimxml::http::ParseHead(buf, true, config_.httpLimits, head, headLen, status);
        if (r == Parse::Done) {
          buf.erase(0, headLen);
          haveHead = true;
          if (c.settling.exchange(false)) Settled(c);  // busy with it from here on
          // Which request a connection is in, should it never answer.
          ++c.requests;
          if (config_.verbose)
            Log(c.peer + " request " + std::to_string(c.requests) + ": " + head.method + " " + head.target +
                HeaderForLog(head, "CIMMethod") + HeaderForLog(head, "CIMObject"));
          // Loopback peers are checked on the head: one without valid credentials is neither
          // invited to send a body nor allowed to make the server hold a large one.
          cimxml::http::Limits limits = config_.httpLimits;
          // A loopback peer that failed a login may be closed for a new connection until its
          // credentials are valid; any other is served from here on, but while it waits for its
          // user's turn of password checks (see CheckPasswordInTurn).
          if (!c.tcp || !c.failedLogin) served = true;
          if (c.tcp) {
            const int64_t lineStart = NowMs();
            idle();
            const Login login = Authenticate(head, c, user);
            // The time in the line of password checks is not the peer's: neither towards its
            // request's time nor towards a stall.
            deadline += NowMs() - lineStart;
            begunMs += NowMs() - lineStart;
            if (login == Login::Gone) return stopping_ ? "server stopping" : kTakenAwayWhy;
            if (!StartServing(c)) return kTakenAwayWhy;
            if (login == Login::Unchecked) {
              Log(c.peer + " refused: its password could not be hashed -> 503");
              c.refusedFor = kCannotCheck;
              return "password not checked";
            }
            if (login == Login::TooMany) {
              Log(c.peer + " refused: every connection of " + user + " is busy -> 503");
              c.refusedFor = kUserBusy;
              return "too many connections of its user";
            }
            authenticated = login == Login::Valid;
            served = served || authenticated;
          }
          if (!authenticated) limits.maxBody = std::min(limits.maxBody, kUnauthenticatedBody);
          if (!body.Start(head, limits, false, status)) r = Parse::Bad;
          else continue;
        }
      } else {
        size_t used = 0;
        r = body.Feed(buf, used, status);
        buf.erase(0, used);
        if (r == Parse::Done) {
          ok = true;
          break;
        }
        if (!sentContinue && authenticated && EqualsNoCase(head.Find("Expect"), "100-continue")) {
          sentContinue = true;
          if (!SendAll(c.fd, "HTTP/1.1 100 Continue\r\n\r\n", config_.readTimeoutMs))
            return "100 Continue not taken";
        }
      }
      if (r == Parse::Bad && haveHead && !authenticated && status == 413) {
        Log(c.peer + " " + head.method + " " + head.target + " -> 401");
        SendAll(c.fd, Unauthorized(false), config_.readTimeoutMs);
        return "body too large without a login";
      }
      if (r == Parse::Bad) {
        Log(c.peer + " malformed HTTP request -> " + std::to_string(status));
        SendAll(c.fd, HttpAnswer(status, "", "", false), config_.readTimeoutMs);
        return "malformed request";
      }
      int wait = config_.idleTimeoutMs;
      const char* expired = "idle too long";
      if (deadline) {
        int64_t left = deadline - NowMs();
        expired = "request not complete in time";
        if (!haveHead && headDeadline - NowMs() < left) {
          left = headDeadline - NowMs();
          expired = "request head not complete in time";
        }
        wait = static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(left, config_.readTimeoutMs)));
      }
      if (c.tcp && !c.loggedIn) {  // a loopback peer gets a short time to log in
        int64_t left = c.openedMs + config_.unauthenticatedTimeoutMs - NowMs();
        if (left <= wait) expired = "no login in time";
        wait = static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(left, wait)));
      }
      // A request whose first bytes are in makes the connection busy where its head would
      // without a password check: on the Unix socket, and on loopback once the connection has
      // logged in (and never failed since).
      if (!buf.empty() && (!c.tcp || (c.loggedIn && !c.failedLogin))) served = true;
      // Such a request, while it keeps the peer waited for, may be closed once it has stalled.
      if (served && deadline) {
        int64_t none = 0;
        c.requestSinceMs.compare_exchange_strong(none, begunMs);
      }
      idle();
      ssize_t n = wait > 0 ? AwaitInput(c.fd, c.wakeFd, wait) : -1;
      if (n > 0 && !StartServing(c)) return kTakenAwayWhy;  // closed for another before it read
      if (n > 0) {
        n = Receive(c.fd, buf);
        ++c.reads;
        Settled(c);
      }
      if (stopping_ && n <= 0) return "server stopping";
      if (n <= 0 && c.waitingSinceMs == kTakenAway) return kTakenAwayWhy;
      if (n == 0) return "peer closed";
      if (n == -2) return "read failed (errno " + std::to_string(errno) + ")";
      if (n < 0) {
        if (deadline) {
          Log(c.peer + " request timed out");
          SendAll(c.fd, HttpAnswer(408, "", "", false), 1000);
        }
        return expired;
      }
    }
    if (!ok) return "no request";
    if (!RequestWhole(c)) return kTakenAwayWhy;
    bool keepAlive = head.KeepAlive() && !stopping_;
    const HttpAnswerText answer = HandleCim(c, head, body.Body(), authenticated ? &user : nullptr, keepAlive);
    // Idle again once its thread waits for the next request: from before the peer can have read
    // the answer and opened another connection.
    c.settling = true;
    if (!SendAll(c.fd, answer.head, answer.body, config_.readTimeoutMs, &c.settling)) return "answer not taken";
    if (!keepAlive) return stopping_ ? "server stopping" : "no keep-alive";
  }
  return "server stopping";
}

HttpServer::Login HttpServer::Authenticate(const cimxml::http::Head& head, Connection& c, std::string& user) {
  const std::string* auth = head.Find("Authorization");
  if (!auth) return Login::Invalid;
  bool ok = false;
  if (c.checked && c.checkedAuthorization == *auth) {
    user = c.checkedUser;
    ok = c.checkedOk;
  } else {
    std::string password;
    ok = ParseBasicAuthorization(*auth, user, password);
    if (ok) {
      const Login checked = CheckPasswordInTurn(c, user, password);
      if (checked == Login::Gone || checked == Login::Unchecked) return checked;
      ok = checked == Login::Valid;
    }
    c.checked = true;
    c.checkedAuthorization = *auth;
    c.checkedUser = ok ? user : std::string();
    c.checkedOk = ok;
    if (ok) c.loggedIn = true;
    else c.failedLogin = true;
  }
  if (!ok) return Login::Invalid;
  if (!ClaimForLogin(c, user)) return Login::TooMany;
  // Its login's from here on, busy serving its request.
  if (c.settling.exchange(false)) Settled(c);
  return Login::Valid;
}

int64_t HttpServer::LoginNowMs() const { return config_.loginClock ? config_.loginClock() : NowMs(); }

bool HttpServer::AwaitLoginTime(std::unique_lock<std::mutex>& lock, int64_t at, const std::function<bool()>& gone) {
  const int64_t wait = at - LoginNowMs();
  if (wait <= 0 || gone()) return !gone();
  if (config_.loginDelaySleep) {
    lock.unlock();
    config_.loginDelaySleep(static_cast<int>(wait));
    lock.lock();
  } else {
    loginTurn_.wait_for(lock, std::chrono::milliseconds(wait), gone);
  }
  return !gone();
}

HttpServer::Login HttpServer::CheckPasswordInTurn(Connection& c, const std::string& user,
                                                  const std::string& password) {
  // What a guesser learns is the answer to a checked password: a 200, a 401, or a close after the
  // check. The checks of one local user go one at a time, and each answer that can tell the user
  // something new comes a pause after the one before: after a wrong one every next check of the
  // user's waits its pause, right ones too, until the user made no check for a pause after its
  // turn came; before that, anything but the login the user was last answered right for (a wrong
  // password, or another login's right one) is answered a pause after the last answer. So a
  // flood learns one answer a pause however many connections it opens and whatever its guesses
  // hold, while the user's own login, again and again, is answered at once as long as it sends
  // nothing else; another user's turns are its own. A connection closed before its turn tells
  // nothing: its password was never looked at.
  std::unique_lock<std::mutex> lock(loginMu_);
  LoginTurn& turn = loginTurns_[c.localUid];
  const std::function<bool()> gone = [&] { return stopping_ || c.waitingSinceMs == kTakenAway; };
  ++turn.waiters;
  bool paused = false;
  while (!gone() && (turn.checking || turn.nextCheckMs > LoginNowMs())) {
    if (turn.checking) {  // another check of the user's, a hash long: the connection stays busy
      loginTurn_.wait(lock, [&] { return gone() || !turn.checking; });
      continue;
    }
    // Waiting for a pause holds no place: the connection may be closed for a new one.
    int64_t busy = 0;
    if (!paused) c.waitingSinceMs.compare_exchange_strong(busy, c.openedMs);
    paused = true;
    AwaitLoginTime(lock, turn.nextCheckMs, [&] { return gone() || turn.checking; });
  }
  --turn.waiters;
  // The connection is the check's from here until the check's answer is let go: a newcomer
  // closes it no more, neither as idle (a connection that failed a login waits idle for its
  // turn) nor as stalled. One closed first is never checked.
  if (gone() || !RequestWhole(c) || !StartServing(c)) return Login::Gone;
  // Busy, but idle again (or its login's) a moment after: a newcomer waits for it.
  c.settling = true;
  // A user that made no check for a pause after its turn came is guessing no more.
  if (turn.paced && LoginNowMs() >= turn.nextCheckMs + config_.failedLoginDelayMs) turn.paced = false;
  turn.checking = true;
  lock.unlock();
  std::optional<bool> checked = knownPasswords_.Check(user, password);
  if (!checked) {
    checked = config_.passwords->Check(user, password);
    if (checked == true) knownPasswords_.Remember(user, password);
  }
  lock.lock();
  if (!checked) {  // no answer: nothing learned, nothing to pace
    turn.checking = false;
    lock.unlock();
    loginTurn_.notify_all();
    return Login::Unchecked;
  }
  const bool ok = *checked;
  // The login the user was last answered right for, again, tells it nothing new: no answer
  // learned. Anything else within a pause of the last answer waits for its end, the turn the
  // user's meanwhile.
  const bool again = ok && !turn.paced && user == turn.rightLogin;
  const int64_t answerAt = turn.lastCheckMs + config_.failedLoginDelayMs;
  if (!again && !turn.paced && turn.lastCheckMs >= 0 && answerAt > LoginNowMs()) {
    c.settling = false;  // busy for a pause: a newcomer is not kept waiting for it
    AwaitLoginTime(lock, answerAt, [&] { return stopping_.load(); });
    c.settling = true;
  }
  turn.checking = false;
  if (!again) {
    ++passwordChecks_;
    const int64_t now = LoginNowMs();
    turn.lastCheckMs = now;
    if (!ok) turn.paced = true;
    if (turn.paced) turn.nextCheckMs = now + config_.failedLoginDelayMs;
  }
  if (ok) turn.rightLogin = user;
  // The turn is kept, one a local user: its last answer's time paces the user's next one.
  lock.unlock();
  loginTurn_.notify_all();
  return ok ? Login::Valid : Login::Invalid;
}

bool HttpServer::Counts(const Connection& c) { return !c.finished && c.waitingSinceMs != kTakenAway; }

bool HttpServer::RequestWhole(Connection& c) {
  int64_t since = c.requestSinceMs;
  while (since != kTakenAway)
    if (c.requestSinceMs.compare_exchange_weak(since, 0)) return true;
  return false;
}

bool HttpServer::StartServing(Connection& c) {
  int64_t since = c.waitingSinceMs;
  while (since != kTakenAway)
    if (c.waitingSinceMs.compare_exchange_weak(since, 0)) return true;
  return false;
}

unsigned HttpServer::IdleConnections() {
  std::lock_guard<std::mutex> lock(mu_);
  unsigned idle = 0;
  for (const auto& c : connections_)
    if (!c->finished && c->waitingSinceMs > 0) ++idle;
  return idle;
}

void HttpServer::Settled(Connection&) { settled_.notify_all(); }

HttpServer::Room HttpServer::MakeRoomNow(bool tcp, const std::string* owner, const Connection* except,
                                         const std::function<bool()>& full, PassedOver& passed) {
  while (full()) {
    passed.waiting = false;
    if (TakeAwayIdle(tcp, owner, except, &passed)) continue;
    return passed.waiting && !stopping_ ? Room::Waits : Room::None;
  }
  return Room::Made;
}

bool HttpServer::MakeRoom(std::unique_lock<std::mutex>& lock, bool tcp, const std::string* owner,
                          const Connection* except, const std::function<bool()>& full) {
  // Waiting for a thread to take its turn, not for time: the head time only bounds a machine so
  // loaded that a thread never runs. A woken waiter looks again at once; the short wait covers a
  // wake given while it was not yet waiting.
  const int64_t until = NowMs() + config_.headTimeoutMs;
  PassedOver passed;
  for (;;) {
    const Room room = MakeRoomNow(tcp, owner, except, full, passed);
    if (room != Room::Waits) return room == Room::Made;
    if (NowMs() >= until) return false;
    settled_.wait_for(lock, std::chrono::milliseconds(5));
  }
}

bool HttpServer::TakeAwayIdle(bool tcp, const std::string* owner, const Connection* except, PassedOver* passed) {
  for (int tries = 0; tries < 8; ++tries) {  // a connection that starts a request meanwhile is passed over
    Connection* oldest = nullptr;
    int64_t oldestSince = 0;
    Connection* stalled = nullptr;
    int64_t stalledSince = 0;
    const int64_t stalledBefore = NowMs() - config_.stalledRequestMs;
    for (const auto& o : connections_) {
      if (o.get() == except || o->tcp != tcp || o->finished || (owner && o->owner != *owner)) continue;
      const int64_t since = o->waitingSinceMs;
      const int64_t requestSince = o->requestSinceMs;
      if (since <= 0) {
        if (since == 0 && passed && o->settling) passed->waiting = true;  // about to wait again
        if (since == 0 && requestSince > 0 && requestSince <= stalledBefore &&
            (!stalled || requestSince < stalledSince)) {
          stalled = o.get();
          stalledSince = requestSince;
        }
        continue;
      }
      int unread = 0;
      if (ioctl(o->fd, FIONREAD, &unread) == 0 && unread > 0) {
        // Its request is on its way: its thread takes it up, and the connection is busy, or it
        // stays idle and its thread has had its turn.
        if (!passed) continue;
        const auto seen = passed->readsThen.emplace(o.get(), o->reads.load());
        if (seen.second || seen.first->second == o->reads) {
          passed->waiting = true;
          continue;
        }
      }
      if (!oldest || since < oldestSince) {
        oldest = o.get();
        oldestSince = since;
      }
    }
    Connection* const closed = oldest ? oldest : stalled;
    if (!closed) return false;
    if (oldest && !oldest->waitingSinceMs.compare_exchange_strong(oldestSince, kTakenAway)) continue;
    if (!oldest) {
      // Its thread finds the request taken away before it could serve it, whatever it read
      // meanwhile; it no longer counts from now on.
      if (!stalled->requestSinceMs.compare_exchange_strong(stalledSince, kTakenAway)) continue;
      stalled->waitingSinceMs = kTakenAway;
    }
    Log(closed->peer + " " + (oldest ? kTakenAwayWhy : kStalledAwayWhy));
    // Wakes its thread, wherever it waits for the peer.
    if (closed->wakeFd < 0 || eventfd_write(closed->wakeFd, 1) != 0) shutdown(closed->fd, SHUT_RD);
    {
      std::lock_guard<std::mutex> lock(loginMu_);  // or for its turn to log in
    }
    loginTurn_.notify_all();
    return true;
  }
  return false;
}

bool HttpServer::ClaimForLogin(Connection& c, const std::string& user) {
  std::unique_lock<std::mutex> lock(mu_);
  if (c.owner == user) return true;
  const auto full = [&] {
    return static_cast<size_t>(std::count_if(connections_.begin(), connections_.end(), [&](const auto& o) {
             return o.get() != &c && o->tcp && Counts(*o) && o->owner == user;
           })) >= config_.maxConnectionsPerUser;
  };
  if (!MakeRoom(lock, true, &user, &c, full)) return false;
  c.owner = user;
  return true;
}

HttpAnswerText HttpServer::HandleCim(Connection& c, const cimxml::http::Head& head,
                                     const std::string& body, const std::string* tcpUser,
                                     bool& keepAlive) {
  std::string what = c.peer + " " + head.method + " " + head.target;
  if (head.method == "M-POST") {
    Log(what + " -> 501");  // clients fall back to POST
    return HttpAnswer(501, "", "", keepAlive);
  }
  if (head.method != "POST") {
    Log(what + " -> 405");
    return HttpAnswer(405, "Allow: POST\r\n", "", keepAlive);
  }
  cim::Context ctx;
  if (c.tcp) {
    if (!tcpUser) {
      Log(what + " -> 401");
      return Unauthorized(keepAlive);
    }
    ctx.principal = *tcpUser;
  } else {
    AwaitPrincipal(c);
    ctx.principal = c.principal;
  }
  if (!EqualsNoCase(head.Find("CIMOperation"), "MethodCall")) {
    Log(what + " without CIMOperation: MethodCall -> 400");
    return HttpAnswer(400, "CIMError: unsupported-operation\r\n", "", keepAlive);
  }
  cimxml::Request request;
  cimxml::Response response;
  try {
    cimxml::ReadRequest(body, config_.xmlLimits, request);
    response = dispatcher_.Dispatch(request, ctx);
  } catch (const cimxml::MalformedMessage& e) {
    Log(what + " malformed CIM-XML (" + e.what() + ") -> 400");
    return HttpAnswer(400, "CIMError: request-not-valid\r\n", "", keepAlive);
  } catch (const cim::Error& e) {
    response = Dispatcher::UndecodedResponse(request, e);
  }
  // wbemcli, which sends no User-Agent, refuses EmbeddedObject on PROPERTY.ARRAY and takes the
  // texts of such arrays as strings; clients that name themselves are given the attribute.
  response.markEmbeddedArrays = head.Find("User-Agent") != nullptr;
  std::string outcome = response.isError ? "CIM error " + std::to_string(response.errorCode) : "ok";
  Log(what + " " + ctx.principal + " " + request.method + " " + request.nameSpace + " -> " + outcome);
  return HttpAnswer(200,
                    "Content-Type: application/xml; charset=\"utf-8\"\r\n"
                    "CIMOperation: MethodResponse\r\n",
                    cimxml::WriteResponse(response), keepAlive);
}

}  // namespace cimserver
