// What many connections of other users cannot do: lock the administrator out by holding
// connections or by guessing passwords, or get their guesses checked faster than one a pause.
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/cimclient/cim_client.h"
#include "platform/cimserver/tests/manual_login_clock.h"
#include "platform/cimserver/tests/other_user_clients.h"
#include "platform/cimserver/tests/server_fixture.h"
#include "platform/cimserver/server_options.h"

namespace cimserver_test {
namespace {

// The server's end of a loopback connection: the server runs in this process, so it is among
// our own descriptors.
int ServerEndOf(int fd) {
  sockaddr_in mine{}, server{};
  socklen_t len = sizeof mine;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&mine), &len) != 0) return -1;
  len = sizeof server;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&server), &len) != 0) return -1;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    const int other = std::atoi(entry.path().filename().c_str());
    sockaddr_in local{}, peer{};
    socklen_t localLen = sizeof local, peerLen = sizeof peer;
    if (other != fd && getsockname(other, reinterpret_cast<sockaddr*>(&local), &localLen) == 0 &&
        getpeername(other, reinterpret_cast<sockaddr*>(&peer), &peerLen) == 0 && local.sin_family == AF_INET &&
        local.sin_port == server.sin_port && peer.sin_port == mine.sin_port)
      return other;
  }
  return -1;
}

// Waits until the server's thread has taken in every byte sent on `fd`: none is queued for it
// any more (on the Unix socket the sender's queue empties only as the reader takes the bytes).
void AwaitServerRead(int fd, bool tcp) {
  const int queueFd = tcp ? ServerEndOf(fd) : fd;
  ASSERT_GE(queueFd, 0);
  for (int polls = 0;; ++polls) {
    int queued = -1;
    ASSERT_EQ(ioctl(queueFd, tcp ? FIONREAD : SIOCOUTQ, &queued), 0);
    if (queued == 0) return;
    ASSERT_LT(polls, 30000) << queued << " bytes never read";
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

class ConnectionLimits : public ServerFixture {
 protected:
  std::string Post(const std::string& authorization) {
    return CimPost(IntrinsicXml("EnumerateInstanceNames", kClassName), authorization);
  }
  // A fresh server with these limits (`stalledRequestMs` 0: the usual one).
  void RestartWithLimits(size_t maxConnections, size_t maxConnectionsPerUser, int stalledRequestMs = 0) {
    server_.reset();
    cimserver::ServerConfig config = Config();
    config.maxConnections = maxConnections;
    config.maxConnectionsPerUser = maxConnectionsPerUser;
    if (stalledRequestMs) config.stalledRequestMs = stalledRequestMs;
    StartServer(std::move(config));
  }
  // The usual configuration with its login waits on `clock`, a pause `delayMs` long.
  cimserver::ServerConfig ClockedConfig(ManualLoginClock& clock, int delayMs) {
    cimserver::ServerConfig config = Config();
    config.failedLoginDelayMs = delayMs;
    config.loginClock = [&clock] { return clock.Now(); };
    config.loginDelaySleep = [&clock](int ms) { clock.Sleep(ms); };
    return config;
  }
  // One request on a fresh connection; the connection stays open (keep-alive) and is returned.
  int Served(bool tcp, const std::string& request, int& status) {
    int fd = tcp ? ConnectTcp(server_->HttpPort()) : ConnectUnix(SocketPath());
    status = -1;
    if (fd < 0) return fd;
    SendRaw(fd, request);
    status = ReadAnswer(fd).status;
    return fd;
  }
};

// 140 idle keep-alive connections (on the Unix socket, or logged in as another user on loopback)
// and 200 connections that send their request heads a byte at a time: the administrator is
// served beside them, on the same listener, every time.
TEST_F(ConnectionLimits, AdministratorIsServedBesideHeldConnections) {
  cimserver::PasswordFile::SetPassword(passwd_, "bob", "bobs password", 1);
  StartServer();
  const std::string alice = Basic("alice:correct horse");
  const std::string bob = Basic("bob:bobs password");
  struct {
    const char* what;
    bool tcp;
    int count;
    std::string held;  // sent on each held connection; answered unless it is a bare head start
    bool answered;
  } cases[] = {
      {"idle on the Unix socket", false, 140, Post(""), true},
      {"idle, logged in as another user", true, 140, Post(bob), true},
      {"slow heads without a login", true, 200, "POST /cimom HTTP/1.1\r\nHo", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int> held;
    for (int i = 0; i < c.count; ++i) {
      int fd = c.tcp ? ConnectTcp(server_->HttpPort()) : ConnectUnix(SocketPath());
      ASSERT_GE(fd, 0);
      SendRaw(fd, c.held);
      if (c.answered) {
        const int status = ReadAnswer(fd).status;
        // A held connection may itself be closed for a later one of the same user.
        EXPECT_EQ(status, 200) << i;
      }
      held.push_back(fd);
    }
    for (int attempt = 0; attempt < 10; ++attempt) {
      int status = 0;
      const int fd = Served(c.tcp, Post(c.tcp ? alice : ""), status);
      EXPECT_EQ(status, 200) << "attempt " << attempt;
      close(fd);
    }
    for (int fd : held) close(fd);
  }
}

// A user's connections beyond the per-user limit close that user's own idle ones first, each told
// why with a 503 (its client may be about to send on it); when all of them are busy, the new one
// is turned away with 503 and its reason.
TEST_F(ConnectionLimits, ConnectionsPerUserAreCapped) {
  cimserver::ServerConfig config = Config();
  config.maxConnectionsPerUser = 3;
  config.stalledRequestMs = 600000;  // a request under way, however slow this machine
  StartServer(config);
  std::vector<int> fds;
  for (int i = 0; i < 5; ++i) {
    int status = 0;
    fds.push_back(Served(false, Post(""), status));
    EXPECT_EQ(status, 200) << i;
    // The answer may reach us before its thread waits again: the next connection must find this
    // one idle, or the user's limit would close a younger one.
    const unsigned open = std::min(i + 1, 3);
    for (int wait = 0; wait < 1000 && server_->IdleConnections() < open; ++wait) usleep(10000);
    ASSERT_EQ(server_->IdleConnections(), unsigned(open)) << i;
  }
  // The two oldest were closed for the newer ones, and said so before any request came.
  const std::string request = Post("");
  const std::string closedForAnother =
      "the connection was closed for a new one, its request not read: the server keeps a limited number of "
      "connections for each user; send it again on a new connection\n";
  for (int i = 0; i < 5; ++i) {
    send(fds[i], request.data(), request.size(), MSG_NOSIGNAL);
    const Answer answer = ReadAnswer(fds[i]);
    EXPECT_EQ(answer.status, i < 2 ? 503 : 200) << i;
    if (i < 2) {
      EXPECT_EQ(answer.body, closedForAnother) << i;
    }
    close(fds[i]);
  }

  // Three requests whose bodies are still coming keep their connections busy.
  server_.reset();
  StartServer(config);
  const std::string expecting = Post("Expect: 100-continue\r\n");
  std::vector<int> busy;
  for (int i = 0; i < 3; ++i) {
    busy.push_back(ConnectUnix(SocketPath()));
    SendRaw(busy.back(), expecting.substr(0, expecting.size() - 10));
    EXPECT_EQ(ReadAnswer(busy.back(), true).status, 100);  // its head is in
  }
  int fd = ConnectUnix(SocketPath());
  const Answer turnedAway = ReadAnswer(fd);
  EXPECT_EQ(turnedAway.status, 503);
  EXPECT_EQ(turnedAway.body, "every connection the server keeps for this user is busy; try again in a moment\n");
  close(fd);
  for (int fd : busy) {
    SendRaw(fd, expecting.substr(expecting.size() - 10));
    EXPECT_EQ(ReadAnswer(fd).status, 200);
    close(fd);
  }
}

// A user's one place, taken by a connection answered a moment ago: a newcomer right after the
// answer is served, the answered connection closed for it, however soon after the answer it
// comes (the answered one's thread may not yet wait for its next request), and from either end:
// the Unix socket, or a login on loopback.
TEST_F(ConnectionLimits, ANewcomerRightAfterAnAnswerIsServed) {
  constexpr int kRounds = 200;
  const std::string alice = Basic("alice:correct horse");
  for (const bool tcp : {false, true}) {
    SCOPED_TRACE(tcp ? "loopback" : "Unix socket");
    RestartWithLimits(tcp ? 1 : 128, tcp ? 32 : 1);
    int status = 0;
    int held = Served(tcp, Post(tcp ? alice : ""), status);
    ASSERT_EQ(status, 200);
    int served = 0;
    for (int round = 0; round < kRounds; ++round) {
      const int newcomer = Served(tcp, Post(tcp ? alice : ""), status);
      served += status == 200;
      close(held);
      held = newcomer;
    }
    close(held);
    EXPECT_EQ(served, kRounds);
  }
}

// A connection closed for a new one is told why, and its client reads it after writing a whole
// request of a megabyte, more than the socket holds: the server takes in what it sends before it
// closes, where a close with the request unread resets the connection (the client's send fails
// with EPIPE, or its read with ECONNRESET, before the 503).
TEST_F(ConnectionLimits, AConnectionClosedForAnotherIsToldWhyAfterItsWholeRequest) {
  const std::string alice = Basic("alice:correct horse");
  const struct {
    const char* what;
    bool tcp;
    size_t maxConnections, maxConnectionsPerUser;
  } cases[] = {
      {"Unix socket, the user's limit reached", false, 128, 1},
      {"loopback, logged in, listener full", true, 1, 32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RestartWithLimits(c.maxConnections, c.maxConnectionsPerUser);
    int status = 0;
    const int held = Served(c.tcp, Post(c.tcp ? alice : ""), status);
    ASSERT_EQ(status, 200);
    for (int wait = 0; wait < 30000 && server_->IdleConnections() < 1; ++wait) usleep(1000);
    ASSERT_EQ(server_->IdleConnections(), 1u);
    const int newcomer = c.tcp ? ConnectTcp(server_->HttpPort()) : ConnectUnix(SocketPath());
    ASSERT_GE(newcomer, 0);
    pollfd told{held, POLLIN, 0};
    ASSERT_EQ(poll(&told, 1, 30000), 1) << "the held connection was not closed for the newcomer";
    const std::string xml = IntrinsicXml("EnumerateInstanceNames", kClassName);
    const std::string large = CimPost(xml.substr(0, 38) + std::string(1 << 20, ' ') + xml.substr(38),
                                      c.tcp ? alice : "");
    size_t sent = 0;
    for (ssize_t n; sent < large.size(); sent += static_cast<size_t>(n))
      if ((n = send(held, large.data() + sent, large.size() - sent, MSG_NOSIGNAL)) <= 0) break;
    EXPECT_EQ(sent, large.size()) << strerror(errno);
    const Answer answer = ReadAnswer(held);
    EXPECT_EQ(answer.status, 503);
    EXPECT_EQ(answer.body,
              "the connection was closed for a new one, its request not read: the server keeps a limited number of "
              "connections for each user; send it again on a new connection\n");
    char more;
    EXPECT_EQ(recv(held, &more, 1, 0), 0) << "not the end after the answer: " << strerror(errno);
    close(held);
    close(newcomer);
  }
}

// A connection whose request has begun is busy until the request has stalled: a full listener
// (or a user at the limit) turns a new connection away rather than close it, even when its
// thread has read only part of the head. On loopback this holds once the connection has logged
// in.
TEST_F(ConnectionLimits, ARequestThatHasBegunIsNeverClosedForANewConnection) {
  const std::string alice = Basic("alice:correct horse");
  enum Before { kNothing, kAnsweredRequest, kRequestInTheSameWrite };
  struct {
    const char* what;
    bool tcp;
    Before before;  // on the connection before the partial head
    size_t maxConnections, maxConnectionsPerUser;
  } cases[] = {
      {"Unix socket, listener full", false, kNothing, 1, 32},
      {"Unix socket, the user's limit reached", false, kNothing, 128, 1},
      {"Unix socket, behind a whole request sent with it", false, kRequestInTheSameWrite, 1, 32},
      {"loopback, logged in, listener full", true, kAnsweredRequest, 1, 32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A request under way is not stalled, however slow this machine.
    RestartWithLimits(c.maxConnections, c.maxConnectionsPerUser, 600000);
    const std::string request = Post(c.tcp ? alice : "");
    const size_t partial = request.find("\r\n") + 2;  // the request line alone
    int status = 0;
    const int busy = c.before == kAnsweredRequest ? Served(c.tcp, request, status)
                     : c.tcp                      ? ConnectTcp(server_->HttpPort())
                                                  : ConnectUnix(SocketPath());
    ASSERT_GE(busy, 0);
    ASSERT_EQ(status, c.before == kAnsweredRequest ? 200 : 0);
    SendRaw(busy, (c.before == kRequestInTheSameWrite ? request : "") + request.substr(0, partial));
    if (c.before == kRequestInTheSameWrite) {
      ASSERT_EQ(ReadAnswer(busy).status, 200);
    }
    AwaitServerRead(busy, c.tcp);
    const int newcomer = c.tcp ? ConnectTcp(server_->HttpPort()) : ConnectUnix(SocketPath());
    ASSERT_GE(newcomer, 0);
    timeval patience{10, 0};  // a newcomer let in waits for a request: do not wait as long
    setsockopt(newcomer, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    EXPECT_EQ(ReadAnswer(newcomer).status, 503);
    close(newcomer);
    SendRaw(busy, request.substr(partial));
    EXPECT_EQ(ReadAnswer(busy).status, 200);
    close(busy);
  }
}

// A request head that does not come whole in time is answered 408, however slowly its bytes
// keep coming.
TEST_F(ConnectionLimits, RequestHeadIsBoundInTime) {
  cimserver::ServerConfig config = Config();
  config.headTimeoutMs = 100;
  StartServer(std::move(config));
  int fd = ConnectUnix(SocketPath());
  SendRaw(fd, "POST /cimom HTTP/1.1\r\nHost: x\r\n");
  pollfd p{fd, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 10000), 1) << "the head's time is not bound";
  EXPECT_EQ(ReadAnswer(fd).status, 408);
  close(fd);
}

// Ten guesses of alice's password by another local user, each on a connection of its own, the
// connections opened before any guess is sent. Beyond that user's places, its oldest connections
// are closed, no password read; of the others, one guess is checked and answered at once and
// the next waits a pause of the server's clock, each pause letting exactly one more go, while
// alice's right password, sent by this user, is answered at once.
TEST_F(ConnectionLimits, OneLocalUsersGuessesAreCheckedOneAPause) {
  constexpr int kDelayMs = 1000, kGuesses = 10;
  constexpr size_t kPlaces = 6;
  cimserver::PasswordFile::SetPassword(passwd_, "alice", "correct horse", 1);  // quick hashes
  ManualLoginClock clock;
  std::vector<std::thread> none;
  ClockedRunEnd end{clock, server_, none};
  std::vector<std::string> guesses;
  for (int i = 0; i < kGuesses; ++i) guesses.push_back(Post(Basic("alice:guess " + std::to_string(i))));
  OtherUserClients guesser(kNobody, [&](ClientTally& tally) {
    std::vector<int> fds;
    const int port = tally.AwaitPort();
    for (int i = 0; i < kGuesses; ++i) fds.push_back(ConnectTcp(port));
    while (!tally.told) usleep(1000);
    std::vector<std::thread> readers;
    for (int i = 0; i < kGuesses; ++i)
      readers.emplace_back([&, i] {
        ++tally.attempts;
        const bool sent = send(fds[i], guesses[i].data(), guesses[i].size(), MSG_NOSIGNAL) > 0;
        const int status = sent ? ReadAnswer(fds[i]).status : 0;
        ++(status == 401 ? tally.unauthorized : status == 200 ? tally.ok : tally.closed);
      });
    for (auto& t : readers) t.join();
  });
  ASSERT_TRUE(guesser.Started());
  cimserver::ServerConfig config = ClockedConfig(clock, kDelayMs);
  config.maxConnectionsPerUser = kPlaces;
  config.unauthenticatedTimeoutMs = 600000;
  StartServer(std::move(config));
  guesser.GivePort(server_->HttpPort());
  ClientTally& tally = guesser.Tally();
  // Every connection is in: the user's oldest ones made room for its newest.
  for (int wait = 0; wait < 3000 && server_->IdleConnections() != kPlaces; ++wait) usleep(10000);
  ASSERT_EQ(server_->IdleConnections(), kPlaces);
  guesser.Tell();
  constexpr int kClosed = kGuesses - static_cast<int>(kPlaces);
  ASSERT_TRUE(clock.AwaitSleepers(kPlaces - 1)) << "checked: " << server_->PasswordChecks();
  for (int wait = 0; wait < 3000 && tally.closed + tally.unauthorized < kClosed + 1; ++wait) usleep(10000);
  EXPECT_EQ(tally.closed, kClosed);
  EXPECT_EQ(tally.unauthorized, 1) << "answered at once";
  EXPECT_EQ(server_->PasswordChecks(), 1u);

  const int64_t start = clock.Now();
  int status = 0;
  close(Served(true, Post(Basic("alice:correct horse")), status));
  EXPECT_EQ(status, 200) << "alice's login beside another user's guesses";
  EXPECT_EQ(server_->PasswordChecks(), 2u);
  EXPECT_EQ(clock.Now(), start);

  for (size_t waiting = kPlaces - 1; waiting > 0;) {
    clock.Advance(kDelayMs);
    ASSERT_TRUE(clock.AwaitSleepers(--waiting));
    const unsigned checks = 2u + kPlaces - 1 - waiting;
    for (int wait = 0; wait < 3000 && server_->PasswordChecks() < checks; ++wait) usleep(1000);  // the last one
    EXPECT_EQ(server_->PasswordChecks(), checks) << "one check a pause";
  }
  EXPECT_TRUE(guesser.Stop());
  EXPECT_EQ(tally.unauthorized, static_cast<int>(kPlaces));
  EXPECT_EQ(tally.ok, 0);
  const std::set<int64_t> untils = clock.Untils();
  for (auto it = untils.begin(); it != untils.end() && std::next(it) != untils.end(); ++it)
    EXPECT_GE(*std::next(it) - *it, kDelayMs) << *it - start;
}

// A guesser whose first checked guess was right learns no second answer within the pause. The
// same login again is answered at once and tells it nothing, no answer learned; what it sends
// at once after that (wrong guesses, or another login's right password) waits, the first of them
// checked and held until a pause after the right one, the next a pause after that.
TEST_F(ConnectionLimits, AGuessRightAfterARightOneWaitsAPause) {
  constexpr int kDelayMs = 1000;
  cimserver::PasswordFile::SetPassword(passwd_, "alice", "correct horse", 1);  // quick hashes
  cimserver::PasswordFile::SetPassword(passwd_, "bob", "bobs password", 1);
  const std::string right = Post(Basic("alice:correct horse"));
  const struct {
    const char* what;
    std::vector<std::string> guesses;
    int wrong;
  } cases[] = {
      {"wrong guesses", {Post(Basic("alice:guess 0")), Post(Basic("alice:guess 1")), Post(Basic("alice:guess 2"))}, 3},
      {"another login's right password", {Post(Basic("bob:bobs password"))}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int guesses = static_cast<int>(c.guesses.size());
    ManualLoginClock clock;
    std::vector<std::thread> none;
    ClockedRunEnd end{clock, server_, none};
    OtherUserClients guesser(kNobody, [&](ClientTally& tally) {
      const int port = tally.AwaitPort();
      for (int again = 0; again < 2; ++again) {
        const int fd = ConnectTcp(port);
        const int status = send(fd, right.data(), right.size(), MSG_NOSIGNAL) > 0 ? ReadAnswer(fd).status : 0;
        ++(status == 200 ? tally.ok : tally.closed);
        close(fd);
      }
      while (!tally.told) usleep(1000);
      std::vector<std::thread> readers;
      for (int i = 0; i < guesses; ++i)
        readers.emplace_back([&, i] {
          const int fd = ConnectTcp(port);
          ++tally.attempts;
          const bool sent = send(fd, c.guesses[i].data(), c.guesses[i].size(), MSG_NOSIGNAL) > 0;
          const int answer = sent ? ReadAnswer(fd).status : 0;
          ++(answer == 401 ? tally.unauthorized : answer == 200 ? tally.ok : tally.closed);
          close(fd);
        });
      for (auto& t : readers) t.join();
    });
    ASSERT_TRUE(guesser.Started());
    cimserver::ServerConfig config = ClockedConfig(clock, kDelayMs);
    StartServer(std::move(config));
    guesser.GivePort(server_->HttpPort());
    ClientTally& tally = guesser.Tally();
    for (int wait = 0; wait < 3000 && tally.ok + tally.closed < 2; ++wait) usleep(10000);
    ASSERT_EQ(tally.ok, 2) << "the right password, answered at once, and again";
    EXPECT_EQ(server_->PasswordChecks(), 1u) << "the same login again told something";
    guesser.Tell();
    ASSERT_TRUE(clock.AwaitSleepers(1)) << "checked: " << server_->PasswordChecks();
    usleep(100000);
    EXPECT_EQ(server_->PasswordChecks(), 1u) << "an answer within the pause after the right one";
    EXPECT_EQ(tally.unauthorized + tally.ok, 2);
    for (int pause = 1; pause <= guesses; ++pause) {
      clock.Advance(kDelayMs);
      for (int wait = 0; wait < 3000 && tally.unauthorized + tally.ok < 2 + pause; ++wait) usleep(1000);
      EXPECT_EQ(tally.unauthorized + tally.ok, 2 + pause) << "one answer a pause";
      EXPECT_EQ(server_->PasswordChecks(), 1u + pause);
      ASSERT_TRUE(clock.AwaitSleepers(static_cast<size_t>(guesses - pause)));  // the rest wait for the next pause
    }
    EXPECT_TRUE(guesser.Stop());
    EXPECT_EQ(tally.unauthorized, c.wrong);
    EXPECT_EQ(tally.ok, 2 + guesses - c.wrong);
  }
}

// A connection whose password is checked is answered: from its turn on it is busy, never closed
// for a newcomer, also while its answer waits for the pause after the user's last one. Here a
// connection that failed a login once (and so waits idle for its turns), the only place of its
// listener, guesses after a right login: a newcomer is turned away meanwhile, told why, and the
// guess is answered 401 once the pause has passed.
TEST_F(ConnectionLimits, AConnectionWhosePasswordIsCheckedIsAnswered) {
  constexpr int kDelayMs = 1000;
  cimserver::PasswordFile::SetPassword(passwd_, "alice", "correct horse", 1);  // quick hashes
  ManualLoginClock clock;
  std::vector<std::thread> none;
  ClockedRunEnd end{clock, server_, none};
  cimserver::ServerConfig config = ClockedConfig(clock, kDelayMs);
  config.maxConnections = 1;
  StartServer(std::move(config));
  const int fd = ConnectTcp(server_->HttpPort());
  ASSERT_GE(fd, 0);
  SendRaw(fd, Post(Basic("alice:guess")));
  ASSERT_EQ(ReadAnswer(fd).status, 401);
  clock.Advance(2 * kDelayMs);  // quiet for a pause after its turn: the right password goes at once
  SendRaw(fd, Post(Basic("alice:correct horse")));
  ASSERT_EQ(ReadAnswer(fd).status, 200);
  SendRaw(fd, Post(Basic("alice:another guess")));
  ASSERT_TRUE(clock.AwaitSleepers(1)) << "checked: " << server_->PasswordChecks();
  EXPECT_EQ(server_->PasswordChecks(), 2u);
  const int newcomer = ConnectTcp(server_->HttpPort());
  ASSERT_GE(newcomer, 0);
  SendRaw(newcomer, Post(""));
  const Answer turnedAway = ReadAnswer(newcomer);
  EXPECT_EQ(turnedAway.status, 503);
  EXPECT_EQ(turnedAway.body, "every connection of this listener is busy; try again in a moment\n");
  close(newcomer);
  clock.Advance(kDelayMs);
  EXPECT_EQ(ReadAnswer(fd).status, 401);
  EXPECT_EQ(server_->PasswordChecks(), 3u);
  close(fd);
}

// A newcomer that waits for room holds up nobody else: here the one place of this user's is
// held by a connection that failed a login and waits for its pause, with bytes on their way
// that its thread has yet to take up (so a newcomer of this user waits for it to settle), and
// another local user's login that comes after that newcomer is answered at once. Once the pause
// has passed and the held connection's thread has read, it is closed for the newcomer, told why.
TEST_F(ConnectionLimits, ANewcomerWaitingForRoomHoldsUpNoOtherUser) {
  constexpr int kDelayMs = 1000;
  cimserver::PasswordFile::SetPassword(passwd_, "alice", "correct horse", 1);  // quick hashes
  ManualLoginClock clock;
  std::vector<std::thread> none;
  ClockedRunEnd end{clock, server_, none};
  const std::string right = Post(Basic("alice:correct horse"));
  OtherUserClients other(kNobody, [&](ClientTally& tally) {
    const int port = tally.AwaitPort();
    while (!tally.told) usleep(1000);
    const int fd = ConnectTcp(port);
    const int status = send(fd, right.data(), right.size(), MSG_NOSIGNAL) > 0 ? ReadAnswer(fd).status : 0;
    ++(status == 200 ? tally.ok : tally.closed);
    close(fd);
  });
  ASSERT_TRUE(other.Started());
  cimserver::ServerConfig config = ClockedConfig(clock, kDelayMs);
  config.maxConnectionsPerUser = 1;
  config.headTimeoutMs = 600000;  // the newcomer waits for the held connection, however long
  StartServer(std::move(config));
  other.GivePort(server_->HttpPort());
  const int held = ConnectTcp(server_->HttpPort());
  ASSERT_GE(held, 0);
  SendRaw(held, Post(Basic("alice:guess")));
  ASSERT_EQ(ReadAnswer(held).status, 401);
  SendRaw(held, Post(Basic("alice:another guess")));
  ASSERT_TRUE(clock.AwaitSleepers(1)) << "the second guess waits for its pause";
  SendRaw(held, "POST");
  const int serverEnd = ServerEndOf(held);
  ASSERT_GE(serverEnd, 0);
  for (int unread = 0, polls = 0; unread != 4; ++polls) {  // past the sender's wait for an ack
    ASSERT_EQ(ioctl(serverEnd, FIONREAD, &unread), 0);
    ASSERT_LT(polls, 30000) << "the bytes never came";
    if (unread != 4) usleep(1000);
  }
  const int newcomer = ConnectTcp(server_->HttpPort());
  ASSERT_GE(newcomer, 0);
  other.Tell();
  for (int wait = 0; wait < 3000 && other.Tally().ok + other.Tally().closed < 1; ++wait) usleep(10000);
  EXPECT_EQ(other.Tally().ok, 1) << "another user's login waited for this user's newcomer";
  EXPECT_TRUE(other.Stop());
  clock.Advance(kDelayMs);
  // The guess's answer and then why the connection was closed, read to the end in one stream
  // (they may come in one read).
  std::string told;
  char chunk[4096];
  for (ssize_t n; (n = recv(held, chunk, sizeof chunk, 0)) > 0;) told.append(chunk, static_cast<size_t>(n));
  const size_t closedAt = told.find("HTTP/1.1 503 ");
  EXPECT_EQ(told.rfind("HTTP/1.1 401 ", 0), 0u) << told;
  EXPECT_NE(closedAt, std::string::npos) << told;
  EXPECT_NE(told.find("\r\n\r\nthe connection was closed for a new one", closedAt), std::string::npos) << told;
  SendRaw(newcomer, Post(""));  // let in: answered (no login: nothing for the paced user to wait for)
  EXPECT_EQ(ReadAnswer(newcomer).status, 401);
  close(held);
  close(newcomer);
}

// The socket's directory is made when absent (0755) and refused when others may write to it.
TEST(SocketDirectory, MadeWhenAbsentAndRefusedWhenOthersMayWrite) {
  char tmpl[] = "/tmp/cimserver_dir_XXXXXX";
  ASSERT_TRUE(mkdtemp(tmpl));
  const std::string root = tmpl;
  std::filesystem::create_directories(root + "/run");
  setenv("QVU_SYSROOT", root.c_str(), 1);
  unsetenv("QVU_CIM_SOCKET");
  const std::string socket = cimserver::ParseOptions({}).socketPath;
  unsetenv("QVU_SYSROOT");
  const std::string dir = root + "/run/qvu";
  ASSERT_EQ(socket, dir + "/cimserver.socket");

  FakeOperations ops;
  cimserver::ClassRepository classes;
  classes.LoadDirectory(std::string(QVU_SOURCE_DIR) + "/platform/cimserver/tests/testdata/classes");
  cimserver::Dispatcher dispatcher(ops, classes);
  struct {
    const char* what;
    int mode;  // of the directory before the start; -1: absent
    bool starts;
  } cases[] = {
      {"absent", -1, true},
      {"owner-only", 0700, true},
      {"group may write", 0775, false},
      {"others may write", 0757, false},
      {"sticky, everyone may write", 01777, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(dir);
    if (c.mode >= 0) {
      ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
      ASSERT_EQ(chmod(dir.c_str(), static_cast<mode_t>(c.mode)), 0);
    }
    cimserver::ServerConfig config;
    config.socketPath = socket;
    cimserver::HttpServer server(std::move(config), dispatcher);
    if (!c.starts) {
      EXPECT_THROW(server.Start(), std::runtime_error);
      continue;
    }
    ASSERT_NO_THROW(server.Start());
    struct stat st{};
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode >= 0 ? static_cast<unsigned>(c.mode) : 0755u);
    EXPECT_EQ(st.st_uid, geteuid());
    cimclient::Client client;
    client.ConnectLocal(socket);
    EXPECT_EQ(client.EnumerateInstanceNames("root/zezudevar", "T_Base").size(), 2u);
  }
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace cimserver_test
