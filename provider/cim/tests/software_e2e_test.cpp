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
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "platform/cimclient/cim_client.h"
#include "platform/cimxml/cim_xml_encode.h"
#include "provider/cim/tests/cim_test_env.h"
#include "provider/cim/tests/e2e_process.h"
#include "provider/firmware/tools/kv1_image.h"
#include "src/common/testing/run_checked.h"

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
        // Debian's server runs as inetd would start it: a socket bound here is its standard input,
        // so it listens from the start and no other process can take the port in between.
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
        server_ = StartCimServer(dir_, kHost, port_, HostCopy(kCarriedOut));
        ASSERT_FALSE(port_.empty()) << ReadText(dir_ + "/server.out");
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
                                                  std::vector<cim::ParamValue> in) {
        cimclient::Client client;
        client.ConnectLocal(dir_ + "/cim.socket");
        std::vector<cim::ParamValue> out;
        const cim::Value ret = client.InvokeMethod(kNs, service, method, in, out);
        std::string job;
        for (const cim::ParamValue& p : out)
            if (p.name == "Job" && !p.value.isNull && p.value.elements[0].ref)
                if (const cim::KeyBinding* id = p.value.elements[0].ref->FindKey("InstanceID"))
                    job = kNs + ":CIM_ConcreteJob.InstanceID=\"" + id->value.elements[0].str + "\"";
        return {ret.isNull ? -1 : static_cast<long long>(ret.elements[0].u), job};
    }
    static std::pair<long long, std::string> Install(const std::string& identity, const std::string& uri) {
        const cim::ObjectPath service = Path("CIM_SoftwareInstallationService",
                                             {{"CreationClassName", "CIM_SoftwareInstallationService"},
                                              {"Name", "SoftwareInstallationService"},
                                              {"SystemCreationClassName", "CIM_ComputerSystem"},
                                              {"SystemName", kHost}});
        return Call(service, "InstallFromURI",
                    {{"Target", cim::Value::FromReference(Path("CIM_SoftwareIdentity", {{"InstanceID", identity}}))},
                     {"URI", cim::Value::FromString(uri)},
                     {"InstallOptions", Words({5})}});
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
                                          const std::string& after) {
        const std::string identity = "Network Controller " + kind + " Firmware 2:0:";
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
    static void SetUpTestSuite() {}
    static void TearDownTestSuite() {}
    void TearDown() override {
        StopCimServer(server_);
        server_ = -1;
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
    static std::string DumpFile() { return dir_ + "/root/var/lib/qvu/fwupdate/nvram_dump.bin"; }
    static std::string Shipped() {
        const kv1img::Image shipped = kv1img::DefaultHostImage();
        return std::string(shipped.b.begin(), shipped.b.end());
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
    // The same host without its script, started again: the job once its text says the NVRAM was
    // restored, which then holds the shipped image, and both ports' identities show its firmware.
    static std::string RestartAndAwaitTheRestore(const std::string& job) {
        const std::string xml = dir_ + "/host/host.xml";
        std::ofstream(xml) << ReadText(kSource + "/sim/hosts/default/host.xml");
        server_ = StartCimServer(dir_, kHost, port_, xml);
        EXPECT_FALSE(port_.empty()) << ReadText(dir_ + "/server.out");
        const std::string ended = AwaitJobText(job, "The NVRAM was restored");
        EXPECT_EQ(Field(ended, "JobState"), "10") << ended;
        EXPECT_TRUE(ReadText(Nvram()) == Shipped());
        for (const char* port : {"0:vyx1nd", "1:vyx1nd"}) {
            EXPECT_NE(Identity(kAsf + port).find("VersionString=\"QARN ASF v2.17\""), std::string::npos)
                << Identity(kAsf + port);
        }
        EXPECT_TRUE(WorkFiles().empty()) << WorkFiles().size();
        return ended;
    }
    void KilledAfter(unsigned written) {
        SCOPED_TRACE("killed after " + std::to_string(written) + " writes");
        const std::string job = StartAndInstall("/tmp/qvu-sw-cutoff-XXXXXX",
                                                "<delay call=\"HxapiWriteFirmware\" after=\"" + std::to_string(written) +
                                                    "\" ms=\"600000\"/>");
        const std::string waiting = dir_ + "/root/var/lib/hxsim/delayed.calls";
        for (int i = 0; i < 3000 && !fs::exists(waiting); ++i) ::usleep(10000);
        ASSERT_TRUE(fs::exists(waiting)) << Wbemcli({"gi"}, job).out;
        ASSERT_EQ(::kill(server_, SIGKILL), 0);
        StopCimServer(server_);
        // The server is gone mid-update: the NVRAM is part written, the dump and its record stay.
        EXPECT_EQ(fs::exists(Nvram()) && ReadText(Nvram()) != Shipped(), written > 0);
        ASSERT_TRUE(fs::exists(DumpFile()));
        EXPECT_TRUE(ReadText(DumpFile()) == Shipped());
        EXPECT_TRUE(fs::exists(DumpFile() + ".owner"));

        const std::string ended = RestartAndAwaitTheRestore(job);
        EXPECT_EQ(Field(ended, "ErrorCode"), "57") << ended;
        EXPECT_EQ(Field(ended, "JobStatus"),
                  "\"Job was terminated unexpectedly. The NVRAM was restored from the dump taken before the update.\"")
            << ended;
        // Nothing holds the work file any more: the update runs to its end.
        InstallShowsTheNewVersion("ASF", "QARN ASF v2.17", dir_ + "/asf.bin", "QARN ASF v2.21");
        EXPECT_TRUE(WorkFiles().empty()) << WorkFiles().size();
    }
    static inline const std::string kAsf = "Network Controller ASF Firmware 2:0:";
};

// Every write from the fourth on fails, the rollback's too: the job ends failed and says the dump
// is kept; while it is, an installation of any NIC is refused and the dump keeps its bytes; the
// next start restores it, and the ended job says so.
TEST_F(SoftwareCutOffEndToEnd, AnUnrestoredDumpIsKeptUntilTheNextStartRestoresIt) {
    const std::string job = StartAndInstall("/tmp/qvu-sw-kept-XXXXXX",
                                            "<answer call=\"HxapiWriteFirmware\" after=\"3\" times=\"1000\" code=\"12\"/>");
    EXPECT_EQ(AwaitEnd(job), "10");
    const std::string failed = Wbemcli({"gi"}, job).out;
    EXPECT_NE(failed.find("JobStatus=\"NVRAM update failed.&#13;&#10;The NVRAM dump taken before the update is kept in " +
                          DumpFile()),
              std::string::npos)
        << failed;
    EXPECT_FALSE(ReadText(Nvram()) == Shipped()) << "left mixed";
    ASSERT_TRUE(ReadText(DumpFile()) == Shipped());
    // Another NIC's installation is refused; the dump stays as it was.
    const auto [refusedCode, refused] = Install("Network Controller Boot Code Firmware " + kL2, "file://" + dir_ + "/asf.bin");
    ASSERT_EQ(refusedCode, 4096);
    EXPECT_EQ(AwaitEnd(refused), "10");
    EXPECT_NE(Wbemcli({"gi"}, refused).out.find("has not been restored.]"), std::string::npos)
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

}  // namespace
