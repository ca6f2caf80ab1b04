/*
 * Gives clients that are turned away a last answer, then goes on taking in and dropping what they
 * send until they end, fail, send too much or run out of time. Add sends what it can on the
 * caller's thread and passes the connection through incoming_ to the thread in Run, waking it with
 * a byte in a pipe. mu_ guards running_, incoming_ and pending_; the list of open connections
 * belongs to Run alone. Add takes over the descriptor, and Finish closes it.
 */
#include "platform/cimserver/turned_away.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>

namespace cimserver {
namespace {

// A steady clock, so setting the system time neither shortens nor stretches a deadline.
int64_t SeeingOutNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

TurnedAway::TurnedAway(Limits limits) : limits_(limits) {}

TurnedAway::~TurnedAway() { Stop(); }

void TurnedAway::Start() {
  // Non-blocking at both ends: Run empties the pipe until a read fails, and Add, which writes
  // while holding mu_, must not wait on a full one.
  if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Set before the thread exists, as Run ends as soon as it finds this false.
    running_ = true;
  }
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (...) {
    std::lock_guard<std::mutex> lock(mu_);
    running_ = false;
    close(wake_[0]);
    close(wake_[1]);
    wake_[0] = wake_[1] = -1;
    throw;
  }
}

void TurnedAway::Stop() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!running_) return;
    running_ = false;
  }
  ssize_t ignored = write(wake_[1], "x", 1);
  (void)ignored;
  // Run polls the pipe, so it may be closed only after the join.
  thread_.join();
  close(wake_[0]);
  close(wake_[1]);
  wake_[0] = wake_[1] = -1;
}

size_t TurnedAway::Pending() {
  std::lock_guard<std::mutex> lock(mu_);
  return pending_;
}

void TurnedAway::Add(int fd, std::string answer) {
  Entry e;
  e.fd = fd;
  e.answer = std::move(answer);
  e.deadlineMs = SeeingOutNowMs() + limits_.maxMs;
  // Nearly always the whole answer fits the socket at once.
  if (!SendMore(e)) return Finish(e);
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Checked and queued under one lock: an entry added before Stop is found by Run's last sweep,
    // a later one is closed below.
    if (running_) {
      incoming_.push_back(std::move(e));
      ++pending_;
      ssize_t ignored = write(wake_[1], "x", 1);
      (void)ignored;
      return;
    }
  }
  Finish(e);
}

// False means that the connection failed. True means all is sent or the socket is full: if 200 of
// 300 bytes went out, the next call starts at byte 200.
bool TurnedAway::SendMore(Entry& e) {
  while (e.sent < e.answer.size()) {
    const ssize_t n = send(e.fd, e.answer.data() + e.sent, e.answer.size() - e.sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return true;  // the rest when the client has read some
    if (n <= 0) return false;
    e.sent += static_cast<size_t>(n);
    // The answer is all the client gets: it reads the end after it, while its request is still
    // taken in.
    if (e.sent == e.answer.size()) shutdown(e.fd, SHUT_WR);
  }
  return true;
}

void TurnedAway::Finish(Entry& e) {
  close(e.fd);
  e.fd = -1;
}

void TurnedAway::Run() {
  std::vector<Entry> open;
  std::vector<pollfd> polls;
  char scratch[65536];
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (!running_) break;
      for (Entry& e : incoming_) open.push_back(std::move(e));
      incoming_.clear();
    }
    // The oldest first: they have had the longest to send their requests.
    while (open.size() > limits_.maxConnections) {
      Finish(open.front());
      open.erase(open.begin());
    }
    const int64_t now = SeeingOutNowMs();
    int64_t next = -1;
    polls.assign(1, pollfd{wake_[0], POLLIN, 0});
    for (const Entry& e : open) {
      short events = 0;
      // A socket at its end stays readable, so polling it further would make the loop spin.
      if (!e.eof) events |= POLLIN;
      if (e.sent < e.answer.size()) events |= POLLOUT;
      polls.push_back(pollfd{e.fd, events, 0});
      if (next < 0 || e.deadlineMs < next) next = e.deadlineMs;
    }
    // With deadline 5000 at time 4800 the wait is 200 ms. A passed deadline gives 0, since a
    // negative timeout would wait forever.
    const int timeout = next < 0 ? -1 : static_cast<int>(std::max<int64_t>(0, next - now));
    if (poll(polls.data(), polls.size(), timeout) < 0 && errno != EINTR) continue;
    if (polls[0].revents) {
      while (read(wake_[0], scratch, sizeof scratch) > 0) {
      }
    }
    const int64_t after = SeeingOutNowMs();
    size_t kept = 0;
    for (size_t i = 0; i < open.size(); ++i) {
      Entry& e = open[i];
      // Slot 0 is the pipe, hence the shift by one.
      const short revents = polls[i + 1].revents;
      bool done = false;
      if (revents & (POLLOUT | POLLERR | POLLHUP)) done = !SendMore(e);
      if (!done && !e.eof && (revents & (POLLIN | POLLERR | POLLHUP))) {
        const ssize_t n = recv(e.fd, scratch, sizeof scratch, MSG_DONTWAIT);
        if (n > 0) {
          e.read += static_cast<size_t>(n);
          done = e.read > limits_.maxBytes;
        } else if (n == 0) {
          e.eof = true;  // the client sent all it will; it may still be reading the answer
        } else {
          done = errno != EAGAIN && errno != EINTR;
        }
      }
      done = done || (e.eof && e.sent == e.answer.size()) || after >= e.deadlineMs;
      // Survivors move down in order, so the front stays the oldest: if the first of three ends,
      // the second moves to slot 0.
      if (done) Finish(e);
      else if (kept++ != i) open[kept - 1] = std::move(e);
    }
    open.resize(kept);
    std::lock_guard<std::mutex> lock(mu_);
    // Counts entries queued during the poll too.
    pending_ = open.size() + incoming_.size();
  }
  for (Entry& e : open) Finish(e);
  std::lock_guard<std::mutex> lock(mu_);
  for (Entry& e : incoming_) Finish(e);
  incoming_.clear();
  pending_ = 0;
}

}  // namespace cimserver
