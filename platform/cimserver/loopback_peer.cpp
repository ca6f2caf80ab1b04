#include "platform/cimserver/loopback_peer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace cimserver {
namespace {

// The connection's two ends as the client sees them: its own address first.
bool Ends(int fd, sockaddr_in& client, sockaddr_in& server) {
  socklen_t len = sizeof client;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&client), &len) != 0 || client.sin_family != AF_INET) return false;
  len = sizeof server;
  return getsockname(fd, reinterpret_cast<sockaddr*>(&server), &len) == 0 && server.sin_family == AF_INET;
}

// Reads the whole of a file of the kernel's own (not of the simulated root: it is this
// process's sockets the kernel describes).
std::string ReadProcFile(const char* path) {
  std::string text;
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char chunk[65536];
  for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    text.append(chunk, static_cast<size_t>(n));
  }
  close(fd);
  return text;
}

// Asks the kernel's socket table for the one TCP socket from `src` to `dst`: its owner; 0
// (with `found` false) when the table holds no such socket with an owner (one its process
// closed has no inode, and no owner to speak of); false when the table cannot be asked.
bool AskSocketTable(const sockaddr_in& src, const sockaddr_in& dst, bool& found, uid_t& uid) {
  found = false;
  const int nl = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (nl < 0) return false;
  struct {
    nlmsghdr head;
    inet_diag_req_v2 req;
  } ask{};
  ask.head.nlmsg_len = sizeof ask;
  ask.head.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  ask.head.nlmsg_flags = NLM_F_REQUEST;  // one socket, named exactly: no table dump
  ask.head.nlmsg_seq = 1;
  ask.req.sdiag_family = AF_INET;
  ask.req.sdiag_protocol = IPPROTO_TCP;
  ask.req.idiag_states = ~0u;
  ask.req.id.idiag_sport = src.sin_port;
  ask.req.id.idiag_dport = dst.sin_port;
  ask.req.id.idiag_src[0] = src.sin_addr.s_addr;
  ask.req.id.idiag_dst[0] = dst.sin_addr.s_addr;
  ask.req.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  ask.req.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  timeval patience{1, 0};  // the kernel answers at once; a bound all the same
  setsockopt(nl, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
  bool answered = false;
  if (sendto(nl, &ask, sizeof ask, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) ==
      static_cast<ssize_t>(sizeof ask)) {
    alignas(nlmsghdr) char answer[8192];
    ssize_t n;
    do n = recv(nl, answer, sizeof answer, 0);
    while (n < 0 && errno == EINTR);
    const auto* head = reinterpret_cast<const nlmsghdr*>(answer);
    answered = n > 0 && NLMSG_OK(head, static_cast<unsigned>(n));
    if (answered && head->nlmsg_type == SOCK_DIAG_BY_FAMILY &&
        head->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
      const auto* msg = static_cast<const inet_diag_msg*>(NLMSG_DATA(head));
      found = msg->idiag_inode != 0 && msg->id.idiag_sport == src.sin_port && msg->id.idiag_dport == dst.sin_port;
      uid = msg->idiag_uid;
    }
  }
  close(nl);
  return answered;
}

// How the socket table answered for the client's socket: its owner, none (the socket is gone),
// or nothing to go by (the table cannot be asked).
enum class TableAnswer { Owner, None, Unknown };

TableAnswer AskForClient(int fd, uid_t& uid) {
  sockaddr_in client{}, server{};
  if (!Ends(fd, client, server)) return TableAnswer::None;
  bool found = false;
  if (!AskSocketTable(client, server, found, uid)) return TableAnswer::Unknown;
  if (found) return TableAnswer::Owner;
  // Not there: the client closed it, unless the table tells of no socket at all (a kernel
  // without the TCP table's module), which the server's own end of the connection shows.
  uid_t mine = 0;
  return AskSocketTable(server, client, found, mine) && found ? TableAnswer::None : TableAnswer::Unknown;
}

}  // namespace

std::optional<uid_t> LoopbackPeerUidBySockDiag(int fd) {
  uid_t uid = 0;
  return AskForClient(fd, uid) == TableAnswer::Owner ? std::optional<uid_t>(uid) : std::nullopt;
}

std::optional<uid_t> LoopbackPeerUidFromTable(int fd, const std::string& tcpTable) {
  sockaddr_in client{}, server{};
  if (!Ends(fd, client, server)) return std::nullopt;
  return OwnerInTcpTable(tcpTable, client, server);
}

std::optional<uid_t> OwnerInTcpTable(const std::string& tcpTable, const sockaddr_in& client, const sockaddr_in& server) {
  // The table writes an IPv4 address as the hex of its 32 bits in this machine's byte order.
  char local[32], remote[32];
  snprintf(local, sizeof local, "%08X:%04X", client.sin_addr.s_addr, ntohs(client.sin_port));
  snprintf(remote, sizeof remote, "%08X:%04X", server.sin_addr.s_addr, ntohs(server.sin_port));
  std::istringstream lines(tcpTable);
  std::string line;
  std::getline(lines, line);  // the column names
  while (std::getline(lines, line)) {
    // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode
    std::istringstream fields(line);
    std::string sl, loc, rem, st, queues, timer, retransmits;
    unsigned long uid = 0, timeout = 0, inode = 0;
    if (!(fields >> sl >> loc >> rem >> st >> queues >> timer >> retransmits >> uid >> timeout >> inode)) continue;
    if (strcasecmp(loc.c_str(), local) == 0 && strcasecmp(rem.c_str(), remote) == 0)
      return inode != 0 ? std::optional<uid_t>(static_cast<uid_t>(uid)) : std::nullopt;
  }
  return std::nullopt;
}

std::optional<uid_t> LoopbackPeerUid(int fd) {
  uid_t uid = 0;
  switch (AskForClient(fd, uid)) {
    case TableAnswer::Owner: return uid;
    case TableAnswer::None: return std::nullopt;
    // The text table costs a walk of every socket: read only where the kernel cannot be asked.
    case TableAnswer::Unknown: break;
  }
  return LoopbackPeerUidFromTable(fd, ReadProcFile("/proc/net/tcp"));
}

}  // namespace cimserver
