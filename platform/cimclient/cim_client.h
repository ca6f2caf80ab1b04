#pragma once
// CIM client: CIM-XML over HTTP/1.1 on the local cimserver's Unix socket.
// One Client holds one keep-alive connection and is used by one thread at a time.
// Every failure throws a cim::Error; transport failures use the distinct kinds below, so a
// caller can tell "server said no" from "no server" and "no answer in time". A request whose
// connection the server had closed before any of it went (an idle kept connection, or a new one,
// closed for load) goes once more on a new connection: the server never saw it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cimmodel/cim_model.h"

namespace cimclient {

// Status codes outside the CIM range, for failures that never reached a CIM answer.
enum TransportCode : int {
  kErrConnectionFailed = 0x10001,  // no server, connection lost, not connected
  kErrTimedOut = 0x10002,          // no complete answer within the time-out
  kErrProtocol = 0x10003,          // the server's answer was not valid HTTP / CIM-XML
  kErrSocketRefused = 0x10004,     // the server's socket is closed to this user (its permissions)
  kErrServerNotRunning = 0x10005,  // nothing listens at the socket: refused, or no socket file
  kErrConnectionLost = 0x10006,    // the request went whole, the connection closed before the answer
  kErrServerBusy = 0x10007,        // the server turned the call away for load (HTTP 503)
};

class ConnectionError : public cim::Error {
 public:
  explicit ConnectionError(const std::string& message) : cim::Error(kErrConnectionFailed, message) {}

 protected:
  ConnectionError(int code, const std::string& message) : cim::Error(code, message) {}
};

// No server listens at the socket: the message names the socket and what connecting met. It
// came at once, so it is no sign of a slow server.
class ServerNotRunningError : public ConnectionError {
 public:
  explicit ServerNotRunningError(const std::string& message) : ConnectionError(kErrServerNotRunning, message) {}
};

// The server closed the connection after the whole request reached it and before its answer
// was complete (killed, say): the server may have carried the request out.
class ConnectionLostError : public ConnectionError {
 public:
  explicit ConnectionLostError(const std::string& message) : ConnectionError(kErrConnectionLost, message) {}
};

// The server answered 503: every place it keeps for the caller (or for everyone) was taken, and it
// turned the call away unread. Nothing was done; the same call may succeed a moment later.
class ServerBusyError : public cim::Error {
 public:
  explicit ServerBusyError(const std::string& message, bool sendAgain = false)
      : cim::Error(kErrServerBusy, message), sendAgain_(sendAgain) {}
  // The server closed the connection for load without reading the request (its 503 says to
  // retry at once): the request may go again on a new connection.
  bool SendAgain() const { return sendAgain_; }

 private:
  bool sendAgain_;
};

// The message says which socket refused which user, and who may use it.
class SocketRefusedError : public cim::Error {
 public:
  explicit SocketRefusedError(const std::string& message) : cim::Error(kErrSocketRefused, message) {}
};

class TimeoutError : public cim::Error {
 public:
  explicit TimeoutError(const std::string& message) : cim::Error(kErrTimedOut, message) {}
};

class ProtocolError : public cim::Error {
 public:
  explicit ProtocolError(const std::string& message) : cim::Error(kErrProtocol, message) {}
};

class Client {
 public:
  static constexpr uint32_t kDefaultTimeoutMs = 60000;

  Client() = default;
  ~Client();  // disconnects
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // QVU_CIM_SOCKET, or the installed server's socket when unset.
  static std::string DefaultSocketPath();

  // Connects to the server's Unix socket; an empty path means DefaultSocketPath().
  // Throws ConnectionError (ServerNotRunningError when nothing listens there), SocketRefusedError when the socket's permissions keep this user
  // out, or TimeoutError when the server takes no connection within the time-out. Connecting
  // while connected drops the old connection first.
  void ConnectLocal(const std::string& socketPath = "");
  void Disconnect();  // never throws; no-op when not connected
  bool IsConnected() const { return fd_ >= 0; }
  // The socket of the last connection made: which server the client talks to.
  const std::string& SocketPath() const { return socketPath_; }

  // Upper bound for one whole call (send and answer). 0 means wait forever.
  void SetTimeout(uint32_t milliseconds) { timeoutMs_ = milliseconds; }
  uint32_t Timeout() const { return timeoutMs_; }

  std::vector<cim::ObjectPath> EnumerateInstanceNames(const std::string& ns,
                                                      const std::string& className);
  std::vector<cim::Instance> EnumerateInstances(const std::string& ns, const std::string& className,
                                                bool deepInheritance = true,
                                                const cim::PropertyList& props = std::nullopt);
  cim::Instance GetInstance(const std::string& ns, const cim::ObjectPath& path,
                            const cim::PropertyList& props = std::nullopt);
  // Empty filter texts are left out of the request.
  std::vector<cim::Instance> Associators(const std::string& ns, const cim::ObjectPath& path,
                                         const std::string& assocClass = "",
                                         const std::string& resultClass = "",
                                         const std::string& role = "",
                                         const std::string& resultRole = "",
                                         const cim::PropertyList& props = std::nullopt);
  std::vector<cim::Instance> ExecQuery(const std::string& ns, const std::string& queryLanguage,
                                       const std::string& query);
  // Returns the method's return value and fills `out` (replaced, not appended to).
  cim::Value InvokeMethod(const std::string& ns, const cim::ObjectPath& path,
                          const std::string& methodName, const std::vector<cim::ParamValue>& in,
                          std::vector<cim::ParamValue>& out);

 private:
  // The answer's body, valid until the next call.
  std::string_view Call(const std::string& cimMethod, const std::string& cimObject,
                        const std::string& body);
  // Sends the request, once more on a new connection when the server had closed the one it
  // tried before any of it went and `reopened` (the call's one new connection) is still false;
  // a request it could not send whole throws (ServerBusyError when the server said it is busy).
  void SendRequest(const std::string& data, int64_t deadlineMs, bool& reopened);
  // The connection was found closed before the request went: throws the server's word when it
  // said it is busy, else connects again.
  void ReopenClosed(int64_t deadlineMs);
  // Bytes sent before a failure (`error`: its errno, else 0).
  size_t SendAll(const std::string& data, int64_t deadlineMs, int& error);
  std::string_view ReadAnswer(int64_t deadlineMs);
  void Fail();  // drops a connection whose stream state is unknown
  // Milliseconds left for poll (-1: no time-out); past the deadline: Fail() and TimeoutError.
  int WaitBudget(int64_t deadline, const char* what);

  int fd_ = -1;
  uint32_t timeoutMs_ = kDefaultTimeoutMs;
  uint64_t nextMessageId_ = 1;
  std::string socketPath_;
  // Answers are received straight into this buffer, kept from call to call.
  std::unique_ptr<char[]> in_;
  size_t inCapacity_ = 0;
  // A body not framed by Content-Length, collected apart from the buffer.
  std::string fedBody_;
};

}  // namespace cimclient
