#pragma once
// A clock for the server's login waits that only the test moves, so that a test can tell what
// the server answered before a wrong answer's time came.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "platform/cimserver/http_server.h"

namespace cimserver_test {

// The clock of the server's login waits, moved by the test alone. Keeps the time each wait
// was for.
class ManualLoginClock {
 public:
  int64_t Now() {
    std::lock_guard<std::mutex> lock(mu_);
    return now_;
  }
  void Sleep(int ms) {
    std::unique_lock<std::mutex> lock(mu_);
    const int64_t until = now_ + ms;
    untils_.insert(until);
    const auto mine = asleep_.insert(until);
    changed_.notify_all();
    changed_.wait(lock, [&] { return now_ >= until || open_; });
    asleep_.erase(mine);
    changed_.notify_all();
  }
  void Advance(int64_t ms) {
    std::lock_guard<std::mutex> lock(mu_);
    now_ += ms;
    changed_.notify_all();
  }
  // Until exactly `n` server threads wait on the clock, each for a time still to come (none is
  // about to wake); false when that does not happen within a bound that only a fault reaches.
  bool AwaitSleepers(size_t n) {
    std::unique_lock<std::mutex> lock(mu_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] {
      return asleep_.size() == n && (asleep_.empty() || *asleep_.begin() > now_);
    });
  }
  // Ends every wait: the server can stop.
  void Open() {
    std::lock_guard<std::mutex> lock(mu_);
    open_ = true;
    changed_.notify_all();
  }
  std::set<int64_t> Untils() {
    std::lock_guard<std::mutex> lock(mu_);
    return untils_;
  }

 private:
  std::mutex mu_;
  std::condition_variable changed_;
  int64_t now_ = 5000000;
  std::multiset<int64_t> asleep_;  // the times the waiting threads wait for
  bool open_ = false;
  std::set<int64_t> untils_;
};

// Opens the clock, stops the server and joins the test's threads, also when an assertion ends the
// test early: the server's threads may wait on the clock.
struct ClockedRunEnd {
  ManualLoginClock& clock;
  std::unique_ptr<cimserver::HttpServer>& server;
  std::vector<std::thread>& threads;
  ~ClockedRunEnd() {
    clock.Open();
    server.reset();
    for (auto& t : threads)
      if (t.joinable()) t.join();
  }
};

}  // namespace cimserver_test
