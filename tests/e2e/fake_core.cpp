// A stand-in core for qvucli's failure paths, which the real core cannot be made to take on
// demand. The scenario is the first word of the file "scenario" in the working directory. Every
// QVUAPI_DoOperation call is appended to "calls.log" there: operation, port id and the input
// record's fields as sent (secrets only as "(secret)").
#include <fstream>
#include <sstream>

#include "core/include/qvuapi.h"

namespace {

// Set by QVUAPI_Initialize, cleared by QVUAPI_Uninitialize and read only by
// QVUAPI_GetLocalizeMessage; discovery and operations answer whether or not it is set.
bool initialized = false;
// The texts of the last failure, written by Fail and copied out by QVUAPI_GetLastErrorMessage.
// QVUAPI_DoOperation empties it at its start; the discovery calls do not, so an older failure
// stays readable through them.
__ErrorMessageDTO__ lastError;

// Reads the file anew at each call, relative to the current directory, so a test can switch
// scenario while the program runs. Without a file, or with an empty one, the word is empty and
// matches no scenario, which selects the default answers.
std::string Scenario() {
  std::ifstream in("scenario");
  std::string word;
  in >> word;
  return word;
}

// Only records the texts: the caller must return the same code itself, or qvucli sees a code that
// does not fit the message.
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

// Returns 1 whether or not there is a text, so only the text tells the cases apart: before
// initialization it is left as the caller passed it, afterwards it is the id in upper-case
// hexadecimal, 255 giving "MsgFF".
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

// Slot 1 gives one id per port, Slot 3 gives both ids whatever the port name, and any other
// adapter name takes the path of Slot 2. Entries are appended; the caller's list is not cleared
// first.
int32_t QVUAPI_GetPortWWNs(std::string adapterName, std::string portName,
                           std::list<_PortWWNDTO_>& ports) {
  if (adapterName == "Slot 1 : First") {
    // This first id equals kFcoePort, so Slot 1's "Port 1" leads to the one port that
    // FcoeOperation serves.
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

namespace {

// Holds a pointer, not a copy: the string must outlive the LogCall that prints it. Values computed
// for the log are therefore put in named locals first.
struct Field {
  const char* name;
  const std::string* value;
};

// An empty secret stays empty, so the log still shows whether one was sent.
std::string Masked(const std::string& secret) { return secret.empty() ? "" : "(secret)"; }

// Opens the log for appending and closes it on return, so each line is on disk before the
// operation answers and lines of earlier runs in the same directory are kept. Values are written
// unescaped between the quotes.
void LogCall(unsigned long operation, const std::string& portId, std::initializer_list<Field> fields) {
  std::ofstream log("calls.log", std::ios::app);
  log << operation << " [" << portId << "]";
  for (const Field& f : fields) log << " " << f.name << "=\"" << *f.value << "\"";
  log << "\n";
}

// Writes two lines for one call: the record's own fields under the port id, then the login fields
// with "login" in the brackets in place of the port id. A test counting calls by operation number
// must allow for the second line.
void LogLogin(unsigned long operation, const std::string& portId, const _iScsiLogin_& l,
              std::initializer_list<Field> fields) {
  const std::string target = Masked(l.TargetSecret), initiator = Masked(l.InitiatorSecret);
  LogCall(operation, portId, fields);
  LogCall(operation, "login", {{"Multipath", &l.Multipath}, {"HeaderDigest", &l.HeaderDigest},
                               {"DataDigest", &l.DataDigest}, {"AuthMethod", &l.AuthMethod},
                               {"TargetCHAPName", &l.TargetCHAPName}, {"TargetSecret", &target},
                               {"InitiatorCHAPName", &l.InitiatorCHAPName}, {"InitiatorSecret", &initiator}});
}

// Records as they arrive, for the operations whose input qvucli builds.
void LogInput(unsigned long operation, const std::string& portId, void* input) {
  // The operation number alone decides what the untyped input is cast to, so each case must name
  // the very record qvucli passes for it. The input must not be null; QVUAPI_DoOperation checks
  // that.
  switch (operation) {
    case 3: {
      const auto& r = *static_cast<_iSCSITcpIPConfigDTO_*>(input);
      LogCall(operation, portId, {{"DHCPEnabled", &r.DHCPEnabled}, {"IPAddress", &r.IPAddress},
                                  {"SubnetMask", &r.SubnetMask}, {"Gateway", &r.Gateway},
                                  {"VlanEnabled", &r.VlanEnabled}, {"VlanID", &r.VlanID},
                                  {"VlanPriority", &r.VlanPriority}, {"MaxFrameSize", &r.MaxFrameSize},
                                  {"DHCPEnabledIpv6", &r.DHCPEnabledIpv6}, {"StaticIpv6", &r.StaticIpv6},
                                  {"StaticPrefixlen", &r.StaticPrefixlen}, {"GatewayIpv6", &r.GatewayIpv6}});
      return;
    }
    case 4: {
      const auto& r = *static_cast<_IscsiTargetPortalLogin_*>(input);
      LogLogin(operation, portId, r.Login, {{"IPAddress", &r.IPAddress}, {"PortNumber", &r.PortNumber}});
      return;
    }
    case 11: {
      const auto& r = *static_cast<_IscsiTargetLogin_*>(input);
      const std::string manual = r.Manual ? "true" : "false";
      LogLogin(operation, portId, r.Login,
               {{"TargetName", &r.TargetName}, {"TargetAlias", &r.TargetAlias},
                {"PortalIPAddress", &r.PortalIPAddress}, {"PortalPortNumber", &r.PortalPortNumber},
                {"ImmediateData", &r.ImmediateData}, {"Manual", &manual}});
      return;
    }
    case 29: {
      const auto& r = *static_cast<_iScsiInitiatorLogin_*>(input);
      LogLogin(operation, portId, r.Login,
               {{"InitiatoriScsiName", &r.InitiatoriScsiName}, {"InitiatorAlias", &r.InitiatorAlias}});
      return;
    }
    case 34:
    case 35: {
      const std::string target = static_cast<const char*>(input);
      LogCall(operation, portId, {{"target", &target}});
      return;
    }
    case 39: {
      const auto& r = *static_cast<_FCoEDiagFCPingTestRequestDTO_*>(input);
      LogCall(operation, portId, {{"IterationCount", &r.IterationCount}, {"Timeout", &r.Timeout},
                                  {"TargetWWPN", &r.TargetWWPN}});
      return;
    }
    case 42: {
      const auto& r = *static_cast<_FCoEBootConfigDTO*>(input);
      // Three numbers share one field in the order of its label: retry 4, link-up 5 and LUN busy
      // 2, the values operation 41 serves, are logged as "4/5/2".
      const std::string numbers = std::to_string(r.FabricDiscoveryRetry) + "/" + std::to_string(r.LinkUpDelytime) +
                                  "/" + std::to_string(r.LUNBusyRetryCount);
      std::string targets;
      // Entries with empty texts are logged too, as "||;", so an entry's place in the list can be
      // read from the log.
      for (const TargetPortDetails& t : r.TargetDetails) targets += t.PortWWN + "|" + t.BootLun + "|" + t.Status + ";";
      LogCall(operation, portId, {{"Vendor", &r.Vendor}, {"BootToFCoETarget", &r.BootToFCoETarget},
                                  {"TargetAsFirstHDD", &r.TargetAsFirstHDD},
                                  {"Retry/LinkUp/LunBusy", &numbers}, {"Targets", &targets}});
      return;
    }
    case 43: {
      const auto& r = *static_cast<_DCBCfg*>(input);
      LogCall(operation, portId, {{"PFCEnable", &r.PFCEnable}, {"ETSEnable", &r.ETSEnable},
                                  {"PFCEnabledOnPriorities", &r.PFCCfg.PFCEnabledOnPriorities},
                                  {"PFCDisabledOnPriorities", &r.PFCCfg.PFCDisabledOnPriorities},
                                  {"Groups", &r.ETSCfg.PriorityAssignmentStringTable},
                                  {"Apps", &r.ETSCfg.AppPriorityAssignments},
                                  {"Bandwidth", &r.ETSCfg.PriGroupBandwidthTable}});
      return;
    }
    // An operation not listed above is logged without its input, whose type is not known here.
    default:
      LogCall(operation, portId, {});
  }
}

const std::string kFcoePort = "20:00:00:00:00:00:00:01";
const std::string kTargetA = "50:00:00:00:00:00:0A:01", kTargetB = "50:00:00:00:00:00:0B:01";

// The FCoE operations of the dialogues and reports; nullopt-like -1 when the scenario does not
// serve the operation here.
int32_t FcoeOperation(unsigned long operation, const std::string& scenario, const std::string& portId,
                      void* input, void* output) {
  // Lives as long as the process, so a new qvucli run starts again at zero.
  static int setDcbCalls = 0;
  // Checked before the operation is looked at, so another port gets 0x8005 for every number from
  // 31 to 44, even for those that would otherwise end in -1.
  if (portId != kFcoePort) {
    Fail(0x8005, L"No port has this id.");
    return 0x8005;
  }
  switch (operation) {
    case 31:
      static_cast<_FCoEPortInformationDTO_*>(output)->portWWN = kFcoePort;
      return 0;
    case 33: {
      auto& list = *static_cast<std::list<_fcoeMappedTargetInfo>*>(output);
      list.push_back({"0x010200", kTargetA, "", "", "3", "2048", "N_Port", "", "0", "2"});
      list.push_back({"0x010300", kTargetB, "", "", "3", "2048", "N_Port", "", "0", "3"});
      return 0;
    }
    case 35: {
      // The comparison is by content, since kTargetA is a std::string. Any other target, kTargetB
      // included, fails without a call to Fail, so the error texts stay empty as
      // QVUAPI_DoOperation left them.
      if (static_cast<const char*>(input) != kTargetA) return 0xA00D;
      auto& list = *static_cast<std::list<FcoeTargetLunDTO>*>(output);
      list.push_back({});
      list.back().LunName = "LUN 0";
      list.push_back({});
      list.back().LunName = "LUN 12";
      return 0;
    }
    case 38: {
      auto& info = *static_cast<_DCBInfo*>(output);
      // Success with the output untouched: the caller sees its own record as it passed it in.
      if (scenario == "dcb-empty") return 0;
      // Items without a colon belong to the group or protocol named last.
      info.Local.ETS.PriorityAssignmentStringTable = "0:0 1 2,1:3,,4";
      info.Local.ETS.PriGroupBandwidthTable = "0:50,1:50,2:0,3:0,4:0,5:0,6:0,7:0";
      info.Local.ETS.AppPriorityAssignments = "FCoE:3,iSCSI:4,NOT AVAILABLE";
      info.Remote.ETS.PriorityAssignmentStringTable = "2:5:6";
      // Edge cases for the reader of the table: group 1 has a colon but no value, and the last
      // item has no colon at all.
      info.Remote.ETS.PriGroupBandwidthTable = "0:100,1:,7";
      return 0;
    }
    case 39: {
      // The counts are filled in before the scenario is tested; "fcping-none" replaces them and
      // then fails, so the caller gets both counts and an error.
      auto& result = *static_cast<_FCoEDiagFCPingTestResultDTO_*>(output);
      result = {"3", "12", "2", "6", "3", "0"};
      if (scenario != "fcping-none") return 0;
      result = {"3", "0", "0", "0", "0", "3"};
      Fail(0x8000, L"No attempt was answered.");
      return 0x8000;
    }
    case 41: {
      auto& boot = *static_cast<_FCoEBootConfigDTO*>(output);
      boot.Vendor = "ZUR";
      boot.BootToFCoETarget = "Disabled";
      boot.TargetAsFirstHDD = "Enabled";
      boot.LinkUpDelytime = 5;
      boot.LUNBusyRetryCount = 2;
      boot.FabricDiscoveryRetry = 4;
      // Slots 0 and 2 are filled with the same port name but different LUNs, and slot 1 is left as
      // the caller had it, so a reader meets both a gap and a repeated port.
      boot.TargetDetails[0] = {kTargetB, "3", "Enabled"};
      boot.TargetDetails[2] = {kTargetB, "4", "Disabled"};
      return 0;
    }
    case 43:
      // The scenario is tested first, so the counter moves only under it: the first call sees 0
      // and is refused, the second sees 1 and succeeds.
      if (scenario == "dcb-set-fails-once" && setDcbCalls++ == 0) {
        Fail(0xA016, L"The application priority list can hold at most 4 entries.");
        return 0xA016;
      }
      return 0;
    case 44: {
      if (scenario == "dcb-read-fails") {
        Fail(0x8000, L"The DCB configuration could not be read.");
        return 0x8000;
      }
      auto& cfg = *static_cast<_DCBCfg*>(output);
      cfg.PFCEnable = "Enable";
      cfg.ETSEnable = "Disable";
      cfg.PFCCfg = {"3", "0 1 2 4 5 6 7"};
      cfg.ETSCfg = {"0:0 1 2,1:3 4,5", "FCoE:3,7", "0:60,1:40,2:0,3:0,4:0,5:0,6:0,7:0"};
      return 0;
    }
    // Accepted but not stored: a later operation 41 still answers with the fixed values above.
    // What was sent can be seen in calls.log.
    case 42:
      return 0;
    // Tells QVUAPI_DoOperation to go on with its own cases; operation 34, for one, is logged with
    // its target and then ends in 0x8001 there. The failure codes above are positive, so they
    // cannot be mistaken for this.
    default:
      return -1;
  }
}

}  // namespace

int32_t QVUAPI_GetPartitionState(std::string, CNA_FLEX_MODE& mode) {
  const std::string scenario = Scenario();
  mode = scenario == "boot-multi"     ? CNA_FLEX_MODE_MULTI_FUNCTION
         : scenario == "boot-unknown" ? CNA_FLEX_MODE_UNKNOWN
                                      : CNA_FLEX_MODE_SINGLE_FUNCTION;
  return 0;
}

// Clears the last error, logs the call, then picks the answer, so refused calls are in the log too
// and a failure that sets no texts does not show those of an earlier operation.
int32_t QVUAPI_DoOperation(unsigned long operation, std::string portId, void* input, void* output) {
  const std::string scenario = Scenario();
  lastError = {};
  if (input) LogInput(operation, portId, input);
  else LogCall(operation, portId, {});
  if (operation >= 31 && operation <= 44) {
    const int32_t result = FcoeOperation(operation, scenario, portId, input, output);
    if (result >= 0) return result;
  }
  // These succeed on any port id and leave the output alone. Under "import-portal-refused" only
  // operation 4 fails, so the log shows which calls qvucli still makes after that refusal.
  if (operation == 29 || operation == 3 || operation == 4 || operation == 11) {
    if (scenario == "import-portal-refused" && operation == 4) {
      Fail(0x8000, L"The portal was refused.");
      return 0x8000;
    }
    return 0;
  }
  // Three counters are set and the rest of the record stays as passed in. Outside this scenario
  // the operation falls through to 0x8001.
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
  // The end for everything not answered above, including operations 15, 17 and 18 when their
  // scenario is not chosen.
  Fail(0x8001, L"The fake core does not serve this operation.");
  return 0x8001;
}
