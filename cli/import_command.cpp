// -import: applies cnadiscovery.xml of the working directory to the host's iSCSI ports.
#include <chrono>
#include <filesystem>
#include <iostream>
#include <thread>

#include "cli/command_handlers.h"
#include "cli/core_binding.h"
#include "cli/exit_status.h"
#include "cli/iscsi_name_case.h"
#include "cli/operation_call.h"
#include "cli/settings_import.h"

namespace qvucli {

namespace import_command {
namespace {

constexpr unsigned long kMsgUnreadable = 0x6901, kMsgMissing = 0x6902, kMsgNoHostName = 0x6906,
                        kMsgDone = 0x6907, kMsgNoHostNameEntry = 0x6908, kMsgRefused = 0x6909,
                        kMsgSecretReadable = 0x690A, kMsgWhereToWriteIt = 0x690C;
constexpr auto kTcpIpSettle = std::chrono::seconds(10);

// The settings file's whole path: the file name alone does not say which folder was searched.
std::string WhereTheFileIsLookedFor() {
  // With an error_code, current_path reports failure here instead of throwing, and the bare file
  // name is shown.
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::current_path(error);
  return error ? kSettingsFile : (folder / kSettingsFile).string();
}

// The core's entry points, resolved once for the whole import.
class CoreImport : public ImportTarget {
 public:
  // An empty optional means the entry point was not found, as distinct from any code the core
  // returned. That code is also left in the shared status.
  std::optional<int32_t> Operation(unsigned long operation, const std::string& portId, void* input) override {
    if (!doOperation_) return std::nullopt;
    return status = doOperation_(operation, portId, input, nullptr);
  }
  std::optional<int32_t> Adapters(std::list<_QVUAdaptersDTO_>& adapters) override {
    if (!getAdapters_) return std::nullopt;
    // The settings are iSCSI settings: a list without FCoE ports serves.
    status = getAdapters_(adapters);
    // Only the returned value becomes 0; status itself keeps QVUAPI_NO_FCOE_PORTS.
    return status == QVUAPI_NO_FCOE_PORTS ? 0 : status;
  }
  std::optional<int32_t> PortIds(const std::string& adapter, const std::string& port,
                                 std::list<_PortWWNDTO_>& ports) override {
    // Looked up at each call, unlike the two entry points held as members.
    const auto getPorts = QVU_CORE_ENTRY(QVUAPI_GetPortWWNs);
    if (!getPorts) return std::nullopt;
    return status = getPorts(adapter, port, ports);
  }
  std::string TargetName(const std::string& portId, const std::string& name) override {
    return ListedTargetName(portId, name);
  }
  void Pause() override { std::this_thread::sleep_for(kTcpIpSettle); }
  void Message(unsigned long id, const std::string& value) override { ShowMessage(id, value); }
  void ErrorDetails(int32_t code) override { displayErrInfo(code); }

 private:
  // Both pointers are set when the object is built and may be null, so each method tests its own
  // before calling.
  decltype(&QVUAPI_GetDiscoveredAdapters) getAdapters_ = QVU_CORE_ENTRY(QVUAPI_GetDiscoveredAdapters);
  decltype(&QVUAPI_DoOperation) doOperation_ = QVU_CORE_ENTRY(QVUAPI_DoOperation);
};

}  // namespace
}  // namespace import_command

// Gets the host name, reads and parses the file, then hands the tree to ApplySettings. Each
// earlier failure returns before ApplySettings is reached, so no setting has been sent by then.
int ImportSettings(const CommandContext&) {
  using namespace import_command;
  const auto getHostName = QVU_CORE_ENTRY(QVUAPI_GetHostName);
  if (!getHostName) {
    ShowMessage(kMsgNoHostNameEntry);
    return kExitCommandFailed;
  }
  if ((status = getHostName(hostname)) != 0) {
    ShowMessage(kMsgNoHostName);
    ShowMessage(kMsgDone);
    return kExitCommandFailed;
  }
  CoreImport core;
  const SettingsFile file = ReadSettingsFile(kSettingsFile);
  // Starts as "file not found", so a file that was not read reaches the error branch below without
  // being parsed.
  XMLResults parsed{xmlparser::eXMLErrorFileNotFound, 0, 0};
  XMLNode cna;
  if (file.state == SettingsFile::State::kRead)
    cna = xmlparser::parseDocumentBytes(file.bytes.data(), file.bytes.size(), L"CNA", &parsed);
  // Tested before parsed.error, which still holds its initial error for a refused file and would
  // have it reported as unreadable.
  if (file.state == SettingsFile::State::kRefused) {
    ShowMessage(kMsgRefused, kSettingsFile);
    return kExitCommandFailed;
  }
  if (parsed.error != xmlparser::eXMLErrorNone) {
    ShowMessage(kMsgUnreadable, kSettingsFile);
    // The folder searched is told only for a missing file; one that was read but did not parse
    // gets the first message alone.
    if (file.state == SettingsFile::State::kMissing) {
      ShowMessage(kMsgMissing, WhereTheFileIsLookedFor());
      ShowMessage(kMsgWhereToWriteIt);
    }
    return kExitCommandFailed;
  }
  // A warning only: the import goes on. It takes both a file others can read and a secret in it.
  if (file.readableByOthers && HoldsSecret(cna)) ShowMessage(kMsgSecretReadable, kSettingsFile);
  ShowMessage(0x7013);
  const ImportOutcome outcome = ApplySettings(cna, core);
  // An import that was not applied ends without the closing message; one that was applied with
  // failures prints it and still exits with kExitCommandFailed.
  if (!outcome.applied) return kExitCommandFailed;
  ShowMessage(kMsgDone);
  std::wcout << std::flush;
  return outcome.failed ? kExitCommandFailed : kExitSuccess;
}

}  // namespace qvucli
