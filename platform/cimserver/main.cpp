// cimserver: serves CIM-XML over HTTP for the CMPI providers given on the command line.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include "platform/cimserver/cim_dispatcher.h"
#include "platform/cimserver/class_repository.h"
#include "platform/cimserver/http_server.h"
#include "platform/cmpi/host/provider_host.h"
#include "src/common/sysroot/qvu_sysroot.h"
#include "platform/cimserver/server_options.h"

namespace {

int SetPassword(const cimserver::Options& o) {
  std::string password;
  std::getline(std::cin, password);
  if (!password.empty() && password.back() == '\r') password.pop_back();
  try {
    cimserver::PasswordFile::SetPassword(o.passwdFile, o.setPasswordUser, password, o.hashCost);
  } catch (const std::exception& e) {
    std::cerr << "cimserver: " << e.what() << "\n";
    return 1;
  }
  return 0;
}

// Detaches from the terminal; the parent exits once the child reports whether it is serving.
int Daemonize(int& readyFd) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid > 0) {
    close(fds[1]);
    char status = '0';
    ssize_t n = read(fds[0], &status, 1);
    _exit(n == 1 && status == '1' ? 0 : 1);
  }
  close(fds[0]);
  setsid();
  readyFd = fds[1];
  return 0;
}

void ReportReady(int& readyFd, bool ok) {
  if (readyFd < 0) return;
  char c = ok ? '1' : '0';
  ssize_t n = write(readyFd, &c, 1);
  (void)n;
  close(readyFd);
  readyFd = -1;
}

// How long calls in progress may take to finish once the server is asked to stop.
constexpr std::chrono::seconds kStopGrace{5};

// A call that never finishes (a provider blocked in the kernel) must not keep the server alive:
// past the grace the process ends at once, without the rest of its cleanup.
void StopWithin(std::chrono::seconds grace) {
  std::thread([grace] {
    std::this_thread::sleep_for(grace);
    static const char kMessage[] = "cimserver: calls still running at the stop's limit; ended without them\n";
    (void)!write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
    _exit(1);
  }).detach();
}

}  // namespace

int main(int argc, char** argv) {
  cimserver::Options o;
  try {
    o = cimserver::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& e) {
    std::cerr << "cimserver: " << e.what() << "\n" << cimserver::Usage();
    return 2;
  }
  if (o.help) {
    std::cout << cimserver::Usage();
    return 0;
  }
  if (!o.setPasswordUser.empty()) return SetPassword(o);
  if (const std::string fault = qvu::SimulationFault(); !fault.empty()) {
    std::cerr << "cimserver: " << fault << "\n";
    return 1;
  }

  // Signals are taken by sigwait below; every thread inherits the mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  cimserver::ClassRepository classes;
  std::vector<std::vector<std::string>> providerClasses;
  try {
    for (const auto& lib : o.providers) {
      std::string dir = cimserver::DeclarationDirOf(lib);
      std::vector<std::string> names;
      if (std::filesystem::is_directory(dir)) names = classes.LoadDirectory(dir);
      providerClasses.push_back(std::move(names));
    }
  } catch (const std::exception& e) {
    std::cerr << "cimserver: " << e.what() << "\n";
    return 1;
  }

  int readyFd = -1;
  if (!o.foreground && Daemonize(readyFd) != 0) {
    std::cerr << "cimserver: cannot detach\n";
    return 1;
  }

  cmpihost::ProviderHost host;
  cimserver::Dispatcher dispatcher(host, classes);
  // An operation on a class covers its subclasses held in the same namespace.
  host.SetClassResolver([&dispatcher](const std::string& ns, const std::string& cls) {
    return dispatcher.SubclassesIn(ns, cls);
  });
  cimserver::ServerConfig config;
  config.socketPath = o.socketPath;
  config.socketMode = o.socketMode;
  config.httpPort = o.httpPort;
  config.verbose = o.verbose;
  std::unique_ptr<cimserver::HttpServer> server;
  try {
    for (size_t i = 0; i < o.providers.size(); ++i) host.Load(o.providers[i], providerClasses[i]);
    if (o.httpPort >= 0) config.passwords = cimserver::PasswordFile::Load(o.passwdFile);
    server = std::make_unique<cimserver::HttpServer>(std::move(config), dispatcher);
    server->Start();
  } catch (const std::exception& e) {
    std::cerr << "cimserver: " << e.what() << "\n";
    ReportReady(readyFd, false);
    host.Shutdown();
    return 1;
  }
  std::cout << "cimserver: serving on " << o.socketPath;
  if (o.httpPort >= 0) std::cout << " and 127.0.0.1:" << server->HttpPort();
  std::cout << std::endl;
  ReportReady(readyFd, true);

  int sig = 0;
  while (sigwait(&stopSignals, &sig) != 0) {
  }
  if (o.verbose) std::cerr << "cimserver: stopping on signal " << sig << "\n";
  StopWithin(kStopGrace);
  server->Stop();   // calls in progress finish first
  host.Shutdown();  // then every provider's cleanup, once
  return 0;
}
