// One domain per setting, on every road: the same values go through every road that writes a
// setting (the core's operations through qvucore-call, as the Java bridge and qvucli's -import
// send them; qvucli's commands; the ServiceAPI requests through the server's QARN_APIService;
// the CIM methods), and each is either refused with nothing written, or stored as given and read
// back on two other roads. One table per setting group.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/cimclient/cim_client.h"
#include "platform/cimxml/cim_xml_encode.h"
#include "src/common/text/base64.h"
#include "tests/e2e/cim_view.h"
#include "tests/e2e/domain_roads.h"
#include "tests/e2e/e2e_harness.h"
#include "tests/support/cim_xml_post.h"

namespace setting_domains {
namespace {

namespace fs = std::filesystem;

const std::string& kNs = qvue2e::kCimNamespace;
const std::string kMac = "02:A7:C3:5A:31:11";  // port 1 of the 10 Gbit/s adapter, on eth4
const std::string kDevice = "5:0:0:vyx2i_eth4";
const std::string kIfaceFile = "var/lib/iscsi/ifaces/vyx2i.02:a7:c3:5a:31:11_0";

enum Outcome { kTaken, kRefused };

using qvue2e::ReadAll;

// The value of `key` in an open-iscsi record ("key = value" lines); "<none>" when it has none.
std::string RecordKey(const std::string& record, const std::string& key) {
  std::smatch m;
  if (std::regex_search(record, m, std::regex("(^|\n)" + key + " = ([^\n]*)"))) return m[2];
  return "<none>";
}

// FIELD=VALUE lines of a core call's output.
std::map<std::string, std::string> Fields(const std::string& output) {
  std::map<std::string, std::string> fields;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);)
    if (const auto eq = line.find('='); eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
  return fields;
}

std::string Element(const std::string& doc, const std::string& name) {
  std::smatch m;
  return std::regex_search(doc, m, std::regex("<" + name + ">([^<]*)</" + name + ">")) ? std::string(m[1]) : "";
}

// A record request's pair: `get` answers the record element `record` of `device`, which `set`
// takes back as `name`_INPUT.
struct RecordRequest {
  std::uint16_t get, set;
  std::string getName, name, device, record;
};

class SettingDomains : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!qvue2e::CanIsolate()) GTEST_SKIP() << "needs the right to create mount namespaces";
    host_ = std::make_unique<qvue2e::PrivateHost>(dir_, "default", simBin_);
    ASSERT_TRUE(host_->server->ready()) << host_->server->log();
    client_.ConnectLocal(host_->run.cimSocket);
  }

  qvue2e::RunResult CoreCall(std::vector<std::string> args, const std::string& input = "") {
    qvue2e::QvucliRun how = host_->run;
    how.input = input;
    args.insert(args.begin(), std::string(QVU_BINARY_DIR) + "/bin/qvucore-call");
    return qvue2e::RunProgram(dir_, how, args);
  }
  qvue2e::RunResult Qvucli(const std::vector<std::string>& args) { return qvue2e::RunQvucli(dir_, host_->run, args); }

  // -import of the port's TCP/IP settings (operation 2's) with one element of them given `v`.
  bool ImportTcpIp(const std::string& element, const std::string& v) {
    const std::map<std::string, std::string> port = PortInfo();
    const qvue2e::RunResult run =
        Import("<CNA><Initiator_Login><Initiator_Name value=\"iqn.1994-05.com.redhat:qvu-sim-01\"/></Initiator_Login>\n"
               " <Adapter slot=\"3\"><Port name=\"Port 1\">\n"
               "  <TCP_IP_Setting><Dhcp_Enabled value=\"No\"/><IP_Address value=\"" + port.at("IPAddress") + "\"/>\n"
               "   <Subnet_Mask value=\"" + port.at("SubnetMask") + "\"/><Default_Gateway value=\"" +
               port.at("Gateway") + "\"/>\n   <" + element + " value=\"" + v + "\"/></TCP_IP_Setting>\n"
               " </Port></Adapter>\n</CNA>\n");
    lastImportOutput_ = run.output;
    return run.exitStatus == 0;
  }

  // qvucli -import of `document` as the settings file.
  qvue2e::RunResult Import(const std::string& document) {
    const fs::path settings = dir_.path() / "cnadiscovery.xml";
    std::ofstream(settings) << document;
    chmod(settings.c_str(), 0600);
    return Qvucli({"-import"});
  }

  // A ServiceAPI request through the server, as the core sends it: the method's answer and the
  // response document.
  std::pair<std::uint64_t, std::string> Request(std::uint16_t number, const std::string& document) {
    return qvue2e::ServiceApiRequest(client_, number, document);
  }
  static std::string Doc(const std::string& root, const std::string& body) {
    return "<?xml version=\"1.0\"?><" + root + ">" + body + "</" + root + ">";
  }
  static std::string Pnp(const std::string& device = kDevice) { return "<PhyPnpId>" + Base64(device) + "</PhyPnpId>"; }
  static std::string Base64(const std::string& text) {
    return qvu::Base64Encode(reinterpret_cast<const unsigned char*>(text.data()), text.size());
  }

  std::string ReadRecord(const RecordRequest& r) {
    const auto read = Request(r.get, Doc(r.getName + "_INPUT", Pnp(r.device)));
    EXPECT_EQ(read.first, 0u) << read.second;
    return qvue2e::WholeElement(read.second, r.record);
  }
  std::uint64_t WriteRecord(const RecordRequest& r, const std::string& record) {
    return Request(r.set, Doc(r.name + "_INPUT", Pnp(r.device) + record)).first;
  }
  // The record as `get` answers it, `element` of `part` holding `inner`, written back by `set`.
  std::uint64_t WriteRecordElement(const RecordRequest& r, const std::string& part, const std::string& element,
                                   const std::string& inner) {
    const std::string record = ReadRecord(r);
    EXPECT_NE(record.find("<" + element + ">"), std::string::npos) << part << "." << element << " in " << record;
    return WriteRecord(r, qvue2e::WithElementContent(record, part, element, inner));
  }
  // Waits for a CIM job's end: its JobState, 7 (completed) or 10 (exception), or the last seen.
  std::string JobEnd(const std::string& job) {
    std::string state;
    for (int tries = 0; tries < 600 && state != "7" && state != "10"; ++tries) {
      state = qvue2e::CimColumn(client_, "CIM_ConcreteJob", "JobState")[job];
      if (state != "7" && state != "10") std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return state;
  }

  // Request 199 from request 198's answer, the port's first iface with `element` set to `value`
  // (and the others given) and marked changed. Taken when the request and that iface answer 0.
  bool Request199(const std::map<std::string, std::string>& elements) {
    const auto written = Request199Answer(elements);
    return written.first == 0 && written.second.find("<iFaceReturnCode>0</iFaceReturnCode>") != std::string::npos &&
           std::regex_search(written.second, std::regex("<iFaceReturnCode>[1-9]")) == false;
  }
  // The same request's answer and response; `elements` may name the iface (iFaceFileName) and
  // mark it new (ModifiedState 2) rather than changed.
  std::pair<std::uint64_t, std::string> Request199Answer(const std::map<std::string, std::string>& elements) {
    const auto read = Request(198, Doc("HxapiGetISCSIConfigExInfo_INPUT", Pnp()));
    EXPECT_EQ(read.first, 0u) << read.second;
    std::string config = read.second.substr(read.second.find("<ISCSICfgExInfo_OUTPUT>"));
    config = config.substr(0, config.find("</ISCSICfgExInfo_OUTPUT>") + std::string("</ISCSICfgExInfo_OUTPUT>").size());
    // The named iface where the port has it, the port's first one otherwise (renamed when named).
    const auto named = elements.find("iFaceFileName");
    const size_t own = named == elements.end() ? std::string::npos
                                               : config.find("<iFaceFileName>" + named->second + "</iFaceFileName>");
    const size_t at = config.rfind("<IFACE_INFO>", own == std::string::npos ? config.find("<IFACE_INFO>") : own),
                 end = config.find("</IFACE_INFO>", at);
    std::string iface = config.substr(at, end - at);
    EXPECT_NE(iface.find(own == std::string::npos ? "vyx2i.02:a7:c3:5a:31:11_0" : named->second), std::string::npos)
        << config;
    std::map<std::string, std::string> all = elements;
    all.emplace("ModifiedState", "1");
    for (const auto& [name, value] : all) {
      const std::regex element("<" + name + ">[^<]*</" + name + ">|<" + name + "/>");
      EXPECT_TRUE(std::regex_search(iface, element)) << name << " in " << iface;
      iface = std::regex_replace(iface, element, "<" + name + ">" + value + "</" + name + ">");
    }
    config.replace(at, end - at, iface);
    return Request(199, Doc("HxapiSetISCSIConfigExInfo_INPUT", Pnp() + config));
  }

  // Request 199's code for `iface` (each iface of the port has one), "none" when it has none.
  std::string Request199Code(const std::map<std::string, std::string>& elements, const std::string& iface) {
    const auto answer = Request199Answer(elements);
    EXPECT_EQ(answer.first, 0u) << answer.second;
    std::smatch code;
    EXPECT_TRUE(std::regex_search(answer.second, code,
                                  std::regex("<iFaceFileName>" + iface + "</iFaceFileName><iFaceReturnCode>([0-9]+)</iFaceReturnCode>")))
        << answer.second;
    return code.empty() ? std::string("none") : std::string(code[1]);
  }

  // Operation 3 with the port's own values (operation 2's), `changed` laid over them.
  bool Op3(const std::map<std::string, std::string>& changed) {
    const qvue2e::RunResult read = CoreCall({"2", kMac});
    EXPECT_EQ(read.exitStatus, 0) << read.output;
    std::map<std::string, std::string> fields;
    const std::map<std::string, std::string> port = Fields(read.output);
    for (const char* kept : {"DHCPEnabled", "IPAddress", "SubnetMask", "Gateway", "VlanEnabled", "VlanID",
                             "VlanPriority", "MaxFrameSize", "DHCPEnabledIpv6", "StaticIpv6", "StaticPrefixlen",
                             "GatewayIpv6"})
      if (port.count(kept)) fields[kept] = port.at(kept);
    for (const auto& [name, value] : changed) fields[name] = value;
    std::string input;
    for (const auto& [name, value] : fields) input += name + "=" + value + "\n";
    const qvue2e::RunResult run = CoreCall({"3", kMac, "-"}, input);
    lastCoreOutput_ = run.output;
    return run.exitStatus == 0;
  }

  // -modifytcpip -static with the port's own values, one word changed (word 5 VLAN, 6 address,
  // 7 mask).
  bool ModifyTcpIp(int word, const std::string& value) {
    const std::map<std::string, std::string> port = Fields(CoreCall({"2", kMac}).output);
    std::vector<std::string> args = {"-iscsi", kMac, "-modifytcpip", "-static", port.at("VlanID"), port.at("IPAddress"),
                                     port.at("SubnetMask"), port.at("Gateway")};
    if (args[4] == "0") args[4] = "1";  // the command always puts the port on a VLAN
    if (args[7].empty()) args[7] = "0.0.0.0";  // no gateway
    args[static_cast<size_t>(word - 1)] = value;
    return Qvucli(args).exitStatus == 0;
  }

  // CIM SetGeneralConfiguration of the port's first iface with properties set, followed to the
  // job's end. Taken when the job completed.
  bool SetGeneralConfiguration(const std::map<std::string, cim::Value>& properties,
                               const std::string& ifaceName = "vyx2i.02:a7:c3:5a:31:11_0") {
    const cim::Value device = qvue2e::CimReference("QARN_PortController", "DeviceID", kDevice);
    std::vector<cim::ParamValue> out;
    std::map<std::string, cim::Value> got;
    const auto call = [&](const std::string& method, const std::vector<cim::ParamValue>& in) {
      out.clear();
      const cim::Value ret =
          client_.InvokeMethod(kNs, qvue2e::CimService(client_, "QARN_iSCSIConfigurationService"), method, in, out);
      got.clear();
      for (const cim::ParamValue& p : out) got[p.name] = p.value;
      return ret.isNull || ret.elements.empty() ? ~0ull : ret.elements[0].u;
    };
    EXPECT_EQ(call("GetGeneralConfiguration", {{"iSCSIDevice", device}}), 0u);
    cim::Instance wanted = *got.at("CurrentConfiguration").elements.at(0).inst;
    for (cim::Property& p : wanted.properties) {
      if (p.name != "iSCSIFileInfo") continue;
      for (cim::Scalar& element : p.value.elements) {
        cim::Instance& iface = *element.inst;
        bool first = false;
        for (const cim::Property& q : iface.properties)
          if (q.name == "iFaceFileName" && qvue2e::CimText(q.value) == ifaceName) first = true;
        if (!first) continue;
        std::map<std::string, cim::Value> all = properties;
        all["ModifiedState"] = cim::Value::FromUnsigned(cim::Type::Uint32, 1);
        for (cim::Property& q : iface.properties)
          if (all.count(q.name)) q.value = all.at(q.name);
      }
    }
    cim::Value options = cim::Value::FromUnsigned(cim::Type::Uint16, 1);
    options.isArray = true;
    std::uint64_t started = 0;
    try {
      started = call("SetGeneralConfiguration", {{"iSCSIDevice", device},
                                                 {"ConfigToBeApplied", cim::Value::FromInstance(wanted)},
                                                 {"Options", options}});
    } catch (const cim::Error& e) {
      // A text outside its embedded class's declaration (an address of another form, a name past
      // its length) is refused by name before the method runs.
      EXPECT_EQ(e.code(), cim::kErrInvalidParameter) << e.what();
      EXPECT_EQ(std::string(e.what()).find("ConfigToBeApplied: the property "), 0u) << e.what();
      return false;
    }
    if (started != 4096) return false;
    return JobEnd(qvue2e::CimText(got.at("Job").elements.at(0).ref->keys.at(0).value)) == "7";
  }

  std::string Iface() { return ReadAll(host_->root / kIfaceFile); }
  // Every file of the iface folder with its bytes.
  std::map<std::string, std::string> IfaceFolder() {
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& e : fs::directory_iterator(host_->root / fs::path(kIfaceFile).parent_path()))
      files[e.path().filename().string()] = ReadAll(e.path());
    return files;
  }
  std::map<std::string, std::string> PortInfo() { return Fields(CoreCall({"2", kMac}).output); }
  std::string QvucliPortInfo() { return Qvucli({"-iscsi", kMac, "-portinfo"}).output; }

  qvue2e::WorkDir dir_;
  std::string simBin_;  // the host's programs when not the build's stand-ins (set before SetUp)
  std::unique_ptr<qvue2e::PrivateHost> host_;
  cimclient::Client client_;
  std::string lastCoreOutput_;    // of the last operation 3
  std::string lastImportOutput_;  // of the last -import
};

struct Road {
  std::string name;
  std::function<bool(const std::string& value)> write;
};

// VLAN id, static address and mask of the port's first iface. 0 tags no VLAN where a road can
// say so (the iface request and the CIM configuration); the roads that put the port on a VLAN
// (operation 3 with the VLAN enabled, -modifytcpip) need one of 1 to 4094.
[[maybe_unused]] const bool kDrivesTcpIpAddressesAndVlanKeepOneDomainOnEveryRoad =
    qvue2e::DrivesRequests("SettingDomains.TcpIpAddressesAndVlanKeepOneDomainOnEveryRoad", {199});
TEST_F(SettingDomains, TcpIpAddressesAndVlanKeepOneDomainOnEveryRoad) {
  struct Row {
    std::string value;
    Outcome outcome;
    Outcome taggedOutcome;  // on the roads that enable the VLAN
  };
  const auto number = [](const std::string& v) {
    return cim::Value::FromUnsigned(cim::Type::Uint32, std::stoull(v.empty() ? "0" : v));
  };
  struct Group {
    std::string what;
    std::vector<Road> roads;
    std::vector<Row> rows;
    // The value as the iface file, operation 2 and -portinfo show it.
    std::function<void(const std::string& value)> readBack;
  };
  const std::vector<Group> groups = {
      {"VLAN ID",
       {{"operation 3", [&](const std::string& v) { return Op3({{"VlanEnabled", "Yes"}, {"VlanID", v}}); }},
        {"request 199", [&](const std::string& v) { return Request199({{"VLAN_ID", v}}); }},
        {"-modifytcpip", [&](const std::string& v) { return ModifyTcpIp(5, v); }},
        {"SetGeneralConfiguration", [&](const std::string& v) { return SetGeneralConfiguration({{"VLAN_ID", number(v)}}); }}},
       {{"1", kTaken, kTaken}, {"4094", kTaken, kTaken}, {"4095", kRefused, kRefused}, {"70000", kRefused, kRefused},
        {"0", kTaken, kRefused}},
       [&](const std::string& v) {
         EXPECT_EQ(RecordKey(Iface(), "iface.vlan_id"), v);
         EXPECT_EQ(PortInfo()["VlanID"], v);
         EXPECT_NE(QvucliPortInfo().find("Vlan ID                           : " + v + "\n"), std::string::npos);
       }},
      {"IP address",
       {{"operation 3", [&](const std::string& v) { return Op3({{"DHCPEnabled", "No"}, {"IPAddress", v}}); }},
        {"request 199", [&](const std::string& v) { return Request199({{"IPCategory", "2"}, {"IPv4Address", v}}); }},
        {"-modifytcpip", [&](const std::string& v) { return ModifyTcpIp(6, v); }},
        {"SetGeneralConfiguration",
         [&](const std::string& v) {
           return SetGeneralConfiguration({{"IPCategory", cim::Value::FromUnsigned(cim::Type::Uint32, 2)},
                                           {"IPv4Address", cim::Value::FromString(v)}});
         }}},
       {{"192.168.50.44", kTaken, kTaken}, {"0.0.0.0", kRefused, kRefused}, {"192.168.50.256", kRefused, kRefused},
        {"fd00::44", kRefused, kRefused},
        // A port's own address is a unicast one: no loopback, broadcast or multicast address.
        {"127.0.0.1", kRefused, kRefused}, {"255.255.255.255", kRefused, kRefused}, {"224.0.0.1", kRefused, kRefused},
        {"169.254.10.44", kTaken, kTaken}},
       [&](const std::string& v) {
         EXPECT_EQ(RecordKey(Iface(), "iface.ipaddress"), v + "/24");
         EXPECT_EQ(PortInfo()["IPAddress"], v);
         EXPECT_NE(QvucliPortInfo().find(": " + v + "\n"), std::string::npos);
       }},
      {"Subnet mask",
       {{"operation 3", [&](const std::string& v) { return Op3({{"DHCPEnabled", "No"}, {"SubnetMask", v}}); }},
        {"request 199", [&](const std::string& v) { return Request199({{"IPCategory", "2"}, {"IPv4SubnetMask", v}}); }},
        {"-modifytcpip", [&](const std::string& v) { return ModifyTcpIp(7, v); }},
        {"SetGeneralConfiguration",
         [&](const std::string& v) {
           return SetGeneralConfiguration({{"IPCategory", cim::Value::FromUnsigned(cim::Type::Uint32, 2)},
                                           {"IPv4SubnetMask", cim::Value::FromString(v)}});
         }}},
       {{"255.255.255.128", kTaken, kTaken}, {"255.255.255.255", kTaken, kTaken}, {"0.0.0.0", kRefused, kRefused},
        {"255.0.255.0", kRefused, kRefused}, {"255.255.255.256", kRefused, kRefused}},
       [&](const std::string& v) {
         const std::string prefix = v == "255.255.255.128" ? "/25" : "/32";
         EXPECT_NE(RecordKey(Iface(), "iface.ipaddress").find(prefix), std::string::npos) << Iface();
         EXPECT_EQ(PortInfo()["SubnetMask"], v);
         EXPECT_NE(QvucliPortInfo().find(": " + v + "\n"), std::string::npos);
       }},
  };
  for (const Group& group : groups) {
    for (const Row& row : group.rows) {
      for (const Road& road : group.roads) {
        SCOPED_TRACE(group.what + " \"" + row.value + "\" through " + road.name);
        const bool tagged = road.name == "operation 3" || road.name == "-modifytcpip";
        const Outcome expected = tagged ? row.taggedOutcome : row.outcome;
        const std::string iface = Iface();
        const std::map<std::string, std::string> port = PortInfo();
        const bool taken = road.write(row.value);
        EXPECT_EQ(taken, expected == kTaken);
        if (expected == kTaken) {
          group.readBack(row.value);
        } else {
          EXPECT_EQ(Iface(), iface);
          EXPECT_EQ(PortInfo(), port);
          // The refusal names the setting, the value and its bound.
          if (road.name == "operation 3") {
            EXPECT_NE(lastCoreOutput_.find("error.additional=" + group.what + " \"" + row.value + "\" is not valid: "),
                      std::string::npos)
                << lastCoreOutput_;
          }
        }
      }
    }
  }
}

// The frame size: from 68 to the largest the interface takes (eth4's driver takes up to 9500),
// 0 being the interface's own. A size the interface refuses fails the change with nothing
// written; every face (the iface, operation 2, -portinfo, the port controller and sysfs) shows the
// same after a refused and after an accepted change. The VLAN priority the iface cannot hold is
// refused rather than passed over.
[[maybe_unused]] const bool kDrivesFrameSizeAndVlanPriorityAreWrittenOrRefusedOnEveryRoad =
    qvue2e::DrivesRequests("SettingDomains.FrameSizeAndVlanPriorityAreWrittenOrRefusedOnEveryRoad", {199});
TEST_F(SettingDomains, FrameSizeAndVlanPriorityAreWrittenOrRefusedOnEveryRoad) {
  const auto l2Mtu = [&] {
    const auto mtus = qvue2e::CimColumn(client_, "QARN_PortController", "Mtu", "DeviceID");
    const auto it = mtus.find("5:0:0:vyx2nd");
    return it == mtus.end() ? std::string("none") : it->second;
  };
  const auto sysfs = [&] {
    std::string mtu = ReadAll(host_->root / "sys/class/net/eth4/mtu");
    return mtu.substr(0, mtu.find('\n'));
  };
  const auto importTcpIp = [&](const std::string& element, const std::string& v) { return ImportTcpIp(element, v); };
  const std::vector<Road> mtuRoads = {
      {"operation 3", [&](const std::string& v) { return Op3({{"MaxFrameSize", v}}); }},
      {"request 199", [&](const std::string& v) { return Request199({{"MTU", v}}); }},
  };
  const struct {
    std::string value;
    Outcome outcome;
  } mtuRows[] = {{"68", kTaken},     {"67", kRefused},    {"9500", kTaken},    {"9501", kRefused}, {"50", kRefused},
                 {"65535", kRefused}, {"65536", kRefused}, {"70000", kRefused}, {"1500", kTaken}, {"x", kRefused}};
  for (const auto& row : mtuRows) {
    for (const Road& road : mtuRoads) {
      SCOPED_TRACE("MTU \"" + row.value + "\" through " + road.name);
      const std::string iface = Iface(), mtu = sysfs(), l2 = l2Mtu();
      const std::map<std::string, std::string> port = PortInfo();
      EXPECT_EQ(road.write(row.value), row.outcome == kTaken);
      const std::string shown = row.outcome == kTaken ? row.value : RecordKey(iface, "iface.mtu");
      EXPECT_EQ(RecordKey(Iface(), "iface.mtu"), shown);
      EXPECT_EQ(PortInfo()["MaxFrameSize"], shown);
      EXPECT_NE(QvucliPortInfo().find(": " + shown + "\n"), std::string::npos);
      if (row.outcome == kTaken) {
        EXPECT_EQ(sysfs(), row.value);
        EXPECT_EQ(l2Mtu(), row.value);
      } else {
        EXPECT_EQ(Iface(), iface);
        EXPECT_EQ(PortInfo(), port);
        EXPECT_EQ(sysfs(), mtu);
        EXPECT_EQ(l2Mtu(), l2);
        if (road.name == "operation 3") {
          // Beyond the domain: its bound; within it but beyond the interface: the interface's refusal.
          const bool interfaceRefuses = row.value == "9501" || row.value == "65535";
          EXPECT_NE(lastCoreOutput_.find(interfaceRefuses
                                             ? "the network interface refused the maximum frame size " + row.value
                                             : "Maximum frame size \"" + row.value +
                                                   "\" is not valid: give 0 (the interface's own) or a whole number "
                                                   "from 68 to 65535."),
                    std::string::npos)
              << lastCoreOutput_;
        }
      }
    }
  }
  // The settings file, once each way (each TCP/IP block waits for the port).
  const std::string before = Iface();
  EXPECT_FALSE(importTcpIp("Max_Frame_Size", "50"));
  EXPECT_EQ(Iface(), before);
  EXPECT_EQ(sysfs(), "1500");
  EXPECT_FALSE(importTcpIp("Vlan_Priority", "5"));
  EXPECT_EQ(Iface(), before);
  // A VLAN priority the iface cannot hold, and the one it does.
  for (const auto& [value, outcome] : std::vector<std::pair<std::string, Outcome>>{
           {"5", kRefused}, {"7", kRefused}, {"8", kRefused}, {"x", kRefused}, {"0", kTaken}}) {
    SCOPED_TRACE("VLAN priority \"" + value + "\" through operation 3");
    const std::string iface = Iface();
    EXPECT_EQ(Op3({{"VlanPriority", value}}), outcome == kTaken);
    EXPECT_EQ(RecordKey(Iface(), "iface.vlan_priority"), "0");
    EXPECT_EQ(PortInfo()["VlanPriority"], "0");
    if (outcome == kRefused) {
      EXPECT_EQ(Iface(), iface);
    }
  }
}

// A frame size the interface refuses (eth4's driver takes up to 9500) refuses the whole change of
// an iface through request 199: a new iface is not left behind holding what was written before
// the frame size, and an existing one keeps its bytes. Every file of the iface folder, the
// interface's MTU and what operation 2 shows stay as they were. The same new iface with a frame
// size the interface takes is made. (The CIM configuration carries no iface MTU, and operation 3
// changes the port's existing iface only.)
[[maybe_unused]] const bool kDrivesIfaceChangeTheInterfaceRefusesLeavesTheIfacesAsTheyWere =
    qvue2e::DrivesRequests("SettingDomains.IfaceChangeTheInterfaceRefusesLeavesTheIfacesAsTheyWere", {199});
TEST_F(SettingDomains, IfaceChangeTheInterfaceRefusesLeavesTheIfacesAsTheyWere) {
  const std::string created = "vyx2i.02:a7:c3:5a:31:11_new";
  // Request 199's answer for the iface it made or changed (each iface of the port has one).
  const auto request199 = [&](const std::string& mtu, bool create) {
    std::map<std::string, std::string> elements = {{"MTU", mtu}};
    if (create) elements["iFaceFileName"] = created, elements["ModifiedState"] = "2";
    return Request199Code(elements, create ? created : "vyx2i.02:a7:c3:5a:31:11_0");
  };
  const auto sysfs = [&] { return ReadAll(host_->root / "sys/class/net/eth4/mtu"); };
  for (const std::string mtu : {"9501", "65535"}) {
    for (const bool create : {true, false}) {
      SCOPED_TRACE(std::string(create ? "a new iface" : "the iface _0") + " with MTU " + mtu);
      const std::map<std::string, std::string> folder = IfaceFolder();
      const std::string interfaceMtu = sysfs();
      const std::map<std::string, std::string> port = PortInfo();
      EXPECT_EQ(request199(mtu, create), "2057");
      EXPECT_EQ(IfaceFolder(), folder);
      EXPECT_EQ(sysfs(), interfaceMtu);
      EXPECT_EQ(PortInfo(), port);
    }
  }
  ASSERT_EQ(request199("9000", true), "0");
  const std::map<std::string, std::string> folder = IfaceFolder();
  ASSERT_EQ(folder.count(created), 1u);
  EXPECT_EQ(RecordKey(folder.at(created), "iface.mtu"), "9000");
  EXPECT_EQ(RecordKey(folder.at(created), "iface.hwaddress"), "02:a7:c3:5a:31:11");
  // A create of a name that exists makes nothing and takes nothing away.
  EXPECT_EQ(request199("9501", true), "2006");
  EXPECT_EQ(IfaceFolder(), folder);
}

// A new iface without an address (IPCategory 0) takes the MTU it is given, on the iface and on
// the interface (eth4 has 9000, takes up to 9500).
TEST_F(SettingDomains, IfaceCreateWithoutAnAddressKeepsItsMtu) {
  const auto sysfs = [&] { return ReadAll(host_->root / "sys/class/net/eth4/mtu"); };
  const std::string bare = "vyx2i.02:a7:c3:5a:31:11_bare";
  EXPECT_EQ(Request199Code({{"iFaceFileName", bare}, {"ModifiedState", "2"}, {"IPCategory", "0"}, {"MTU", "9200"}}, bare),
            "0");
  const std::map<std::string, std::string> made = IfaceFolder();
  ASSERT_EQ(made.count(bare), 1u);
  EXPECT_EQ(RecordKey(made.at(bare), "iface.mtu"), "9200");
  EXPECT_EQ(RecordKey(made.at(bare), "iface.ipaddress"), "<none>");
  EXPECT_EQ(sysfs().substr(0, 5), "9200\n");
}

// The host's programs without ifconfig, as many distributions ship: links to the build's
// stand-ins, all but that one, for the server and every run.
class SettingDomainsWithoutIfconfig : public SettingDomains {
 protected:
  void SetUp() override {
    simBin_ = qvue2e::StandInsWithout(dir_.path() / "sim-bin", {"ifconfig"}).string();
    SettingDomains::SetUp();
  }
};

// Without ifconfig a frame size the interface has already (eth4 runs at 9000) needs no program:
// every road that writes an iface's frame size writes it. Another one is refused as a missing
// ifconfig, never as the interface's refusal, with every iface file and the interface as they
// were (a new iface is not left behind). Each row starts from the iface's own 0, which needs no
// program either. The CIM configuration carries no frame size: its change of an iface runs none.
TEST_F(SettingDomainsWithoutIfconfig, FrameSizeNeedsIfconfigOnlyWhereTheInterfaceChanges) {
  const auto sysfs = [&] {
    std::string mtu = ReadAll(host_->root / "sys/class/net/eth4/mtu");
    return mtu.substr(0, mtu.find('\n'));
  };
  const std::string first = "vyx2i.02:a7:c3:5a:31:11_0";
  ASSERT_EQ(sysfs(), "9000");
  std::string said;  // the road's answer: its output, or request 199's code for the iface
  int made = 0;
  const struct {
    std::string name;
    std::function<bool(const std::string& mtu, std::string& iface)> write;  // sets the iface it wrote
    std::vector<std::string> missingTexts;  // in the answer of a refusal, besides the code
  } roads[] = {
      {"operation 3",
       [&](const std::string& v, std::string& iface) {
         iface = first;
         const bool taken = Op3({{"MaxFrameSize", v}});
         said = lastCoreOutput_;
         return taken;
       },
       {"error.code=0x901C",
        "error.message=The TCP/IP settings could not be applied: a program they need is missing on the host; "
        "nothing was changed.",
        "error.additional=The iface " + first + " was not updated: ifconfig, the program that sets the network "
        "interface's maximum frame size, is missing on this host",
        "error.detail=Program ifconfig, to set the maximum frame size 1500"}},
      {"-import",
       [&](const std::string& v, std::string& iface) {
         iface = first;
         const bool taken = ImportTcpIp("Max_Frame_Size", v);
         said = lastImportOutput_;
         return taken;
       },
       {"ifconfig, the program that sets the network interface's maximum frame size, is missing on this host"}},
      {"request 199",
       [&](const std::string& v, std::string& iface) {
         iface = first;
         said = Request199Code({{"MTU", v}}, iface);
         return said == "0";
       },
       {"2058"}},
      {"request 199, a new iface",
       [&](const std::string& v, std::string& iface) {
         iface = "vyx2i.02:a7:c3:5a:31:11_new" + std::to_string(++made);
         said = Request199Code({{"iFaceFileName", iface}, {"ModifiedState", "2"}, {"MTU", v}}, iface);
         return said == "0";
       },
       {"2058"}},
  };
  for (const auto& road : roads) {
    for (const auto& [mtu, outcome] : std::vector<std::pair<std::string, Outcome>>{{"1500", kRefused}, {"9000", kTaken}}) {
      SCOPED_TRACE("MTU " + mtu + " through " + road.name);
      ASSERT_EQ(Request199Code({{"MTU", "0"}}, first), "0");
      ASSERT_EQ(RecordKey(Iface(), "iface.mtu"), "0");
      const std::map<std::string, std::string> folder = IfaceFolder();
      std::string iface;
      EXPECT_EQ(road.write(mtu, iface), outcome == kTaken) << said;
      EXPECT_EQ(sysfs(), "9000");
      if (outcome == kTaken) {
        ASSERT_EQ(IfaceFolder().count(iface), 1u);
        EXPECT_EQ(RecordKey(IfaceFolder().at(iface), "iface.mtu"), "9000");
        EXPECT_EQ(PortInfo()["MaxFrameSize"], iface == first ? "9000" : "0");
      } else {
        EXPECT_EQ(IfaceFolder(), folder);
        for (const std::string& text : road.missingTexts) EXPECT_NE(said.find(text), std::string::npos) << text << "\n" << said;
        EXPECT_EQ(said.find("refused"), std::string::npos) << said;
      }
    }
  }
  // The CIM configuration's change of an iface (its VLAN) runs no program.
  EXPECT_TRUE(SetGeneralConfiguration({{"VLAN_ID", cim::Value::FromUnsigned(cim::Type::Uint32, 7)}}));
  EXPECT_EQ(RecordKey(Iface(), "iface.vlan_id"), "7");
  EXPECT_EQ(sysfs(), "9000");
}

// The host's programs without iscsiadm, which writes open-iscsi's ifaces.
class SettingDomainsWithoutIscsiadm : public SettingDomains {
 protected:
  void SetUp() override {
    simBin_ = qvue2e::StandInsWithout(dir_.path() / "sim-bin", {"iscsiadm"}).string();
    SettingDomains::SetUp();
  }
};

// An iface change that needs iscsiadm is refused as iscsiadm missing on the provider's roads too:
// request 199's code for the iface, the CIM configuration job's reason. The iface stays as it was.
TEST_F(SettingDomainsWithoutIscsiadm, IfaceChangeTellsIscsiadmMissing) {
  const std::string first = "vyx2i.02:a7:c3:5a:31:11_0";
  const std::map<std::string, std::string> folder = IfaceFolder();
  EXPECT_EQ(Request199Code({{"VLAN_ID", "7"}}, first), "2055");
  EXPECT_EQ(IfaceFolder(), folder);
  EXPECT_FALSE(SetGeneralConfiguration({{"VLAN_ID", cim::Value::FromUnsigned(cim::Type::Uint32, 7)}}));
  // The host's only job is that one.
  const std::map<std::string, std::string> jobs = qvue2e::CimColumn(client_, "CIM_ConcreteJob", "JobStatus");
  ASSERT_EQ(jobs.size(), 1u);
  const std::string status = jobs.begin()->second;
  EXPECT_NE(status.find("The iface " + first + " was not updated: iscsiadm, the program that writes open-iscsi's ifaces, "
                        "is missing on this host."),
            std::string::npos)
      << status;
  EXPECT_EQ(status.find("refused"), std::string::npos) << status;
  EXPECT_EQ(IfaceFolder(), folder);
}

// A static target's portal: a TCP port of 1 to 65535 at an address a target can listen at, on
// the CIM method and the ServiceAPI request alike; the core's portal add refuses the same.
[[maybe_unused]] const bool kDrivesStaticTargetPortalKeepsOneDomainOnEveryRoad =
    qvue2e::DrivesRequests("SettingDomains.StaticTargetPortalKeepsOneDomainOnEveryRoad", {76});
TEST_F(SettingDomains, StaticTargetPortalKeepsOneDomainOnEveryRoad) {
  const auto portal = [](const std::string& address, std::uint64_t port) {
    unsigned a = 0, b = 0, c = 0, d = 0;
    std::sscanf(address.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d);
    const unsigned word = a | b << 8 | c << 16 | d << 24;  // the octets in network order in memory
    std::string v6;
    for (int i = 0; i < 16; ++i) v6 += "<IpV6Address_" + std::to_string(i) + ">0</IpV6Address_" + std::to_string(i) + ">";
    return "<TargetPortals><Portal_OUTPUT><Version>1</Version><IsIpV4>1</IsIpV4><IpV4Address>" + std::to_string(word) +
           "</IpV4Address>" + v6 + "<PortNumber>" + std::to_string(port) + "</PortNumber></Portal_OUTPUT></TargetPortals>";
  };
  const struct {
    std::string address;
    std::uint64_t port;
    Outcome outcome;
  } rows[] = {{"192.168.50.10", 3260, kTaken},    {"192.168.50.10", 1, kTaken},     {"192.168.50.10", 65535, kTaken},
              {"192.168.50.10", 0, kRefused},     {"192.168.50.10", 65536, kRefused}, {"192.168.50.10", 70000, kRefused},
              {"0.0.0.0", 3260, kRefused}};
  int n = 0;
  for (const auto& row : rows) {
    for (const std::string road : {"AddStaticTarget", "request 76"}) {
      const std::string name = "iqn.2001-05.com.example:st" + std::to_string(++n);
      SCOPED_TRACE(row.address + ":" + std::to_string(row.port) + " through " + road);
      const std::string records = qvue2e::IscsiRecords(host_->root);
      bool taken = false;
      if (road == "AddStaticTarget") {
        std::vector<cim::ParamValue> out;
        try {
          const cim::Value ret = client_.InvokeMethod(
              kNs, qvue2e::CimService(client_, "QARN_iSCSIConfigurationService"), "AddStaticTarget",
              {{"TargetName", cim::Value::FromString(name)}, {"TargetAlias", cim::Value::FromString("")},
               {"Address", cim::Value::FromString(row.address)},
               {"Socket", cim::Value::FromUnsigned(cim::Type::Uint32, row.port)}},
              out);
          taken = ret.elements.at(0).u == 0;
          if (!taken) {
            EXPECT_EQ(ret.elements.at(0).u, 4u);  // the class's code for a bad parameter
          }
        } catch (const cim::Error& e) {
          // A port outside the one its declaration gives is refused by name before the method runs.
          EXPECT_EQ(e.code(), cim::kErrInvalidParameter) << e.what();
          EXPECT_EQ(std::string(e.what()).rfind("Socket: give a whole number from 1 to 65535, not ", 0), 0u) << e.what();
        }
      } else {
        const std::string document =
            Doc("AddIScsiStaticTarget_INPUT",
                "<TargetName>" + qvu::Base64Encode(reinterpret_cast<const unsigned char*>(name.data()), name.size()) +
                    "</TargetName>" + portal(row.address, row.port));
        taken = Request(76, document).first == 0;
      }
      EXPECT_EQ(taken, row.outcome == kTaken);
      const std::string node = host_->root.string() + "/etc/iscsi/nodes/" + name;
      if (row.outcome == kTaken) {
        const std::string shown = qvue2e::IscsiRecords(host_->root);
        EXPECT_NE(shown.find("node.conn[0].port = " + std::to_string(row.port) + "\n"), std::string::npos);
        EXPECT_NE(shown.find("node.conn[0].address = " + row.address + "\n"), std::string::npos);
        const qvue2e::RunResult list = Qvucli({"-iscsi", kMac, "-target", "-listall"});
        EXPECT_NE(list.output.find(name), std::string::npos) << list.output;
      } else {
        EXPECT_EQ(qvue2e::IscsiRecords(host_->root), records);
      }
    }
  }
  // The core's portal add refuses the same portals before anything is sent.
  for (const auto& [address, port] : std::vector<std::pair<std::string, std::string>>{
           {"0.0.0.0", "3260"}, {"192.168.50.10", "0"}, {"192.168.50.10", "70000"}}) {
    SCOPED_TRACE(address + ":" + port + " through operation 4");
    const std::string records = qvue2e::IscsiRecords(host_->root);
    const qvue2e::RunResult run = CoreCall({"4", kMac, "IPAddress=" + address, "PortNumber=" + port});
    EXPECT_EQ(run.exitStatus, 1) << run.output;
    EXPECT_NE(run.output.find("error.code=0x900B"), std::string::npos) << run.output;
    EXPECT_EQ(qvue2e::IscsiRecords(host_->root), records);
  }
}

// Initiator names and what every road that names the initiator stores of them (empty: refused).
struct NameRow {
  std::string value, stored;
};
const std::vector<NameRow> kInitiatorNames = {
    {"IQN.2001-05.COM.EXAMPLE:UP", "iqn.2001-05.com.example:up"},
    {"iqn.2001-05.com.example:low", "iqn.2001-05.com.example:low"},
    {"Iqn.2001-05.Com.Example:Mixed", "iqn.2001-05.com.example:mixed"},
    {"", ""},
    {"not-an-iscsi-name", ""},
    {"iqn.2001-05.com.example:a b", ""},
    {"notaname", ""},
    {"iqn.2001-05.com.example:" + std::string(200, 'a'), ""}};  // 224 characters

// The host's initiator name: written in lower case on every road, refused on every road when it
// is no iSCSI name; read back through operation 28 and request 178.
[[maybe_unused]] const bool kDrivesInitiatorNameIsWrittenInLowerCaseOnEveryRoad =
    qvue2e::DrivesRequests("SettingDomains.InitiatorNameIsWrittenInLowerCaseOnEveryRoad", {179});
TEST_F(SettingDomains, InitiatorNameIsWrittenInLowerCaseOnEveryRoad) {
  const std::vector<Road> roads = {
      {"-setinitiator", [&](const std::string& v) { return Qvucli({"-iscsi", "-setinitiator", v}).exitStatus == 0; }},
      {"-import",
       [&](const std::string& v) {
         return Import("<CNA><Initiator_Login><Initiator_Name value=\"" + v + "\"/></Initiator_Login></CNA>\n").exitStatus == 0;
       }},
      {"operation 29", [&](const std::string& v) { return CoreCall({"29", kMac, "InitiatoriScsiName=" + v}).exitStatus == 0; }},
      {"request 179",
       [&](const std::string& v) {
         return Request(179, Doc("SetInitiatorName_INPUT",
                                 "<InitiatorName>" +
                                     qvu::Base64Encode(reinterpret_cast<const unsigned char*>(v.data()), v.size()) +
                                     "</InitiatorName>"))
                    .first == 0;
       }},
  };
  const std::vector<NameRow>& rows = kInitiatorNames;
  const fs::path file = host_->root / "etc/iscsi/initiatorname.iscsi";
  for (const auto& row : rows) {
    for (const Road& road : roads) {
      SCOPED_TRACE("\"" + row.value + "\" through " + road.name);
      // Another name first, so that each road's write shows.
      ASSERT_EQ(CoreCall({"29", kMac, "InitiatoriScsiName=iqn.2026-12.com.example:before"}).exitStatus, 0);
      const std::string before = ReadAll(file);
      const bool taken = road.write(row.value);
      EXPECT_EQ(taken, !row.stored.empty());
      if (row.stored.empty()) {
        EXPECT_EQ(ReadAll(file), before);
        continue;
      }
      EXPECT_NE(ReadAll(file).find("InitiatorName=" + row.stored + "\n"), std::string::npos) << ReadAll(file);
      EXPECT_NE(CoreCall({"28", kMac}).output.find("InitiatoriScsiName=" + row.stored + "\n"), std::string::npos);
      const std::string answer = Request(178, Doc("GetInitiatorName_INPUT", "")).second;
      EXPECT_EQ(Element(answer, "InitiatorName"), row.stored) << answer;
    }
  }
}


// An iface's own initiator name is an iSCSI name as the host's is (the same check as request 179
// and -setinitiator): request 199 and the CIM general configuration refuse what every road
// refuses, with the iface left as it was, and write a name they take in lower case.
[[maybe_unused]] const bool kDrivesIfaceInitiatorNameKeepsTheDomainOfTheHostsName =
    qvue2e::DrivesRequests("SettingDomains.IfaceInitiatorNameKeepsTheDomainOfTheHostsName", {199});
TEST_F(SettingDomains, IfaceInitiatorNameKeepsTheDomainOfTheHostsName) {
  const std::vector<Road> roads = {
      {"request 199", [&](const std::string& v) { return Request199({{"InitiatorName", v}}); }},
      {"SetGeneralConfiguration",
       [&](const std::string& v) { return SetGeneralConfiguration({{"InitiatorName", cim::Value::FromString(v)}}); }},
  };
  for (const NameRow& row : kInitiatorNames) {
    if (row.value.empty()) continue;  // an iface without a name of its own takes the host's
    for (const Road& road : roads) {
      SCOPED_TRACE("\"" + row.value + "\" through " + road.name);
      const std::string before = Iface();
      EXPECT_EQ(road.write(row.value), !row.stored.empty());
      if (row.stored.empty()) {
        EXPECT_EQ(Iface(), before);
      } else {
        EXPECT_EQ(RecordKey(Iface(), "iface.initiatorname"), row.stored);
      }
    }
  }
}

// The driver parameters of the port's L2 function: one domain, the device's own description of
// each setting (JumboPacket 1500-9500 in steps of 500, TxPowerOffset -8 to 8, SpeedDuplex 6 or
// 12), on request 43 and CIM ModifyDriverSettings alike; refused with nothing written, or written
// and read back by request 42.
[[maybe_unused]] const bool kDrivesDriverParametersKeepOneDomainOnEveryRoad =
    qvue2e::DrivesRequests("SettingDomains.DriverParametersKeepOneDomainOnEveryRoad", {43});
TEST_F(SettingDomains, DriverParametersKeepOneDomainOnEveryRoad) {
  const std::string l2 = "5:0:0:vyx2nd";
  const auto shown = [&](const std::string& name) {
    const auto info = Request(42, Doc("HxapiGetQarnNicParamInfo_INPUT", Pnp(l2) + "<ParamName>" + name + "</ParamName>"));
    return Element(info.second, "Value");
  };
  const auto request43 = [&](const std::string& name, const std::string& value) {
    return Request(43, Doc("HxapiSetQarnNicParam2_INPUT",
                           Pnp(l2) + "<ParamName>" + name + "</ParamName><ParamValue>" + value + "</ParamValue>"))
               .first == 0;
  };
  // CIM takes a number's word: a signed value as its two's complement.
  const auto modifyDriverSettings = [&](const std::string& name, const std::string& value) {
    const char* cls = name == "SpeedDuplex" ? "QARN_DriverSettingEnum" : "QARN_DriverSettingInt";
    std::string word = value;
    if (!value.empty() && value[0] == '-') word = std::to_string(static_cast<std::uint32_t>(std::stol(value)));
    std::string setting;
    cimxml::AppendEscaped(setting, std::string("<INSTANCE CLASSNAME=\"") + cls +
                                       "\"><PROPERTY NAME=\"InstanceID\" TYPE=\"string\"><VALUE>" + name +
                                       "</VALUE></PROPERTY><PROPERTY NAME=\"CurrentValue\" TYPE=\"uint32\"><VALUE>" + word +
                                       "</VALUE></PROPERTY></INSTANCE>");
    cim::Value options = cim::Value::FromUnsigned(cim::Type::Uint16, 1);
    options.isArray = true;
    std::vector<cim::ParamValue> out;
    cim::Value ret;
    try {
      ret = client_.InvokeMethod(
          kNs, qvue2e::CimService(client_, "QARN_DriverParamCfgService"), "ModifyDriverSettings",
          {{"Driver", qvue2e::CimReference("CIM_SoftwareIdentity", "InstanceID", "Network Controller Driver vyx2nd " + l2)},
           {"Settings", cim::Value::FromString("<INSTANCE CLASSNAME=\"QARN_DriverParameterSettings\"><PROPERTY.ARRAY "
                                               "NAME=\"DriverSettings\" TYPE=\"string\"><VALUE.ARRAY><VALUE>" + setting +
                                               "</VALUE></VALUE.ARRAY></PROPERTY.ARRAY></INSTANCE>")},
           {"Options", options}},
          out);
    } catch (const cim::Error& e) {
      // A value its type cannot hold is refused by name before the method runs.
      EXPECT_EQ(e.code(), cim::kErrInvalidParameter) << e.what();
      EXPECT_NE(std::string(e.what()).find("CurrentValue"), std::string::npos) << e.what();
      return false;
    }
    if (ret.isNull || ret.elements.empty() || ret.elements[0].u != 4096) return false;
    for (const cim::ParamValue& p : out)
      if (p.name == "Job") return JobEnd(qvue2e::CimText(p.value.elements.at(0).ref->keys.at(0).value)) == "7";
    return false;
  };
  const struct {
    std::string name, value;
    Outcome outcome;
  } rows[] = {{"JumboPacket", "4000", kTaken},      {"JumboPacket", "9500", kTaken},   {"JumboPacket", "70000", kRefused},
              {"JumboPacket", "9600", kRefused},    {"JumboPacket", "4100", kRefused}, {"JumboPacket", "abc", kRefused},
              {"TxPowerOffset", "-8", kTaken},      {"TxPowerOffset", "-99", kRefused}, {"TxPowerOffset", "9", kRefused},
              {"SpeedDuplex", "6", kTaken},         {"SpeedDuplex", "999", kRefused}};
  for (const auto& row : rows) {
    for (const std::string road : {"request 43", "ModifyDriverSettings"}) {
      SCOPED_TRACE(row.name + " \"" + row.value + "\" through " + road);
      const std::string before = shown(row.name);
      const bool taken = road == "request 43" ? request43(row.name, row.value) : modifyDriverSettings(row.name, row.value);
      EXPECT_EQ(taken, row.outcome == kTaken);
      EXPECT_EQ(shown(row.name), row.outcome == kTaken ? row.value : before);
    }
  }
}

const RecordRequest kXrbRecord{175, 176, "HxapiGetXRBParams", "HxapiSetXRBParams", "5:0:0:vyx2nd", "HX_XRB_PARAMS_OUTPUT"};
const RecordRequest kPartitionRecord{180, 181, "HxapiGetNicPartition", "HxapiSetNicPartition", "5:0:0:vyx2nd",
                                     "HxapiNicPartCfg_OUTPUT"};

// The boot agent's settings of the 10 Gbit/s adapter's first port: one domain (bootlayout's XRB
// limits) on request 176 and CIM ModifyInstance of QARN_XRBBootSourceSetting; a refusal names
// the setting and its bound over CIM. A value the port holds beyond its range (another program
// wrote it) blocks no change that leaves it alone, on either road.
[[maybe_unused]] const bool kDrivesBootAgentSettingsKeepOneDomainOnEveryRoad =
    qvue2e::DrivesRequests("SettingDomains.BootAgentSettingsKeepOneDomainOnEveryRoad", {176});
TEST_F(SettingDomains, BootAgentSettingsKeepOneDomainOnEveryRoad) {
  const std::string cls = "QARN_XRBBootSourceSetting", id = "XRBBootSourceSetting:5#0#0";
  const auto shown = [&](const std::string& property) { return qvue2e::CimColumn(client_, cls, property).at(id); };
  const auto modify = [&](const std::string& property, const std::string& value, const std::vector<std::string>& list = {}) {
    return qvutest::ModifyInstanceXml(host_->run.cimSocket, cls, id, qvutest::CimProperty(property, "uint32", value), list);
  };
  const struct {
    std::string field, property, value;
    Outcome outcome;
    std::string bound;
  } rows[] = {{"banner_timeout", "BannerTimeout", "15", kTaken, ""},
              {"banner_timeout", "BannerTimeout", "16", kRefused, "from 0 to 15, not 16"},
              {"vlan_id", "VLANID", "1023", kTaken, ""},
              {"vlan_id", "VLANID", "5000", kRefused, "from 0 to 1023, not 5000"},
              {"link_speed", "LinkSpeed", "6", kTaken, ""},
              {"link_speed", "LinkSpeed", "7", kRefused, "from 0 to 6, not 7"},
              {"boot_prot", "BootProtocol", "6", kRefused, "from 0 to 5, not 6"},
              {"bootstrap", "BootStrapType", "4", kRefused, "from 0 to 3, not 4"},
              {"hot_key", "HotKey", "2", kRefused, "from 0 to 1, not 2"},
              {"retry", "BootRetryCount", "4000000000", kTaken, ""}};
  for (const auto& row : rows) {
    for (const std::string road : {"request 176", "ModifyInstance"}) {
      SCOPED_TRACE(row.field + " \"" + row.value + "\" through " + road);
      const std::string record = ReadRecord(kXrbRecord), before = shown(row.property);
      bool taken = false;
      if (road == "request 176") {
        taken = WriteRecordElement(kXrbRecord, "", row.field, row.value) == 0;
      } else {
        const std::string answer = modify(row.property, row.value);
        taken = answer.find("<ERROR") == std::string::npos;
        if (!taken) {
          EXPECT_NE(answer.find(row.property + ": give a whole number " + row.bound), std::string::npos) << answer;
        }
      }
      EXPECT_EQ(taken, row.outcome == kTaken);
      EXPECT_EQ(shown(row.property), row.outcome == kTaken ? row.value : before);
      if (row.outcome == kRefused) {
        EXPECT_EQ(ReadRecord(kXrbRecord), record);
      }
    }
  }
  // Another program leaves a banner timeout of 16: neither road refuses a change of another
  // setting for it, and the value stays; given anew it is refused like any other.
  ASSERT_EQ(WriteRecordElement(kXrbRecord, "", "banner_timeout", "9"), 0u);
  fs::path stored;
  for (const fs::directory_entry& e : fs::directory_iterator(host_->root / "var/lib/hxsim/settings"))
    if (e.path().filename().string().rfind("HX_XRB_PARAMS.", 0) == 0) stored = e.path();
  ASSERT_FALSE(stored.empty());
  std::string bytes = ReadAll(stored);
  ASSERT_EQ(bytes.size(), 56u);
  bytes[20] = 16;  // banner_timeout, the sixth word
  const fs::path written = stored.string() + ".new";
  std::ofstream(written, std::ios::binary | std::ios::trunc) << bytes;
  fs::rename(written, stored);
  ASSERT_EQ(shown("BannerTimeout"), "16");
  std::string answer = modify("HotKey", "1", {"HotKey"});
  EXPECT_EQ(answer.find("<ERROR"), std::string::npos) << answer;
  answer = modify("HotKey", "0");
  EXPECT_EQ(answer.find("<ERROR"), std::string::npos) << answer;
  EXPECT_EQ(WriteRecordElement(kXrbRecord, "", "vlan_id", "12"), 0u);
  EXPECT_EQ(shown("HotKey"), "0");
  EXPECT_EQ(shown("VLANID"), "12");
  EXPECT_EQ(shown("BannerTimeout"), "16");
  answer = modify("BannerTimeout", "17");
  EXPECT_NE(answer.find("BannerTimeout: give a whole number from 0 to 15, not 17"), std::string::npos) << answer;
}

// The partition functions' largest bandwidth is a share in percent, 0 to 100, on request 181 (the
// one road that writes it): a share beyond it is refused with nothing written, never cut to the
// field's bits.
[[maybe_unused]] const bool kDrivesPartitionBandwidthIsAShareOfTheLink =
    qvue2e::DrivesRequests("SettingDomains.PartitionBandwidthIsAShareOfTheLink", {181});
TEST_F(SettingDomains, PartitionBandwidthIsAShareOfTheLink) {
  for (const auto& [value, outcome] : std::vector<std::pair<std::string, Outcome>>{
           {"100", kTaken}, {"0", kTaken}, {"101", kRefused}, {"150", kRefused}, {"70000", kRefused}, {"25", kTaken}}) {
    SCOPED_TRACE("max_bw " + value);
    const std::string record = ReadRecord(kPartitionRecord);
    EXPECT_EQ(WriteRecordElement(kPartitionRecord, "func_cfg_0", "max_bw", value) == 0, outcome == kTaken);
    const std::string after = ReadRecord(kPartitionRecord);
    if (outcome == kTaken) {
      EXPECT_EQ(Element(after.substr(after.find("<func_cfg_0>")), "max_bw"), value);
    } else {
      EXPECT_EQ(after, record);
    }
  }
}

// A virtual port's world wide names fill their 8 bytes, each a decimal number 0 to 255 (as the
// FCoE boot classes hold a WWN): request 101 refuses a byte beyond one, of another form or
// missing, and makes no port; the same names whole make the port under them.
[[maybe_unused]] const bool kDrivesVirtualPortNamesAreWholeWorldWideNames =
    qvue2e::DrivesRequests("SettingDomains.VirtualPortNamesAreWholeWorldWideNames", {101});
TEST_F(SettingDomains, VirtualPortNamesAreWholeWorldWideNames) {
  const std::string fcoe = "5:0:0:vyx2fc_eth4";
  const auto wwn = [](const std::string& element, const std::vector<std::string>& bytes) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i)
      if (bytes[i] != "absent")
        out += "<" + element + "_" + std::to_string(i) + ">" + bytes[i] + "</" + element + "_" + std::to_string(i) + ">";
    return out;
  };
  const fs::path control = host_->root / "sys/class/fc_host/host6/vport_create";
  const std::vector<std::string> node = {"17", "1", "2", "167", "195", "90", "49", "18"};
  for (const auto& [first, outcome] : std::vector<std::pair<std::string, Outcome>>{
           {"257", kRefused}, {"-1", kRefused}, {"zz", kRefused}, {"0x41", kRefused}, {"absent", kRefused},
           {"33", kTaken}}) {
    SCOPED_TRACE("PortWWN_0 \"" + first + "\"");
    const std::string before = ReadAll(control);
    const auto answer = Request(101, Doc("CreateVirtualPort_INPUT",
                                         "<PnpId>" + Base64(fcoe) + "</PnpId>" + wwn("NodeWWN", node) +
                                             wwn("PortWWN", {first, "1", "2", "167", "195", "90", "49", "19"}) +
                                             "<VirtualPortName>v1</VirtualPortName><VirtualPortTag>t</VirtualPortTag>"));
    EXPECT_EQ(answer.first, outcome == kTaken ? 0u : 2042u) << answer.second;
    if (outcome == kTaken) {
      EXPECT_NE(ReadAll(control).find("210102A7C35A3113:110102A7C35A3112"), std::string::npos) << ReadAll(control);
    } else {
      EXPECT_EQ(ReadAll(control), before);
    }
  }
}

// A field's value is its whole text, on every request that reads one: an element inside a field
// (the text before it, or none, would be taken for the whole) is refused with 2042 and nothing
// written, whatever the request; the same field with its text alone is taken.
[[maybe_unused]] const bool kDrivesAFieldHoldingAnElementIsRefusedOnEveryRequest =
    qvue2e::DrivesRequests("SettingDomains.AFieldHoldingAnElementIsRefusedOnEveryRequest", {43, 149, 151, 176, 179, 181, 199});
TEST_F(SettingDomains, AFieldHoldingAnElementIsRefusedOnEveryRequest) {
  const RecordRequest fcoe{150, 151, "HxapiGetFcoeCfg", "HxapiSetFcoeCfg", "5:0:0:vyx2fc_eth4", "XML_NVM_FCB_CFG_BLOCK_OUTPUT"};
  const RecordRequest iscsi{148, 149, "HxapiGetIscsiCfg", "HxapiSetIscsiCfg", "5:0:1:vyx2i_eth5",
                            "XML_NVM_ISCSI_CFG_BLOCK_V2_OUTPUT"};
  const RecordRequest ifaces{198, 199, "HxapiGetISCSIConfigExInfo", "HxapiSetISCSIConfigExInfo", kDevice,
                             "ISCSICfgExInfo_OUTPUT"};
  const std::string secret = "RmNvZVNlY3JldDAxMjM=";  // "FcoeSecret0123"
  const struct {
    const RecordRequest& request;
    std::string part, element, nested, plain;
  } rows[] = {
      {fcoe, "security", "chap_password", "<x>" + secret + "</x>", secret},
      {fcoe, "security", "chap_password", "RmNvZVNl<x/>Y3JldDAxMjM=", secret},
      {fcoe, "security", "chap_id", "<x>Zm9v</x>", "Zm9v"},
      {fcoe, "initiator", "symbolic_port_name", "<x>Zm9v</x>", "Zm9v"},
      {fcoe, "gen", "link_up_delay", "<x>9</x>", "9"},
      {iscsi, "gen", "link_up_delay", "<x>9</x>", "9"},
      {iscsi, "initiator", "chap_id", "boot<!-- -->name", "bootname"},
      {kXrbRecord, "", "banner_timeout", "<x>9</x>", "9"},
      {kPartitionRecord, "func_cfg_0", "max_bw", "<x>25</x>", "25"},
      {ifaces, "IFACE_INFO", "InitiatorName", "<x>iqn.2001-05.com.example:n</x>", "iqn.2001-05.com.example:n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE("request " + std::to_string(row.request.set) + " " + row.part + "." + row.element + " \"" + row.nested +
                 "\"");
    const std::string record = ReadRecord(row.request);
    std::string nested = qvue2e::WithElementContent(record, row.part, row.element, row.nested);
    if (row.request.set == 199) nested = qvue2e::WithElementContent(nested, "IFACE_INFO", "ModifiedState", "1");
    EXPECT_EQ(WriteRecord(row.request, nested), 2042u);
    EXPECT_EQ(ReadRecord(row.request), record);
    std::string plain = qvue2e::WithElementContent(record, row.part, row.element, row.plain);
    if (row.request.set == 199) plain = qvue2e::WithElementContent(plain, "IFACE_INFO", "ModifiedState", "1");
    EXPECT_EQ(WriteRecord(row.request, plain), 0u);
  }
  // The requests of plain fields.
  const std::string l2 = Pnp("5:0:0:vyx2nd");
  for (const auto& [number, document] : std::vector<std::pair<std::uint16_t, std::string>>{
           {43, Doc("HxapiSetQarnNicParam2_INPUT", l2 + "<ParamName>JumboPacket</ParamName><ParamValue><x>4000</x></ParamValue>")},
           {43, Doc("HxapiSetQarnNicParam2_INPUT", l2 + "<ParamName>JumboPacket</ParamName><ParamValue>40<x/>00</ParamValue>")},
           {179, Doc("SetInitiatorName_INPUT", "<InitiatorName><x>" + Base64("iqn.2001-05.com.example:n") + "</x></InitiatorName>")}}) {
    SCOPED_TRACE(document);
    const std::string name = ReadAll(host_->root / "etc/iscsi/initiatorname.iscsi");
    const auto jumbo = Request(42, Doc("HxapiGetQarnNicParamInfo_INPUT", l2 + "<ParamName>JumboPacket</ParamName>"));
    EXPECT_EQ(Request(number, document).first, 2042u);
    EXPECT_EQ(ReadAll(host_->root / "etc/iscsi/initiatorname.iscsi"), name);
    EXPECT_EQ(Request(42, Doc("HxapiGetQarnNicParamInfo_INPUT", l2 + "<ParamName>JumboPacket</ParamName>")), jumbo);
  }
}

// Request 168 reads the store's numbers whole, as the other record setters read theirs: a text
// that is no number, in another base or with more after its digits is refused, never stored as 0
// or as its leading digits. An account whose flags were read as 0 would vanish from CIM_Account
// and free its slot for the next account made.
TEST_F(SettingDomains, StoreNumbersAreWrittenWholeOrRefused) {
  const std::string controller = "2:0:0:vyx1nd";
  const auto store = [&] {
    const auto read = Request(167, Doc("GetMgmtApiObj_INPUT", Pnp(controller)));
    EXPECT_EQ(read.first, 0u) << read.second;
    return read.second;
  };
  const auto setStore = [&](const std::string& part, const std::string& element, const std::string& value) {
    const std::string doc = store();
    const std::size_t body = doc.find("<MgmtConfig>"), end = doc.rfind("</");
    const std::string set = Doc("SetMgmtApiObj_INPUT", Pnp(controller) + doc.substr(body, end - body));
    // The account of ordinal 2 (CIM_Account User:2) for its record, the first of the part else.
    std::size_t from = set.find("<" + part + ">");
    if (part == "AccountRecord_OUTPUT") from = set.rfind("<AccountRecord_OUTPUT>", set.find("<ordinal>2</ordinal>"));
    EXPECT_NE(from, std::string::npos) << part;
    const std::string edited = set.substr(0, from) + qvue2e::WithElementContent(set.substr(from), "", element, value);
    EXPECT_NE(edited, set) << part << "/" << element;
    return Request(168, edited).first;
  };
  const std::string rmcp = "QARN_OOBManagementRMCPSetting";
  ASSERT_FALSE(qvue2e::CimColumn(client_, rmcp, "Port").empty());
  const auto accounts = qvue2e::CimColumn(client_, "CIM_Account", "UserID", "Name");
  ASSERT_EQ(accounts.count("User:2"), 1u) << "the default host's second account";
  const struct {
    std::string part, element, value;
    Outcome outcome;
  } rows[] = {
      {"MgmtRecord_OUTPUT", "rmcp_port", "abc", kRefused},   {"MgmtRecord_OUTPUT", "rmcp_port", "0x1bb", kRefused},
      {"MgmtRecord_OUTPUT", "rmcp_port", "1e3", kRefused},   {"MgmtRecord_OUTPUT", "rmcp_port", " 623", kRefused},
      {"MgmtRecord_OUTPUT", "rmcp_port", "65536", kRefused}, {"PETRecord_OUTPUT", "retran_interval", "12abc", kRefused},
      {"RSPRecord_OUTPUT", "admin_rights", "abc", kRefused},
      {"AccountRecord_OUTPUT", "flags", "abc", kRefused},           {"MgmtRecord_OUTPUT", "rmcp_port", "624", kTaken},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.part + "/" + row.element + " \"" + row.value + "\"");
    const std::string before = store();
    const auto ports = qvue2e::CimColumn(client_, rmcp, "Port");
    EXPECT_EQ(setStore(row.part, row.element, row.value), row.outcome == kTaken ? 0u : 2042u);
    if (row.outcome == kRefused) {
      EXPECT_EQ(store(), before);
      EXPECT_EQ(qvue2e::CimColumn(client_, rmcp, "Port"), ports);
    } else {
      for (const auto& [id, port] : qvue2e::CimColumn(client_, rmcp, "Port")) EXPECT_EQ(port, row.value) << id;
    }
    EXPECT_EQ(qvue2e::CimColumn(client_, "CIM_Account", "UserID", "Name"), accounts);
  }
}

// Request 181 holds each field of the partition record to its width, and the bandwidth shares to
// percent, the least no more than the largest: never cut, wrapped or read as 0.
TEST_F(SettingDomains, PartitionFieldsAreRefusedBeyondTheirDomains) {
  const auto record = [&] { return ReadRecord(kPartitionRecord); };
  const auto write = [&](const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string r = record();
    for (const auto& [where, value] : fields) {
      const std::size_t slash = where.find('/');
      r = qvue2e::WithElementContent(r, where.substr(0, slash), where.substr(slash + 1), value);
    }
    return WriteRecord(kPartitionRecord, r);
  };
  const struct {
    std::vector<std::pair<std::string, std::string>> fields;
    Outcome outcome;
  } rows[] = {
      {{{"port_cfg_0/flow_control", "256"}}, kRefused},   {{{"port_cfg_0/flow_control", "257"}}, kRefused},
      {{{"port_cfg_0/flow_control", "x"}}, kRefused},     {{{"func_cfg_0/flags", "4294967296"}}, kRefused},
      {{{"func_cfg_0/flags", "-1"}}, kRefused},           {{{"func_cfg_0/pf_allocation", "-1"}}, kRefused},
      {{{"func_cfg_0/pf_allocation", "4294967296"}}, kRefused}, {{{"func_cfg_0/pf_allocation", "x"}}, kRefused},
      {{{"func_cfg_0/max_bw", "100"}, {"func_cfg_0/min_bw", "101"}}, kRefused},
      {{{"func_cfg_0/max_bw", "100"}, {"func_cfg_0/min_bw", "255"}}, kRefused},
      {{{"func_cfg_0/max_bw", "40"}, {"func_cfg_0/min_bw", "41"}}, kRefused},
      {{{"func_cfg_0/max_bw", "40"}, {"func_cfg_0/min_bw", "40"}}, kTaken},
      {{{"port_cfg_0/flow_control", "3"}}, kTaken},       {{{"func_cfg_0/pf_allocation", "7"}}, kTaken},
  };
  for (const auto& row : rows) {
    std::string what;
    for (const auto& [where, value] : row.fields) what += where + "=" + value + " ";
    SCOPED_TRACE(what);
    const std::string before = record();
    EXPECT_EQ(write(row.fields), row.outcome == kTaken ? 0u : 2042u);
    const std::string after = record();
    if (row.outcome == kRefused) {
      EXPECT_EQ(after, before);
      continue;
    }
    for (const auto& [where, value] : row.fields) {
      const std::size_t slash = where.find('/');
      const std::string part = after.substr(after.find("<" + where.substr(0, slash) + ">"));
      EXPECT_EQ(qvue2e::WholeElement(part, where.substr(slash + 1)),
                "<" + where.substr(slash + 1) + ">" + value + "</" + where.substr(slash + 1) + ">");
    }
  }
}

// The boot agent's on/off settings are 0 or 1 on request 176, as CIM reads and writes them (as
// booleans); a virtual port's world wide names on request 101 are eight bytes each, none given
// twice and none past the eighth.
TEST_F(SettingDomains, OnOffSwitchesAndWorldWideNamesTakeNothingElse) {
  const auto xrb = [&] { return ReadRecord(kXrbRecord); };
  const std::string cls = "QARN_XRBBootSourceSetting", id = "XRBBootSourceSetting:5#0#0";
  const std::map<std::string, std::string> shownAs = {
      {"banner_enable", "BannerEnabled"}, {"wol_enable", "PrebootWakeOnLAN"}, {"vlan_enable", "VLANMode"}};
  for (const std::string field : {"xrb_enable", "banner_enable", "wol_enable", "vlan_enable", "prevent_fcoe", "prevent_iscsi"}) {
    for (const auto& [value, outcome] : std::vector<std::pair<std::string, Outcome>>{
             {"2", kRefused}, {"255", kRefused}, {"1", kTaken}, {"0", kTaken}}) {
      SCOPED_TRACE(field + " " + value);
      const std::string before = xrb();
      const auto cim = qvue2e::CimColumn(client_, cls, shownAs.count(field) ? shownAs.at(field) : "InstanceID");
      EXPECT_EQ(WriteRecord(kXrbRecord, qvue2e::WithElementContent(before, "", field, value)),
                outcome == kTaken ? 0u : 2042u);
      const std::string after = xrb();
      if (outcome == kRefused) {
        EXPECT_EQ(after, before);
        EXPECT_EQ(qvue2e::CimColumn(client_, cls, shownAs.count(field) ? shownAs.at(field) : "InstanceID"), cim);
      } else {
        EXPECT_NE(after.find("<" + field + ">" + value + "</" + field + ">"), std::string::npos) << after;
        if (shownAs.count(field)) {
          EXPECT_EQ(qvue2e::CimColumn(client_, cls, shownAs.at(field)).at(id), value == "1" ? "TRUE" : "FALSE");
        }
      }
    }
  }

  const std::string names =
      "<NodeWWN_0>17</NodeWWN_0><NodeWWN_1>1</NodeWWN_1><NodeWWN_2>2</NodeWWN_2><NodeWWN_3>167</NodeWWN_3>"
      "<NodeWWN_4>195</NodeWWN_4><NodeWWN_5>90</NodeWWN_5><NodeWWN_6>49</NodeWWN_6><NodeWWN_7>18</NodeWWN_7>"
      "<PortWWN_0>33</PortWWN_0><PortWWN_1>1</PortWWN_1><PortWWN_2>2</PortWWN_2><PortWWN_3>167</PortWWN_3>"
      "<PortWWN_4>195</PortWWN_4><PortWWN_5>90</PortWWN_5><PortWWN_6>49</PortWWN_6><PortWWN_7>19</PortWWN_7>";
  const fs::path control = host_->root / "sys/class/fc_host/host6/vport_create";
  const struct {
    std::string extra, name, tag;
    Outcome outcome;
  } ports[] = {{"<PortWWN_8>5</PortWWN_8>", "v1", "t", kRefused},
               {"<PortWWN_0>34</PortWWN_0>", "v1", "t", kRefused},
               {"<NodeWWN_7>18</NodeWWN_7>", "v1", "t", kRefused},
               {"", std::string(65, 'v'), "t", kRefused},
               {"", "v1", std::string(17, 't'), kRefused},
               {"", std::string(64, 'v'), std::string(16, 't'), kTaken}};
  for (const auto& port : ports) {
    SCOPED_TRACE(port.extra + " name of " + std::to_string(port.name.size()) + ", tag of " +
                 std::to_string(port.tag.size()));
    const std::string before = qvue2e::ReadAll(control);
    const auto answer = Request(101, Doc("CreateVirtualPort_INPUT", "<PnpId>" + Base64("5:0:0:vyx2fc_eth4") + "</PnpId>" + names + port.extra +
                                                                        "<VirtualPortName>" + port.name +
                                                                        "</VirtualPortName><VirtualPortTag>" + port.tag +
                                                                        "</VirtualPortTag>"));
    EXPECT_EQ(answer.first, port.outcome == kTaken ? 0u : 2042u) << answer.second;
    if (port.outcome == kTaken) {
      EXPECT_NE(qvue2e::ReadAll(control).find("210102A7C35A3113:110102A7C35A3112"), std::string::npos)
          << qvue2e::ReadAll(control);
    } else {
      EXPECT_EQ(qvue2e::ReadAll(control), before);
    }
  }
}

// A static IPv6 address is the port's own, a unicast one, on every road: the unspecified,
// loopback and multicast addresses are refused naming the setting, the port's IPv6 iface and
// operation 2 left as they were; a global or link-local unicast address is taken.
[[maybe_unused]] const bool kDrivesStaticIpv6AddressIsUnicastOnEveryRoad =
    qvue2e::DrivesRequests("SettingDomains.StaticIpv6AddressIsUnicastOnEveryRoad", {199});
TEST_F(SettingDomains, StaticIpv6AddressIsUnicastOnEveryRoad) {
  const std::string v6Iface = "vyx2i.02:a7:c3:5a:31:11_1";
  const fs::path v6File = host_->root / "var/lib/iscsi/ifaces" / v6Iface;
  const std::vector<Road> roads = {
      {"operation 3",
       [&](const std::string& v) { return Op3({{"DHCPEnabledIpv6", "No"}, {"StaticIpv6", v}, {"StaticPrefixlen", "64"}}); }},
      {"request 199",
       [&](const std::string& v) {
         return Request199({{"iFaceFileName", v6Iface}, {"IPCategory", "2"}, {"IPv6Address", v}});
       }},
      {"SetGeneralConfiguration",
       [&](const std::string& v) {
         cim::Instance address;
         address.className = "QARN_ISCSIConfigIPv6Address";
         address.properties.push_back({"IPv6Address", cim::Value::FromString(v), "", false});
         address.properties.push_back({"PrefixLength", cim::Value::FromUnsigned(cim::Type::Uint32, 64), "", false});
         // The iface's IPv4 gateway is sent as read: operation 3's IPv6 gateway is not in it.
         return SetGeneralConfiguration({{"IPCategory", cim::Value::FromUnsigned(cim::Type::Uint32, 2)},
                                         {"IPv6Address", cim::Value::FromInstance(address)}},
                                        v6Iface);
       }}};
  const struct {
    std::string value;
    Outcome outcome;
  } rows[] = {{"::", kRefused},  {"::1", kRefused}, {"ff02::1", kRefused}, {"::ffff:224.0.0.1", kRefused},
              {"fd00:50::41", kTaken}, {"fe80::41", kTaken}};
  for (const auto& row : rows) {
    for (const Road& road : roads) {
      SCOPED_TRACE("static IPv6 address \"" + row.value + "\" through " + road.name);
      const std::string before = ReadAll(v6File);
      const std::map<std::string, std::string> port = PortInfo();
      EXPECT_EQ(road.write(row.value), row.outcome == kTaken);
      if (row.outcome == kTaken) {
        EXPECT_TRUE(std::regex_search(ReadAll(v6File), std::regex("iface.ipaddress = " + row.value + "(/64)?\n")))
            << ReadAll(v6File);
        EXPECT_EQ(PortInfo()["StaticIpv6"], row.value);
        continue;
      }
      EXPECT_EQ(ReadAll(v6File), before);
      EXPECT_EQ(PortInfo(), port);
      if (road.name == "operation 3") {
        EXPECT_NE(lastCoreOutput_.find("error.additional=Static IPv6 address \"" + row.value + "\" is not valid: "),
                  std::string::npos)
            << lastCoreOutput_;
      }
    }
  }
}

}  // namespace
}  // namespace setting_domains
