// A stand-in core for qvucli's failure paths, which the real core cannot be made to take on
// demand. The scenario is the first word of the file "scenario" in the working directory.
#include <fstream>
#include <sstream>

#include "qvuapi.h"

namespace {

bool initialized = false;
__ErrorMessageDTO__ lastError;

std::string Scenario() {
  std::ifstream in("scenario");
  std::string word;
  in >> word;
  return word;
}

void Fail(uint32_t code, const wchar_t* message) {
  lastError = {code, message, L"Check the fake core.", L"", L""};
}

}  // namespace

int32_t QVUAPI_Initialize(int, std::wstring) {
  if (Scenario() == "init-fails") {
    Fail(0x8000, L"Adapter discovery could not be set up.");
    return 0x8000;
  }
  initialized = true;
  return 0;
}

int32_t QVUAPI_Uninitialize() {
  initialized = false;
  return 0;
}

int32_t QVUAPI_GetLocalizeMessage(unsigned long messageId, std::wstring& text) {
  if (!initialized) return 1;
  std::wostringstream label;
  label << L"Msg" << std::hex << std::uppercase << messageId;
  text = label.str();
  return 1;
}

void QVUAPI_GetLastErrorMessage(__ErrorMessageDTO__& error) { error = lastError; }

int32_t QVUAPI_GetHostName(std::string& hostName) {
  hostName = "fakehost";
  return 0;
}

int32_t QVUAPI_GetDiscoveredAdapters(std::list<_QVUAdaptersDTO_>& adapters) {
  if (Scenario() == "discovery-fails") {
    Fail(1, L"The core library is not initialized.");
    return 1;
  }
  adapters.push_back({"Slot 1 : First", {"Port 1", "Port 2"}, 2, 1});
  adapters.push_back({"Slot 2 : Second", {"Port 1", "Port 2"}, 2, 2});
  // A port name listed once per function shares the ids out; one listed once shows them all.
  adapters.push_back({"Slot 3 : Shared", {"Port 1", "Port 1", "Port 2"}, 3, 3});
  return 0;
}

int32_t QVUAPI_GetPortWWNs(std::string adapterName, std::string portName,
                           std::list<_PortWWNDTO_>& ports) {
  if (adapterName == "Slot 1 : First") {
    ports.push_back(portName == "Port 1" ? _PortWWNDTO_{"20:00:00:00:00:00:00:01", 1, "Up"}
                                         : _PortWWNDTO_{"02:00:00:00:00:02", 2, "Up"});
    return 0;
  }
  if (adapterName == "Slot 3 : Shared") {
    ports.push_back({"02:00:00:00:00:03", 2, "Up"});
    ports.push_back({"20:00:00:00:00:00:00:03", 1, "Up"});
    return 0;
  }
  if (portName == "Port 1") {
    Fail(0x8005, L"No such port.");
    return 0x8005;
  }
  ports.push_back({"ignored", 7, "Up"});  // a type qvucli does not show
  return 0;
}

int32_t QVUAPI_DoOperation(unsigned long operation, std::string, void* input, void* output) {
  const std::string scenario = Scenario();
  lastError = {};
  if (operation == 15 && scenario == "statistics") {
    auto& stats = *static_cast<_iscsiStatistics*>(output);
    stats.LoginAcceptResponses = "12";
    stats.SessionCount = "3";
    stats.SessionDigestErrors = "0";
    return 0;
  }
  if (operation == 18 && (scenario == "ping-some" || scenario == "ping-none")) {
    // Some requests unanswered: the core reports 0x9017 with the counts filled in.
    static_cast<_IscsiDiagPingResultDTO_*>(output)->ResponsesReceived = scenario == "ping-some" ? "3" : "0";
    static_cast<_IscsiDiagPingResultDTO_*>(output)->Status = "Done";
    (void)input;
    Fail(0x9017, L"Not every ping request was answered.");
    return 0x9017;
  }
  if (operation == 18 && scenario == "ping-all") {
    static_cast<_IscsiDiagPingResultDTO_*>(output)->ResponsesReceived = "5";
    return 0;
  }
  // A session position past the report: 0x8000 without error texts.
  if (operation == 17 && scenario == "session-past-end") return 0x8000;
  Fail(0x8001, L"The fake core does not serve this operation.");
  return 0x8001;
}
