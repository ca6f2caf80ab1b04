#include "core/serviceapi/cim_session.h"

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <utility>

#include "core/api/qvu_exception.h"
#include "core/api/qvu_log.h"
#include "core/serviceapi/wbem_interface.h"
#include "src/common/xmlParser/xml_keep.h"

const wchar_t kCimServerDidNotAnswer[] =
    L"The CIM server did not answer in time; the remaining requests were not sent.";

namespace {

constexpr const char* kServiceNamespace = "root/zezudevar";  // where QARN_APIService lives

// Requests that only read what the adapters are and how they are set up. The answers of others
// (statistics, sessions, jobs) change by themselves, so they are always asked.
bool IsRepeatableRead(APINumber number) {
  switch (number) {
    case API_HxapiGetAllPhyPnpIds:
    case API_HxapiGetAdapterInfoEx:
    case API_HxapiGetQARNNicInfoEx:
    case API_HxapiGetQ293FwInfo:
    case API_HxapiGetQarnNicParamInfo:
    case API_HxapiGetISCSIConfigExInfo:
      return true;
    default:
      return false;
  }
}

// Requests that change the adapter or open-iscsi: once one is answered, the entry call has made
// a change.
bool IsChange(APINumber number) {
  switch (number) {
    case API_AddISNSServer:
    case API_RemoveISNSServer:
    case API_SetDCBXParams:
    case API_HxapiSetIscsiCfg:
    case API_HxapiSetFcoeCfg:
    case API_HxapiSetISCSIConfigExInfo:
      return true;
    default:
      return false;
  }
}

// A request as the user is told of it: "ServiceAPI request HxapiRefreshData (156)".
std::wstring RequestText(APINumber number) {
  for (const APINumStringStruct* row = APINumStringTable; row->number != API_NONE; ++row)
    if (row->number == number)
      return L"ServiceAPI request " + std::wstring(row->name) + L" (" + std::to_wstring(number) + L")";
  return L"ServiceAPI request " + std::to_wstring(number);
}

struct Answer {
  int result = 0;
  std::wstring retVal, apiRetValue;
  std::shared_ptr<const std::wstring> responseXML;
  // By element name and field list; successful parses only.
  std::map<std::pair<std::wstring, const xmlparser::XMLCSTR*>, xmlparser::XMLNode> trees;
};

struct Session {
  std::unique_ptr<WBEMInterface> connection;
  // A server that let one request time out is not asked again within the entry call: each
  // request would wait the whole time-out once more.
  bool serverDidNotAnswer = false;
  std::wstring unansweredReason;  // empty: kCimServerDidNotAnswer
  unsigned long unansweredCode = QVU_ERR_SERVICEAPI_FAILED;
  std::wstring providerAnswerDetail;
  std::wstring providerRefusal;  // of the last request sent
  std::map<std::pair<APINumber, std::wstring>, Answer> reads;
  std::wstring changeMadeBy;  // what made the entry call's change; empty: none yet
};

thread_local int scopeDepth = 0;
thread_local std::unique_ptr<Session> session;

long long NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A server that did not answer is not asked again by this process for one time-out from then:
// the entry calls of one command (its initialisation, then its operation) fail at once with the
// same reason instead of each waiting the whole time-out. A long-lived caller asks again later.
std::atomic<long long> silentUntilMs{0};

bool ServerKnownSilent() { return NowMs() < silentUntilMs.load(); }

// A socket that refused this user answers at once, and is asked again.
void NoteAnswer(const WBEMInterface& connection) {
  if (connection.ServerDidNotAnswer() && connection.UnansweredReason().empty())
    silentUntilMs = NowMs() + WBEMInterface::RequestTimeoutMs();
}

}  // namespace

CimSessionScope::CimSessionScope() { ++scopeDepth; }

CimSessionScope::~CimSessionScope() {
  if (--scopeDepth == 0) session.reset();
}

bool CimSessionScope::ServerDidNotAnswer() const { return CimServerDidNotAnswer(); }

bool CimServerDidNotAnswer() { return session && session->serverDidNotAnswer; }

std::wstring CimServerUnansweredReason() {
  return session && !session->unansweredReason.empty() ? session->unansweredReason : kCimServerDidNotAnswer;
}

unsigned long CimServerUnansweredCode() {
  return session && session->serverDidNotAnswer ? session->unansweredCode : QVU_ERR_SERVICEAPI_FAILED;
}

std::wstring CimProviderAnswerDetail() { return session ? session->providerAnswerDetail : std::wstring(); }

std::wstring CimProviderRefusal() { return session ? session->providerRefusal : std::wstring(); }

void ForgetCimServerSilenceForTests() { silentUntilMs = 0; }

void NoteCimCallChange(const std::wstring& what) {
  if (scopeDepth == 0) return;
  if (!session) session = std::make_unique<Session>();
  if (session->changeMadeBy.empty()) session->changeMadeBy = what;
}

namespace {

// A server that did not answer (busy, gone, silent, refusing the user) says that nothing was
// changed and the command may be run again; after a change of the entry call was made, that is
// told instead, and which request went undone. Whether it was.
bool TellUndoneAfterChange(Session& s, APINumber number) {
  if (s.changeMadeBy.empty()) return false;
  if (s.unansweredCode == QVU_ERR_CIM_SERVER_BUSY) {
    s.unansweredReason = L"The change was made by " + s.changeMadeBy + L". The CIM server was then busy and turned " +
                         RequestText(number) + L" away for load: neither it nor the requests after it were done. "
                         L"Read the setting back; the change need not be made again.";
  } else {
    const std::wstring why = s.unansweredReason.empty() ? kCimServerDidNotAnswer : s.unansweredReason;
    s.unansweredReason = L"The change was made by " + s.changeMadeBy + L". Then " + RequestText(number) +
                         L" was not answered (" + why + L"): neither it nor the requests after it were done. "
                         L"Read the setting back once the CIM server answers; the change need not be made again.";
  }
  s.unansweredCode =
      s.unansweredCode == QVU_ERR_CIM_SERVER_BUSY ? QVU_ERR_CIM_BUSY_AFTER_CHANGE : QVU_ERR_CIM_GONE_AFTER_CHANGE;
  return true;
}

int SendAndShare(const ServiceAPISender& send, WBEMInterface* connection, std::wstring& retVal,
                 std::wstring& apiRetValue, std::shared_ptr<const std::wstring>& responseXML) {
  std::wstring document;
  const int result = send(connection, retVal, apiRetValue, document);
  responseXML = std::make_shared<const std::wstring>(std::move(document));
  return result;
}
}  // namespace

int SendInCimSession(APINumber number, const std::wstring& requestXML, bool needsConnection,
                     const ServiceAPISender& send, std::wstring& retVal, std::wstring& apiRetValue,
                     std::shared_ptr<const std::wstring>& responseXML) {
  const auto notSent = [&] {
    QVU_Log(L"ServiceAPI request " + std::to_wstring(number) + L" not sent - " + CimServerUnansweredReason());
    responseXML = std::make_shared<const std::wstring>();
    return static_cast<int>(CimServerUnansweredCode());
  };
  if (scopeDepth == 0) {
    if (!needsConnection) return SendAndShare(send, nullptr, retVal, apiRetValue, responseXML);
    if (ServerKnownSilent()) return notSent();
    WBEMInterface connection(kServiceNamespace);
    const int result = SendAndShare(send, &connection, retVal, apiRetValue, responseXML);
    NoteAnswer(connection);
    return result;
  }
  if (!session) session = std::make_unique<Session>();
  const bool read = IsRepeatableRead(number);
  if (!read) session->reads.clear();  // it may change what the reads answered
  const auto key = std::make_pair(number, requestXML);
  if (read) {
    const auto known = session->reads.find(key);
    if (known != session->reads.end()) {
      retVal = known->second.retVal;
      apiRetValue = known->second.apiRetValue;
      responseXML = known->second.responseXML;
      return known->second.result;
    }
  }
  if (needsConnection && (session->serverDidNotAnswer || ServerKnownSilent())) {
    if (!session->serverDidNotAnswer) {
      session->serverDidNotAnswer = true;
      TellUndoneAfterChange(*session, number);
    }
    return notSent();
  }
  if (needsConnection && !session->connection)
    session->connection = std::make_unique<WBEMInterface>(kServiceNamespace);
  int result = SendAndShare(send, needsConnection ? session->connection.get() : nullptr,
                            retVal, apiRetValue, responseXML);
  if (needsConnection && session->connection->ServerDidNotAnswer()) {
    session->serverDidNotAnswer = true;
    session->unansweredReason = session->connection->UnansweredReason();
    session->unansweredCode = session->connection->UnansweredCode();
    // A change sent whole and not answered in time may still be made by the server.
    if (IsChange(number) && session->unansweredCode == QVU_ERR_SERVICEAPI_FAILED && session->unansweredReason.empty())
      session->unansweredReason = RequestText(number) + L" was sent, and the CIM server did not answer it in time: the "
                                  L"change may have been made; read the setting back before you run the command "
                                  L"again; the remaining requests were not sent.";
    if (TellUndoneAfterChange(*session, number)) result = static_cast<int>(session->unansweredCode);
    NoteAnswer(*session->connection);
  } else if (IsChange(number) && result == 0) {
    if (session->changeMadeBy.empty()) session->changeMadeBy = RequestText(number);
  }
  if (needsConnection && !session->connection->ProviderAnswerDetail().empty())
    session->providerAnswerDetail = session->connection->ProviderAnswerDetail();
  session->providerRefusal = needsConnection ? session->connection->ProviderRefusal() : std::wstring();
  // Only plain successes are kept: a failure is asked again, and logged again, as before.
  if (read && result == 0 && apiRetValue == L"0")
    session->reads.emplace(key, Answer{result, retVal, apiRetValue, responseXML, {}});
  return result;
}

xmlparser::XMLNode ParseSessionAnswer(APINumber number, const std::wstring& requestXML,
                                      const std::wstring& responseXML, const std::wstring& tag,
                                      xmlparser::XMLResults& results, const xmlparser::XMLCSTR* fields) {
  const auto parse = [&] {
    return fields ? xmlparser::parseStringKeeping(responseXML.c_str(), tag.c_str(), fields, &results)
                  : xmlparser::XMLNode::parseString(responseXML.c_str(), tag.c_str(), &results);
  };
  if (!session) return parse();
  const auto known = session->reads.find(std::make_pair(number, requestXML));
  // The document handed out for the kept answer is that very string, unless the caller copied it.
  if (known == session->reads.end() ||
      (known->second.responseXML.get() != &responseXML && *known->second.responseXML != responseXML))
    return parse();
  auto& trees = known->second.trees;
  const auto treeKey = std::make_pair(tag, fields);
  if (const auto tree = trees.find(treeKey); tree != trees.end()) {
    results = xmlparser::XMLResults{};
    return tree->second;
  }
  xmlparser::XMLNode node = parse();
  if (results.error == xmlparser::eXMLErrorNone) trees.emplace(treeKey, node);
  return node;
}
