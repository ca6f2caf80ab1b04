// The failover (secondary) device of the first 10 Gbit/s port's iSCSI and FCoE boot blocks on a
// private copy of the default host, through its cimserver, on every road that writes it: CIM
// ModifyInstance of both boot setting data classes (raw CIM-XML), core op 21 (qvucore-call, the
// road of the boot dialogue and Java) for the iSCSI block, and the ServiceAPI block writes 149
// and 151. One table of devices: the port's own function, its other functions, a device the host
// does not have, and functions of other ports (of this adapter and of another). Each is taken
// and read back alike on every road (GetInstance, request 148/150, op 20), or refused naming the
// setting with the working device left as it was, byte for byte, as another road reads it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "platform/cimclient/cim_client.h"
#include "src/common/bootblock/iscsi_boot_layout.h"
#include "src/common/text/base64.h"
#include "tests/e2e/cim_view.h"
#include "tests/e2e/domain_roads.h"
#include "tests/e2e/e2e_harness.h"
#include "tests/support/cim_xml_post.h"

namespace failover_device {
namespace {

using qvue2e::RunResult;

enum Road : unsigned { kCim = 1, kCore = 2, kRequest = 4 };

// The block whose failover device is written: its device, the class and key CIM shows it under,
// the port id op 20/21 take (iSCSI only) and the block requests.
struct Block {
  const char* kind;  // "iSCSI" or "FCoE"
  std::string device, cimClass, instanceId, corePort;
  std::uint16_t read, write;
  const char *readRoot, *writeRoot, *blockElement;
  unsigned roads;
};

const Block kIscsi{"iSCSI", "5:0:0:vyx2i_eth4", "QARN_iSCSIBootSettingData", "ISCSIBootSettingData:5:0:0:vyx2i_eth4",
                   "02:A7:C3:5A:31:11", 148, 149, "HxapiGetIscsiCfg", "HxapiSetIscsiCfg",
                   "XML_NVM_ISCSI_CFG_BLOCK_V2_OUTPUT", kCim | kCore | kRequest};
const Block kFcoe{"FCoE", "5:0:0:vyx2fc_eth4", "QARN_FCoEBootSettingData", "FCOEBootSettingData:5:0:0:vyx2fc_eth4",
                  "", 150, 151, "HxapiGetFcoeCfg", "HxapiSetFcoeCfg", "XML_NVM_FCB_CFG_BLOCK_OUTPUT",
                  kCim | kRequest};

// A device as each road names it: CIM by its id, the block and op 21 by its MAC.
struct Device {
  const Block& block;
  const char* what;
  std::string id, mac;  // mac as "02:A7:...", upper case
  bool taken;
};

const Device kDevices[] = {
    {kIscsi, "the port's own iSCSI function", "5:0:0:vyx2i_eth4", "02:A7:C3:5A:31:11", false},
    {kIscsi, "the port's FCoE function", "5:0:0:vyx2fc_eth4", "02:A7:C3:5A:31:12", false},
    {kIscsi, "the port's NIC function", "5:0:0:vyx2nd", "02:A7:C3:5A:31:10", false},
    {kIscsi, "a device the host does not have", "5:0:7:vyx2i_eth9", "AA:BB:CC:DD:EE:FF", false},
    {kIscsi, "the other port's FCoE function", "5:0:1:vyx2fc_eth5", "02:A7:C3:5A:31:16", false},
    {kIscsi, "the other port's iSCSI function", "5:0:1:vyx2i_eth5", "02:A7:C3:5A:31:15", true},
    {kIscsi, "an iSCSI function of another adapter", "3:0:1:vyx2i", "02:A7:C3:20:16:13", true},
    {kFcoe, "the port's own FCoE function", "5:0:0:vyx2fc_eth4", "02:A7:C3:5A:31:12", false},
    {kFcoe, "the port's iSCSI function", "5:0:0:vyx2i_eth4", "02:A7:C3:5A:31:11", false},
    {kFcoe, "the port's NIC function", "5:0:0:vyx2nd", "02:A7:C3:5A:31:10", false},
    {kFcoe, "a device the host does not have", "5:0:7:vyx2fc_eth9", "AA:BB:CC:DD:EE:FF", false},
    {kFcoe, "the other port's iSCSI function", "5:0:1:vyx2i_eth5", "02:A7:C3:5A:31:15", false},
    {kFcoe, "the other port's FCoE function", "5:0:1:vyx2fc_eth5", "02:A7:C3:5A:31:16", true},
};

// The device a block names while a refused row is sent, which it keeps.
const Device& Working(const Block& b) { return &b == &kIscsi ? kDevices[5] : kDevices[12]; }

std::string Dashed(std::string mac) {
  for (char& c : mac)
    if (c == ':') c = '-';
  return mac;
}

std::string Unescaped(std::string text) {
  for (const auto& [entity, c] : {std::pair{"&quot;", "\""}, {"&apos;", "'"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}})
    for (std::size_t at; (at = text.find(entity)) != std::string::npos;) text.replace(at, std::strlen(entity), c);
  return text;
}

class FailoverDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = std::make_unique<qvue2e::PrivateHost>(dir_, "default");
    ASSERT_TRUE(host_->server->ready()) << host_->server->log();
    cim_.ConnectLocal(host_->run.cimSocket);
  }

  static std::string Pnp(const Block& b) {
    return "<PhyPnpId>" + qvu::Base64Encode(reinterpret_cast<const unsigned char*>(b.device.data()), b.device.size()) +
           "</PhyPnpId>";
  }
  // Request 148/150's answer for the block, whole, and its block element.
  std::string ReadAnswer(const Block& b) {
    const auto read = qvue2e::ServiceApiRequest(
        cim_, b.read, "<?xml version=\"1.0\"?><" + std::string(b.readRoot) + "_INPUT>" + Pnp(b) + "</" + b.readRoot + "_INPUT>");
    EXPECT_EQ(read.first, 0u) << read.second;
    return read.second;
  }
  std::string BlockElement(const Block& b) { return qvue2e::WholeElement(ReadAnswer(b), b.blockElement); }
  // The failover device as the block requests show it: "none", or its MAC.
  std::string RequestShows(const Block& b) {
    const std::string part = qvue2e::WholeElement(BlockElement(b), "secondary_device");
    std::smatch m;
    if (!std::regex_search(part, m, std::regex("<ctrl_flags>([0-9]+)</ctrl_flags>")) || !(std::stoul(m[1]) & 1))
      return "none";
    std::string mac;
    for (int i = 0; i < 6; ++i) {
      std::regex_search(part, m, std::regex("<mac_address_" + std::to_string(i) + ">([0-9]+)<"));
      char byte[4];
      std::snprintf(byte, sizeof byte, "%02X", static_cast<unsigned>(std::stoul(m[1])));
      mac += (i ? ":" : "") + std::string(byte);
    }
    return mac;
  }
  std::uint64_t SendBlock(const Block& b, const Device& d) {
    std::string block = BlockElement(b);
    const std::string part = qvue2e::WholeElement(block, "secondary_device");
    std::smatch m;
    std::regex_search(part, m, std::regex("<ctrl_flags>([0-9]+)</ctrl_flags>"));
    std::string named = qvue2e::WithElementContent(part, "", "ctrl_flags", std::to_string(std::stoul(m[1]) | 1));
    for (int i = 0; i < 6; ++i)
      named = qvue2e::WithElementContent(named, "", "mac_address_" + std::to_string(i),
                                         std::to_string(std::stoul(d.mac.substr(3 * i, 2), nullptr, 16)));
    block.replace(block.find(part), part.size(), named);
    return qvue2e::ServiceApiRequest(cim_, b.write, "<?xml version=\"1.0\"?><" + std::string(b.writeRoot) + "_INPUT>" +
                                                        Pnp(b) + block + "</" + b.writeRoot + "_INPUT>")
        .first;
  }

  RunResult CoreCall(const std::vector<std::string>& args, const std::string& input = "") {
    std::vector<std::string> argv = {std::string(QVU_BINARY_DIR) + "/bin/qvucore-call", "-show-secrets"};
    argv.insert(argv.end(), args.begin(), args.end());
    qvue2e::QvucliRun how = host_->run;
    how.input = input;
    return qvue2e::RunProgram(dir_, how, argv);
  }
  std::string Record(const Block& b) {
    std::string record = CoreCall({"20", b.corePort}).output;
    const auto end = record.find("result=");
    return end == std::string::npos ? record : record.erase(end);
  }
  static std::string Field(const std::string& record, const std::string& field) {
    std::smatch m;
    return std::regex_search(record, m, std::regex("(^|\n)" + field + "=([^\n]*)")) ? std::string(m[2]) : "<absent>";
  }
  static std::string WithField(std::string record, const std::string& field, const std::string& value) {
    const auto at = record.rfind(field + "=", 0) == 0 ? 0 : record.find("\n" + field + "=") + 1;
    record.replace(at, record.find('\n', at) - at, field + "=" + value);
    return record;
  }
  // The failover device as op 20 shows it: "none", or its MAC with colons.
  std::string CoreShows(const Block& b) {
    const std::string record = Record(b);
    if (Field(record, "MPIO_Enabled") != "Enabled") return "none";
    std::string mac = Field(record, "Secondary_MAC");
    for (char& c : mac)
      if (c == '-') c = ':';
    return mac;
  }
  // The failover device as GetInstance shows it: its id, or "missing".
  std::string CimShows(const Block& b) { return qvue2e::CimColumn(cim_, b.cimClass, "SecondaryDevice").at(b.instanceId); }

  std::string Modify(const Block& b, const std::string& id) {
    return Unescaped(qvutest::ModifyInstanceXml(host_->run.cimSocket, b.cimClass, b.instanceId,
                                                qvutest::CimProperty("SecondaryDevice", "string", id)));
  }
  static bool Succeeded(const std::string& answer) {
    return answer.find("200 OK") != std::string::npos && answer.find("<ERROR") == std::string::npos;
  }

  // Writes the device through the road; false when the road refused it (its refusal checked).
  bool Write(const Device& d, Road road) {
    const Block& b = d.block;
    if (road == kRequest) {
      const std::uint64_t answer = SendBlock(b, d);
      EXPECT_EQ(answer, d.taken ? 0u : 2042u);
      return answer == 0;
    }
    if (road == kCore) {
      const RunResult run =
          CoreCall({"21", b.corePort, "-"},
                   WithField(WithField(Record(b), "MPIO_Enabled", "Enabled"), "Secondary_MAC", Dashed(d.mac)));
      if (d.taken) {
        EXPECT_EQ(run.exitStatus, 0) << run.output;
        return run.exitStatus == 0;
      }
      EXPECT_EQ(run.exitStatus, 1) << run.output;
      EXPECT_NE(run.output.find("An iSCSI boot setting is not valid; the boot configuration was not changed."),
                std::string::npos) << run.output;
      EXPECT_NE(run.output.find("Secondary device MAC address: give the MAC address of an iSCSI function on another "
                                "port of this host"),
                std::string::npos) << run.output;
      return false;
    }
    const std::string answer = Modify(b, d.id);
    if (d.taken) {
      EXPECT_TRUE(Succeeded(answer)) << answer;
      return Succeeded(answer);
    }
    EXPECT_NE(answer.find("<ERROR CODE=\"4\" DESCRIPTION=\"SecondaryDevice: give the device id of an " +
                          std::string(b.kind) + " function on another port of this host"),
              std::string::npos) << answer;
    return false;
  }

  // Every road's reading of the block's failover device: CIM's id and the MAC the others show.
  void ExpectShownEverywhere(const Block& b, const std::string& id, const std::string& mac) {
    EXPECT_EQ(CimShows(b), id) << "GetInstance";
    EXPECT_EQ(RequestShows(b), mac) << "request " << b.read;
    if (b.roads & kCore) {
      EXPECT_EQ(CoreShows(b), mac) << "op 20";
    }
  }

  qvue2e::WorkDir dir_;
  std::unique_ptr<qvue2e::PrivateHost> host_;
  cimclient::Client cim_;
};

// Every device through every road of its block: refused with the working device left as it was
// (the block's answer byte for byte, every road's reading), or taken from a block that names none
// and read back alike on every road.
[[maybe_unused]] const bool kDrivesEveryDeviceThroughEveryRoad =
    qvue2e::DrivesRequests("FailoverDevice.EveryDeviceThroughEveryRoad", {149, 151});
TEST_F(FailoverDevice, EveryDeviceThroughEveryRoad) {
  for (const Device& d : kDevices) {
    const Block& b = d.block;
    for (Road road : {kCim, kCore, kRequest}) {
      if (!(b.roads & road)) continue;
      SCOPED_TRACE(std::string(b.kind) + " block, " + d.what + " (" + d.id + ", " + d.mac + ") through " +
                   (road == kCim ? "CIM" : road == kCore ? "op 21" : "request " + std::to_string(b.write)));
      if (!d.taken) {
        const Device& working = Working(b);
        ASSERT_TRUE(Succeeded(Modify(b, working.id)));
        const std::string before = ReadAnswer(b);
        EXPECT_FALSE(Write(d, road));
        EXPECT_EQ(ReadAnswer(b), before) << "a refused device changed the block";
        ExpectShownEverywhere(b, working.id, working.mac);
        continue;
      }
      ASSERT_TRUE(Succeeded(Modify(b, "")));
      ExpectShownEverywhere(b, "missing", "none");
      ASSERT_TRUE(Write(d, road));
      ExpectShownEverywhere(b, d.id, d.mac);
    }
  }
}


// A device the block names already is never the reason a write is refused: a block that names its
// own port's function (as one written before the domain held may) takes a change of another
// setting on every road, CIM's without SecondaryDevice, op 21's and request 149's with the
// device as read, and keeps it; named anew, the same device is refused.
[[maybe_unused]] const bool kDrivesADeviceTheBlockNamesAlreadyIsNotJudged =
    qvue2e::DrivesRequests("FailoverDevice.ADeviceTheBlockNamesAlreadyIsNotJudged", {149});
TEST_F(FailoverDevice, ADeviceTheBlockNamesAlreadyIsNotJudged) {
  const Block& b = kIscsi;
  const Device& own = kDevices[0];
  ASSERT_TRUE(Succeeded(Modify(b, Working(b).id)));  // the library keeps the block in its written copy from now
  std::string block = qvue2e::IscsiBootBlock(host_->root);
  auto* bytes = reinterpret_cast<std::uint8_t*>(block.data());
  bootlayout::ReverseBootWords(bytes, block.size());
  bytes[128] |= 1;
  for (int i = 0; i < 6; ++i) bytes[130 + i] = static_cast<std::uint8_t>(std::stoul(own.mac.substr(3 * i, 2), nullptr, 16));
  bootlayout::ReverseBootWords(bytes, block.size());
  bootlayout::SealBootBlock(bytes, block.size());
  std::ofstream(qvue2e::WrittenIscsiBootBlock(host_->root), std::ios::binary | std::ios::trunc) << block;
  ASSERT_EQ(CoreShows(b), own.mac);

  EXPECT_TRUE(Succeeded(qvutest::ModifyInstanceXml(host_->run.cimSocket, b.cimClass, b.instanceId,
                                                   qvutest::CimProperty("LinkUpDelay", "uint8", "7"))));
  const RunResult saved = CoreCall({"21", b.corePort, "-"}, WithField(Record(b), "LinkUpDelay", "8"));
  EXPECT_EQ(saved.exitStatus, 0) << saved.output;
  const std::string sent = qvue2e::WithElementContent(BlockElement(b), "gen", "link_up_delay", "9");
  EXPECT_EQ(qvue2e::ServiceApiRequest(cim_, b.write, "<?xml version=\"1.0\"?><HxapiSetIscsiCfg_INPUT>" + Pnp(b) + sent +
                                                         "</HxapiSetIscsiCfg_INPUT>")
                .first,
            0u);
  const std::string record = Record(b);
  EXPECT_EQ(Field(record, "LinkUpDelay"), "9");
  EXPECT_EQ(CoreShows(b), own.mac);
  EXPECT_EQ(RequestShows(b), own.mac);

  ASSERT_TRUE(Succeeded(Modify(b, "")));
  for (Road road : {kCim, kCore, kRequest}) EXPECT_FALSE(Write(own, road));
  ExpectShownEverywhere(b, "missing", "none");
}

}  // namespace
}  // namespace failover_device
