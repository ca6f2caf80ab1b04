// QARN_DriverParamCfgService: changes the advanced parameters of a NIC driver in a job whose
// worker locks the port, writes the values through the model and restarts the device or the host.
#include <strings.h>

#include <memory>

#include "provider/core/embedded_argument.h"
#include "provider/core/support/QarnDebug.h"
#include "provider/core/data_obj_lock.h"
#include "provider/cim/software/driver_settings.h"
#include "provider/model/adapter/AdvancedParams.h"
#include "provider/cim/host_reboot.h"
#include "provider/cim/job_model_hold.h"
#include "provider/cim/model_change.h"
#include "provider/cim/storage/service_admission.h"
#include "provider/cim/storage/service_calls.h"
#include "provider/cim/software/software_jobs.h"

namespace software {

QarnCounter& DriverCfgJobCounter() {
    static QarnCounter counter(0);
    return counter;
}

}  // namespace software

namespace driver_param_cfg_service {
namespace {

using namespace software;

constexpr std::uint32_t kJobStarted = 4096, kBusy = 4099, kFailed = 4, kInvalid = 5;
constexpr unsigned kValueRefused = 22, kRebootNeeded = 23;
constexpr const char* kServiceName = "DriverParamCfgService";
constexpr const char* kServiceClass = "QARN_DriverParamCfgService";

struct DriverCfgJobRequest {
    bool noReboot = false;
    bool keepDevice = false;
    QarnString elementClass;
    QarnString elementId;
    QarnString jobId;
    std::vector<ADVANCED_PARAM_INFO> settings;
};

// Why the writers answered kValueRefused: the first setting that the L2 device (which may skip
// names it lacks when the function is written too) or else the function refuses.
QarnString RefusedSetting(HxNdisDevice& l2, HxFunction& function, std::vector<ADVANCED_PARAM_INFO> settings,
                          bool onFunction) {
    QarnString why;
    std::vector<ADVANCED_PARAM_INFO> own;
    if (l2.GetQarnNicParams(own) == 0 && !CheckParams(own, settings, onFunction, &why)) return why;
    own.clear();
    if (function.GetQarnNicParams(own) == 0 && !CheckParams(own, settings, !onFunction, &why)) return why;
    return "the adapter refused the settings.";
}

void* CfgThread(void* argument) {
    storage::WorkerAdmission admission(DriverCfgJobCounter());
    std::unique_ptr<DriverCfgJobRequest> r(static_cast<DriverCfgJobRequest*>(argument));
    VyxCIMDataContainer* container = VyxCIMDataContainer::GetContainer(false);
    // The job works on the model under its hold, but for its calls on the adapter and the host
    // (OnHardware) and its job's file writes (OffModel: they touch only the job, which it holds):
    // no rebuild waits for it or is put off.
    auto model = std::make_unique<JobModelHold>();
    InstanceRef held(GetJob(r->jobId.c_str()));
    if (auto* job = dynamic_cast<VyxCIMConcreteJob*>(held.get())) {
        OffModel([&] { storage::ShowJobState(*job, JS_Starting); });
        const char* id = r->elementId.c_str();
        QarnString text;
        Chain c;
        VyxAutoRefCountObjPtr<HxNdisDevice> l2;
        FUNCTION_R_INFO fi;
        NDIS_R_INFO ni;
        if (!FindFunction(id, c) || c.function->GetNdisDevice(l2) != 0 || l2.IsNull() ||
            c.function->GetFunctionInfo(fi) != 0 || l2->GetNdisInfo(ni) != 0) {
            text.Format("device %s cannot be accessed.", id);
            admission.Release();
            OffModel([&] { storage::EndJob(*job, JS_Exception, ES_AccessDenied, text.c_str()); });
        } else {
            // The job shows its end only once the port is let go (a client that saw it end may use
            // the port at once), unless the host restarts for it: then the port stays held.
            model->Keep(c.host);
            // The port's lock keeps its writers off, in every build of the model; it puts no
            // rebuild off (the job keeps its own build).
            auto lock = std::make_unique<VyxAutoDataObjLock>(c.port->GetId(), 0, nullptr, false);
            if (!lock->IsSuccessful() || c.function->IsInDiag()) {
                lock.reset();
                admission.Release();
                text.Format("device %s is busy.", id);
                OffModel([&] { storage::EndJob(*job, JS_Exception, ES_DeviceBusy, text.c_str()); });
            } else if (!fi.DriverLoaded || !ni.DriverLoaded) {
                lock.reset();
                admission.Release();
                text.Format("driver on %s is not loaded.", id);
                OffModel([&] { storage::EndJob(*job, JS_Exception, ES_DriverNotLoaded, text.c_str()); });
            } else {
                OffModel([&] { storage::ShowJobState(*job, JS_Running); });
                QarnDebug::Print(1, "    Before Config\r\n");
                // The device named writes every setting; the other may skip the names it lacks.
                const bool onFunction = r->elementId == c.function->GetId();
                unsigned rc = OnHardware([&] { return l2->SetQarnNicParams(r->settings, r->keepDevice, onFunction); });
                if (rc == 0)
                    rc = OnHardware([&] { return c.function->SetQarnNicParams(r->settings, r->keepDevice, !onFunction); });
                QarnDebug::Print(1, "    Config returned %d\r\n", static_cast<int>(rc));
                // The driver's parameters are read from the device at every use: the views follow
                // them without the model being read again, unless the device's restart failed,
                // which may have left the driver as the model no longer knows it.
                if (rc == 0 || rc == kRebootNeeded || rc == kValueRefused)
                    model_change::SettingsWritten();
                else
                    model_change::AnyChange();
                job->SetJobProgress(100);
                const bool done = rc == 0 || rc == kRebootNeeded;
                const bool restart = rc == kRebootNeeded && !r->noReboot;
                if (rc == kValueRefused) {
                    // The client is told which setting the device refused and why (read on the
                    // model, before the job is written with the model let go).
                    const QarnString why = RefusedSetting(*l2, *c.function, r->settings, onFunction);
                    lock.reset();
                    admission.Release();
                    OffModel([&] { storage::EndJobSaying(*job, JS_Exception, rc, why.c_str()); });
                } else {
                    if (!restart) lock.reset();
                    admission.Release();
                    OffModel([&] { storage::EndJob(*job, done ? JS_Completed : JS_Exception, done ? 0u : rc); });
                }
                if (restart) OnHardware([] { return host_reboot::RebootSystem(); });  // the completed job is on disk
            }
        }
    }
    model.reset();
    if (container) container->DeleteJobThread(r->jobId.c_str(), true);
    r.reset();
    return nullptr;
}

std::uint32_t ModifyDriverSettings(const char* nameSpace, const CMPIArgs* in, CMPIArgs* out) {
    auto r = std::make_unique<DriverCfgJobRequest>();
    CMPIObjectPath* driver = nullptr;
    QarnString cls, instanceId, text;
    if (!Util::GetMethodParam(in, "Driver", driver) || !driver) return kFailed;
    if (!Util::GetRefClassName(driver, cls) || cls != kIdentityClass ||
        !Util::GetRefKey(driver, "InstanceID", instanceId))
        return kInvalid;
    {
        InstanceRef held(GetIdentity(instanceId.c_str()));
        auto* identity = dynamic_cast<VyxCIMSoftwareIdentity*>(held.get());
        std::vector<QarnString> ids, classes;
        if (identity) identity->GetElements(ids, classes);
        if (ids.empty() || ids[0].IsEmpty()) return kInvalid;
        r->elementId = ids[0];
        r->elementClass = classes[0];
    }
    if (ReadEmbeddedArgument(in, "Settings", "QARN_DriverParameterSettings", text) != EmbeddedArgument::Read)
        return kFailed;
    if (!ReadDriverSettings(text, r->settings)) return kInvalid;
    std::vector<std::uint16_t> options;
    if (!Util::GetMethodParam(in, "Options", options)) return kFailed;
    for (std::uint16_t option : options) {
        if (option != 1 && option != 2) return kInvalid;
        (option == 1 ? r->noReboot : r->keepDevice) = true;
    }
    const JobStart start{kServiceName, kServiceClass, r->elementClass.c_str(), r->elementId.c_str(),
                         JT_DriverParameters, "Failed to create thread for ModifyDriverSettings."};
    if (!StartJob(nameSpace, start, r->jobId, DriverCfgJobCounter(), CfgThread, r.get(), out)) return kFailed;
    r.release();  // the worker owns it now
    return kJobStarted;
}

// Whether any function offers driver configuration: a second-generation function with a loaded
// driver, or an L2 device with a loaded driver.
bool IsDriverCfgAvailable() {
    VyxHostRef host = inventory::Host();
    bool available = false;
    if (host)
        inventory::ForEachFunction(*host.get(), true, [&](HxPhysicalAdapter&, HxPhysicalPort&, HxFunction& f) {
            if (available) return;
            FUNCTION_R_INFO fi;
            NDIS_R_INFO ni;
            VyxAutoRefCountObjPtr<HxNdisDevice> l2;
            const unsigned type = f.NicType();
            available = ((type == 4 || type == 5) && f.GetFunctionInfo(fi) == 0 && fi.DriverLoaded) ||
                        (f.GetNdisDevice(l2) == 0 && !l2.IsNull() && l2->GetNdisInfo(ni) == 0 && ni.DriverLoaded);
        });
    return available;
}

class VyxCIMDriverParamCfgService : public VyxCIMClassInstance {
public:
    VyxCIMDriverParamCfgService() : VyxCIMClassInstance(mName), mName(kServiceName) {
        AddKey("Name", mName);
        AddKey("CreationClassName", QarnString(kServiceClass));
        AddKey("SystemName", Util::CSName());
        AddKey("SystemCreationClassName", QarnString("CIM_ComputerSystem"));
    }
    const char* GetMofClassName() override { return kServiceClass; }

    bool FillInstanceProperties(const char*, const char** props, CMPIInstance*& inst) override {
        FillInstanceKeys(inst);
        const Filler set{inst, props};
        const QarnString caption("Advanced Driver Parameter Configuration Service");
        set("Caption", caption);
        set("Description", caption);
        set("ElementName", caption);
        set("OperationalStatus", std::vector<std::uint16_t>{2});
        const std::uint16_t operating = !IsDriverCfgAvailable() ? 1 : DriverCfgJobCounter().GetCount() != 0 ? 2 : 16;
        set("OperatingStatus", operating);
        set("HealthState", std::uint16_t{5});
        set("CommunicationStatus", std::uint16_t{1});
        set("PrimaryStatus", std::uint16_t{1});
        set("EnabledState", std::uint16_t{2});
        set("Started", true);
        return true;
    }

    CMPIStatus InvokeMethod(const CMPIContext* ctx, const char* method, const char* nameSpace,
                            const CMPIResult* result, const CMPIArgs* in, CMPIArgs* out) override {
        if (!IsAdmin(ctx)) return {CMPI_RC_ERR_ACCESS_DENIED, nullptr};
        if (!method || strcasecmp(method, "ModifyDriverSettings") != 0)
            return {CMPI_RC_ERR_METHOD_NOT_AVAILABLE, nullptr};
        storage::ServiceAdmission admission(DriverCfgJobCounter());
        CMPIValue value;
        value.uint32 = admission.Admitted() ? ModifyDriverSettings(nameSpace, in, out) : kBusy;
        result->ft->returnData(result, &value, CMPI_uint32);
        return {CMPI_RC_OK, nullptr};
    }

    void PrintMemory(const char* indent) override { VyxCIMClassInstance::PrintMemory(indent); }

private:
    QarnString mName;
};

bool Instances(std::vector<VyxCIMClassInstance*>& out) {
    out.push_back(new VyxCIMDriverParamCfgService());
    return true;
}

}  // namespace

SOFTWARE_COLLECTION(QARN_DriverParamCfgService, VyxCIMDriverParamCfgServices, Instances, false);

}  // namespace driver_param_cfg_service
