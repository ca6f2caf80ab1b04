// Floods against the loopback listener: hundreds of connections of one local user guessing a
// password, and logged-in senders that stall their bodies. Whoever else comes is answered beside
// them. The program loads the machine and runs alone.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/cimserver/tests/manual_login_clock.h"
#include "platform/cimserver/tests/other_user_clients.h"
#include "platform/cimserver/tests/server_fixture.h"

namespace cimserver_test {
namespace {

using std::chrono::steady_clock;

int64_t ElapsedMs(steady_clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(steady_clock::now() - since).count();
}

// Reads stop waiting after `ms`: a reader that gives up sees status 0.
void Patience(int fd, int ms) {
  timeval t{ms / 1000, (ms % 1000) * 1000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
}

class Flood : public ServerFixture {
 protected:
  std::string Post(const std::string& headers) {
    return CimPost(IntrinsicXml("EnumerateInstanceNames", kClassName), headers);
  }
};

// 100 and 200 guessers of alice's password, all of another local user, from 127.0.0.1 alone or
// from 20 loopback addresses, each guessing on a new connection as soon as the last one was
// answered, closed, or waited on too long; alice's right password is among the guesses. While
// the server's login clock stands still the flood learns one answer at most (a 200, a 401, or a
// close after its password was checked: the server's count of checks says; the right password
// again, once it was answered right, tells nothing new), and alice's right password, sent by
// this user, is answered every time; as the clock moves the flood learns one answer a pause; and
// once the flood has gone, alice's next login waits for nothing it left.
TEST_F(Flood, OneLocalUserLearnsOneAnswerAPauseWhileAnotherIsAnsweredAtOnce) {
  constexpr int kDelayMs = 1000, kPauses = 5, kLogins = 5;
  cimserver::PasswordFile::SetPassword(passwd_, "alice", "correct horse", 1);  // quick hashes
  std::vector<std::string> guesses;
  for (int i = 0; i < 8; ++i) guesses.push_back(Post(Basic("alice:guess " + std::to_string(i))));
  const std::string right = Post(Basic("alice:correct horse"));
  guesses.push_back(right);
  struct {
    const char* what;
    int guessers, addresses;
  } cases[] = {
      {"100 guessers from one address", 100, 1},
      {"200 guessers from one address", 200, 1},
      {"100 guessers from 20 addresses", 100, 20},
      {"200 guessers from 20 addresses", 200, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ManualLoginClock clock;
    std::vector<std::thread> none;
    ClockedRunEnd end{clock, server_, none};
    OtherUserClients flood(kNobody, [&](ClientTally& tally) {
      std::vector<std::thread> guessers;
      for (int i = 0; i < c.guessers; ++i)
        guessers.emplace_back([&, i] {
          const std::string from = "127.0.0." + std::to_string(1 + i % c.addresses);
          const int port = tally.AwaitPort();
          for (int n = 0; !tally.told; ++n) {
            const int fd = ConnectTcp(port, from.c_str());
            if (fd < 0) continue;
            Patience(fd, 200);
            ++tally.attempts;
            const std::string& guess = guesses[(i + n) % guesses.size()];
            const int status =
                send(fd, guess.data(), guess.size(), MSG_NOSIGNAL) > 0 ? ReadAnswer(fd).status : 0;
            ++(status == 200 ? tally.ok : status == 401 ? tally.unauthorized : tally.closed);
            close(fd);
          }
        });
      for (auto& t : guessers) t.join();
    });
    ASSERT_TRUE(flood.Started());
    cimserver::ServerConfig config = Config();
    config.failedLoginDelayMs = kDelayMs;
    config.loginClock = [&] { return clock.Now(); };
    config.loginDelaySleep = [&](int ms) { clock.Sleep(ms); };
    StartServer(std::move(config));
    const int port = server_->HttpPort();
    const int64_t start = clock.Now();
    flood.GivePort(port);
    const ClientTally& tally = flood.Tally();
    // The flood is under way: every guesser has guessed a few times.
    for (int wait = 0; wait < 3000 && tally.attempts < 3 * c.guessers; ++wait) usleep(10000);
    ASSERT_GE(tally.attempts, 3 * c.guessers);

    // The checks of this user's logins, each on a connection of its own: the first one's alone,
    // the same login again tells this user nothing new.
    unsigned rightful = 0;
    const auto learned = [&] { return server_->PasswordChecks() - rightful; };
    const auto login = [&](const char* when) {
      for (int i = 0; i < kLogins; ++i) {
        const auto sent = steady_clock::now();
        const int64_t serverBefore = clock.Now();
        const int fd = ConnectTcp(port);
        ASSERT_GE(fd, 0);
        Patience(fd, 30000);  // far beyond any wait a fault would not explain
        SendRaw(fd, right);
        const int status = ReadAnswer(fd).status;
        close(fd);
        rightful = 1;
        EXPECT_EQ(status, 200) << when << ", login " << i << " after " << ElapsedMs(sent) << " ms";
        EXPECT_EQ(clock.Now(), serverBefore) << "the right password waited for the flood's pause";
      }
    };
    login("during the flood");
    EXPECT_LE(learned(), 1u) << "answers the flood learned before the first pause";

    for (int pause = 0; pause < kPauses; ++pause) {
      clock.Advance(kDelayMs);
      // The guesser whose turn came is checked and reads its answer (a loaded machine, or the
      // sanitizers, may take a while to get it there).
      for (int wait = 0; wait < 500 && learned() < 2u + pause; ++wait) usleep(10000);
    }
    EXPECT_LE(learned(), 1u + kPauses) << "more answers than one a pause";
    EXPECT_GE(learned(), static_cast<unsigned>(kPauses)) << "the flood's turns came";
    const std::set<int64_t> untils = clock.Untils();
    for (auto it = untils.begin(); it != untils.end() && std::next(it) != untils.end(); ++it)
      EXPECT_GE(*std::next(it) - *it, kDelayMs) << *it - start;

    EXPECT_TRUE(flood.Stop());
    // Every answer it read was learned, but the right password's again.
    EXPECT_LE(tally.unauthorized + std::min(tally.ok.load(), 1), static_cast<int>(learned()));
    login("after the flood");
  }
}

// 40 connections logged in as alice, on loopback and on the Unix socket, send a request head and
// then its body a byte at a time, each more slowly than any client sends: however many of them
// there are, alice (and wbemcli and qvucli, on the same login) is answered at once beside them.
TEST_F(Flood, StalledBodiesHoldNoPlaceAnotherClientNeeds) {
  constexpr int kSlow = 40, kBodyBytes = 30;
  const std::string alice = Basic("alice:correct horse");
  for (const bool tcp : {true, false}) {
    SCOPED_TRACE(tcp ? "loopback" : "Unix socket");
    server_.reset();
    StartServer();
    const std::string request = Post(tcp ? alice : "");
    const size_t head = request.size() - IntrinsicXml("EnumerateInstanceNames", kClassName).size();
    std::vector<int> slow;
    for (int i = 0; i < kSlow; ++i) {
      const int fd = tcp ? ConnectTcp(server_->HttpPort()) : ConnectUnix(SocketPath());
      ASSERT_GE(fd, 0);
      SendRaw(fd, request.substr(0, head));
      slow.push_back(fd);
    }
    // A byte a tenth of a second on each, for a while past the time a request may take to come.
    for (size_t at = head; at < head + kBodyBytes; ++at) {
      for (int fd : slow) send(fd, &request[at], 1, MSG_NOSIGNAL);
      usleep(100000);
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
      const auto sent = steady_clock::now();
      const int fd = tcp ? ConnectTcp(server_->HttpPort()) : ConnectUnix(SocketPath());
      ASSERT_GE(fd, 0);
      Patience(fd, 1000);
      SendRaw(fd, request);
      const int status = ReadAnswer(fd).status;
      close(fd);
      EXPECT_EQ(status, 200) << "attempt " << attempt << " after " << ElapsedMs(sent) << " ms";
    }
    // The stalled requests that are left are still served once they come whole; the others were
    // closed for a client answered (told so with a 503, the rest of their request refused), or
    // turned away when they came (503) while none had stalled.
    int served = 0, closed = 0;
    for (int fd : slow) {
      send(fd, request.data() + head + kBodyBytes, request.size() - head - kBodyBytes, MSG_NOSIGNAL);
      const Answer answer = ReadAnswer(fd);
      EXPECT_TRUE(answer.status == 200 || answer.status == 503) << answer.status;
      served += answer.status == 200;
      closed += answer.status == 503 && answer.body.rfind("the connection was closed for a new one", 0) == 0;
      close(fd);
    }
    EXPECT_GT(served, 0);
    // The first client answered took a stalled one's place; the next ones may have found the
    // place of the one before them free.
    EXPECT_GE(closed, 1) << "a client answered took the place of a stalled one";
  }
}

}  // namespace
}  // namespace cimserver_test
