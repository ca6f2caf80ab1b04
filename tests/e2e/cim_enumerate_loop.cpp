// Load on a CIM server: the project's client enumerates the physical ports on the server's socket
// again and again, two calls on each connection (kept between them, as the core keeps one for an
// entry call's requests), until ROUNDS rounds are done or the file STOP exists. It prints how its
// calls ended: answered, busy (the server turned them away), other.
//
//   cim_enumerate_loop SOCKET ROUNDS STOP
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/cimclient/cim_client.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: cim_enumerate_loop SOCKET ROUNDS STOP\n");
    return 2;
  }
  const std::string socket = argv[1], stop = argv[3];
  const long rounds = std::strtol(argv[2], nullptr, 10);
  unsigned answered = 0, busy = 0, other = 0;
  for (long round = 0; round < rounds && access(stop.c_str(), F_OK) != 0; ++round) {
    cimclient::Client client;
    for (int call = 0; call < 2; ++call) {
      try {
        if (!client.IsConnected()) client.ConnectLocal(socket);
        client.EnumerateInstances("root/zezudevar", "QARN_PhysicalPort");
        ++answered;
      } catch (const cimclient::ServerBusyError&) {
        ++busy;
      } catch (const cim::Error&) {
        ++other;
      }
    }
  }
  std::printf("answered=%u busy=%u other=%u\n", answered, busy, other);
  return 0;
}
