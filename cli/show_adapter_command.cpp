// -showadapter: the host name, each adapter the core registered and the id of each of its ports.
#include <algorithm>
#include <iostream>
#include <list>
#include <map>

#include "cli/command_handlers.h"
#include "cli/console_output.h"
#include "cli/core_binding.h"
#include "cli/exit_status.h"
#include "cli/operation_call.h"

namespace qvucli {

std::string hostname;

namespace show_adapter_command {
namespace {

constexpr int32_t kTypeFCoE = 1;
constexpr int32_t kTypeISCSI = 2;
constexpr std::size_t kRuleWidth = 78;

// The core's answer for one port name of an adapter.
struct PortAnswer {
  int32_t status = 0;
  std::list<_PortWWNDTO_> ports;
};

// Prints the port ids of one port line; answers false when the lookup failed. A port with both an
// iSCSI and an FCoE function is listed once per function under the same name, and the core
// answers the ids of all of them: line `line` of `lines` with that name prints its share, so each
// function's id appears once (all of them when the name is listed once). The core is asked once
// per name: the other lines of that name take the answer from `answers`.
bool ShowPort(const std::string& adapterName, const std::string& portName, std::size_t line,
              std::size_t lines, std::map<std::string, PortAnswer>& answers) {
  std::wcout << L"\t\t" << CLI_ConvertToWstring(portName) << L" : ";
  bool ok = true;
  const auto getPortWWNs = QVU_CORE_ENTRY(QVUAPI_GetPortWWNs);
  if (!getPortWWNs) {
    ShowFailure(0x6103);
    ok = false;
  } else {
    auto known = answers.find(portName);
    if (known == answers.end()) {
      PortAnswer answer;
      answer.status = getPortWWNs(adapterName, portName, answer.ports);
      known = answers.emplace(portName, std::move(answer)).first;
    }
    status = known->second.status;
    const std::list<_PortWWNDTO_>& ports = known->second.ports;
    ok = status == 0;
    std::size_t index = 0;
    for (const _PortWWNDTO_& port : ok ? ports : std::list<_PortWWNDTO_>()) {
      if (index++ % lines != line) continue;
      if (port.Type == kTypeFCoE) {
        std::wcout << L"FCoE : " << CLI_ConvertToWstring(port.portWWN) << L"\n";
      } else if (port.Type == kTypeISCSI) {
        std::wcout << L"iSCSI : " << CLI_ConvertToWstring(port.portWWN) << L"\n";
      }
    }
  }
  ShowRule(kRuleWidth);
  return ok;
}

// Steps up to the port lines; answers false when a core call failed. Each port printed
// counts in portListed.
bool ListAdapters(bool& portListed) {
  const auto getHostName = QVU_CORE_ENTRY(QVUAPI_GetHostName);
  if (!getHostName) {
    ShowFailure(0x6106);
    return false;
  }
  status = getHostName(hostname);
  if (status != 0) {
    ShowFailure(0x6105);
    return false;
  }
  AlignedDisplayForString(0x6101, hostname, ALIGN_TITLE, "");

  const auto getAdapters = QVU_CORE_ENTRY(QVUAPI_GetDiscoveredAdapters);
  if (!getAdapters) {
    ShowFailure(0x6104);
    return false;
  }
  std::list<_QVUAdaptersDTO_> adapters;
  status = getAdapters(adapters);
  // A list the core could not complete (the CIM server did not answer) is shown as far as it
  // goes, and its failure after it: the later calls replace the core's last error.
  const int32_t listStatus = status;
  __ErrorMessageDTO__ listError;
  if (listStatus != 0) {
    if (const auto lastError = QVU_CORE_ENTRY(QVUAPI_GetLastErrorMessage)) lastError(listError);
  }

  bool ok = listStatus == 0;
  for (const _QVUAdaptersDTO_& adapter : adapters) {
    AlignedDisplayForString(0x6102, adapter.Name, ALIGN_MESSAGE, "");
    std::wcout << std::wstring(kRuleWidth, L'_') << L"\n";
    std::map<std::string, std::size_t> linesSoFar;
    std::map<std::string, PortAnswer> answers;
    for (const std::string& portName : adapter.PortNames) {
      const auto lines = static_cast<std::size_t>(
          std::count(adapter.PortNames.begin(), adapter.PortNames.end(), portName));
      if (!ShowPort(adapter.Name, portName, linesSoFar[portName]++, lines, answers)) ok = false;
      portListed = true;
    }
  }
  // With no port listed, the caller's "no port" line shows the same error.
  if (listStatus != 0 && portListed) std::wcout << FormatErrInfo(listError) << std::flush;
  return ok;
}

}  // namespace
}  // namespace show_adapter_command

int ShowAdapters(const CommandContext&) {
  using namespace show_adapter_command;
  bool portListed = false;
  const bool ok = ListAdapters(portListed);
  if (!portListed) ShowFailure(0x6107);
  return ok ? kExitSuccess : kExitCommandFailed;
}

}  // namespace qvucli
