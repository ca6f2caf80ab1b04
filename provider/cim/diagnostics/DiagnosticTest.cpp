// CIM_DiagnosticTest: the eight single self tests, one package per distinct flag set of the
// maker's PCI functions, and RunDiagnostic, which checks its arguments and starts a run as a job.
#include <strings.h>

#include <memory>
#include <set>

#include "provider/core/support/QarnDebug.h"
#include "provider/core/support/QarnModelGate.h"
#include "provider/core/below_calls.h"
#include "provider/core/concrete_job.h"
#include "provider/core/data_container.h"
#include "provider/core/data_obj_lock.h"
#include "provider/cim/inventory/diag_compat.h"
#include "provider/cim/diagnostics/diag_test.h"

namespace diagnostic_test {
namespace {

DiagThreadStarter gStarter = nullptr;

// The container runs a long job's worker below the calls' priority (below_calls.h).
bool StartWithContainer(const char* jobId, void* (*routine)(void*), void* params) {
    VyxCIMDataContainer* container = VyxCIMDataContainer::GetContainer(false);
    return container && container->CreateJobThread(jobId, routine, params);
}

class VyxCIMDiagTests : public VyxCIMProviderOwnedInstances {
public:
    const char* GetMofClassName() override { return "CIM_DiagnosticTest"; }

    bool EnumNonSerializableInstances(std::vector<VyxCIMClassInstance*>& out) override {
        std::set<QarnString> names;
        for (const diag::TestRow& t : diag::kTests) {
            if (!t.single) continue;
            out.push_back(new VyxCIMDiagTest(t.name, static_cast<std::uint16_t>(t.flag), false));
            names.insert(QarnString(t.name));
        }
        VyxHostRef host = inventory::Host();
        if (!host) return true;
        inventory::ForEachFunction(*host.get(), true, [&](HxPhysicalAdapter&, HxPhysicalPort&, HxFunction& f) {
            const unsigned flags = f.GetTestFlags() & diag::kTestFlagMask;
            const QarnString name = diag::PackageName(flags);
            if (names.insert(name).second)
                out.push_back(new VyxCIMDiagTest(name.c_str(), static_cast<std::uint16_t>(flags), true));
        });
        return true;
    }
};

VYX_REGISTER_COLLECTION(CIM_DiagnosticTest, VyxCIMDiagTests);

// CIM_ServiceAffectsElement pairs tests with the elements they can test through this.
bool Compatible(VyxCIMClassInstance& test, const char* deviceId) {
    auto* t = dynamic_cast<VyxCIMDiagTest*>(&test);
    return t && t->IsCompatibleToDevice(deviceId);
}
const bool gCompatibilityRegistered = (inventory::SetDiagCompatibility(Compatible), true);

// The string key of a reference argument; false when absent or empty.
bool RefKey(const CMPIObjectPath* ref, const char* key, QarnString& out) {
    return VyxCmpiProviderUtil::GetRefKey(ref, key, out) && !out.IsEmpty();
}

}  // namespace
}  // namespace diagnostic_test

void SetDiagThreadStarter(DiagThreadStarter starter) { diagnostic_test::gStarter = starter; }

VyxCIMDiagTest::VyxCIMDiagTest(const char* testName, std::uint16_t flags, bool isPackage)
    : VyxCIMClassInstance(mstrTestName), mstrTestName(testName), muTestFlags(flags), mbIsPackage(isPackage) {
    AddKey("Name", mstrTestName);
    AddKey("CreationClassName", QarnString("CIM_DiagnosticTest"));
    AddKey("SystemName", VyxCmpiProviderUtil::CSName());
    AddKey("SystemCreationClassName", QarnString("CIM_ComputerSystem"));
}

bool VyxCIMDiagTest::IsCompatibleToDevice(const char* deviceId) {
    diag::FunctionLookup lookup(deviceId);
    if (!lookup.found) return false;
    const unsigned flags = lookup.function->GetTestFlags();
    if (mbIsPackage) return diag::PackageName(flags & diag::kTestFlagMask) == mstrTestName;
    return (flags & muTestFlags) != 0;
}

bool VyxCIMDiagTest::FillInstanceProperties(const char*, const char** props, CMPIInstance*& inst) {
    FillInstanceKeys(inst);
    if (mbIsPackage) diag::SetIfWanted(inst, props, "Characteristics", std::vector<std::uint16_t>{6});
    diag::SetIfWanted(inst, props, "InstanceID", mstrTestName);
    diag::SetIfWanted(inst, props, "Caption", "CIM_DiagnosticTest");
    diag::SetIfWanted(inst, props, "Description", "Diagnostic Test");
    diag::SetIfWanted(inst, props, "ElementName", mstrTestName);
    return true;
}

bool VyxCIMDiagTest::StartRun(TestParams* params) {
    using namespace diagnostic_test;
    return (gStarter ? gStarter : StartWithContainer)(params->mstrJobID.c_str(), TestThread, params);
}

CMPIStatus VyxCIMDiagTest::InvokeMethod(const CMPIContext* ctx, const char* method, const char* nameSpace,
                                        const CMPIResult* result, const CMPIArgs* in, CMPIArgs* out) {
    using U = VyxCmpiProviderUtil;
    if (!IsAdmin(ctx)) return {CMPI_RC_ERR_ACCESS_DENIED, nullptr};
    if (!method || strcasecmp(method, "RunDiagnostic") != 0) return {CMPI_RC_ERR_METHOD_NOT_AVAILABLE, nullptr};
    auto answer = [&](std::uint32_t value) { return diag::ReturnUint32(result, value); };

    CMPIObjectPath* element = nullptr;
    CMPIObjectPath* diagSetting = nullptr;
    CMPIObjectPath* jobSetting = nullptr;
    if (!U::GetMethodParam(in, "ManagedElement", element) || !element) return answer(5);
    const bool hasDiagSetting = U::GetMethodParam(in, "DiagSetting", diagSetting) && diagSetting;
    const bool hasJobSetting = U::GetMethodParam(in, "JobSetting", jobSetting) && jobSetting;

    QarnString elementClass, deviceId;
    if (!U::GetRefClassName(element, elementClass) || elementClass.CompareNoCase("QARN_NetworkController") != 0)
        return answer(5);
    if (!diagnostic_test::RefKey(element, "DeviceID", deviceId)) return answer(5);
    VyxCIMClassInstances* elements = diag::Collection(elementClass.c_str());
    if (!elements) return answer(5);
    if (!InstanceRef(elements->GetInstance(deviceId.c_str()))) return answer(5);
    if (!IsCompatibleToDevice(deviceId.c_str())) return answer(1);

    QarnString settingId, settingClass, jobSettingId, jobSettingClass;
    if (hasDiagSetting && !(U::GetRefClassName(diagSetting, settingClass) && settingClass == "QARN_DiagnosticSetting" &&
                            diagnostic_test::RefKey(diagSetting, "SettingID", settingId)))
        return answer(5);
    if (hasJobSetting && !(U::GetRefClassName(jobSetting, jobSettingClass) && jobSettingClass == "CIM_JobSettingData" &&
                           diagnostic_test::RefKey(jobSetting, "InstanceID", jobSettingId)))
        return answer(5);

    auto params = std::make_unique<TestParams>();
    params->muTestFlags = muTestFlags;
    params->mstrTestName = mstrTestName;
    params->mstrElementClassName = elementClass;
    params->mstrDeviceID = deviceId;
    params->mstrDiagSettingID = settingId;

    // The job and its links' files, below the calls as the run's are (the collections taken under
    // the gate as a run's thread takes them).
    VyxCIMClassInstance* made = nullptr;
    below_calls::BelowCalls([&] {
        QarnModelReadHold collections;
        made = VyxCIMConcreteJob::CreateConcreteJob(params->mstrTestName.c_str(), "CIM_DiagnosticTest",
                                                    elementClass.c_str(), deviceId.c_str(), JT_Diagnostic, params->mstrJobID);
    }, below_calls::Pace::kAfterRemover);
    InstanceRef created(made);
    auto* job = dynamic_cast<VyxCIMConcreteJob*>(created.get());
    if (!job) return answer(4);

    // The path is made before the thread starts: once a run goes on, the call answers 4096.
    std::map<QarnString, QarnString> keys{{QarnString("InstanceID"), QarnString(job->GetKeyString())}};
    CMPIObjectPath* jobPath = nullptr;
    const bool pathMade = U::MakeObjectPath(nameSpace, "CIM_ConcreteJob", keys, jobPath) && jobPath;
    // Admission: a run gets a thread only with its port, so there is at most one running run per
    // port however many calls come in. A run that cannot have its port (or its device) ends here
    // at once, as its thread would have ended it.
    // From the port's id on the call holds nothing of the model: a refused try's pause and the
    // refused run's bookkeeping (its job's and records' files) are made with the model gate let
    // go, so a rebuild never waits for them, and the run finds its device again under the gate.
    if (pathMade) {
        QarnString portId;
        bool found = false;
        {
            diag::FunctionLookup device(deviceId.c_str());
            found = device.found;
            if (found) portId = device.port->GetId();
        }
        if (found)
            params->mPortLock = std::make_shared<VyxAutoDataObjLock>(portId.c_str(), 0, kSelfTestHolder, false, true);
        if (!found || !params->mPortLock->IsSuccessful()) {
            // Owns and frees the parameters; registers nothing.
            below_calls::BelowCalls([p = params.release()] { TestThread(p); });
            U::SetMethodParam(out, "Job", jobPath);
            return answer(4096);
        }
    }
    if (!pathMade || !StartRun(params.get())) {
        job->SetJobStatus(pathMade ? "Failed to create thread for diagnostic test."
                                   : "Failed to build the object path of the diagnostic job.");
        job->SetJobState(JS_Exception, ES_OperationFailed);
        job->Serialize();
        return answer(4);
    }
    params.release();  // the thread owns it now
    U::SetMethodParam(out, "Job", jobPath);
    return answer(4096);
}

void VyxCIMDiagTest::PrintMemory(const char* indent) {
    QarnDebug::Print(1, "%sCIM_DiagnosticTest mstrTestName[%s] muTestFlags[0x%x] mbIsPackage[%d]\r\n", indent,
                     mstrTestName.c_str(), muTestFlags, mbIsPackage ? 1 : 0);
    VyxCIMClassInstance::PrintMemory(indent);
}
