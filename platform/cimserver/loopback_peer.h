#pragma once
// Which local user holds the other end of a loopback TCP connection. On loopback both ends are
// sockets of this machine, and the kernel knows each socket's owner: the server paces password
// checks per local user, so that one user's guesses cannot slow another user's login.
#include <netinet/in.h>
#include <sys/types.h>

#include <optional>
#include <string>

namespace cimserver {

// The owner of the client socket of `fd`, a connection this server accepted on 127.0.0.1; none
// when the client's socket is gone (or the kernel does not say). Asks the kernel's socket table
// (sock_diag) for exactly that socket, or reads /proc/net/tcp where the table cannot be asked.
std::optional<uid_t> LoopbackPeerUid(int fd);

// The two ways, alone (tests): `tcpTable` is the text of /proc/net/tcp.
std::optional<uid_t> LoopbackPeerUidBySockDiag(int fd);
std::optional<uid_t> LoopbackPeerUidFromTable(int fd, const std::string& tcpTable);
// The owner of the socket from `client` to `server` in the text of /proc/net/tcp; none when the
// table holds no such line, or its socket has no inode (closed by its process).
std::optional<uid_t> OwnerInTcpTable(const std::string& tcpTable, const sockaddr_in& client, const sockaddr_in& server);

}  // namespace cimserver
