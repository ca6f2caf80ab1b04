// The kernel's TCP table as the loopback listener reads it where the socket table cannot be
// asked: any text, looked up for a connection between two loopback ports.
#include <arpa/inet.h>

#include <cstdint>
#include <string>

#include "platform/cimserver/loopback_peer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sockaddr_in client{}, server{};
  client.sin_family = server.sin_family = AF_INET;
  client.sin_addr.s_addr = server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  client.sin_port = htons(41234);
  server.sin_port = htons(5988);
  const std::string table(reinterpret_cast<const char*>(data), size);
  (void)cimserver::OwnerInTcpTable(table, client, server);
  return 0;
}
