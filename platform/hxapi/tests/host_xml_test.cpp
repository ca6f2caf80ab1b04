// host.xml is outside input: faults are reported with their line, never half-accepted.
#include <gtest/gtest.h>

#include "platform/hxapi/src/host_model.h"
#include "hxapi_sim.h"
#include "src/common/testing/temp_dir.h"

namespace {

std::string ErrorOf(const std::string& xml) {
  try {
    hxsim::ParseHostXmlText(xml, "/nonexistent");
  } catch (const hxsim::HostXmlError& e) {
    return e.what();
  }
  return "";
}

const char* kFn = R"(<function mac="02:00:00:00:00:01"/>)";

std::string Adapter(const std::string& attrs, const std::string& inner) {
  return "<host><adapter nicType=\"5\" " + attrs + ">" + inner + "</adapter></host>";
}

std::string Fn(const std::string& inner) {
  return Adapter("", "<port><function mac=\"02:00:00:00:00:01\">" + inner + "</function></port>");
}

TEST(HostXmlTest, FaultsAreReportedWithWhatIsWrong) {
  struct Case {
    std::string xml;
    std::string error;
  };
  const Case cases[] = {
      {"", "not well-formed"},
      {"<host>", "not well-formed"},
      {"<hots/>", "root element must be <host>"},
      {"<!DOCTYPE host [<!ENTITY a \"b\">]><host/>", "DTD is not allowed"},
      {"<host><adaptor/></host>", "line 1: unexpected <adaptor> in <host>"},
      {"<host><adapter/></host>", "needs a nicType"},
      {Adapter("bus=\"0x100\"", ""), "bus: out of range"},
      {Adapter("bus=\"five\"", ""), "bus: not a number"},
      {Adapter("colour=\"red\"", ""), "unknown attribute 'colour' on <adapter>"},
      {Adapter("mgmt=\"ipmi\"", ""), "mgmt must be none, asf or dash"},
      {Adapter("id=\"../x\"", ""), "adapter id may hold"},
      {Adapter("", "<port><function/></port>"), "<function> needs a mac"},
      {Adapter("", "<port><function mac=\"02:00:00:00:00\"/></port>"), "not a MAC address"},
      {Adapter("", std::string("<port>") + kFn + kFn + "</port>"), "two functions at PCI function 0"},
      {Adapter("", "<port number=\"1\"/><port number=\"1\"/>"), "two ports numbered 1"},
      {Adapter("", "<port><function mac=\"02:00:00:00:00:01\"><fcoe mac=\"02:00:00:00:00:02\"/>"
                   "</function></port>"),
       "<fcoe> needs wwpn and wwnn"},
      {"<host><adapter nicType=\"2\"><port><function mac=\"02:00:00:00:00:01\"><iscsi "
       "mac=\"02:00:00:00:00:02\"/></function></port></adapter></host>",
       "offload functions need NIC type 4 or 5"},
      {Adapter("", "<stats no_such_counter=\"1\"/>"), "no record has a field 'no_such_counter'"},
      {Adapter("", "<stats xmit_ok=\"many\"/>"), "xmit_ok: not a number"},
      {Adapter("", "<set record=\"HX_LINK_STATUS_EX\" field=\"xmit_ok\" value=\"1\"/>"),
       "no record 'HX_LINK_STATUS_EX' has a field 'xmit_ok'"},
      {Adapter("", "<firmware bc1_ver=\"12345678901234567\"/>"), "text longer than 16 bytes"},
      {Adapter("", "<values record=\"HX_NOPE\" mtu=\"1\"/>"), "unknown record 'HX_NOPE'"},
      {Adapter("", "<vpd>82 1</vpd>"), "<vpd> is not hexadecimal bytes"},
      {Adapter("", "<nicmem offset=\"0x10000\" value=\"1\"/>"), "offset outside NIC memory"},
      {"<host><library version=\"6.23\"/></host>", "major.minor.build"},
      {"<host><system uuid=\"00\"/></host>", "uuid must be 16"},
      {"<host><target kind=\"sas\" via=\"x\" name=\"y\"/></host>", "target kind must be fc or iscsi"},
      {"<host><script><answer call=\"HxapiNoSuchCall\"/></script></host>", "unknown call 'HxapiNoSuchCall'"},
      {"<host><script><size call=\"HxapiGetExtVPD\"/></script></host>", "<size> needs a size"},
      {"<host><script><delay call=\"HxapiGetExtVPD\" ms=\"5\" at=\"rename\"/></script></host>",
       "<delay> at is call or write, not 'rename'"},
      {"<host>\n\n<adapter nicType=\"5\" duplicate=\"1\"/></host>", "line 3:"},
      // Driver parameters.
      {Fn("<param type=\"enum\"/>"), "<param> needs a name"},
      {Fn("<param name=\"a\" type=\"emun\"/>"), "type must be enum, edit, word, dword, long or int"},
      {Fn("<param name=\"a\" enumeration=\"x=1\"/>"), "unknown attribute 'enumeration' on <param>"},
      {Fn("<param name=\"a\" type=\"word\" max=\"65536\"/>"), "max '65536' is not a word in base 10"},
      {Fn("<param name=\"a\" type=\"long\" min=\"5\" max=\"-5\"/>"), "min lies above max"},
      {Fn("<param name=\"a\" type=\"dword\" base=\"16\" default=\"0xfg\"/>"),
       "default '0xfg' is not a dword in base 16"},
      {Fn("<param name=\"a\" type=\"long\" base=\"16\" max=\"ffffffff\"/>"), "is not a long"},
      {Fn("<param name=\"a\" type=\"word\" value=\"-1\"/>"), "value '-1' is not a word"},
      {Fn("<param name=\"a\" base=\"8\"/>"), "base must be 10 or 16"},
      {Fn("<param name=\"a\" upperCase=\"yes\"/>"), "upperCase must be 0 or 1"},
      {Fn("<param name=\"a\" limitText=\"-3\"/>"), "limitText must be a decimal number"},
      {Fn("<param name=\"a\" type=\"edit\"><entry value=\"1\" name=\"x\"/></param>"),
       "only an enum parameter has entries"},
      {Fn("<param name=\"a\" type=\"enum\"><entry value=\"1\" name=\"x\"/><entry value=\"1\" "
          "name=\"y\"/></param>"),
       "two entries of value 1"},
      {Fn("<param name=\"a\" type=\"enum\" value=\"on\"/>"), "an enum value is a decimal number: 'on'"},
      {Fn("<param name=\"a\" type=\"enum\"><entry value=\"x\" name=\"y\"/></param>"),
       "<entry> needs a 32-bit value and a name"},
      {Fn("<param name=\"a\" type=\"enum\"><choice/></param>"), "unexpected <choice> in <param>"},
      // LLDP neighbour.
      {Adapter("", "<lldp chassisId=\"02:A7:D7:33:44:55\"/>"), "chassisIdSubtype and chassisId go together"},
      {Adapter("", "<lldp chassisIdSubtype=\"macAddress\" chassisId=\"00:11\"/>"),
       "chassisId: not a MAC address"},
      {Adapter("", "<lldp portIdSubtype=\"networkAddress\" portId=\"10.0.0.300\"/>"),
       "portId: not an IPv4 or IPv6 address"},
      {Adapter("", "<lldp portIdSubtype=\"chassisComponent\" portId=\"x\"/>"),
       "unknown subtype 'chassisComponent'"},  // a chassis subtype, not a port one
      {Adapter("", "<lldp portIdSubtype=\"256\" portId=\"x\"/>"), "unknown subtype '256'"},
      {Adapter("", "<lldp portIdSubtype=\"interfaceName\" portId=\"\"/>"), "an ID holds 1 to 255 bytes"},
      {Adapter("", "<lldp portIdSubtype=\"local\" portId=\"" + std::string(256, 'p') + "\"/>"),
       "an ID holds 1 to 255 bytes"},
      {Adapter("", "<lldp chassisIdSubtype=\"local\" chassisId=\"x\" remote_chassis_id=\"1\"/>"),
       "give either chassisId or remote_chassis_id"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    EXPECT_NE(ErrorOf(c.xml).find(c.error), std::string::npos) << ErrorOf(c.xml);
  }
}

TEST(HostXmlTest, HandlesAreNumberedInFileOrder) {
  const hxsim::Host h = hxsim::ParseHostXmlText(
      Adapter("bus=\"3\"", "<port><function mac=\"02:00:00:00:00:01\"><iscsi mac=\"02:00:00:00:00:02\"/>"
                           "<fcoe mac=\"02:00:00:00:00:03\" wwpn=\"2000020000000003\" wwnn=\"1000020000000003\"/>"
                           "</function></port><port><function pci=\"1\" mac=\"02-00-00-00-00-04\"/></port>"),
      "/x");
  ASSERT_EQ(h.adapters.size(), 1u);
  const auto& fns = h.adapters[0].ports[0].functions;
  ASSERT_EQ(fns.size(), 3u);
  EXPECT_EQ(fns[0].handle, 0x1010u);
  EXPECT_EQ(fns[1].handle, 0x1011u);
  EXPECT_EQ(fns[2].handle, 0x1012u);
  EXPECT_EQ(fns[2].wwpn, "2000020000000003");
  EXPECT_EQ(h.adapters[0].ports[1].functions[0].handle, 0x1020u);
  EXPECT_EQ(h.adapters[0].ports[1].functions[0].mac, "020000000004");
  auto ref = hxsim::FindHandle(h, 0x1012);
  ASSERT_TRUE(ref);
  EXPECT_EQ(hxsim::PnpId(*ref), "3:0:0:vyx2fc");
  EXPECT_EQ(ref->l2->handle, 0x1010u);
}

TEST(HostXmlTest, ABrokenHostLeavesTheLibraryWithoutAdaptersAndSaysWhy) {
  const qvutest::TempDir folder("hxapi-broken");  // a name of its own: other runs share /tmp
  const std::string path = folder.path() + "/broken-host.xml";
  FILE* f = fopen(path.c_str(), "w");
  ASSERT_TRUE(f);
  fputs("<host><adapter/></host>", f);
  fclose(f);
  EXPECT_EQ(hxsim_load_host(path.c_str()), -1);
  EXPECT_NE(std::string(hxsim_last_error()).find("needs a nicType"), std::string::npos);
  hxsim_load_host(nullptr);
  hxsim_reset();
}

}  // namespace
