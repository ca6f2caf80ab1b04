// The diagnostics classes in-process on the simulated hosts: tests and packages, RunDiagnostic's
// answers, runs through the simulated library's self tests, settings, records with their files,
// links and log, and the service associations and help.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "provider/core/concrete_job.h"
#include "provider/core/data_obj_lock.h"
#include "provider/core/support/QarnModelGate.h"
#include "provider/core/data_container.h"
#include "provider/core/below_calls.h"
#include "provider/cim/tests/diag_fixture.h"
#include "provider/cim/tests/writer_priority.h"
#include "provider/cim/diagnostics/diag_common.h"
#include "provider/cim/diagnostics/diag_setting.h"
#include "provider/cim/diagnostics/diag_test.h"
#include "src/common/testing/file_size_limit.h"
#include "hxapi_sim.h"

namespace {

using namespace diagtest;
using cimtest::Prop;
using Strings = std::vector<std::string>;
namespace fs = std::filesystem;

// The library calls since the log was last cleared, in order, without the model's own reads.
Strings DiagCalls() {
    Strings calls;
    char name[64];
    for (std::uint32_t i = 0; i < hxsim_log_count(); ++i) {
        hxsim_log_entry(i, name, sizeof name, nullptr, nullptr);
        const std::string call = name;
        if (call.find("Diag") != std::string::npos || call.find("Driver") != std::string::npos ||
            call.find("Test") != std::string::npos)
            calls.push_back(call);
    }
    return calls;
}

class DiagnosticsTest : public DiagTest {
protected:
    std::string Prop(const char* cls, const std::string& key, const char* name) {
        CMPIInstance* inst = Read(cls, key);
        return inst ? cimtest::Prop(inst, name) : "<no instance>";
    }
    std::string JobProp(const std::string& job, const char* name) { return Prop("CIM_ConcreteJob", job, name); }
    // The package test a controller's functions form.
    std::string PackageOf(const std::string& device) {
        for (const std::string& test : Keys("CIM_DiagnosticTest")) {
            if (test.rfind("QARN:TestPackage", 0) != 0) continue;
            InstanceRef inst(Collection("CIM_DiagnosticTest")->GetInstance(test.c_str()));
            if (static_cast<VyxCIMDiagTest*>(inst.get())->IsCompatibleToDevice(device.c_str())) return test;
        }
        return "";
    }
    std::string Ten() { return Controller("5:0:0:"); }
};

TEST_F(DiagnosticsTest, EightSingleTestsAlwaysAndOnePackagePerFlagSet) {
    UseDiagHost("empty");
    const Strings singles{"QARN:TestControlRegisters", "QARN:TestEEPROM",       "QARN:TestInternalMemory",
                          "QARN:TestInterrupt",        "QARN:TestLEDs",         "QARN:TestLoopBackMAC",
                          "QARN:TestLoopBackPhysical", "QARN:TestMIIRegisters"};
    EXPECT_EQ(Keys("CIM_DiagnosticTest"), singles);
    for (const char* cls : {"CIM_DiagnosticsLog", "QARN_DiagnosticSetting", "CIM_JobSettingData", "CIM_HelpService",
                            "QARN_DiagnosticServiceCapabilities", "CIM_DefaultSetting", "CIM_ServiceAvailableToElement",
                            "CIM_UseOfLog"})
        EXPECT_EQ(Keys(cls).size(), 8u) << cls;
    EXPECT_TRUE(Keys("CIM_ServiceComponent").empty());
    EXPECT_TRUE(Keys("CIM_AvailableDiagnosticService").empty());

    UseDiagHost("default");
    const Strings tests = Keys("CIM_DiagnosticTest");
    EXPECT_EQ(std::count(tests.begin(), tests.end(), "QARN:TestCPU"), 0);
    for (const char* package : {"QARN:TestPackage_1EF", "QARN:TestPackage_1ED"})
        EXPECT_EQ(std::count(tests.begin(), tests.end(), package), 1) << package;
    // A package presents Characteristics {6}; a single test none.
    EXPECT_EQ(Prop("CIM_DiagnosticTest", "QARN:TestPackage_1ED", "Characteristics"), "[6]");
    EXPECT_EQ(Prop("CIM_DiagnosticTest", kEEPROM, "Characteristics"), "<absent>");
    // The 10 Gbit/s function has no MII register test: its package lacks 0x2 and so do its parts.
    const std::string ten = Ten();
    EXPECT_EQ(PackageOf(ten), "QARN:TestPackage_1ED");
    Strings parts;
    for (const std::string& key : Keys("CIM_ServiceComponent"))
        if (key.find("QARN:TestPackage_1ED]") != std::string::npos) parts.push_back(key.substr(key.rfind(' ') + 1));
    EXPECT_EQ(parts, (Strings{"QARN:TestControlRegisters]", "QARN:TestEEPROM]", "QARN:TestInternalMemory]",
                              "QARN:TestInterrupt]", "QARN:TestLEDs]", "QARN:TestLoopBackMAC]",
                              "QARN:TestLoopBackPhysical]"}));
}

TEST_F(DiagnosticsTest, TestsMatchTheFunctionsThatSupportThem) {
    const std::string ten = Ten();
    struct Case {
        const char* test;
        std::string device;
        bool compatible;
    } cases[] = {
        {kEEPROM, ten, true},
        {"QARN:TestMIIRegisters", ten, false},
        {"QARN:TestPackage_1ED", ten, true},
        {"QARN:TestPackage_1EF", ten, false},
        {kEEPROM, "no such device", false},
    };
    for (const Case& c : cases) {
        InstanceRef inst(Collection("CIM_DiagnosticTest")->GetInstance(c.test));
        ASSERT_TRUE(inst) << c.test;
        EXPECT_EQ(static_cast<VyxCIMDiagTest*>(inst.get())->IsCompatibleToDevice(c.device.c_str()), c.compatible)
            << c.test << " on " << c.device;
    }
    // The same pairs are what CIM_AvailableDiagnosticService and CIM_ServiceAffectsElement list.
    const Strings available = Keys("CIM_AvailableDiagnosticService");
    const std::string pair = "ServiceProvided[CIM_DiagnosticTest QARN:TestMIIRegisters], UserOfService[QARN_NetworkController " + ten + "]";
    EXPECT_EQ(std::count(available.begin(), available.end(), pair), 0);
    const std::string good = "ServiceProvided[CIM_DiagnosticTest QARN:TestEEPROM], UserOfService[QARN_NetworkController " + ten + "]";
    EXPECT_EQ(std::count(available.begin(), available.end(), good), 1);
    const Strings affects = Keys("CIM_ServiceAffectsElement");
    EXPECT_TRUE(std::any_of(affects.begin(), affects.end(), [&](const std::string& k) {
        return k.find("QARN:TestPackage_1ED]") != std::string::npos && k.find(ten) != std::string::npos;
    }));
}

TEST_F(DiagnosticsTest, RunDiagnosticAnswersArgumentFaultsWithoutMakingAJob) {
    const std::string ten = Ten();
    const CMPIBroker* b = cmpibroker::Broker();
    auto ref = [&](const char* cls, const char* key, const char* value) {
        CMPIObjectPath* op = b->eft->newObjectPath(b, "root/zezudevar", cls, nullptr);
        if (key) op->ft->addKey(op, key, reinterpret_cast<const CMPIValue*>(value), CMPI_chars);
        return op;
    };
    struct Case {
        const char* what;
        CMPIObjectPath* element;
        CMPIObjectPath* diagSetting;
        CMPIObjectPath* jobSetting;
        std::uint32_t ret;
    } cases[] = {
        {"no element", nullptr, nullptr, nullptr, 5},
        {"other class", ControllerPath(ten, "QARN_PhysicalPort"), nullptr, nullptr, 5},
        {"lower-case class", ControllerPath(ten, "qarn_networkcontroller"), nullptr, nullptr, 5},
        {"empty DeviceID", ControllerPath(""), nullptr, nullptr, 5},
        {"unknown DeviceID", ControllerPath("9:9:9:none"), nullptr, nullptr, 5},
        {"no DeviceID", ref("QARN_NetworkController", nullptr, nullptr), nullptr, nullptr, 5},
        {"setting of another class", ControllerPath(ten), ref("CIM_DiagnosticSetting", "SettingID", "s"), nullptr, 5},
        {"setting without id", ControllerPath(ten), ref("QARN_DiagnosticSetting", "SettingID", ""), nullptr, 5},
        {"job setting of another class", ControllerPath(ten), nullptr, ref("QARN_JobSettingData", "InstanceID", "j"), 5},
        {"job setting without id", ControllerPath(ten), nullptr, ref("CIM_JobSettingData", nullptr, nullptr), 5},
    };
    for (const Case& c : cases) {
        CMPIArgs* in = Args();
        if (c.element) in->ft->addArg(in, "ManagedElement", reinterpret_cast<const CMPIValue*>(&c.element), CMPI_ref);
        if (c.diagSetting) in->ft->addArg(in, "DiagSetting", reinterpret_cast<const CMPIValue*>(&c.diagSetting), CMPI_ref);
        if (c.jobSetting) in->ft->addArg(in, "JobSetting", reinterpret_cast<const CMPIValue*>(&c.jobSetting), CMPI_ref);
        const Call call = Invoke("CIM_DiagnosticTest", kEEPROM, "RunDiagnostic", in);
        EXPECT_EQ(call.rc, CMPI_RC_OK) << c.what;
        EXPECT_EQ(call.ret, c.ret) << c.what;
    }
    EXPECT_EQ(Run("QARN:TestMIIRegisters", ten).ret, 1u);  // the function has no such test
    EXPECT_EQ(Run(kEEPROM, ten, "", nullptr, "nobody").rc, CMPI_RC_ERR_ACCESS_DENIED);
    EXPECT_EQ(Invoke("CIM_DiagnosticTest", kEEPROM, "RunDiagnostics", Args()).rc, CMPI_RC_ERR_METHOD_NOT_AVAILABLE);
    EXPECT_TRUE(Keys("CIM_ConcreteJob").empty());
    // An unknown setting id still runs, with the test's default setting.
    std::string job;
    EXPECT_EQ(Run(kEEPROM, ten, "no-such-setting", &job).ret, 4096u);
    EXPECT_EQ(JobProp(job, "JobState"), "7");
    // A job whose thread cannot start says so and fails.
    SetDiagThreadStarter([](const char*, void* (*)(void*), void*) { return false; });
    const std::string ran = job;
    EXPECT_EQ(Run(kEEPROM, ten, "", &job).ret, 4u);
    EXPECT_EQ(job, "");  // no Job output
    ASSERT_EQ(Keys("CIM_ConcreteJob").size(), 2u);
    const std::string failed = Keys("CIM_ConcreteJob")[0] == ran ? Keys("CIM_ConcreteJob")[1] : Keys("CIM_ConcreteJob")[0];
    EXPECT_EQ(JobProp(failed, "JobState"), "10");
    EXPECT_EQ(JobProp(failed, "ErrorCode"), "1");
    EXPECT_EQ(JobProp(failed, "ErrorDescription"), "Operation Failed.");
    EXPECT_EQ(JobProp(failed, "JobStatus"), "Failed to create thread for diagnostic test.");
}

TEST_F(DiagnosticsTest, ThreeLoopsCompleteAndLeaveTheirRecords) {
    ASSERT_EQ(CreateSetting("s3", {{"LoopControlParameter", Strs({"3"})}}), CMPI_RC_OK);
    std::string job;
    hxsim_log_clear();
    ASSERT_EQ(Run(kEEPROM, Ten(), "s3", &job).ret, 4096u);
    EXPECT_EQ(JobProp(job, "JobState"), "7");
    EXPECT_EQ(JobProp(job, "PercentComplete"), "100");
    EXPECT_EQ(JobProp(job, "JobStatus"), "QARN:TestEEPROM [3/0]");  // a CIM text carries no line end
    // EEPROM runs with the driver as it is.
    EXPECT_EQ(DiagCalls(), (Strings{"HxapiInitDiag", "HxapiTestEEPROMEx", "HxapiTestEEPROMEx", "HxapiTestEEPROMEx",
                                    "HxapiUnInitDiag"}));
    const std::string completion = job + ":1";
    EXPECT_EQ(Prop("CIM_DiagnosticCompletionRecord", completion, "CompletionState"), "2");
    EXPECT_EQ(Prop("CIM_DiagnosticCompletionRecord", completion, "LoopsPassed"), "3");
    EXPECT_EQ(Prop("CIM_DiagnosticCompletionRecord", completion, "RecordData"), "DiagnosticTest completed successfully.");
    EXPECT_EQ(Prop("QARN_DiagnosticSettingRecord", job + ":0", "LoopControlParameter"), "[\"3\"]");
    EXPECT_EQ(Prop("CIM_DiagnosticServiceRecord", job + ":0", "RecordData"), "Diagnostic test started");
    EXPECT_EQ(LogCount(kEEPROM), 3u);
}

TEST_F(DiagnosticsTest, RunResultsFollowTheLibrary) {
    const std::string ten = Ten();
    struct Case {
        const char* what;
        const char* test;
        const char* call;  // scripted to fail once with code 1; null: a passing run
        std::uint32_t after;
        const char* state;
        const char* error;
        Strings calls;
    } cases[] = {
        {"init fails", "QARN:TestControlRegisters", "HxapiInitDiag", 0, "10", "10", {"HxapiInitDiag"}},
        {"suspend fails", "QARN:TestControlRegisters", "HxapiSuspendDriverEx", 0, "10", "11",
         {"HxapiInitDiag", "HxapiSuspendDriverEx", "HxapiUnInitDiag"}},
        {"resume fails", "QARN:TestControlRegisters", "HxapiResumeDriverEx", 0, "10", "12",
         {"HxapiInitDiag", "HxapiSuspendDriverEx", "HxapiTestControlRegistersEx", "HxapiResumeDriverEx", "HxapiUnInitDiag"}},
        {"uninit fails", kEEPROM, "HxapiUnInitDiag", 0, "10", "13", {"HxapiInitDiag", "HxapiTestEEPROMEx", "HxapiUnInitDiag"}},
        {"test fails", kEEPROM, "HxapiTestEEPROMEx", 0, "10", "14", {"HxapiInitDiag", "HxapiTestEEPROMEx", "HxapiUnInitDiag"}},
        {"loopback on the 10G family suspends", "QARN:TestLoopBackMAC", nullptr, 0, "7", "0",
         {"HxapiInitDiag", "HxapiSuspendDriverEx", "HxapiTestLoopBackEx", "HxapiResumeDriverEx", "HxapiUnInitDiag"}},
    };
    for (const Case& c : cases) {
        hxsim_log_clear();
        if (c.call) hxsim_script_answer_after(c.call, 0, c.after, 1, 1);
        std::string job;
        ASSERT_EQ(Run(c.test, ten, "", &job).ret, 4096u) << c.what;
        EXPECT_EQ(JobProp(job, "JobState"), c.state) << c.what;
        EXPECT_EQ(JobProp(job, "ErrorCode"), c.error) << c.what;
        EXPECT_EQ(DiagCalls(), c.calls) << c.what;
        if (std::string(c.error) == "14") {
            const std::string record = job + ":1";
            EXPECT_EQ(Prop("CIM_DiagnosticCompletionRecord", record, "ErrorCode"), "[\"QARN:TestEEPROM failed with error 1.\n\"]");
            EXPECT_EQ(Prop("CIM_DiagnosticCompletionRecord", record, "ErrorCount"), "[1]");
            EXPECT_EQ(Prop("CIM_DiagnosticCompletionRecord", record, "LoopsFailed"), "1");
            EXPECT_EQ(Prop("CIM_DiagnosticCompletionRecord", record, "CompletionState"), "5");
            EXPECT_EQ(JobProp(job, "ErrorDescription"), "HXAPI run diag test failed.");
        }
    }
    // Zero loops: diagnostic mode and the driver suspension are entered and left, no test runs.
    hxsim_log_clear();
    diag::FunctionLookup device(ten.c_str());
    ASSERT_TRUE(device.found);
    VyxCIMDiagTest::TestParams params;
    params.muTestFlags = 0x1;
    params.mstrJobID = "no job";
    EXPECT_EQ(VyxCIMDiagTest::RunTest(*device.function, params, 0), ES_JobTerminated);  // the job is gone
    EXPECT_EQ(DiagCalls(), (Strings{"HxapiInitDiag", "HxapiSuspendDriverEx", "HxapiResumeDriverEx", "HxapiUnInitDiag"}));
}

TEST_F(DiagnosticsTest, DeviceProblemsEndTheRunBeforeItStarts) {
    UseDiagHost("diag");
    const std::string unloaded = Controller("2:0:1:");
    std::string job;
    hxsim_log_clear();
    ASSERT_EQ(Run(kEEPROM, unloaded, "", &job).ret, 4096u);
    EXPECT_EQ(JobProp(job, "JobState"), "10");
    EXPECT_EQ(JobProp(job, "ErrorCode"), "8");
    EXPECT_EQ(JobProp(job, "JobStatus"),
              "DiagnosticTest QARN:TestEEPROM on " + unloaded + " [cannot be started because driver is not loaded.]");
    EXPECT_TRUE(DiagCalls().empty());
    // The completion record carries the reason as its failure text; no service record was made.
    EXPECT_EQ(Prop("CIM_DiagnosticCompletionRecord", job + ":0", "ErrorCode"), "[\"" + JobProp(job, "JobStatus") + "\"]");
    EXPECT_EQ(Read("CIM_DiagnosticServiceRecord", job + ":0"), nullptr);

    // A port held by another run: the second run ends at once as busy.
    RunInline(false);
    const std::string ten = Controller("5:0:0:");
    hxsim_script_delay("HxapiTestEEPROMEx", 0, 1, HXSIM_HOLD);
    std::string first, second;
    ASSERT_EQ(Run(kEEPROM, ten, "", &first).ret, 4096u);
    ASSERT_EQ(hxsim_wait_delayed(1, 10000), 1u);
    ASSERT_EQ(Run("QARN:TestControlRegisters", ten, "", &second).ret, 4096u);
    Join(second);
    EXPECT_EQ(JobProp(second, "JobState"), "10");
    EXPECT_EQ(JobProp(second, "ErrorCode"), "9");
    EXPECT_EQ(JobProp(second, "ErrorDescription"), "Device is busy.");
    EXPECT_EQ(JobProp(second, "JobStatus"),
              "DiagnosticTest QARN:TestControlRegisters on " + ten + " [cannot be started because device is busy.]");
    hxsim_release_delays();
    Join(first);
    EXPECT_EQ(JobProp(first, "JobState"), "7");
}

// Many clients asking for runs on a port that one run holds: none of them gets a thread; each
// call answers with a job that has already ended as busy. A run on another port is not held up.
TEST_F(DiagnosticsTest, AFloodOfRunsOnABusyPortStartsNoThreads) {
    static std::atomic<int> started{0};
    started = 0;
    SetDiagThreadStarter([](const char* id, void* (*body)(void*), void* params) {
        ++started;
        VyxCIMDataContainer* c = VyxCIMDataContainer::GetContainer(false);
        return c && c->CreateJobThread(id, body, params);
    });
    const std::string ten = Ten();
    hxsim_script_delay("HxapiTestEEPROMEx", 0, 1, HXSIM_HOLD);
    std::string first;
    ASSERT_EQ(Run(kEEPROM, ten, "", &first).ret, 4096u);
    ASSERT_EQ(hxsim_wait_delayed(1, 10000), 1u);

    constexpr int kClients = 4, kCallsEach = 6;
    std::mutex mutex;
    std::vector<std::pair<std::uint32_t, std::string>> answers;
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c)
        clients.emplace_back([&] {
            cmpibroker::CallScope scope;
            for (int i = 0; i < kCallsEach; ++i) {
                std::string job;
                const std::uint32_t ret = Run(kEEPROM, ten, "", &job).ret;
                std::lock_guard<std::mutex> lock(mutex);
                answers.emplace_back(ret, job);
            }
        });
    for (std::thread& t : clients) t.join();
    EXPECT_EQ(started, 1);
    EXPECT_EQ(VyxCIMDataContainer::GetContainer(false)->GetImp()->GetJobThreadCount(), 1u);
    ASSERT_EQ(answers.size(), static_cast<size_t>(kClients * kCallsEach));
    for (const auto& [ret, job] : answers) {
        EXPECT_EQ(ret, 4096u);
        EXPECT_EQ(JobProp(job, "JobState"), "10") << job;
        EXPECT_EQ(JobProp(job, "ErrorCode"), "9") << job;
    }

    // Another controller's run starts and ends while the port stays held.
    const std::string other = Controller("2:0:0:");
    std::string second;
    ASSERT_EQ(Run("QARN:TestControlRegisters", other, "", &second).ret, 4096u);
    Join(second);
    EXPECT_EQ(JobProp(second, "JobState"), "7");
    EXPECT_EQ(started, 2);

    hxsim_release_delays();
    Join(first);
    EXPECT_EQ(JobProp(first, "JobState"), "7");
}

// With the disk full when the held test ends, the run cannot file its records or its end: the
// job ends in state 10 with the reason instead of reporting success, and the failure is logged.
TEST_F(DiagnosticsTest, ARunWhoseFilesCannotBeWrittenEndsWithAnError) {
    static std::mutex logMutex;
    static Strings log;
    log.clear();
    VyxCIMPersistenceObj::SetLogSink([](const char* line) {
        std::lock_guard<std::mutex> lock(logMutex);
        log.emplace_back(line);
    });
    RunInline(false);
    hxsim_script_delay("HxapiTestEEPROMEx", 0, 1, HXSIM_HOLD);
    std::string job;
    ASSERT_EQ(Run(kEEPROM, Ten(), "", &job).ret, 4096u);
    ASSERT_EQ(hxsim_wait_delayed(1, 10000), 1u);
    const Strings filesBefore = Files();
    {
        qvutest::FileSizeLimit full;
        hxsim_release_delays();
        Join(job);
    }
    VyxCIMPersistenceObj::SetLogSink(nullptr);
    EXPECT_EQ(JobProp(job, "JobState"), "10");
    EXPECT_EQ(JobProp(job, "ErrorCode"), "1");
    EXPECT_EQ(JobProp(job, "JobStatus"), "Job could not be stored: the completion record could not be written.");
    for (const std::string& key : Keys("CIM_DiagnosticCompletionRecord")) EXPECT_NE(key.rfind(job, 0), 0u) << key;
    EXPECT_EQ(Files(), filesBefore);  // nothing half-written was left behind
    std::lock_guard<std::mutex> lock(logMutex);
    EXPECT_TRUE(std::any_of(log.begin(), log.end(),
                            [](const std::string& l) { return l.find("cannot write ") != std::string::npos; }));
}

// A RunDiagnostic call's own file writes (its job with its links, a refused run's bookkeeping) are
// made below the calls' priority, as a run's own are, and leave the call's thread at its own: with
// the disk full the job cannot be written, and its failed writes are told from such a thread.
TEST_F(DiagnosticsTest, ACallsOwnFileWritesRunBelowTheCallsPriority) {
    const int before = cimtest::ThisThreadsNice();
    ASSERT_LT(before, below_calls::kNice);  // a call's own priority above a run's, or the two cannot be told apart
    std::vector<int> writers;
    {
        cimtest::FailedWriteNices failed;
        QarnModelReadHold call;  // as a CIM call holds the model
        qvutest::FileSizeLimit full;
        EXPECT_EQ(Run(kEEPROM, Ten()).ret, 4u);
        writers = failed.Seen();
    }
    EXPECT_EQ(cimtest::ThisThreadsNice(), before);
    ASSERT_FALSE(writers.empty());
    for (int nice : writers) EXPECT_GE(nice, below_calls::kNice);
}

TEST_F(DiagnosticsTest, PackagesRunTheirListAndManageTheDriver) {
    const std::string ten = Ten();
    ASSERT_EQ(CreateSetting("pick", {{"AdditionalParameters", Strs({"TestsToRun"})},
                                     {"AdditionalParameterValues", Strs({"QARN:TestMIIRegisters;QARN:TestEEPROM"})}}),
              CMPI_RC_OK);
    // The run is held as it leaves diagnostic mode, after its last progress step.
    RunInline(false);
    hxsim_script_delay("HxapiUnInitDiag", 0, 1, HXSIM_HOLD);
    std::string job;
    ASSERT_EQ(Run("QARN:TestPackage_1ED", ten, "pick", &job).ret, 4096u);
    ASSERT_EQ(hxsim_wait_delayed(1, 10000), 1u);
    EXPECT_EQ(JobProp(job, "JobStatus"), "QARN:TestMIIRegisters [0/0]\nQARN:TestEEPROM [1/0]");
    EXPECT_EQ(JobProp(job, "PercentComplete"), "50");  // the unsupported entry never steps
    hxsim_release_delays();
    Join(job);
    EXPECT_EQ(JobProp(job, "JobState"), "7");
    RunInline(true);

    // On the first-generation family the loopback tests want the driver loaded again.
    const std::string kv1 = Controller("2:0:0:");
    ASSERT_EQ(CreateSetting("loop", {{"AdditionalParameters", Strs({"TestsToRun"})},
                                     {"AdditionalParameterValues", Strs({"QARN:TestControlRegisters;QARN:TestLoopBackPhysical"})}}),
              CMPI_RC_OK);
    hxsim_log_clear();
    ASSERT_EQ(Run(PackageOf(kv1), kv1, "loop", &job).ret, 4096u);
    EXPECT_EQ(JobProp(job, "JobState"), "7");
    EXPECT_EQ(DiagCalls(), (Strings{"HxapiInitDiag", "HxapiSuspendDriverEx", "HxapiTestControlRegistersEx",
                                    "HxapiResumeDriverEx", "HxapiTestLoopBackEx", "HxapiUnInitDiag"}));
}

TEST_F(DiagnosticsTest, TerminateStopsAPackageAndWaitsForItsThread) {
    RunInline(false);
    const std::string ten = Ten();
    hxsim_script_delay("HxapiTestEEPROMEx", 0, 1, HXSIM_HOLD);
    std::string job;
    ASSERT_EQ(Run("QARN:TestPackage_1ED", ten, "", &job).ret, 4096u);
    ASSERT_EQ(hxsim_wait_delayed(1, 10000), 1u);
    CMPIArgs* in = Args();
    const CMPIData state = U16(4);
    in->ft->addArg(in, "RequestedState", &state.value, CMPI_uint16);
    Call answer;
    std::thread request([&] {
        cmpibroker::CallScope scope;
        answer = Invoke("CIM_ConcreteJob", job, "RequestStateChange", in);
    });
    InstanceRef inst(Collection("CIM_ConcreteJob")->GetInstance(job.c_str()));
    auto* concrete = dynamic_cast<VyxCIMConcreteJob*>(inst.get());
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!concrete->IsTerminateRequested() && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
    hxsim_release_delays();
    request.join();
    EXPECT_EQ(answer.ret, 0u);
    EXPECT_EQ(concrete->GetJobState(), JS_Terminated);
    EXPECT_EQ(JobProp(job, "ErrorCode"), "0");
    // The request took the registration and waited for the thread: nothing is left to collect.
    EXPECT_FALSE(VyxCIMDataContainer::GetContainer(false)->DeleteJobThread(job.c_str(), false));
    EXPECT_EQ(Prop("CIM_DiagnosticCompletionRecord", job + ":1", "CompletionState"), "6");
    EXPECT_EQ(Prop("CIM_DiagnosticCompletionRecord", job + ":1", "RecordData"), "DiagnosticTest was terminated.");
}

// A run shows its end only once it has let its port go: a client that saw it end may start the
// next run on the port, or change the port, at once, and is never told that it is busy.
TEST_F(DiagnosticsTest, ARunThatShowsItsEndHasLetItsPortGo) {
    RunInline(false);
    const std::string ten = Ten();
    QarnString port;
    {
        diag::FunctionLookup device(ten.c_str());
        ASSERT_TRUE(device.found);
        port = device.port->GetId();
    }
    int heldAfterEnd = 0;
    for (int round = 0; round < 20; ++round) {
        std::string job;
        ASSERT_EQ(Run(kEEPROM, ten, "", &job).ret, 4096u);
        InstanceRef inst(Collection("CIM_ConcreteJob")->GetInstance(job.c_str()));
        auto* concrete = dynamic_cast<VyxCIMConcreteJob*>(inst.get());
        ASSERT_NE(concrete, nullptr);
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        const auto ended = [&] {
            const JobState state = concrete->GetJobState();
            return state == JS_Completed || state == JS_Terminated || state == JS_Exception;
        };
        while (!ended() && std::chrono::steady_clock::now() < limit) {
        }
        ASSERT_EQ(concrete->GetJobState(), JS_Completed);
        if (!VyxAutoDataObjLock(port.c_str(), 0).IsSuccessful()) ++heldAfterEnd;
        Join(job);
    }
    EXPECT_EQ(heldAfterEnd, 0) << "rounds in which the port was still held after the run showed its end";
}

// A run that finds neither its named nor its test's default setting ends in state 10 with its
// reason, and runs nothing. Only a test without a default has none: the run is taken before its
// thread starts and pointed at such a name.
TEST_F(DiagnosticsTest, ARunWithoutAnySettingEndsWithItsReason) {
    static VyxCIMDiagTest::TestParams* taken = nullptr;
    SetDiagThreadStarter([](const char*, void* (*)(void*), void* params) {
        taken = static_cast<VyxCIMDiagTest::TestParams*>(params);
        return true;
    });
    std::string job;
    ASSERT_EQ(Run(kEEPROM, Ten(), "", &job).ret, 4096u);
    ASSERT_NE(taken, nullptr);
    taken->mstrTestName = "QARN:TestWithoutSetting";
    hxsim_log_clear();
    VyxCIMDiagTest::TestThread(taken);  // owns and frees the parameters
    EXPECT_EQ(JobProp(job, "JobState"), "10");
    EXPECT_EQ(JobProp(job, "ErrorCode"), "1");
    EXPECT_NE(JobProp(job, "JobStatus").find("[cannot be started because no diagnostic setting was found.]"),
              std::string::npos)
        << JobProp(job, "JobStatus");
    EXPECT_EQ(DiagCalls(), Strings{});
}

}  // namespace
