// Fields of the ServiceAPI record writers through the real server on a private default host,
// each request built from its read request's answer: a value its field's domain cannot hold is
// refused (2042) with nothing written, as the read request and CIM show; a value it holds is
// taken and read back on another road.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/cimclient/cim_client.h"
#include "src/common/text/base64.h"
#include "tests/e2e/cim_view.h"
#include "tests/e2e/e2e_harness.h"

namespace request_field_domains {
namespace {

namespace fs = std::filesystem;

// Each row of the tables below carries one of these: kTaken expects status 0 from the set request,
// kRefused expects 2042.
enum Outcome { kTaken, kRefused };

std::string Base64(const std::string& text) {
  return qvu::Base64Encode(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}
// The root name differs between reading and writing, so the tests cut a record out of the answer
// and wrap it again here under the set request's root.
std::string Doc(const std::string& root, const std::string& body) {
  return "<?xml version=\"1.0\"?><" + root + ">" + body + "</" + root + ">";
}
// The device string travels as Base64 text, not as plain characters. Most requests here take it in
// PhyPnpId; request 101 takes it in PnpId, hence the second parameter.
std::string Pnp(const std::string& device, const char* element = "PhyPnpId") {
  return "<" + std::string(element) + ">" + Base64(device) + "</" + element + ">";
}

// googletest builds a new fixture for each test, so each gets its own host and a value taken in
// one test cannot show up in another. Within a test the host is shared, so a taken row stays in
// force for the rows after it.
class RequestFieldDomains : public ::testing::Test {
 protected:
  // A skip or a failed assertion here returns from SetUp, and googletest then does not run the
  // test body. The client therefore connects only once the server has reported ready.
  void SetUp() override {
    if (!qvue2e::CanIsolate()) GTEST_SKIP() << "needs the right to create mount namespaces";
    host_ = std::make_unique<qvue2e::PrivateHost>(dir_, "default");
    ASSERT_TRUE(host_->server->ready()) << host_->server->log();
    client_.ConnectLocal(host_->run.cimSocket);
  }
  // The pair is the request's status and its answer text; the text is mostly used as the message
  // of a failed check.
  std::pair<std::uint64_t, std::string> Request(std::uint16_t number, const std::string& document) {
    return qvue2e::ServiceApiRequest(client_, number, document);
  }
  // `element` of the read request's answer for `device`, whole.
  std::string Read(std::uint16_t number, const std::string& name, const std::string& device, const std::string& element) {
    // A failed read is reported with EXPECT, since the ASSERT macros cannot be used in a function
    // that returns a value. An empty `element` asks for the answer uncut.
    const auto read = Request(number, Doc(name + "_INPUT", Pnp(device)));
    EXPECT_EQ(read.first, 0u) << read.second;
    return element.empty() ? read.second : qvue2e::WholeElement(read.second, element);
  }
  // The map goes from each instance's `key` property to its `property`, so comparing two maps
  // notices an instance that came or went as well as a changed value. Accounts are keyed by Name
  // instead of InstanceID.
  std::map<std::string, std::string> Cim(const std::string& cls, const std::string& property,
                                         const std::string& key = "InstanceID") {
    return qvue2e::CimColumn(client_, cls, property, key);
  }

  // Members are destroyed in reverse order: the client goes first, then the host, and last the
  // directory the host was built on. Keep this order when adding members.
  qvue2e::WorkDir dir_;
  std::unique_ptr<qvue2e::PrivateHost> host_;
  cimclient::Client client_;
};

// Request 168 reads the store's numbers whole, as the other record setters read theirs: a text
// that is no number, in another base or with more after its digits is refused, never stored as 0
// or as its leading digits. An account whose flags were read as 0 would vanish from CIM_Account
// and free its slot for the next account made.
TEST_F(RequestFieldDomains, StoreNumbersAreWrittenWholeOrRefused) {
  const std::string controller = "2:0:0:vyx1nd";
  const auto store = [&] { return Read(167, "GetMgmtApiObj", controller, ""); };
  const auto setStore = [&](const std::string& part, const std::string& element, const std::string& value) {
    const std::string doc = store();
    // The last "</" in the answer opens the root's closing tag, so the text from <MgmtConfig> up
    // to it is the whole body without its wrapper. The set request thus sends back everything that
    // was read, with one element changed.
    const std::size_t body = doc.find("<MgmtConfig>"), end = doc.rfind("</");
    const std::string set = Doc("SetMgmtApiObj_INPUT", Pnp(controller) + doc.substr(body, end - body));
    // The account of ordinal 2 (CIM_Account User:2) for its record, the first of the part else.
    std::size_t from = set.find("<" + part + ">");
    // The ordinal stands inside the record, so the search runs backwards from it to the nearest
    // opening tag before it. A plain forward find would give the first account instead.
    if (part == "AccountRecord_OUTPUT") from = set.rfind("<AccountRecord_OUTPUT>", set.find("<ordinal>2</ordinal>"));
    EXPECT_NE(from, std::string::npos) << part;
    // The edit is handed the text from the record's opening tag on, which keeps elements of the
    // same name in earlier records out of its reach.
    const std::string edited = set.substr(0, from) + qvue2e::WithElementContent(set.substr(from), "", element, value);
    // Guards against an edit that changed nothing, which would send the store back as it was and
    // prove nothing about the value. A row's value must therefore differ from the one stored.
    EXPECT_NE(edited, set) << part << "/" << element;
    return Request(168, edited).first;
  };
  const std::string rmcp = "QARN_OOBManagementRMCPSetting";
  // With no port listed, the comparisons below would match empty maps and the loop over ports
  // would pass without checking anything.
  ASSERT_FALSE(Cim(rmcp, "Port").empty());
  const auto accounts = Cim("CIM_Account", "UserID", "Name");
  ASSERT_EQ(accounts.count("User:2"), 1u) << "the default host's second account";
  // 65536 is one more than 16 bits hold and would be cut to 0; "12abc" would give 12 to a parser
  // that stops at the first letter. The closing row shows that a plain number still gets through.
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
    // Read again for each row, because a taken row changes what the next one has to be compared
    // with.
    const std::string before = store();
    const auto ports = Cim(rmcp, "Port");
    EXPECT_EQ(setStore(row.part, row.element, row.value), row.outcome == kTaken ? 0u : 2042u);
    if (row.outcome == kRefused) {
      EXPECT_EQ(store(), before);
      EXPECT_EQ(Cim(rmcp, "Port"), ports);
    } else {
      for (const auto& [id, port] : Cim(rmcp, "Port")) EXPECT_EQ(port, row.value) << id;
    }
    // Checked after taken rows too: writing the whole store back for a new port must leave the
    // accounts as they were.
    EXPECT_EQ(Cim("CIM_Account", "UserID", "Name"), accounts);
  }
}

// Request 181 holds each field of the partition record to its width, and the bandwidth shares to
// percent, the least no more than the largest: never cut, wrapped or read as 0.
TEST_F(RequestFieldDomains, PartitionFieldsAreRefusedBeyondTheirDomains) {
  const std::string device = "5:0:0:vyx2nd";
  const auto record = [&] { return Read(180, "HxapiGetNicPartition", device, "HxapiNicPartCfg_OUTPUT"); };
  // The fields are edited one after another into a single record and sent in one request, so a
  // pair such as max_bw 40 and min_bw 40 is judged together and not against a share left by an
  // earlier row.
  const auto write = [&](const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string r = record();
    for (const auto& [where, value] : fields) {
      // "port_cfg_0/flow_control" splits at index 10 into the enclosing element and the element
      // inside it.
      const std::size_t slash = where.find('/');
      r = qvue2e::WithElementContent(r, where.substr(0, slash), where.substr(slash + 1), value);
    }
    return Request(181, Doc("HxapiSetNicPartition_INPUT", Pnp(device) + r)).first;
  };
  // Cut to a byte, 256 would become 0 and 257 would become 1; in 32 bits 4294967296 wraps to 0 and
  // -1 to 4294967295. A min_bw of 255 fits a byte but is no percentage, while 41 is one and fails
  // only against the max_bw of 40. Equal shares of 40 are the limit that is still taken.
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
      // The search starts at the named part, so an element of the same name in an earlier part is
      // not mistaken for it. If the part is absent, substr throws on npos and the test fails.
      const std::string part = after.substr(after.find("<" + where.substr(0, slash) + ">"));
      EXPECT_EQ(qvue2e::WholeElement(part, where.substr(slash + 1)),
                "<" + where.substr(slash + 1) + ">" + value + "</" + where.substr(slash + 1) + ">");
    }
  }
}

// The boot agent's on/off settings are 0 or 1 on request 176, as CIM reads and writes them (as
// booleans); a virtual port's world wide names on request 101 are eight bytes each, none given
// twice and none past the eighth.
TEST_F(RequestFieldDomains, OnOffSwitchesAndWorldWideNamesTakeNothingElse) {
  const std::string device = "5:0:0:vyx2nd";
  const auto xrb = [&] { return Read(175, "HxapiGetXRBParams", device, "HX_XRB_PARAMS_OUTPUT"); };
  const std::string cls = "QARN_XRBBootSourceSetting", id = "XRBBootSourceSetting:5#0#0";
  // Three of the six switches are compared with a CIM property. For the others the InstanceID
  // column is read instead, which shows just that the instances are still the same.
  const std::map<std::string, std::string> shownAs = {
      {"banner_enable", "BannerEnabled"}, {"wol_enable", "PrebootWakeOnLAN"}, {"vlan_enable", "VLANMode"}};
  for (const std::string field : {"xrb_enable", "banner_enable", "wol_enable", "vlan_enable", "prevent_fcoe", "prevent_iscsi"}) {
    // 255 fits a byte and is still refused. Writing 1 before 0 makes the last write a real change,
    // and it leaves the switch at 0.
    for (const auto& [value, outcome] : std::vector<std::pair<std::string, Outcome>>{
             {"2", kRefused}, {"255", kRefused}, {"1", kTaken}, {"0", kTaken}}) {
      SCOPED_TRACE(field + " " + value);
      const std::string before = xrb();
      const auto cim = qvue2e::CimColumn(client_, cls, shownAs.count(field) ? shownAs.at(field) : "InstanceID");
      const auto answer =
          Request(176, Doc("HxapiSetXRBParams_INPUT", Pnp(device) + qvue2e::WithElementContent(before, "", field, value)));
      EXPECT_EQ(answer.first, outcome == kTaken ? 0u : 2042u) << answer.second;
      const std::string after = xrb();
      if (outcome == kRefused) {
        EXPECT_EQ(after, before);
        EXPECT_EQ(qvue2e::CimColumn(client_, cls, shownAs.count(field) ? shownAs.at(field) : "InstanceID"), cim);
      } else {
        EXPECT_NE(after.find("<" + field + ">" + value + "</" + field + ">"), std::string::npos) << after;
        if (shownAs.count(field)) {
          // `at` throws when the device's instance is missing, so a vanished setting fails the
          // test instead of reading as an empty value.
          EXPECT_EQ(qvue2e::CimColumn(client_, cls, shownAs.at(field)).at(id), value == "1" ? "TRUE" : "FALSE");
        }
      }
    }
  }

  // One decimal number per byte, the highest byte first: 17, 1, 2, 167, 195, 90, 49, 18 is
  // 110102A7C35A3112 in hexadecimal. The port name differs in its first and last bytes, 33 and 19,
  // giving 210102A7C35A3113.
  const std::string names =
      "<NodeWWN_0>17</NodeWWN_0><NodeWWN_1>1</NodeWWN_1><NodeWWN_2>2</NodeWWN_2><NodeWWN_3>167</NodeWWN_3>"
      "<NodeWWN_4>195</NodeWWN_4><NodeWWN_5>90</NodeWWN_5><NodeWWN_6>49</NodeWWN_6><NodeWWN_7>18</NodeWWN_7>"
      "<PortWWN_0>33</PortWWN_0><PortWWN_1>1</PortWWN_1><PortWWN_2>2</PortWWN_2><PortWWN_3>167</PortWWN_3>"
      "<PortWWN_4>195</PortWWN_4><PortWWN_5>90</PortWWN_5><PortWWN_6>49</PortWWN_6><PortWWN_7>19</PortWWN_7>";
  // The file lies under the private host's root, so the test can read directly what was written to
  // it.
  const fs::path control = host_->root / "sys/class/fc_host/host6/vport_create";
  // The extra element follows the full set of sixteen, so it is either a ninth byte or a repeat. A
  // repeat is refused with a new value (34 after 33) and with the same one (18 again). The last
  // row uses the longest name and tag taken, 64 and 16 characters; one more of either is refused.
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
    const auto answer = Request(101, Doc("CreateVirtualPort_INPUT", Pnp("5:0:0:vyx2fc_eth4", "PnpId") + names + port.extra +
                                                                        "<VirtualPortName>" + port.name +
                                                                        "</VirtualPortName><VirtualPortTag>" + port.tag +
                                                                        "</VirtualPortTag>"));
    EXPECT_EQ(answer.first, port.outcome == kTaken ? 0u : 2042u) << answer.second;
    if (port.outcome == kTaken) {
      // The control file holds the port name, a colon and the node name, the reverse of their
      // order in the request, so swapped names would be noticed.
      EXPECT_NE(qvue2e::ReadAll(control).find("210102A7C35A3113:110102A7C35A3112"), std::string::npos)
          << qvue2e::ReadAll(control);
    } else {
      EXPECT_EQ(qvue2e::ReadAll(control), before);
    }
  }
}

}  // namespace
}  // namespace request_field_domains
