#pragma once
// The ServiceAPI calls that one entry call of the core makes on its thread share one CIM
// connection, and a read asked again within it gets the answer it already had, unless a request
// in between may have changed something. An entry point opens a CimSessionScope; a call made
// outside any scope connects, asks and disconnects on its own.
#include <functional>
#include <memory>
#include <string>

#include "core/serviceapi/api_number_table.h"
#include "src/common/xmlParser/xmlParser.h"

class CimSessionScope {
 public:
  CimSessionScope();
  ~CimSessionScope();  // the outermost scope of a thread closes its connection
  CimSessionScope(const CimSessionScope&) = delete;
  CimSessionScope& operator=(const CimSessionScope&) = delete;

  // A request of this thread's entry call got no answer in time or found no server; its later
  // requests were not sent but failed at once.
  bool ServerDidNotAnswer() const;
};

// A request of this thread's entry call got no answer in time, found no server, or was refused
// by the server's socket.
bool CimServerDidNotAnswer();
// The detail for the user when CimServerDidNotAnswer(): which socket refused which user and who
// may use it, else kCimServerDidNotAnswer.
std::wstring CimServerUnansweredReason();

// The core's code for it (0x1002 a silence, 0x1003 no server at the socket, 0x1004 a refused
// user); 0x1002 when the server did answer.
unsigned long CimServerUnansweredCode();
// What the provider said when it refused this entry call's last refused request, else empty.
std::wstring CimProviderAnswerDetail();
// The document of the provider's refusal of this entry call's last request (what it names, as
// a refused setting: src/common/bootblock/refused_setting.h), else empty.
std::wstring CimProviderRefusal();

// Tests only: the server is asked again at once, whatever did not answer before.
void ForgetCimServerSilenceForTests();

// The detail of an entry call whose requests the CIM server did not answer.
extern const wchar_t kCimServerDidNotAnswer[];

// One ServiceAPI call: `send` performs it over the connection it is given (nullptr: the test
// transport, which needs none). Same arguments and result as WBEMInterface::ExecKSXServiceAPI.
class WBEMInterface;
using ServiceAPISender = std::function<int(WBEMInterface* connection, std::wstring& retVal,
                                           std::wstring& apiRetValue, std::wstring& responseXML)>;
// The answer's document comes back shared: a kept answer is handed out without a copy.
int SendInCimSession(APINumber number, const std::wstring& requestXML, bool needsConnection,
                     const ServiceAPISender& send, std::wstring& retVal, std::wstring& apiRetValue,
                     std::shared_ptr<const std::wstring>& responseXML);

// The element `tag` of an answer's document. An answer the session keeps is parsed once per tag
// and field list, and the tree shared by every later reader within the entry call, so callers
// must only read it; anything else (no session, an answer not kept, a failed parse) is parsed on
// each call. fields: null for the whole tree, else the names kept below the answer's records
// (xmlparser::parseStringKeeping); readers of one answer share a tree when they pass one list.
xmlparser::XMLNode ParseSessionAnswer(APINumber number, const std::wstring& requestXML,
                                      const std::wstring& responseXML, const std::wstring& tag,
                                      xmlparser::XMLResults& results,
                                      const xmlparser::XMLCSTR* fields = nullptr);
