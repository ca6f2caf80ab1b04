// Invoke-method round trips through cimserver and the test provider (4 KB string argument),
// sequential and with 8 concurrent clients, against the same bytes over a bare Unix-socket echo.
// Client and server share one CPU: a ping-pong between two CPUs pays a cross-CPU wake-up of a few
// to tens of microseconds at random, which swamped both medians. The same round trips with the
// server on a second CPU are printed beside them, not used in the ratio.
// Last line: the ratio of our median latency to the echo's, both on one CPU.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/cpus.h"
#include "src/common/text/help_option.h"
#include "platform/cimclient/cim_client.h"
#include "src/common/testing/cim_server.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Stats {
  double callsPerSecond = 0;
  double medianUs = 0;
};

// Runs `threads` workers, each doing `calls` round trips with its own connection.
Stats Measure(int threads, int calls, const std::function<std::function<void()>()>& makeWorker) {
  std::vector<std::vector<double>> lat(threads);
  std::vector<std::function<void()>> workers;
  for (int t = 0; t < threads; ++t) workers.push_back(makeWorker());
  auto start = Clock::now();
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&, t] {
      for (int i = 0; i < calls; ++i) {
        auto a = Clock::now();
        workers[t]();
        lat[t].push_back(std::chrono::duration<double, std::micro>(Clock::now() - a).count());
      }
    });
  for (auto& p : pool) p.join();
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::vector<double> all;
  for (auto& l : lat) all.insert(all.end(), l.begin(), l.end());
  std::nth_element(all.begin(), all.begin() + all.size() / 2, all.end());
  return {all.size() / seconds, all[all.size() / 2]};
}

using benchcpus::AllowedCpus;
using benchcpus::PinTo;

int ConnectUnix(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    perror("connect");
    exit(1);
  }
  return fd;
}

bool ReadFull(int fd, char* p, size_t n) {
  while (n) {
    ssize_t r = read(fd, p, n);
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

bool WriteFull(int fd, const char* p, size_t n) {
  while (n) {
    ssize_t r = send(fd, p, n, MSG_NOSIGNAL);
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

// The reference: a length-prefixed echo with a thread per connection, like the server's.
class EchoServer {
 public:
  // `cpu` >= 0: the server's threads run there, whatever CPU the clients use.
  EchoServer(const std::string& path, int cpu) : path_(path) {
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd_, 64) != 0) {
      perror("echo bind");
      exit(1);
    }
    acceptor_ = std::thread([this, cpu] {
      if (cpu >= 0) PinTo(0, cpu);
      for (;;) {
        int c = accept(fd_, nullptr, nullptr);
        if (c < 0) return;
        conns_.emplace_back([c] {
          std::vector<char> buf;
          uint32_t n;
          while (ReadFull(c, reinterpret_cast<char*>(&n), 4)) {
            buf.resize(n);
            if (!ReadFull(c, buf.data(), n) || !WriteFull(c, buf.data(), n)) break;
          }
          close(c);
        });
      }
    });
  }
  ~EchoServer() {
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    acceptor_.join();
    for (auto& t : conns_) t.join();
    unlink(path_.c_str());
  }

 private:
  std::string path_;
  int fd_;
  std::thread acceptor_;
  std::vector<std::thread> conns_;
};

// The server on `cpu`: it inherits the affinity of this thread while it starts, which then returns
// to `clientCpu`.
std::unique_ptr<qvutest::CimServer> StartServer(const std::string& socket, const std::string& provider, int cpu,
                                                int clientCpu) {
  qvutest::CimServerSetup setup;
  setup.socket = socket;
  setup.provider = provider;
  setup.env = {"PATH=/usr/bin:/bin"};
  PinTo(0, cpu);
  auto server = std::make_unique<qvutest::CimServer>(setup);
  PinTo(0, clientCpu);
  if (!server->ready()) {
    fprintf(stderr, "bench_cim: cimserver did not start\n%s", server->log().c_str());
    exit(1);
  }
  return server;
}

}  // namespace

int main(int argc, char** argv) {
  if (qvu::AnswerHelp(argc, argv, "usage: bench_cim [--quick]\n")) return 0;
  bool quick = argc > 1 && std::string(argv[1]) == "--quick";
  const int seqCalls = quick ? 50 : 2000;
  const int parCalls = quick ? 20 : 500;
  const std::string provider = std::string(QVU_LIB_DIR) + "/libQvuTestProvider.so";
  char tmpl[] = "/tmp/bench_cim_XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  const std::string cimSocket = dir + "/cim.socket";
  const std::string echoSocket = dir + "/echo.socket";
  signal(SIGPIPE, SIG_IGN);

  const std::vector<int> cpus = AllowedCpus();
  if (cpus.empty()) {
    fprintf(stderr, "bench_cim: no CPU to run on\n");
    return 1;
  }
  const int clientCpu = cpus[0], otherCpu = cpus.size() > 1 ? cpus[1] : -1;
  PinTo(0, clientCpu);
  cim::ObjectPath service;
  service.className = "QVU_TestService";
  service.keys = {{"Name", cim::Value::FromString("svc")}};
  const std::vector<cim::ParamValue> in = {{"In", cim::Value::FromString(std::string(4096, 'x')), true},
                                           {"Number", cim::Value::FromUnsigned(cim::Type::Uint16, 1), true}};
  auto cimWorker = [&]() -> std::function<void()> {
    auto client = std::make_shared<cimclient::Client>();
    client->ConnectLocal(cimSocket);
    return [client, &service, &in] {
      std::vector<cim::ParamValue> out;
      client->InvokeMethod("root/zezudevar", service, "Echo", in, out);
    };
  };
  // The server on `serverCpu`; the sequential client, and the 8 clients when asked, on the client's CPU.
  auto measureCim = [&](int serverCpu, bool parallel, Stats& seq, Stats& par) {
    const auto server = StartServer(cimSocket, provider, serverCpu, clientCpu);
    cimWorker()();  // warm-up: loads the provider's MI
    seq = Measure(1, seqCalls, cimWorker);
    if (parallel) par = Measure(8, parCalls, cimWorker);
  };
  Stats cimSeq, cimPar, cimSeqTwo, unused;
  measureCim(clientCpu, true, cimSeq, cimPar);
  if (otherCpu >= 0) measureCim(otherCpu, false, cimSeqTwo, unused);

  // The echo carries as many bytes each way as the CIM request: 4 KB payload plus framing.
  const std::string payload(4096 + 1024, 'x');
  auto echoWorker = [&]() -> std::function<void()> {
    // Closed with the worker, so the echo's connection threads see the end.
    auto fd = std::shared_ptr<int>(new int(ConnectUnix(echoSocket)), [](int* p) {
      close(*p);
      delete p;
    });
    return [fd, &payload] {
      uint32_t n = static_cast<uint32_t>(payload.size());
      std::string msg(reinterpret_cast<char*>(&n), 4);
      msg += payload;
      std::string back(payload.size(), '\0');
      if (!WriteFull(*fd, msg.data(), msg.size()) || !ReadFull(*fd, back.data(), back.size())) exit(1);
    };
  };
  Stats echoSeq, echoPar, echoSeqTwo;
  {
    EchoServer echo(echoSocket, clientCpu);
    echoSeq = Measure(1, seqCalls, echoWorker);
    echoPar = Measure(8, parCalls, echoWorker);
  }
  if (otherCpu >= 0) {
    EchoServer echo(echoSocket, otherCpu);
    echoSeqTwo = Measure(1, seqCalls, echoWorker);
  }
  std::filesystem::remove_all(dir);

  printf("client and servers on CPU %d\n", clientCpu);
  printf("cim invoke, 1 client:    %9.0f calls/s, median %8.1f us\n", cimSeq.callsPerSecond, cimSeq.medianUs);
  printf("cim invoke, 8 clients:   %9.0f calls/s, median %8.1f us\n", cimPar.callsPerSecond, cimPar.medianUs);
  printf("socket echo, 1 client:   %9.0f calls/s, median %8.1f us\n", echoSeq.callsPerSecond, echoSeq.medianUs);
  printf("socket echo, 8 clients:  %9.0f calls/s, median %8.1f us\n", echoPar.callsPerSecond, echoPar.medianUs);
  if (otherCpu >= 0)
    printf("servers on CPU %d instead, 1 client: cim median %8.1f us, echo median %8.1f us (ratio %.1f)\n",
           otherCpu, cimSeqTwo.medianUs, echoSeqTwo.medianUs, cimSeqTwo.medianUs / echoSeqTwo.medianUs);
  else
    printf("servers on a second CPU: not measured (one CPU allowed)\n");
  printf("cim invoke latency ratio vs socket echo: %.1f\n", cimSeq.medianUs / echoSeq.medianUs);
  return 0;
}
