// The job thread of a diagnostic run: finds its setting and its PCI function, takes the port,
// runs a single test or a package of sub-tests in diagnostic mode, reports progress into its job,
// honours a terminate request, and leaves its records with their expiry date.
#include <deque>
#include <memory>

#include "provider/core/support/QarnModelGate.h"
#include "provider/cim/job_model_hold.h"
#include "provider/core/concrete_job.h"
#include "provider/core/data_container.h"
#include "provider/core/data_obj_lock.h"
#include "provider/cim/diagnostics/diag_records.h"

namespace {

using Params = VyxCIMDiagTest::TestParams;

enum DriverNeed : unsigned { kAsItIs = 0, kSuspended = 1, kLoaded = 2 };

DriverNeed DriverNeedOf(HxFunction& f, unsigned flag) {
    switch (flag) {
        case 0x1:
        case 0x2:
        case 0x8:
        case 0x10:
        case 0x20: return kSuspended;
        case 0x40:
        case 0x80: return f.NicType() == 4 || f.NicType() == 5 ? kSuspended : kLoaded;
        case 0x100: return f.IsQ263() ? kSuspended : kAsItIs;
        default: return kAsItIs;
    }
}

// Runs the self test of one flag; a flag without a test passes.
unsigned RunSelfTest(HxFunction& f, unsigned flag, std::uint16_t blinkSeconds) {
    switch (flag) {
        case 0x1: return f.TestControlRegisters();
        case 0x2: return f.TestMIIRegisters();
        case 0x4: return f.TestEEPROM();
        case 0x8: return f.TestInternalMemory();
        case 0x10: return f.TestCPU();
        case 0x20: return f.TestInterrupt();
        case 0x40: return f.TestLoopBackMAC();
        case 0x80: return f.TestLoopBackPhysical();
        case 0x100: return f.TestLEDs(blinkSeconds);
        default: return 0;
    }
}

void PkgTestSetTestError(std::map<QarnString, std::uint32_t>& errors, unsigned flag, unsigned code) {
    QarnString text;
    text.Format("%s failed with error %d.\n", GetNicTestNameFromFlag(flag), static_cast<int>(code));
    ++errors[text];
}

bool Contains(const std::vector<std::uint16_t>& values, std::uint16_t value) {
    for (std::uint16_t v : values)
        if (v == value) return true;
    return false;
}

// The blink duration of the run's setting as it stands now (5 when it has none).
std::uint16_t CurrentBlinkDuration(const Params& p) {
    VyxCIMDiagSetting* setting = VyxCIMDiagTest::GetDiagnosticSettings(p.mstrDiagSettingID, p.mstrTestName);
    InstanceRef hold(setting);
    return static_cast<std::uint16_t>(setting ? setting->GetBlinkDuration() : 5);
}

// False when a record's file could not be written.
bool UpdateRecordExpDate(const char* cls, const QarnString& jobId, std::uint64_t expires, bool write) {
    VyxCIMClassInstances* records = diag::Collection(cls);
    if (!records) return true;
    QarnString prefix(jobId);
    prefix += ":";
    bool stored = true;
    // This run's records as one moment has them, each held: a walk by index met other runs'
    // records filed or dropped between two indexes (calls and runs file theirs beside this one)
    // and could miss one of this run's, left undated for ever. Only the run's own are taken (its
    // keys' stretch of the collection): a walk over every record kept cost each run's end a
    // quarter of the server's CPU beside three loops, and grew with the records kept.
    std::deque<InstanceRef> held;
    for (VyxCIMClassInstance* inst : records->HeldInstancesWithPrefix(prefix.c_str())) held.emplace_back(inst);
    for (const InstanceRef& inst : held) {
        auto* record = dynamic_cast<VyxCIMDiagRecord*>(inst.get());
        if (!record) continue;
        record->SetExpirationDate(expires);
        if (!write) continue;
        const int written = record->Serialize();
        if (written != 0 && written != ES_ObjectExpired) stored = false;  // an expired record is not written
    }
    return stored;
}

const char* CannotStartReason(unsigned result) {
    switch (result) {
        case ES_RemoveNotFound: return "object is not found";
        case ES_DriverNotLoaded: return "driver is not loaded";
        case ES_DeviceBusy: return "device is busy";
        default: return "no diagnostic setting was found";
    }
}

// The run's setting: a reference held for the run and a copy of its values.
struct RunSetting {
    explicit RunSetting(const Params& p)
        : hold(VyxCIMDiagTest::GetDiagnosticSettings(p.mstrDiagSettingID, p.mstrTestName)),
          setting(static_cast<VyxCIMDiagSetting*>(hold.get())) {
        if (setting) values = setting->GetValues();
        values.blinkDuration = setting && (p.muTestFlags & 0x100) ? setting->GetBlinkDuration() : 0;
        write = setting && Contains(values.logStorage, 4);
    }
    InstanceRef hold;
    VyxCIMDiagSetting* setting;
    VyxCIMDiagSetting::Values values;
    bool write = false;  // the records are kept in files, not in memory alone
};

// Why the run cannot start, ES_NoError when it can: no such function, its port held by another,
// its driver not loaded, no setting.
unsigned StartRefusal(diag::FunctionLookup& device, const VyxAutoDataObjLock* portLock, const RunSetting& rs) {
    unsigned result = ES_NoError;
    FUNCTION_R_INFO info;
    if (!device.found) result = ES_RemoveNotFound;
    else if (!portLock->IsSuccessful()) result = ES_DeviceBusy;
    else if (device.function->GetFunctionInfo(info) != 0 || !info.DriverLoaded) result = ES_DriverNotLoaded;
    if (result == ES_NoError && !rs.setting) result = ES_OperationFailed;
    return result;
}

// The bookkeeping up to the test (off the model): the job as starting (or why it cannot start),
// the setting and service records with their links, the job as running. False when the test is
// not to run; the setting record's id in `settingRecordId`.
bool FileTheStart(Params& p, const RunSetting& rs, unsigned result, VyxCIMConcreteJob& job,
                  QarnString& settingRecordId) {
    const VyxCIMDiagSetting::Values& s = rs.values;
    if (result != ES_NoError) {
        QarnString text;
        text.Format("DiagnosticTest %s on %s [cannot be started because %s.]", p.mstrTestName.c_str(),
                    p.mstrDeviceID.c_str(), CannotStartReason(result));
        job.SetJobStatus(text.c_str());
        job.Serialize();
        p.mErrorCounts[text] = 1;
    } else {
        job.SetJobState(JS_Starting, ES_NoError);
        job.Serialize();
    }
    bool startable = result == ES_NoError;
    diag::LinkStep links;  // the links of the records below, filed together once both are
    if (rs.setting && Contains(s.logOptions, 9)) {
        settingRecordId = VyxCIMDiagSettingRecord::CreateRecord(rs.write, s, p.mstrTestName.c_str(), p.mstrJobID.c_str(),
                                                               p.mstrElementClassName.c_str(), p.mstrDeviceID.c_str());
        if (settingRecordId.IsEmpty() && rs.write) {
            job.EndOnStoreFailure("the setting record");
            startable = false;
        } else if (settingRecordId.IsEmpty()) {
            job.SetJobStatus("Memory allocation failed!!!");
            job.Serialize();
            startable = false;
        }
    }
    if (startable && Contains(s.logOptions, 4) &&
        !VyxCIMDiagServiceRecord::CreateRecord(rs.write, s.resultPersistence, p, settingRecordId.c_str(),
                                               "Diagnostic test started", 4, "") &&
        rs.write) {
        job.EndOnStoreFailure("the service record");
    }
    if (!links.Close() && rs.write) job.EndOnStoreFailure("the records' links");
    startable = startable && !job.HasStoreFailed();
    if (startable) {
        job.SetJobState(JS_Running, ES_NoError);
        job.Serialize();
    }
    return startable;
}

// The completion record with its links (off the model).
void FileTheCompletion(Params& p, const RunSetting& rs, unsigned result, const QarnString& settingRecordId,
                       VyxCIMConcreteJob& job) {
    diag::LinkStep links;
    if (rs.setting && Contains(rs.values.logOptions, 2) &&
        !VyxCIMDiagCompletionRecord::CreateRecord(rs.write, rs.values.resultPersistence, p, settingRecordId.c_str(),
                                                  result) &&
        rs.write)
        job.EndOnStoreFailure("the completion record");
    if (!links.Close() && rs.write) job.EndOnStoreFailure("the completion record");
}

// The records expire the persistence after the run's end. A client that sees the end reads
// them finished: the end is dated first, the records take their date, and only then does the
// job show its end (a record that cannot be written ends the job in error instead). A job that
// already ended on a failed write keeps that end, dated when it came. Off the model.
void DateTheRecordsAndEnd(const Params& p, const RunSetting& rs, unsigned result, VyxCIMConcreteJob& job) {
    const bool ended = job.HasStoreFailed();
    const std::uint64_t endedAt = ended ? job.GetStartTime() + job.GetElapsedTime() : VyxCmpiProviderUtil::GetTimeStamp();
    const std::uint64_t expires = !rs.setting || rs.values.resultPersistence == 0xFFFFFFFFu
                                      ? 0
                                      : endedAt + std::uint64_t{rs.values.resultPersistence} * 1000000u;
    for (const char* cls : {"QARN_DiagnosticSettingRecord", "CIM_DiagnosticServiceRecord", "CIM_DiagnosticCompletionRecord"})
        if (!UpdateRecordExpDate(cls, p.mstrJobID, expires, rs.write)) job.EndOnStoreFailure("a record's expiry date");
    if (result == ES_NoError) job.SetJobState(JS_Completed, ES_NoError, endedAt);
    else if (result == ES_JobTerminated) job.SetJobState(JS_Terminated, ES_NoError, endedAt);
    else job.SetJobState(JS_Exception, static_cast<ErrorStatus>(result), endedAt);
    job.Serialize();
}

// Steps of the run up to the records' expiry; everything it holds is released on return.
void Run(Params& p) {
    const RunSetting setting(p);
    diag::FunctionLookup device(p.mstrDeviceID.c_str());
    device.KeepForRun();
    std::shared_ptr<VyxAutoDataObjLock> portLock = p.mPortLock;
    if (device.found && !portLock)
        portLock = std::make_shared<VyxAutoDataObjLock>(device.port->GetId(), 0, kSelfTestHolder, false);
    unsigned result = StartRefusal(device, portLock.get(), setting);

    VyxCIMClassInstances* jobs = diag::Collection("CIM_ConcreteJob");
    InstanceRef jobRef(jobs ? jobs->GetInstance(p.mstrJobID.c_str()) : nullptr);
    auto* job = dynamic_cast<VyxCIMConcreteJob*>(jobRef.get());
    if (!job) return;  // nothing left to report into

    QarnString settingRecordId;
    if (OffModel([&] { return FileTheStart(p, setting, result, *job, settingRecordId); })) {
        const auto loops = static_cast<std::uint16_t>(setting.values.loopCount);
        result = diag::IsPackageName(p.mstrTestName) ? VyxCIMDiagTest::RunPackageTest(*device.function, p, loops)
                                                     : VyxCIMDiagTest::RunTest(*device.function, p, loops);
    }
    OffModel([&] { FileTheCompletion(p, setting, result, settingRecordId, *job); });

    // A rebuild beside the run read the function in its test (in diagnostic mode, its driver
    // perhaps suspended): the views are read again at the next call, which a client that saw the
    // end makes.
    if (device.Rebuilt())
        if (VyxCIMDataContainer* container = VyxCIMDataContainer::GetContainer(false)) container->setRefreshPending();

    // The port goes before the job shows its end: a client that saw the end may start the next run
    // on the port, or change the port, at once, and is never told that it is busy (a run below the
    // calls' priority may wait long for a core between its end and its return).
    portLock.reset();
    p.mPortLock.reset();

    OffModel([&] { DateTheRecordsAndEnd(p, setting, result, *job); });
}

}  // namespace

bool VyxCIMDiagTest::CheckTerminate(const char* jobId) {
    VyxCIMClassInstances* jobs = diag::Collection("CIM_ConcreteJob");
    InstanceRef inst(jobs ? jobs->GetInstance(jobId) : nullptr);
    auto* job = dynamic_cast<VyxCIMConcreteJob*>(inst.get());
    // A job whose file could not be written has ended: its run stops as on a terminate request.
    return !job || job->IsTerminateRequested() || job->HasStoreFailed();
}

void VyxCIMDiagTest::UpdateConcreteJob(const char* jobId, std::uint16_t percent, const char* status) {
    VyxCIMClassInstances* jobs = diag::Collection("CIM_ConcreteJob");
    InstanceRef inst(jobs ? jobs->GetInstance(jobId) : nullptr);
    if (auto* job = dynamic_cast<VyxCIMConcreteJob*>(inst.get())) {
        job->SetJobProgress(percent);
        job->SetJobStatus(status);
    }
}

void* VyxCIMDiagTest::TestThread(void* arg) {
    std::unique_ptr<TestParams> params(static_cast<TestParams*>(arg));
    const QarnString jobId = params->mstrJobID;
    {
        // The run works on the model under the gate, but for its calls on the hardware (OnHardware).
        QarnModelReadHold model;
        Run(*params);
        params.reset();
    }
    // Everything is released before the registration goes: while a job thread is registered the
    // model is not rebuilt. After a terminate request the request removes the registration and
    // waits for this thread, so exactly one of the two removes it.
    VyxCIMDataContainer* container = VyxCIMDataContainer::GetContainer(false);
    if (!container) return nullptr;
    bool leftToRequest = false;
    {
        VyxCIMClassInstances* jobs = container->GetInstanceProvider("CIM_ConcreteJob");
        InstanceRef inst(jobs ? jobs->GetInstance(jobId.c_str()) : nullptr);
        auto* job = dynamic_cast<VyxCIMConcreteJob*>(inst.get());
        leftToRequest = job && job->IsTerminateRequested();
    }
    if (!leftToRequest) container->DeleteJobThread(jobId.c_str(), true);
    return nullptr;
}

unsigned VyxCIMDiagTest::RunTest(HxFunction& f, TestParams& p, std::uint16_t loops) {
    const char* job = p.mstrJobID.c_str();
    const unsigned flag = p.muTestFlags;
    if (OnHardware([&] { return f.InitDiag(); }) != 0) return ES_DiagInitFailed;
    const bool suspend = DriverNeedOf(f, flag) == kSuspended;
    if (suspend && OnHardware([&] { return f.SuspendDriver(false); }) != 0) {
        OnHardware([&] { return f.UnInitDiag(); });
        return ES_DriverSuspendFailed;
    }
    for (unsigned i = 1; i <= loops; ++i) {
        if (CheckTerminate(job)) break;
        const std::uint16_t blink = flag == 0x100 ? CurrentBlinkDuration(p) : 0;
        const unsigned code = OnHardware([&] { return RunSelfTest(f, flag, blink); });
        if (code != 0) {
            ++p.muFailCount;
            PkgTestSetTestError(p.mErrorCounts, flag, code);
        } else {
            ++p.muPassCount;
        }
        QarnString status;
        status.Format("%s [%d/%d]\n", p.mstrTestName.c_str(), p.muPassCount, p.muFailCount);
        UpdateConcreteJob(job, static_cast<std::uint16_t>(i * 100 / loops), status.c_str());
    }
    if (suspend && OnHardware([&] { return f.ResumeDriver(false); }) != 0) {
        OnHardware([&] { return f.UnInitDiag(); });
        return ES_DriverResumeFailed;
    }
    if (OnHardware([&] { return f.UnInitDiag(); }) != 0) return ES_DiagUninitFailed;
    if (CheckTerminate(job)) return ES_JobTerminated;
    return p.muFailCount != 0 ? ES_DiagTestFailed : ES_NoError;
}

unsigned VyxCIMDiagTest::RunPackageTest(HxFunction& f, TestParams& p, std::uint16_t loops) {
    struct SUBTEST {
        std::uint32_t muTestFlag;
        bool mbSupported;
        std::uint32_t muDriverNeed;
        std::uint16_t muPassed;
        std::uint16_t muFailed;
    };
    const char* job = p.mstrJobID.c_str();
    std::vector<QarnString> testsToRun;
    std::uint16_t blink = 5;
    {
        InstanceRef setting(GetDiagnosticSettings(p.mstrDiagSettingID, p.mstrTestName));
        if (auto* s = static_cast<VyxCIMDiagSetting*>(setting.get())) {
            testsToRun = s->GetValues().testsToRun;
            blink = static_cast<std::uint16_t>(s->GetBlinkDuration());
        }
    }
    const unsigned supported = f.GetTestFlags();
    p.muTestFlags = 0;
    std::vector<SUBTEST> list;
    auto add = [&](unsigned flag) {
        const bool ok = flag != 0 && (supported & flag) == flag;
        list.push_back({flag, ok, ok ? DriverNeedOf(f, flag) : kAsItIs, 0, 0});
        p.muTestFlags = static_cast<std::uint16_t>(p.muTestFlags | flag);
    };
    if (!testsToRun.empty()) {
        for (const QarnString& name : testsToRun)
            if (!name.IsEmpty()) add(diag::FlagOfTestName(name.c_str()));
    } else {
        for (unsigned bit = 0x1; bit <= 0x8000; bit <<= 1)
            if (supported & bit) add(bit);
    }
    if (OnHardware([&] { return f.InitDiag(); }) != 0) return ES_DiagInitFailed;
    if (loops != 0) {
        bool suspended = false;
        unsigned step = 1;
        const unsigned steps = static_cast<unsigned>(list.size()) * loops;
        for (unsigned j = 1; j <= loops; ++j) {
            if (CheckTerminate(job)) break;
            bool loopFailed = false;
            for (SUBTEST& e : list) {
                if (!e.mbSupported) continue;
                if (CheckTerminate(job)) break;
                auto fail = [&](unsigned code) {
                    ++e.muFailed;
                    PkgTestSetTestError(p.mErrorCounts, e.muTestFlag, code);
                    loopFailed = true;
                };
                unsigned code = 0;
                if (suspended && e.muDriverNeed == kLoaded) {
                    code = OnHardware([&] { return f.ResumeDriver(false); });
                    if (code == 0) suspended = false;
                } else if (!suspended && e.muDriverNeed == kSuspended) {
                    code = OnHardware([&] { return f.SuspendDriver(false); });
                    if (code == 0) suspended = true;
                }
                if (code != 0) {
                    fail(code);
                } else if ((code = OnHardware([&] { return RunSelfTest(f, e.muTestFlag, blink); })) != 0) {
                    fail(code);
                } else {
                    ++e.muPassed;
                }
                QarnString status;
                for (const SUBTEST& shown : list)
                    if (shown.muTestFlag != 0 && (p.muTestFlags & shown.muTestFlag))
                        status.AppendFormat("%s [%d/%d]\n", GetNicTestNameFromFlag(shown.muTestFlag), shown.muPassed,
                                            shown.muFailed);
                UpdateConcreteJob(job, static_cast<std::uint16_t>(step * 100 / steps), status.c_str());
                ++step;
            }
            if (loopFailed) ++p.muFailCount;
            else ++p.muPassCount;
        }
        if (suspended) OnHardware([&] { return f.ResumeDriver(false); });
    }
    if (OnHardware([&] { return f.UnInitDiag(); }) != 0) return ES_DiagUninitFailed;
    if (CheckTerminate(job)) return ES_JobTerminated;
    return p.muFailCount != 0 ? ES_DiagTestFailed : ES_NoError;
}
