// QARN_PhysicalPortConfigurationService: reads a 10 Gbit/s port's LLDP and DCBX settings and
// applies new ones through a job (type 4) whose worker holds the port for the change and restarts
// the host when the adapter asks for it. Administrators only; one call or job at a time.
#include <strings.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>

#include "provider/core/embedded_argument.h"
#include "provider/core/support/QarnCounter.h"
#include "provider/core/concrete_job.h"
#include "provider/core/data_container.h"
#include "provider/core/data_obj_lock.h"
#include "provider/cim/ethernet/ethernet_model.h"
#include "provider/cim/host_reboot.h"
#include "provider/cim/job_model_hold.h"
#include "provider/cim/model_change.h"
#include "provider/cim/ethernet/port_config_texts.h"
#include "provider/cim/storage/service_admission.h"
#include "provider/cim/storage/service_calls.h"
#include "provider/cim/storage/storage_view.h"

namespace ethernet {

namespace physical_port_configuration_service {
namespace {

enum Result : std::uint32_t {
    DONE = 0, NOT_SUPPORTED = 1, FAILED = 3, BAD_PARAMETER = 4, BUSY = 5, DRIVER_NOT_LOADED = 6, JOB_STARTED = 4096
};
enum JobKind : std::uint32_t { DCBX_JOB = 0, LLDP_JOB = 1 };
constexpr int kRestartNeeded = 23;
constexpr int kStoredSettingsNotSupported = 2;  // the port's setter on an adapter without stored settings
constexpr unsigned kConvergedFamily = 5;

QarnCounter& InProgress() {
    static QarnCounter counter(0);
    return counter;
}

std::atomic<PortSetterHook> gSetterHook{nullptr};

// What SetConfig hands its worker; the worker owns it once started.
struct PortCfgJobRequest {
    bool noReboot = false;
    bool setterFlag = false;
    QarnString portId, jobId;
    JobKind kind = DCBX_JOB;
    PHYSICAL_PORT_DCBX_CFG_PARAMS dcbx;
    PHYSICAL_PORT_LLDP_CFG_PARAMS lldp;
};

// The adapter and port of a port id, and the port's first function.
struct PortOwners {
    VyxHostRef host = inventory::Host();
    VyxAutoRefCountObjPtr<HxPhysicalAdapter> adapter;
    VyxAutoRefCountObjPtr<HxPhysicalPort> port;
    VyxAutoRefCountObjPtr<HxFunction> function;
};
bool FindPort(const char* id, PortOwners& o) {
    return o.host && o.host.get()->GetPhyAdapter(id, o.adapter) == 0 && !o.adapter.IsNull() &&
           o.adapter->GetPhyPort(id, o.port) == 0 && !o.port.IsNull() &&
           o.port->GetFunction(static_cast<unsigned short>(0), o.function) == 0 && !o.function.IsNull();
}

// PhysicalPort: a reference to a QARN_PhysicalPort (class name exact) whose Tag names a listed port.
bool ReadPort(const CMPIArgs* in, QarnString& portId) {
    CMPIObjectPath* path = nullptr;
    QarnString cls;
    if (!VyxCmpiProviderUtil::GetMethodParam(in, "PhysicalPort", path) || !path ||
        !VyxCmpiProviderUtil::GetRefClassName(path, cls) || std::strcmp(cls.c_str(), "QARN_PhysicalPort") != 0 ||
        !VyxCmpiProviderUtil::GetRefKey(path, "Tag", portId) || portId.IsEmpty())
        return false;
    VyxCIMDataContainer* c = VyxCIMDataContainer::GetContainer(false);
    VyxCIMClassInstances* ports = c ? c->GetInstanceProvider("QARN_PhysicalPort") : nullptr;
    InstanceRef listed(ports ? ports->GetInstance(portId.c_str()) : nullptr);
    return static_cast<bool>(listed);
}

using Reader = std::uint32_t (*)(HxPhysicalPort&, QarnString&);
template <class Record, int (HxPhysicalPort::*Get)(Record&), QarnStringT<char> (*Text)(const Record&)>
std::uint32_t ReadSettings(HxPhysicalPort& port, QarnString& text) {
    Record r;
    if ((port.*Get)(r) != 0 || !r.Valid) return FAILED;
    text = Text(r);
    return DONE;
}

std::uint32_t RunReader(const CMPIArgs* in, CMPIArgs* out, Reader read) {
    QarnString portId, text;
    PortOwners o;
    FUNCTION_R_INFO function;
    if (!ReadPort(in, portId)) return BAD_PARAMETER;
    if (!FindPort(portId.c_str(), o) || o.function->GetFunctionInfo(function) != 0) return FAILED;
    if (o.adapter->NicType() != kConvergedFamily) return NOT_SUPPORTED;
    if (!function.DriverLoaded) return DRIVER_NOT_LOADED;
    const std::uint32_t result = read(*o.port, text);
    if (result == DONE) VyxCmpiProviderUtil::SetMethodParam(out, "CurrentConfiguration", text);
    return result;
}

// Why the adapter's setter refused: the provider's text of the code where it has one; the codes
// without one (2: the adapter keeps no stored settings to change) are said in words here, so a
// failed job always carries its reason.
QarnString RefusalReason(int rc, JobKind kind, const char* portId) {
    const char* settings = kind == LLDP_JOB ? "LLDP" : "DCBX";
    QarnString text;
    const char* known = VyxCmpiProviderUtil::GetErrorDescription(static_cast<unsigned>(rc));
    if (rc >= 0 && known && *known)
        text = known;
    else if (rc == kStoredSettingsNotSupported)
        text.Format("The adapter keeps no stored %s settings for port %s: they cannot be changed, only the current ones read.",
                    settings, portId);
    else
        text.Format("The adapter refused the %s settings for port %s (code %d).", settings, portId, rc);
    return text;
}

// The worker: applies the settings under the port lock, records the outcome in the job and
// restarts the host when the adapter asks for it, unless the caller said not to. It releases the
// admission on every path, also when its job has vanished.
void* CfgThread(void* argument) {
    storage::WorkerAdmission admission(InProgress());
    std::unique_ptr<PortCfgJobRequest> request(static_cast<PortCfgJobRequest*>(argument));
    VyxCIMDataContainer* container = VyxCIMDataContainer::GetContainer(false);
    // The job works on the model under its hold, but for its calls on the adapter and the host
    // (OnHardware) and its job's file writes (OffModel: they touch only the job, which it holds):
    // no rebuild waits for it or is put off.
    std::unique_ptr<JobModelHold> model = std::make_unique<JobModelHold>();
    VyxCIMClassInstances* jobs = container ? container->GetInstanceProvider("CIM_ConcreteJob") : nullptr;
    InstanceRef held(jobs ? jobs->GetInstance(request->jobId.c_str()) : nullptr);
    if (auto* job = dynamic_cast<VyxCIMConcreteJob*>(held.get())) {
        OffModel([&] { storage::ShowJobState(*job, JS_Starting); });
        PortOwners o;
        QarnString text;
        bool reboot = false;
        if (!FindPort(request->portId.c_str(), o)) {
            text.Format("device %s cannot be accessed.", request->portId.c_str());
            admission.Release();
            OffModel([&] { storage::EndJob(*job, JS_Exception, ES_AccessDenied, text.c_str()); });
        } else {
            // The job shows its end only once the port is let go (a client that saw it end may
            // read or change the port at once), unless the host restarts for it: then the port
            // stays held.
            model->Keep(o.host);
            // The port's lock keeps its writers off, in every build of the model; it puts no
            // rebuild off (the job keeps its own build).
            auto lock = std::make_unique<VyxAutoDataObjLock>(o.port->GetId(), 0, nullptr, false);
            if (!lock->IsSuccessful() || o.function->IsInDiag()) {
                lock.reset();
                admission.Release();
                text.Format("device %s is busy.", request->portId.c_str());
                OffModel([&] { storage::EndJob(*job, JS_Exception, ES_DeviceBusy, text.c_str()); });
            } else {
                OffModel([&] { storage::ShowJobState(*job, JS_Running); });
                const PortSetterHook hook = gSetterHook.load();
                const int rc = OnHardware([&] {
                    return hook ? hook(request->kind == DCBX_JOB)
                           : request->kind == LLDP_JOB ? o.port->SetPhyPortLLDPConfig(request->lldp, request->setterFlag)
                                                       : o.port->SetPhyPortDCBXConfig(request->dcbx, request->setterFlag);
                });
                // The port's settings live in the adapter, which the model asks at every use (what
                // a failed write left too): the views follow them at the next call, the model kept.
                model_change::SettingsWritten();
                job->SetJobProgress(100);
                reboot = rc == kRestartNeeded && !request->noReboot;
                if (!reboot) lock.reset();
                admission.Release();
                const bool done = rc == 0 || rc == kRestartNeeded;
                const QarnString reason = done ? QarnString() : RefusalReason(rc, request->kind, request->portId.c_str());
                OffModel([&] {
                    if (done) storage::EndJob(*job, JS_Completed, 0u);
                    else storage::EndJobSaying(*job, JS_Exception, static_cast<unsigned>(rc), reason.c_str());
                });
                // The completed job is on disk; the port stays held.
                if (reboot) OnHardware([] { return host_reboot::RebootSystem(); });
            }
        }
    }
    model.reset();
    if (container) container->DeleteJobThread(request->jobId.c_str(), true);
    return nullptr;
}

std::uint32_t SetConfig(JobKind kind, const char* nameSpace, const CMPIArgs* in, CMPIArgs* out) {
    auto request = std::make_unique<PortCfgJobRequest>();
    CMPIObjectPath* ref = nullptr;
    QarnString text;
    std::vector<std::uint16_t> options;
    if (!VyxCmpiProviderUtil::GetMethodParam(in, "PhysicalPort", ref) || !ref ||
        ReadEmbeddedArgument(in, "ConfigToBeApplied",
                             kind == LLDP_JOB ? "QARN_PhysicalPortLLDPConfig" : "QARN_PhysicalPortDCBXConfig",
                             text) != EmbeddedArgument::Read ||
        text.IsEmpty())
        return BAD_PARAMETER;
    if (VyxCmpiProviderUtil::GetMethodParam(in, "Options", options))
        for (std::uint16_t option : options) {
            if (option != 1 && option != 2) return BAD_PARAMETER;
            (option == 1 ? request->noReboot : request->setterFlag) = true;
        }
    if (!ReadPort(in, request->portId)) return BAD_PARAMETER;
    PortOwners o;
    PHYSICAL_PORT_R_INFO portInfo;
    FUNCTION_R_INFO function;
    if (!FindPort(request->portId.c_str(), o) || o.port->GetPhyPortInfo(portInfo) != 0 ||
        o.function->GetFunctionInfo(function) != 0)
        return FAILED;
    if (o.adapter->NicType() != kConvergedFamily || portInfo.FunctionsPerPort > 1) return NOT_SUPPORTED;
    if (o.function->IsInDiag()) return BUSY;
    if (!function.DriverLoaded) return DRIVER_NOT_LOADED;
    const bool parsed = kind == LLDP_JOB ? SetLLDPConfigParam(text, request->lldp) : SetDCBXConfigParam(text, request->dcbx);
    if (!parsed) return BAD_PARAMETER;
    request->kind = kind;
    const storage::JobStart start{"PhysicalPortConfigurationService", "QARN_PhysicalPortConfigurationService",
                                 "QARN_PhysicalPort", request->portId.c_str(), JT_PhysicalPortConfig,
                                 "Failed to create thread for PhysicalPort config."};
    if (!storage::StartConfigJob(nameSpace, start, request->jobId, InProgress(), CfgThread, request.get(), out))
        return FAILED;
    request.release();  // the worker owns it now
    return JOB_STARTED;
}

struct MethodRow {
    const char* name;
    Reader reader;      // a reader, or
    JobKind writerKind;  // the kind of settings a writer applies
};
const MethodRow kMethods[] = {
    {"GetCurrentLLDPConfig",
     ReadSettings<PHYSICAL_PORT_LLDP_CFG_PARAMS, &HxPhysicalPort::GetPhyPortCurrentLLDPConfig, GetLLDPConfigStr>, DCBX_JOB},
    {"GetLLDPConfig", ReadSettings<PHYSICAL_PORT_LLDP_CFG_PARAMS, &HxPhysicalPort::GetPhyPortLLDPConfig, GetLLDPConfigStr>,
     DCBX_JOB},
    {"SetLLDPConfig", nullptr, LLDP_JOB},
    {"GetCurrentDCBXConfig",
     ReadSettings<PHYSICAL_PORT_DCBX_CFG_PARAMS, &HxPhysicalPort::GetPhyPortCurrentDCBXConfig, GetDCBXConfigStr>, DCBX_JOB},
    {"GetDCBXConfig", ReadSettings<PHYSICAL_PORT_DCBX_CFG_PARAMS, &HxPhysicalPort::GetPhyPortDCBXConfig, GetDCBXConfigStr>,
     DCBX_JOB},
    {"SetDCBXConfig", nullptr, DCBX_JOB},
};

class VyxCIMPhyPortConfigService : public storage::ViewInstance {
public:
    VyxCIMPhyPortConfigService()
        : ViewInstance("QARN_PhysicalPortConfigurationService", "PhysicalPortConfigurationService") {
        AddSystemKeys("Name");
    }

    bool FillInstanceProperties(const char*, const char** props, CMPIInstance*& inst) override {
        FillInstanceKeys(inst);
        SetTexts(inst, props, {"Caption", "Description"}, QarnString("QARN_PhysicalPortConfigurationService"));
        Set(inst, props, "ElementName", "Physical Port Configuration Service");
        return true;
    }

    CMPIStatus InvokeMethod(const CMPIContext* ctx, const char* method, const char* nameSpace, const CMPIResult* result,
                            const CMPIArgs* in, CMPIArgs* out) override {
        std::lock_guard<std::mutex> serial(mCalls);
        return storage::AnswerServiceCall(ctx, InProgress(), result, [&]() -> std::optional<std::uint32_t> {
            const MethodRow* row = storage::FindMethod(kMethods, method);
            if (!row) return std::nullopt;
            return row->reader ? RunReader(in, out, row->reader) : SetConfig(row->writerKind, nameSpace, in, out);
        });
    }

private:
    std::mutex mCalls;
};

bool Enumerate(std::vector<VyxCIMClassInstance*>& out) {
    out.push_back(new VyxCIMPhyPortConfigService);
    return true;
}

}  // namespace
}  // namespace physical_port_configuration_service

QarnCounter& PortConfigCounter() { return physical_port_configuration_service::InProgress(); }
void SetPortSetterForTest(PortSetterHook hook) { physical_port_configuration_service::gSetterHook = hook; }

}  // namespace ethernet

INVENTORY_COLLECTION(QARN_PhysicalPortConfigurationService, ethernet::physical_port_configuration_service::Enumerate);
