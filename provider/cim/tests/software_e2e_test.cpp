// The software classes through the real cimserver on a private default host: identities listed
// by wbemcli, installations from Debian's in.tftpd and from a file followed to their end with the
// stand-in's record of the image, refusals that leave no file, a driver job refused and one done,
// and every installed identity reached from the host. The first-generation adapter's images go
// through the real engine into the file-backed NVRAM and its identities show the versions the
// NVRAM then holds; a second-generation adapter's update is refused, as no engine for it is built;
// a host whose devices ask for a reboot after a restart has the driver job restart it through
// init's stand-in.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>

#include "platform/cimclient/cim_client.h"
#include "platform/cimxml/cim_xml_encode.h"
#include "provider/cim/tests/cim_test_env.h"
#include "provider/cim/tests/e2e_process.h"
#include "provider/firmware/tests/selfboot_fixture.h"
#include "provider/firmware/tools/kv1_image.h"
#include "src/common/testing/cim_server.h"
#include "src/common/testing/run_checked.h"
#include "src/common/testing/sim_host.h"

namespace {

using namespace cimtest;
namespace fs = std::filesystem;

const std::string kBuild = QVU_BINARY_DIR;
const std::string kSource = QVU_SOURCE_DIR;
const std::string kNs = "root/zezudevar";
const std::string kHost = "qvu-sim-01";
const std::string kL2 = "5:0:0:vyx2nd";

// A boot agent file of the given x86 code revision ("9.0.1" is 0x0901).
std::string Agent(unsigned x86Revision) {
    const std::vector<uint8_t> chain = kv1img::AgentChain(x86Revision);
    return std::string(chain.begin(), chain.end());
}

// The handle of 5:0:0, the 10 Gbit/s adapter's first port, and the TFTP and file installations
// onto it that find an engine carrying them out (a stand-in scripted to); every other update of a
// second-generation adapter meets the stand-in's own answer, a refusal.
const std::string kCarriedOut = "<answer call=\"FwUpg\" handle=\"0x1050\" times=\"2\" code=\"0\"/>";

std::string Sha256(const std::string& data) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned n = 0;
    EVP_Digest(data.data(), data.size(), md, &n, EVP_sha256(), nullptr);
    std::string hex;
    char two[3];
    for (unsigned i = 0; i < n; ++i) {
        std::snprintf(two, sizeof two, "%02x", md[i]);
        hex += two;
    }
    return hex;
}

class SoftwareEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = MakeServerDir("/tmp/qvu-sw-e2e-XXXXXX", {"root", "nobody"});
        ASSERT_FALSE(dir_.empty());
        ::chmod(dir_.c_str(), 0755);
        fs::create_directories(dir_ + "/served");
        ::chmod((dir_ + "/served").c_str(), 0755);
        image_ = std::string(70000, '\0');
        for (size_t i = 0; i < image_.size(); ++i) image_[i] = static_cast<char>(i * 13 + 5);
        std::ofstream(dir_ + "/served/fw.bin", std::ios::binary) << image_;
        ::chmod((dir_ + "/served/fw.bin").c_str(), 0644);
        std::ofstream(dir_ + "/fw.bin", std::ios::binary) << image_;
        std::ofstream(dir_ + "/served/agent.bin", std::ios::binary) << Agent(0x0901);
        ::chmod((dir_ + "/served/agent.bin").c_str(), 0644);
        std::string corrupted = Agent(0x0902);
        corrupted[0x8000] = 0;  // the EFI image has lost its signature
        std::ofstream(dir_ + "/corrupted.bin", std::ios::binary) << corrupted;
        ASSERT_TRUE(qvutest::Succeeds({"/usr/bin/python3", kSource + "/provider/firmware/tests/asf_files.py", dir_,
                                       "asf.bin device=5 version=QARN_ASF_v2.20"}));
        ServeOverTftp();
        server_ = StartCimServer(dir_, kHost, port_, HostCopy(kCarriedOut));
        ASSERT_FALSE(port_.empty()) << ReadText(dir_ + "/server.out");
    }
    // Debian's in.tftpd serving dir_/served on a loopback port of its own (tftpPort_). It runs as
    // inetd would start it: a socket bound here is its standard input, so it listens from the start
    // and no other process can take the port in between.
    static void ServeOverTftp() {
        fs::create_directories(dir_ + "/served");
        ::chmod(dir_.c_str(), 0755);
        ::chmod((dir_ + "/served").c_str(), 0755);
        const int sock = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ASSERT_EQ(::getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len), 0);
        tftpPort_ = std::to_string(ntohs(addr.sin_port));
        qvutest::ChildProgram tftpd;
        tftpd.argv = {"/usr/sbin/in.tftpd", "--secure", "--timeout", "900", dir_ + "/served"};
        tftpd.env = {"PATH=/usr/bin:/bin"};
        tftpd.inputFd = sock;
        tftpd.ownGroup = false;
        tftpd_ = std::make_unique<qvutest::ChildProcess>(std::move(tftpd));
        ::close(sock);
    }
    // The default host's description in dir_/host beside its images (linked), with `script` in a
    // <script> and port 2 of the first-generation adapter up when asked; answers its path.
    static std::string HostCopy(const std::string& script, bool port2Up = false) {
        const std::string host = dir_ + "/host";
        fs::create_directories(host);
        fs::create_symlink(kSource + "/sim/hosts/default/images", host + "/images");
        std::string xml = ReadText(kSource + "/sim/hosts/default/host.xml");
        if (!script.empty()) xml.insert(xml.rfind("</host>"), "  <script>" + script + "</script>\n");
        const std::string down = "<port number=\"2\" link=\"down\"";
        if (port2Up && xml.find(down) != std::string::npos)
            xml.replace(xml.find(down), down.size(), "<port number=\"2\" link=\"up\"");
        std::ofstream(host + "/host.xml") << xml;
        return host + "/host.xml";
    }
    static void TearDownTestSuite() {
        StopCimServer(server_);
        tftpd_.reset();
        fs::remove_all(dir_);
    }
    static Outcome Wbemcli(std::vector<std::string> args, const std::string& object, const std::string& user = "root") {
        args.insert(args.begin(), "/usr/bin/wbemcli");
        args.push_back("http://" + user + ":pw@localhost:" + port_ + "/" + object);
        return Exec(args, {"PATH=/usr/bin:/bin"});
    }
    static cim::ObjectPath Path(const std::string& cls, std::vector<std::pair<std::string, std::string>> keys) {
        cim::ObjectPath p;
        p.nameSpace = kNs;
        p.className = cls;
        for (auto& [k, v] : keys) p.keys.push_back({k, cim::Value::FromString(v)});
        return p;
    }
    static cim::Value Words(std::vector<std::uint16_t> v) {
        cim::Value out = cim::Value::Null(cim::Type::Uint16, true);
        out.isNull = false;
        for (std::uint16_t w : v) out.elements.push_back(cim::Value::FromUnsigned(cim::Type::Uint16, w).elements[0]);
        return out;
    }
    // A method call by the product's client as `user`; the return value and the job's path.
    static std::pair<long long, std::string> Call(const cim::ObjectPath& service, const std::string& method,
                                                  std::vector<cim::ParamValue> in, const std::string& socket = "") {
        cimclient::Client client;
        client.ConnectLocal(socket.empty() ? dir_ + "/cim.socket" : socket);
        std::vector<cim::ParamValue> out;
        const cim::Value ret = client.InvokeMethod(kNs, service, method, in, out);
        std::string job;
        for (const cim::ParamValue& p : out)
            if (p.name == "Job" && !p.value.isNull && p.value.elements[0].ref)
                if (const cim::KeyBinding* id = p.value.elements[0].ref->FindKey("InstanceID"))
                    job = kNs + ":CIM_ConcreteJob.InstanceID=\"" + id->value.elements[0].str + "\"";
        return {ret.isNull ? -1 : static_cast<long long>(ret.elements[0].u), job};
    }
    static std::pair<long long, std::string> Install(const std::string& identity, const std::string& uri,
                                                     const std::string& socket = "") {
        return InstallWith(identity, uri, {5}, {}, socket);
    }
    // InstallFromURI with the given InstallOptions and, when not empty, InstallOptionsValues.
    static std::pair<long long, std::string> InstallWith(const std::string& identity, const std::string& uri,
                                                         std::vector<std::uint16_t> options,
                                                         const std::vector<std::string>& values,
                                                         const std::string& socket = "") {
        const cim::ObjectPath service = Path("CIM_SoftwareInstallationService",
                                             {{"CreationClassName", "CIM_SoftwareInstallationService"},
                                              {"Name", "SoftwareInstallationService"},
                                              {"SystemCreationClassName", "CIM_ComputerSystem"},
                                              {"SystemName", kHost}});
        std::vector<cim::ParamValue> in{
            {"Target", cim::Value::FromReference(Path("CIM_SoftwareIdentity", {{"InstanceID", identity}}))},
            {"URI", cim::Value::FromString(uri)},
            {"InstallOptions", Words(std::move(options))}};
        if (!values.empty()) {
            cim::Value texts = cim::Value::Null(cim::Type::String, true);
            texts.isNull = false;
            for (const std::string& v : values) texts.elements.push_back(cim::Value::FromString(v).elements[0]);
            in.push_back({"InstallOptionsValues", texts});
        }
        return Call(service, "InstallFromURI", std::move(in), socket);
    }
    // ModifyDriverSettings with JumboPacket's setting given as INSTANCE markup.
    static std::pair<long long, std::string> Modify(const std::string& identity, const std::string& jumbo,
                                                    std::vector<std::uint16_t> options = {1}) {
        return ModifyWith(identity,
                          "<INSTANCE CLASSNAME=\"QARN_DriverSettingInt\"><PROPERTY NAME=\"InstanceID\" TYPE=\"string\">"
                          "<VALUE>JumboPacket</VALUE></PROPERTY><PROPERTY NAME=\"CurrentValue\" TYPE=\"uint32\"><VALUE>" +
                              jumbo + "</VALUE></PROPERTY></INSTANCE>",
                          std::move(options));
    }
    // ModifyDriverSettings with one setting: `setting` is the content of its VALUE.
    static std::pair<long long, std::string> ModifyWith(const std::string& identity, const std::string& setting,
                                                        std::vector<std::uint16_t> options = {1}) {
        const cim::ObjectPath service = Path("QARN_DriverParamCfgService",
                                             {{"CreationClassName", "QARN_DriverParamCfgService"},
                                              {"Name", "DriverParamCfgService"},
                                              {"SystemCreationClassName", "CIM_ComputerSystem"},
                                              {"SystemName", kHost}});
        const std::string settings =
            "<INSTANCE CLASSNAME=\"QARN_DriverParameterSettings\"><PROPERTY.ARRAY NAME=\"DriverSettings\" "
            "TYPE=\"string\"><VALUE.ARRAY><VALUE>" + setting + "</VALUE></VALUE.ARRAY></PROPERTY.ARRAY></INSTANCE>";
        return Call(service, "ModifyDriverSettings",
                    {{"Driver", cim::Value::FromReference(Path("CIM_SoftwareIdentity", {{"InstanceID", identity}}))},
                     {"Settings", cim::Value::FromString(settings)},
                     {"Options", Words(std::move(options))}});
    }
    // JumboPacket's setting as GetInstance sends it (string text of its instance), its current
    // value changed to `value` under the name the method reads, escaped as a client writes a string.
    static std::string EchoedJumbo(const std::string& value) {
        cimclient::Client client;
        client.ConnectLocal(dir_ + "/cim.socket");
        const cim::Instance settings = client.GetInstance(
            kNs, Path("QARN_DriverParameterSettings", {{"InstanceID", "QARN_DriverParameterSettings_" + kL2}}));
        const cim::Property* all = settings.FindProperty("DriverSettings");
        std::string jumbo;
        for (const cim::Scalar& s : all ? all->value.elements : std::vector<cim::Scalar>{})
            if (s.str.find("<VALUE>JumboPacket</VALUE>") != std::string::npos) jumbo = s.str;
        std::smatch current;
        if (!std::regex_search(jumbo, current, std::regex("<PROPERTY NAME=\"CurrenValue\"[^>]*><VALUE>[0-9]+</VALUE></PROPERTY>")))
            return "no JumboPacket setting in " + jumbo;
        jumbo.replace(current.position(), current.length(),
                      "<PROPERTY NAME=\"CurrentValue\" TYPE=\"uint32\"><VALUE>" + value + "</VALUE></PROPERTY>");
        std::string escaped;
        cimxml::AppendEscaped(escaped, jumbo);
        return escaped;
    }
    static std::string AwaitEnd(const std::string& job) {
        std::string state;
        std::smatch m;
        const std::regex line("JobState=([0-9]+)");
        for (int i = 0; i < 500 && state != "7" && state != "10"; ++i) {
            const Outcome r = Wbemcli({"gi"}, job);
            if (std::regex_search(r.out, m, line)) state = m[1].str();
        }
        return state;
    }
    // JumboPacket's current value as wbemcli shows the embedded setting (its INSTANCE text).
    static std::string Jumbo() {
        const Outcome r = Wbemcli({"gi"}, kNs + ":QARN_DriverParameterSettings.InstanceID=\"QARN_DriverParameterSettings_" + kL2 + "\"");
        const size_t name = r.out.find("<VALUE>JumboPacket</VALUE>");
        const size_t open = name == std::string::npos ? name : r.out.rfind("<INSTANCE", name);
        if (open == std::string::npos) return r.out;
        std::smatch m;
        const std::string setting = r.out.substr(open, name - open);
        const std::regex current("CurrenValue[^>]*><VALUE>([0-9]+)<");
        return std::regex_search(setting, m, current) ? m[1].str() : setting;
    }
    static std::string Identity(const std::string& id) {
        return Wbemcli({"gi"}, kNs + ":CIM_SoftwareIdentity.InstanceID=\"" + id + "\"").out;
    }
    // An update of the first-generation adapter's `kind` firmware from `file` through port 1: the
    // job completes, and both ports' identities, which showed `before`, show `after`.
    static void InstallShowsTheNewVersion(const std::string& kind, const std::string& before, const std::string& file,
                                          const std::string& after, const std::string& bus = "2") {
        const std::string identity = "Network Controller " + kind + " Firmware " + bus + ":0:";
        EXPECT_NE(Identity(identity + "0:vyx1nd").find("VersionString=\"" + before + "\""), std::string::npos)
            << Identity(identity + "0:vyx1nd");
        const auto [code, job] = Install(identity + "0:vyx1nd", "file://" + file);
        ASSERT_EQ(code, 4096);
        EXPECT_EQ(AwaitEnd(job), "7") << Wbemcli({"gi"}, job).out;
        for (const char* port : {"0:vyx1nd", "1:vyx1nd"})
            EXPECT_NE(Identity(identity + port).find("VersionString=\"" + after + "\""), std::string::npos)
                << Identity(identity + port);
    }
    static std::vector<std::string> WorkFiles() {
        std::vector<std::string> names;
        const fs::path work = dir_ + "/root/var/lib/qvu/fwupdate";
        if (fs::exists(work))
            for (const auto& e : fs::directory_iterator(work)) names.push_back(e.path().filename().string());
        return names;
    }

    static std::string dir_, port_, tftpPort_, image_;
    static pid_t server_;
    static std::unique_ptr<qvutest::ChildProcess> tftpd_;
};

std::string SoftwareEndToEnd::dir_, SoftwareEndToEnd::port_, SoftwareEndToEnd::tftpPort_, SoftwareEndToEnd::image_;
pid_t SoftwareEndToEnd::server_ = -1;
std::unique_ptr<qvutest::ChildProcess> SoftwareEndToEnd::tftpd_;

TEST_F(SoftwareEndToEnd, InventoryInstallationsAndDriverJobs) {
    const Outcome listed = Wbemcli({"ein"}, kNs + ":CIM_SoftwareIdentity");
    const std::string bootCode = "Network Controller Boot Code Firmware " + kL2;
    EXPECT_NE(listed.out.find("Talvenor CMPI Provider"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find(bootCode), std::string::npos) << listed.out;

    const std::string sha = Sha256(image_);
    const std::string log = dir_ + "/root/var/lib/hxsim/fwupg.log";
    for (const std::string& uri : {"tftp://127.0.0.1:" + tftpPort_ + "/fw.bin", "file://" + dir_ + "/fw.bin"}) {
        const auto [code, job] = Install(bootCode, uri);
        ASSERT_EQ(code, 4096) << uri;
        EXPECT_EQ(AwaitEnd(job), "7") << uri;
        const std::string lines = fs::exists(log) ? ReadText(log) : "";
        const std::string last = lines.substr(lines.rfind('\n', lines.size() - 2) + 1);
        EXPECT_NE(last.find(" 70000 " + sha + " "), std::string::npos) << lines;
    }
    EXPECT_TRUE(WorkFiles().empty()) << WorkFiles().size();
    // Refusals: a missing TFTP file, a foreign authority, a driver as target; nothing is left.
    EXPECT_EQ(Install(bootCode, "tftp://127.0.0.1:" + tftpPort_ + "/none.bin").first, 2);
    EXPECT_EQ(Install(bootCode, "file://elsewhere/" + dir_ + "/fw.bin").first, 2);
    const std::string driver = "Network Controller Driver vyx2nd " + kL2;
    EXPECT_EQ(Install(driver, "tftp://127.0.0.1:" + tftpPort_ + "/fw.bin").first, 2);
    EXPECT_TRUE(WorkFiles().empty()) << WorkFiles().size();
    // Not an administrator: access denied, nothing starts.
    const Outcome refused = Exec({"/usr/bin/wbemcli", "cm",
                                  "http://nobody:pw@localhost:" + port_ + "/" + kNs +
                                      ":CIM_SoftwareInstallationService.CreationClassName=\"CIM_SoftwareInstallationService\","
                                      "Name=\"SoftwareInstallationService\",SystemCreationClassName=\"CIM_ComputerSystem\","
                                      "SystemName=\"" + kHost + "\"",
                                  "InstallFromURI.URI=\"file://" + dir_ + "/fw.bin\""},
                                 {"PATH=/usr/bin:/bin"});
    EXPECT_NE(refused.out.find("CIM_ERR_ACCESS_DENIED"), std::string::npos) << refused.out;

    EXPECT_EQ(Jumbo(), "9000");
    auto [code, job] = Modify(driver, "9600");
    ASSERT_EQ(code, 4096);
    EXPECT_EQ(AwaitEnd(job), "10");
    EXPECT_NE(Wbemcli({"gi"}, job).out.find("ErrorCode=22"), std::string::npos);
    EXPECT_EQ(Jumbo(), "9000");
    std::tie(code, job) = Modify(driver, "4000");
    ASSERT_EQ(code, 4096);
    EXPECT_EQ(AwaitEnd(job), "7");
    EXPECT_EQ(Jumbo(), "4000");
    // The setting handed back in the form GetInstance sent it.
    std::tie(code, job) = ModifyWith(driver, EchoedJumbo("4500"));
    ASSERT_EQ(code, 4096);
    EXPECT_EQ(AwaitEnd(job), "7");
    EXPECT_EQ(Jumbo(), "4500");

    // Every installed identity is reached from the host.
    const Outcome installed =
        Wbemcli({"ain", "-ac", "CIM_InstalledSoftwareIdentity"},
                kNs + ":CIM_ComputerSystem.CreationClassName=\"CIM_ComputerSystem\",Name=\"" + kHost + "\"");
    EXPECT_NE(installed.out.find("Talvenor CMPI Provider"), std::string::npos) << installed.out;
    EXPECT_NE(installed.out.find(bootCode), std::string::npos) << installed.out;
}

TEST_F(SoftwareEndToEnd, FirstGenerationBootAgentThroughTheEngine) {
    const std::string agent = "Network Controller PXE Firmware 2:0:0:vyx1nd";
    const std::string nvram = dir_ + "/root/var/lib/hxsim/images/kv1.nvram";
    EXPECT_NE(Identity(agent).find("VersionString=\"8.3.9\""), std::string::npos) << Identity(agent);
    // An image the engine takes: the job completes and the identity shows the new version. The
    // second port is down, which only boot code would mind.
    auto [code, job] = Install(agent, "tftp://127.0.0.1:" + tftpPort_ + "/agent.bin");
    ASSERT_EQ(code, 4096);
    EXPECT_EQ(AwaitEnd(job), "7") << Wbemcli({"gi"}, job).out;
    EXPECT_NE(Identity(agent).find("VersionString=\"9.0.1\""), std::string::npos) << Identity(agent);
    // A corrupted image: the engine refuses it and the NVRAM keeps every byte.
    const std::string before = ReadText(nvram);
    std::tie(code, job) = Install(agent, "file://" + dir_ + "/corrupted.bin");
    ASSERT_EQ(code, 4096);
    EXPECT_EQ(AwaitEnd(job), "10");
    const std::string end = Wbemcli({"gi"}, job).out;
    EXPECT_NE(end.find("ErrorCode=15"), std::string::npos) << end;
    EXPECT_NE(end.find("JobStatus=\"Failed to get module version info."), std::string::npos) << end;
    EXPECT_TRUE(ReadText(nvram) == before);
    // Boot code wants every port up; the second is down, so the engine refuses and writes nothing.
    std::tie(code, job) = Install("Network Controller Boot Code Firmware 2:0:0:vyx1nd", "file://" + dir_ + "/fw.bin");
    ASSERT_EQ(code, 4096);
    EXPECT_EQ(AwaitEnd(job), "10");
    EXPECT_NE(Wbemcli({"gi"}, job).out.find("JobStatus=\"Interface is not up!"), std::string::npos);
    EXPECT_TRUE(ReadText(nvram) == before);
    EXPECT_NE(Identity(agent).find("VersionString=\"9.0.1\""), std::string::npos);
    EXPECT_TRUE(WorkFiles().empty()) << WorkFiles().size();
}

// ASF firmware through the engine: the job completes and both ports' identities show the text of
// the firmware the NVRAM now holds.
TEST_F(SoftwareEndToEnd, FirstGenerationAsfThroughTheEngine) {
    InstallShowsTheNewVersion("ASF", "QARN ASF v2.17", dir_ + "/asf.bin", "QARN ASF v2.20");
}

// No engine for second-generation adapters is built: their updates are refused as an adapter
// that cannot be upgraded, the job ends failed with that reason, and nothing is written. The
// stand-in still received the file, which it records.
TEST_F(SoftwareEndToEnd, SecondGenerationUpdatesAreRefused) {
    const std::string log = dir_ + "/root/var/lib/hxsim/fwupg.log";
    for (const std::string identity : {"Network Controller Boot Code Firmware 3:0:0:vyx2nd",
                                       "Network Controller FCoE Firmware 5:0:1:vyx2nd"}) {
        const std::string version = Identity(identity).substr(Identity(identity).find("VersionString="));
        const auto [code, job] = Install(identity, "file://" + dir_ + "/fw.bin");
        ASSERT_EQ(code, 4096) << identity;
        EXPECT_EQ(AwaitEnd(job), "10") << identity;
        const std::string end = Wbemcli({"gi"}, job).out;
        EXPECT_NE(end.find("ErrorCode=15"), std::string::npos) << end;
        EXPECT_NE(end.find("JobStatus=\"NIC is not supported.\","), std::string::npos) << end;  // no line end
        EXPECT_NE(end.find("PercentComplete=100"), std::string::npos) << end;
        const std::string lines = fs::exists(log) ? ReadText(log) : "";
        EXPECT_NE(lines.find(" 70000 " + Sha256(image_) + " "), std::string::npos) << lines;
        EXPECT_EQ(Identity(identity).substr(Identity(identity).find("VersionString=")), version);
    }
    EXPECT_FALSE(fs::exists(dir_ + "/root/var/lib/hxsim/images/kv2-1g.nvram"));
    EXPECT_FALSE(fs::exists(dir_ + "/root/var/lib/hxsim/images/kv2-10g.nvram"));
}

// A server on a copy of the default host whose library answers one scripted answer (or none);
// `prepare` runs in the server's folder before the server starts.
class ScriptedHostEndToEnd : public SoftwareEndToEnd {
protected:
    static void StartWithAnswer(const char* folder, const std::string& answer, void (*prepare)() = nullptr,
                                bool port2Up = false) {
        dir_ = MakeServerDir(folder, {"root"});
        ASSERT_FALSE(dir_.empty());
        const std::string xml = HostCopy(answer, port2Up);
        if (prepare) prepare();
        server_ = StartCimServer(dir_, kHost, port_, xml);
        ASSERT_FALSE(port_.empty()) << ReadText(dir_ + "/server.out");
    }
};

// The default host, except that every device restart answers that the host must reboot (201).
class SoftwareRebootEndToEnd : public ScriptedHostEndToEnd {
protected:
    static void SetUpTestSuite() {
        StartWithAnswer("/tmp/qvu-sw-reboot-XXXXXX", "<answer call=\"HxapiEnableDevice\" times=\"100\" code=\"201\"/>");
    }
};

TEST_F(SoftwareRebootEndToEnd, DriverJobRestartsTheHostUnlessToldNot) {
    const std::string driver = "Network Controller Driver vyx2nd " + kL2;
    const std::string calls = dir_ + "/root/var/log/hxsim/init.calls";
    // Option 1: the value is written and the job completes; the host stays up.
    auto [code, job] = Modify(driver, "5000");
    ASSERT_EQ(code, 4096);
    EXPECT_EQ(AwaitEnd(job), "7");
    EXPECT_NE(Wbemcli({"gi"}, job).out.find("ErrorCode=0"), std::string::npos);
    EXPECT_EQ(Jumbo(), "5000");
    EXPECT_FALSE(fs::exists(calls));
    // No options: the completed job is on disk, then init is asked for run level 6, once.
    std::tie(code, job) = Modify(driver, "5500", {});
    ASSERT_EQ(code, 4096);
    EXPECT_EQ(AwaitEnd(job), "7");
    for (int i = 0; i < 500 && !fs::exists(calls); ++i) Wbemcli({"gi"}, job);
    EXPECT_EQ(fs::exists(calls) ? ReadText(calls) : "", "init 6\n");
    EXPECT_EQ(Jumbo(), "5500");
}

// The default host, except that the fourth NVRAM write of the server's life fails once: an ASF
// update through the provider fails while it erases the old images, and the dump taken first
// brings the NVRAM back byte for byte.
class SoftwareRollbackEndToEnd : public ScriptedHostEndToEnd {
protected:
    static void SetUpTestSuite() {
        StartWithAnswer("/tmp/qvu-sw-rollback-XXXXXX",
                        "<answer call=\"HxapiWriteFirmware\" after=\"3\" times=\"1\" code=\"12\"/>", [] {
                            ASSERT_TRUE(qvutest::Succeeds({"/usr/bin/python3",
                                                           kSource + "/provider/firmware/tests/asf_files.py", dir_,
                                                           "asf.bin device=5 version=ASF_2.20"}));
                        });
    }
};

TEST_F(SoftwareRollbackEndToEnd, AsfUpdateFailingInItsErasesIsRolledBack) {
    const std::string nvram = dir_ + "/root/var/lib/hxsim/images/kv1.nvram";
    const kv1img::Image shipped = kv1img::DefaultHostImage();
    const std::string before(shipped.b.begin(), shipped.b.end());
    auto [code, job] = Install("Network Controller ASF Firmware 2:0:0:vyx1nd", "file://" + dir_ + "/asf.bin");
    ASSERT_EQ(code, 4096);
    EXPECT_EQ(AwaitEnd(job), "10") << Wbemcli({"gi"}, job).out;
    EXPECT_NE(Wbemcli({"gi"}, job).out.find("JobStatus=\"NVRAM update failed."), std::string::npos)
        << Wbemcli({"gi"}, job).out;
    ASSERT_TRUE(fs::exists(nvram)) << "the failed update wrote the part";
    EXPECT_TRUE(ReadText(nvram) == before);
}

// The default host with port 2 of the first-generation adapter up: its boot code updates.
class SoftwareBootCodeEndToEnd : public ScriptedHostEndToEnd {
protected:
    static void SetUpTestSuite() {
        StartWithAnswer("/tmp/qvu-sw-bootcode-XXXXXX", "", [] {
            const kv1img::Image file = kv1img::DefaultHostBootCodeFile(3, "5.3.0");
            std::ofstream(dir_ + "/bc.bin", std::ios::binary).write(reinterpret_cast<const char*>(file.b.data()),
                                                                    static_cast<std::streamsize>(file.b.size()));
        }, true);
    }
};

TEST_F(SoftwareBootCodeEndToEnd, FirstGenerationBootCodeThroughTheEngine) {
    InstallShowsTheNewVersion("Boot Code", "5.2.3", dir_ + "/bc.bin", "5.3.0");
}

// Two ASF updates in a row through CIM without force (InstallOptions 5), then a downgrade and the
// same version again: both are refused with the engine's code 35, and the NVRAM and both ports'
// identities keep the last update's firmware.
class SoftwareAsfGuardEndToEnd : public ScriptedHostEndToEnd {
protected:
    static void SetUpTestSuite() {
        StartWithAnswer("/tmp/qvu-sw-asfguard-XXXXXX", "", [] {
            ASSERT_TRUE(qvutest::Succeeds({"/usr/bin/python3", kSource + "/provider/firmware/tests/asf_files.py", dir_,
                                           "v210.bin device=5 version=QARN_ASF_v2.10",
                                           "v220.bin device=5 version=QARN_ASF_v2.20",
                                           "v221.bin device=5 version=QARN_ASF_v2.21"}));
        });
    }
};

TEST_F(SoftwareAsfGuardEndToEnd, DowngradeIsRefusedAfterTwoUpdates) {
    InstallShowsTheNewVersion("ASF", "QARN ASF v2.17", dir_ + "/v220.bin", "QARN ASF v2.20");
    InstallShowsTheNewVersion("ASF", "QARN ASF v2.20", dir_ + "/v221.bin", "QARN ASF v2.21");
    const std::string nvram = dir_ + "/root/var/lib/hxsim/images/kv1.nvram";
    const std::string before = ReadText(nvram);
    const std::string asf = "Network Controller ASF Firmware 2:0:";
    for (const char* file : {"v210.bin", "v220.bin", "v221.bin"}) {
        const auto [code, job] = Install(asf + "0:vyx1nd", "file://" + dir_ + "/" + file);
        ASSERT_EQ(code, 4096) << file;
        EXPECT_EQ(AwaitEnd(job), "10") << file;
        const std::string end = Wbemcli({"gi"}, job).out;
        EXPECT_NE(end.find("ErrorCode=15"), std::string::npos) << end;
        EXPECT_NE(end.find("JobStatus=\"Wrong firmware image version."), std::string::npos) << end;
        EXPECT_TRUE(ReadText(nvram) == before) << file;
        for (const char* port : {"0:vyx1nd", "1:vyx1nd"}) {
            EXPECT_NE(Identity(asf + port).find("VersionString=\"QARN ASF v2.21\""), std::string::npos)
                << Identity(asf + port);
        }
    }
    EXPECT_TRUE(WorkFiles().empty()) << WorkFiles().size();
}

// A server that ends (kill -9) while an ASF update writes the NVRAM: the dump taken first is
// kept, and the next start restores it onto the NIC, byte for byte, before the job says what was
// done; the next update runs as any other. The server waits before the write after `written`
// writes (a scripted delay), long enough to be killed there.
class SoftwareCutOffEndToEnd : public ScriptedHostEndToEnd {
protected:
    using Edits = std::vector<std::pair<std::string, std::string>>;
    static void SetUpTestSuite() {}
    static void TearDownTestSuite() {}
    void TearDown() override {
        StopCimServer(server_);
        server_ = -1;
        tftpd_.reset();
        if (!dir_.empty()) fs::remove_all(dir_);
        dir_.clear();
    }
    static std::string Field(const std::string& text, const std::string& name) {
        std::smatch m;
        return std::regex_search(text, m, std::regex(name + "=(\"[^\"]*\"|[0-9]+)")) ? m[1].str() : "";
    }
    // Polls the job until its text holds `want`.
    static std::string AwaitJobText(const std::string& job, const std::string& want) {
        std::string out;
        for (int i = 0; i < 500 && out.find(want) == std::string::npos; ++i) {
            out = Wbemcli({"gi"}, job).out;
            if (out.find(want) == std::string::npos) ::usleep(20000);
        }
        return out;
    }
    static std::string Nvram() { return dir_ + "/root/var/lib/hxsim/images/kv1.nvram"; }
    static std::string Work() { return dir_ + "/root/var/lib/qvu/fwupdate"; }
    static std::string DumpFile() { return Work() + "/nvram_dump.bin"; }
    static std::string Shipped() {
        const kv1img::Image shipped = kv1img::DefaultHostImage();
        return std::string(shipped.b.begin(), shipped.b.end());
    }
    // What the texts say of a held dump's release, and of the way back of the moved file.
    static std::string WriteBack(const std::string& nic) {
        return "installing the moved file onto a firmware identity of " + nic +
               " with InstallOptions 5 and 32768 (the extra option) and the value restorenvram writes it back";
    }
    static std::string Release(const std::string& nic = "that NIC", const std::string& held = "dump") {
        return "moving the " + held + " out of " + Work() + ", to keep it elsewhere, releases the hold, and " +
               WriteBack(nic) + ".";
    }
    // What the texts say can be done about a write-back's copy that holds the NIC.
    static std::string CopyWaysOut() {
        return "The provider writes it onto that NIC, in whichever slot, when it starts with the NIC in the host; " +
               Release("that NIC", "copy");
    }
    // What the texts say an administrator can do about a held dump; `driverless`: how the texts
    // list the NIC's functions without their driver when none has it.
    static std::string WaysOut(const std::string& driverless = "") {
        return "The provider restores it onto that NIC, in whichever slot, when it starts with the NIC in the host" +
               (driverless.empty() ? std::string()
                                   : ", through a function whose driver is loaded: load the driver of " + driverless +
                                         " and restart the CIM server") +
               "; " + Release();
    }
    // A server on a copy of the default host with `script`, and an ASF file of version 2.21; the
    // job of its installation onto port 1's ASF identity.
    static std::string StartAndInstall(const char* folder, const std::string& script) {
        StartWithAnswer(folder, script, [] {
            ASSERT_TRUE(qvutest::Succeeds({"/usr/bin/python3", kSource + "/provider/firmware/tests/asf_files.py",
                                           dir_, "asf.bin device=5 version=QARN_ASF_v2.21"}));
        });
        const auto [code, job] = Install(kAsf + "0:vyx1nd", "file://" + dir_ + "/asf.bin");
        EXPECT_EQ(code, 4096);
        return job;
    }
    // The default host's description with each edit made (every place of its text), and `script`.
    static std::string HostWith(const Edits& edits, const std::string& script = "") {
        std::string xml = ReadText(kSource + "/sim/hosts/default/host.xml");
        for (const auto& [from, to] : edits) {
            EXPECT_NE(xml.find(from), std::string::npos) << from;
            for (size_t at = xml.find(from); at != std::string::npos; at = xml.find(from, at + to.size()))
                xml.replace(at, from.size(), to);
        }
        if (!script.empty()) xml.insert(xml.rfind("</host>"), "  <script>" + script + "</script>\n");
        return xml;
    }
    // The server started again on `xml` (the default host when empty).
    static void Restart(const std::string& xml = "") {
        const std::string path = dir_ + "/host/host.xml";
        std::ofstream(path) << (xml.empty() ? HostWith({}) : xml);
        server_ = StartCimServer(dir_, kHost, port_, path);
        EXPECT_FALSE(port_.empty()) << ReadText(dir_ + "/server.out");
    }
    // Started again on `xml`: the job once its text says the NVRAM was restored, which then holds
    // the shipped image, and both ports' identities (on `bus`) show its firmware.
    static std::string RestartAndAwaitTheRestore(const std::string& job, const std::string& xml = "",
                                                 const std::string& bus = "2") {
        Restart(xml);
        const std::string ended = AwaitJobText(job, "The NVRAM was restored");
        EXPECT_EQ(Field(ended, "JobState"), "10") << ended;
        EXPECT_TRUE(ReadText(Nvram()) == Shipped());
        for (const char* port : {"0:vyx1nd", "1:vyx1nd"}) {
            const std::string identity = "Network Controller ASF Firmware " + bus + ":0:" + port;
            EXPECT_NE(Identity(identity).find("VersionString=\"QARN ASF v2.17\""), std::string::npos) << Identity(identity);
        }
        EXPECT_TRUE(WorkFiles().empty()) << WorkFiles().size();
        return ended;
    }
    // The server killed (kill -9) while its ASF update waits before its write after `written`
    // writes: the NVRAM is part written, the dump and its record stay. The job.
    std::string KilledMidUpdate(unsigned written) {
        const std::string job = StartAndInstall("/tmp/qvu-sw-cutoff-XXXXXX",
                                                "<delay call=\"HxapiWriteFirmware\" after=\"" + std::to_string(written) +
                                                    "\" ms=\"600000\"/>");
        AwaitTheHeldWrite(job);
        EXPECT_EQ(::kill(server_, SIGKILL), 0);
        StopCimServer(server_);
        EXPECT_EQ(fs::exists(Nvram()) && ReadText(Nvram()) != Shipped(), written > 0);
        EXPECT_TRUE(fs::exists(DumpFile()) && ReadText(DumpFile()) == Shipped());
        EXPECT_TRUE(fs::exists(DumpFile() + ".owner"));
        return job;
    }
    static void AwaitTheHeldWrite(const std::string& job) {
        const std::string waiting = dir_ + "/root/var/lib/hxsim/delayed.calls";
        for (int i = 0; i < 3000 && !fs::exists(waiting); ++i) ::usleep(10000);
        ASSERT_TRUE(fs::exists(waiting)) << Wbemcli({"gi"}, job).out;
    }
    void KilledAfter(unsigned written) {
        SCOPED_TRACE("killed after " + std::to_string(written) + " writes");
        const std::string job = KilledMidUpdate(written);
        if (!fs::exists(DumpFile() + ".owner")) return;
        const std::string ended = RestartAndAwaitTheRestore(job);
        EXPECT_EQ(Field(ended, "ErrorCode"), "57") << ended;
        EXPECT_EQ(Field(ended, "JobStatus"),
                  "\"Job was terminated unexpectedly. The NVRAM was restored from the dump taken before the update.\"")
            << ended;
        // Nothing holds the work file any more: the update runs to its end.
        InstallShowsTheNewVersion("ASF", "QARN ASF v2.17", dir_ + "/asf.bin", "QARN ASF v2.21");
        EXPECT_TRUE(WorkFiles().empty()) << WorkFiles().size();
    }
    // An installation (of dir_/asf.bin unless `uri` names another image) whose job ends refused as
    // busy (9), with `text` in its status.
    static void RefusedAsHeld(const std::string& identity, const std::string& text, const std::string& uri = "") {
        const auto [code, job] = Install(identity, uri.empty() ? "file://" + dir_ + "/asf.bin" : uri);
        ASSERT_EQ(code, 4096) << identity;
        EXPECT_EQ(AwaitEnd(job), "10") << identity;
        const std::string end = Wbemcli({"gi"}, job).out;
        EXPECT_EQ(Field(end, "ErrorCode"), "9") << end;
        EXPECT_NE(end.find(text), std::string::npos) << end;
    }
    // An installation of the second-generation adapter's boot code that the stand-in, scripted by
    // kCarriedOut, carries out.
    static void BootCodeCarriedOut() {
        const auto [code, job] = Install("Network Controller Boot Code Firmware " + kL2, "file://" + dir_ + "/asf.bin");
        ASSERT_EQ(code, 4096);
        EXPECT_EQ(AwaitEnd(job), "7") << Wbemcli({"gi"}, job).out;
    }
    // The kept dump dir_/kept.bin written back by an installation onto `identity` with the restore
    // word: the job says so, the NVRAM is the shipped one again, both ports show its ASF firmware,
    // and the file stays where it was.
    static void WriteBackThrough(const std::string& identity) {
        const auto [code, job] = InstallWith(identity, "file://" + dir_ + "/kept.bin", {5, 0x8000}, {"restorenvram"});
        ASSERT_EQ(code, 4096) << identity;
        EXPECT_EQ(AwaitEnd(job), "7") << Wbemcli({"gi"}, job).out;
        EXPECT_EQ(Field(Wbemcli({"gi"}, job).out, "JobStatus"),
                  "\"The NVRAM was written back from " + dir_ + "/kept.bin.\"");
        EXPECT_TRUE(ReadText(Nvram()) == Shipped());
        for (const char* port : {"0:vyx1nd", "1:vyx1nd"})
            EXPECT_NE(Identity(kAsf + port).find("VersionString=\"QARN ASF v2.17\""), std::string::npos)
                << Identity(kAsf + port);
        EXPECT_TRUE(fs::exists(dir_ + "/kept.bin") && ReadText(dir_ + "/kept.bin") == Shipped());
        EXPECT_TRUE(WorkFiles().empty()) << WorkFiles().size();
    }
    // A write-back of `uri` onto port 1's boot code identity, followed to its end in `state`: the
    // job and its instance's text.
    static std::pair<std::string, std::string> WriteBackEnded(const std::string& uri, const std::string& state) {
        const auto [code, job] =
            InstallWith("Network Controller Boot Code Firmware 2:0:0:vyx1nd", uri, {5, 0x8000}, {"restorenvram"});
        EXPECT_EQ(code, 4096) << uri;
        EXPECT_EQ(AwaitEnd(job), state) << uri;
        return {job, Wbemcli({"gi"}, job).out};
    }
    static inline const std::string kAsf = "Network Controller ASF Firmware 2:0:";
    static inline const std::string kOwner =
        "the NIC with the permanent MAC address 02A7C3101601 and the serial number KS1A2B3C4D (at 2:0:0:vyx1nd when "
        "the update began)";
};

// Every write from the fourth on fails, the rollback's too: the job ends failed and says the dump
// is kept; while it is, an installation of any NIC is refused and the dump keeps its bytes; the
// next start restores it, and the ended job says so.
TEST_F(SoftwareCutOffEndToEnd, AnUnrestoredDumpIsKeptUntilTheNextStartRestoresIt) {
    const std::string job = StartAndInstall("/tmp/qvu-sw-kept-XXXXXX",
                                            "<answer call=\"HxapiWriteFirmware\" after=\"3\" times=\"1000\" code=\"12\"/>");
    EXPECT_EQ(AwaitEnd(job), "10");
    const std::string failed = Wbemcli({"gi"}, job).out;
    EXPECT_NE(failed.find("JobStatus=\"NVRAM update failed.&#13;&#10;The NVRAM may be left mixed: the dump taken before "
                          "the update is kept in " + DumpFile()),
              std::string::npos)
        << failed;
    EXPECT_FALSE(ReadText(Nvram()) == Shipped()) << "left mixed";
    ASSERT_TRUE(ReadText(DumpFile()) == Shipped());
    // Another NIC's installation is refused; the dump stays as it was.
    const auto [refusedCode, refused] = Install("Network Controller Boot Code Firmware " + kL2, "file://" + dir_ + "/asf.bin");
    ASSERT_EQ(refusedCode, 4096);
    EXPECT_EQ(AwaitEnd(refused), "10");
    EXPECT_NE(Wbemcli({"gi"}, refused).out.find("an earlier update of " + kOwner + " in " + DumpFile() +
                                                 " has not been restored. " + WaysOut() + "]"),
              std::string::npos)
        << Wbemcli({"gi"}, refused).out;
    EXPECT_TRUE(ReadText(DumpFile()) == Shipped());

    StopCimServer(server_);
    const std::string ended = RestartAndAwaitTheRestore(job);
    EXPECT_EQ(Field(ended, "ErrorCode"), "15") << ended;
    EXPECT_EQ(Field(ended, "JobStatus"),
              "\"NVRAM update failed.&#13;&#10;The NVRAM was restored from the dump taken before the update.\"")
        << ended;
}

TEST_F(SoftwareCutOffEndToEnd, AsfUpdateCutOffByTheServersEndIsRestoredAtTheNextStart) {
    for (unsigned written : {0u, 1u, 5u, 9u, 12u}) {
        KilledAfter(written);
        TearDown();
        if (HasFatalFailure()) return;
    }
}

// The record names the NIC by what a move leaves it (permanent MAC address, serial number): a NIC
// given another bus between the kill and the start is restored where it now sits. Another card
// in its place is not written; the cut-off job and every installation, onto that card or another
// NIC, say which NIC the dump is of, where it is kept and the two ways out, and each way works:
// the NIC put back (in another slot) and the server started again, or the dump moved away.
TEST_F(SoftwareCutOffEndToEnd, ACutOffUpdateIsRestoredOntoItsNicWhereverItNowSits) {
    const Edits moved = {{"bus=\"0x02\"", "bus=\"0x07\""}};
    // Other MAC addresses and another serial number, in the adapter's record and its VPD.
    const Edits otherCard = {{"02:A7:C3:10:16:0", "02:A7:C3:10:17:0"},
                             {"serial=\"KS1A2B3C4D\"", "serial=\"KS9Z8Y7X6W\""},
                             {"4B533141324233433444", "4B53395A385937583657"}};
    {
        SCOPED_TRACE("moved");
        const std::string job = KilledMidUpdate(5);
        const std::string ended = RestartAndAwaitTheRestore(job, HostWith(moved), "7");
        EXPECT_EQ(Field(ended, "JobStatus"),
                  "\"Job was terminated unexpectedly. The NVRAM was restored from the dump taken before the update. The "
                  "NIC now sits at 7:0:0:vyx1nd.\"")
            << ended;
        InstallShowsTheNewVersion("ASF", "QARN ASF v2.17", dir_ + "/asf.bin", "QARN ASF v2.21", "7");
        TearDown();
    }
    for (const bool putBack : {true, false}) {
        SCOPED_TRACE(putBack ? "another card, then the NIC put back" : "another card, then the dump moved away");
        const std::string job = KilledMidUpdate(5);
        const std::string cut = ReadText(Nvram());
        Restart(HostWith(otherCard, kCarriedOut));
        const std::string ended = AwaitJobText(job, "was not found");
        EXPECT_EQ(Field(ended, "ErrorCode"), "57") << ended;
        EXPECT_EQ(Field(ended, "JobStatus"),
                  "\"Job was terminated unexpectedly. The NVRAM dump taken before the update was not restored: " +
                      kOwner + " was not found. The dump is kept in " + DumpFile() +
                      ", and no update runs until it is restored or its hold released. " + WaysOut() + "\"")
            << ended;
        EXPECT_TRUE(ReadText(Nvram()) == cut) << "the card in its place was written";
        // Its ASF firmware erased, the card in its place still shows its boot code.
        for (const std::string& identity : {std::string("Network Controller Boot Code Firmware 2:0:0:vyx1nd"),
                                            "Network Controller Boot Code Firmware " + kL2})
            RefusedAsHeld(identity, "[cannot be started because the NVRAM dump of an earlier update of " + kOwner +
                                        " in " + DumpFile() +
                                        " has not been restored, and that NIC was not found in the host. " +
                                        WaysOut() + "]");
        EXPECT_TRUE(ReadText(DumpFile()) == Shipped());
        EXPECT_TRUE(ReadText(Nvram()) == cut);
        if (putBack) {
            StopCimServer(server_);
            const std::string restored = RestartAndAwaitTheRestore(job, HostWith(moved), "7");
            EXPECT_NE(Field(restored, "JobStatus").find("The NIC now sits at 7:0:0:vyx1nd."), std::string::npos);
        } else {
            fs::rename(DumpFile(), dir_ + "/kept.bin");
            BootCodeCarriedOut();
            EXPECT_TRUE(WorkFiles().empty()) << WorkFiles().size();
            EXPECT_TRUE(ReadText(dir_ + "/kept.bin") == Shipped());
            EXPECT_EQ(Field(Wbemcli({"gi"}, job).out, "JobStatus"),
                      "\"Job was terminated unexpectedly. The NVRAM dump taken before the update was moved out of " +
                          Work() + ", which released its hold; nothing was restored from it. I" +
                          WriteBack("that NIC").substr(1) + ".\"");
        }
        TearDown();
    }
}

// A record of an older release names the NIC by its function alone: with the NIC moved to another
// bus the dump is not restored, and the job and every installation say that it is restored only
// with the NIC at that function; back there, the next start restores it.
TEST_F(SoftwareCutOffEndToEnd, AnOlderRecordIsRestoredOnlyWithItsNicAtItsFunction) {
    const std::string job = KilledMidUpdate(5);
    const std::string record = ReadText(DumpFile() + ".owner");
    std::smatch jobRow;
    ASSERT_TRUE(std::regex_search(record, jobRow, std::regex("job=[^\n]*\n"))) << record;
    std::ofstream(DumpFile() + ".owner") << "element=2:0:0:vyx1nd\n" << jobRow.str();
    Restart(HostWith({{"bus=\"0x02\"", "bus=\"0x07\""}}, kCarriedOut));
    const std::string only = "The provider restores it only when it starts with that NIC at 2:0:0:vyx1nd: its record, "
                             "of an older release, names the NIC by that function alone, so the NIC is not found in "
                             "another slot; " + Release();
    const std::string ended = AwaitJobText(job, "was not found");
    EXPECT_EQ(Field(ended, "JobStatus"),
              "\"Job was terminated unexpectedly. The NVRAM dump taken before the update was not restored: the function "
              "2:0:0:vyx1nd was not found. The dump is kept in " + DumpFile() +
                  ", and no update runs until it is restored or its hold released. " + only + "\"")
        << ended;
    const std::string held = "[cannot be started because the NVRAM dump of an earlier update of the function "
                             "2:0:0:vyx1nd in " + DumpFile() + " has not been restored, and no NIC sits at 2:0:0:vyx1nd. " +
                             only + "]";
    RefusedAsHeld("Network Controller Boot Code Firmware " + kL2, held);
    // Refused the same over TFTP: the image it fetched is gone by the time the job shows its end.
    ServeOverTftp();
    fs::copy_file(dir_ + "/asf.bin", dir_ + "/served/asf.bin");
    ::chmod((dir_ + "/served/asf.bin").c_str(), 0644);
    RefusedAsHeld("Network Controller Boot Code Firmware " + kL2, held, "tftp://127.0.0.1:" + tftpPort_ + "/asf.bin");
    std::vector<std::string> files = WorkFiles();
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"nvram_dump.bin", "nvram_dump.bin.owner"}));
    EXPECT_TRUE(ReadText(DumpFile()) == Shipped());
    StopCimServer(server_);
    RestartAndAwaitTheRestore(job);
}

// A record that cannot be read (emptied, or a folder in its place) still holds the dump: the
// cut-off job and every installation say so, the NIC is not written, and moving the dump away
// releases the hold. The job then says where the dump went, and an installation of the moved file
// with the restore word writes it back onto the NIC, through one of its identities that the cut
// NVRAM still shows (its ASF identities are gone), and leaves the file where it is.
TEST_F(SoftwareCutOffEndToEnd, AnOwnerRecordThatCannotBeReadHoldsTheDumpAndSaysSo) {
    for (const bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "a folder" : "emptied");
        const std::string job = KilledMidUpdate(5);
        const std::string cut = ReadText(Nvram()), owner = DumpFile() + ".owner";
        fs::remove(owner);
        if (folder)
            fs::create_directory(owner);
        else
            std::ofstream{owner};
        Restart(HostWith({}, kCarriedOut));
        const std::string unreadable = "the record of its owner, " + owner +
                                       ", cannot be read, so the NIC it was taken from is not known. The dump is kept, "
                                       "and no update runs until the hold is released: " + Release("its NIC");
        const std::string ended = AwaitJobText(job, "cannot be read");
        EXPECT_EQ(Field(ended, "JobStatus"), "\"Job was terminated unexpectedly. The NVRAM dump in " + DumpFile() +
                                                 " was not restored: " + unreadable + "\"")
            << ended;
        RefusedAsHeld("Network Controller Boot Code Firmware " + kL2,
                      "[cannot be started because the NVRAM dump in " + DumpFile() + " is held: " + unreadable + "]");
        EXPECT_TRUE(ReadText(Nvram()) == cut);
        EXPECT_TRUE(ReadText(DumpFile()) == Shipped());
        fs::rename(DumpFile(), dir_ + "/kept.bin");
        BootCodeCarriedOut();
        EXPECT_TRUE(WorkFiles().empty()) << WorkFiles().size();
        EXPECT_EQ(Field(Wbemcli({"gi"}, job).out, "JobStatus"),
                  "\"Job was terminated unexpectedly. The NVRAM dump taken before the update was moved out of " + Work() +
                      ", which released its hold; nothing was restored from it, as the record of its owner could not be "
                      "read. I" + WriteBack("its NIC").substr(1) + ".\"");
        EXPECT_EQ(InstallWith(kAsf + "0:vyx1nd", "file://" + dir_ + "/kept.bin", {5, 0x8000}, {"restorenvram"}).first, 2)
            << "the cut NVRAM shows no ASF identity";
        WriteBackThrough("Network Controller Boot Code Firmware 2:0:" + std::string(folder ? "1" : "0") + ":vyx1nd");
        TearDown();
    }
}

// A released dump copied back into the work folder has no record: it may be a NIC's only good copy,
// so no installation removes it; each is refused and says how to write it back, which works once
// the file is moved out again.
TEST_F(SoftwareCutOffEndToEnd, AReleasedDumpCopiedBackIsKeptAndWrittenBackFromOutside) {
    KilledMidUpdate(5);
    fs::remove(DumpFile() + ".owner");
    std::ofstream{DumpFile() + ".owner"};
    Restart(HostWith({}, kCarriedOut));
    fs::rename(DumpFile(), dir_ + "/kept.bin");
    BootCodeCarriedOut();
    fs::copy_file(dir_ + "/kept.bin", DumpFile());
    StopCimServer(server_);
    Restart(HostWith({}, kCarriedOut));
    for (const std::string& identity : {"Network Controller Boot Code Firmware " + kL2,
                                        std::string("Network Controller Boot Code Firmware 2:0:0:vyx1nd")})
        RefusedAsHeld(identity, "[cannot be started because the NVRAM dump in " + DumpFile() +
                                    " has no record of its owner, so the NIC it was taken from is not known; it may be "
                                    "that NIC's only good NVRAM copy and is kept. Until it is moved, no update runs: " +
                                    Release("its NIC") + "]");
    EXPECT_TRUE(fs::exists(DumpFile()) && ReadText(DumpFile()) == Shipped());
    fs::remove(dir_ + "/kept.bin");
    fs::rename(DumpFile(), dir_ + "/kept.bin");
    WriteBackThrough("Network Controller Boot Code Firmware 2:0:0:vyx1nd");
}

// A second server on the same root while the first one's update runs (held before a write): its
// start neither restores nor removes that update's dump, and its installation is refused. Once
// the first server is killed, the next start restores the dump byte for byte.
TEST_F(SoftwareCutOffEndToEnd, ASecondServerLeavesTheDumpOfARunningUpdate) {
    const std::string job =
        StartAndInstall("/tmp/qvu-sw-second-XXXXXX", "<delay call=\"HxapiWriteFirmware\" after=\"5\" ms=\"600000\"/>");
    AwaitTheHeldWrite(job);
    const std::string cut = ReadText(Nvram());
    qvutest::CimServerSetup setup;
    setup.socket = dir_ + "/second.socket";
    setup.passwdFile = dir_ + "/passwd";
    setup.hostname = kHost;
    setup.log = dir_ + "/second.out";
    // The same host without the first server's held write.
    std::ofstream(dir_ + "/host/second.xml") << HostWith({});
    setup.env = qvutest::HostEnvironment(dir_ + "/host/second.xml", dir_ + "/root");
    {
        qvutest::CimServer second(std::move(setup));
        ASSERT_GT(second.port(), 0) << second.log();
        const std::string firstPort = port_;
        port_ = std::to_string(second.port());
        // Its first requests make its container, whose second refresh looks for a dump to restore.
        for (int i = 0; i < 2; ++i) Wbemcli({"ein"}, kNs + ":CIM_SoftwareIdentity");
        std::pair<long long, std::string> started{2, ""};
        for (int i = 0; i < 100 && started.first != 4096; ++i) {
            started = Install("Network Controller Boot Code Firmware " + kL2, "file://" + dir_ + "/asf.bin",
                              dir_ + "/second.socket");
            if (started.first != 4096) ::usleep(20000);
        }
        ASSERT_EQ(started.first, 4096) << second.log();
        EXPECT_EQ(AwaitEnd(started.second), "10");
        const std::string refused = Wbemcli({"gi"}, started.second).out;
        EXPECT_EQ(Field(refused, "ErrorCode"), "9") << refused;
        EXPECT_NE(refused.find("[cannot be started because an update in another process holds the NVRAM dump in " +
                               DumpFile() + ".]"),
                  std::string::npos)
            << refused;
        port_ = firstPort;
        EXPECT_TRUE(fs::exists(DumpFile()) && ReadText(DumpFile()) == Shipped());
        EXPECT_TRUE(fs::exists(DumpFile() + ".owner"));
        EXPECT_TRUE(ReadText(Nvram()) == cut);
        EXPECT_EQ(second.Stop(), 0) << second.stopFailure();
    }
    ASSERT_EQ(::kill(server_, SIGKILL), 0);
    StopCimServer(server_);
    const std::string ended = RestartAndAwaitTheRestore(job);
    EXPECT_NE(Field(ended, "JobStatus").find("The NVRAM was restored"), std::string::npos) << ended;
}

// An update whose dump is taken away while it runs (the hold released at the wrong time) and whose
// next write fails cannot be rolled back: the job says the NVRAM may be left mixed.
TEST_F(SoftwareCutOffEndToEnd, AFailureWithItsDumpGoneSaysTheNvramMayBeMixed) {
    const std::string job =
        StartAndInstall("/tmp/qvu-sw-gone-XXXXXX", "<delay call=\"HxapiWriteFirmware\" after=\"5\" ms=\"3000\"/>"
                                                   "<answer call=\"HxapiWriteFirmware\" after=\"5\" times=\"1000\" code=\"12\"/>");
    AwaitTheHeldWrite(job);
    fs::rename(DumpFile(), dir_ + "/kept.bin");
    EXPECT_EQ(AwaitEnd(job), "10");
    const std::string ended = Wbemcli({"gi"}, job).out;
    EXPECT_EQ(Field(ended, "JobStatus"),
              "\"NVRAM update failed.&#13;&#10;The NVRAM may be left mixed: it could not be restored, as the dump taken "
              "before the update is no longer in " + DumpFile() + ".\"")
        << ended;
    EXPECT_TRUE(WorkFiles().empty()) << WorkFiles().size();
    EXPECT_TRUE(ReadText(dir_ + "/kept.bin") == Shipped());
}

// The function the dump was taken through has no driver at the start: the dump is restored through
// the NIC's other function, whose driver is loaded (both reach the one NVRAM). With neither driver
// loaded nothing is written, and the job and every installation name the functions and what to do;
// with one driver loaded and the server started again, the dump is restored through that function.
TEST_F(SoftwareCutOffEndToEnd, ARestoreGoesThroughAFunctionOfTheNicWhoseDriverIsLoaded) {
    const Edits first = {{"<function pci=\"0\" mac=\"02:A7:C3:10:16:01\"",
                          "<function pci=\"0\" mac=\"02:A7:C3:10:16:01\" enabled=\"no\""}};
    Edits neither = first;
    neither.push_back({"<function pci=\"1\" mac=\"02:A7:C3:10:16:02\"",
                       "<function pci=\"1\" mac=\"02:A7:C3:10:16:02\" enabled=\"no\""});
    const std::string through = "It was restored through 2:0:1:vyx1nd, as 2:0:0:vyx1nd has no driver loaded.";
    {
        SCOPED_TRACE("the first function without its driver");
        const std::string job = KilledMidUpdate(5);
        const std::string ended = RestartAndAwaitTheRestore(job, HostWith(first));
        EXPECT_EQ(Field(ended, "JobStatus"), "\"Job was terminated unexpectedly. The NVRAM was restored from the dump "
                                             "taken before the update. " + through + "\"")
            << ended;
        TearDown();
    }
    SCOPED_TRACE("neither function with its driver, then the second one's loaded");
    const std::string job = KilledMidUpdate(5);
    const std::string cut = ReadText(Nvram());
    Restart(HostWith(neither, kCarriedOut));
    const std::string ended = AwaitJobText(job, "has its driver loaded");
    const std::string functions = "2:0:0:vyx1nd and 2:0:1:vyx1nd";
    EXPECT_EQ(Field(ended, "JobStatus"),
              "\"Job was terminated unexpectedly. The NVRAM dump taken before the update was not restored: no function of " +
                  kOwner + " has its driver loaded (" + functions + "). The dump is kept in " + DumpFile() +
                  ", and no update runs until it is restored or its hold released. " + WaysOut("one of " + functions) +
                  "\"")
        << ended;
    EXPECT_TRUE(ReadText(Nvram()) == cut);
    RefusedAsHeld("Network Controller Boot Code Firmware " + kL2,
                  "[cannot be started because the NVRAM dump of an earlier update of " + kOwner + " in " + DumpFile() +
                      " has not been restored, and no function of that NIC has its driver loaded (" + functions +
                      "). " + WaysOut("one of " + functions) + "]");
    EXPECT_TRUE(ReadText(DumpFile()) == Shipped());
    StopCimServer(server_);
    const std::string restored = RestartAndAwaitTheRestore(job, HostWith(first));
    EXPECT_NE(Field(restored, "JobStatus").find(through), std::string::npos) << restored;
}

// A write-back cut off by the server's end, from a file renamed after the kill or from TFTP (the
// served file then gone): it wrote from a copy of its own in the work folder, named by the owner
// record, which holds the NIC as a cut update does (another card in its slot is not written, and
// every installation names the copy) until the next start with the NIC writes it whole. No TFTP
// work file is left, and the next update runs as any other.
TEST_F(SoftwareCutOffEndToEnd, AWriteBackCutOffIsDoneAgainFromItsOwnCopyAtTheNextStart) {
    const Edits otherCard = {{"02:A7:C3:10:16:0", "02:A7:C3:10:17:0"},
                             {"serial=\"KS1A2B3C4D\"", "serial=\"KS9Z8Y7X6W\""},
                             {"4B533141324233433444", "4B53395A385937583657"}};
    for (const bool tftp : {false, true}) {
        SCOPED_TRACE(tftp ? "from TFTP" : "from a file renamed after the kill");
        // An ASF update cut off, its hold released: the record emptied, the dump moved out.
        const std::string updateJob = KilledMidUpdate(5);
        const std::string cut = ReadText(Nvram());
        std::ofstream{DumpFile() + ".owner"};
        fs::remove(dir_ + "/root/var/lib/hxsim/delayed.calls");
        Restart(HostWith({}, "<delay call=\"HxapiWriteFirmware\" after=\"6\" ms=\"600000\"/>"));
        const std::string kept = tftp ? dir_ + "/served/kept.bin" : dir_ + "/kept.bin";
        if (tftp) ServeOverTftp();
        fs::rename(DumpFile(), kept);
        if (tftp) ::chmod(kept.c_str(), 0644);
        const std::string uri = tftp ? "tftp://127.0.0.1:" + tftpPort_ + "/kept.bin" : "file://" + kept;
        const std::string named = tftp ? uri : kept;
        const auto [code, job] =
            InstallWith("Network Controller Boot Code Firmware 2:0:0:vyx1nd", uri, {5, 0x8000}, {"restorenvram"});
        ASSERT_EQ(code, 4096);
        AwaitTheHeldWrite(job);
        ASSERT_EQ(::kill(server_, SIGKILL), 0);
        StopCimServer(server_);
        const std::string half = ReadText(Nvram());
        EXPECT_FALSE(half == cut || half == Shipped()) << "the write-back was cut after its sixth write";
        EXPECT_TRUE(fs::exists(DumpFile()) && ReadText(DumpFile()) == Shipped());
        const std::string record = ReadText(DumpFile() + ".owner");
        EXPECT_NE(record.find("from=" + named + "\ncopy=" + DumpFile() + "\n"), std::string::npos) << record;
        std::vector<std::string> files = WorkFiles();
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, (std::vector<std::string>{"nvram_dump.bin", "nvram_dump.bin.owner"}));
        fs::rename(kept, dir_ + "/renamed.bin");

        // Another card in the NIC's slot: nothing is written, the copy holds every installation.
        Restart(HostWith(otherCard, kCarriedOut));
        const std::string held = AwaitJobText(job, "was not found");
        const std::string copyKept = "Its copy is kept in " + DumpFile() + ", and no update runs until it is written whole";
        EXPECT_EQ(Field(held, "JobStatus"), "\"Job was terminated unexpectedly. The write-back from " + named +
                                                " was cut off, and was not done again: " + kOwner + " was not found. " +
                                                copyKept + " or its hold released. " + CopyWaysOut() + "\"")
            << held;
        RefusedAsHeld("Network Controller Boot Code Firmware " + kL2,
                      "[cannot be started because the write-back from " + named + " onto " + kOwner +
                          " has not completed: its copy in " + DumpFile() +
                          " has not been written whole, and that NIC was not found in the host. " + CopyWaysOut() + "]");
        EXPECT_TRUE(ReadText(Nvram()) == half);
        StopCimServer(server_);

        // The NIC back: the start writes the copy whole, byte for byte, and lets it go. A TFTP work
        // file whose process ended before its installation began is named by no job and goes too.
        std::ofstream(Work() + "/tftp_download.Q7xY2z") << "a fetch cut off";
        Restart();
        const std::string ended = AwaitJobText(job, "wrote it back");
        EXPECT_EQ(Field(ended, "JobStatus"), "\"Job was terminated unexpectedly. The write-back from " + named +
                                                 " was cut off; the provider's start wrote it back whole from its copy "
                                                 "in " + DumpFile() + ".\"")
            << ended;
        EXPECT_TRUE(ReadText(Nvram()) == Shipped());
        EXPECT_TRUE(WorkFiles().empty()) << WorkFiles().size();
        EXPECT_TRUE(ReadText(dir_ + "/renamed.bin") == Shipped());
        EXPECT_EQ(Field(Wbemcli({"gi"}, updateJob).out, "ErrorCode"), "57");
        InstallShowsTheNewVersion("ASF", "QARN ASF v2.17", dir_ + "/asf.bin", "QARN ASF v2.21");
        EXPECT_TRUE(WorkFiles().empty()) << WorkFiles().size();
        TearDown();
        if (HasFatalFailure()) return;
    }
}

// The start removes only the TFTP work files that no living process holds: one that another CIM
// server on this root is fetching (its process holds the file's lock) stays as it is, and one
// whose process ended goes; once the fetching process has let it go, the next start removes it.
TEST_F(SoftwareCutOffEndToEnd, TheStartRemovesOnlyDownloadsNoLivingProcessHolds) {
    StartWithAnswer("/tmp/qvu-sw-downloads-XXXXXX", "");
    Identity(kAsf + "0:vyx1nd");
    StopCimServer(server_);
    ASSERT_TRUE(fs::is_directory(Work()));
    const std::string live = Work() + "/tftp_download.L1vE9x", dead = Work() + "/tftp_download.D3aD7q";
    std::ofstream(live) << "a fetch another server runs";
    std::ofstream(dead) << "a fetch cut off";
    const int fetching = ::open(live.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_EQ(::flock(fetching, LOCK_EX | LOCK_NB), 0);
    Restart();
    Identity(kAsf + "0:vyx1nd");  // answered once the start's work is done
    EXPECT_TRUE(fs::exists(live) && ReadText(live) == "a fetch another server runs");
    EXPECT_FALSE(fs::exists(dead));
    ::close(fetching);
    StopCimServer(server_);
    Restart();
    Identity(kAsf + "0:vyx1nd");
    EXPECT_TRUE(WorkFiles().empty()) << WorkFiles().size();
}

// A write-back whose writes fail from its fourth on (its tries too) keeps its copy, which holds
// every installation as a kept dump does; moving the copy out releases the hold, the job says
// where it went, and the moved copy written back makes the NIC whole.
TEST_F(SoftwareCutOffEndToEnd, AWriteBackThatStoppedPartWayKeepsItsCopyUntilItIsReleased) {
    kv1img::Image older = kv1img::DefaultHostImage();
    older.b[0xA000] = 0x11;  // a byte of no image: the NIC's own dump, as it was at another time
    const std::string olderBytes(older.b.begin(), older.b.end());
    for (const bool tftp : {false, true}) {
        SCOPED_TRACE(tftp ? "from TFTP" : "from a file, which stays where it is");
        StartWithAnswer("/tmp/qvu-sw-stopped-XXXXXX",
                        "<answer call=\"HxapiWriteFirmware\" after=\"3\" times=\"1000\" code=\"12\"/>");
        if (tftp) ServeOverTftp();
        const std::string file = dir_ + (tftp ? "/served/kept.bin" : "/kept.bin");
        std::ofstream(file, std::ios::binary) << olderBytes;
        ::chmod(file.c_str(), 0644);
        const std::string uri = tftp ? "tftp://127.0.0.1:" + tftpPort_ + "/kept.bin" : "file://" + file;
        const std::string named = tftp ? uri : file;
        const auto [job, failed] = WriteBackEnded(uri, "10");
        EXPECT_EQ(Field(failed, "ErrorCode"), "15") << failed;
        EXPECT_EQ(Field(failed, "JobStatus"),
                  "\"NVRAM update failed.&#13;&#10;The NVRAM may be left mixed: the write-back from " + named +
                      " stopped part-way. Its copy is kept in " + DumpFile() +
                      ", and no update runs until it is written whole; the provider tries again when it next starts. M" +
                      Release("that NIC", "copy").substr(1) + "\"")
            << failed;
        const std::string half = ReadText(Nvram());
        EXPECT_FALSE(half == Shipped() || half == olderBytes);
        EXPECT_TRUE(ReadText(DumpFile()) == olderBytes);
        std::vector<std::string> files = WorkFiles();
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, (std::vector<std::string>{"nvram_dump.bin", "nvram_dump.bin.owner"}));
        RefusedAsHeld("Network Controller Boot Code Firmware " + kL2,
                      "[cannot be started because the write-back from " + named + " onto " + kOwner +
                          " has not completed: its copy in " + DumpFile() + " has not been written whole. " +
                          CopyWaysOut() + "]");
        // Released: the start writes nothing, not even from the file the write-back named.
        fs::rename(DumpFile(), dir_ + "/copy.bin");
        StopCimServer(server_);
        Restart();
        EXPECT_EQ(Field(Wbemcli({"gi"}, job).out, "JobStatus"),
                  "\"NVRAM update failed.&#13;&#10;The copy of the write-back from " + named + " was moved out of " +
                      Work() + ", which released its hold; nothing was written from it since, so the NVRAM may be left "
                      "as the write-back left it, part written. I" + WriteBack("that NIC").substr(1) + ".\"");
        EXPECT_TRUE(ReadText(Nvram()) == half);
        EXPECT_TRUE(WorkFiles().empty()) << WorkFiles().size();
        WriteBackEnded("file://" + dir_ + "/copy.bin", "7");
        EXPECT_TRUE(ReadText(Nvram()) == olderBytes);
        TearDown();
        if (HasFatalFailure()) return;
    }
}

// A write-back of an older release cut off left a record naming its file alone (no copy): the next
// start writes that file again when it is a dump of that NIC, and refuses another NIC's.
TEST_F(SoftwareCutOffEndToEnd, AnOlderWriteBackIsDoneAgainOnlyFromADumpOfThatNic) {
    kv1img::Image another = kv1img::DefaultHostImage();
    another.b[0x83] = 0x21, another.b[0xD3] = 0x22;
    another.Seal();
    for (const bool own : {true, false}) {
        SCOPED_TRACE(own ? "a dump of that NIC" : "another NIC's dump");
        StartWithAnswer("/tmp/qvu-sw-older-wb-XXXXXX", "<delay call=\"HxapiWriteFirmware\" after=\"5\" ms=\"600000\"/>");
        const std::string kept = dir_ + "/kept.bin";
        std::ofstream(kept, std::ios::binary) << Shipped();
        const auto [code, job] = InstallWith("Network Controller Boot Code Firmware 2:0:0:vyx1nd", "file://" + kept,
                                             {5, 0x8000}, {"restorenvram"});
        ASSERT_EQ(code, 4096);
        AwaitTheHeldWrite(job);
        ASSERT_EQ(::kill(server_, SIGKILL), 0);
        StopCimServer(server_);
        // The record as the older release wrote it: no copy, the file named by `from=`.
        std::string record = ReadText(DumpFile() + ".owner");
        const std::string copyRow = "copy=" + DumpFile() + "\n";
        ASSERT_NE(record.find(copyRow), std::string::npos) << record;
        record.erase(record.find(copyRow), copyRow.size());
        std::ofstream(DumpFile() + ".owner", std::ios::trunc) << record;
        fs::remove(DumpFile());
        if (!own)
            std::ofstream(kept, std::ios::binary | std::ios::trunc)
                .write(reinterpret_cast<const char*>(another.b.data()), static_cast<std::streamsize>(another.b.size()));
        const std::string half = ReadText(Nvram());
        Restart();
        const std::string ended = AwaitJobText(job, "The write-back from");
        EXPECT_EQ(Field(ended, "JobStatus"),
                  own ? "\"Job was terminated unexpectedly. The write-back from " + kept +
                            " was cut off; the provider's start wrote it back whole.\""
                      : "\"Job was terminated unexpectedly. The write-back from " + kept +
                            " was cut off, and was not done again: " + kept +
                            " was refused: it is not a dump of that NIC: it holds the MAC addresses 02A7C3101621 and "
                            "02A7C3101622, the NIC has the MAC addresses 02A7C3101601 and 02A7C3101602. The NVRAM may be "
                            "left mixed.\"")
            << ended;
        EXPECT_TRUE(ReadText(Nvram()) == (own ? Shipped() : half));
        EXPECT_TRUE(WorkFiles().empty()) << WorkFiles().size();
        TearDown();
        if (HasFatalFailure()) return;
    }
}

// A write-back that the engine refuses before it writes anything leaves the NIC as it was and says
// so, with the engine's reason; the file is never called kept (a TFTP download is gone), and no
// copy holds the NIC: the next update runs.
TEST_F(SoftwareCutOffEndToEnd, AWriteBackRefusedBeforeWritingSaysTheNicIsUnchangedAndWhy) {
    StartWithAnswer("/tmp/qvu-sw-refused-XXXXXX", "", [] {
        ASSERT_TRUE(qvutest::Succeeds({"/usr/bin/python3", kSource + "/provider/firmware/tests/asf_files.py", dir_,
                                       "asf.bin device=5 version=QARN_ASF_v2.21"}));
    });
    ServeOverTftp();
    const std::string shipped = Shipped();
    std::string flipped = shipped;
    flipped[0x300] = static_cast<char>(flipped[0x300] ^ 0x01);
    kv1img::Image other = kv1img::DefaultHostImage();
    other.b[0xA0] = 0x16, other.b[0xA1] = 0x57;  // another model's PCI device ID, its sums made good
    other.Seal();
    std::string random(0x10000, '\0');
    std::mt19937 bits(95);
    for (char& b : random) b = static_cast<char>(bits());
    random[0] = random[3] = 0;  // no form's mark: neither legacy nor self-boot
    struct Case {
        const char* name;
        std::string bytes;
        const char* engine;  // the engine's code text
        const char* reason;
    } const cases[] = {
        {"half.bin", shipped.substr(0, 0x8000), "Wrong NVRAM image file size.",
         "Wrong file size! NVRAM size 0x00010000, file size 0x00008000."},
        {"double.bin", shipped + shipped, "Wrong NVRAM image file size.",
         "Wrong file size! NVRAM size 0x00010000, file size 0x00020000."},
        {"flipped.bin", flipped, "NVRAM image file checksum failed!.",
         "Boot Code 00000200-000011FF 6EDE755D 8A6AACEB Failed NVRAM image file checksum failed!."},
        {"random.bin", random, "Incorrect NVRAM file format.", "Invalid firmware type."},
        {"other.bin", std::string(other.b.begin(), other.b.end()),
         "Device information or media type in the NVRAM image file does not match the NIC.",
         "Device information from image file does not match NIC!"},
        {"asf.bin", ReadText(dir_ + "/asf.bin"), "Incorrect NVRAM file format.", "Invalid firmware type."},
    };
    for (const Case& c : cases) {
        for (const bool tftp : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (tftp ? " over TFTP" : " from a file"));
            const std::string file = dir_ + (tftp ? "/served/" : "/") + c.name;
            std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
            ::chmod(file.c_str(), 0644);
            const std::string uri = tftp ? "tftp://127.0.0.1:" + tftpPort_ + "/" + c.name : "file://" + file;
            const std::string end = WriteBackEnded(uri, "10").second;
            EXPECT_EQ(Field(end, "ErrorCode"), "15") << end;
            EXPECT_EQ(Field(end, "JobStatus"), std::string("\"") + c.engine + "&#13;&#10;The NVRAM was not changed: " +
                                                   (tftp ? uri : file) + " was refused before anything was written: " +
                                                   c.reason + "\"")
                << end;
            // Never written, the NIC's NVRAM is still the host's image, byte for byte.
            EXPECT_FALSE(fs::exists(Nvram())) << Nvram();
            EXPECT_TRUE(ReadText(dir_ + "/host/images/kv1.nvram") == shipped);
            EXPECT_TRUE(WorkFiles().empty()) << WorkFiles().size();
            EXPECT_TRUE(ReadText(file) == c.bytes);
        }
    }
    InstallShowsTheNewVersion("ASF", "QARN ASF v2.17", dir_ + "/asf.bin", "QARN ASF v2.21");
}

// A write-back writes only a dump of that NIC: one with another NIC's MAC addresses (and its
// serial number, its sums made good) is refused with nothing written. The NIC's own dump is
// written whatever its firmware's age, and the NIC keeps its board data: a dump of it whose VPD
// names another serial number leaves the NIC's VPD as it was, byte for byte.
TEST_F(SoftwareCutOffEndToEnd, AWriteBackWritesOnlyThatNicsDumpAndKeepsItsBoardData) {
    StartWithAnswer("/tmp/qvu-sw-thatnic-XXXXXX", "", [] {
        ASSERT_TRUE(qvutest::Succeeds({"/usr/bin/python3", kSource + "/provider/firmware/tests/asf_files.py", dir_,
                                       "asf.bin device=5 version=QARN_ASF_v2.21"}));
    });
    auto otherSerial = [](kv1img::Image& img) {
        img.Vpd("Kestrun Barvind 1Gb 2-port Adapter",
                {{"PN", "KV1-2P-001"}, {"EC", "A02"}, {"SN", "KS9Z8Y7X6W"}, {"MN", "f1a5"}});
    };
    kv1img::Image another = kv1img::DefaultHostImage();
    another.b[0x83] = 0x01, another.b[0x82] = 0x17, another.b[0xD3] = 0x02, another.b[0xD2] = 0x17;
    otherSerial(another);
    another.Seal();
    std::ofstream(dir_ + "/another.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(another.b.data()), static_cast<std::streamsize>(another.b.size()));
    kv1img::Image own = kv1img::DefaultHostImage();
    otherSerial(own);
    std::ofstream(dir_ + "/own.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(own.b.data()), static_cast<std::streamsize>(own.b.size()));
    ASSERT_NE(std::string(own.b.begin(), own.b.end()), Shipped());

    InstallShowsTheNewVersion("ASF", "QARN ASF v2.17", dir_ + "/asf.bin", "QARN ASF v2.21");
    const std::string updated = ReadText(Nvram());
    const std::string end = WriteBackEnded("file://" + dir_ + "/another.bin", "10").second;
    EXPECT_EQ(Field(end, "ErrorCode"), "15") << end;
    EXPECT_EQ(Field(end, "JobStatus"),
              "\"The NVRAM was not changed: " + dir_ + "/another.bin was refused: it is not a dump of that NIC: it holds "
              "the MAC addresses 02A7C3101701 and 02A7C3101702, the NIC has the MAC addresses 02A7C3101601 and "
              "02A7C3101602.\"")
        << end;
    EXPECT_TRUE(ReadText(Nvram()) == updated);
    EXPECT_TRUE(WorkFiles().empty()) << WorkFiles().size();

    // The NIC's own dump, of older ASF firmware than the NIC now runs.
    const std::string written = WriteBackEnded("file://" + dir_ + "/own.bin", "7").second;
    EXPECT_EQ(Field(written, "JobStatus"), "\"The NVRAM was written back from " + dir_ + "/own.bin.\"") << written;
    EXPECT_TRUE(ReadText(Nvram()) == Shipped());
    EXPECT_TRUE(WorkFiles().empty()) << WorkFiles().size();
}

// A NIC whose NVRAM has the software self-boot form: a write-back matches the dump by the address
// its configuration block carries. Another NIC's is refused, saying why, with nothing written; a
// dump of the NIC (one holding its second function's address, and other firmware) is written, and
// the NIC keeps its own address.
TEST_F(SoftwareCutOffEndToEnd, ASelfBootWriteBackWritesOnlyThatNicsDumpAndKeepsItsAddress) {
    StartWithAnswer("/tmp/qvu-sw-selfboot-XXXXXX", "");
    StopCimServer(server_);
    auto image = [](unsigned char last, uint8_t minor) {
        sbfix::Sb sb;
        sb.deviceId = 0x1641;
        sb.sections = 0x83;
        sb.minor = minor;
        const uint8_t mac[6] = {0x02, 0xA7, 0xC3, 0x10, 0x16, last};
        std::memcpy(sb.mac, mac, 6);
        return sb.Bytes();
    };
    auto padded = [](std::vector<uint8_t> b) {
        b.resize(0x800, 0xFF);
        return std::string(b.begin(), b.end());
    };
    const std::string nic = padded(sbfix::ToNvram(image(0x01, 2)));
    std::ofstream(dir_ + "/selfboot.nvram", std::ios::binary) << nic;
    std::ofstream(dir_ + "/another.bin", std::ios::binary) << padded(image(0x31, 9));
    std::ofstream(dir_ + "/own.bin", std::ios::binary) << padded(image(0x02, 9));
    Restart(HostWith({{"nvram=\"images/kv1.nvram\" chip=\"Q268\"", "nvram=\"" + dir_ + "/selfboot.nvram\" chip=\"Q392\""},
                      {"deviceId=\"0x2601\"", "deviceId=\"0x1641\""}}));

    const std::string end = WriteBackEnded("file://" + dir_ + "/another.bin", "10").second;
    EXPECT_EQ(Field(end, "ErrorCode"), "15") << end;
    EXPECT_EQ(Field(end, "JobStatus"),
              "\"The NVRAM was not changed: " + dir_ + "/another.bin was refused: it is not a dump of that NIC: it holds "
              "the MAC address 02A7C3101631, the NIC has the MAC addresses 02A7C3101601 and 02A7C3101602.\"")
        << end;
    EXPECT_FALSE(fs::exists(Nvram()));
    EXPECT_TRUE(WorkFiles().empty()) << WorkFiles().size();

    const std::string written = WriteBackEnded("file://" + dir_ + "/own.bin", "7").second;
    EXPECT_EQ(Field(written, "JobStatus"), "\"The NVRAM was written back from " + dir_ + "/own.bin.\"") << written;
    EXPECT_TRUE(ReadText(Nvram()) == padded(sbfix::ToNvram(image(0x01, 9))));
    EXPECT_TRUE(WorkFiles().empty()) << WorkFiles().size();
}

// The start's restore is done before the first call is answered: the first call after the start,
// a read or an installation, finds the NIC as the restore left it, not as the cut update did.
TEST_F(SoftwareCutOffEndToEnd, TheFirstCallAfterTheStartFindsTheRestoredNic) {
    for (const bool install : {false, true}) {
        SCOPED_TRACE(install ? "an installation first" : "a read first");
        const std::string job = KilledMidUpdate(5);
        Restart();
        if (install) {
            const auto [code, started] = Install(kAsf + "0:vyx1nd", "file://" + dir_ + "/asf.bin");
            ASSERT_EQ(code, 4096);
            EXPECT_EQ(AwaitEnd(started), "7") << Wbemcli({"gi"}, started).out;
            EXPECT_NE(Identity(kAsf + "1:vyx1nd").find("VersionString=\"QARN ASF v2.21\""), std::string::npos)
                << Identity(kAsf + "1:vyx1nd");
        } else {
            const std::string first = Identity(kAsf + "0:vyx1nd");
            EXPECT_NE(first.find("VersionString=\"QARN ASF v2.17\""), std::string::npos) << first;
        }
        EXPECT_NE(Field(Wbemcli({"gi"}, job).out, "JobStatus").find("The NVRAM was restored"), std::string::npos)
            << Wbemcli({"gi"}, job).out;
        TearDown();
        if (HasFatalFailure()) return;
    }
}

}  // namespace
