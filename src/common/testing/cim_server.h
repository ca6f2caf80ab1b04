#pragma once
// The CIM server of a test: the build's cimserver serving a provider on a private socket, and on
// loopback TCP when given a password file, optionally under another host name; ready once it
// printed its "serving on" line. Its log goes into any hang report while it runs.
#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "src/common/testing/child_process.h"

namespace qvutest {

class SimHost;

struct CimServerSetup {
  std::string socket;                   // --socket
  std::vector<std::string> env;         // the server's whole environment
  std::string provider;                 // empty: the build's product provider
  std::string passwdFile;               // also loopback TCP on a free port, with these users
  std::string hostname;                 // a host-name namespace with this name
  std::vector<std::string> options;     // more server options (--verbose, --socket-mode 0666)
  std::vector<std::string> wrapper;     // a tracer with its arguments, which runs the server
  std::string log;                      // empty: cimserver.log beside the socket
};

// The set-up of the provider serving a simulated host on `socket` (empty: cim.socket in its folder).
CimServerSetup HostServer(const SimHost& host, const std::string& socket = {});

class CimServer {
 public:
  explicit CimServer(CimServerSetup setup);
  ~CimServer();  // stops it
  CimServer(const CimServer&) = delete;
  CimServer& operator=(const CimServer&) = delete;

  bool ready() const { return !readyLine_.empty(); }
  const std::string& readyLine() const { return readyLine_; }
  int port() const { return port_; }  // the HTTP port; -1 without
  pid_t pid() const { return child_->pid(); }
  const std::string& socket() const { return setup_.socket; }
  const std::string& logPath() const { return setup_.log; }
  std::string log() const;
  // The log (and threads): what a failing test shows.
  std::string Report(bool threads = false) const;
  // Sends `signal` to the server's group and waits at most `limit`: the exit code (-1: ended by a
  // signal). One still running then is killed, and stopFailure() tells with its log and threads.
  int Stop(int signal = 15 /* SIGTERM */, std::chrono::milliseconds limit = kRunLimit);
  const std::string& stopFailure() const { return stopFailure_; }

 private:
  CimServerSetup setup_;
  std::unique_ptr<ChildProcess> child_;
  std::string readyLine_;
  int port_ = -1;
  std::string stopFailure_;
};

// Writes `user` with `password` into a server's password file, hashed cheaply (tests log in
// many times); empty on success, else why not.
std::string SetPassword(const std::string& passwdFile, const std::string& user, const std::string& password);

}  // namespace qvutest
