// Diagnostic settings, the records a run leaves (their files, reload, expiry, the log) and the
// service associations and help of the tests.
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "provider/core/association.h"
#include "provider/core/concrete_job.h"
#include "provider/core/data_container.h"
#include "provider/core/dropped_files.h"
#include "provider/cim/tests/diag_fixture.h"
#include "provider/cim/diagnostics/diag_setting.h"
#include "provider/cim/diagnostics/diag_test.h"
#include "provider/core/persistence_obj.h"
#include "provider/cim/tests/self_test_records.h"

extern "C" CMPIInstanceMI* QARN_PhysicalPortProvider_Create_InstanceMI(const CMPIBroker*, const CMPIContext*, CMPIStatus*);

namespace diagnostics_records_test {

using namespace diagtest;
using Strings = std::vector<std::string>;
namespace fs = std::filesystem;

class DiagRecordsTest : public DiagTest {
protected:
    std::string P(const char* cls, const std::string& key, const char* name) {
        CMPIInstance* inst = Read(cls, key);
        return inst ? cimtest::Prop(inst, name) : "<no instance>";
    }
    std::string Modify(const std::string& id, const std::vector<std::pair<const char*, CMPIData>>& props,
                       const std::string& principal = "root") {
        const CMPIBroker* b = cmpibroker::Broker();
        CMPIObjectPath* op = b->eft->newObjectPath(b, "root/zezudevar", "QARN_DiagnosticSetting", nullptr);
        op->ft->addKey(op, "SettingID", reinterpret_cast<const CMPIValue*>(id.c_str()), CMPI_chars);
        CMPIInstance* ci = b->eft->newInstance(b, op, nullptr);
        for (const auto& [name, d] : props) ci->ft->setProperty(ci, name, &d.value, d.type);
        cmpibroker::ResultSink sink;
        return std::to_string(Collection("QARN_DiagnosticSetting")
                                  ->ModifyInstance(cmpibroker::NewCallContext(principal, "root/zezudevar"), sink.cmpi(),
                                                   op, ci, nullptr)
                                  .rc);
    }
    CMPIrc Delete(const char* cls, const char* key, const std::string& id, const std::string& principal = "root") {
        const CMPIBroker* b = cmpibroker::Broker();
        CMPIObjectPath* op = b->eft->newObjectPath(b, "root/zezudevar", cls, nullptr);
        op->ft->addKey(op, key, reinterpret_cast<const CMPIValue*>(id.c_str()), CMPI_chars);
        cmpibroker::ResultSink sink;
        return Collection(cls)->DeleteInstance(cmpibroker::NewCallContext(principal, "root/zezudevar"), sink.cmpi(), op).rc;
    }
    std::string RunEEPROM() {
        std::string job;
        EXPECT_EQ(Run(kEEPROM, Controller("5:0:0:"), "", &job).ret, 4096u);
        return job;
    }
};

TEST_F(DiagRecordsTest, SettingWritesKeepWhatARunCanDo) {
    ASSERT_EQ(CreateSetting("s", {}), CMPI_RC_OK);
    EXPECT_EQ(P("QARN_DiagnosticSetting", "s", "LoopControl"), "[3]");
    EXPECT_EQ(P("QARN_DiagnosticSetting", "s", "LoopControlParameter"), "[\"1\"]");
    EXPECT_EQ(P("QARN_DiagnosticSetting", "s", "LogOptions"), "[2,4,5,6,7,8,9]");
    EXPECT_EQ(P("QARN_DiagnosticSetting", "s", "LogStorage"), "[2,4]");
    EXPECT_EQ(P("QARN_DiagnosticSetting", "s", "ResultPersistence"), "300");
    EXPECT_EQ(P("QARN_DiagnosticSetting", "s", "AdditionalParameters"), "<absent>");
    struct Case {
        std::vector<std::pair<const char*, CMPIData>> props;
        const char* status;
        const char* property;
        const char* presented;
    } cases[] = {
        // A value the runs do not carry out is refused with nothing changed, never dropped.
        {{{"LogOptions", U16s({1, 2, 3})}}, "4", "LogOptions", "[2,4,5,6,7,8,9]"},
        {{{"LogOptions", U16s({2})}}, "0", "LogOptions", "[2]"},
        // A list given is stored as given, an empty one too; one that repeats a value is refused.
        {{{"LogOptions", U16s({2, 2, 2})}}, "4", "LogOptions", "[2]"},
        {{{"LogOptions", U16s({})}}, "0", "LogOptions", "[]"},
        {{{"LogOptions", U16s({1})}}, "4", "LogOptions", "[]"},
        {{{"LogOptions", U16s({2, 4})}}, "0", "LogOptions", "[2,4]"},
        {{{"LogStorage", U16s({3})}}, "4", "LogStorage", "[2,4]"},
        {{{"LogStorage", U16s({2, 2})}}, "4", "LogStorage", "[2,4]"},
        {{{"LogStorage", U16s({})}}, "0", "LogStorage", "[]"},
        {{{"LogStorage", U16s({4, 2})}}, "0", "LogStorage", "[4,2]"},
        // What a setting presents but does not write is taken as presented, refused otherwise.
        {{{"VerbosityLevel", U16s({3})}}, "0", "VerbosityLevel", "[3]"},
        {{{"VerbosityLevel", U16s({2})}}, "4", "VerbosityLevel", "[3]"},
        {{{"VerbosityLevel", U16s({4})}, {"LogStorage", U16s({2})}}, "4", "LogStorage", "[4,2]"},
        {{{"Locales", Strs({"en_US"})}}, "0", "Locales", "[\"en_US\"]"},
        {{{"Locales", Strs({"xx_YY"})}}, "4", "Locales", "[\"en_US\"]"},
        {{{"LoopControlParameter", Strs({"5"})}}, "0", "LoopControlParameter", "[\"5\"]"},
        {{{"LoopControl", U16s({2, 3})}, {"LoopControlParameter", Strs({"x", "7"})}}, "4", "LoopControlParameter", "[\"5\"]"},
        {{{"LoopControl", U16s({3})}, {"LoopControlParameter", Strs({"8", "9"})}}, "4", "LoopControlParameter", "[\"5\"]"},
        {{{"LoopControlParameter", Strs({"x"})}}, "4", "LoopControlParameter", "[\"5\"]"},
        {{{"LoopControl", U16s({3})}, {"LoopControlParameter", Strs({"7"})}}, "0", "LoopControlParameter", "[\"7\"]"},
        // A count of 0 runs no loop: refused, never answered as taken with the count unchanged.
        {{{"LoopControlParameter", Strs({"0"})}}, "4", "LoopControlParameter", "[\"7\"]"},
        {{{"LoopControlParameter", Strs({"65535"})}}, "0", "LoopControlParameter", "[\"65535\"]"},
        {{{"LoopControlParameter", Strs({"7"})}}, "0", "LoopControlParameter", "[\"7\"]"},
        // More loops than a run counts would run none and pass: refused, nothing changes.
        {{{"LoopControlParameter", Strs({"65536"})}, {"LogOptions", U16s({2})}}, "4", "LoopControlParameter", "[\"7\"]"},
        {{{"AdditionalParameters", Strs({"BlinkDuration"})}, {"AdditionalParameterValues", Strs({"4"})}}, "4",
         "AdditionalParameters", "<absent>"},
        {{{"AdditionalParameters", Strs({"BlinkDuration"})}, {"AdditionalParameterValues", Strs({"301"})}}, "4",
         "AdditionalParameters", "<absent>"},
        {{{"AdditionalParameters", Strs({"BlinkDuration", "Unknown"})}, {"AdditionalParameterValues", Strs({"300", "1"})}},
         "4", "AdditionalParameterValues", "<absent>"},
        {{{"AdditionalParameters", Strs({"BlinkDuration"})}, {"AdditionalParameterValues", Strs({"300"})}}, "0",
         "AdditionalParameterValues", "[\"300\"]"},
        {{{"AdditionalParameters", Strs({"TestsToRun"})},
          {"AdditionalParameterValues", Strs({"QARN:TestEEPROM;;QARN:TestLEDs;"})}},
         "0", "AdditionalParameterValues", "[\"300\",\"QARN:TestEEPROM;QARN:TestLEDs;\"]"},
        // A package of names that are no tests would run nothing and pass: refused.
        {{{"AdditionalParameters", Strs({"TestsToRun"})}, {"AdditionalParameterValues", Strs({"QARN:TestEEPROM;Bogus"})}},
         "4", "AdditionalParameterValues", "[\"300\",\"QARN:TestEEPROM;QARN:TestLEDs;\"]"},
        {{{"AdditionalParameters", Strs({"NetworkTestAddr", "BlinkDuration"})},
          {"AdditionalParameterValues", Strs({"10.0.0.1"})}},
         "4", "AdditionalParameters", "[\"BlinkDuration\",\"TestsToRun\"]"},
        // The network test's address is an IPv4 or IPv6 address: anything else is refused by name,
        // and a blink given beside it is not taken either.
        {{{"AdditionalParameters", Strs({"NetworkTestAddr"})}, {"AdditionalParameterValues", Strs({"10.0.0.256"})}},
         "4", "AdditionalParameterValues", "[\"300\",\"QARN:TestEEPROM;QARN:TestLEDs;\"]"},
        {{{"AdditionalParameters", Strs({"NetworkTestAddr"})}, {"AdditionalParameterValues", Strs({"test.host"})}},
         "4", "AdditionalParameterValues", "[\"300\",\"QARN:TestEEPROM;QARN:TestLEDs;\"]"},
        {{{"AdditionalParameters", Strs({"BlinkDuration", "NetworkTestAddr"})},
          {"AdditionalParameterValues", Strs({"30", "10.0.0.1 "})}},
         "4", "AdditionalParameterValues", "[\"300\",\"QARN:TestEEPROM;QARN:TestLEDs;\"]"},
        {{{"AdditionalParameters", Strs({"NetworkTestAddr"})}, {"AdditionalParameterValues", Strs({"192.0.2.7"})}},
         "0", "AdditionalParameterValues", "[\"300\",\"192.0.2.7\",\"QARN:TestEEPROM;QARN:TestLEDs;\"]"},
        {{{"AdditionalParameters", Strs({"NetworkTestAddr"})}, {"AdditionalParameterValues", Strs({"2001:db8::7"})}},
         "0", "AdditionalParameterValues", "[\"300\",\"2001:db8::7\",\"QARN:TestEEPROM;QARN:TestLEDs;\"]"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Modify("s", c.props), c.status) << c.property << " " << c.presented;
        EXPECT_EQ(P("QARN_DiagnosticSetting", "s", c.property), c.presented);
    }
    const std::string def = "QARN:DefaultDiagnosticSetting_QARN:TestEEPROM";
    // A default is not changed (not supported), never told as a permission fault.
    EXPECT_EQ(Modify(def, {{"LogOptions", U16s({2})}}), "7");
    EXPECT_EQ(Modify("s", {{"LogOptions", U16s({2})}}, "nobody"), "2");
    EXPECT_EQ(Modify("none", {{"LogOptions", U16s({2})}}), "6");
    EXPECT_EQ(CreateSetting("s", {}), CMPI_RC_ERR_FAILED);
    EXPECT_EQ(CreateSetting("t", {}, "nobody"), CMPI_RC_ERR_ACCESS_DENIED);
    EXPECT_EQ(CreateSetting("t", {{"LoopControlParameter", Strs({"70000"})}}), CMPI_RC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(P("QARN_DiagnosticSetting", "t", "SettingID"), "<no instance>");
    EXPECT_EQ(Delete("QARN_DiagnosticSetting", "SettingID", def), CMPI_RC_ERR_NOT_FOUND);
    EXPECT_EQ(Delete("QARN_DiagnosticSetting", "SettingID", "s", "nobody"), CMPI_RC_ERR_ACCESS_DENIED);

    // A setting a run holds leaves at once and lives until the run lets go of it.
    VyxCIMDiagSetting* held = VyxCIMDiagTest::GetDiagnosticSettings(QarnString("s"), QarnString(kEEPROM));
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(Delete("QARN_DiagnosticSetting", "SettingID", "s"), CMPI_RC_OK);
    EXPECT_EQ(P("QARN_DiagnosticSetting", "s", "SettingID"), "<no instance>");
    EXPECT_EQ(held->GetLoopCount(), 7u);
    held->Release();  // freed here (the sanitizer build checks it)
    VyxCIMDiagSetting* fallback = VyxCIMDiagTest::GetDiagnosticSettings(QarnString("s"), QarnString(kEEPROM));
    ASSERT_NE(fallback, nullptr);
    EXPECT_STREQ(fallback->GetKeyString(), def.c_str());
    fallback->Release();

    // Job settings: a create with an existing id replaces it; defaults refuse changes.
    const CMPIBroker* b = cmpibroker::Broker();
    CMPIObjectPath* op = b->eft->newObjectPath(b, "root/zezudevar", "CIM_JobSettingData", nullptr);
    CMPIInstance* ci = b->eft->newInstance(b, op, nullptr);
    const std::string jobDefault = "QARN:DefaultJobSettingData_QARN:TestEEPROM";
    ci->ft->setProperty(ci, "InstanceID", reinterpret_cast<const CMPIValue*>(jobDefault.c_str()), CMPI_chars);
    CMPIValue yes{};
    yes.boolean = 1;
    ci->ft->setProperty(ci, "DeleteOnCompletion", &yes, CMPI_boolean);
    cmpibroker::ResultSink sink;
    EXPECT_EQ(Collection("CIM_JobSettingData")->CreateInstance(cmpibroker::NewCallContext("root", "root/zezudevar"), sink.cmpi(), op, ci).rc,
              CMPI_RC_OK);
    EXPECT_EQ(P("CIM_JobSettingData", jobDefault, "DeleteOnCompletion"), "true");
    EXPECT_EQ(Delete("CIM_JobSettingData", "InstanceID", "QARN:DefaultJobSettingData_QARN:TestLEDs"), CMPI_RC_ERR_NOT_FOUND);
}

// The instance files of one run, byte for byte, as "name" and hex lines.
std::string FilesDump(const std::string& dir, const Strings& names) {
    std::string text;
    for (const std::string& name : names) {
        if (name.rfind("CIM_ConcreteJob", 0) == 0 || name.rfind("CIM_OwningJobElement", 0) == 0 ||
            name.rfind("CIM_AffectedJobElement", 0) == 0)
            continue;
        std::ifstream in(dir + "/" + name, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        text += name + "\n";
        const std::string data = bytes.str();
        for (size_t i = 0; i < data.size(); i += 32) {
            char hex[3];
            for (size_t j = i; j < data.size() && j < i + 32; ++j) {
                std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(data[j]));
                text += hex;
            }
            text += "\n";
        }
    }
    return text;
}

TEST_F(DiagRecordsTest, RecordsPersistWithTheirLinksAndReloadAlike) {
    const std::string job = RunEEPROM();
    const std::string device = Controller("5:0:0:");
    // Setting and first service record share ":0"; the completion record follows as ":1".
    EXPECT_EQ(Keys("QARN_DiagnosticSettingRecord"), Strings{job + ":0"});
    EXPECT_EQ(Keys("CIM_DiagnosticServiceRecord"), Strings{job + ":0"});
    EXPECT_EQ(Keys("CIM_DiagnosticCompletionRecord"), Strings{job + ":1"});
    EXPECT_EQ(Keys("CIM_RecordAppliesToElement").size(), 6u);
    EXPECT_EQ(Keys("CIM_LogManagesRecord").size(), 3u);
    EXPECT_EQ(Keys("CIM_CorrespondingSettingsRecord"),
              (Strings{"SettingsRecord[QARN_DiagnosticSettingRecord " + job + ":0], DataRecord[CIM_DiagnosticCompletionRecord " + job + ":1]",
                       "SettingsRecord[QARN_DiagnosticSettingRecord " + job + ":0], DataRecord[CIM_DiagnosticServiceRecord " + job + ":0]"}));
    EXPECT_EQ(P("QARN_DiagnosticSettingRecord", job + ":0", "ManagedElementName"), "QARN_NetworkController_" + device);
    EXPECT_EQ(P("CIM_DiagnosticServiceRecord", job + ":0", "ManagedElementName"), "QARN_NetworkController" + device);
    EXPECT_EQ(P("CIM_DiagnosticCompletionRecord", job + ":1", "ManagedElementName"), "QARN_NetworkController_" + device);
    // Expiry: the end of the run (the test clock stands still) plus 300 s.
    EXPECT_EQ(P("CIM_DiagnosticCompletionRecord", job + ":1", "ExpirationDate"), "<type 6144>");  // a datetime
    const char* classes[] = {"QARN_DiagnosticSettingRecord", "CIM_DiagnosticServiceRecord", "CIM_DiagnosticCompletionRecord"};
    std::map<std::string, std::string> before;
    for (const char* cls : classes)
        for (const cimtest::Filled& f : Enumerate(cls)) before[std::string(cls) + f.key] = cimtest::Dump({f});
    EXPECT_TRUE(cimtest::GoldenMismatch("diag_record_files.hex", FilesDump(PersistDir(), Files())).empty())
        << cimtest::GoldenMismatch("diag_record_files.hex", FilesDump(PersistDir(), Files()));

    Restart();
    for (const char* cls : classes)
        for (const cimtest::Filled& f : Enumerate(cls)) EXPECT_EQ(cimtest::Dump({f}), before[std::string(cls) + f.key]);
    EXPECT_EQ(Keys("CIM_RecordAppliesToElement").size(), 6u);
    EXPECT_EQ(LogCount(kEEPROM), 3u);
    // The log's records through CIM_LogManagesRecord, asked with a base class of the records.
    unsigned records = 0;
    VyxCIMClassInstances* links = Collection("CIM_LogManagesRecord");
    const CMPIBroker* b = cmpibroker::Broker();
    CMPIObjectPath* log = b->eft->newObjectPath(b, "root/zezudevar", "CIM_DiagnosticsLog", nullptr);
    const std::string logId = "QARN:DiagnosticsLog_QARN:TestEEPROM";
    log->ft->addKey(log, "InstanceID", reinterpret_cast<const CMPIValue*>(logId.c_str()), CMPI_chars);
    for (std::uint16_t i = 0; i < links->GetCount(); ++i) {
        InstanceRef link(links->GetInstance(i));
        CMPIObjectPath* out = nullptr;
        cmpibroker::ResultSink sink;
        if (static_cast<VyxCIMAssociation*>(link.get())
                ->AssociatorNames(sink.cmpi(), log, nullptr, "CIM_RecordForLog", nullptr, nullptr, out)
                .rc == CMPI_RC_OK)
            ++records;
    }
    EXPECT_EQ(records, 3u);
}

// A run's links are filed by step, its records' before the test and the completion record's
// after it: each link collection's key file takes one append a step (its two flushes), not one a
// link, and what is left loads alike after a restart.
TEST_F(DiagRecordsTest, ARunsLinksTakeOneKeyFileAppendAStep) {
    RunEEPROM();  // the key files made: a collection's first add writes its file whole
    static std::map<std::string, int> appends;
    appends.clear();
    VyxCIMPersistenceObj::SetAppendStepHook([](const char* path) { ++appends[fs::path(path).filename().string()]; });
    const std::string job = RunEEPROM();
    VyxCIMPersistenceObj::SetAppendStepHook(nullptr);
    EXPECT_EQ(P("CIM_ConcreteJob", job, "JobState"), "7");
    EXPECT_EQ(appends["CIM_RecordAppliesToElement.bin"], 2);  // 4 links, then 2
    EXPECT_EQ(appends["CIM_LogManagesRecord.bin"], 2);         // 2, then 1
    EXPECT_EQ(appends["CIM_CorrespondingSettingsRecord.bin"], 2);
    EXPECT_EQ(appends["CIM_DiagnosticServiceRecord.bin"], 1);
    Restart();
    EXPECT_EQ(Keys("CIM_RecordAppliesToElement").size(), 12u);
    EXPECT_EQ(Keys("CIM_LogManagesRecord").size(), 6u);
    EXPECT_EQ(Keys("CIM_CorrespondingSettingsRecord").size(), 4u);
}

// A client that polls a run for its end reads the run's records finished: from the moment the job
// shows its end state, every record it wrote carries its expiry date. The run is raced 50 times,
// each record read the moment the end shows (the completion record, dated last, first).
TEST_F(DiagRecordsTest, AJobShowsItsEndOnlyOnceItsRecordsCarryTheirExpiry) {
    RunInline(false);
    const std::string device = Controller("5:0:0:");
    const CMPIBroker* b = cmpibroker::Broker();
    const char* expiry[] = {"ExpirationDate", nullptr};
    auto expiryOf = [&](const char* cls, const std::string& key) {
        InstanceRef record(Collection(cls)->GetInstance(key.c_str()));
        CMPIInstance* filled = nullptr;
        if (!record || record->GetInstance(b->eft->newObjectPath(b, "root/zezudevar", cls, nullptr), expiry, filled).rc !=
                           CMPI_RC_OK)
            return std::string("<no record>");
        return cimtest::Prop(filled, "ExpirationDate");
    };
    const std::pair<const char*, const char*> records[] = {{"CIM_DiagnosticCompletionRecord", ":1"},
                                                           {"CIM_DiagnosticServiceRecord", ":0"},
                                                           {"QARN_DiagnosticSettingRecord", ":0"}};
    for (int round = 0; round < 50 && !HasFailure(); ++round) {
        std::string job;
        ASSERT_EQ(Run(kEEPROM, device, "", &job).ret, 4096u);
        InstanceRef held(Collection("CIM_ConcreteJob")->GetInstance(job.c_str()));
        auto* concrete = dynamic_cast<VyxCIMConcreteJob*>(held.get());
        ASSERT_NE(concrete, nullptr);
        while (concrete->GetJobState() < JS_Completed) std::this_thread::yield();
        std::vector<std::string> seen;
        for (const auto& [cls, suffix] : records) seen.push_back(expiryOf(cls, job + suffix));
        EXPECT_EQ(concrete->GetJobState(), JS_Completed) << "round " << round;
        EXPECT_EQ(seen, Strings(3, "<type 6144>")) << "round " << round;  // three datetimes
        Join(job);
    }
}

TEST_F(DiagRecordsTest, ExpiredRecordsAreNotPresentedAndLeaveWithTheirFiles) {
    const std::string job = RunEEPROM();
    EXPECT_EQ(LogCount(kEEPROM), 3u);
    gNow += 299000000ull;
    EXPECT_NE(Read("CIM_DiagnosticCompletionRecord", job + ":1"), nullptr);
    gNow += 2000000ull;  // past the 300 s
    EXPECT_EQ(Read("CIM_DiagnosticCompletionRecord", job + ":1"), nullptr);
    EXPECT_EQ(LogCount(kEEPROM), 0u);
    EXPECT_TRUE(Keys("CIM_RecordAppliesToElement").empty());
    EXPECT_TRUE(Keys("CIM_CorrespondingSettingsRecord").empty());
    WaitUntilDroppedFilesGone();  // their files go by the provider's remover
    for (const std::string& f : Files())
        EXPECT_TRUE(f.rfind("CIM_ConcreteJob", 0) == 0 || f.rfind("CIM_OwningJobElement", 0) == 0 ||
                    f.rfind("CIM_AffectedJobElement", 0) == 0)
            << f;
    // The folders of the expired associations went with their files; only class folders stay.
    for (const auto& e : std::filesystem::recursive_directory_iterator(PersistDir())) {
        if (e.is_directory() && std::filesystem::is_empty(e.path())) {
            EXPECT_EQ(e.path().parent_path(), PersistDir()) << e.path();
        }
    }
}

// A long day of self tests expires: no call removes a file of theirs, however many there are (a
// call that did kept its client waiting, and every client behind a rebuild), no read answers a
// record of theirs while their files are still there, a restart included, and the provider's
// remover takes every file while no call comes. The removals are counted, not timed.
TEST_F(DiagRecordsTest, ALongDaysExpiredFilesGoWithoutACallRemovingAny) {
    const CMPIBroker* b = cmpibroker::Broker();
    // The instance names an EnumerateInstanceNames through the class's entry point answers.
    auto names = [&](const char* cls, InstanceMIFactory factory) {
        CMPIInstanceMI* mi = factory(b, nullptr, nullptr);
        cmpibroker::ResultSink sink;
        CMPIObjectPath* op = b->eft->newObjectPath(b, "root/zezudevar", cls, nullptr);
        EXPECT_EQ(mi->ft->enumerateInstanceNames(mi, cmpibroker::NewCallContext("root", "root/zezudevar"), sink.cmpi(), op).rc,
                  CMPI_RC_OK);
        return sink.items().size();
    };
    auto ports = [&] { return names("QARN_PhysicalPort", QARN_PhysicalPortProvider_Create_InstanceMI); };
    const std::size_t portCount = ports();
    ASSERT_GT(portCount, 0u);
    const Strings before = Files();
    const std::string device = Controller("5:0:0:");
    constexpr unsigned kSelfTests = 60;
    for (unsigned i = 0; i < kSelfTests; ++i)
        ASSERT_TRUE(FileSelfTestRecords(SelfTestJobId(i), device, gNow + 300000000ull + i));
    ASSERT_EQ(names(kRecordClasses[2].cls, kRecordClasses[2].factory), kSelfTests);
    const std::size_t dayFiles = Files().size() - before.size();
    // The day's files and key files: more than the calls below could have taken at 32 each.
    ASSERT_GE(dayFiles, kFilesPerSelfTest * kSelfTests);
    ASSERT_GT(dayFiles, 20 * dropped_files::kRemovalsPerTurn);

    gNow += 301000000ull;  // every record has expired
    const std::size_t removedBefore = VyxCIMPersistenceObj::InstanceFilesRemovedOnThisThread();
    for (const RecordClass& c : kRecordClasses) EXPECT_EQ(names(c.cls, c.factory), 0u) << c.cls;  // each drops its expired ones
    for (int call = 0; call < 10; ++call) EXPECT_EQ(ports(), portCount);
    EXPECT_EQ(Read("CIM_DiagnosticCompletionRecord", SelfTestJobId(0) + ":1"), nullptr);
    // Unloaded and loaded again before the remover is done: the files left still answer nothing.
    Restart();
    for (const RecordClass& c : kRecordClasses) EXPECT_EQ(names(c.cls, c.factory), 0u) << c.cls << " after a restart";
    for (int call = 0; call < 10; ++call) EXPECT_EQ(ports(), portCount);
    EXPECT_EQ(VyxCIMPersistenceObj::InstanceFilesRemovedOnThisThread() - removedBefore, 0u) << "the calls removed dropped files themselves";

    WaitUntilDroppedFilesGone();  // no call meanwhile
    EXPECT_EQ(Files(), before);
}

// The instance files of the records and their links, all classes.
std::size_t RecordFiles(const std::string& store) {
    std::size_t n = 0;
    for (const RecordClass& c : kRecordClasses) n += cimtest::FilesBelow(store + "/" + c.cls).size();
    return n;
}

// Self tests whose records expire soon (ResultPersistence 20) beside one of the default's (300 s),
// then no call at all: at their date the brief ones' records and links go with their files, each
// class's whether or not it is read, and the others stay.
TEST_F(DiagRecordsTest, RecordsAndTheirLinksGoAtTheirDateWhileNoClassIsRead) {
    ASSERT_EQ(CreateSetting("brief", {{"ResultPersistence", U32(20)}}), CMPI_RC_OK);
    const std::string device = Controller("5:0:0:");
    constexpr unsigned kBrief = 3;
    for (unsigned i = 0; i < kBrief; ++i) {
        ASSERT_EQ(Run(kEEPROM, device, "brief").ret, 4096u);
        gNow += 1000;
    }
    RunEEPROM();
    ASSERT_EQ(RecordFiles(PersistDir()), (kBrief + 1) * kFilesPerSelfTest);

    gNow += 21000000;  // past the brief records' date
    dropped_files::ClockMoved();
    ASSERT_TRUE(dropped_files::WaitUntilSweptAndRemoved(gNow, std::chrono::seconds(120)));
    EXPECT_EQ(RecordFiles(PersistDir()), kFilesPerSelfTest);
    EXPECT_EQ(LogCount(kEEPROM), 3u);
}

// Self tests whose records are dated, dated later, dated again earlier or later, or never: a use
// before any date drops nothing; once the clock passes some dates, a use of each class drops
// exactly the records due by their last date, with their links, and keeps the rest.
TEST_F(DiagRecordsTest, AUseDropsExactlyTheRecordsDueByTheirLastDateWithTheirLinks) {
    constexpr std::uint64_t kSecond = 1000000;
    const struct {
        const char* label;
        std::uint64_t filedAt;  // seconds from now; 0: never
        std::uint64_t movedTo;  // seconds from now, told after filing; 0: left as filed
        bool due;               // past its date once the clock moved on 50 s
    } kRows[] = {
        {"dated before", 10, 0, true},
        {"dated after", 100, 0, false},
        {"moved before", 200, 20, true},
        {"moved after", 30, 150, false},
        {"never dated", 0, 0, false},
        {"dated once filed", 0, 40, true},
    };
    const std::string device = Controller("5:0:0:");
    const std::uint64_t start = gNow;
    for (unsigned i = 0; i < std::size(kRows); ++i)
        ASSERT_TRUE(FileSelfTestRecords(SelfTestJobId(i), device, kRows[i].filedAt ? start + kRows[i].filedAt * kSecond : 0))
            << kRows[i].label;
    // The self tests (by row) of which a class holds an instance, after a use of the class.
    auto held = [&](const char* cls) {
        Keys(cls);
        std::set<std::string> rows;
        for (VyxCIMClassInstance* inst : Collection(cls)->HeldInstances()) {
            const std::string key = inst->GetKeyString();
            for (unsigned i = 0; i < std::size(kRows); ++i)
                if (key.find(SelfTestJobId(i)) != std::string::npos) rows.insert(kRows[i].label);
            inst->Release();
        }
        return rows;
    };
    for (const RecordClass& c : kRecordClasses) {  // the links' classes hold no record
        for (VyxCIMClassInstance* inst : Collection(c.cls)->HeldInstances()) {
            auto* record = dynamic_cast<VyxCIMDiagRecord*>(inst);
            for (unsigned i = 0; record && i < std::size(kRows); ++i)
                if (kRows[i].movedTo && std::string(inst->GetKeyString()).find(SelfTestJobId(i)) != std::string::npos)
                    record->SetExpirationDate(start + kRows[i].movedTo * kSecond);
            inst->Release();
        }
    }
    std::set<std::string> all, kept;
    for (const auto& row : kRows) {
        all.insert(row.label);
        if (!row.due) kept.insert(row.label);
    }
    gNow = start + 5 * kSecond;
    for (const RecordClass& c : kRecordClasses) EXPECT_EQ(held(c.cls), all) << c.cls << " before any date";
    gNow = start + 50 * kSecond;
    for (const RecordClass& c : kRecordClasses) EXPECT_EQ(held(c.cls), kept) << c.cls;
}

// The server died while a self test ran (its job file says Running, its setting and service
// records carry no date and tell the test as started). After the restart the run has ended: its
// records expire with its setting's persistence from the job's end as read back, the service
// record says the test stopped, and at that date they and their links go with no call.
TEST_F(DiagRecordsTest, ARunCutOffByARestartEndsItsRecordsWithItsSettingsDate) {
    const std::string device = Controller("5:0:0:");
    VyxCIMDiagSetting::Values s;
    s.resultPersistence = 30;
    std::string jobId;
    {
        QarnString id;
        InstanceRef job(VyxCIMConcreteJob::CreateConcreteJob(kEEPROM, "CIM_DiagnosticTest", "QARN_NetworkController",
                                                             device.c_str(), JT_Diagnostic, id));
        ASSERT_TRUE(job);
        auto* running = dynamic_cast<VyxCIMConcreteJob*>(job.get());
        running->SetJobState(JS_Starting, ES_NoError);
        running->SetJobState(JS_Running, ES_NoError);
        ASSERT_EQ(running->Serialize(), 0);
        jobId = id.c_str();
        VyxCIMDiagTest::TestParams p;
        p.mstrTestName = kEEPROM;
        p.mstrElementClassName = "QARN_NetworkController";
        p.mstrDeviceID = device.c_str();
        p.mstrJobID = id;
        const QarnString setting =
            VyxCIMDiagSettingRecord::CreateRecord(true, s, kEEPROM, id.c_str(), "QARN_NetworkController", device.c_str());
        ASSERT_FALSE(setting.IsEmpty());
        ASSERT_TRUE(VyxCIMDiagServiceRecord::CreateRecord(true, s.resultPersistence, p, setting.c_str(),
                                                          "Diagnostic test started", 4, ""));
    }
    const std::size_t files = RecordFiles(PersistDir());
    ASSERT_GT(files, 0u);
    Restart();
    gNow += 1000;
    const std::uint64_t restarted = gNow;
    EXPECT_EQ(P("CIM_DiagnosticServiceRecord", jobId + ":0", "RecordData"),
              "Diagnostic test stopped: the server ended while the test ran, before its end was recorded");
    for (const char* cls : {"CIM_DiagnosticServiceRecord", "QARN_DiagnosticSettingRecord"})
        EXPECT_EQ(P(cls, jobId + ":0", "ExpirationDate"), "<type 6144>") << cls;  // a datetime
    EXPECT_EQ(P("CIM_ConcreteJob", jobId, "JobState"), "10");
    EXPECT_EQ(RecordFiles(PersistDir()), files);

    gNow = restarted + 31000000;  // past the run's end and its 30 s
    dropped_files::ClockMoved();
    ASSERT_TRUE(dropped_files::WaitUntilSweptAndRemoved(gNow, std::chrono::seconds(120)));
    EXPECT_EQ(RecordFiles(PersistDir()), 0u);
}

TEST_F(DiagRecordsTest, ClearLogDeletesTheLogsRecordsForAdministrators) {
    RunEEPROM();
    const std::string log = "QARN:DiagnosticsLog_QARN:TestEEPROM";
    EXPECT_EQ(Invoke("CIM_DiagnosticsLog", log, "ClearLog", Args(), "nobody").rc, CMPI_RC_ERR_ACCESS_DENIED);
    EXPECT_EQ(Invoke("CIM_DiagnosticsLog", log, "ClearLogs", Args()).rc, CMPI_RC_ERR_METHOD_NOT_AVAILABLE);
    EXPECT_EQ(LogCount(kEEPROM), 3u);
    EXPECT_EQ(LogCount("QARN:TestLEDs"), 0u);
    const Call clear = Invoke("CIM_DiagnosticsLog", log, "clearlog", Args());
    EXPECT_EQ(clear.rc, CMPI_RC_OK);
    EXPECT_EQ(clear.ret, 0u);
    EXPECT_EQ(LogCount(kEEPROM), 0u);
    for (const char* cls : {"QARN_DiagnosticSettingRecord", "CIM_DiagnosticServiceRecord", "CIM_DiagnosticCompletionRecord",
                            "CIM_LogManagesRecord", "CIM_RecordAppliesToElement", "CIM_CorrespondingSettingsRecord"})
        EXPECT_TRUE(Keys(cls).empty()) << cls;
    WaitUntilDroppedFilesGone();  // the links' files go by the provider's remover
    for (const std::string& f : Files()) EXPECT_EQ(f.find("Record"), std::string::npos) << f;
    EXPECT_EQ(Invoke("CIM_DiagnosticsLog", log, "ClearLog", Args()).ret, 0u);  // nothing left: still 0
}

TEST_F(DiagRecordsTest, DamagedOrForeignFilesAreDroppedOnLoad) {
    const std::string job = RunEEPROM();
    // Cut the completion record's payload short, and give a link a record kind outside 1-4.
    QarnString completionPath, linkPath;
    {
        InstanceRef rec(Collection("CIM_DiagnosticCompletionRecord")->GetInstance((job + ":1").c_str()));
        rec->GetClassInstanceFilePath(completionPath);
        const std::string settingLink = "Log[CIM_DiagnosticsLog QARN:DiagnosticsLog_QARN:TestEEPROM], Record[QARN_DiagnosticSettingRecord " + job + ":0]";
        InstanceRef link(Collection("CIM_LogManagesRecord")->GetInstance(settingLink.c_str()));
        ASSERT_TRUE(link);
        link->GetClassInstanceFilePath(linkPath);
    }
    VyxCIMDataContainer::DestroyContainer();
    auto rewrite = [&](const QarnString& relative, auto change) {
        QarnString payload;
        ASSERT_TRUE(VyxCIMPersistenceObj::GetFileBuffer(relative, 0, payload));
        std::string bytes = payload.str();
        change(bytes);
        VyxCIMPersistenceObj obj;
        ASSERT_EQ(obj.Serialize(QarnString(bytes), relative, 102), 0);
    };
    rewrite(completionPath, [](std::string& b) { b.resize(b.size() - 3); });
    rewrite(linkPath, [](std::string& b) { b[b.size() - 2] = 7; });
    ASSERT_NE(VyxCIMDataContainer::GetContainer(true), nullptr);
    EXPECT_TRUE(Keys("CIM_DiagnosticCompletionRecord").empty());
    EXPECT_EQ(Keys("CIM_LogManagesRecord").size(), 1u);  // the service record's; the setting record's is gone
    WaitUntilDroppedFilesGone();
    EXPECT_FALSE(VyxCIMPersistenceObj::RelativeFileExists(completionPath));
    EXPECT_FALSE(VyxCIMPersistenceObj::RelativeFileExists(linkPath));
}

TEST_F(DiagRecordsTest, AssociationEndsAnswerToTheirOwnBaseClasses) {
    const std::string ten = Controller("5:0:0:");
    const CMPIBroker* b = cmpibroker::Broker();
    // How many associations of a class produce an other end from the source for that result class.
    auto count = [&](const char* assoc, CMPIObjectPath* source, const char* resultClass) {
        unsigned n = 0;
        VyxCIMClassInstances* c = Collection(assoc);
        for (std::uint16_t i = 0; i < c->GetCount(); ++i) {
            InstanceRef inst(c->GetInstance(i));
            CMPIObjectPath* out = nullptr;
            cmpibroker::ResultSink sink;
            if (static_cast<VyxCIMAssociation*>(inst.get())
                    ->AssociatorNames(sink.cmpi(), source, nullptr, resultClass, nullptr, nullptr, out)
                    .rc == CMPI_RC_OK)
                ++n;
        }
        return n;
    };
    CMPIObjectPath* controller = ControllerPath(ten);
    controller->ft->addKey(controller, "SystemCreationClassName", reinterpret_cast<const CMPIValue*>("CIM_ComputerSystem"), CMPI_chars);
    const std::string host = VyxCmpiProviderUtil::CSName().c_str();
    controller->ft->addKey(controller, "SystemName", reinterpret_cast<const CMPIValue*>(host.c_str()), CMPI_chars);
    EXPECT_EQ(count("CIM_AvailableDiagnosticService", controller, "CIM_Service"), 0u);
    EXPECT_EQ(count("CIM_AvailableDiagnosticService", controller, "CIM_DiagnosticService"), 8u);  // 7 single + package
    CMPIObjectPath* help = b->eft->newObjectPath(b, "root/zezudevar", "CIM_HelpService", nullptr);
    for (auto [k, v] : {std::pair<const char*, std::string>{"Name", "QARN:HelpService_QARN:TestEEPROM"},
                        {"CreationClassName", "CIM_HelpService"},
                        {"SystemCreationClassName", "CIM_ComputerSystem"},
                        {"SystemName", host}})
        help->ft->addKey(help, k, reinterpret_cast<const CMPIValue*>(v.c_str()), CMPI_chars);
    EXPECT_EQ(count("CIM_ServiceAvailableToElement", help, "CIM_ManagedElement"), 1u);
    EXPECT_EQ(count("CIM_ServiceAvailableToElement", help, "CIM_Service"), 1u);
}

TEST_F(DiagRecordsTest, HelpAndCapabilitiesFollowTheTest) {
    const std::string eeprom = "QARN:HelpService_QARN:TestEEPROM";
    auto help = [&](const std::string& service, std::vector<std::pair<const char*, CMPIData>> args,
                    const char* method = "GetHelp") {
        CMPIArgs* in = Args();
        for (auto& [name, d] : args) in->ft->addArg(in, name, &d.value, d.type);
        return Invoke("CIM_HelpService", service, method, in, "nobody");
    };
    auto text = [](const Call& c) {
        CMPIData d = c.out->ft->getArg(c.out, "DocumentInfo", nullptr);
        if (d.type == CMPI_chars && d.value.chars) return std::string(d.value.chars);
        return d.type == CMPI_string && CmpiText(d.value.string) ? std::string(CmpiText(d.value.string)) : "<none>";
    };
    Call c = help(eeprom, {{"Format", U16(0)}, {"RequestedDelivery", U16(2)}, {"RequestedDocument", Str("QARN:TestLEDs")}});
    EXPECT_EQ(c.ret, 0u);
    EXPECT_EQ(text(c).rfind("This test verifies the content of the electrically erasable", 0), 0u);
    EXPECT_EQ(c.out->ft->getArg(c.out, "Format", nullptr).value.uint16, 1);
    EXPECT_EQ(text(help("QARN:HelpService_QARN:TestLoopBackMAC", {{"Format", U16(1)}, {"RequestedDelivery", U16(2)}})),
              text(help("QARN:HelpService_QARN:TestLoopBackPhysical", {{"Format", U16(1)}, {"RequestedDelivery", U16(2)}})));
    EXPECT_EQ(text(help("QARN:HelpService_QARN:TestPackage_1ED", {{"Format", U16(1)}, {"RequestedDelivery", U16(2)}})), "");
    c = help(eeprom, {{"Format", U16(1)}, {"RequestedDelivery", U16(3)}});
    EXPECT_EQ(c.ret, 0u);
    EXPECT_EQ(text(c), "<none>");
    EXPECT_EQ(help(eeprom, {{"Format", U16(2)}, {"RequestedDelivery", U16(2)}}).ret, 5u);
    EXPECT_EQ(help(eeprom, {{"Format", U16(1)}}).ret, 5u);
    EXPECT_EQ(help(eeprom, {{"Format", U32(1)}, {"RequestedDelivery", U16(2)}}).ret, 5u);
    EXPECT_EQ(help(eeprom, {}, "gethelp").ret, 5u);
    EXPECT_EQ(help(eeprom, {}, "GetHelpText").rc, CMPI_RC_ERR_METHOD_NOT_AVAILABLE);

    const std::string caps = "QARN:DiagnosticServiceCapabilities_";
    EXPECT_EQ(P("QARN_DiagnosticServiceCapabilities", caps + "QARN:TestPackage_1ED", "SupportedAdditionalParameters"),
              "[\"BlinkDuration\",\"TestsToRun\"]");
    EXPECT_EQ(P("QARN_DiagnosticServiceCapabilities", caps + "QARN:TestPackage_1ED", "SupportedAdditionalParameterTypes"), "[5,1]");
    EXPECT_EQ(P("QARN_DiagnosticServiceCapabilities", caps + "QARN:TestLEDs", "SupportedAdditionalParameters"), "[\"BlinkDuration\"]");
    EXPECT_EQ(P("QARN_DiagnosticServiceCapabilities", caps + kEEPROM, "SupportedAdditionalParameters"), "<absent>");
    EXPECT_EQ(P("QARN_DiagnosticServiceCapabilities", caps + kEEPROM, "SupportedTestWarnings"), "5");
}

// A record a client deletes takes its links with it at once, as one past its date does: no link
// keeps naming a record that is gone.
TEST_F(DiagRecordsTest, ARecordDeletedByAClientTakesItsLinks) {
    const std::string job = RunEEPROM();
    auto naming = [&](const char* cls) {
        std::size_t n = 0;
        for (const std::string& k : Keys(cls))
            if (k.find(job + ":1") != std::string::npos) ++n;
        return n;
    };
    ASSERT_GT(naming("CIM_RecordAppliesToElement"), 0u);
    ASSERT_EQ(Delete("CIM_DiagnosticCompletionRecord", "InstanceID", job + ":1"), CMPI_RC_OK);
    EXPECT_EQ(Read("CIM_DiagnosticCompletionRecord", job + ":1"), nullptr);
    EXPECT_EQ(naming("CIM_RecordAppliesToElement"), 0u);
    EXPECT_EQ(naming("CIM_LogManagesRecord"), 0u);
    EXPECT_EQ(naming("CIM_CorrespondingSettingsRecord"), 0u);
}

}  // namespace diagnostics_records_test
