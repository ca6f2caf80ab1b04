// The settings import against a recorder in place of the core: which records go to which port,
// in what order, and what the file checks refuse.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "cli/settings_import.h"
#include "src/common/testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace xmlparser;

class Recorder : public qvucli::ImportTarget {
 public:
  std::optional<int32_t> Operation(unsigned long operation, const std::string& portId, void* input) override {
    std::string line = std::to_string(operation) + " " + portId;
    switch (operation) {
      case 29: {
        const auto& r = *static_cast<_iScsiInitiatorLogin_*>(input);
        line += " name=" + r.InitiatoriScsiName + " alias=" + r.InitiatorAlias + " auth=" + r.Login.AuthMethod +
                " secret=" + r.Login.TargetSecret;
        break;
      }
      case 3:
        line += " ip=" + static_cast<_iSCSITcpIPConfigDTO_*>(input)->IPAddress;
        break;
      case 4: {
        const auto& r = *static_cast<_IscsiTargetPortalLogin_*>(input);
        line += " ip=" + r.IPAddress + " port=[" + r.PortNumber + "] digest=" + r.Login.HeaderDigest;
        break;
      }
      case 11: {
        const auto& r = *static_cast<_IscsiTargetLogin_*>(input);
        line += " target=" + r.TargetName + " port=[" + r.PortalPortNumber + "] manual=" + (r.Manual ? "1" : "0");
        break;
      }
    }
    calls += line + "\n";
    return failOperation == operation ? failCode : 0;
  }
  std::optional<int32_t> Adapters(std::list<_QVUAdaptersDTO_>& adapters) override {
    calls += "adapters\n";
    adapters.push_back({"Slot 3 : A", {"Port 1", "Port 2"}, 2, 3});
    adapters.push_back({"Slot 5 : B", {"Port 1", "Port 1"}, 2, 5});
    adapters.push_back({"Slot 7 : C", {"Port 1"}, 1, 7});
    return 0;
  }
  std::optional<int32_t> PortIds(const std::string& adapter, const std::string& port,
                                 std::list<_PortWWNDTO_>& ports) override {
    // Slot 7's port has an FCoE function only.
    if (adapter == "Slot 7 : C") {
      ports.push_back({"wwpn7-" + port.substr(5), 1, "Up"});
      return 0;
    }
    ports.push_back({(adapter == "Slot 3 : A" ? "mac3-" : "mac5-") + port.substr(5), 2, "Up"});
    // Slot 3's ports are converged: their FCoE function is listed after the iSCSI one.
    if (adapter == "Slot 3 : A") ports.push_back({"wwpn3-" + port.substr(5), 1, "Up"});
    return 0;
  }
  void Pause() override { calls += "pause\n"; }
  void Message(unsigned long id, const std::string& value) override {
    calls += "message " + std::to_string(id) + (value == " " ? "" : " " + value) + "\n";
  }
  void ErrorDetails(int32_t code) override { calls += "error " + std::to_string(code) + "\n"; }

  std::string calls;
  unsigned long failOperation = 0;
  int32_t failCode = 0x8000;
};

std::string Apply(const std::wstring& document, Recorder& recorder, qvucli::ImportOutcome* outcome = nullptr) {
  XMLResults results{};
  const XMLNode cna = XMLNode::parseString(document.c_str(), L"CNA", &results);
  EXPECT_EQ(results.error, eXMLErrorNone);
  const qvucli::ImportOutcome o = qvucli::ApplySettings(cna, recorder);
  if (outcome) *outcome = o;
  return recorder.calls;
}

TEST(SettingsImport, OrderOfApplication) {
  // Adapters in the core's order, ports by name, blocks in document order, to the iSCSI function
  // only (one pause per TCP/IP block, none for the FCoE function); Target_Login only
  // when its Status is exactly "Connected", its port number trimmed of blanks; an element that
  // names nothing of the host fails the import.
  const std::wstring document = LR"(<cna>
    <Initiator_Login>
      <Initiator_Name value="iqn.2026-12.com.example:a"/>
      <Initiator_Name value="iqn.2026-12.com.example:b"/>
      <Initiator_Alias VALUE="alias1"/><Initiator_Alias other="x"/>
      <Auth_Method value="One-way CHAP"/><Target_Secret value="s3cret-s3cret"/>
    </Initiator_Login>
    <Adapter slot="5"><P name="Port 1"><Portal_Login><IP_Address value="10.0.5.1"/></Portal_Login></P></Adapter>
    <Adapter slot="3">
      <P name="Port 2">
        <TCP_IP_Setting><IP_Address value="10.0.3.2"/></TCP_IP_Setting>
        <Portal_Login><IP_Address value="10.0.3.9"/><Port_Number value=" 3260 "/><Header_Digest value="CRC32C"/></Portal_Login>
        <Target_Login><Target_Name value="iqn.t1"/><Portal_PortNumber value=" 3260 "/><Status value="Connected"/></Target_Login>
        <Target_Login><Target_Name value="iqn.t2"/><Status value="connected"/></Target_Login>
        <Target_Login><Target_Name value="iqn.t3"/><Status value="Disconnected"/></Target_Login>
        <Unknown><Portal_Login><IP_Address value="1.1.1.1"/></Portal_Login></Unknown>
      </P>
      <P name="Port 1"><TCP_IP_Setting><IP_Address value="10.0.3.1"/></TCP_IP_Setting></P>
      <P name="Port 9"><TCP_IP_Setting/></P>
      <P/>
    </Adapter>
    <Adapter slot="03"><P name="Port 1"><TCP_IP_Setting/></P></Adapter>
    <Adapter slot="3"><P name="Port 1"><Portal_Login><IP_Address value="10.0.3.7"/></Portal_Login></P></Adapter>
  </cna>)";
  Recorder recorder;
  qvucli::ImportOutcome outcome;
  EXPECT_EQ(Apply(document, recorder, &outcome),
            // The initiator block sets the name alone; its alias and login options are named
            // as not applied, last (never their values).
            "29  name=iqn.2026-12.com.example:b alias= auth= secret=\n"
            "adapters\n"
            "3 mac3-1 ip=10.0.3.1\npause\n"
            "3 mac3-2 ip=10.0.3.2\npause\n"
            "4 mac3-2 ip=10.0.3.9 port=[ 3260 ] digest=CRC32C\n"
            "11 mac3-2 target=iqn.t1 port=[3260] manual=0\n"
            // Port elements that name no port of their adapter, then adapter elements that name
            // no slot, are said, and what was applied after them.
            "message 26894 P name=\"Port 9\" (Adapter slot=\"3\")\n"
            "message 26894 P (Adapter slot=\"3\")\n"
            "4 mac3-1 ip=10.0.3.7 port=[] digest=\n"
            "4 mac5-1 ip=10.0.5.1 port=[] digest=\n"
            "message 26893 Adapter slot=\"03\"\n"
            "message 26895 Adapter slot=\"3\" P name=\"Port 1\", Adapter slot=\"3\" P name=\"Port 2\", "
            "Adapter slot=\"3\" P name=\"Port 1\", Adapter slot=\"5\" P name=\"Port 1\"\n"
            "message 26899 Initiator_Alias, Auth_Method, Target_Secret\n");
  EXPECT_TRUE(outcome.applied);
  EXPECT_TRUE(outcome.failed);
}

TEST(SettingsImport, RepeatedPortElementAppliesEachOnce) {
  const std::wstring document = LR"(<CNA><Initiator_Login/>
    <A s="3"><P n="Port 1"><Portal_Login><IP_Address value="10.0.0.1"/></Portal_Login></P>
             <P n="Port 1"><Portal_Login><IP_Address value="10.0.0.2"/></Portal_Login></P></A></CNA>)";
  Recorder recorder;
  EXPECT_EQ(Apply(document, recorder),
            "29  name= alias= auth= secret=\nadapters\n"
            "4 mac3-1 ip=10.0.0.1 port=[] digest=\n4 mac3-1 ip=10.0.0.2 port=[] digest=\n");
}

// A port without an iSCSI function takes none of the blocks: said, and the import fails.
TEST(SettingsImport, PortWithoutIscsiFunctionIsSaid) {
  Recorder recorder;
  qvucli::ImportOutcome outcome;
  EXPECT_EQ(Apply(LR"(<CNA><Initiator_Login/><A s="7"><P n="Port 1"><Portal_Login/></P></A></CNA>)", recorder, &outcome),
            "29  name= alias= auth= secret=\nadapters\nmessage 26897 P n=\"Port 1\" (A s=\"7\")\nmessage 26896\n");
  EXPECT_TRUE(outcome.failed);
}

TEST(SettingsImport, FailuresAndWrongFirstElement) {
  Recorder refused;
  refused.failOperation = 4;
  qvucli::ImportOutcome outcome;
  // A refused block shows the error details; the next block is still applied.
  EXPECT_EQ(Apply(LR"(<CNA><Initiator_Login/><A s="3"><P n="Port 1">
      <Portal_Login><IP_Address value="1.2.3.4"/></Portal_Login>
      <Target_Login><Target_Name value="iqn.t"/><Status value="Connected"/></Target_Login></P></A></CNA>)",
                  refused, &outcome),
            "29  name= alias= auth= secret=\nadapters\n4 mac3-1 ip=1.2.3.4 port=[] digest=\nerror 32768\n"
            "11 mac3-1 target=iqn.t port=[] manual=0\n");
  EXPECT_TRUE(outcome.failed);

  // After an element that matched nothing, the summary names the refused block apart from what
  // went.
  Recorder tcpip;
  tcpip.failOperation = 3;
  EXPECT_EQ(Apply(LR"(<CNA><Initiator_Login/><A s="9"/><A s="3"><P n="Port 1"><TCP_IP_Setting/>
      <Portal_Login><IP_Address value="1.2.3.4"/></Portal_Login></P><P n="Port 2"><Portal_Login/></P></A></CNA>)",
                  tcpip),
            "29  name= alias= auth= secret=\nadapters\n3 mac3-1 ip=\nerror 32768\npause\n4 mac3-1 ip=1.2.3.4 port=[] digest=\n"
            "4 mac3-2 ip= port=[] digest=\nmessage 26893 A s=\"9\"\n"
            "message 26895 A s=\"3\" P n=\"Port 1\" Portal_Login (1.2.3.4), A s=\"3\" P n=\"Port 2\"\n"
            "message 26898 A s=\"3\" P n=\"Port 1\" TCP_IP_Setting\n");
  // Written, and a later request of the core turned away, or the settings applied in part (one
  // entry of the port written): applied (and waited for), and the import fails with what was not
  // done.
  for (const int32_t code : {0x100C, 0x9023}) {
    Recorder made;
    made.failOperation = 3;
    made.failCode = code;
    EXPECT_EQ(Apply(LR"(<CNA><Initiator_Login/><A s="9"/><A s="3"><P n="Port 1"><TCP_IP_Setting/></P></A></CNA>)", made,
                    &outcome),
              "29  name= alias= auth= secret=\nadapters\n3 mac3-1 ip=\nerror " + std::to_string(code) +
                  "\npause\nmessage 26893 A s=\"9\"\nmessage 26895 A s=\"3\" P n=\"Port 1\"\n");
    EXPECT_TRUE(outcome.failed);
  }

  for (const wchar_t* document : {L"<CNA><initiator_login/></CNA>", L"<CNA/>", L"<CNA><A s=\"3\"/><Initiator_Login/></CNA>"}) {
    Recorder wrong;
    EXPECT_EQ(Apply(document, wrong, &outcome), "message 26883\n") << document;
    EXPECT_FALSE(outcome.applied);
  }
}

// Blocks of one kind on one port are named apart by their key settings: a login by its target,
// portal and CHAP, a portal by its address, port and CHAP, TCP/IP settings by their address.
TEST(SettingsImport, SummaryNamesBlocksApart) {
  Recorder recorder;
  recorder.failOperation = 11;
  EXPECT_EQ(Apply(LR"(<CNA><Initiator_Login/><A s="9"/><A s="3"><P n="Port 1">
      <Target_Login><Target_Name value="iqn.a"/><Portal_IP value="10.0.0.1"/><Status value="Connected"/></Target_Login>
      <Portal_Login><IP_Address value="10.0.0.1"/><Port_Number value="3260"/><Auth_Method value="One-way CHAP"/></Portal_Login>
      <TCP_IP_Setting><Dhcp_Enabled value="Yes"/></TCP_IP_Setting>
      <Target_Login><Target_Name value="iqn.b"/><Portal_IP value="10.0.0.2"/><Portal_PortNumber value="3261"/>
        <Auth_Method value="None"/><Status value="Connected"/></Target_Login></P></A></CNA>)",
                  recorder)
                .substr(recorder.calls.find("message 26895")),
            "message 26895 A s=\"3\" P n=\"Port 1\" Portal_Login (10.0.0.1:3260, One-way CHAP), "
            "A s=\"3\" P n=\"Port 1\" TCP_IP_Setting (Dhcp_Enabled Yes)\n"
            "message 26898 A s=\"3\" P n=\"Port 1\" Target_Login (iqn.a at 10.0.0.1), "
            "A s=\"3\" P n=\"Port 1\" Target_Login (iqn.b at 10.0.0.2:3261)\n");
}

TEST(SettingsImport, SecretsFound) {
  XMLResults results{};
  const XMLNode with = XMLNode::parseString(
      L"<CNA><Initiator_Login/><A s=\"3\"><P n=\"Port 1\"><Portal_Login><Initiator_Secret Value=\"x\"/>"
      L"</Portal_Login></P></A></CNA>",
      L"CNA", &results);
  EXPECT_TRUE(qvucli::HoldsSecret(with));
  const XMLNode without = XMLNode::parseString(
      L"<CNA><Initiator_Login><Target_Secret value=\"\"/><Target_CHAPName value=\"n\"/></Initiator_Login></CNA>", L"CNA",
      &results);
  EXPECT_FALSE(qvucli::HoldsSecret(without));
}

TEST(SettingsImport, FileChecks) {
  const qvutest::TempDir folder("qvu-import");
  const fs::path dir = folder.path();
  const auto file = [&](const char* name, mode_t mode) {
    const fs::path path = dir / name;
    std::ofstream(path) << "<CNA><Initiator_Login/></CNA>";
    chmod(path.c_str(), mode);
    return path.string();
  };
  using State = qvucli::SettingsFile::State;
  const qvucli::SettingsFile ok = qvucli::ReadSettingsFile(file("ok.xml", 0600).c_str());
  EXPECT_EQ(ok.state, State::kRead);
  EXPECT_EQ(ok.bytes, "<CNA><Initiator_Login/></CNA>");
  EXPECT_FALSE(ok.readableByOthers);
  EXPECT_TRUE(qvucli::ReadSettingsFile(file("shared.xml", 0644).c_str()).readableByOthers);
  EXPECT_EQ(qvucli::ReadSettingsFile(file("group.xml", 0620).c_str()).state, State::kRefused);
  EXPECT_EQ(qvucli::ReadSettingsFile(file("world.xml", 0602).c_str()).state, State::kRefused);
  fs::create_symlink(dir / "ok.xml", dir / "link.xml");
  EXPECT_EQ(qvucli::ReadSettingsFile((dir / "link.xml").c_str()).state, State::kRefused);
  ASSERT_EQ(mkfifo((dir / "fifo.xml").c_str(), 0600), 0);
  EXPECT_EQ(qvucli::ReadSettingsFile((dir / "fifo.xml").c_str()).state, State::kRefused);
  fs::create_directory(dir / "dir.xml");
  EXPECT_NE(qvucli::ReadSettingsFile((dir / "dir.xml").c_str()).state, State::kRead);
  EXPECT_EQ(qvucli::ReadSettingsFile((dir / "none.xml").c_str()).state, State::kMissing);
  // Another user's file: only root can make one here.
  if (geteuid() == 0) {
    const std::string theirs = file("theirs.xml", 0600);
    ASSERT_EQ(chown(theirs.c_str(), 4321, 4321), 0);
    EXPECT_EQ(qvucli::ReadSettingsFile(theirs.c_str()).state, State::kRefused);
  }
}

}  // namespace
