/*
 * Sends requests to a CIM server over a client connection opened when first needed, and turns the
 * answers and errors into texts and result codes. ExecKSXServiceAPI finds the service instance in
 * a process-wide cache or by enumeration, invokes its method, then reads the out parameters or
 * waits for the job the provider started. NoteTransportFailure sorts connection errors into
 * members from which ExecKSXServiceAPI takes its result. Values become text in two ways: the
 * converter table gives "Unknown" for a missing value, while ValueText gives an empty text.
 * Parameters are masked before a failed call is logged.
 */
#include "core/serviceapi/wbem_interface.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <cwctype>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string_view>
#include <thread>
#include <utility>

#include "core/api/qvu_convert.h"
#include "core/api/qvu_exception.h"
#include "core/api/qvu_log.h"
#include "core/api/qvu_text.h"
#include "core/serviceapi/cim_session.h"
#include "core/serviceapi/provider_answers.h"

namespace {

const char kUnknown[] = "Unknown";

// An error text that does not convert from UTF-8 is logged as the prefix alone.
void LogCIMError(const wchar_t* prefix, const cim::Error& e) {
  QVU_Log(prefix + qvu::Utf8ToWideStrict(e.what()).value_or(L""));
}

// Uses the default stream format, so reals get six significant digits. An 8-bit integer would be
// written as a character, which is why the 8-bit converters widen their value before they call
// this.
template <class T>
std::string StreamText(T value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

// Gives nullptr both for a null value and for one with no elements, so callers need one test for
// either. The pointer refers into v and is good only while v lives unchanged.
const cim::Scalar* First(const cim::Value& v) {
  if (v.isNull || v.elements.empty()) return nullptr;
  return &v.elements.front();
}

std::string BoolText(const cim::Value& v) {
  const auto* s = First(v);
  return s ? (s->b ? "true" : "false") : kUnknown;
}
// A single byte is written in decimal and an array in hexadecimal: 255 alone gives "255", the
// array 0x0a, 0x1b gives "a1b". Without padding the text cannot be split back into bytes for
// certain.
std::string Uint8Text(const cim::Value& v) {
  const auto* s = First(v);
  if (!s) return kUnknown;
  if (!v.isArray) return StreamText(static_cast<unsigned>(s->u & 0xFF));
  std::string out;  // array: each byte in hexadecimal, no separator, no leading zeros
  for (const auto& e : v.elements) {
    // The mask keeps a byte to two hexadecimal digits, so they fit here with the terminator.
    char buf[4];
    std::snprintf(buf, sizeof buf, "%x", static_cast<unsigned>(e.u & 0xFF));
    out += buf;
  }
  return out;
}
// The narrowing keeps the low eight bits with their sign, and the widening to int makes the stream
// write a number: -5 gives "-5", not a character.
std::string Sint8Text(const cim::Value& v) {
  const auto* s = First(v);
  return s ? StreamText(static_cast<int>(static_cast<int8_t>(s->s))) : kUnknown;
}
// Scalar (or first element) as a standard stream writes type T, from the unsigned, signed or
// real member of the value.
template <class T>
std::string UnsignedText(const cim::Value& v) {
  const auto* s = First(v);
  return s ? StreamText(static_cast<T>(s->u)) : kUnknown;
}
template <class T>
std::string SignedText(const cim::Value& v) {
  const auto* s = First(v);
  return s ? StreamText(static_cast<T>(s->s)) : kUnknown;
}
template <class T>
std::string RealText(const cim::Value& v) {
  const auto* s = First(v);
  return s ? StreamText(static_cast<T>(s->r)) : kUnknown;
}
// Read as a signed 16-bit number: 'A' gives "65" and 0xFFFF gives "-1". ValueText writes the same
// 0xFFFF as 65535.
std::string Char16Text(const cim::Value& v) {
  const auto* s = First(v);
  return s ? StreamText(static_cast<int16_t>(static_cast<uint16_t>(s->u))) : kUnknown;
}
std::string StringText(const cim::Value& v) {
  const auto* s = First(v);
  return s ? s->str : kUnknown;
}
// Only this converter reformats a date; ValueText returns the date's string as it came.
std::string DateTimeText(const cim::Value& v) {
  const auto* s = First(v);
  return s ? WBEMInterface::convertTimeMMDDYYYYHHMMSS(s->str) : kUnknown;
}

// CIMValueText without a copy of a string: answers' documents are many kilobytes. A number's
// text is formatted into `buffer`.
std::string_view ValueText(const cim::Value& value, std::string& buffer) {
  // The returned view points into the value, into buffer or at a literal, so value and buffer must
  // both outlive it, and buffer must not be reused while the view is read.
  const cim::Scalar* s = First(value);
  if (!s) return {};
  switch (value.type) {
    case cim::Type::Boolean: return s->b ? "true" : "false";
    case cim::Type::Uint8:
    case cim::Type::Uint16:
    case cim::Type::Uint32:
    case cim::Type::Uint64:
    // The assignment yields buffer itself, so the view refers to the caller's string and not to a
    // temporary.
    case cim::Type::Char16: return buffer = std::to_string(s->u);
    case cim::Type::Sint8:
    case cim::Type::Sint16:
    case cim::Type::Sint32:
    case cim::Type::Sint64: return buffer = std::to_string(s->s);
    case cim::Type::Real32:
    case cim::Type::Real64: return buffer = StreamText(s->r);
    // Strings and dates end here, and so does a reference, for which this gives the scalar's
    // string member and not the path.
    default: return s->str;
  }
}

}  // namespace

// The copy is needed because a number's view would point into the local buffer, which ends with
// this call.
std::string CIMValueText(const cim::Value& value) {
  std::string buffer;
  return std::string(ValueText(value, buffer));
}

namespace {
// Zero means that no override is set. It is shared by all connections of the process, hence
// atomic.
std::atomic<uint32_t> requestTimeoutForTests{0};
}  // namespace

uint32_t WBEMInterface::RequestTimeoutMs() {
  const uint32_t shortened = requestTimeoutForTests;
  return shortened ? shortened : kTimeoutMs;
}

void WBEMInterface::SetRequestTimeoutForTests(uint32_t milliseconds) { requestTimeoutForTests = milliseconds; }

namespace {
// An empty function means that AwaitServiceJob sleeps between polls. Access is not locked, so set
// it before another thread starts to poll.
std::function<void()>& JobPollPauseForTests() {
  static std::function<void()> pause;
  return pause;
}
}  // namespace

void WBEMInterface::SetJobPollPauseForTests(std::function<void()> pause) { JobPollPauseForTests() = std::move(pause); }

namespace {

// The server did not answer: it let the time-out pass, or there was none to connect to (stopped
// for good, its socket left behind) or it dropped the connection before its answer.
bool NoAnswer(const cim::Error& e) {
  return e.code() == cimclient::kErrTimedOut || e.code() == cimclient::kErrConnectionFailed;
}

}  // namespace

// Sorts an error into the code and reason kept for the caller, and sets m_serverDidNotAnswer for
// those it knows. Any other error returns early and changes no member, which lets
// ExecKSXServiceAPI treat it as an answer from the server.
void WBEMInterface::NoteTransportFailure(const cim::Error& e) {
  const std::wstring what = qvu::Utf8ToWideStrict(e.what()).value_or(L"");
  const std::wstring notSent = L"; the remaining requests were not sent.";
  if (e.code() == cimclient::kErrSocketRefused) {
    m_unansweredCode = QVU_ERR_CIM_SOCKET_REFUSED;
    // The client's text continues the phrase "The CIM server's", so the fallback has to start with
    // a noun as well.
    m_unansweredReason = L"The CIM server's " + (what.empty() ? L"socket refused this user" : what) + notSent;
  } else if (e.code() == cim::kErrAccessDenied) {
    // The server itself turned the user away (its answer, not the socket's mode).
    m_unansweredCode = QVU_ERR_CIM_SOCKET_REFUSED;
    m_unansweredReason = L"The CIM server refused this user: " + what + notSent;
  } else if (e.code() == cimclient::kErrServerNotRunning) {
    m_unansweredCode = QVU_ERR_CIM_SERVER_NOT_RUNNING;
    std::wstring text = what.empty() ? L"no CIM server is running at its socket" : what;
    // The text opens the sentence here, so its first letter is raised. The fallback above keeps it
    // from being empty, which makes index 0 valid.
    text[0] = static_cast<wchar_t>(std::towupper(text[0]));
    m_unansweredReason = text + notSent;
  } else if (e.code() == cimclient::kErrConnectionLost) {
    // The request had gone whole: the server may have made the change before it went away.
    m_unansweredCode = QVU_ERR_CIM_CONNECTION_LOST;
    m_unansweredReason = L"The CIM server closed the connection before it answered; the change may have been "
                         L"made: read it back before you run the command again" + notSent;
  } else if (e.code() == cimclient::kErrServerBusy) {
    m_unansweredCode = QVU_ERR_CIM_SERVER_BUSY;
    m_unansweredReason = L"The CIM server is busy: it turned the request away for load, and nothing was changed; "
                         L"try again in a moment" + notSent;
  } else if (NoAnswer(e)) {
    // Only the code is set, not a reason. ExecKSXServiceAPI puts in a general wording where it
    // finds the reason empty.
    m_unansweredCode = QVU_ERR_SERVICEAPI_FAILED;
  } else {
    return;
  }
  m_serverDidNotAnswer = true;
}

// Only stores the namespace; the connection is opened by the first operation that calls WBEMInit.
WBEMInterface::WBEMInterface(const std::string& nameSpace) : m_nameSpace(nameSpace) {}

WBEMInterface::~WBEMInterface() { WBEMUnInit(); }

// Operations call this first. It costs little once connected, and after a failure the next call
// tries to connect again. The result tells only about the connection, since the converter table is
// filled either way.
bool WBEMInterface::WBEMInit() {
  // A connection the client dropped (lost, timed out) is opened again for the next call.
  if (m_connected && !m_client.IsConnected()) m_connected = false;
  if (!m_connected && connectLocalhost()) m_connected = true;
  if (!m_convertersFilled) m_convertersFilled = populateCIMValueFunctions();
  return m_connected;
}

// Returns true when nothing is connected afterwards, so also when there was no connection to
// close. If the disconnect throws, m_connected stays true.
bool WBEMInterface::WBEMUnInit() {
  if (m_connected && disconnectLocalhost()) m_connected = false;
  return !m_connected;
}

// Does not throw a cim::Error: the failure is logged and noted, and ExecKSXServiceAPI reads the
// noted code when WBEMInit returns false.
bool WBEMInterface::connectLocalhost() {
  try {
    m_client.SetTimeout(RequestTimeoutMs());
    m_client.ConnectLocal();
    return true;
  } catch (const cim::Error& e) {
    LogCIMError(L"CIMClient::connectLocal Failed - ", e);
    NoteTransportFailure(e);
    return false;
  }
}

bool WBEMInterface::disconnectLocalhost() {
  try {
    m_client.Disconnect();
    return true;
  } catch (const cim::Error& e) {
    LogCIMError(L"CIMClient::disconnect Failed - ", e);
    return false;
  }
}

// An empty list can mean no instance or no connection. An error of the enumeration itself is
// logged and thrown on to the caller.
std::vector<cim::ObjectPath> WBEMInterface::enumerateInstanceNames(const std::string& className) {
  if (!WBEMInit()) return {};
  try {
    return m_client.EnumerateInstanceNames(m_nameSpace, className);
  } catch (const cim::Error& e) {
    LogCIMError(L"CIMClient::enumerateInstanceNames Failed - ", e);
    throw;
  }
}

namespace {

// A name that contains one of these (compared without case) carries a secret. Requests that bring
// a new kind of secret add its name here.
const char* const kSecretNameParts[] = {
    "password", "passwd", "secret",  // user and management passwords, CHAP and shared secrets
    "integritykey", "administratorkey", "operatorkey", "privatekey",  // management keys
};

}  // namespace

// Looks for a listed part anywhere in the lowered name: "UserPassword" becomes "userpassword" and
// contains "password". Only the name is lowered, so parts in the list must be written in lower
// case.
bool WBEMInterface::IsSecretName(const std::string& name) {
  std::string lower = name;
  // The cast to unsigned char is required, because std::tolower is undefined for negative char
  // values other than EOF.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* part : kSecretNameParts)
    if (lower.find(part) != std::string::npos) return true;
  return false;
}

// Walks the text tag by tag and copies everything but the content of elements with a secret name.
// From "<a><Password>x</Password></a>" it copies "<a>" and "<Password>", writes the asterisks, and
// goes on at "</Password>". The number of asterisks is fixed, so the secret's length does not
// show.
std::string WBEMInterface::MaskSecrets(const std::string& text) {
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t open = text.find('<', pos);
    // An end tag, a final '<' or no '<' at all starts no element. The text is copied up to and
    // including the '<', so pos always moves forward and the loop ends.
    if (open == std::string::npos || open + 1 >= text.size() || text[open + 1] == '/') {
      const size_t stop = open == std::string::npos ? text.size() : open + 1;
      out.append(text, pos, stop - pos);
      pos = stop;
      continue;
    }
    // The name ends at white space, '>' or '/', so attributes do not become part of it: <Password
    // a="1"> gives "Password".
    size_t nameEnd = open + 1;
    while (nameEnd < text.size() && !std::isspace(static_cast<unsigned char>(text[nameEnd])) &&
           text[nameEnd] != '>' && text[nameEnd] != '/')
      ++nameEnd;
    const std::string name = text.substr(open + 1, nameEnd - open - 1);
    const size_t tagEnd = text.find('>', nameEnd);
    // An unfinished tag, an empty element such as <Password/>, or a name that is not secret is
    // copied as it stands. Scanning goes on right after the tag, so secrets nested in an ordinary
    // element are still found.
    if (tagEnd == std::string::npos || text[tagEnd - 1] == '/' || !IsSecretName(name)) {
      const size_t stop = tagEnd == std::string::npos ? text.size() : tagEnd + 1;
      out.append(text, pos, stop - pos);
      pos = stop;
      continue;
    }
    // A secret's element: keep its tags, hide its content.
    const size_t close = text.find("</" + name, tagEnd + 1);
    out.append(text, pos, tagEnd + 1 - pos);
    out += "********";
    // Resuming at the end tag lets the next turn copy it. Without an end tag the rest of the text
    // is dropped, so that nothing of the secret gets out.
    pos = close == std::string::npos ? text.size() : close;
  }
  return out;
}

// Without a connection the result is a null value, which ExecKSXServiceAPI takes as no answer.
// Errors are logged with the masked parameters and thrown on.
cim::Value WBEMInterface::invokeMethod(const cim::ObjectPath& path, const std::string& method,
                                       const std::vector<cim::ParamValue>& in,
                                       std::vector<cim::ParamValue>& out) {
  if (!WBEMInit()) return cim::Value::Null(cim::Type::Uint32);
  try {
    return m_client.InvokeMethod(m_nameSpace, path, method, in, out);
  } catch (const cim::Error& e) {
    LogInvokeFailure(e, in);
    throw;
  }
}

namespace {

// QARN_APIService has one instance, whose path changes only with the host's name: it is looked
// up once per process for each server and namespace, not by every connection.
std::mutex servicePathsMutex;
// The map may be touched only with servicePathsMutex held; the three functions below take the lock
// for each access. Entries are shared pointers, so a thread can go on using a path that another
// has just replaced or erased.
std::map<WBEMInterface::ServerNamespace, std::shared_ptr<const cim::ObjectPath>>& ServicePaths() {
  static std::map<WBEMInterface::ServerNamespace, std::shared_ptr<const cim::ObjectPath>> paths;
  return paths;
}

std::shared_ptr<const cim::ObjectPath> KeptServicePath(const WBEMInterface::ServerNamespace& key) {
  const std::lock_guard<std::mutex> lock(servicePathsMutex);
  const auto it = ServicePaths().find(key);
  return it == ServicePaths().end() ? nullptr : it->second;
}

void KeepServicePath(const WBEMInterface::ServerNamespace& key, const cim::ObjectPath& path) {
  // The copy is made before the lock is taken, so other threads wait only for the insertion.
  auto kept = std::make_shared<const cim::ObjectPath>(path);
  const std::lock_guard<std::mutex> lock(servicePathsMutex);
  ServicePaths().insert_or_assign(key, std::move(kept));
}

void ForgetServicePath(const WBEMInterface::ServerNamespace& key) {
  const std::lock_guard<std::mutex> lock(servicePathsMutex);
  ServicePaths().erase(key);
}

}  // namespace

// A parameter with a secret name is hidden whole. Any other goes through MaskSecrets, since a
// document such as RequestXML carries its secrets inside elements.
void WBEMInterface::LogInvokeFailure(const cim::Error& e, const std::vector<cim::ParamValue>& in) {
  LogCIMError(L"CIMClient::invokeMethod Failed - ", e);
  for (const auto& p : in)
    QVU_Log(qvu::Utf8ToWide(p.name + " : " +
                            (IsSecretName(p.name) ? "********" : MaskSecrets(CIMValueText(p.value)))));
}

// Returns true with returned and out filled when the call went through. False means that the
// method did not run, either because no path is kept or because the server does not know it, so
// the caller may send the request again without running it twice.
bool WBEMInterface::InvokeOnKeptServicePath(const ServerNamespace& key,
                                            const std::vector<cim::ParamValue>& in,
                                            std::vector<cim::ParamValue>& out, cim::Value& returned) {
  const std::shared_ptr<const cim::ObjectPath> path = KeptServicePath(key);
  if (!path) return false;
  try {
    returned = m_client.InvokeMethod(m_nameSpace, *path, "ServiceAPI", in, out);
    return true;
  } catch (const cim::Error& e) {
    // Any error drops the path, not only an unknown instance, so the next request looks it up
    // afresh.
    ForgetServicePath(key);
    // The server does not know the instance (the host was renamed): the method did not run, so
    // the caller looks the path up again and invokes it there, with nothing logged for this try.
    if (e.code() == cim::kErrNotFound) return false;
    LogInvokeFailure(e, in);
    throw;
  }
}

namespace {

// The id is used only in messages, so a missing key or unreadable text becomes "?" and raises no
// error.
std::wstring JobIdOf(const cim::ObjectPath& job) {
  const cim::KeyBinding* key = job.FindKey("InstanceID");
  std::string buffer;
  return key ? qvu::Utf8ToWideStrict(ValueText(key->value, buffer)).value_or(L"?") : L"?";
}

}  // namespace

// Returns 0 on success and otherwise a QVU code, with the reason in the members. A kept path is
// tried first, then a looked-up one. The method's number decides what follows: 0 reads the out
// parameters, 4096 waits for the job, and anything else is a refusal. A cim::Error from any of
// these steps ends in the handler below and does not reach the caller.
int WBEMInterface::ExecKSXServiceAPI(const std::wstring& number, const std::wstring& command,
                                     const std::wstring& requestXML, std::wstring& retVal,
                                     std::wstring& apiRetValue, std::wstring& responseXML) {
  // This failure code stands for the early returns below: no service instance, no return value, or
  // a job without a name.
  int result = QVU_ERR_SERVICEAPI_FAILED;
  // Both texts belong to one request; left in place, those of the last failure would be told for
  // this one.
  m_providerAnswerDetail.clear();
  m_providerRefusal.clear();
  std::wstring takenAs;  // the id of the job the provider took the request as, once it did
  try {
    std::vector<cim::ParamValue> in;
    in.push_back({"Number", cim::Value::FromUnsigned(cim::Type::Uint16,
                                                     QVU_GetULongValueW(number.c_str(), 10)), true});
    in.push_back({"RequestXML", cim::Value::FromString(QVU_ConvertToString(requestXML)), true});

    // A failed connection has been noted by connectLocalhost, so the noted code says more than the
    // general failure.
    if (!WBEMInit()) return m_serverDidNotAnswer ? static_cast<int>(m_unansweredCode) : static_cast<int>(result);
    const ServerNamespace key{m_client.SocketPath(), m_nameSpace};
    std::vector<cim::ParamValue> out;
    cim::Value returned;
    if (!InvokeOnKeptServicePath(key, in, out, returned)) {
      const std::vector<cim::ObjectPath> paths = enumerateInstanceNames("QARN_APIService");
      if (paths.empty()) return result;
      returned = invokeMethod(paths.front(), "ServiceAPI", in, out);
      // Kept only after the call came back without an error, so a path the server rejects does not
      // enter the cache.
      KeepServicePath(key, paths.front());
    }
    const cim::Scalar* r = First(returned);
    if (!r) return result;
    const auto value = static_cast<uint32_t>(r->u);
    apiRetValue = std::to_wstring(value);
    if (value == 4096) {
      // The provider took the request as a job: only the job's end says whether it was done.
      QVU_Log(L"ServiceAPI method with " + command + L" command started as a job.(4096)");
      for (const cim::ParamValue& p : out) {
        const cim::Scalar* job = p.name == "Job" ? First(p.value) : nullptr;
        if (!job || !job->ref) continue;
        // Must be set before the wait: the handler below uses it to tell a request that was taken
        // from one that never got through.
        takenAs = JobIdOf(*job->ref);
        return AwaitServiceJob(number, command, *job->ref, retVal, responseXML);
      }
      m_providerAnswerDetail = L"ServiceAPI request " + command + L" (" + number +
                               L") was started as a job, but the provider named no job.";
      QVU_Log(m_providerAnswerDetail);
      return result;
    }
    // The refusal's document goes to m_providerRefusal, and the caller's responseXML is left
    // unchanged. retVal is filled when the provider sent one.
    if (value != 0) {
      // The request's own code, when it gave one, says why: the user is told what the provider
      // answered, not that it may not be running. A refusal's document names what held the port.
      std::wstring refusal;
      for (const cim::ParamValue& p : out) {
        std::string buffer;
        if (p.name == "RetVal") retVal = qvu::Utf8ToWideStrict(ValueText(p.value, buffer)).value_or(L"");
        else if (p.name == "ResponseXML") refusal = qvu::Utf8ToWideStrict(ValueText(p.value, buffer)).value_or(L"");
      }
      const ProviderAnswer answer = ReadProviderAnswer(static_cast<APINumber>(QVU_GetULongValueW(number.c_str(), 10)),
                                                       value, retVal, refusal);
      m_providerAnswerDetail = answer.detail;
      QVU_Log(L"Execution of ServiceAPI method with " + command + L" command Failed.(" + apiRetValue + L") - " +
              answer.detail);
      m_providerRefusal = refusal;
      return static_cast<int>(answer.code);
    }
    for (const cim::ParamValue& p : out) {
      // The conversion runs only for the two parameters that are wanted, because a document can be
      // large.
      const auto text = [&] {
        std::string buffer;
        return qvu::Utf8ToWideStrict(ValueText(p.value, buffer)).value_or(L"");
      };
      if (p.name == "RetVal") retVal = text();
      else if (p.name == "ResponseXML") responseXML = text();
      // Set inside the loop, so a return value of 0 with no out parameter at all still gives the
      // failure code.
      result = 0;
    }
  } catch (const cim::Error& e) {
    LogCIMError(L"CIMClient::ExecKSXServiceAPI Failed - ", e);
    NoteTransportFailure(e);
    // Turned away, gone or silent while its job was under way: the request went, and its change
    // may be made.
    if (m_serverDidNotAnswer && m_unansweredCode == QVU_ERR_CIM_SERVER_BUSY && !takenAs.empty()) {
      // The reason noted for a busy server says that nothing was changed. That no longer holds
      // once a job was taken, so code and reason are both replaced.
      m_unansweredCode = QVU_ERR_CIM_BUSY_JOB_UNREAD;
      m_unansweredReason = L"The CIM server took ServiceAPI request " + command + L" (" + number + L") as its job " + takenAs +
                           L", then was busy and turned away the reading of the job's end: the change may have been "
                           L"made; read the setting back before you run the command again; the remaining requests "
                           L"were not sent.";
    } else if (m_serverDidNotAnswer && !takenAs.empty()) {
      // Whatever else broke the connection, the outcome of a taken job is unknown, so the code
      // becomes that of a lost connection. The first reason is kept in brackets within the new
      // one.
      m_unansweredCode = QVU_ERR_CIM_CONNECTION_LOST;
      m_unansweredReason = L"The CIM server took ServiceAPI request " + command + L" (" + number + L") as its job " +
                           takenAs + L", then did not answer the reading of the job's end (" +
                           (m_unansweredReason.empty() ? std::wstring(kCimServerDidNotAnswer) : m_unansweredReason) +
                           L"): the change may have been made; read the setting back before you run the command "
                           L"again; the remaining requests were not sent.";
    }
    // Read only after the two branches above, which may have replaced the noted code.
    result = static_cast<int>(m_serverDidNotAnswer ? m_unansweredCode : QVU_ERR_SERVICEAPI_FAILED);
    if (!m_serverDidNotAnswer && e.code() != cimclient::kErrConnectionFailed) {
      // The server answered with an error of its own: that is its answer, not a silence.
      result = QVU_ERR_PROVIDER_REFUSED;
      m_providerAnswerDetail = L"ServiceAPI request " + command + L" (" + number + L") answered CIM error " +
                               std::to_wstring(e.code()) + L": " +
                               qvu::Utf8ToWideStrict(e.what()).value_or(L"") + L".";
    }
  }
  return result;
}

namespace {

// A DCB job ends within seconds; the bound only keeps a stuck job from holding the caller forever.
constexpr auto kServiceJobWait = std::chrono::seconds(120);
// With the limit of 120 seconds this allows at most about 2400 reads, fewer by the time each read
// takes.
constexpr auto kServiceJobPoll = std::chrono::milliseconds(50);
// The two values of JobState that end the wait. Any other value, or a missing one, counts as still
// running.
constexpr uint64_t kJobCompleted = 7, kJobException = 10;

// A property that is missing, null or not valid UTF-8 gives an empty text, which AwaitServiceJob
// uses to choose between status and description.
std::wstring PropertyText(const cim::Instance& instance, const char* name) {
  const cim::Property* p = instance.FindProperty(name);
  std::string buffer;
  return p ? qvu::Utf8ToWideStrict(ValueText(p->value, buffer)).value_or(L"") : L"";
}

}  // namespace

// Reads the job's instance until its state is final, then fills retVal and gives 0 or the
// provider's code. responseXML is written only on success.
int WBEMInterface::AwaitServiceJob(const std::wstring& number, const std::wstring& command,
                                   const cim::ObjectPath& job, std::wstring& retVal, std::wstring& responseXML) {
  const std::wstring request = L"ServiceAPI request " + command + L" (" + number + L")";
  // A steady clock keeps the limit right when the system time is changed during the wait.
  const auto deadline = std::chrono::steady_clock::now() + kServiceJobWait;
  cim::Instance instance;
  const std::wstring jobId = JobIdOf(job);
  for (;;) {
    // A cim::Error (the server gone, the job forgotten) is the caller's to tell, as for the call.
    instance = m_client.GetInstance(m_nameSpace, job);
    const cim::Property* stateProperty = instance.FindProperty("JobState");
    const cim::Scalar* state = stateProperty ? First(stateProperty->value) : nullptr;
    // This is the only break out of the loop, so after it JobState is known to be present and not
    // null.
    if (state && (state->u == kJobCompleted || state->u == kJobException)) break;
    // Checked after the state, so a job is read at least once and one that ended just at the limit
    // still counts. The wait can run over by the time of one read.
    if (std::chrono::steady_clock::now() >= deadline) {
      m_providerAnswerDetail = request + L": its job " + jobId + L" did not end within " +
                               std::to_wstring(kServiceJobWait.count()) + L" seconds.";
      QVU_Log(m_providerAnswerDetail);
      return QVU_ERR_SERVICEAPI_FAILED;
    }
    // A pause set by a test replaces the sleep, but the deadline still follows the real clock.
    if (const auto& pause = JobPollPauseForTests()) pause();
    else std::this_thread::sleep_for(kServiceJobPoll);
  }
  const std::wstring status = PropertyText(instance, "JobStatus");
  const cim::Property* stateProperty = instance.FindProperty("JobState");
  if (First(stateProperty->value)->u == kJobCompleted) {
    // For a completed job the response document is the text of JobStatus, and "0" stands in for
    // the RetVal that a direct answer would bring.
    responseXML = status;
    retVal = L"0";
    return 0;
  }
  retVal = PropertyText(instance, "ErrorCode");
  const std::wstring description = PropertyText(instance, "ErrorDescription");
  // A failed job's JobStatus is read as the refusal document; the description takes its place only
  // when the status is empty.
  const ProviderAnswer answer = ReadProviderAnswer(static_cast<APINumber>(QVU_GetULongValueW(number.c_str(), 10)),
                                                   2, retVal, status.empty() ? description : status);
  m_providerAnswerDetail = answer.detail;
  QVU_Log(L"Job " + jobId + L" of ServiceAPI method with " + command + L" command Failed - " + answer.detail +
          (description.empty() ? std::wstring() : L" (" + description + L")"));
  return static_cast<int>(answer.code);
}

// The query's result is not kept. False means that the client threw, and then the query's text is
// logged after the error.
bool WBEMInterface::doQuery(const std::string& query, const std::string& language) {
  if (!WBEMInit()) return true;
  try {
    m_client.ExecQuery(m_nameSpace, language, query);
    return true;
  } catch (const cim::Error& e) {
    LogCIMError(L"CIMClient::execQuery Failed - ", e);
    QVU_Log(L"Query : " + qvu::Utf8ToWide(query));
    return false;
  }
}

// Tries up to three times, at once and without a pause. The first two failures leave no trace in
// the log; the third is logged and thrown. Callers must have called WBEMInit, which this does not
// do.
std::vector<cim::Instance> WBEMInterface::enumerateInstanceLoop(const std::string& nameSpace,
                                                                const std::string& className) {
  for (int attempt = 1;; ++attempt) {
    try {
      return m_client.EnumerateInstances(nameSpace, className, true);
    } catch (const cim::Error& e) {
      if (attempt < 3) continue;
      LogCIMError(L"CIMClient::enumerateInstances Failed - ", e);
      throw;
    }
  }
}

// Expects an open connection, as it does not call WBEMInit itself. Errors are logged and thrown
// on.
cim::Instance WBEMInterface::getInstance(const cim::ObjectPath& path) {
  try {
    return m_client.GetInstance(m_nameSpace, path);
  } catch (const cim::Error& e) {
    LogCIMError(L"CIMClient::getInstance Failed - ", e);
    throw;
  }
}

namespace {

// Every requested name gets an entry. A property the instance lacks reads "Unknown", the same as
// one whose value is null, so the map does not tell the two apart.
std::map<std::string, std::string> AttributeMap(WBEMInterface& wbem, const cim::Instance& instance,
                                                const std::list<std::string>& names) {
  std::map<std::string, std::string> values;
  for (const auto& name : names) {
    const cim::Property* p = instance.FindProperty(name);
    values.emplace(name, p ? wbem.getCIMValue(p->value) : kUnknown);
  }
  return values;
}

}  // namespace

void WBEMInterface::getInstanceAttributes(const cim::ObjectPath& path,
                                          const std::list<std::string>& names,
                                          std::list<std::map<std::string, std::string>>& result) {
  if (!WBEMInit()) return;
  try {
    // The map is complete before it is appended, so an error leaves result as it was. The caller
    // learns of the error only from the log.
    result.push_back(AttributeMap(*this, getInstance(path), names));
  } catch (const cim::Error& e) {
    LogCIMError(L"CIMClient::getInstanceAttributes Failed - ", e);
  }
}

// Appends to result and does not clear it. The enumeration is finished before the first map is
// added, so when it fails nothing is added.
bool WBEMInterface::enumCIMInstances(const std::string& className,
                                     const std::list<std::string>& names,
                                     std::list<std::map<std::string, std::string>>& result) {
  if (!WBEMInit()) return true;
  try {
    for (const auto& instance : enumerateInstanceLoop(m_nameSpace, className))
      result.push_back(AttributeMap(*this, instance, names));
    return true;
  } catch (const cim::Error& e) {
    LogCIMError(L"enumCIMInstances Failed - ", e);
    return false;
  }
}

bool WBEMInterface::enumInstances(const std::string& className,
                                  const std::list<std::string>& names,
                                  std::list<std::map<std::string, std::string>>& result) {
  return enumCIMInstances(className, names, result);
}

// An error is written to standard output, not to the log, and gives an empty list just like an
// instance without associations.
std::vector<cim::Instance> WBEMInterface::getAssociationObjects(const std::string& assocClass,
                                                                const cim::ObjectPath& path) {
  if (!WBEMInit()) return {};
  try {
    return m_client.Associators(m_nameSpace, path, assocClass);
  } catch (const cim::Error& e) {
    std::cout << e.what() << std::endl;
    return {};
  }
}

// Searches each key's escaped text, so a token with a quote or backslash must be escaped too: the
// value a"b is searched as a\"b. Keys are printed up to the first match. An empty token matches
// the first key, and a path without keys gives false.
bool WBEMInterface::checkForSpecificInstancewithToken(const cim::ObjectPath& path,
                                                      const std::string& token) {
  for (const auto& key : path.keys) {
    const std::string value = escapeSpecialCharacters(CIMValueText(key.value));
    std::cout << key.name << "  =  " << value << std::endl;
    if (value.find(token) != std::string::npos) return true;
  }
  return false;
}

// Works in one pass over the source, so the backslashes it adds are not escaped again.
std::string WBEMInterface::escapeSpecialCharacters(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

void WBEMInterface::displayResult(const std::vector<cim::Instance>& objects) {
  for (const auto& o : objects) std::cout << o.path.className << std::endl;
}

// Removes the first carriage return only: "a\rb\rc" becomes "ab\rc".
void WBEMInterface::removeControlR(std::string& text) {
  const size_t pos = text.find('\r');
  if (pos != std::string::npos) text.erase(pos, 1);
}

// Assigns the whole table, so a repeated call does no harm. A type left out here, such as
// Reference, makes getCIMValue report that no conversion matches.
bool WBEMInterface::populateCIMValueFunctions() {
  m_converters = {
      {cim::Type::Boolean, BoolText},   {cim::Type::Uint8, Uint8Text},
      {cim::Type::Sint8, Sint8Text},
      {cim::Type::Uint16, UnsignedText<uint16_t>},
      {cim::Type::Sint16, SignedText<int16_t>},
      {cim::Type::Uint32, UnsignedText<uint32_t>},
      {cim::Type::Sint32, SignedText<int32_t>},
      {cim::Type::Uint64, UnsignedText<uint64_t>},
      {cim::Type::Sint64, SignedText<int64_t>},
      {cim::Type::Real32, RealText<float>},
      {cim::Type::Real64, RealText<double>},
      {cim::Type::Char16, Char16Text},
      {cim::Type::String, StringText},  {cim::Type::DateTime, DateTimeText},
  };
  return true;
}

std::string WBEMInterface::getCIMValue(const cim::Value& value) {
  // Fills the table on demand, so values can be converted before or without a connection.
  if (!m_convertersFilled) m_convertersFilled = populateCIMValueFunctions();
  const auto it = m_converters.find(value.type);
  if (it == m_converters.end()) {
    std::cout << "Not found matching conversion!" << std::endl;
    return kUnknown;
  }
  return it->second(value);
}

// Keeps the first 14 characters, the date and time to the second: "19991231000000.000000+000"
// gives "12/31/1999 12:00:00 AM". The fraction and the offset are cut off, so the time is not
// shifted to another zone. Text that does not parse gives "Unknown".
std::string WBEMInterface::convertTimeMMDDYYYYHHMMSS(const std::string& text) {
  const std::string head = text.substr(0, 14);
  // Zeroed first because strptime sets only the fields its format names.
  struct tm parsed {};
  const char* end = strptime(head.c_str(), "%Y%m%d%H%M%S", &parsed);
  if (!end) return kUnknown;
  char buffer[80];
  // strftime gives 0 when the text does not fit, and the buffer's content is then unspecified and
  // must not be returned.
  if (strftime(buffer, sizeof buffer, "%m/%d/%Y %I:%M:%S %p", &parsed) == 0) return kUnknown;
  return buffer;
}
