// Loads libqvucore.so as qvucli does and runs FCoE operations on one port, one per argument:
// "31", "33", "35", "36", "39:<target>", "38", "41", "42:<lun of row 0>", "43:<bandwidth list>", "44".
// Prints "<op> <result>" and the record's fields as "name=value" lines.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <list>
#include <string>

#include "core/include/qvu_records.h"

namespace {

using DoOperationFn = int32_t (*)(unsigned long, std::string, void*, void*);

void Field(const char* name, const std::string& value) { std::printf("%s=%s\n", name, value.c_str()); }

}  // namespace

// Exit codes 2, 3 and 4 mean too few arguments, a library that did not load and an entry point not
// found. Once the steps start the exit status is 0 whatever they answer, so a caller must read
// each operation's result from the output.
int main(int argc, char** argv) {
  if (argc < 3) return 2;
  // RTLD_NOW binds the library's undefined functions here, so an unresolved one ends the run with
  // 3 rather than breaking a later call.
  void* core = dlopen(QVU_CORE_LIBRARY, RTLD_NOW);
  if (!core) return 3;
  // The compiler cannot check these casts against the library. Strings cross the boundary by
  // value, so both sides must agree on the signature and on the standard library's string layout.
  const auto init = reinterpret_cast<int32_t (*)(int, std::wstring)>(dlsym(core, "QVUAPI_Initialize"));
  const auto uninit = reinterpret_cast<int32_t (*)()>(dlsym(core, "QVUAPI_Uninitialize"));
  const auto doOp = reinterpret_cast<DoOperationFn>(dlsym(core, "QVUAPI_DoOperation"));
  const auto lastError =
      reinterpret_cast<void (*)(__ErrorMessageDTO__&)>(dlsym(core, "QVUAPI_GetLastErrorMessage"));
  if (!init || !uninit || !doOp || !lastError) return 4;
  std::printf("init %d\n", init(0, L"en"));
  const std::string port = argv[1];
  for (int i = 2; i < argc; ++i) {
    const std::string step = argv[i];
    // Parsing stops at the first character that is not a digit, so "42:7" gives 42.
    const unsigned long op = std::strtoul(step.c_str(), nullptr, 10);
    // Only the first colon splits, because the arguments hold colons themselves: "43:0:60,1:40"
    // leaves "0:60,1:40".
    const std::string arg = step.find(':') == std::string::npos ? "" : step.substr(step.find(':') + 1);
    int32_t rc = 0;
    if (op == 31) {
      _FCoEPortInformationDTO_ info;
      rc = doOp(op, port, nullptr, &info);
      Field("portWWN", info.portWWN), Field("linkState", info.linkState), Field("MTU", info.MTU);
      Field("FabricVLAN", info.FabricVLAN), Field("FCFPortWWN", info.FCFPortWWN);
      Field("FCFNodeWWN", info.FCFNodeWWN), Field("FCFMacAddress", info.FCFMacAddress);
      Field("FPMAMacAddress", info.FPMAMacAddress), Field("fabricName", info.fabricName);
      Field("FabricPriority", info.FabricPriority), Field("FCFSelectionMethod", info.FCFSelectionMethod);
    } else if (op == 36) {
      _fcoePortStatisticsDTO stats;
      rc = doOp(op, port, nullptr, &stats);
      Field("TxFrames", stats.TxFrames), Field("RxFrames", stats.RxFrames);
      Field("ReadRequests", stats.ReadRequests), Field("ABTSCount", stats.ABTSCount);
      Field("LinkFailures", stats.LinkFailures);
      Field("SecondsSinceReset", stats.SecondsSinceReset);
    } else if (op == 33) {
      std::list<_fcoeMappedTargetInfo> targets;
      rc = doOp(op, port, nullptr, &targets);
      for (const auto& t : targets) Field("target", t.portName + " " + t.portFCId + " " + t.ScsiTargetNumber);
    } else if (op == 35) {
      std::list<FcoeTargetLunDTO> luns;
      std::string filter;
      rc = doOp(op, port, filter.data(), &luns);
      for (const auto& l : luns) Field("lun", l.TargetPWWN + " " + l.LunName + " " + l.Capacity + " " + l.OSDeviceName);
    } else if (op == 39) {
      _FCoEDiagFCPingTestRequestDTO_ request{"1", "1", arg};
      _FCoEDiagFCPingTestResultDTO_ result;
      rc = doOp(op, port, &request, &result);
      Field("successfulPings", result.successfulPings);
    } else if (op == 38) {
      _DCBInfo info;
      rc = doOp(op, port, nullptr, &info);
      Field("DCBStatus", info.DCBStatus), Field("PFCStatus", info.PFCStatus), Field("ETSStatus", info.ETSStatus);
      Field("LocalApps", info.Local.ETS.AppPriorityAssignments);
    } else if (op == 44) {
      _DCBCfg cfg;
      rc = doOp(op, port, nullptr, &cfg);
      Field("PFCEnable", cfg.PFCEnable), Field("Bandwidths", cfg.ETSCfg.PriGroupBandwidthTable);
    } else if (op == 43) {
      _DCBCfg cfg;
      cfg.PFCEnable = "Enable", cfg.ETSEnable = "Enable";
      // These settings belong together: priority 3 has PFC, is the only member of group 1 and
      // carries FCoE, while group 0 takes the other seven priorities. With "0:60,1:40" as the
      // argument, FCoE's group gets 40.
      cfg.PFCCfg.PFCEnabledOnPriorities = "3";
      cfg.ETSCfg.PriorityAssignmentStringTable = "0:0 1 2 4 5 6 7,1:3";
      cfg.ETSCfg.AppPriorityAssignments = "FCoE:3";
      cfg.ETSCfg.PriGroupBandwidthTable = arg;
      rc = doOp(op, port, &cfg, nullptr);
    } else if (op == 41 || op == 42) {
      _FCoEBootConfigDTO boot;
      // Operation 42 also starts with this read, since it sends back a whole record. If the read
      // fails nothing is written, and the read's code is printed as the result of 42.
      rc = doOp(41, port, nullptr, &boot);
      if (op == 42 && rc == 0) {
        boot.TargetDetails[0].BootLun = arg;  // everything else goes back as read
        rc = doOp(42, port, &boot, nullptr);
      }
      // After a 42 these lines show the record in memory, not a new read. A separate "41" step
      // shows what was stored.
      Field("BootToFCoETarget", boot.BootToFCoETarget);
      // Link-up delay, LUN busy retries and discovery retries, in that order, as in "5/3/6".
      Field("numbers", std::to_string(boot.LinkUpDelytime) + "/" + std::to_string(boot.LUNBusyRetryCount) + "/" +
                           std::to_string(boot.FabricDiscoveryRetry));
      Field("target0", boot.TargetDetails[0].PortWWN + " " + boot.TargetDetails[0].BootLun);
    }
    if (rc != 0) {
      // The message is fetched before the next step calls the library again.
      __ErrorMessageDTO__ error;
      lastError(error);
      std::printf("error %ls\n", error.additional.c_str());
    }
    // The result line follows the step's fields, so a test can match the last field and the result
    // as one piece, such as "successfulPings=1" and then "39 0".
    std::printf("%lu %d\n", op, rc);
  }
  uninit();
  return 0;
}
