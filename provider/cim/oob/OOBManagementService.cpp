// QARN_OOBManagementService: the management firmware of the host's controller as one service,
// enabled, disabled or reset (disabled, then enabled) by RequestStateChange; on a DASH
// controller also its up time, clock and health words.
#include <strings.h>

#include "provider/core/support/QarnDebug.h"
#include "provider/core/support/QarnSync.h"
#include "provider/cim/accounts/account_access.h"
#include "provider/cim/diagnostics/diag_common.h"
#include "provider/cim/inventory/inventory_model.h"

namespace oob_management_service {
namespace {

// Publishes the firmware's management service, switches it on and off, and publishes the states it
// can be asked for. A request passes the method name, the caller's rights and the parameters in
// that order, is kept in gRequestedState, and only then reaches the firmware through setEnable.
// When the service instance is filled, EnabledState comes from the firmware but RequestedState
// from that variable, so the two can differ, for instance after a refused request. The
// capabilities instance lists the same three codes that InvokeMethod accepts.
constexpr std::uint16_t kEnable = 2, kDisable = 3, kReset = 11;
// The 64-bit type makes the up-time product 64 bits wide: 90 seconds give 90000000, while a 32-bit
// product would wrap after 4294 seconds, a little over an hour.
constexpr std::uint64_t kMicrosecondsPerSecond = 1000000;

// The state last requested since the provider was loaded; shared by every instance object.
std::uint16_t gRequestedState = 0;

class VyxCIMOOBMgmtService : public VyxCIMClassInstance {
public:
    VyxCIMOOBMgmtService() : VyxCIMClassInstance(mstrName), mstrName("OOBManagementService") {
        AddKey("CreationClassName", "QARN_OOBManagementService");
        AddKey("Name", mstrName);
        AddKey("SystemCreationClassName", "CIM_ComputerSystem");
        AddKey("SystemName", VyxCmpiProviderUtil::CSName());
    }
    const char* GetMofClassName() override { return "QARN_OOBManagementService"; }

    bool FillInstanceProperties(const char*, const char** props, CMPIInstance*& inst) override {
        FillInstanceKeys(inst);
        auto set = [&](const char* name, const auto& value) {
            if (IsPropertyInFilter(name, props)) VyxCmpiProviderUtil::SetInstanceProperty(inst, name, value);
        };
        set("Caption", "QARN_OOBManagementService");
        set("Description", "QARN_OOBManagementService");
        set("ElementName", "OOB Management Service");
        accounts::Device device;
        // The keys and captions are already set here, but the fill still fails, since EnabledState
        // can only be read from the device.
        if (!device.Open()) return false;
        HxMgmtApi& api = device.Api();
        set("EnabledState", api.enabledState() ? kEnable : kDisable);
        set("RequestedState", gRequestedState);
        // Stopping here is a success: on a controller without DASH the instance simply lacks the
        // properties below.
        if (!api.isDASH()) return true;
        // Seconds since the firmware started, as a CIM interval in microseconds.
        if (IsPropertyInFilter("UpTime", props))
            VyxCmpiProviderUtil::SetInstanceProperty(inst, "UpTime", api.upTime() * kMicrosecondsPerSecond, true);
        if (IsPropertyInFilter("CurrentDateTime", props))
            VyxCmpiProviderUtil::SetInstanceProperty(inst, "CurrentDateTime", std::uint64_t{api.currentDateTime()}, true);
        set("FirmwareStatus", std::uint32_t{api.firmwareStatus()});
        set("FirmwareErrorCount", std::uint32_t{api.firmwareErrorCount()});
        set("FirmwareErrorFlags", std::uint32_t{api.firmwareErrorFlags()});
        return true;
    }

    CMPIStatus InvokeMethod(const CMPIContext* ctx, const char* method, const char*, const CMPIResult* result,
                            const CMPIArgs* in, CMPIArgs*) override {
        // Held until the method returns, so the disable and enable of one reset are not
        // interleaved with another request made through the same object.
        CSingleLock hold(&mMethodCS, true);
        if (!method || strcasecmp(method, "RequestStateChange") != 0) return {CMPI_RC_ERR_METHOD_NOT_AVAILABLE, nullptr};
        // Comes before gRequestedState is touched, so a caller without admin rights cannot change
        // the RequestedState that is shown.
        if (!IsAdmin(ctx)) return {CMPI_RC_ERR_ACCESS_DENIED, nullptr};
        std::uint16_t requested = 0, timeout = 0;
        if (!VyxCmpiProviderUtil::GetMethodParam(in, "RequestedState", requested)) return diag::ReturnUint32(result, 5);
        // A TimeoutPeriod that can be read at all ends the call, whatever its value, zero
        // included, and before the request is remembered.
        if (VyxCmpiProviderUtil::GetMethodParam(in, "TimeoutPeriod", timeout)) return diag::ReturnUint32(result, 4098);
        gRequestedState = requested;  // shown even when refused below
        if (requested != kEnable && requested != kDisable && requested != kReset) return diag::ReturnUint32(result, 4097);
        accounts::Device device;
        if (!device.Open()) return {CMPI_RC_ERR_ACCESS_DENIED, nullptr};
        // One call serves all three codes: 2 passes true, while 3 and 11 pass false. A reset
        // therefore starts as a disable, and the enable follows only when that disable succeeded.
        // If the enable then fails, done is false and the answer is 2.
        bool done = device.Api().setEnable(requested == kEnable);
        if (requested == kReset && done) done = device.Api().setEnable(true);
        // Runs whether or not the request succeeded, because a reset whose second step failed has
        // still changed the firmware's state.
        accounts::MarkRefresh();
        return diag::ReturnUint32(result, done ? 0 : 2);
    }

    void PrintMemory(const char* indent) override {
        QarnDebug::Print(1, "%s%s.%s(\"%s\") requested %u at address[%p - 0x%x].", indent, "VyxCIMOOBMgmtService",
                         "mstrName", mstrName.c_str(), static_cast<unsigned>(gRequestedState),
                         static_cast<void*>(&mstrName), static_cast<unsigned>(sizeof mstrName));
        VyxCIMClassInstance::PrintMemory(indent);
    }

private:
    CCriticalSection mMethodCS;
    QarnString mstrName;
};

class VyxCIMOOBMgmtServiceCapability : public VyxCIMClassInstance {
public:
    VyxCIMOOBMgmtServiceCapability()
        : VyxCIMClassInstance(m_strInstanceID), m_strInstanceID("QARN:OOBManagementServiceCapabilities") {
        AddKey("InstanceID", m_strInstanceID);
    }
    const char* GetMofClassName() override { return "QARN_OOBManagementServiceCapabilities"; }

    // Opens no device: all values are fixed. A state code added to InvokeMethod has to be added to
    // the list here as well, or clients will not see it offered.
    bool FillInstanceProperties(const char*, const char** props, CMPIInstance*& inst) override {
        FillInstanceKeys(inst);
        auto set = [&](const char* name, const auto& value) {
            if (IsPropertyInFilter(name, props)) VyxCmpiProviderUtil::SetInstanceProperty(inst, name, value);
        };
        set("Caption", "QARN_OOBManagementServiceCapabilities");
        set("Description", "QARN_OOBManagementServiceCapabilities");
        set("ElementName", "Capabilities of the OOB Management Service");
        set("RequestedStatesSupported", std::vector<std::uint16_t>{kEnable, kDisable, kReset});
        return true;
    }

    void PrintMemory(const char* indent) override {
        QarnDebug::Print(1, "%s%s.%s(\"%s\") at address[%p - 0x%x].", indent, "VyxCIMOOBMgmtServiceCapability",
                         "m_strInstanceID", m_strInstanceID.c_str(), static_cast<void*>(&m_strInstanceID),
                         static_cast<unsigned>(sizeof m_strInstanceID));
        VyxCIMClassInstance::PrintMemory(indent);
    }

private:
    QarnString m_strInstanceID;
};

}  // namespace

INVENTORY_COLLECTION(QARN_OOBManagementService, accounts::OneBesideController<VyxCIMOOBMgmtService>);
INVENTORY_COLLECTION(QARN_OOBManagementServiceCapabilities, accounts::OneBesideController<VyxCIMOOBMgmtServiceCapability>);

}  // namespace oob_management_service
