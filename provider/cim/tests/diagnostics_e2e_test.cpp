// Diagnostics through the real cimserver on the default host, asked by the real wbemcli (and, for
// a run that names a setting as well as the controller, by the product's CIM-XML client): a run
// followed to its end, its records across a server restart, ClearLog, the refusals, and a run
// of a 3-loop setting.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "platform/cimclient/cim_client.h"
#include "provider/cim/tests/cim_test_env.h"
#include "provider/cim/tests/e2e_process.h"

namespace {

using namespace cimtest;
namespace fs = std::filesystem;

const std::string kBuild = QVU_BINARY_DIR;
const std::string kSource = QVU_SOURCE_DIR;
const std::string kNs = "root/zezudevar";
const std::string kHost = "qvu-sim-01";

class DiagnosticsEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = MakeServerDir("/tmp/qvu-diag-e2e-XXXXXX", {"root", "nobody"});
        ASSERT_FALSE(dir_.empty());
        StartServer();
    }
    static void TearDownTestSuite() {
        StopServer();
        fs::remove_all(dir_);
    }
    static void StartServer() {
        server_ = StartCimServer(dir_, kHost, port_);
        ASSERT_FALSE(port_.empty()) << ReadText(dir_ + "/server.out");
    }
    static void StopServer() {
        if (server_ <= 0) return;
        StopCimServer(server_);
        server_ = -1;
    }
    static Outcome Wbemcli(const std::string& op, const std::string& object, const std::string& extra = "",
                           const std::string& user = "root") {
        std::vector<std::string> args{"/usr/bin/wbemcli", op, "http://" + user + ":pw@localhost:" + port_ + "/" + object};
        if (!extra.empty()) args.push_back(extra);
        Outcome r = Exec(args, {"PATH=/usr/bin:/bin"});
        const std::string address = "localhost:" + port_;  // changes with every server start
        for (size_t at; (at = r.out.find(address)) != std::string::npos;) r.out.replace(at, address.size(), "HOST");
        return r;
    }
    static std::string Test(const std::string& name) {
        return kNs + ":CIM_DiagnosticTest.CreationClassName=\"CIM_DiagnosticTest\",Name=\"" + name +
               "\",SystemCreationClassName=\"CIM_ComputerSystem\",SystemName=\"" + kHost + "\"";
    }
    // wbemcli splits method arguments at commas, so the reference names the controller by its
    // DeviceID alone (all that RunDiagnostic reads of it).
    static std::string ControllerRef(const std::string& id) {
        return kNs + ":QARN_NetworkController.DeviceID=\"" + id + "\"";
    }
    // The first network controller of the 10 Gbit/s adapter.
    static std::string TenGigController() {
        const Outcome r = Wbemcli("ein", kNs + ":QARN_NetworkController");
        std::smatch m;
        const std::regex id("DeviceID=\"(5:0:0:[^\"]*)\"");
        return std::regex_search(r.out, m, id) ? m[1].str() : "";
    }
    // Polls the job until it reaches an end state; its JobState line.
    static std::string AwaitEnd(const std::string& jobPath) {
        std::string state;
        for (int i = 0; i < 500; ++i) {
            const Outcome r = Wbemcli("gi", jobPath);
            std::smatch m;
            const std::regex line("JobState=([0-9]+)");
            if (std::regex_search(r.out, m, line)) state = m[1].str();
            if (state == "7" || state == "8" || state == "10") break;
        }
        return state;
    }

    static cim::ObjectPath Path(const std::string& cls, const std::vector<std::pair<std::string, std::string>>& keys) {
        cim::ObjectPath p;
        p.nameSpace = kNs;
        p.className = cls;
        for (auto& [k, v] : keys) p.keys.push_back({k, cim::Value::FromString(v)});
        return p;
    }
    // RunDiagnostic of the EEPROM test on a controller with a setting, through the product's
    // client (wbemcli passes one reference argument); the job's path for wbemcli, "" without one.
    static std::string RunWithSetting(cimclient::Client& client, const std::string& device, const std::string& setting) {
        const cim::ObjectPath test = Path("CIM_DiagnosticTest", {{"CreationClassName", "CIM_DiagnosticTest"},
                                                                 {"Name", "QARN:TestEEPROM"},
                                                                 {"SystemCreationClassName", "CIM_ComputerSystem"},
                                                                 {"SystemName", kHost}});
        std::vector<cim::ParamValue> in{
            {"ManagedElement", cim::Value::FromReference(Path("QARN_NetworkController",
                                                              {{"CreationClassName", "QARN_NetworkController"},
                                                               {"DeviceID", device},
                                                               {"SystemCreationClassName", "CIM_ComputerSystem"},
                                                               {"SystemName", kHost}}))},
            {"DiagSetting", cim::Value::FromReference(Path("QARN_DiagnosticSetting", {{"SettingID", setting}}))}};
        std::vector<cim::ParamValue> out;
        const cim::Value ret = client.InvokeMethod(kNs, test, "RunDiagnostic", in, out);
        EXPECT_FALSE(ret.isNull);
        if (ret.isNull) return "";
        EXPECT_EQ(ret.elements[0].u, 4096u);
        EXPECT_EQ(out.size(), 1u);
        if (out.size() != 1) return "";
        const cim::KeyBinding* id = out[0].value.elements[0].ref->FindKey("InstanceID");
        EXPECT_NE(id, nullptr);
        return id ? kNs + ":CIM_ConcreteJob.InstanceID=\"" + id->value.elements[0].str + "\"" : "";
    }
    // The instance files of the diagnostic records and their links in the server's persistence root.
    static std::size_t RecordFiles() {
        const fs::path store = dir_ + "/root/QARN/Ethernet";
        std::size_t n = 0;
        for (const char* cls : {"QARN_DiagnosticSettingRecord", "CIM_DiagnosticServiceRecord", "CIM_DiagnosticCompletionRecord",
                                "CIM_LogManagesRecord", "CIM_RecordAppliesToElement", "CIM_CorrespondingSettingsRecord"})
            n += cimtest::FilesBelow(store / cls).size();
        return n;
    }

    static std::string dir_, port_;
    static pid_t server_;
};

std::string DiagnosticsEndToEnd::dir_, DiagnosticsEndToEnd::port_;
pid_t DiagnosticsEndToEnd::server_ = -1;

TEST_F(DiagnosticsEndToEnd, RunsRecordsAcrossARestartClearLogAndASetting) {
    const std::string device = TenGigController();
    ASSERT_FALSE(device.empty());
    const std::string run = "RunDiagnostic.ManagedElement=" + ControllerRef(device);
    // Not an administrator: refused, nothing made.
    const Outcome refused = Wbemcli("cm", Test("QARN:TestEEPROM"), run, "nobody");
    EXPECT_NE(refused.out.find("CIM_ERR_ACCESS_DENIED"), std::string::npos) << refused.out;

    const Outcome started = Wbemcli("cm", Test("QARN:TestEEPROM"), run);
    ASSERT_EQ(started.rc, 0) << started.out;
    EXPECT_NE(started.out.find("RunDiagnostic: 4096"), std::string::npos) << started.out;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(started.out, m, std::regex("InstanceID=\"([^\"]+)\""))) << started.out;
    const std::string job = m[1].str();
    const std::string jobPath = kNs + ":CIM_ConcreteJob.InstanceID=\"" + job + "\"";
    EXPECT_EQ(AwaitEnd(jobPath), "7");
    EXPECT_NE(Wbemcli("gi", jobPath).out.find("PercentComplete=100"), std::string::npos);

    const std::string completion = kNs + ":CIM_DiagnosticCompletionRecord.InstanceID=\"" + job + ":1\"";
    const Outcome record = Wbemcli("gi", completion);
    EXPECT_NE(record.out.find("CompletionState=2"), std::string::npos) << record.out;
    const std::string log = kNs + ":CIM_DiagnosticsLog.InstanceID=\"QARN:DiagnosticsLog_QARN:TestEEPROM\"";
    EXPECT_NE(Wbemcli("gi", log).out.find("CurrentNumberOfRecords=3"), std::string::npos);

    StopServer();
    StartServer();
    EXPECT_EQ(Wbemcli("gi", completion).out, record.out);

    // The controllers a test can run on, and its help text.
    const Outcome available = Exec({"/usr/bin/wbemcli", "ain", "-ac", "CIM_AvailableDiagnosticService",
                                    "http://root:pw@localhost:" + port_ + "/" + Test("QARN:TestEEPROM")},
                                   {"PATH=/usr/bin:/bin"});
    EXPECT_NE(available.out.find(device), std::string::npos) << available.out;
    const std::string help = kNs + ":CIM_HelpService.CreationClassName=\"CIM_HelpService\",Name=\"QARN:HelpService_QARN:TestEEPROM\",SystemCreationClassName=\"CIM_ComputerSystem\",SystemName=\"" + kHost + "\"";
    const Outcome text = Wbemcli("cm", help, "GetHelp.Format=1,RequestedDelivery=2", "nobody");
    EXPECT_NE(text.out.find("electrically erasable programmable read-only memory"), std::string::npos) << text.out;

    EXPECT_NE(Wbemcli("cm", log, "ClearLog", "nobody").out.find("CIM_ERR_ACCESS_DENIED"), std::string::npos);
    EXPECT_NE(Wbemcli("gi", log).out.find("CurrentNumberOfRecords=3"), std::string::npos);
    const Outcome cleared = Wbemcli("cm", log, "ClearLog");
    EXPECT_NE(cleared.out.find("ClearLog: 0"), std::string::npos) << cleared.out;
    EXPECT_NE(Wbemcli("gi", log).out.find("CurrentNumberOfRecords=0"), std::string::npos);
    EXPECT_NE(Wbemcli("gi", completion).out.find("CIM_ERR_NOT_FOUND"), std::string::npos);

    // A 3-loop setting named by a run.
    const Outcome made = Wbemcli("ci", kNs + ":QARN_DiagnosticSetting.SettingID=\"s3\"", "SettingID=\"s3\",LoopControlParameter=\"3\"");
    ASSERT_EQ(made.rc, 0) << made.out;
    cimclient::Client client;
    client.ConnectLocal(dir_ + "/cim.socket");
    const std::string loopJob = RunWithSetting(client, device, "s3");
    ASSERT_FALSE(loopJob.empty());
    EXPECT_EQ(AwaitEnd(loopJob), "7");
    EXPECT_NE(Wbemcli("gi", loopJob).out.find("[3/0]"), std::string::npos) << Wbemcli("gi", loopJob).out;
}

// Waits, making no request, until at most `most` record files are left (the bound only ends a
// hung wait); the count left.
std::size_t AwaitRecordFilesAtMost(std::size_t most, std::size_t (*count)()) {
    std::size_t left = count();
    for (int i = 0; i < 1200 && left > most; ++i) {
        usleep(50000);
        left = count();
    }
    return left;
}

// The records of self tests with a short ResultPersistence expire; a read of one record class then
// answers none of them, and the files of all go with no further request (the provider's remover
// and its sweep: no request removes any, far more than one of its turns takes). That needs every run's records on disk at once, none expired yet: a run's records are dated from
// its own end, and on a busy host (self tests run below the calls) the runs may take longer than
// the lifetime. A batch whose first records could have expired before its last run ended proves
// nothing; its records go at their dates with no request, and the batch is made again with a
// lifetime twice as long as the whole batch takes at that pace.
TEST_F(DiagnosticsEndToEnd, ExpiredRecordsFilesGoWhileNoRequestComes) {
    using Clock = std::chrono::system_clock;  // the provider dates records by the wall clock
    const std::string device = TenGigController();
    ASSERT_FALSE(device.empty());
    cimclient::Client client;
    client.ConnectLocal(dir_ + "/cim.socket");
    const std::size_t before = RecordFiles();
    constexpr int kRuns = 20;
    std::chrono::seconds lifetime{15};
    Clock::time_point lastEnd;
    std::size_t made = 0;
    bool together = false;
    for (int batch = 0; batch < 4 && !together; ++batch) {
        const std::string setting = "brief" + std::to_string(batch);
        const Outcome created = Wbemcli("ci", kNs + ":QARN_DiagnosticSetting.SettingID=\"" + setting + "\"",
                                        "SettingID=\"" + setting + "\",ResultPersistence=" + std::to_string(lifetime.count()));
        ASSERT_EQ(created.rc, 0) << created.out;
        const Clock::time_point firstStart = Clock::now();  // no record of the batch is dated earlier
        int ran = 0;
        for (; ran < kRuns && Clock::now() < firstStart + lifetime; ++ran) {
            const std::string job = RunWithSetting(client, device, setting);
            ASSERT_FALSE(job.empty());
            ASSERT_EQ(AwaitEnd(job), "7");
        }
        lastEnd = Clock::now();  // each run's records took their date before its end showed
        made = RecordFiles();
        // Taken after the count: while the earliest date a record could have is still to come, none
        // has expired, so none has gone.
        together = ran == kRuns && Clock::now() < firstStart + lifetime;
        if (together) break;
        std::this_thread::sleep_until(lastEnd + lifetime + std::chrono::seconds(1));  // past the batch's dates
        EXPECT_LE(AwaitRecordFilesAtMost(before, RecordFiles), before) << "record files left with no request coming";
        const auto pace = (lastEnd - firstStart) / std::max(ran, 1);
        lifetime = std::chrono::duration_cast<std::chrono::seconds>(2 * kRuns * pace) + std::chrono::seconds(5);
    }
    ASSERT_TRUE(together) << "no batch of " << kRuns << " runs ended within its records' lifetime";
    ASSERT_GE(made - before, 14u * kRuns);
    ASSERT_GT(made, 6u * 32u);  // more than six calls take at 32 each
    // Past every record's date (a record expires strictly after it; dates are read in seconds).
    std::this_thread::sleep_until(lastEnd + lifetime + std::chrono::seconds(1));
    // One class read while its files are still there answers none; the other classes are never
    // asked: their records and links go by the remover's sweep alone.
    EXPECT_TRUE(client.EnumerateInstanceNames(kNs, "CIM_DiagnosticCompletionRecord").empty());
    EXPECT_EQ(AwaitRecordFilesAtMost(0, RecordFiles), 0u) << "record files left with no request coming";
    for (const char* cls : {"QARN_DiagnosticSettingRecord", "CIM_DiagnosticServiceRecord", "CIM_DiagnosticCompletionRecord",
                            "CIM_LogManagesRecord", "CIM_RecordAppliesToElement", "CIM_CorrespondingSettingsRecord"})
        EXPECT_TRUE(client.EnumerateInstanceNames(kNs, cls).empty()) << cls;
    client.Disconnect();
}

// Self tests whose records keep 2 s, and then no request at all: their records and links go with
// their files at their date, no class of them read.
TEST_F(DiagnosticsEndToEnd, RecordsAndTheirLinksGoAtTheirDateWithNoRequest) {
    const std::string device = TenGigController();
    ASSERT_FALSE(device.empty());
    const Outcome made = Wbemcli("ci", kNs + ":QARN_DiagnosticSetting.SettingID=\"fleeting\"",
                                 "SettingID=\"fleeting\",ResultPersistence=2");
    ASSERT_EQ(made.rc, 0) << made.out;
    const std::size_t before = RecordFiles();
    cimclient::Client client;
    client.ConnectLocal(dir_ + "/cim.socket");
    constexpr std::size_t kRuns = 3;
    for (std::size_t i = 0; i < kRuns; ++i) {
        const std::string job = RunWithSetting(client, device, "fleeting");
        ASSERT_FALSE(job.empty());
        ASSERT_EQ(AwaitEnd(job), "7");
    }
    client.Disconnect();
    ASSERT_GT(RecordFiles(), before);
    EXPECT_LE(AwaitRecordFilesAtMost(before, RecordFiles), before) << "record files left with no request coming";
}

// The server killed (kill -9) while a self test runs (held in its call on the hardware): after the
// restart the run has ended. Its service record says the test stopped, its records carry the date
// its setting gives (5 s after the job's end as read back), and at that date they and their links
// go with no request.
TEST_F(DiagnosticsEndToEnd, ARunCutByTheServersDeathEndsItsRecords) {
    const std::string device = TenGigController();
    ASSERT_FALSE(device.empty());
    const std::size_t before = RecordFiles();
    StopServer();
    const std::string host = dir_ + "/held-host";
    fs::create_directories(host);
    fs::create_symlink(kSource + "/sim/hosts/default/images", host + "/images");
    std::string xml = ReadText(kSource + "/sim/hosts/default/host.xml");
    xml.insert(xml.rfind("</host>"), "  <script><delay call=\"HxapiTestEEPROMEx\" ms=\"600000\"/></script>\n");
    std::ofstream(host + "/host.xml") << xml;
    const std::string waiting = dir_ + "/root/var/lib/hxsim/delayed.calls";
    fs::remove(waiting);
    server_ = StartCimServer(dir_, kHost, port_, host + "/host.xml");
    ASSERT_FALSE(port_.empty()) << ReadText(dir_ + "/server.out");
    // Settings live as long as the server: this one is made for the run, its record keeps it.
    const Outcome made = Wbemcli("ci", kNs + ":QARN_DiagnosticSetting.SettingID=\"cut\"",
                                 "SettingID=\"cut\",ResultPersistence=5");
    ASSERT_EQ(made.rc, 0) << made.out;
    std::string job;
    {
        cimclient::Client client;
        client.ConnectLocal(dir_ + "/cim.socket");
        job = RunWithSetting(client, device, "cut");
        client.Disconnect();
    }
    ASSERT_FALSE(job.empty());
    for (int i = 0; i < 3000 && !fs::exists(waiting); ++i) usleep(10000);
    ASSERT_TRUE(fs::exists(waiting)) << Wbemcli("gi", job).out;
    ASSERT_EQ(::kill(server_, SIGKILL), 0);
    StopCimServer(server_);
    server_ = -1;
    StartServer();

    std::smatch m;
    ASSERT_TRUE(std::regex_search(job, m, std::regex("InstanceID=\"([^\"]+)\""))) << job;
    const std::string id = m[1].str();
    const Outcome service = Wbemcli("gi", kNs + ":CIM_DiagnosticServiceRecord.InstanceID=\"" + id + ":0\"");
    EXPECT_NE(service.out.find("RecordData=\"Diagnostic test stopped"), std::string::npos) << service.out;
    EXPECT_EQ(service.out.find("Diagnostic test started"), std::string::npos) << service.out;
    for (const char* cls : {"CIM_DiagnosticServiceRecord", "QARN_DiagnosticSettingRecord"}) {
        const Outcome record = Wbemcli("gi", kNs + ":" + cls + ".InstanceID=\"" + id + ":0\"");
        EXPECT_TRUE(std::regex_search(record.out, std::regex("ExpirationDate=[0-9]{14}"))) << cls << record.out;
    }
    EXPECT_NE(Wbemcli("gi", job).out.find("JobState=10"), std::string::npos);
    EXPECT_LE(AwaitRecordFilesAtMost(before, RecordFiles), before) << "the cut run's record files stayed";
}

}  // namespace
