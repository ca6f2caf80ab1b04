#include "platform/cimclient/cim_client.h"

#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

#include "platform/cimxml/cim_socket_path.h"
#include "platform/cimxml/cim_xml_decode.h"
#include "platform/cimxml/cim_xml_encode.h"
#include "platform/cimxml/http_message.h"

namespace cimclient {
namespace {

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Percent-escapes what may not appear raw in the CIMObject header.
std::string UriEscape(const std::string& t) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(t.size() + 8);
  for (unsigned char c : t) {
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (alnum || c == '_' || c == '-' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

cimxml::IParam Param(const std::string& name, cimxml::IParam::Kind kind, const std::string& text = "") {
  cimxml::IParam p;
  p.name = name;
  p.kind = kind;
  p.text = text;
  return p;
}

cimxml::IParam ClassNameParam(const std::string& className, const char* name = "ClassName") {
  return Param(name, cimxml::IParam::Kind::ClassName, className);
}

cimxml::IParam ValueParam(const std::string& name, const std::string& text) {
  return Param(name, cimxml::IParam::Kind::Value, text);
}

cimxml::IParam InstanceNameParam(const std::string& name, const cim::ObjectPath& path) {
  cimxml::IParam p = Param(name, cimxml::IParam::Kind::InstanceName);
  p.path = path;
  return p;
}

void AddPropertyList(cimxml::Request& r, const cim::PropertyList& props) {
  if (!props) return;
  r.iparams.push_back(Param("PropertyList", cimxml::IParam::Kind::ValueArray));
  r.iparams.back().list = *props;
}

// Instances of a response carry paths without namespace; give them the one asked.
std::vector<cim::Instance> WithNamespace(std::vector<cim::Instance> items, const std::string& ns) {
  for (auto& i : items)
    if (i.path.nameSpace.empty() && !i.path.className.empty()) i.path.nameSpace = ns;
  return items;
}

std::string UserName(uid_t uid) {
  char buffer[16384];
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found) return found->pw_name;
  return std::to_string(uid);
}

std::string GroupName(gid_t gid) {
  char buffer[16384];
  group entry{};
  group* found = nullptr;
  if (getgrgid_r(gid, &entry, buffer, sizeof buffer, &found) == 0 && found) return found->gr_name;
  return std::to_string(gid);
}

// Why the socket at `path` refused this process: which user it is and who may use the socket
// (whoever may write to it: its owner, its group, everyone, as its mode says).
std::string SocketRefusal(const std::string& path) {
  const std::string refused = "socket " + path + " refused user " + UserName(geteuid());
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return refused + ": a folder on the way to it is closed to that user";
  std::vector<std::string> who;
  if (st.st_mode & S_IWUSR) who.push_back(UserName(st.st_uid));
  if (st.st_mode & S_IWGRP) who.push_back("the members of group " + GroupName(st.st_gid));
  if (st.st_mode & S_IWOTH) return refused + ": a folder on the way to it is closed to that user";
  if (who.empty()) return refused + ": its mode lets no user but root use it";
  return refused + ": only " + who[0] + (who.size() > 1 ? " and " + who[1] : "") + " may use it";
}

}  // namespace

Client::~Client() { Disconnect(); }

std::string Client::DefaultSocketPath() { return cimxml::CimSocketPath(); }

void Client::ConnectLocal(const std::string& socketPath) {
  Disconnect();
  std::string path = socketPath.empty() ? DefaultSocketPath() : socketPath;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) throw ConnectionError("socket path too long: " + path);
  memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  // Non-blocking: a server that stopped taking connections fills its queue, and a blocking
  // connect would then wait for it without end.
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) throw ConnectionError(std::string("socket: ") + strerror(errno));
  const int64_t deadline = timeoutMs_ ? NowMs() + timeoutMs_ : 0;
  while (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    const int e = errno;
    if (e == EINTR) continue;
    if (e == EAGAIN && (!deadline || NowMs() < deadline)) {
      poll(nullptr, 0, 10);  // a Unix socket cannot be polled for room in the queue: try again
      continue;
    }
    close(fd);
    if (e == EAGAIN)
      throw TimeoutError("CIM server did not take the connection within " + std::to_string(timeoutMs_) + " ms");
    if (e == EACCES || e == EPERM) throw SocketRefusedError(SocketRefusal(path));
    if (e == ECONNREFUSED)
      throw ServerNotRunningError("no CIM server is running at socket " + path + " (the connection was refused)");
    if (e == ENOENT)
      throw ServerNotRunningError("no CIM server is running at socket " + path + " (there is no socket file)");
    throw ConnectionError("cannot connect to " + path + ": " + strerror(e));
  }
  fd_ = fd;
  socketPath_ = path;
}

void Client::Disconnect() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

void Client::Fail() { Disconnect(); }

int Client::WaitBudget(int64_t deadline, const char* what) {
  if (!deadline) return -1;
  int64_t left = deadline - NowMs();
  if (left <= 0) {
    Fail();
    throw TimeoutError(std::string(what) + " within " + std::to_string(timeoutMs_) + " ms");
  }
  return static_cast<int>(left);
}

size_t Client::SendAll(const std::string& data, int64_t deadline, int& error) {
  // A request fits the socket's buffer almost always: wait for room only when it does not.
  size_t sent = 0;
  while (sent < data.size()) {
    ssize_t n = send(fd_, data.data() + sent, data.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd p{fd_, POLLOUT, 0};
      poll(&p, 1, WaitBudget(deadline, "CIM request not sent"));  // EINTR, time-out: loop again
      continue;
    }
    error = n == 0 ? EPIPE : errno;
    return sent;
  }
  error = 0;
  return sent;
}

void Client::SendRequest(const std::string& data, int64_t deadline, bool& reopened) {
  // The server closes connections for load: an idle kept one for a new connection of the user,
  // or a new one before its request for a newer one, telling so with a 503 as it closes. A send
  // that found the connection closed before any byte of the request went was not seen by the
  // server, so it goes once more on a new connection (once a call); what the server said then is
  // the answer.
  for (;;) {
    int e = 0;
    const size_t sent = SendAll(data, deadline, e);
    if (!e) return;
    if (sent == 0 && !reopened) {
      ReopenClosed(deadline);
      reopened = true;
      continue;
    }
    // The server's word on why it took no more: it closes its side at once after it.
    try {
      ReadAnswer(deadline);
    } catch (const ServerBusyError&) {
      throw;
    } catch (const cim::Error&) {
      // any other answer to a request it did not get whole: the send's failure says more
    }
    Fail();
    throw ConnectionError(std::string("connection to CIM server lost: ") + strerror(e));
  }
}

void Client::ReopenClosed(int64_t deadline) {
  // A connection the server turned away as it took it (every place of the user busy) carries
  // its 503 and then its end; one it closed for load may carry no word yet. What is there is
  // read: a busy server's word is the call's answer, and a new connection would only meet it
  // again (or a server that takes no more); an end without a word, or a word to send again,
  // means the request goes on a new connection.
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, 0) > 0 && p.revents) {
    try {
      ReadAnswer(deadline);
    } catch (const ServerBusyError& e) {
      if (!e.SendAgain()) throw;
    } catch (const TimeoutError&) {
      throw;
    } catch (const cim::Error&) {
      // the end of the connection, or bytes no answer to this call: nothing the call was told
    }
  }
  ConnectLocal(socketPath_);
}

std::string_view Client::ReadAnswer(int64_t deadline) {
  cimxml::http::Limits limits;
  size_t size = 0;  // bytes in in_
  size_t pos = 0;   // in_[pos, size) is not consumed yet; dropped before the next read, not per step
  const auto unread = [&] { return std::string_view(in_.get() + pos, size - pos); };
  cimxml::http::Head head;
  cimxml::http::BodyReader body;
  bool haveHead = false;
  int status = 0;
  std::string_view answer;
  bool inPlace = false;
  auto readMore = [&]() -> bool {
    pollfd p{fd_, POLLIN, 0};
    int r = poll(&p, 1, WaitBudget(deadline, "no answer from CIM server"));
    if (r <= 0) return true;  // time-out or EINTR: loop re-checks the deadline
    if (pos) {
      std::memmove(in_.get(), in_.get() + pos, size - pos);
      size -= pos;
      pos = 0;
    }
    if (size == inCapacity_) {
      const size_t capacity = std::max<size_t>(2 * inCapacity_, 65536);
      auto bigger = std::make_unique_for_overwrite<char[]>(capacity);
      if (size) std::memcpy(bigger.get(), in_.get(), size);
      in_ = std::move(bigger);
      inCapacity_ = capacity;
    }
    ssize_t n = recv(fd_, in_.get() + size, inCapacity_ - size, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    if (n <= 0) return false;
    size += static_cast<size_t>(n);
    return true;
  };
  for (;;) {
    if (!haveHead) {
      size_t headLen = 0;
      auto r = cimxml::http::ParseHead(unread(), false, limits, head,
                                       headLen, status);
      if (r == cimxml::http::Parse::Bad) {
        Fail();
        throw ProtocolError("malformed HTTP answer from CIM server");
      }
      if (r == cimxml::http::Parse::Done) {
        pos += headLen;
        if (head.status == 100) continue;  // interim answer
        if (!body.Start(head, limits, true, status)) {
          Fail();
          throw ProtocolError("malformed HTTP answer framing from CIM server");
        }
        haveHead = true;
        continue;
      }
    } else if (const size_t whole = body.LengthLeft()) {
      // Decoded where it was received, once all of it is there: no copy of the answer.
      if (size - pos >= whole) {
        answer = std::string_view(in_.get() + pos, whole);
        pos += whole;
        inPlace = true;
        break;
      }
    } else {
      size_t used = 0;
      auto r = body.Feed(unread(), used, status);
      pos += used;
      if (r == cimxml::http::Parse::Bad) {
        Fail();
        throw ProtocolError("malformed HTTP answer body from CIM server");
      }
      if (r == cimxml::http::Parse::Done) break;
    }
    if (!readMore()) {
      if (haveHead && body.Finish()) break;
      Fail();
      throw ConnectionLostError("CIM server closed the connection before its answer was complete");
    }
  }
  if (!head.KeepAlive() || pos != size) Fail();
  if (head.status != 200) {
    std::string detail = "CIM server answered HTTP " + std::to_string(head.status) + " " + head.reason;
    if (const std::string* e = head.Find("CIMError")) detail += " (" + *e + ")";
    // A refusal's reason, when the server gave one as a line of text.
    const std::string* type = head.Find("Content-Type");
    std::string_view reason = inPlace ? answer : std::string_view(body.Body());
    if (type && type->rfind("text/plain", 0) == 0 && reason.size() <= 512) {
      reason = reason.substr(0, reason.find_first_of("\r\n"));
      if (!reason.empty() && std::all_of(reason.begin(), reason.end(), [](char ch) { return ch >= 0x20 && ch != 0x7f; }))
        detail += ": " + std::string(reason);
    }
    const std::string* retryAfter = head.Find("Retry-After");
    if (head.status == 503) throw ServerBusyError(detail, retryAfter && *retryAfter == "0");
    throw cim::Error(head.status == 401 ? cim::kErrAccessDenied : cim::kErrFailed, detail);
  }
  if (inPlace) return answer;
  fedBody_ = std::move(body.Body());
  return fedBody_;
}

std::string_view Client::Call(const std::string& cimMethod, const std::string& cimObject,
                              const std::string& xml) {
  if (fd_ < 0) throw ConnectionError("not connected to a CIM server");
  // Between requests the server sends nothing but the end of the connection, and what it says as
  // it closes one (idle too long, or closed for a new connection): a kept connection with
  // anything to read is closed, and reopening it before anything is sent is no retry. A new one
  // with its 503 there already was turned away: that word is the call's answer.
  const int64_t deadline = timeoutMs_ ? NowMs() + timeoutMs_ : 0;
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, 0) > 0 && p.revents) ReopenClosed(deadline);
  std::string req = "POST /cimom HTTP/1.1\r\nHost: localhost\r\n"
                    "Content-Type: application/xml; charset=\"utf-8\"\r\n"
                    "Content-Length: " + std::to_string(xml.size()) + "\r\n"
                    "CIMOperation: MethodCall\r\n"
                    "CIMMethod: " + UriEscape(cimMethod) + "\r\n"
                    "CIMObject: " + UriEscape(cimObject) + "\r\n\r\n";
  req += xml;
  bool reopened = false;  // the request went again on a new connection: once a call
  SendRequest(req, deadline, reopened);
  try {
    return ReadAnswer(deadline);
  } catch (const ServerBusyError& e) {
    // Closed for a new connection while the request went, its request not read: once more on a
    // new connection, whose answer is the call's.
    if (reopened || !e.SendAgain()) throw;
  }
  ConnectLocal(socketPath_);
  reopened = true;
  SendRequest(req, deadline, reopened);
  return ReadAnswer(deadline);
}

namespace {

cimxml::Response Decode(std::string_view body) {
  cimxml::Response r;
  try {
    r = cimxml::ReadResponse(body, cimxml::Limits());
  } catch (const cim::Error& e) {
    throw ProtocolError(std::string("malformed CIM-XML answer: ") + e.what());
  }
  if (r.isError) throw cim::Error(r.errorCode, r.errorDescription);
  return r;
}

}  // namespace

std::vector<cim::ObjectPath> Client::EnumerateInstanceNames(const std::string& ns,
                                                            const std::string& className) {
  cimxml::Request r;
  r.messageId = std::to_string(nextMessageId_++);
  r.method = "EnumerateInstanceNames";
  r.nameSpace = ns;
  r.iparams.push_back(ClassNameParam(className));
  auto paths = Decode(Call(r.method, ns, cimxml::WriteRequest(r))).paths;
  for (auto& p : paths)
    if (p.nameSpace.empty()) p.nameSpace = ns;
  return paths;
}

std::vector<cim::Instance> Client::EnumerateInstances(const std::string& ns,
                                                      const std::string& className,
                                                      bool deepInheritance,
                                                      const cim::PropertyList& props) {
  cimxml::Request r;
  r.messageId = std::to_string(nextMessageId_++);
  r.method = "EnumerateInstances";
  r.nameSpace = ns;
  r.iparams.push_back(ClassNameParam(className));
  r.iparams.push_back(ValueParam("DeepInheritance", deepInheritance ? "TRUE" : "FALSE"));
  r.iparams.push_back(ValueParam("LocalOnly", "FALSE"));
  AddPropertyList(r, props);
  return WithNamespace(Decode(Call(r.method, ns, cimxml::WriteRequest(r))).instances, ns);
}

cim::Instance Client::GetInstance(const std::string& ns, const cim::ObjectPath& path,
                                  const cim::PropertyList& props) {
  cimxml::Request r;
  r.messageId = std::to_string(nextMessageId_++);
  r.method = "GetInstance";
  r.nameSpace = ns;
  r.iparams.push_back(InstanceNameParam("InstanceName", path));
  r.iparams.push_back(ValueParam("LocalOnly", "FALSE"));
  AddPropertyList(r, props);
  auto instances = Decode(Call(r.method, ns, cimxml::WriteRequest(r))).instances;
  if (instances.size() != 1) throw ProtocolError("GetInstance answer without exactly one instance");
  cim::Instance inst = std::move(instances.front());
  inst.path = path;
  if (inst.path.nameSpace.empty()) inst.path.nameSpace = ns;
  return inst;
}

std::vector<cim::Instance> Client::Associators(const std::string& ns, const cim::ObjectPath& path,
                                               const std::string& assocClass,
                                               const std::string& resultClass,
                                               const std::string& role,
                                               const std::string& resultRole,
                                               const cim::PropertyList& props) {
  cimxml::Request r;
  r.messageId = std::to_string(nextMessageId_++);
  r.method = "Associators";
  r.nameSpace = ns;
  r.iparams.push_back(InstanceNameParam("ObjectName", path));
  if (!assocClass.empty()) r.iparams.push_back(ClassNameParam(assocClass, "AssocClass"));
  if (!resultClass.empty()) r.iparams.push_back(ClassNameParam(resultClass, "ResultClass"));
  if (!role.empty()) r.iparams.push_back(ValueParam("Role", role));
  if (!resultRole.empty()) r.iparams.push_back(ValueParam("ResultRole", resultRole));
  AddPropertyList(r, props);
  return WithNamespace(Decode(Call(r.method, ns, cimxml::WriteRequest(r))).instances, ns);
}

std::vector<cim::Instance> Client::ExecQuery(const std::string& ns, const std::string& queryLanguage,
                                             const std::string& query) {
  cimxml::Request r;
  r.messageId = std::to_string(nextMessageId_++);
  r.method = "ExecQuery";
  r.nameSpace = ns;
  r.iparams.push_back(ValueParam("QueryLanguage", queryLanguage));
  r.iparams.push_back(ValueParam("Query", query));
  return WithNamespace(Decode(Call(r.method, ns, cimxml::WriteRequest(r))).instances, ns);
}

cim::Value Client::InvokeMethod(const std::string& ns, const cim::ObjectPath& path,
                                const std::string& methodName,
                                const std::vector<cim::ParamValue>& in,
                                std::vector<cim::ParamValue>& out) {
  // Written from the caller's path and parameters: a request document of kilobytes is not
  // copied into a Request first.
  const std::string xml =
      cimxml::WriteMethodCall(std::to_string(nextMessageId_++), methodName, ns, path, in);
  auto answer = Decode(Call(methodName, ns + ":" + path.className, xml));
  out = std::move(answer.outParams);
  return std::move(answer.returnValue);
}

}  // namespace cimclient
