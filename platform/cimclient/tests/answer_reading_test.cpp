// The client reads an answer however the server's bytes are split over writes: interim 100
// answers, a head cut mid-line, chunked bodies, and keeps the connection for the next call.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/cimclient/cim_client.h"

namespace {

std::string Body(const std::string& padding = "") {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><CIM CIMVERSION=\"2.0\" DTDVERSION=\"2.0\">"
         "<MESSAGE ID=\"1\" PROTOCOLVERSION=\"1.0\"><SIMPLERSP><IMETHODRESPONSE NAME=\"EnumerateInstanceNames\">"
         "<ERROR CODE=\"6\" DESCRIPTION=\"answer read whole" + padding +
         "\"/></IMETHODRESPONSE></SIMPLERSP></MESSAGE></CIM>";
}
const std::string kBody = Body();

std::string Head(const std::string& framing) {
  return "HTTP/1.1 200 OK\r\nContent-Type: application/xml; charset=utf-8\r\nCIMOperation: MethodResponse\r\n" +
         framing + "\r\n";
}

std::string Chunked(const std::string& body, size_t piece) {
  std::string out;
  char size[32];
  for (size_t at = 0; at < body.size(); at += piece) {
    const std::string part = body.substr(at, piece);
    std::snprintf(size, sizeof size, "%zx\r\n", part.size());
    out += size + part + "\r\n";
  }
  return out + "0\r\n\r\n";
}

// A listening Unix socket in a folder of its own, both removed at the end. A server's thread uses
// its members, so each server joins it in its own destructor, before they go.
class ListeningSocket {
 public:
  ListeningSocket() {
    char dir[] = "/tmp/qvu-cimclient-XXXXXX";
    dir_ = mkdtemp(dir);
    path_ = dir_ + "/s";
    listen_ = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path_.c_str());
    if (bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listen_, 4) != 0)
      ADD_FAILURE() << "cannot listen on " << path_;
  }
  ~ListeningSocket() {
    close(listen_);
    unlink(path_.c_str());
    rmdir(dir_.c_str());
  }
  const std::string& path() const { return path_; }

 protected:
  std::string dir_, path_;
  int listen_ = -1;
  std::thread thread_;
};

// Reads from fd into `in` until it holds a whole request (its closing tag) or the peer closes.
void ReadRequest(int fd, std::string& in) {
  char b[4096];
  while (in.find("</CIM>") == std::string::npos) {
    const ssize_t n = read(fd, b, sizeof b);
    if (n <= 0) break;
    in.append(b, static_cast<size_t>(n));
  }
}

// Serves each request on one connection with the answer cut at the given offsets.
class SplitServer : public ListeningSocket {
 public:
  SplitServer(std::string answer, std::vector<size_t> cuts, int requests)
      : answer_(std::move(answer)), cuts_(std::move(cuts)) {
    thread_ = std::thread([this, requests] { Serve(requests); });
  }
  ~SplitServer() { thread_.join(); }

 private:
  void Serve(int requests) {
    const int fd = accept(listen_, nullptr, nullptr);
    if (fd < 0) return;
    std::string in;
    for (int r = 0; r < requests; ++r) {
      ReadRequest(fd, in);
      in.erase(0, in.find("</CIM>") + 6);
      size_t from = 0;
      for (size_t cut : cuts_) {
        (void)!write(fd, answer_.data() + from, cut - from);
        from = cut;
        std::this_thread::sleep_for(std::chrono::milliseconds(15));  // a read of its own
      }
      (void)!write(fd, answer_.data() + from, answer_.size() - from);
    }
    char b[16];
    while (read(fd, b, sizeof b) > 0) {
    }
    close(fd);
  }
  std::string answer_;
  std::vector<size_t> cuts_;
};

TEST(CimClientAnswers, ReadWholeHoweverTheBytesAreSplit) {
  const std::string plain = Head("Content-Length: " + std::to_string(kBody.size()) + "\r\n") + kBody;
  const std::string chunked = Head("Transfer-Encoding: chunked\r\n") + Chunked(kBody, 40);
  const std::string interim = "HTTP/1.1 100 Continue\r\n\r\n" + plain;
  const std::string bigBody = Body(std::string(200000, '.'));  // more than one read takes
  const std::string big = Head("Content-Length: " + std::to_string(bigBody.size()) + "\r\n") + bigBody;
  const struct {
    const char* name;
    std::string answer;
    std::vector<size_t> cuts;
  } cases[] = {
      {"one write", plain, {}},
      {"head cut mid-line, body in pieces", plain, {10, 60, plain.size() - kBody.size() + 5, plain.size() - 3}},
      {"head and body start in one write", plain, {plain.size() - kBody.size() + 100}},
      {"interim answer first", interim, {12, 26, 90}},
      {"chunked, cut inside sizes and data", chunked, {chunked.size() / 3, chunked.size() / 2 + 1, chunked.size() - 4}},
      {"body larger than a read", big, {70000, 140000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SplitServer server(c.answer, c.cuts, 2);
    cimclient::Client client;
    client.SetTimeout(10000);
    client.ConnectLocal(server.path());
    for (int call = 0; call < 2; ++call) {  // the second call shows no byte was left behind
      try {
        client.EnumerateInstanceNames("root/x", "C");
        ADD_FAILURE() << "no error answer";
      } catch (const cimclient::ConnectionError& e) {
        ADD_FAILURE() << e.what();
      } catch (const cimclient::ProtocolError& e) {
        ADD_FAILURE() << e.what();
      } catch (const cim::Error& e) {
        EXPECT_EQ(e.code(), 6);
        EXPECT_NE(std::string(e.what()).find("answer read whole"), std::string::npos);
      }
      EXPECT_TRUE(client.IsConnected());
    }
    client.Disconnect();
  }
}

// A server that no longer takes connections (stopped) lets its queue fill; connecting then
// ends after the time-out instead of waiting for it without end.
TEST(ClientConnect, ServerThatTakesNoConnectionsTimesOut) {
  char dir[] = "/tmp/cimclient_connect_XXXXXX";
  ASSERT_TRUE(mkdtemp(dir));
  const std::string path = std::string(dir) + "/cim.socket";
  int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 0), 0);
  std::vector<int> queued;  // connections the server never takes, until its queue is full
  for (int i = 0; i < 100; ++i) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ASSERT_EQ(errno, EAGAIN);
      close(fd);
      break;
    }
    queued.push_back(fd);
  }
  auto attempt = std::async(std::launch::async, [&] {
    cimclient::Client client;
    client.SetTimeout(200);
    try {
      client.ConnectLocal(path);
    } catch (const cimclient::TimeoutError& e) {
      return std::string(e.what());
    } catch (const cim::Error& e) {
      return std::string("other error: ") + e.what();
    }
    return std::string("connected");
  });
  if (attempt.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    ADD_FAILURE() << "connecting does not end";
    close(listener);  // ends the waiting connect
    listener = -1;
  }
  EXPECT_NE(attempt.get().find("did not take the connection"), std::string::npos);
  for (int fd : queued) close(fd);
  if (listener >= 0) close(listener);
  unlink(path.c_str());
  rmdir(dir);
}

// A socket nothing listens at (its server gone, the file left behind) and a path with no socket
// at all refuse at once: the client tells them as no server running there, naming the socket,
// and never as a time-out.
TEST(ClientConnect, NoServerAtTheSocketIsToldAsSuch) {
  char dir[] = "/tmp/cimclient_noserver_XXXXXX";
  ASSERT_TRUE(mkdtemp(dir));
  const std::string left = std::string(dir) + "/left.socket", none = std::string(dir) + "/none.socket";
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, left.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(listener);  // never listened: connecting is refused
  const struct {
    std::string path, why;
  } cases[] = {{left, "the connection was refused"}, {none, "there is no socket file"}};
  for (const auto& c : cases) {
    cimclient::Client client;
    client.SetTimeout(60000);
    try {
      client.ConnectLocal(c.path);
      ADD_FAILURE() << "connected to " << c.path;
    } catch (const cimclient::ServerNotRunningError& e) {
      EXPECT_EQ(e.code(), cimclient::kErrServerNotRunning);
      EXPECT_EQ(std::string(e.what()), "no CIM server is running at socket " + c.path + " (" + c.why + ")");
    } catch (const cim::Error& e) {
      ADD_FAILURE() << c.path << ": " << e.what();
    }
  }
  unlink(left.c_str());
  rmdir(dir);
}

}  // namespace

namespace {

// A client of `path` that waits 10 s at most for any answer.
void Connect(cimclient::Client& client, const std::string& path) {
  client.SetTimeout(10000);
  client.ConnectLocal(path);
}

// How a call ended: every server here ends it with an error (code 0: none came).
struct Outcome {
  int code = 0;
  std::string what;
};
Outcome Enumerate(cimclient::Client& client) {
  try {
    client.EnumerateInstanceNames("root/x", "C");
  } catch (const cim::Error& e) {
    return {e.code(), e.what()};
  }
  return {0, "no error"};
}

// A server of one connection that either takes the request whole and closes without an answer
// (as one killed while it works), or answers 503 as it takes the connection and closes it unread
// (as one whose places for the user are all taken). It takes no second connection.
class ClosingServer : public ListeningSocket {
 public:
  enum class Mode { kCloseAfterRequest, kBusyAtOnce };
  explicit ClosingServer(Mode mode) {
    thread_ = std::thread([this, mode] {
      const int fd = accept(listen_, nullptr, nullptr);
      if (fd >= 0) {
        if (mode == Mode::kBusyAtOnce) {
          const std::string busy = "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
          (void)!write(fd, busy.data(), busy.size());
        } else {
          std::string in;
          ReadRequest(fd, in);
        }
        close(fd);
      }
      closed_.set_value();
    });
  }
  ~ClosingServer() { thread_.join(); }
  // Returns once the server has closed its connection.
  void AwaitClose() { closed_.get_future().wait(); }

 private:
  std::promise<void> closed_;
};

}  // namespace

// A connection closed after the request and before the answer is told apart from a time-out (the
// server may have done the work), and a 503 is told as a busy server, whichever of the send and
// the server's close comes first: a connection whose 503 is there before the call was turned
// away, not closed after a call, and is not opened again.
TEST(CimClientAnswers, ALostConnectionAndABusyServerAreToldAsSuch) {
  const struct {
    const char* name;
    ClosingServer::Mode mode;
    int code;
    bool closedBeforeCall = false;
  } cases[] = {
      {"closed after the request", ClosingServer::Mode::kCloseAfterRequest, cimclient::kErrConnectionLost},
      {"busy: 503 at once", ClosingServer::Mode::kBusyAtOnce, cimclient::kErrServerBusy},
      {"busy: 503 and the close before the call", ClosingServer::Mode::kBusyAtOnce, cimclient::kErrServerBusy, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClosingServer server(c.mode);
    cimclient::Client client;
    Connect(client, server.path());
    if (c.closedBeforeCall) server.AwaitClose();
    const Outcome call = Enumerate(client);
    EXPECT_EQ(call.code, c.code) << call.what;
    EXPECT_FALSE(client.IsConnected());
  }
}

namespace {

const std::string kClosedForAnother =
    "the connection was closed for a new one, its request not read: the server keeps a limited number of "
    "connections for each user; send it again on a new connection";
const std::string kUserBusy = "every connection the server keeps for this user is busy; try again in a moment";

// `sendAgain`: as cimserver marks a connection it closed for another, its request not read.
std::string Refusal(const std::string& reason, bool sendAgain = false) {
  return "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain; charset=\"utf-8\"\r\n" +
         std::string(sendAgain ? "Retry-After: 0\r\n" : "") + "Content-Length: " + std::to_string(reason.size() + 1) +
         "\r\nConnection: close\r\n\r\n" + reason + "\n";
}

// Writes to a client that may have gone.
void Say(int fd, const std::string& text) { (void)!send(fd, text.data(), text.size(), MSG_NOSIGNAL); }

// A server that answers the client's first request on a kept connection and then closes that
// connection for a new one as cimserver does for a user whose places are taken: its read side
// first (the listener), its word (503) and the rest of the close after (the connection's
// thread). Then it serves the client's next connection as `next` says.
class TakeAwayServer : public ListeningSocket {
 public:
  enum class Next {
    kAnswer,     // a place was free
    kBusy,       // every place busy: 503 as it takes the connection
    kCloseToo,   // closed for yet another connection before its request
  };
  // `readsRequestFirst`: the kept connection's read side stays open, and its word comes once the
  // next request was read whole (as cimserver reads a request out before it closes).
  TakeAwayServer(bool toldBeforeNextCall, Next next, bool readsRequestFirst = false) {
    thread_ = std::thread([this, toldBeforeNextCall, next, readsRequestFirst] {
      const int kept = accept(listen_, nullptr, nullptr);
      if (kept < 0) return;
      std::string in;
      ReadRequest(kept, in);
      const std::string answer = Head("Content-Length: " + std::to_string(kBody.size()) + "\r\n") + kBody;
      Say(kept, answer);
      if (!readsRequestFirst) shutdown(kept, SHUT_RD);
      const std::string word = Refusal(kClosedForAnother, true);
      firstRead_.get_future().wait();  // bytes behind an answer would make the client drop it
      if (toldBeforeNextCall) {
        Say(kept, word);
        shutdown(kept, SHUT_RDWR);
      }
      closedKept_.set_value();
      if (readsRequestFirst) {
        std::string next;
        ReadRequest(kept, next);
        Say(kept, word);
        shutdown(kept, SHUT_WR);
      }
      pollfd p{listen_, POLLIN, 0};
      if (poll(&p, 1, 10000) == 1) {  // a client that does not come back has failed already
        const int fresh = accept(listen_, nullptr, nullptr);
        std::string request;
        if (next == Next::kAnswer) {
          ReadRequest(fresh, request);
          Say(fresh, answer);
        } else {
          if (next == Next::kCloseToo) shutdown(fresh, SHUT_RD);
          const std::string refusal = next == Next::kBusy ? Refusal(kUserBusy) : word;
          Say(fresh, refusal);
          shutdown(fresh, SHUT_RDWR);
        }
        char b[4096];
        while (read(fresh, b, sizeof b) > 0) {
        }
        close(fresh);
      }
      if (!toldBeforeNextCall && !readsRequestFirst) Say(kept, word);
      close(kept);
    });
  }
  ~TakeAwayServer() { thread_.join(); }
  // The client has read the first answer: the kept connection is closed from now on (its word
  // written when told before); returns once it is.
  void CloseKept() {
    firstRead_.set_value();
    closedKept_.get_future().wait();
  }

 private:
  std::promise<void> firstRead_, closedKept_;
};

}  // namespace

// A kept connection that the server closed for load between two calls: the next call's request,
// which the server never saw, goes once on a new connection, whether the send found the
// connection closed or the server's word was there before it. What the new connection is
// answered is the call's answer: the server's answer, or that it is busy with its reason; never a
// lost connection, which the core would tell as a server that did not answer.
TEST(CimClientAnswers, AKeptConnectionClosedForLoadIsOpenedAgainOnce) {
  using Next = TakeAwayServer::Next;
  const struct {
    const char* name;
    bool toldBeforeNextCall;
    Next next;
    int code;
    std::string reason;  // in the message of a busy server
    bool readsRequestFirst = false;
  } cases[] = {
      {"send fails, a place free", false, Next::kAnswer, 6, ""},
      {"word after the request was read, a place free", false, Next::kAnswer, 6, "", true},
      {"word after the request was read, every place busy", false, Next::kBusy, cimclient::kErrServerBusy, kUserBusy,
       true},
      {"word there first, a place free", true, Next::kAnswer, 6, ""},
      {"send fails, every place busy", false, Next::kBusy, cimclient::kErrServerBusy, kUserBusy},
      {"send fails, the new one closed for another too", false, Next::kCloseToo, cimclient::kErrServerBusy,
       kClosedForAnother},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TakeAwayServer server(c.toldBeforeNextCall, c.next, c.readsRequestFirst);
    cimclient::Client client;
    Connect(client, server.path());
    const Outcome first = Enumerate(client);
    EXPECT_EQ(first.code, 6) << first.what;  // the answer of the first call, read whole
    ASSERT_TRUE(client.IsConnected());
    server.CloseKept();
    const Outcome next = Enumerate(client);
    EXPECT_EQ(next.code, c.code) << next.what;
    EXPECT_NE(next.what.find(c.reason), std::string::npos) << next.what;
  }
}
