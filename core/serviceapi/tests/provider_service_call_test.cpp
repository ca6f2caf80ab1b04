// ServiceAPI requests of the core through a real cimserver and the real provider serving the
// default simulated host. What the provider answers is checked against the host's own listing
// (`hxsim dump`) and its description (host.xml, read with xmllint).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <list>
#include <sstream>
#include <string>
#include <vector>

#include "core/api/tests/core_test_support.h"
#include "tests/e2e/e2e_harness.h"
#include "core/serviceapi/ksx_cim_parser.h"
#include "core/serviceapi/tests/provider_catalogue.h"
#include "core/api/qvu_localization.h"
#include "core/api/qvu_log.h"
#include "core/api/qvu_text.h"
#include "core/serviceapi/tests/sent_requests.h"

namespace {

namespace fs = std::filesystem;

const qvue2e::SimHost kHost{"default"};
const fs::path kBuild = QVU_BINARY_DIR;

// One physical function as `hxsim dump` lists it.
struct Function {
  uint32_t handle = 0;
  std::string pnpId;  // "bus:device:function:service"
  uint32_t nicType = 0;
  std::string permanentMac;
  bool linkUp = false;
};

std::string Base64(const std::string& bytes) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t n = std::min<size_t>(3, bytes.size() - i);
    uint32_t group = 0;
    for (size_t k = 0; k < 3; ++k)
      group = group << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    for (size_t k = 0; k < 4; ++k) out += k <= n ? kAlphabet[(group >> (18 - 6 * k)) & 63] : '=';
  }
  return out;
}

std::wstring Wide(const std::string& text) { return qvu::Utf8ToWide(text); }

std::string Trim(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// What one ServiceAPI call left behind.
struct Outcome {
  int result = -1;
  std::string printed;  // standard output during the call
  std::wstring apiRetValue, retVal, responseXML;
};

class ProviderServiceCallTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new qvue2e::WorkDir;
    server_ = new qvue2e::CimServer(kHost, dir_->path() / "cim.socket");
    functions_ = new std::vector<Function>(ReadDump());
  }
  static void TearDownTestSuite() {
    delete functions_;
    delete server_;  // stops the server
    delete dir_;
  }

  void SetUp() override {
    ASSERT_TRUE(server_->ready()) << server_->log();
    ASSERT_FALSE(functions_->empty()) << "hxsim dump lists no physical function";
    oldDir_ = fs::current_path();
    fs::current_path(dir_->path());  // the core's localization file and log live here
    setenv("QVU_CIM_SOCKET", (dir_->path() / "cim.socket").c_str(), 1);
    Localization::Instance(L"en");
  }
  void TearDown() override {
    unsetenv("QVU_CIM_SOCKET");
    Localization::DeleteInstance();
    CloseLog();
    std::error_code ec;
    fs::remove(dir_->path() / "qvucore.log", ec);
    fs::current_path(oldDir_);
  }

  // Runs a program of the build or the system beside the server, without a shell.
  static std::string Run(std::vector<std::string> argv) {
    qvue2e::QvucliRun how;
    how.host = kHost;
    how.isolate = false;
    const qvue2e::RunResult run = qvue2e::RunProgram(*dir_, how, std::move(argv));
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    return run.output;
  }

  static std::vector<Function> ReadDump() {
    std::vector<Function> functions;
    std::istringstream lines(Run({(kBuild / "bin/hxsim").string(), "dump", kHost.hostXml()}));
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      std::string kind, handle, word;
      Function f;
      if (!(words >> kind) || kind != "nic") continue;  // physical functions only
      // nic <handle> <pnp id> type <n> mac <mac> permanent <mac> link <up|down> ...
      std::string link;
      words >> handle >> f.pnpId >> word >> f.nicType >> word >> word >> word >> f.permanentMac >> word >> link;
      f.linkUp = link == "up";
      f.handle = static_cast<uint32_t>(std::stoul(handle, nullptr, 16));
      functions.push_back(f);
    }
    return functions;
  }

  // An attribute of host.xml, located by an XPath expression.
  static std::string HostAttribute(const std::string& xpath) {
    return Trim(Run({"/usr/bin/xmllint", "--xpath", "string(" + xpath + ")", kHost.hostXml()}));
  }

  static const Function& FunctionAt(const std::string& pnpId) {
    for (const Function& f : *functions_)
      if (f.pnpId == pnpId) return f;
    ADD_FAILURE() << "no function " << pnpId;
    return functions_->front();
  }

  static Outcome Send(KSXCIMParser& request, APINumber number, const std::wstring& document) {
    request.SetNumber(number);
    request.SetRequestXML(document);
    testing::internal::CaptureStdout();
    Outcome o;
    o.result = request.ExecKSXServiceAPI();
    o.printed = testing::internal::GetCapturedStdout();
    o.apiRetValue = request.GetAPIRetValue();
    o.retVal = request.GetRetVal();
    o.responseXML = request.GetResponseXML();
    return o;
  }

  // The request document the core's senders write: the function's PnP id and further values.
  static Outcome SendForFunction(KSXCIMParser& request, APINumber number, const std::string& pnpId,
                                 std::vector<std::pair<std::wstring, std::wstring>> further = {}) {
    request.SetNumber(number);
    further.insert(further.begin(), {L"PhyPnpId", Wide(Base64(pnpId))});
    return Send(request, number, request.BuildRequestDocument(further));
  }

  static void ExpectSuccess(const Outcome& o) {
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.printed, "");
    EXPECT_EQ(o.apiRetValue, L"0");
    EXPECT_EQ(o.retVal, L"0");
    EXPECT_FALSE(o.responseXML.empty());
  }

  // One value of the stored response: the element `name` below the output element, reached
  // through the record elements `records`.
  static std::wstring Field(KSXCIMParser& request, std::initializer_list<const wchar_t*> records,
                            const wchar_t* name) {
    xmlparser::XMLNode node;
    if (!request.LoadXMLStream(node)) return L"<no response>";
    for (const wchar_t* record : records) node = node.getChildNode(record);
    std::wstring value = L"<missing>";
    request.GetValuesFromXML(node, name, 1, value, true, false, false, L"");
    return value;
  }

  std::string Log() const { return coretest::ReadFile(dir_->path() / "qvucore.log"); }

  static qvue2e::WorkDir* dir_;
  static qvue2e::CimServer* server_;
  static std::vector<Function>* functions_;
  fs::path oldDir_;
};

qvue2e::WorkDir* ProviderServiceCallTest::dir_ = nullptr;
qvue2e::CimServer* ProviderServiceCallTest::server_ = nullptr;
std::vector<Function>* ProviderServiceCallTest::functions_ = nullptr;

TEST_F(ProviderServiceCallTest, PhysicalPnpIdsAreTheHostsPhysicalFunctions) {
  KSXCIMParser request;
  request.SetNumber(API_HxapiGetAllPhyPnpIds);
  const Outcome o = Send(request, API_HxapiGetAllPhyPnpIds, request.BuildRequestDocument({}));
  ExpectSuccess(o);
  EXPECT_EQ(o.responseXML.rfind(L"<?xml", 0), 0u) << o.responseXML;

  std::list<std::wstring> listed;
  ASSERT_EQ(request.ProcessKSXResponseXMLAsList(listed), 0);
  std::vector<std::wstring> got(listed.begin(), listed.end()), expected;
  for (const Function& f : *functions_) expected.push_back(Wide(Base64(f.pnpId)));
  std::sort(got.begin(), got.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(got, expected);
}

TEST_F(ProviderServiceCallTest, AdapterInformationOfEveryFunctionMatchesTheHost) {
  const std::initializer_list<const wchar_t*> record{L"HxapiAdapterInfoEx_OUTPUT"};
  const std::initializer_list<const wchar_t*> inner{L"HxapiAdapterInfoEx_OUTPUT",
                                                    L"HxapiAdapterInfo_OUTPUT"};
  for (const Function& f : *functions_) {
    SCOPED_TRACE(f.pnpId);
    KSXCIMParser request;
    ExpectSuccess(SendForFunction(request, API_HxapiGetAdapterInfoEx, f.pnpId));

    uint32_t nicType = 0, handle = 0;
    std::string linkStatus;
    ASSERT_EQ(request.ProcessXMLGetAdapterInfo(nicType, handle, linkStatus), 0);
    EXPECT_EQ(nicType, f.nicType);
    EXPECT_EQ(handle, f.handle);
    // The adapter record says a down link with 5; anything else is up.
    EXPECT_EQ(linkStatus == "5", !f.linkUp) << f.pnpId << " link_status " << linkStatus;
    EXPECT_EQ(Field(request, inner, L"permanent_mac_addr"), Wide(f.permanentMac));

    // The function in host.xml: adapter by PCI bus, function by its number on the adapter.
    unsigned bus = 0, device = 0, pci = 0;
    ASSERT_EQ(std::sscanf(f.pnpId.c_str(), "%u:%u:%u:", &bus, &device, &pci), 3);
    char busText[16];
    std::snprintf(busText, sizeof busText, "0x%02x", bus);
    const std::string adapter = std::string("//adapter[@bus='") + busText + "']";
    const std::string function = adapter + "//function[@pci='" + std::to_string(pci) + "']";
    EXPECT_EQ(Field(request, record, L"bus_no"), std::to_wstring(bus));
    EXPECT_EQ(Field(request, record, L"device_no"), Wide(HostAttribute(adapter + "/@device")));
    EXPECT_EQ(Field(request, record, L"function_no"), std::to_wstring(pci));
    EXPECT_EQ(Wide(HostAttribute(adapter + "/@nicType")), std::to_wstring(nicType));
    EXPECT_EQ(Field(request, inner, L"title"), Wide(HostAttribute(adapter + "/@title")));

    std::string driverName, driverVersion;
    uint16_t subsystemId = 0, subsystemVendorId = 0;
    ASSERT_EQ(request.ProcessXMLInitPCIDetailsCmd(driverName, driverVersion, subsystemId,
                                                  subsystemVendorId), 0);
    EXPECT_EQ(driverVersion, HostAttribute(function + "/@driverVersion"));
    EXPECT_EQ(driverName, f.pnpId.substr(f.pnpId.rfind(':') + 1));
    EXPECT_EQ(subsystemId, std::stoul(HostAttribute(adapter + "/@subsystemId"), nullptr, 16));
    const std::string oemVendor = HostAttribute(adapter + "/@subsystemVendorId");
    if (!oemVendor.empty()) {
      EXPECT_EQ(subsystemVendorId, std::stoul(oemVendor, nullptr, 16));
    }
  }
}

// The other requests the core sends and the provider has built, read by the core's own readers:
// the provider must accept the core's request roots and the core must find its fields.
TEST_F(ProviderServiceCallTest, TheCoresReadersUnderstandTheProvidersAnswers) {
  const Function& tenGig = FunctionAt("5:0:0:vyx2nd");
  const std::wstring pnpId = Wide(Base64(tenGig.pnpId));
  const std::string adapter = "//adapter[@bus='0x05']";

  KSXCIMParser partition;
  CNA_FLEX_MODE mode = CNA_FLEX_MODE_UNKNOWN;
  EXPECT_EQ(partition.GetNicPartitionStatus(pnpId, mode), 0);  // request 14
  EXPECT_EQ(mode, CNA_FLEX_MODE_SINGLE_FUNCTION);

  KSXCIMParser firmware;
  ExpectSuccess(SendForFunction(firmware, API_HxapiGetQ293FwInfo, tenGig.pnpId));
  std::string version;
  EXPECT_EQ(firmware.ProcessXMLInitiSCSIFirmwareVersion(version), 0);
  EXPECT_EQ(version, HostAttribute(adapter + "/firmware/@iscsib"));

  KSXCIMParser parameter;
  ExpectSuccess(SendForFunction(parameter, API_HxapiGetQarnNicParamInfo, tenGig.pnpId,
                                {{L"ParamName", L"SpeedDuplex"}, {L"OutputType", L"0"}}));
  ASSERT_EQ(HostAttribute(adapter + "//function[@pci='0']/param[@name='SpeedDuplex']/@value"),
            "12");
  std::string speedDuplex;
  EXPECT_EQ(parameter.ProcessXMLHxapiGetQarnNicParamInfo(speedDuplex), 0);
  EXPECT_EQ(speedDuplex, "10 Gbps (full-duplex)");

  KSXCIMParser fcoe;
  std::wstring fcoePnpId;
  EXPECT_EQ(fcoe.GetFCoEPnpId(pnpId, fcoePnpId), 0);  // request 89
  EXPECT_EQ(fcoePnpId, Wide(Base64("5:0:0:vyx2fc_eth4")));
}

// The boot blocks as the provider hands them out: the readers take them, and an unchanged record
// laid over the iSCSI block gives back the same block with the general flags' fixed bits set.
TEST_F(ProviderServiceCallTest, BootBlocksReadAndLaidOverAsTheProviderWritesThem) {
  const std::string pnpId = FunctionAt("5:0:0:vyx2nd").pnpId;
  KSXCIMParser iscsi;
  ExpectSuccess(SendForFunction(iscsi, API_HxapiGetIscsiCfg, pnpId));
  _IscsiBootConfiguration_ boot;
  ASSERT_EQ(iscsi.ProcessXMLGetiSCSIBootCmd(boot), 0);
  EXPECT_EQ(boot.iSCSIName_Primary.rfind("iqn.2001-05.com.example:storage.array", 0), 0u);
  EXPECT_EQ(boot.CHAP.empty() || boot.MPIO_Enabled.empty() || boot.Connect_Primary.empty(), false);
  std::wstring block;
  ASSERT_EQ(iscsi.SetiSCSIBootXML(boot, block), 0);
  const std::wstring response = iscsi.GetResponseXML();
  const size_t start = response.find(L"<XML_NVM_ISCSI_CFG_BLOCK_V2_OUTPUT>");
  const std::wstring end = L"</XML_NVM_ISCSI_CFG_BLOCK_V2_OUTPUT>";
  ASSERT_NE(start, std::wstring::npos);
  std::wstring expected = response.substr(start, response.find(end) + end.size() - start);
  const std::wstring flagsTag = L"<ctrl_flags>";
  const size_t flags = expected.find(flagsTag) + flagsTag.size();
  const size_t flagsEnd = expected.find(L'<', flags);
  const uint32_t value = std::stoul(expected.substr(flags, flagsEnd - flags));
  expected.replace(flags, flagsEnd - flags, std::to_wstring(value | 0x88));
  EXPECT_EQ(block, expected);

  KSXCIMParser fcoe;
  ExpectSuccess(SendForFunction(fcoe, API_HxapiGetFcoeCfg, pnpId));
  _FCoEBootConfigDTO fcoeBoot;
  ASSERT_EQ(fcoe.ProcessXMLGetFCoEBootCmd(fcoeBoot), 0);
  EXPECT_EQ(fcoeBoot.TargetDetails[0].Status, "Enabled");
}

// Each failure answered by the provider: the method returns 2, which the client logs and turns
// into 0x1008 (the provider answered, so no word of a server that may not run) with no response,
// printing nothing; the request's own code, when it gave one, stays for a caller that names the
// cause by it.
void ExpectProviderFailure(const Outcome& o, const std::string& log, const std::wstring& command) {
  EXPECT_EQ(o.result, 0x1008);
  EXPECT_EQ(o.printed, "");
  EXPECT_EQ(o.apiRetValue, L"2");
  EXPECT_EQ(o.retVal.find_first_not_of(L"0123456789"), std::wstring::npos) << o.retVal;
  EXPECT_EQ(o.responseXML, L"");
  EXPECT_NE(log.find(qvu::WideToUtf8(L"Execution of ServiceAPI method with " + command +
                                     L" command Failed.(2)")),
            std::string::npos)
      << log;
}

TEST_F(ProviderServiceCallTest, RequestsTheProviderRefuses) {
  const std::string pnpId = FunctionAt("5:0:0:vyx2nd").pnpId;
  // A request the core sends whose implementation the provider has not built (answers 2000).
  APINumber unbuilt = API_NONE;
  const auto catalogue = coretest::ProviderCatalogue();
  for (APINumber n : coretest::kSentRequests)
    if (catalogue.at(n).kind == 'N' && unbuilt == API_NONE) unbuilt = n;

  const auto document = [](APINumber number, const std::wstring& root, const std::string& id) {
    KSXCIMParser builder;
    builder.SetNumber(number);
    std::wstring doc = builder.BuildRequestDocument({{L"PhyPnpId", Wide(Base64(id))}});
    if (!root.empty()) {  // another root element in place of the request's own
      const std::wstring own = KSXCIMParser::GetCommandName(number) + L"_INPUT";
      for (size_t at; (at = doc.find(own)) != std::wstring::npos;)
        doc.replace(at, own.size(), root);
    }
    return doc;
  };
  struct Case {
    const char* what;
    APINumber number;
    std::wstring document;
  };
  std::vector<Case> cases = {
      {"PnP id the provider does not know (library error)", API_HxapiGetAdapterInfoEx,
       document(API_HxapiGetAdapterInfoEx, L"", "99:0:0:nothing")},
      {"root element of another request (2042)", API_HxapiGetAdapterInfoEx,
       document(API_HxapiGetAdapterInfoEx, L"HxapiGetAdapterInfo_INPUT", pnpId)},
      {"root element in another letter case (2042)", API_HxapiGetQARNNicInfoEx,
       document(API_HxapiGetQARNNicInfoEx, L"HxapiGetQarnNicInfoEx_INPUT", pnpId)},
  };
  if (unbuilt != API_NONE)
    cases.push_back(
        {"request not built by the provider (2000)", unbuilt, document(unbuilt, L"", pnpId)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KSXCIMParser request;
    const Outcome o = Send(request, c.number, c.document);
    ExpectProviderFailure(o, Log(), KSXCIMParser::GetCommandName(c.number));
  }
}

TEST_F(ProviderServiceCallTest, NumbersWithoutARequest) {
  const struct {
    int number;
    const char* what;
  } cases[] = {
      {192, "in neither table"},
      {22, "named by the client, no request object in the provider"},
      {155, "a provider request the client has no name for"},
      {201, "above the provider's catalogue"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto number = static_cast<APINumber>(c.number);
    KSXCIMParser request;
    request.SetNumber(number);
    const Outcome o = Send(request, number, request.BuildRequestDocument({}));
    ExpectProviderFailure(o, Log(), KSXCIMParser::GetCommandName(number));
    xmlparser::XMLNode node;
    EXPECT_FALSE(request.LoadXMLStream(node));
  }
  EXPECT_NE(Log().find("Response XML or Command name are/is empty."), std::string::npos);
}

TEST_F(ProviderServiceCallTest, NoServerListening) {
  setenv("QVU_CIM_SOCKET", (dir_->path() / "nobody-listens.socket").c_str(), 1);
  KSXCIMParser request;
  request.SetNumber(API_HxapiGetAllPhyPnpIds);
  const Outcome o = Send(request, API_HxapiGetAllPhyPnpIds, request.BuildRequestDocument({}));
  EXPECT_EQ(o.result, 0x1003);
  EXPECT_EQ(o.printed, "");
  EXPECT_EQ(o.apiRetValue, L"");
  EXPECT_EQ(o.retVal, L"");
  EXPECT_EQ(o.responseXML, L"");
  EXPECT_NE(Log().find("CIMClient::connectLocal Failed - "), std::string::npos) << Log();
}

}  // namespace
