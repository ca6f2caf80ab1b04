// Request documents, response reading, the PnP-id map and the adapter-information readers, on
// documents handed in through the request object's test transport.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "core/serviceapi/tests/answered_request.h"
#include "core/serviceapi/cim_session.h"
#include "core/api/tests/core_test_support.h"
#include "core/serviceapi/ksx_cim_parser.h"
#include "core/api/qvu_convert.h"
#include "core/api/qvu_localization.h"
#include "core/api/qvu_log.h"

namespace {

using coretest::ReadFile;

// The tests compare whole documents, so this has to match the parser's own declaration character
// for character. A default-constructed parser reports the same text from GetxmlHeader().
const std::wstring kHeader = L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// The PnP-id map, the transport, the localization and the log belong to the process rather than to
// one parser, so the fixture sets and clears them around every test. work_ is built before SetUp
// and destroyed after TearDown, so the log is opened and closed while that object exists.
class KSXDocumentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Localization::Instance(L"en");  // opens qvucore.log in the work directory
    // A filled map is not asked for again, so entries left by an earlier test would keep this
    // test's provider from being called.
    KSXCIMParser::PnpidBusDevFunMap.clear();
  }
  // The transports capture locals of the test body by reference, or a FakeProvider by pointer.
  // Those are gone by now, so the transport is removed before anything else happens.
  void TearDown() override {
    KSXCIMParser::SetTransportForTesting(nullptr);
    KSXCIMParser::PnpidBusDevFunMap.clear();
    Localization::DeleteInstance();
    CloseLog();
  }
  // Reads the whole log each time. A text logged by an earlier step of the same test therefore
  // still matches, and a search shows that something was logged, not when.
  std::string Log() { return ReadFile("qvucore.log"); }

  // A parser holding `response` as the answer of `number`.
  static KSXCIMParser Answered(APINumber number, const std::wstring& response) {
    return coretest::AnsweredRequest(number, response);
  }

  coretest::TempWorkDir work_;
};

// BuildRequestDocument names the outer element after the request number plus "_INPUT", writes one
// element per name and value pair, and then appends the second argument as ready XML.
TEST_F(KSXDocumentsTest, RequestDocumentEscapesCallerValues) {
  KSXCIMParser request;
  request.SetNumber(API_AddISNSServer);
  // The value contains its own end tag. With <, > and & turned into entities it stays one text
  // inside a single Address element, and the document keeps its shape.
  EXPECT_EQ(request.BuildRequestDocument({{L"Address", L"10.0.0.1</Address><x>&"}}),
            kHeader + L"<AddISNSServer_INPUT><Address>10.0.0.1&lt;/Address&gt;&lt;x&gt;&amp;</Address>"
                      L"</AddISNSServer_INPUT>");
  request.SetNumber(API_HxapiSetIscsiCfg);
  // The characters + / = of an encoded id need no entities and pass unchanged. The second argument
  // is already markup and goes in unescaped behind the fields, so a caller has to escape any
  // values inside it.
  EXPECT_EQ(request.BuildRequestDocument({{L"PhyPnpId", L"UENJXFZFTl8x+/="}}, L"<B><c>1</c></B>"),
            kHeader + L"<HxapiSetIscsiCfg_INPUT><PhyPnpId>UENJXFZFTl8x+/=</PhyPnpId><B><c>1</c></B>"
                      L"</HxapiSetIscsiCfg_INPUT>");
  // Clearing puts the number back to API_NONE but leaves the default header. A parser constructed
  // with a finished document has an empty header instead; the session tests below see such a
  // document arrive exactly as passed, for example "7 <P>1</P>".
  request.ClearAllProperties();
  EXPECT_EQ(request.GetAPINumber(), API_NONE);
  EXPECT_EQ(request.GetxmlHeader(), kHeader);
  EXPECT_TRUE(KSXCIMParser(API_HxapiGetIscsiCfg, L"<a/>").GetxmlHeader().empty());
}

// LoadXMLStream expects a root named after the command plus "_OUTPUT". API_NONE as the third
// argument falls back on the parser's own number, here API_HxapiGetAdapterInfoEx, and the first
// row shows that the letter case of the root does not matter.
TEST_F(KSXDocumentsTest, LoadingResponses) {
  KSXCIMParser parser;
  parser.SetNumber(API_HxapiGetAdapterInfoEx);
  xmlparser::XMLNode node;
  // The rows run from an accepted document to a wrong root, an unclosed root and a number without
  // a command name. logged stays null where no message is looked for.
  const struct {
    std::wstring text;
    APINumber number;
    bool ok;
    const char* logged;
  } cases[] = {
      {kHeader + L"<hxapigetadapterinfoex_output><a>1</a></hxapigetadapterinfoex_output>", API_NONE,
       true, nullptr},
      {L"<HxapiGetAdapterInfoEx_OUTPUT/>", API_NONE, true, nullptr},
      {L"<Other_OUTPUT/>", API_NONE, false,
       "Failed to process the XML stream for the command HxapiGetAdapterInfoEx . Error code: 11 "
       "Line: 0 Column:0"},
      {L"<HxapiGetAdapterInfoEx_OUTPUT>", API_NONE, false, "Error code: 1 Line:"},
      {L"<a/>", static_cast<APINumber>(192), false, "Response XML or Command name are/is empty."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parser.LoadXMLStream(node, c.text, c.number), c.ok);
    if (c.logged) {
      EXPECT_NE(Log().find(c.logged), std::string::npos) << c.logged;
    }
  }
  // This message comes from the last row: number 192 has no command name, so the place for the
  // name is empty and two blanks stand before the full stop.
  EXPECT_NE(Log().find("for the command  . Error code: 3 Line: 0 Column:0"), std::string::npos);
}

// Covers values spread over numbered elements such as port_name_0 to port_name_7: joined into one
// text when read, split again when written, with the conversion between decimal and hexadecimal
// that both directions use.
TEST_F(KSXDocumentsTest, NumberedValuesReadAndWritten) {
  KSXCIMParser parser;
  xmlparser::XMLResults r{};
  xmlparser::XMLNode wwn = xmlparser::XMLNode::parseString(
      L"<w><port_name_0>16</port_name_0><port_name_1>0</port_name_1><port_name_2>2</port_name_2>"
      L"<port_name_3>167</port_name_3><port_name_4>195</port_name_4><port_name_5>0</port_name_5>"
      L"<port_name_6>3</port_name_6><port_name_7>4</port_name_7></w>",
      nullptr, &r);
  std::wstring out = L"old";
  // The decimals become two-digit upper-case hex in index order: 16 gives 10, 0 gives 00, 167
  // gives A7 and 195 gives C3. The previous content of out is replaced, not appended to.
  EXPECT_TRUE(parser.GetValuesFromXML(wwn, L"port_name", 8, out, false, false, true, L":"));
  EXPECT_EQ(out, L"10:00:02:A7:C3:00:03:04");
  xmlparser::XMLNode six = xmlparser::XMLNode::parseString(
      L"<w><n_0>16</n_0><n_1>0</n_1><n_2>0</n_2><n_3>2</n_3><n_4>167</n_4><n_5>195</n_5>"
      L"<x/><y/></w>", nullptr, &r);
  // Eight values are asked for but six numbered ones exist; x and y merely bring the element to
  // eight children. The read still succeeds, and the text ends in a separator, so a true result
  // does not promise a complete address.
  EXPECT_TRUE(parser.GetValuesFromXML(six, L"n", 8, out, false, false, true, L":"));
  EXPECT_EQ(out, L"10:00:00:02:A7:C3:");
  out = L"old";
  // A count of zero and a name that does not occur both return false and leave out as it was, so a
  // caller can preset a default.
  EXPECT_FALSE(parser.GetValuesFromXML(six, L"n", 0, out, false, false, true, L":"));
  EXPECT_FALSE(parser.GetValuesFromXML(six, L"missing", 1, out, true, false, false, L""));
  EXPECT_EQ(out, L"old");

  xmlparser::XMLNode mac = xmlparser::XMLNode::parseString(
      L"<m><mac_address_0/><mac_address_1>9</mac_address_1><mac_address_2/><mac_address_3/>"
      L"<mac_address_4/><mac_address_5/></m>", nullptr, &r);
  // Empty text is refused with false. The next call splits its text at "-" and stores each part as
  // a decimal: A7 becomes 167 and EF becomes 239. It fills empty elements and also replaces the 9
  // that mac_address_1 already held.
  EXPECT_FALSE(parser.SetValuesToXML(mac, L"mac_address", 6, L"", false, false, true, L"-"));
  EXPECT_TRUE(parser.SetValuesToXML(mac, L"mac_address", 6, L"02-A7-C3-AB-CD-EF", false, false, true, L"-"));
  // createXMLString hands over a buffer that the caller must free. The text is copied for the
  // comparison first, and the 0 asks for output without indentation.
  wchar_t* written = mac.createXMLString(0);
  EXPECT_EQ(std::wstring(written),
            L"<m><mac_address_0>2</mac_address_0><mac_address_1>167</mac_address_1><mac_address_2>195"
            L"</mac_address_2><mac_address_3>171</mac_address_3><mac_address_4>205</mac_address_4>"
            L"<mac_address_5>239</mac_address_5></m>");
  free(written);
  // Writing does not create elements: with no ip_0 the call returns false and logs the missing
  // name directly behind "Tag Not Found", without a space.
  EXPECT_TRUE(parser.SetValuesToXML(mac, L"ip", 4, L"1.2.3.4", false, false, false, L".") == false);
  EXPECT_NE(Log().find("Tag Not Foundip"), std::string::npos);

  // A conversion happens when convert is set and already is not; otherwise the text comes back as
  // it is, without padding. 5 with width 2 gives 05, but 5 in both unconverted rows. 4294967296 is
  // 2 to the power 32 and gives 100000000, so the number must not be cut to 32 bits.
  const struct {
    const wchar_t* text;
    bool already, convert;
    int width;
    const wchar_t* hex;
  } hex[] = {{L"4294967296", false, true, 0, L"100000000"}, {L"255", false, true, 2, L"FF"},
             {L"5", false, true, 2, L"05"},                  {L"5", false, false, 2, L"5"},
             {L"5", true, true, 2, L"5"},                    {L"4294967295", false, true, 0, L"FFFFFFFF"}};
  for (const auto& c : hex) EXPECT_EQ(KSXCIMParser::toHexString(c.text, c.already, c.convert, c.width), c.hex);
  // F is 15, so FF is 15 * 16 + 15 = 255. With the last flag off the text is returned as given.
  EXPECT_EQ(KSXCIMParser::toDecString(L"FF", false, true), L"255");
  EXPECT_EQ(KSXCIMParser::toDecString(L"FF", false, false), L"FF");
}

TEST_F(KSXDocumentsTest, PnpIdListAndFormattedResponse) {
  KSXCIMParser list = Answered(
      API_HxapiGetAllPhyPnpIds,
      kHeader + L"<HxapiGetAllPhyPnpIds_OUTPUT><PnpId>QQ==</PnpId><pnpid>x</pnpid><PnpId/>"
                L"<PnpId>Qg==</PnpId></HxapiGetAllPhyPnpIds_OUTPUT>");
  std::list<std::wstring> ids;
  // Element names are compared with letter case, so the lower-case pnpid is skipped. The empty
  // PnpId is kept as an empty text, which means the list can hold entries that are no usable id.
  EXPECT_EQ(list.ProcessKSXResponseXMLAsList(ids), 0);
  EXPECT_EQ(ids, (std::list<std::wstring>{L"QQ==", L"", L"Qg=="}));

  KSXCIMParser other = Answered(API_HxapiGetAdapterInfoEx, L"<HxapiGetAdapterInfoEx_OUTPUT/>");
  // The list reader knows one request. For another number it answers 0x8000 and logs the command
  // name, even though the response itself is well formed.
  EXPECT_EQ(other.ProcessKSXResponseXMLAsList(ids), 0x8000);
  EXPECT_NE(Log().find("Processing Logic not yet available for HxapiGetAdapterInfoEx"), std::string::npos);

  // Text that cannot be parsed makes the formatter fall back on the response the parser holds.
  // Parsable text is indented with tabs and ends in a newline, whatever response the parser holds.
  EXPECT_EQ(list.GetResponseXMLasFormatedStream(L"<broken"), list.GetResponseXML());
  EXPECT_EQ(other.GetResponseXMLasFormatedStream(L"<a><b>1</b></a>"), L"<a>\n\t<b>1</b>\n</a>\n");
}

// Request 4 lists functions; request 7 describes each one.
class FakeProvider {
 public:
  // One function as the provider reports it. An fcoeHandle of 0 means that the answer carries no
  // fcoe_handle element, and fails makes request 7 for this id return an error.
  struct Function {
    std::wstring pnpId, bus, device, function;
    uint32_t handle, fcoeHandle;
    bool fails = false;
  };
  // The installed transport keeps a pointer to this object, so it has to stay where it is for as
  // long as requests are made. The fixture's TearDown removes the transport.
  explicit FakeProvider(std::vector<Function> functions) : functions_(std::move(functions)) {
    KSXCIMParser::SetTransportForTesting([this](const std::wstring& number, const std::wstring&,
                                                const std::wstring& request, std::wstring& retVal,
                                                std::wstring& apiRet, std::wstring& out) {
      // Counted before the answer is chosen, so failed requests are counted as well.
      ++calls[number];
      if (number == L"4") {
        out = L"<HxapiGetAllPhyPnpIds_OUTPUT>";
        for (const auto& f : functions_) out += L"<PnpId>" + f.pnpId + L"</PnpId>";
        out += L"</HxapiGetAllPhyPnpIds_OUTPUT>";
      } else {
        const Function* match = nullptr;
        // The id is searched together with its tags, so an id that is merely part of a longer one
        // does not match.
        for (const auto& f : functions_)
          if (request.find(L"<PhyPnpId>" + f.pnpId + L"</PhyPnpId>") != std::wstring::npos) match = &f;
        // An unknown id and a function marked as failing look the same to the parser: the result
        // is 0x1002 and the API result is 2, which is the number that turns up in the log.
        if (!match || match->fails) {
          apiRet = L"2";
          return 0x1002;
        }
        // handle sits in the inner HxapiAdapterInfo_OUTPUT record, while bus, device, function and
        // fcoe_handle sit in the outer one, so a reader has to look at both levels.
        out = L"<HxapiGetAdapterInfoEx_OUTPUT><HxapiAdapterInfoEx_OUTPUT><version>11</version>"
              L"<HxapiAdapterInfo_OUTPUT><nic_type>5</nic_type><handle>" + std::to_wstring(match->handle) +
              L"</handle></HxapiAdapterInfo_OUTPUT><bus_no>" + match->bus + L"</bus_no><device_no>" +
              match->device + L"</device_no><function_no>" + match->function + L"</function_no>" +
              (match->fcoeHandle ? L"<fcoe_handle>" + std::to_wstring(match->fcoeHandle) + L"</fcoe_handle>" : L"") +
              L"</HxapiAdapterInfoEx_OUTPUT></HxapiGetAdapterInfoEx_OUTPUT>";
      }
      // Success needs the returned 0 and also both result texts set to "0".
      retVal = L"0", apiRet = L"0";
      return 0;
    });
  }
  std::map<std::wstring, int> calls;

 private:
  std::vector<Function> functions_;
};

TEST_F(KSXDocumentsTest, PnpIdMapFilledOnceFromTheProvider) {
  // Five functions are listed. The third one fails its request 7, and the last two have FCoE
  // handles; the bus numbers 10 and 4 are chosen to show that keys sort as text.
  FakeProvider provider({{L"QQ==", L"2", L"0", L"0", 11, 0},
                         {L"Qg==", L"2", L"0", L"1", 12, 0},
                         {L"Qw==", L"3", L"0", L"0", 13, 0, true},
                         {L"RA==", L"10", L"0", L"2", 14, 31},
                         {L"RQ==", L"4", L"0", L"3", 15, 32}});
  KSXCIMParser parser;
  std::wstring pnpId = L"unchanged";
  uint32_t handle = 99;
  // The first lookup fills the map: one request 4 for the list, then request 7 for the ids in it.
  // Later lookups are answered from the map.
  EXPECT_TRUE(parser.GetDevicePnPId(L"2", L"0", L"1", pnpId, handle));
  EXPECT_EQ(pnpId, L"Qg==");
  EXPECT_EQ(handle, 12u);
  // A miss returns false and sets the handle to 0, so the 12 of the previous lookup cannot be
  // taken for this device.
  EXPECT_FALSE(parser.GetDevicePnPId(L"2", L"0", L"2", pnpId, handle));
  EXPECT_EQ(handle, 0u);
  EXPECT_NE(Log().find("Device PnP Id not found for the device 2:0:2(bus:device:fun)"), std::string::npos);
  EXPECT_FALSE(parser.GetDevicePnPId(L"3", L"0", L"0", pnpId, handle));  // its request 7 failed
  EXPECT_NE(Log().find("Failed to retrieve device PnP Ids. Method HxapiGetAdapterInfoEx Failed with 2"),
            std::string::npos);
  // Five listed functions less the failed one. A single failure leaves that function out and does
  // not spoil the others.
  EXPECT_EQ(KSXCIMParser::PnpidBusDevFunMap.size(), 4u);
  EXPECT_EQ(provider.calls[L"4"], 1);  // filled once

  std::wstring bus, device, function;
  // The last argument counts from 1 through the functions that have an FCoE handle, in the order
  // of the map's text keys. The handle returned is the adapter's own, 14, not the FCoE handle 31.
  EXPECT_TRUE(parser.GetInitFCoEDevicePnPId(bus, device, function, pnpId, handle, 1));
  EXPECT_EQ(bus + L":" + device + L":" + function, L"10:0:2");  // "10" sorts before "4" as text
  EXPECT_EQ(handle, 14u);
  EXPECT_TRUE(parser.GetInitFCoEDevicePnPId(bus, device, function, pnpId, handle, 2));
  EXPECT_EQ(bus + L":" + device + L":" + function, L"4:0:3");
  EXPECT_EQ(pnpId, L"RQ==");
}

// When the list request itself fails, the map stays empty and the next lookup tries again, so two
// lookups make two calls. This differs from a single failed function, after which the map counts
// as filled.
TEST_F(KSXDocumentsTest, FailedListIsAskedForAgain) {
  int calls = 0;
  KSXCIMParser::SetTransportForTesting([&](const std::wstring&, const std::wstring&, const std::wstring&,
                                           std::wstring&, std::wstring&, std::wstring&) {
    ++calls;
    return 0x1002;
  });
  KSXCIMParser parser;
  std::wstring pnpId;
  uint32_t handle;
  EXPECT_FALSE(parser.GetDevicePnPId(L"1", L"0", L"0", pnpId, handle));
  EXPECT_FALSE(parser.GetDevicePnPId(L"1", L"0", L"0", pnpId, handle));
  EXPECT_EQ(calls, 2);
}

TEST_F(KSXDocumentsTest, AdapterInformationReaders) {
  // The values are picked to show conversions: a leading zero in 07, a minor version that is no
  // number, and a vendor id that does not fit into 16 bits.
  const std::wstring info7 =
      L"<HxapiGetAdapterInfoEx_OUTPUT><HxapiAdapterInfoEx_OUTPUT><version>11</version>"
      L"<HxapiAdapterInfo_OUTPUT><nic_type>5</nic_type><handle>17</handle>"
      L"<driver_version>2.7.8.1d</driver_version></HxapiAdapterInfo_OUTPUT>"
      L"<major_version_number>07</major_version_number><minor_version_number>x</minor_version_number>"
      L"<subsystem_vendor_id>65537</subsystem_vendor_id><subsystem_id>23</subsystem_id>"
      L"<link_status>5</link_status><driver_name>vyx2fc</driver_name>"
      L"<drv_build_ver_num>3</drv_build_ver_num></HxapiAdapterInfoEx_OUTPUT>"
      L"</HxapiGetAdapterInfoEx_OUTPUT>";
  KSXCIMParser request7 = Answered(API_HxapiGetAdapterInfoEx, info7);
  uint32_t type = 0, handle = 0;
  std::string link, major, minor, build, driver, version;
  // Three readers run on the same parser in turn. Reading does not use up the response, so their
  // order does not matter.
  EXPECT_EQ(request7.ProcessXMLGetAdapterInfo(type, handle, link), 0);
  EXPECT_EQ(type, 5u);
  EXPECT_EQ(handle, 17u);
  EXPECT_EQ(link, "5");
  EXPECT_EQ(request7.ProcessXMLGetFCoEAdapterInfo(type, major, minor, build, driver, handle), 0);
  // The version parts go through a number: "07" becomes 7 and "x", which is no number, becomes 0.
  EXPECT_EQ(major + "." + minor + "." + build, "7.0.3");
  EXPECT_EQ(driver, "vyx2fc");
  uint16_t subDevice = 0, subVendor = 0;
  EXPECT_EQ(request7.ProcessXMLInitPCIDetailsCmd(driver, version, subDevice, subVendor), 0);
  EXPECT_EQ(subVendor, 1);  // the low 16 bits of 65537
  EXPECT_EQ(subDevice, 23);
  EXPECT_EQ(version, "2.7.8.1d");

  // 4 and 0 have texts of their own. A value without one, here 9, leaves the caller's text alone
  // and still returns 0, so callers need a sensible text in place beforehand.
  const struct {
    std::wstring maxSpeed;
    std::string expected;
  } speeds[] = {{L"4", "2.5 Gbps"}, {L"0", "UNKNOWN"}, {L"9", "before"}};
  for (const auto& c : speeds) {
    KSXCIMParser r = Answered(API_HxapiGetQARNNicInfoEx,
                              L"<HxapiGetQARNNicInfoEx_OUTPUT><HxQarnAdapterInfoEx_OUTPUT><MaxSpeed>" +
                                  c.maxSpeed + L"</MaxSpeed></HxQarnAdapterInfoEx_OUTPUT></HxapiGetQARNNicInfoEx_OUTPUT>");
    std::string text = "before";
    EXPECT_EQ(r.ProcessXMLiSCSIHxapiGetQARNNicInfoEx(text), 0);
    EXPECT_EQ(text, c.expected);
  }
  // A number without a known mode, such as 12, succeeds with UNKNOWN. A missing mf_mode fails with
  // 0x8000 and does not touch the variable, which is why it starts as MULTI_FUNCTION and the last
  // row expects that value back.
  const struct {
    std::wstring mfMode;
    int result;
    CNA_FLEX_MODE mode;
  } modes[] = {{L"<mf_mode>0</mf_mode>", 0, CNA_FLEX_MODE_SINGLE_FUNCTION},
               {L"<mf_mode>2</mf_mode>", 0, CNA_FLEX_MODE_MULTI_FUNCTION},
               {L"<mf_mode>12</mf_mode>", 0, CNA_FLEX_MODE_UNKNOWN},
               {L"<MaxSpeed>5</MaxSpeed>", 0x8000, CNA_FLEX_MODE_MULTI_FUNCTION}};
  for (const auto& c : modes) {
    KSXCIMParser r = Answered(API_HxapiGetQARNNicInfoEx,
                              L"<HxapiGetQARNNicInfoEx_OUTPUT><HxQarnAdapterInfoEx_OUTPUT>" + c.mfMode +
                                  L"</HxQarnAdapterInfoEx_OUTPUT></HxapiGetQARNNicInfoEx_OUTPUT>");
    CNA_FLEX_MODE mode = CNA_FLEX_MODE_MULTI_FUNCTION;
    EXPECT_EQ(r.ProcessXMLHxapiGetQARNNicInfoEx(mode), c.result);
    EXPECT_EQ(mode, c.mode);
  }
  // The text is chosen by the Value of the record named SpeedDuplex. As with the speeds above, a
  // value without a text, here 8, keeps what the caller passed and returns 0.
  const struct {
    std::wstring value;
    std::string expected;
  } duplex[] = {{L"12", "10 Gbps (full-duplex)"}, {L"6", "Auto Negotiation"}, {L"8", "before"}};
  for (const auto& c : duplex) {
    KSXCIMParser r = Answered(API_HxapiGetQarnNicParamInfo,
                              L"<HxapiGetQarnNicParamInfo_OUTPUT><QarnNicCfgParamInfo_OUTPUT><Name>SpeedDuplex"
                              L"</Name><Value>" + c.value + L"</Value></QarnNicCfgParamInfo_OUTPUT>"
                              L"</HxapiGetQarnNicParamInfo_OUTPUT>");
    std::string text = "before";
    EXPECT_EQ(r.ProcessXMLHxapiGetQarnNicParamInfo(text), 0);
    EXPECT_EQ(text, c.expected);
  }
  KSXCIMParser fw = Answered(API_HxapiGetQ293FwInfo,
                             L"<HxapiGetQ293FwInfo_OUTPUT><HxFwInfoQ293_OUTPUT><iscsib>7.10.4</iscsib>"
                             L"</HxFwInfoQ293_OUTPUT></HxapiGetQ293FwInfo_OUTPUT>");
  std::string firmware = "NOT AVAILABLE";
  // The iscsib text is taken over as it stands and replaces the placeholder.
  EXPECT_EQ(fw.ProcessXMLInitiSCSIFirmwareVersion(firmware), 0);
  EXPECT_EQ(firmware, "7.10.4");

  // A response of another request changes nothing and answers 0x8000.
  KSXCIMParser wrong = Answered(API_HxapiGetAdapterInfoEx, L"<Something_OUTPUT/>");
  link = "kept";
  EXPECT_EQ(wrong.ProcessXMLGetAdapterInfo(type, handle, link), 0x8000);
  EXPECT_EQ(link, "kept");
}

// The readers that build only their fields still read the whole answer: a broken one fails
// and is logged with the error, line and column of the whole parse, wherever the fault lies.
TEST_F(KSXDocumentsTest, FieldReadersLogBrokenAnswersAsTheWholeParse) {
  // The outer element is left open on purpose: each fault is inserted behind these fields and the
  // end tags follow after it. A reader that stopped once it had nic_type and handle would miss the
  // fault.
  const std::wstring record = L"<HxapiAdapterInfoEx_OUTPUT><HxapiAdapterInfo_OUTPUT><nic_type>5</nic_type>"
                              L"<handle>17</handle></HxapiAdapterInfo_OUTPUT><bus_no>3</bus_no>";
  const std::wstring faults[] = {
      L"<vendor_id>12",                                        // cut in a leaf left out
      L"<manufacturer>A &bogus; B</manufacturer>",             // unknown entity there
      L"<HX_OFFLOAD_OUTPUT><valid>1</valid></HX_OTHER_OUTPUT>",  // end tag of another element
      L"<revision>1</revision><irq 5>",                         // broken tag
  };
  // The lambdas drop the values they read, since the test looks only at the result and the log.
  // Two of the readers get a record without their own fields, and the fault must still be what
  // they report.
  const struct {
    APINumber number;
    std::wstring root;
    std::function<int(KSXCIMParser&)> read;
  } readers[] = {
      {API_HxapiGetAdapterInfoEx, L"HxapiGetAdapterInfoEx_OUTPUT",
       [](KSXCIMParser& r) {
         uint32_t type = 0, handle = 0;
         std::string link;
         return r.ProcessXMLGetAdapterInfo(type, handle, link);
       }},
      {API_HxapiGetQ293FwInfo, L"HxapiGetQ293FwInfo_OUTPUT",
       [](KSXCIMParser& r) {
         std::string version;
         return r.ProcessXMLInitiSCSIFirmwareVersion(version);
       }},
      {API_HxapiGetQARNNicInfoEx, L"HxapiGetQARNNicInfoEx_OUTPUT",
       [](KSXCIMParser& r) {
         std::string speed;
         return r.ProcessXMLiSCSIHxapiGetQARNNicInfoEx(speed);
       }},
  };
  for (const auto& reader : readers) {
    for (const std::wstring& fault : faults) {
      const std::wstring answer = kHeader + L"<" + reader.root + L">" + record + fault +
                                  L"<link_status>0</link_status></HxapiAdapterInfoEx_OUTPUT></" + reader.root + L">";
      // The expected error, line and column come from a plain parse of the same text instead of
      // fixed numbers, so the comparison holds when a document in the table changes.
      xmlparser::XMLResults whole{};
      xmlparser::XMLNode::parseString(answer.c_str(), reader.root.c_str(), &whole);
      // Guards the table: a row that parsed cleanly would make the checks below meaningless.
      ASSERT_NE(whole.error, xmlparser::eXMLErrorNone);
      // The root less the 7 characters of "_OUTPUT" is the command name the log uses, so
      // HxapiGetAdapterInfoEx_OUTPUT gives HxapiGetAdapterInfoEx.
      const std::string expected = "Failed to process the XML stream for the command " +
                                   QVU_ConvertToString(reader.root.substr(0, reader.root.size() - 7)) +
                                   " . Error code: " + std::to_string(whole.error) + " Line: " +
                                   std::to_string(whole.line) + " Column:" + std::to_string(whole.column);
      KSXCIMParser request = Answered(reader.number, answer);
      EXPECT_EQ(reader.read(request), 0x8000) << QVU_ConvertToString(answer);
      EXPECT_NE(Log().find(expected), std::string::npos) << expected;
    }
  }
  // The map's reader logs in its own words.
  KSXCIMParser request = Answered(API_HxapiGetAdapterInfoEx, L"<HxapiGetAdapterInfoEx_OUTPUT>" + record +
                                                                 faults[1] + L"</HxapiAdapterInfoEx_OUTPUT>"
                                                                 L"</HxapiGetAdapterInfoEx_OUTPUT>");
  // GetBusDevFun's outcome is checked through its output and the log. bus is preset so that an
  // unchanged value shows that nothing was stored from the broken answer.
  std::wstring bus = L"none", device, function;
  uint32_t nicHandle = 0, fcoeHandle = 0;
  request.GetBusDevFun(bus, device, function, nicHandle, fcoeHandle);
  EXPECT_EQ(bus, L"none");
  EXPECT_NE(Log().find("Failed to Process the XML stream for the command HxapiGetAdapterInfoEx. Error:12"),
            std::string::npos);
}

// Within a session the readers of an answer that pass one field list share one tree; a reader
// of the whole answer gets a whole tree of its own.
TEST_F(KSXDocumentsTest, SessionSharesTreesByFieldList) {
  const std::wstring answer = L"<R_OUTPUT><Rec><a>1</a><b>2</b><c>3</c></Rec></R_OUTPUT>";
  KSXCIMParser::SetTransportForTesting([&](const std::wstring&, const std::wstring&, const std::wstring&,
                                           std::wstring& retVal, std::wstring& apiRet, std::wstring& out) {
    retVal = L"0", apiRet = L"0", out = answer;
    return 0;
  });
  // The field list carries no count, so it ends in a null pointer.
  static const xmlparser::XMLCSTR kA[] = {L"a", nullptr};
  const CimSessionScope session;
  KSXCIMParser request(API_HxapiGetAdapterInfoEx, L"<P/>");
  ASSERT_EQ(request.ExecKSXServiceAPI(), 0);
  // Number, document, answer and root are the same in every call. The field list is the one
  // difference, so it alone decides whether a tree is shared.
  const auto parse = [&](const xmlparser::XMLCSTR* fields) {
    xmlparser::XMLResults results{};
    return ParseSessionAnswer(API_HxapiGetAdapterInfoEx, L"<P/>", request.GetResponseXML(), L"R_OUTPUT",
                              results, fields);
  };
  const xmlparser::XMLNode first = parse(kA), again = parse(kA), whole = parse(nullptr);
  // getName() returns a pointer and EXPECT_EQ compares the addresses. The text is "Rec" in all
  // three trees, so equal pointers mean one shared tree and different pointers mean separate ones.
  EXPECT_EQ(first.getChildNode(0).getName(), again.getChildNode(0).getName());  // one record
  EXPECT_NE(first.getChildNode(0).getName(), whole.getChildNode(0).getName());
  // The tree built for the list {a} holds just that leaf, while the whole tree has a, b and c.
  // Sharing one between the two kinds of reader would lose fields.
  EXPECT_EQ(first.getChildNode(0).nChildNode(), 1);
  EXPECT_EQ(whole.getChildNode(0).nChildNode(), 3);
}

TEST_F(KSXDocumentsTest, PartitionStatusRequest) {
  KSXCIMParser parser;
  CNA_FLEX_MODE mode = CNA_FLEX_MODE_SINGLE_FUNCTION;
  int sent = 0;
  std::wstring sentDocument;
  KSXCIMParser::SetTransportForTesting([&](const std::wstring& number, const std::wstring&,
                                           const std::wstring& request, std::wstring& retVal,
                                           std::wstring& apiRet, std::wstring& out) {
    ++sent;
    sentDocument = number + L" " + request;
    retVal = L"0", apiRet = L"0";
    out = L"<HxapiGetQARNNicInfoEx_OUTPUT><HxQarnAdapterInfoEx_OUTPUT><mf_mode>1</mf_mode>"
          L"</HxQarnAdapterInfoEx_OUTPUT></HxapiGetQARNNicInfoEx_OUTPUT>";
    return 0;
  });
  // An empty id is turned down before anything is sent, and mode is still set to UNKNOWN, so the
  // starting value does not survive a refused call.
  EXPECT_EQ(parser.GetNicPartitionStatus(L"", mode), 0x8000);
  EXPECT_EQ(mode, CNA_FLEX_MODE_UNKNOWN);
  EXPECT_EQ(sent, 0);
  EXPECT_EQ(parser.GetNicPartitionStatus(L"QQ==", mode), 0);
  EXPECT_EQ(mode, CNA_FLEX_MODE_MULTI_FUNCTION);
  // The transport receives the request number as text, apart from the document, and the document
  // starts with the XML declaration.
  EXPECT_EQ(sentDocument, L"14 " + kHeader +
                              L"<HxapiGetQARNNicInfoEx_INPUT><PhyPnpId>QQ==</PhyPnpId>"
                              L"</HxapiGetQARNNicInfoEx_INPUT>");
}

// Within one entry call's session a read asked again gets the answer it had; a request that may
// change something, a failed read, another request document and the end of the session each
// make the next read go to the provider again.
TEST_F(KSXDocumentsTest, SessionKeepsReadAnswersUntilSomethingMayHaveChanged) {
  std::map<std::wstring, int> calls;
  // Every successful answer carries the next number. A repeated number therefore means a kept
  // answer, and a new one means that the provider was asked.
  int answer = 0;
  bool failNext = false;
  KSXCIMParser::SetTransportForTesting([&](const std::wstring& number, const std::wstring&,
                                           const std::wstring& request, std::wstring& retVal,
                                           std::wstring& apiRet, std::wstring& out) {
    ++calls[number + L" " + request];
    // Clears itself, so exactly one request fails. The failed call does not advance the answer
    // number.
    if (failNext) {
      failNext = false;
      apiRet = L"2";
      return 0x1002;
    }
    apiRet = L"0";
    retVal = L"0";
    out = L"<A>" + std::to_wstring(++answer) + L"</A>";
    return 0;
  });
  // A new parser is made for each question, so a kept answer can come only from the session and
  // not from the parser object. The result is written in decimal: 0x1002 reads as 4098.
  const auto ask = [](APINumber number, const std::wstring& document) {
    KSXCIMParser parser(number, document);
    const int result = parser.ExecKSXServiceAPI();
    return std::to_wstring(result) + L":" + parser.GetResponseXML();
  };
  const std::wstring one = L"<P>1</P>", two = L"<P>2</P>";
  {
    const CimSessionScope session;
    EXPECT_EQ(ask(API_HxapiGetAdapterInfoEx, one), L"0:<A>1</A>");
    EXPECT_EQ(ask(API_HxapiGetAdapterInfoEx, one), L"0:<A>1</A>");  // kept
    EXPECT_EQ(ask(API_HxapiGetAdapterInfoEx, two), L"0:<A>2</A>");  // another document
    {
      const CimSessionScope nested;  // an entry call made from inside another shares its session
      EXPECT_EQ(ask(API_HxapiGetAdapterInfoEx, two), L"0:<A>2</A>");
    }
    // The end of the nested scope does not end the outer session, so its answers are still there.
    EXPECT_EQ(ask(API_HxapiGetAdapterInfoEx, two), L"0:<A>2</A>");
    EXPECT_EQ(ask(API_HxapiGetISCSISessionStatistics, one), L"0:<A>3</A>");  // never kept
    EXPECT_EQ(ask(API_HxapiGetISCSISessionStatistics, one), L"0:<A>4</A>");
    EXPECT_EQ(ask(API_HxapiGetAdapterInfoEx, one), L"0:<A>5</A>");  // they may have changed it
    // A setting request always goes out and also drops the answers kept before it, so the read
    // after it gets 7 instead of 5.
    EXPECT_EQ(ask(API_HxapiSetISCSIConfigExInfo, one), L"0:<A>6</A>");
    EXPECT_EQ(ask(API_HxapiGetAdapterInfoEx, one), L"0:<A>7</A>");
    failNext = true;
    EXPECT_EQ(ask(API_HxapiGetQ293FwInfo, one), L"4098:");
    EXPECT_EQ(ask(API_HxapiGetQ293FwInfo, one), L"0:<A>8</A>");  // a failure is asked again
    EXPECT_EQ(ask(API_HxapiGetQ293FwInfo, one), L"0:<A>8</A>");
  }
  EXPECT_EQ(ask(API_HxapiGetQ293FwInfo, one), L"0:<A>9</A>");  // outside any session
  EXPECT_EQ(ask(API_HxapiGetQ293FwInfo, one), L"0:<A>10</A>");
  // Request 7 with the first document reached the provider for the answers 1, 5 and 7.
  EXPECT_EQ(calls[L"7 <P>1</P>"], 3);
  EXPECT_EQ(calls[L"7 <P>2</P>"], 1);
  // Request 18 went out four times: the failure, then the answers 8, 9 and 10. Outside a session
  // nothing is kept, so the last two are separate calls.
  EXPECT_EQ(calls[L"18 <P>1</P>"], 4);
}

}  // namespace
