#pragma once
// Connections the server turned away for load, seen out: each is sent its answer (a 503 and the
// reason), then what its client sent is read and dropped until the client closes, so that a
// client that writes its whole request before it reads finds the answer waiting. Closing with
// the request unread would reset the connection (a TCP RST, ECONNRESET or EPIPE on the Unix
// socket) and the client would never read why. One thread sees every such connection out,
// bounded in bytes and time, so that no refusal holds a listener up.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace cimserver {

class TurnedAway {
 public:
  struct Limits {
    size_t maxBytes = 16u << 20;  // read of each connection's request before it is closed regardless
    int maxMs = 5000;             // from the refusal to the close, whatever the client does
    size_t maxConnections = 256;  // seen out at once; beyond, the oldest is closed
  };

  explicit TurnedAway(Limits limits);
  ~TurnedAway();  // closes what is left

  // Starts the thread; std::system_error without one.
  void Start();
  void Stop();
  // Takes `fd` over: sends `answer`, reads the request out, shuts the connection down, closes it.
  // Without the thread (not started, stopped) the answer is tried once and the connection closed.
  void Add(int fd, std::string answer);
  // How many connections are being seen out (tests wait for none).
  size_t Pending();

 private:
  struct Entry {
    int fd = -1;
    std::string answer;
    size_t sent = 0;
    size_t read = 0;
    bool eof = false;  // the client sent all it will
    int64_t deadlineMs = 0;
  };
  void Run();
  // Sends what is left of the answer; once it is out, the write side is shut down (the client
  // reads the answer and then the end). False when the connection is done with.
  static bool SendMore(Entry& e);
  static void Finish(Entry& e);

  Limits limits_;
  int wake_[2] = {-1, -1};
  std::thread thread_;
  std::mutex mu_;
  bool running_ = false;
  std::vector<Entry> incoming_;  // guarded by mu_
  size_t pending_ = 0;           // guarded by mu_: incoming and being seen out
};

}  // namespace cimserver
