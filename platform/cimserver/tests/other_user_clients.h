#pragma once
// Clients of another local user: a child process that has become `uid` runs them, and counts
// what they were answered in memory that the test sees too. The server tells local users apart
// by who holds a loopback client's socket, so a test of that needs clients the test is not.
// Made before the server starts: a process forked while other threads run may find a lock of
// the allocator held for good (the sanitizers' allocator), so the child is forked while the test
// is one thread, and learns the server's port from the tally.
#include <grp.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <new>

namespace cimserver_test {

// Shared by the test and the child (lock-free atomics work across processes).
struct ClientTally {
  std::atomic<int> attempts{0};
  std::atomic<int> ok{0};            // answered 200
  std::atomic<int> unauthorized{0};  // answered 401
  std::atomic<int> closed{0};        // closed without an answer
  std::atomic<bool> told{false};     // the test's word to the clients (to stop, or to go on)
  std::atomic<int> port{0};          // the server's loopback port, once it listens
  // Until the test gave the port; 0 when told to stop first.
  int AwaitPort() const {
    while (!port && !told) usleep(1000);
    return port;
  }
};

// The nobody user of Debian, which the test (run as root) becomes.
constexpr uid_t kNobody = 65534;

class OtherUserClients {
 public:
  OtherUserClients(uid_t uid, const std::function<void(ClientTally&)>& clients) {
    void* shared = mmap(nullptr, sizeof(ClientTally), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) return;
    tally_ = new (shared) ClientTally;
    pid_ = fork();
    if (pid_ != 0) return;
    // The test's own sockets stay the test's: a copy held here would keep them open.
    close_range(3, ~0u, 0);
    if (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0) _exit(2);
    clients(*tally_);
    _exit(0);
  }
  ~OtherUserClients() {
    Stop();
    if (tally_) munmap(tally_, sizeof(ClientTally));
  }
  bool Started() const { return pid_ > 0; }
  ClientTally& Tally() { return *tally_; }
  void GivePort(int port) { tally_->port = port; }
  void Tell() { tally_->told = true; }
  // Tells the clients and waits for the child: true when it ended well.
  bool Stop() {
    if (pid_ <= 0) return false;
    Tell();
    int status = 0;
    const bool waited = waitpid(pid_, &status, 0) == pid_;
    pid_ = -1;
    return waited && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  ClientTally* tally_ = nullptr;
  pid_t pid_ = -1;
};

}  // namespace cimserver_test
