// The iSCSI boot block's domain on every road that writes it, on a private copy of the default host
// with its cimserver: one table of values (valid, each bound and one past it, 0, 0.0.0.0, empty, a
// value of the wrong kind) driven through the qvucli boot dialogue, core op 21 (qvucore-call, the
// road Java takes) and CIM ModifyInstance as raw CIM-XML. Each value is refused with nothing
// written, or stored as given and read back on two other roads; the IP mode, which only CIM
// carries, goes to IPv6 and back, and a setting not sent is never refused for what the block holds.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cimclient/cim_client.h"
#include "src/common/bootblock/iscsi_boot_layout.h"
#include "tests/e2e/cim_view.h"
#include "tests/e2e/domain_roads.h"
#include "tests/e2e/e2e_harness.h"
#include "src/common/text/base64.h"
#include "tests/support/cim_xml_post.h"

// Its own namespace: the test programs are built as one unit with the other e2e tests.
namespace iscsi_boot_domain {

namespace fs = std::filesystem;
using qvue2e::RunResult;

const std::string kPort = "02:A7:C3:5A:31:15";  // its block is of the 2048-byte layout, in IPv4 mode
const std::string kDevice = "5:0:1:vyx2i_eth5";
const std::string kDataClass = "QARN_iSCSIBootSettingData";
const std::string kSourceClass = "QARN_iSCSIBootSourceSetting";
const std::string kDataId = "ISCSIBootSettingData:" + kDevice;
const std::string kSourceId = "ISCSIBootSourceSetting:" + kDevice + "_0";

// The roads that write the block: request 149 sends back request 148's document with the value
// laid over it.
enum Road : unsigned { kDialogue = 1, kCore = 2, kCim = 4, kRequest = 8, kEveryRoad = 15 };

// One setting as each road spells it.
struct Setting {
  const char* record;       // the field of op 20 and op 21
  const char* cimClass;     // QARN_iSCSIBootSettingData or the first boot source setting
  const char* cimProperty;  // null: CIM never shows it (a secret)
  const char* cimType;
  const char* shown;        // its row of -getbootconfig; null when not shown
  int prompt;               // its answer in the dialogue (kAnswers); -1 for none
  std::size_t blockText;    // a secret's text in the host-order block (2048-byte layout); 0 for none
  const char* part;         // its part of request 148's document, and its element there
  const char* element;
};

// The dialogue's answers on this port, in the order it asks (TCP/IP by DHCP no, CHAP yes, the
// primary target connected, nothing else).
const std::vector<std::string> kAnswers = {
    "n", "y", "2", "4", "192.168.50.45", "255.255.255.0", "192.168.50.1", "iqn.1994-05.com.redhat:qvu-sim-01",
    "boot-initiator", "init-secret-01", "y", "192.168.50.10", "3260", "0", "iqn.2001-05.com.example:storage.array1",
    "boot-target", "target-secret-2", "n", "n", "n", "n"};

using bootlayout::kIscsiV2;
const Setting kLinkUpDelay{"LinkUpDelay", "data", "LinkUpDelay", "uint8", "Link Up Delay", 3, 0, "gen", "link_up_delay"};
const Setting kRetryCount{"LUNRetryCount", "data", "LUNBusyRetryCount", "uint8", "LUN Busy Retry Count", 2, 0,
                          "gen", "lun_busy_retry_count"};
const Setting kInitiatorSecret{"InitiatorSecret", "data", nullptr, "string", nullptr, 9, kIscsiV2.chapSecret.at,
                               "initiator", "chap_password"};
const Setting kTargetSecret{"TargetSecret_Primary", "source", nullptr, "string", nullptr, 16,
                            kIscsiV2.targets[0] + kIscsiV2.target.chapSecret.at, "target1", "chap_password"};
const Setting kChapId{"InitiatorCHAPName", "data", "ChapID", "string", nullptr, 8, 0, "initiator", "chap_id"};
const Setting kAddress{"IPAddress", "data", "IPAddress", "string", "Initiator IP Address", 4, 0, "initiator", "ip_addr"};
const Setting kMask{"SubnetMask", "data", "IPSubnetMask", "string", "Subnet Mask", 5, 0, "initiator", "subnet_mask"};
const Setting kGateway{"DefaultGateway", "data", "IPGateway", "string", "Default Gateway", 6, 0, "initiator", "gateway"};
const Setting kTargetAddress{"IPAddress_Primary", "source", "Address", "string", "IP Address", 11, 0, "target1", "ip_addr"};
const Setting kInitiatorName{"iSCSIName", "data", "InitiatorName", "string", nullptr, 7, 0, "initiator", "iscsi_name"};
const Setting kTargetName{"iSCSIName_Primary", "source", "Name", "string", nullptr, 14, 0, "target1", "iscsi_name"};
const Setting kVendorId{"DHCPVendorID", "data", "DHCPVendorID", "string", nullptr, -1, 0, "gen", "dhcp_vendor_id"};
// Sent over CIM as a uint32, so that a value its uint16 cannot hold reaches the provider.
const Setting kTargetPort{"Port_Primary", "source", "TCPPort", "uint32", "TCP Port", 12, 0, "target1", "tcp_port"};

struct Value {
  const Setting& setting;
  std::string value;
  bool taken;
  unsigned roads;         // the roads that carry it
  std::string bound;      // what the refusal of op 21 and of CIM says (after the setting's name)
  std::string reprompt;   // what the dialogue asks again with
  std::string cimBound = "";   // what CIM's refusal says where it differs from op 21's
  std::string cimCode = "4";   // the CIM error's code: 4 for a value outside the setting's domain
};

// The core shows the value in the error's detail, CIM after the bound.
const std::string kNumber99 = "give a whole number from 0 to 99";
const std::string kNumber60 = "give a whole number from 0 to 60";
const std::string kSecret = "give 12 to 16 characters, or none for no secret; the value has ";
// CIM holds a text to its class's declaration before the block's own checks see it.
const std::string kDeclaredText = "the property is a string, ";

// A name is an iSCSI name; a text is one line (the dialogue reads one blank-free word, op 21 one
// line per field; CIM holds every text to one line before the block's checks see it); a static
// initiator address is a unicast one.
const std::string kNoIscsiName = "give an iSCSI name: ";
const std::string kNotOneLine = "the property is a string of one line; the value given holds a line break, tab or other";
const std::string kControl = "the value holds control characters";
const std::string kNameAgain = "The name is not an iSCSI name";
const std::string kUnicastAgain = "The address is no unicast address";
constexpr unsigned kBesideTheDialogue = kCore | kCim | kRequest, kInBlockOnly = kCim | kRequest;

const Value kValues[] = {
    {kInitiatorName, "notaname", false, kEveryRoad, kNoIscsiName, kNameAgain},
    {kInitiatorName, "y", false, kEveryRoad, kNoIscsiName, kNameAgain},
    {kInitiatorName, "iqn.2001-05.com.x:a b", false, kBesideTheDialogue, kNoIscsiName, ""},
    {kInitiatorName, "iqn.2001-05.com.x:a\tb", false, kBesideTheDialogue, kControl, "", kNotOneLine},
    {kInitiatorName, "a\nb", false, kInBlockOnly, "", "", kNotOneLine},
    {kInitiatorName, "iqn.2001-05.com.example:boot", true, kEveryRoad, "", ""},
    {kInitiatorName, "eui.02004567a425678d", true, kEveryRoad, "", ""},
    {kInitiatorName, "naa." + std::string(124, 'a'), true, kEveryRoad, "", ""},
    {kTargetName, "notaname", false, kEveryRoad, kNoIscsiName, kNameAgain},
    {kTargetName, "iqn.2001-05.com.example:t9", true, kEveryRoad, "", ""},
    {kChapId, "a\tb", false, kBesideTheDialogue, kControl, "", kNotOneLine},
    {kChapId, "a\nb", false, kInBlockOnly, "", "", kNotOneLine},
    {kVendorId, "a\tb", false, kBesideTheDialogue, kControl, "", kNotOneLine},
    {kVendorId, "a\nb", false, kInBlockOnly, "", "", kNotOneLine},
    {kVendorId, "vendor-x", true, kBesideTheDialogue, "", ""},
    {kAddress, "127.0.0.1", false, kEveryRoad, "it is a loopback address", kUnicastAgain},
    {kAddress, "255.255.255.255", false, kEveryRoad, "it is the broadcast address", kUnicastAgain},
    {kAddress, "224.0.0.1", false, kEveryRoad, "it is a multicast address", kUnicastAgain},
    {kAddress, "169.254.50.46", true, kEveryRoad, "", ""},
    {kLinkUpDelay, "0", true, kEveryRoad, "", ""},
    {kLinkUpDelay, "99", true, kEveryRoad, "", ""},
    {kLinkUpDelay, "100", false, kEveryRoad, kNumber99, "Enter a number from 0 to 99"},
    {kLinkUpDelay, "255", false, kEveryRoad, kNumber99, "Enter a number from 0 to 99"},
    {kLinkUpDelay, "x5", false, kDialogue | kCore | kRequest, kNumber99, "Enter a number from 0 to 99"},
    {kRetryCount, "0", true, kEveryRoad, "", ""},
    {kRetryCount, "60", true, kEveryRoad, "", ""},
    {kRetryCount, "61", false, kEveryRoad, kNumber60, "Enter a number from 0 to 60"},
    {kRetryCount, "-1", false, kDialogue | kCore | kRequest, kNumber60, "Enter a number from 0 to 60"},
    {kInitiatorSecret, "abcdefghijk", false, kEveryRoad, kSecret + "11", "The secret must have 12 to 16 characters"},
    {kInitiatorSecret, "ab", false, kEveryRoad, kSecret + "2", "The secret must have 12 to 16 characters"},
    {kInitiatorSecret, "abcdefghijkl", true, kEveryRoad, "", ""},
    {kInitiatorSecret, "abcdefghijklmnop", true, kEveryRoad, "", ""},
    {kInitiatorSecret, "abcdefghijklmnopq", false, kEveryRoad, kSecret + "17", "The secret must have 12 to 16 characters",
     kDeclaredText + "of at most 16 bytes; the value given (17 bytes) is outside it"},
    {kInitiatorSecret, "", true, kCore | kRequest, "", ""},  // none: no CHAP secret
    {kTargetSecret, "ab", false, kEveryRoad, kSecret + "2", "The secret must have 12 to 16 characters"},
    {kTargetSecret, "target-secret-9", true, kEveryRoad, "", ""},
    {kChapId, std::string(128, 'c'), true, kEveryRoad, "", ""},
    {kChapId, std::string(129, 'c'), false, kEveryRoad, "the boot block holds at most 128 characters, the value has 129",
     "The name may have at most 128 characters", kDeclaredText + "of at most 128 bytes; the value given (129 bytes) is outside it"},
    {kChapId, "", true, kCore | kCim | kRequest, "", ""},
    {kAddress, "0.0.0.0", false, kEveryRoad, "a static initiator address cannot be 0.0.0.0",
     "The address 0.0.0.0 is no static address"},
    {kAddress, "192.168.50.256", false, kEveryRoad, "give four decimal numbers", "not a valid IPv4 address",
     kDeclaredText + "an IPv4 or IPv6 address; the value given (14 bytes) is outside it"},
    {kAddress, "192.168.50.46", true, kEveryRoad, "", ""},
    {kMask, "0.0.0.0", false, kEveryRoad, "a subnet mask of 0.0.0.0 leaves the address without a network",
     "The subnet mask 0.0.0.0 leaves the address without a network"},
    {kMask, "255.0.255.0", false, kEveryRoad, "the one bits of a subnet mask run contiguous from the left",
     "its one bits must be contiguous"},
    {kMask, "255.255.255.128", true, kEveryRoad, "", ""},
    {kGateway, "0.0.0.0", true, kEveryRoad, "", ""},  // no gateway
    {kGateway, "192.168.50.254", true, kEveryRoad, "", ""},
    {kTargetAddress, "0.0.0.0", false, kEveryRoad, "a connected target cannot be at 0.0.0.0",
     "A connected target cannot be at 0.0.0.0"},
    {kTargetAddress, "192.168.50.11", true, kEveryRoad, "", ""},
    // The primary target is connected: no port of 0, which the boot code cannot connect to.
    {kTargetPort, "0", false, kEveryRoad, "give a port from 1 to 65535 for a connected target",
     "Enter a port number from 1 to 65535"},
    {kTargetPort, "1", true, kEveryRoad, "", ""},
    {kTargetPort, "65535", true, kEveryRoad, "", ""},
    {kTargetPort, "65536", false, kEveryRoad, "give a port from 0 to 65535", "Enter a port number from 1 to 65535",
     "the property is a uint16 (0 to 65535), the value given (uint32) does not fit it", "4"},
};

using qvue2e::ReadAll;

// The answer with the entities of its attributes decoded, as a client shows the error.
std::string Unescaped(std::string text) {
  for (const auto& [entity, c] : {std::pair{"&quot;", "\""}, {"&apos;", "'"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}})
    for (std::size_t at; (at = text.find(entity)) != std::string::npos;) text.replace(at, std::strlen(entity), c);
  return text;
}

constexpr auto Property = &qvutest::CimProperty;

class IscsiBootDomain : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!qvue2e::CanIsolate()) GTEST_SKIP() << "needs the right to create mount namespaces";
    host_ = std::make_unique<qvue2e::PrivateHost>(dir_, "default");
    how_ = host_->run;
    ASSERT_TRUE(host_->server->ready()) << host_->server->log();
    cim_.ConnectLocal(how_.cimSocket);
  }

  // The block as the library keeps it for this port: its written copy, else the host's image.
  std::string Block() {
    const fs::path written = host_->root / "var/lib/hxsim/images/kv2-10g.iscsi.1";
    return ReadAll(fs::exists(written) ? written : fs::path(QVU_SOURCE_DIR) / "sim/hosts/default/images/kv2-10g-2.iscsi.boot");
  }
  std::string BlockText(std::size_t at) {
    std::string b = Block();
    bootlayout::ReverseBootWords(reinterpret_cast<uint8_t*>(b.data()), b.size());
    return b.substr(at).c_str();
  }

  RunResult CoreCall(const std::vector<std::string>& args, const std::string& input = "") {
    std::vector<std::string> argv = {std::string(QVU_BINARY_DIR) + "/bin/qvucore-call", "-show-secrets"};
    argv.insert(argv.end(), args.begin(), args.end());
    qvue2e::QvucliRun how = how_;
    how.input = input;
    return qvue2e::RunProgram(dir_, how, argv);
  }
  // The record op 20 answers, secrets included, as FIELD=VALUE lines.
  std::string Record() {
    std::string record = CoreCall({"20", kPort}).output;
    const auto end = record.find("result=");
    return end == std::string::npos ? record : record.erase(end);
  }
  static std::string Field(const std::string& record, const std::string& field) {
    const auto at = record.find("\n" + field + "=");
    if (at == std::string::npos && record.rfind(field + "=", 0) != 0) return "<absent>";
    const auto from = (at == std::string::npos ? 0 : at + 1) + field.size() + 1;
    return record.substr(from, record.find('\n', from) - from);
  }
  static std::string WithField(std::string record, const std::string& field, const std::string& value) {
    const auto at = record.rfind(field + "=", 0) == 0 ? 0 : record.find("\n" + field + "=") + 1;
    record.replace(at, record.find('\n', at) - at, field + "=" + value);
    return record;
  }

  std::string Cim(const std::string& cls, const std::string& property) {
    const bool data = cls == kDataClass;
    return qvue2e::CimColumn(cim_, cls, property).at(data ? kDataId : kSourceId);
  }
  std::string Modify(const std::string& cls, const std::string& properties, const std::vector<std::string>& list = {},
                     std::string id = "") {
    if (id.empty()) id = cls == kDataClass ? kDataId : kSourceId;
    return Unescaped(qvutest::ModifyInstanceXml(how_.cimSocket, cls, id, properties, list));
  }
  static bool Succeeded(const std::string& answer) {
    return answer.find("200 OK") != std::string::npos && answer.find("<ERROR") == std::string::npos;
  }

  // The dialogue answered in order, the answer of `prompt` replaced; `upTo` answers only (the
  // input then ends), all of them when -1.
  RunResult Dialogue(int prompt, const std::string& value, int upTo = -1) {
    std::string input;
    for (int i = 0; i < static_cast<int>(kAnswers.size()) && (upTo < 0 || i <= upTo); ++i)
      input += (i == prompt ? value : kAnswers[i]) + "\n";
    qvue2e::QvucliRun how = how_;
    how.input = input;
    return qvue2e::RunQvucli(dir_, how, {"-iscsi", kPort, "-setbootconfig"});
  }
  std::string Shown() { return qvue2e::RunQvucli(dir_, how_, {"-iscsi", kPort, "-getbootconfig"}).output; }

  // Request 148's answer for the port: its block element, as request 149 takes it back.
  std::string RequestBlock() {
    const auto read = qvue2e::ServiceApiRequest(cim_, 148, "<?xml version=\"1.0\"?><HxapiGetIscsiCfg_INPUT>" + Pnp() +
                                                           "</HxapiGetIscsiCfg_INPUT>");
    EXPECT_EQ(read.first, 0u) << read.second;
    return qvue2e::WholeElement(read.second, "XML_NVM_ISCSI_CFG_BLOCK_V2_OUTPUT");
  }
  static std::string Pnp() {
    return "<PhyPnpId>" + qvu::Base64Encode(reinterpret_cast<const unsigned char*>(kDevice.data()), kDevice.size()) +
           "</PhyPnpId>";
  }
  // The block element with `element` of `part` set to `value`: an address as its dotted numbers,
  // one per byte from the first, any other value as its text.
  static std::string WithElement(const std::string& block, const std::string& part, const std::string& element,
                                 const std::string& value) {
    const std::string address = qvue2e::WholeElement(block.substr(block.find("<" + part + ">")), element);
    if (address.find("<XML_IP_ADDR_OUTPUT>") == std::string::npos)
      return qvue2e::WithElementContent(block, part, element, value);
    std::string inner = address.substr(element.size() + 2, address.size() - 2 * element.size() - 5);
    std::istringstream bytes(value);
    std::string byte;
    for (int i = 0; std::getline(bytes, byte, '.'); ++i)
      inner = qvue2e::WithElementContent(inner, "", "ipv6.addr8_" + std::to_string(i), byte);
    return qvue2e::WithElementContent(block, part, element, inner);
  }
  std::uint64_t SendBlock(const std::string& block) {
    return qvue2e::ServiceApiRequest(cim_, 149, "<?xml version=\"1.0\"?><HxapiSetIscsiCfg_INPUT>" + Pnp() + block +
                                                   "</HxapiSetIscsiCfg_INPUT>")
        .first;
  }

  // Request 150's answer for the FCoE port beside it, as request 151 takes it back.
  static std::string FcoePnp() {
    const std::string device = "5:0:0:vyx2fc_eth4";
    return "<PhyPnpId>" + qvu::Base64Encode(reinterpret_cast<const unsigned char*>(device.data()), device.size()) +
           "</PhyPnpId>";
  }
  std::string RequestFcoeBlock() {
    const auto read = qvue2e::ServiceApiRequest(cim_, 150, "<?xml version=\"1.0\"?><HxapiGetFcoeCfg_INPUT>" + FcoePnp() +
                                                           "</HxapiGetFcoeCfg_INPUT>");
    EXPECT_EQ(read.first, 0u) << read.second;
    return qvue2e::WholeElement(read.second, "XML_NVM_FCB_CFG_BLOCK_OUTPUT");
  }
  std::uint64_t SendFcoeBlock(const std::string& block) {
    return qvue2e::ServiceApiRequest(cim_, 151, "<?xml version=\"1.0\"?><HxapiSetFcoeCfg_INPUT>" + FcoePnp() + block +
                                                   "</HxapiSetFcoeCfg_INPUT>")
        .first;
  }

  // The setting as one road reads it back ("" for a road that does not show it).
  std::string ReadBack(const Setting& s, Road road) {
    const std::string cls = std::string(s.cimClass) == "data" ? kDataClass : kSourceClass;
    switch (road) {
      case kCore: return Field(Record(), s.record);
      case kCim: return s.cimProperty ? Cim(cls, s.cimProperty) : "";
      case kDialogue: {
        if (!s.shown) return "";
        const std::string shown = Shown();
        const std::string label = std::string("\t") + s.shown;
        auto at = shown.find(label + " ");
        if (std::string(s.shown) == "IP Address") at = shown.find(label + " ", shown.find("Primary Target"));
        if (at == std::string::npos) return "<not shown>";
        const auto colon = shown.find(": ", at) + 2;
        return shown.substr(colon, shown.find('\n', colon) - colon);
      }
      default: return "";
    }
  }

  // Writes `v` through `road`; false when the road refused it (its refusal checked).
  bool Write(const Value& v, Road road) {
    const Setting& s = v.setting;
    const std::string cls = std::string(s.cimClass) == "data" ? kDataClass : kSourceClass;
    if (road == kDialogue) {
      const RunResult run = Dialogue(s.prompt, v.value, v.taken ? -1 : s.prompt);
      if (v.taken) {
        EXPECT_EQ(run.exitStatus, 0) << run.output;
        EXPECT_NE(run.output.find("The iSCSI boot configuration was saved."), std::string::npos) << run.output;
        return true;
      }
      EXPECT_EQ(run.exitStatus, 3) << run.output;
      EXPECT_NE(run.output.find(v.reprompt), std::string::npos) << run.output;
      EXPECT_NE(run.output.find("Input ended before an answer was given"), std::string::npos) << run.output;
      return false;
    }
    if (road == kRequest) {
      const std::uint64_t answer = SendBlock(WithElement(RequestBlock(), s.part, s.element, v.value));
      EXPECT_EQ(answer, v.taken ? 0u : 2042u);
      return answer == 0;
    }
    if (road == kCore) {
      const RunResult run = CoreCall({"21", kPort, "-"}, WithField(Record(), s.record, v.value));
      if (v.taken) {
        EXPECT_EQ(run.exitStatus, 0) << run.output;
        return true;
      }
      EXPECT_EQ(run.exitStatus, 1) << run.output;
      EXPECT_NE(run.output.find("error.additional="), std::string::npos) << run.output;
      EXPECT_NE(run.output.find(": " + v.bound), std::string::npos) << run.output;
      return false;
    }
    const std::string property = s.cimProperty ? s.cimProperty : "ChapSecret";
    const std::string answer = Modify(cls, Property(property, s.cimType, v.value));
    if (v.taken) {
      EXPECT_TRUE(Succeeded(answer)) << answer;
      return true;
    }
    EXPECT_NE(answer.find("<ERROR CODE=\"" + v.cimCode + "\" DESCRIPTION=\""), std::string::npos) << answer;
    EXPECT_NE(answer.find(": " + (v.cimBound.empty() ? v.bound : v.cimBound)), std::string::npos) << answer;
    return false;
  }

  qvue2e::WorkDir dir_;
  qvue2e::QvucliRun how_;
  std::unique_ptr<qvue2e::PrivateHost> host_;
  cimclient::Client cim_;
};

// Every value through every road that carries it: refused with the block unchanged, or stored as
// given and read back on the two other roads (a secret, which no read but op 20's shows, in the
// block itself).
[[maybe_unused]] const bool kDrivesEveryValueThroughEveryRoad =
    qvue2e::DrivesRequests("IscsiBootDomain.EveryValueThroughEveryRoad", {149});
TEST_F(IscsiBootDomain, EveryValueThroughEveryRoad) {
  for (const Value& v : kValues) {
    for (Road road : {kDialogue, kCore, kCim, kRequest}) {
      if (!(v.roads & road)) continue;
      SCOPED_TRACE(std::string(v.setting.record) + "=\"" + v.value + "\" through " +
                   (road == kDialogue ? "the dialogue" : road == kCore ? "op 21" : road == kCim ? "CIM" : "request 149"));
      const std::string before = Block();
      if (!Write(v, road)) {
        EXPECT_EQ(Block(), before) << "a refused value changed the block";
        continue;
      }
      // An empty secret over CIM keeps the stored one; everywhere else the value is what is read.
      for (Road reader : {kDialogue, kCore, kCim}) {
        if (reader == road) continue;
        const std::string shown = ReadBack(v.setting, reader);
        if (!shown.empty() || reader == kCore) {
          EXPECT_EQ(shown, v.value) << "read back through road " << reader;
        }
      }
      if (v.setting.blockText) {
        EXPECT_EQ(BlockText(v.setting.blockText), v.value);
      }
    }
  }
}

// IPMode, which only CIM carries: a value that names no mode of the block is refused; a change
// whose kept addresses are of the old kind is refused, one with addresses of the new kind taken
// (the DNS servers not given become none, a target not connected loses its old-kind address);
// and the way back to IPv4 is open the same way.
TEST_F(IscsiBootDomain, IpModeOnlyAsTheBlockEncodesIt) {
  const std::string original = Block();
  // 1, the mode of the small layout, is the block's own refusal; 3 and 7 name no mode of any
  // layout, and are refused by the mode's declaration before the block is read.
  for (const std::string mode : {"1", "3", "7"}) {
    SCOPED_TRACE(mode);
    const std::string refused = Modify(kDataClass, Property("IPMode", "uint16", mode));
    const std::string why = mode == "1" ? "IPMode: give 0 (IPv4 addresses) or 2 (IPv6 addresses), not 1"
                                        : "IPMode: the property is a uint16, one of 0, 1, 2; the value given (" + mode +
                                              ") is outside it";
    EXPECT_NE(refused.find(why), std::string::npos) << refused;
    EXPECT_EQ(Block(), original);
  }
  EXPECT_TRUE(Succeeded(Modify(kDataClass, Property("IPMode", "uint16", "0"))));  // as it is
  // Kept IPv4 addresses do not fit IPv6 mode; nor does a connected target at an IPv4 address.
  std::string refused = Modify(kDataClass, Property("IPMode", "uint16", "2"));
  EXPECT_NE(refused.find("IPAddress: give an IPv6 address, not \"192.168.50.45\""), std::string::npos) << refused;
  const std::string v6Addresses = Property("IPMode", "uint16", "2") + Property("IPAddress", "string", "fd00:50::45") +
                                  Property("IPSubnetMask", "string", "ffff:ffff:ffff:ffff::") +
                                  Property("IPGateway", "string", "fd00:50::1");
  refused = Modify(kDataClass, v6Addresses);
  EXPECT_NE(refused.find("Target 1 Address: IPMode changes the block's addresses to IPv6"), std::string::npos) << refused;
  EXPECT_EQ(Block(), original);

  ASSERT_TRUE(Succeeded(Modify(kSourceClass, Property("Enabled", "boolean", "false"))));
  ASSERT_TRUE(Succeeded(Modify(kDataClass, v6Addresses)));
  EXPECT_EQ(Cim(kDataClass, "IPMode"), "2");
  EXPECT_EQ(Cim(kDataClass, "IPAddress"), "fd00:50::45");
  EXPECT_EQ(Cim(kDataClass, "IPDNS1"), "::");  // was 192.168.50.2: none in the new mode
  EXPECT_EQ(Cim(kSourceClass, "Address"), "");
  EXPECT_EQ(Field(Record(), "IPAddress"), "N/A");
  EXPECT_NE(Shown().find("Initiator IP Address              : N/A\n"), std::string::npos);

  // Back to IPv4 with IPv4 addresses given; then the target gets its address and is connected.
  refused = Modify(kDataClass, Property("IPMode", "uint16", "0"));
  EXPECT_NE(refused.find("IPAddress: give four decimal numbers from 0 to 255 joined by dots, not \"fd00:50::45\""),
            std::string::npos) << refused;
  ASSERT_TRUE(Succeeded(Modify(kDataClass, Property("IPMode", "uint16", "0") +
                                               Property("IPAddress", "string", "192.168.50.45") +
                                               Property("IPSubnetMask", "string", "255.255.255.0") +
                                               Property("IPGateway", "string", "192.168.50.1"))));
  ASSERT_TRUE(Succeeded(Modify(kSourceClass, Property("Enabled", "boolean", "true") +
                                                 Property("Address", "string", "192.168.50.10"))));
  EXPECT_EQ(Cim(kDataClass, "IPMode"), "0");
  EXPECT_EQ(Cim(kDataClass, "IPDNS1"), "0.0.0.0");
  const std::string record = Record();
  EXPECT_EQ(Field(record, "IPAddress"), "192.168.50.45");
  EXPECT_EQ(Field(record, "IPAddress_Primary"), "192.168.50.10");
  EXPECT_NE(Shown().find("Subnet Mask                       : 255.255.255.0\n"), std::string::npos);

  // The first port's block, in IPv6 mode as the host has it, goes back to IPv4 the same way.
  const std::string device = "5:0:0:vyx2i_eth4";
  for (unsigned t = 0; t < 2; ++t)
    ASSERT_TRUE(Succeeded(Modify(kSourceClass, Property("Enabled", "boolean", "false"), {},
                                 "ISCSIBootSourceSetting:" + device + "_" + std::to_string(t))));
  const std::string back = Modify(kDataClass, Property("IPMode", "uint16", "0") +
                                                  Property("IPAddress", "string", "192.168.50.41") +
                                                  Property("IPSubnetMask", "string", "255.255.255.0") +
                                                  Property("IPGateway", "string", "192.168.50.1"),
                                  {}, "ISCSIBootSettingData:" + device);
  EXPECT_TRUE(Succeeded(back)) << back;
  const std::string first = CoreCall({"20", "02:A7:C3:5A:31:11"}).output;
  EXPECT_EQ(Field(first, "IPAddress"), "192.168.50.41") << first;
  EXPECT_EQ(Field(first, "SubnetMask"), "255.255.255.0") << first;
  EXPECT_EQ(qvue2e::CimColumn(cim_, kDataClass, "IPDNS2").at("ISCSIBootSettingData:" + device), "0.0.0.0");
}

// Request 149 changes the IP mode by the block's IPv6 flag: the bytes of an address it leaves as
// they were are the old mode's address kept, which the new mode refuses as every other road does
// (the initiator's address, mask and gateway, a connected target's address), so the block never
// reads IPv4 bytes as an IPv6 address; given anew in the new kind, the change is taken, the DNS
// servers and the disconnected target it leaves become none, as over CIM.
[[maybe_unused]] const bool kDrivesRequestBlockChangesTheIpModeAsEveryRoadDoes =
    qvue2e::DrivesRequests("IscsiBootDomain.RequestBlockChangesTheIpModeAsEveryRoadDoes", {149});
TEST_F(IscsiBootDomain, RequestBlockChangesTheIpModeAsEveryRoadDoes) {
  const std::string original = Block();
  const std::string v4 = RequestBlock();
  const auto flags = [](const std::string& block) {
    const auto at = block.find("<ctrl_flags>") + 12;
    return std::stoul(block.substr(at, block.find('<', at) - at));
  };
  const auto withFlags = [&](const std::string& block, unsigned long value) {
    return WithElement(block, "gen", "ctrl_flags", std::to_string(value));
  };
  const unsigned long v6Flags = flags(v4) | 0x100;
  EXPECT_EQ(SendBlock(withFlags(v4, v6Flags)), 2042u);  // every IPv4 address kept
  EXPECT_EQ(Block(), original);
  EXPECT_EQ(Cim(kDataClass, "IPMode"), "0");
  // IPv6 initiator addresses, the connected target still at its IPv4 address.
  const auto v6 = [&](std::string block) {
    for (const auto& [element, bytes] : std::vector<std::pair<std::string, std::string>>{
             {"ip_addr", "253.0.0.80.0.0.0.0.0.0.0.0.0.0.0.69"}, {"subnet_mask", "255.255.255.255.255.255.255.255"},
             {"gateway", "253.0.0.80.0.0.0.0.0.0.0.0.0.0.0.1"}})
      block = WithElement(block, "initiator", element, bytes);
    return withFlags(block, v6Flags);
  };
  EXPECT_EQ(SendBlock(v6(v4)), 2042u);
  EXPECT_EQ(Block(), original);
  // Disconnected, the target loses its old address; the DNS servers become none.
  const std::string disconnected = WithElement(v6(v4), "target1", "ctrl_flags", "0");
  ASSERT_EQ(SendBlock(disconnected), 0u);
  EXPECT_EQ(Cim(kDataClass, "IPMode"), "2");
  EXPECT_EQ(Cim(kDataClass, "IPAddress"), "fd00:50::45");
  EXPECT_EQ(Cim(kDataClass, "IPSubnetMask"), "ffff:ffff:ffff:ffff::");
  EXPECT_EQ(Cim(kDataClass, "IPDNS1"), "::");
  EXPECT_EQ(Cim(kSourceClass, "Address"), "");
  // And back to IPv4 the same way: the IPv6 addresses kept are refused.
  const std::string back = withFlags(RequestBlock(), flags(v4));
  EXPECT_EQ(SendBlock(back), 2042u);
  EXPECT_EQ(Cim(kDataClass, "IPMode"), "2");
  std::string given = back;
  for (const auto& [element, bytes] : std::vector<std::pair<std::string, std::string>>{
           {"ip_addr", "192.168.50.45.0.0.0.0.0.0.0.0.0.0.0.0"}, {"subnet_mask", "255.255.255.0.0.0.0.0"},
           {"gateway", "192.168.50.1.0.0.0.0.0.0.0.0.0.0.0.0"}})
    given = WithElement(given, "initiator", element, bytes);
  ASSERT_EQ(SendBlock(given), 0u);
  EXPECT_EQ(Cim(kDataClass, "IPMode"), "0");
  EXPECT_EQ(Cim(kDataClass, "IPAddress"), "192.168.50.45");
  EXPECT_EQ(Cim(kDataClass, "IPDNS1"), "0.0.0.0");
}

// What the block holds is never the reason a modify is refused: a CHAP id of 100 characters
// stored through op 21 stays readable, and a modify that sends another property (with a
// property list or without) is taken; so is one over a block whose stored numbers and secret lie
// beyond the domain, which keeps them.
[[maybe_unused]] const bool kDrivesASettingNotSentIsNotRefusedForWhatTheBlockHolds =
    qvue2e::DrivesRequests("IscsiBootDomain.ASettingNotSentIsNotRefusedForWhatTheBlockHolds", {149, 151});
TEST_F(IscsiBootDomain, ASettingNotSentIsNotRefusedForWhatTheBlockHolds) {
  const std::string longId(100, 'i');
  ASSERT_EQ(CoreCall({"21", kPort, "-"}, WithField(Record(), "InitiatorCHAPName", longId)).exitStatus, 0);
  EXPECT_EQ(Cim(kDataClass, "ChapID"), longId);
  const std::string sent = Modify(kDataClass, Property("LinkUpDelay", "uint8", "7"), {"LinkUpDelay"});
  EXPECT_TRUE(Succeeded(sent)) << sent;
  EXPECT_TRUE(Succeeded(Modify(kDataClass, Property("LinkUpDelay", "uint8", "8"))));
  EXPECT_EQ(Cim(kDataClass, "LinkUpDelay"), "8");
  EXPECT_EQ(Cim(kDataClass, "ChapID"), longId);

  // A block written before these bounds held: link-up delay 200, retry count 90, secret "ab", a
  // subnet mask whose one bits do not run from the left.
  std::string b = Block();
  auto* bytes = reinterpret_cast<uint8_t*>(b.data());
  bootlayout::ReverseBootWords(bytes, b.size());
  bytes[41] = 200;
  bytes[42] = 90;
  std::memcpy(bytes + kIscsiV2.chapSecret.at, "ab", 3);
  const uint8_t gappedMask[4] = {255, 0, 255, 0};
  std::memcpy(bytes + kIscsiV2.addresses[1], gappedMask, 4);
  bootlayout::ReverseBootWords(bytes, b.size());
  bootlayout::SealBootBlock(bytes, b.size());
  const fs::path file = host_->root / "var/lib/hxsim/images/kv2-10g.iscsi.1";
  std::ofstream(file, std::ios::binary | std::ios::trunc) << b;
  ASSERT_EQ(Field(Record(), "LinkUpDelay"), "200");
  EXPECT_TRUE(Succeeded(Modify(kDataClass, Property("DHCPVendorID", "string", "KestrunBoot10G-2"))));
  EXPECT_TRUE(Succeeded(Modify(kSourceClass, Property("TCPPort", "uint16", "3261"))));
  const std::string listed = Modify(kDataClass, Property("LinkUpDelay", "uint8", "200"), {"LinkUpDelay"});
  EXPECT_TRUE(Succeeded(listed)) << listed;
  std::string record = Record();
  EXPECT_EQ(Field(record, "LinkUpDelay"), "200");
  EXPECT_EQ(Field(record, "LUNRetryCount"), "90");
  EXPECT_EQ(Field(record, "InitiatorSecret"), "ab");
  EXPECT_EQ(Field(record, "SubnetMask"), "255.0.255.0");
  EXPECT_EQ(Field(record, "DHCPVendorID"), "KestrunBoot10G-2");
  EXPECT_EQ(Field(record, "Port_Primary"), "3261");
  // Op 21 and request 149 save a change over the values the user never touched, which stay.
  const RunResult saved = CoreCall({"21", kPort, "-"}, WithField(record, "DHCPVendorID", "KestrunBoot10G-3"));
  EXPECT_EQ(saved.exitStatus, 0) << saved.output;
  EXPECT_EQ(SendBlock(WithElement(RequestBlock(), "gen", "dhcp_vendor_id", "KestrunBoot10G-4")), 0u);
  record = Record();
  EXPECT_EQ(Field(record, "DHCPVendorID"), "KestrunBoot10G-4");
  EXPECT_EQ(Field(record, "SubnetMask"), "255.0.255.0");
  EXPECT_EQ(Field(record, "LinkUpDelay"), "200");
  EXPECT_EQ(Field(record, "InitiatorSecret"), "ab");
  // A mask given anew is held to the domain on each of them, the refusal naming the setting.
  const std::string mask = Modify(kDataClass, Property("IPSubnetMask", "string", "255.0.254.0"));
  EXPECT_NE(mask.find("IPSubnetMask: the one bits of a subnet mask run contiguous from the left"), std::string::npos) << mask;
  EXPECT_EQ(CoreCall({"21", kPort, "-"}, WithField(record, "SubnetMask", "255.0.254.0")).exitStatus, 1);
  EXPECT_EQ(SendBlock(WithElement(RequestBlock(), "initiator", "subnet_mask", "255.0.254.0")), 2042u);
  EXPECT_EQ(Field(Record(), "SubnetMask"), "255.0.255.0");
  // Sent again, the stored value is held to the domain like any other.
  const std::string again = Modify(kDataClass, Property("LinkUpDelay", "uint8", "201"));
  EXPECT_NE(again.find("LinkUpDelay: give a whole number from 0 to 99, not 201"), std::string::npos) << again;
  EXPECT_EQ(CoreCall({"21", kPort, "-"}, WithField(record, "LUNRetryCount", "91")).exitStatus, 1);
  EXPECT_EQ(SendBlock(WithElement(RequestBlock(), "gen", "link_up_delay", "201")), 2042u);
  EXPECT_EQ(SendBlock(WithElement(RequestBlock(), "gen", "lun_busy_retry_count", "91")), 2042u);
  // A value that is no number, or a held field given twice, is a malformed document, held or not.
  EXPECT_EQ(SendBlock(WithElement(RequestBlock(), "gen", "link_up_delay", "200x")), 2042u);
  const std::string block = RequestBlock();
  const std::string delay = "<link_up_delay>200</link_up_delay>";
  ASSERT_NE(block.find(delay), std::string::npos) << block;
  EXPECT_EQ(SendBlock(std::string(block).insert(block.find(delay), delay)), 2042u);
  record = Record();
  EXPECT_EQ(Field(record, "LinkUpDelay"), "200");
  EXPECT_EQ(Field(record, "LUNRetryCount"), "90");

  // The FCoE block alike: a retry count of 90 and a discovery time-out of 20 stored beyond
  // their bounds (60, 8) go back through request 151 and CIM; a value changed is judged.
  const std::string fcoeClass = "QARN_FCoEBootSettingData", fcoeId = "FCOEBootSettingData:5:0:0:vyx2fc_eth4";
  const fs::path fcoeFile = host_->root / "var/lib/hxsim/images/kv2-10g.fcoe.0";
  std::string f = fs::exists(fcoeFile) ? ReadAll(fcoeFile)
                                       : ReadAll(fs::path(QVU_SOURCE_DIR) / "sim/hosts/default/images/kv2-10g.fcoe.boot");
  auto* fb = reinterpret_cast<uint8_t*>(f.data());
  bootlayout::ReverseBootWords(fb, f.size());
  fb[9] = 90;   // lun_busy_retry_count
  fb[10] = 20;  // fabric_discovery_timeout
  bootlayout::ReverseBootWords(fb, f.size() - 4);  // the check word is made afresh
  bootlayout::SealBootBlock(fb, f.size());
  fs::create_directories(fcoeFile.parent_path());
  std::ofstream(fcoeFile, std::ios::binary | std::ios::trunc) << f;
  const auto fcoe = [&](const std::string& property) { return qvue2e::CimColumn(cim_, fcoeClass, property).at(fcoeId); };
  const std::string heldFcoe = RequestFcoeBlock();
  ASSERT_NE(heldFcoe.find("<lun_busy_retry_count>90<"), std::string::npos) << heldFcoe;
  ASSERT_NE(heldFcoe.find("<fabric_discovery_timeout>20<"), std::string::npos) << heldFcoe;
  EXPECT_EQ(SendFcoeBlock(WithElement(RequestFcoeBlock(), "gen", "link_up_delay", "17")), 0u);
  EXPECT_EQ(fcoe("LinkUpDelay"), "17");
  const std::string fcoeModified = Modify(fcoeClass, Property("LinkUpDelay", "uint8", "18"), {"LinkUpDelay"}, fcoeId);
  EXPECT_TRUE(Succeeded(fcoeModified)) << fcoeModified;
  EXPECT_EQ(fcoe("LinkUpDelay"), "18");
  EXPECT_EQ(SendFcoeBlock(WithElement(RequestFcoeBlock(), "gen", "lun_busy_retry_count", "91")), 2042u);
  EXPECT_EQ(SendFcoeBlock(WithElement(RequestFcoeBlock(), "gen", "fabric_discovery_timeout", "21")), 2042u);
  EXPECT_EQ(SendFcoeBlock(WithElement(RequestFcoeBlock(), "gen", "lun_busy_retry_count", "x90")), 2042u);
  const std::string fcoeAgain = Modify(fcoeClass, Property("LUNBusyRetryCount", "uint8", "91"), {}, fcoeId);
  EXPECT_FALSE(Succeeded(fcoeAgain)) << fcoeAgain;
  EXPECT_EQ(fcoe("LUNBusyRetryCount"), "90");
  EXPECT_EQ(fcoe("FabricDiscoveryTimeout"), "20");
  EXPECT_EQ(fcoe("LinkUpDelay"), "18");
}

// What a read gives back goes back unchanged on every road: CHAP on, with secrets of 8
// characters another tool stored (outside the 12 to 16 CHAP takes now), op 20's record is taken by
// op 21 as read (also as qvucore-call prints it, its secrets masked), request 148's block by
// request 149, and a modify of another setting over CIM; the secrets stay as they were. A secret
// given anew is still held to the domain.
[[maybe_unused]] const bool kDrivesAReadWrittenBackUnchangedIsTaken =
    qvue2e::DrivesRequests("IscsiBootDomain.AReadWrittenBackUnchangedIsTaken", {149});
TEST_F(IscsiBootDomain, AReadWrittenBackUnchangedIsTaken) {
  std::string b = Block();
  auto* bytes = reinterpret_cast<uint8_t*>(b.data());
  bootlayout::ReverseBootWords(bytes, b.size());
  bytes[4] |= 1;  // CHAP authentication
  const std::size_t target = kIscsiV2.targets[0];
  std::memcpy(bytes + kIscsiV2.chapId.at, "old-init", 9);
  std::memcpy(bytes + kIscsiV2.chapSecret.at, "8charsec", 9);
  std::memcpy(bytes + target + kIscsiV2.target.chapId.at, "old-targ", 9);
  std::memcpy(bytes + target + kIscsiV2.target.chapSecret.at, "8chartgt", 9);
  bootlayout::ReverseBootWords(bytes, b.size());
  bootlayout::SealBootBlock(bytes, b.size());
  const fs::path file = host_->root / "var/lib/hxsim/images/kv2-10g.iscsi.1";
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << b;
  const std::string record = Record();
  ASSERT_EQ(Field(record, "CHAP"), "Enabled") << record;
  ASSERT_EQ(Field(record, "InitiatorSecret"), "8charsec") << record;
  ASSERT_EQ(Field(record, "TargetSecret_Primary"), "8chartgt") << record;

  const RunResult asRead = CoreCall({"21", kPort, "-"}, record);
  EXPECT_EQ(asRead.exitStatus, 0) << asRead.output;
  // The record as qvucore-call prints it by default, its secrets masked, given back as it is.
  const std::string coreCall = std::string(QVU_BINARY_DIR) + "/bin/qvucore-call";
  std::string masked = qvue2e::RunProgram(dir_, how_, {coreCall, "20", kPort}).output;
  masked.erase(masked.find("result="));
  ASSERT_EQ(Field(masked, "InitiatorSecret"), "********") << masked;
  qvue2e::QvucliRun back = how_;
  back.input = masked;
  const RunResult maskedBack = qvue2e::RunProgram(dir_, back, {coreCall, "21", kPort, "-"});
  EXPECT_EQ(maskedBack.exitStatus, 0) << maskedBack.output;
  EXPECT_EQ(Field(Record(), "InitiatorSecret"), "8charsec");
  const RunResult changed = CoreCall({"21", kPort, "-"}, WithField(record, "DHCPVendorID", "KestrunBoot10G-5"));
  EXPECT_EQ(changed.exitStatus, 0) << changed.output;
  EXPECT_EQ(SendBlock(RequestBlock()), 0u);
  EXPECT_EQ(SendBlock(WithElement(RequestBlock(), "gen", "dhcp_vendor_id", "KestrunBoot10G-6")), 0u);
  const std::string modified = Modify(kDataClass, Property("DHCPVendorID", "string", "KestrunBoot10G-7"));
  EXPECT_TRUE(Succeeded(modified)) << modified;
  const std::string after = Record();
  EXPECT_EQ(Field(after, "DHCPVendorID"), "KestrunBoot10G-7");
  EXPECT_EQ(Field(after, "InitiatorSecret"), "8charsec");
  EXPECT_EQ(Field(after, "TargetSecret_Primary"), "8chartgt");
  EXPECT_EQ(BlockText(kIscsiV2.chapSecret.at), "8charsec");
  // Given anew, a secret of that length is refused on each road.
  EXPECT_EQ(CoreCall({"21", kPort, "-"}, WithField(after, "InitiatorSecret", "8charnew")).exitStatus, 1);
  EXPECT_EQ(SendBlock(WithElement(RequestBlock(), "initiator", "chap_password", "8charnew")), 2042u);
  EXPECT_EQ(BlockText(kIscsiV2.chapSecret.at), "8charsec");
}

// The adapter refusing a boot block is told as the library's refusal, with its reason, on both
// boot writers alike (request 149 as request 151), through op 21, the boot dialogues and the
// requests themselves: never as a port another change holds, nor as nothing changed.
TEST_F(IscsiBootDomain, ALibraryRefusalOfABootWriteIsToldAsARefusal) {
  host_->server.reset();
  how_.host = qvue2e::WithScript(how_.host, dir_.path() / "refusing-host",
                                 "<answer call=\"HxapiSetIscsiCfg\" times=\"9\" code=\"12\"/>"
                                 "<answer call=\"HxapiSetFcoeCfg\" times=\"9\" code=\"12\"/>");
  host_->server = std::make_unique<qvue2e::CimServer>(how_.host, how_.cimSocket);
  ASSERT_TRUE(host_->server->ready()) << host_->server->log();
  cim_.Disconnect();
  cim_.ConnectLocal(how_.cimSocket);
  const std::string before = Block();
  const std::string refused = "the management library refused it (the image could not be read or written).";
  const RunResult core = CoreCall({"21", kPort, "-"}, Record());
  EXPECT_EQ(core.exitStatus, 1) << core.output;
  EXPECT_NE(core.output.find("error.code=0x1008\n"), std::string::npos) << core.output;
  EXPECT_NE(core.output.find("ServiceAPI request HxapiSetIscsiCfg (149) answered 2 with code 12: " + refused),
            std::string::npos)
      << core.output;
  const RunResult dialogue = Dialogue(-1, "");
  const RunResult fcoe = [&] {
    qvue2e::QvucliRun how = how_;
    how.input = "y\nn\n3\n7\n6\n50:2A:7D:20:3B:A0:12:34\n1\ny\nn\n";
    return qvue2e::RunQvucli(dir_, how, {"-fcoe", "20:00:02:A7:C3:5A:31:12", "-setbootconfig"});
  }();
  for (const RunResult* run : {&dialogue, &fcoe}) {
    EXPECT_EQ(run->exitStatus, 3) << run->output;
    EXPECT_NE(run->output.find("Message: The CIM provider could not carry out the request."), std::string::npos)
        << run->output;
    EXPECT_NE(run->output.find("answered 2 with code 12: " + refused), std::string::npos) << run->output;
  }
  for (const RunResult* run : {&core, &dialogue, &fcoe}) {
    EXPECT_EQ(run->output.find("The port is busy"), std::string::npos) << run->output;
    EXPECT_EQ(run->output.find("nothing was changed"), std::string::npos) << run->output;
  }
  EXPECT_EQ(SendBlock(RequestBlock()), 12u);
  EXPECT_EQ(SendFcoeBlock(RequestFcoeBlock()), 12u);
  EXPECT_EQ(Block(), before);
}

// With a PropertyList only the properties it names are modified: one outside it, whatever the
// instance carries, is neither written nor refused, in every setting class the provider serves
// (names match whatever their case); without a list every property sent is modified.
TEST_F(IscsiBootDomain, APropertyOutsideThePropertyListIsNeitherWrittenNorRefused) {
  const std::string before = Record();
  std::string answer = Modify(kDataClass, Property("LinkUpDelay", "uint8", "7") + Property("LUNBusyRetryCount", "uint8", "61"),
                              {"LinkUpDelay"});
  EXPECT_TRUE(Succeeded(answer)) << answer;
  answer = Modify(kDataClass, Property("LinkUpDelay", "uint8", "8") + Property("LUNBusyRetryCount", "uint8", "5"),
                  {"linkupdelay"});
  EXPECT_TRUE(Succeeded(answer)) << answer;
  answer = Modify(kSourceClass, Property("LUN", "uint16", "3") + Property("TCPPort", "uint32", "0"), {"LUN"});
  EXPECT_TRUE(Succeeded(answer)) << answer;
  std::string record = Record();
  EXPECT_EQ(Field(record, "LinkUpDelay"), "8");
  EXPECT_EQ(Field(record, "LUNRetryCount"), Field(before, "LUNRetryCount"));
  EXPECT_EQ(Field(record, "BootLun_Primary"), "3");
  EXPECT_EQ(Field(record, "Port_Primary"), Field(before, "Port_Primary"));
  EXPECT_EQ(Cim(kDataClass, "LUNBusyRetryCount"), Field(before, "LUNRetryCount"));

  // The FCoE boot setting data: a world wide name of 3 bytes outside the list.
  const std::string fcoeClass = "QARN_FCoEBootSettingData", fcoeId = "FCOEBootSettingData:5:0:0:vyx2fc_eth4";
  const std::string wwnn = qvue2e::CimColumn(cim_, fcoeClass, "WWNN").at(fcoeId);
  answer = Modify(fcoeClass,
                  Property("LinkUpDelay", "uint8", "6") +
                      "<PROPERTY.ARRAY NAME=\"WWNN\" TYPE=\"uint8\"><VALUE.ARRAY><VALUE>1</VALUE><VALUE>2</VALUE>"
                      "<VALUE>3</VALUE></VALUE.ARRAY></PROPERTY.ARRAY>",
                  {"LinkUpDelay"}, fcoeId);
  EXPECT_TRUE(Succeeded(answer)) << answer;
  EXPECT_EQ(qvue2e::CimColumn(cim_, fcoeClass, "LinkUpDelay").at(fcoeId), "6");
  EXPECT_EQ(qvue2e::CimColumn(cim_, fcoeClass, "WWNN").at(fcoeId), wwnn);

  // Without a list, every property sent is modified, and a value beyond the domain refused.
  answer = Modify(kDataClass, Property("LinkUpDelay", "uint8", "9") + Property("LUNBusyRetryCount", "uint8", "61"));
  EXPECT_NE(answer.find("LUNBusyRetryCount: give a whole number from 0 to 60, not 61"), std::string::npos) << answer;
  EXPECT_EQ(Field(Record(), "LinkUpDelay"), "8");
  ASSERT_TRUE(Succeeded(Modify(kDataClass, Property("LinkUpDelay", "uint8", "9") + Property("LUNBusyRetryCount", "uint8", "5"))));
  record = Record();
  EXPECT_EQ(Field(record, "LinkUpDelay"), "9");
  EXPECT_EQ(Field(record, "LUNRetryCount"), "5");
}

}  // namespace iscsi_boot_domain
