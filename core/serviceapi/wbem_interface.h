#pragma once
// The core's door into the CIM server: one client connection and one namespace per object.
// On the request road an object lives for the ServiceAPI calls of one entry call (CimSessionScope);
// the ServiceAPI service's path outlives it, kept for the process.
#include <list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/cimclient/cim_client.h"
#include "platform/cimmodel/cim_model.h"

class WBEMInterface {
 public:
  static constexpr uint32_t kTimeoutMs = 60000;
  // The time-out of each request: kTimeoutMs unless a test shortened it (tests only; 0 restores).
  static uint32_t RequestTimeoutMs();
  static void SetRequestTimeoutForTests(uint32_t milliseconds);

  explicit WBEMInterface(const std::string& nameSpace);
  virtual ~WBEMInterface();
  WBEMInterface(const WBEMInterface&) = delete;
  WBEMInterface& operator=(const WBEMInterface&) = delete;

  bool WBEMInit();
  bool WBEMUnInit();
  bool connectLocalhost();
  bool disconnectLocalhost();
  bool IsConnected() const { return m_connected; }
  // A ServiceAPI call of this object got no answer within the time-out, found no server, or was
  // refused by the server's socket.
  bool ServerDidNotAnswer() const { return m_serverDidNotAnswer; }
  // Why, for the user, when it was not a silence (no server at the socket, the socket or the
  // server refused this user); else empty.
  const std::wstring& UnansweredReason() const { return m_unansweredReason; }
  // The core's code for it: 0x1002 for a silence, else 0x1003 or 0x1004.
  unsigned long UnansweredCode() const { return m_unansweredCode; }
  // What the provider said when it refused the last ServiceAPI call (empty when it did not).
  const std::wstring& ProviderAnswerDetail() const { return m_providerAnswerDetail; }
  // The document the provider's refusal of the last ServiceAPI call carried (what it names: a
  // holder, a missing program, a refused setting); empty when there was none.
  const std::wstring& ProviderRefusal() const { return m_providerRefusal; }

  std::vector<cim::ObjectPath> enumerateInstanceNames(const std::string& className);
  cim::Value invokeMethod(const cim::ObjectPath& path, const std::string& method,
                          const std::vector<cim::ParamValue>& in, std::vector<cim::ParamValue>& out);
  // The ServiceAPI call: 0 on success; a request the provider refused gives the code of what it
  // answered (provider_answers.h), any other failure 0x1002 (see KSXCIMParser).
  int ExecKSXServiceAPI(const std::wstring& number, const std::wstring& command,
                        const std::wstring& requestXML, std::wstring& retVal,
                        std::wstring& apiRetValue, std::wstring& responseXML);

  // Small generic toolkit over the client.
  bool doQuery(const std::string& query, const std::string& language);
  std::vector<cim::Instance> enumerateInstanceLoop(const std::string& nameSpace,
                                                   const std::string& className);
  cim::Instance getInstance(const cim::ObjectPath& path);
  void getInstanceAttributes(const cim::ObjectPath& path, const std::list<std::string>& names,
                             std::list<std::map<std::string, std::string>>& result);
  bool enumCIMInstances(const std::string& className, const std::list<std::string>& names,
                        std::list<std::map<std::string, std::string>>& result);
  bool enumInstances(const std::string& className, const std::list<std::string>& names,
                     std::list<std::map<std::string, std::string>>& result);
  std::vector<cim::Instance> getAssociationObjects(const std::string& assocClass,
                                                   const cim::ObjectPath& path);
  bool checkForSpecificInstancewithToken(const cim::ObjectPath& path, const std::string& token);
  static std::string escapeSpecialCharacters(const std::string& text);
  static void displayResult(const std::vector<cim::Instance>& objects);
  static void removeControlR(std::string& text);
  bool populateCIMValueFunctions();
  std::string getCIMValue(const cim::Value& value);
  static std::string convertTimeMMDDYYYYHHMMSS(const std::string& text);

  // Input parameters as the failure log shows them: secrets inside documents masked.
  static std::string MaskSecrets(const std::string& text);
  // True for an element or parameter name that carries a secret (passwords, CHAP and shared
  // secrets, initiator and target secrets, keys); see kSecretNameParts.
  static bool IsSecretName(const std::string& name);

  using ServerNamespace = std::pair<std::string, std::string>;  // socket path, namespace

 private:
  // A request the provider ran as a job (4096): waits for the job's end and answers as the
  // request would have synchronously; a job that does not end in time is an error naming it.
  int AwaitServiceJob(const std::wstring& number, const std::wstring& command, const cim::ObjectPath& job,
                      std::wstring& retVal, std::wstring& responseXML);
  static void LogInvokeFailure(const cim::Error& e, const std::vector<cim::ParamValue>& in);
  // Notes a failure that kept the server's answer away (see ServerDidNotAnswer).
  void NoteTransportFailure(const cim::Error& e);
  // ServiceAPI on the service's path kept for this server and namespace: false when none is kept
  // or the server no longer knows it, so that nothing ran.
  bool InvokeOnKeptServicePath(const ServerNamespace& key, const std::vector<cim::ParamValue>& in,
                               std::vector<cim::ParamValue>& out, cim::Value& returned);

  using Converter = std::string (*)(const cim::Value&);

  bool m_connected = false;
  std::string m_nameSpace;
  std::map<cim::Type, Converter> m_converters;
  bool m_convertersFilled = false;
  bool m_serverDidNotAnswer = false;
  std::wstring m_unansweredReason;
  unsigned long m_unansweredCode = 0;
  std::wstring m_providerAnswerDetail;
  std::wstring m_providerRefusal;
  cimclient::Client m_client;
};

// Text form of a CIM value as the protocol carries it (empty for null).
std::string CIMValueText(const cim::Value& value);
