// CIM_OOBAlertService: the platform-event-trap alerting of the host's management controller
// (DASH or ASF) as one service: its destination, heartbeat switch and retry interval, changed by
// ModifyInstance, and alerting switched by StartService and StopService.
#include <strings.h>

#include <string>

#include "provider/core/support/QarnDebug.h"
#include "provider/cim/accounts/account_access.h"
#include "provider/core/collection_registry.h"
#include "provider/cim/diagnostics/diag_common.h"
#include "provider/cim/accounts/pet_destination.h"

namespace oob_alert_service {
namespace {

constexpr const char* kTitle = "OOB Alert Service (PETs)";
constexpr std::uint16_t kMaxRetryInterval = 255;  // stored in one byte

class VyxCIMOOBAlertService : public VyxCIMClassInstance {
public:
    VyxCIMOOBAlertService() : VyxCIMClassInstance(mstrName), mstrName("QARN:OOBAlertService") {
        AddKey("Name", mstrName);
        AddKey("CreationClassName", "CIM_OOBAlertService");
        AddKey("SystemName", VyxCmpiProviderUtil::CSName());
        AddKey("SystemCreationClassName", "CIM_ComputerSystem");
    }
    const char* GetMofClassName() override { return "CIM_OOBAlertService"; }

    bool FillInstanceProperties(const char*, const char** props, CMPIInstance*& inst) override {
        FillInstanceKeys(inst);
        auto set = [&](const char* name, const auto& value) {
            if (IsPropertyInFilter(name, props)) VyxCmpiProviderUtil::SetInstanceProperty(inst, name, value);
        };
        set("Caption", kTitle);
        set("Description", kTitle);
        set("ElementName", kTitle);
        set("PrimaryOwnerName", "Talvenor System Administrator");
        set("PrimaryOwnerContact", "Talvenor Corporation");
        set("DestinationType", std::uint16_t{4});
        set("MessageFormat", std::uint16_t{5});
        set("OnlySendsFixedMessage", false);
        set("DestinationIsAckCapable", false);
        set("RetryCount", std::uint16_t{2});
        set("PresenceHeartbeatCapable", true);
        accounts::Device device;
        if (!device.Open()) return false;
        // A controller whose configuration holds no trap setting (an erased area) still has the
        // service: it shows no destination, heartbeat, interval or state rather than failing its name.
        CFG_PET_INFO pet;
        if (device.Api().getPETSetting(pet) != 0) return true;
        set("DestinationAddress", pet.DestinationAddress);
        set("EnablePresenceHeartbeats", pet.EnablePresenceHeartbeats);
        set("RetryInterval", pet.RetryInterval);
        set("Started", pet.Started);
        return true;
    }

    // Every given value is checked before the setting is written: an interval the controller
    // cannot store or a destination it cannot hold answers 4, nothing written.
    CMPIStatus ModifyInstance(const CMPIInstance* inst, const char**) override {
        accounts::Device device;
        CFG_PET_INFO pet;
        const CMPIStatus read = accounts::ReadPetForChange(device, inst, "DestinationAddress", pet);
        if (read.rc != CMPI_RC_OK) return read;
        using Util = VyxCmpiProviderUtil;
        bool heartbeats = false;
        if (Util::GetInstanceProperty(inst, "EnablePresenceHeartbeats", heartbeats)) pet.EnablePresenceHeartbeats = heartbeats;
        std::uint16_t interval = 0;
        if (Util::GetInstanceProperty(inst, "RetryInterval", interval)) {
            if (interval > kMaxRetryInterval)
                return RefusedSetting("RetryInterval: give 0 to " + std::to_string(kMaxRetryInterval) +
                                      " seconds (the controller keeps it in one byte), not " + std::to_string(interval));
            pet.RetryInterval = interval;
        }
        return device.Api().setPETSetting(pet) == 0 ? CMPIStatus{CMPI_RC_OK, nullptr}
                                                    : CMPIStatus{CMPI_RC_ERR_FAILED, nullptr};
    }

    CMPIStatus InvokeMethod(const CMPIContext* ctx, const char* method, const char*, const CMPIResult* result,
                            const CMPIArgs*, CMPIArgs*) override {
        if (!IsAdmin(ctx)) return {CMPI_RC_ERR_ACCESS_DENIED, nullptr};
        if (method && strcasecmp(method, "StartService") == 0) return diag::ReturnUint32(result, Switch(true));
        if (method && strcasecmp(method, "StopService") == 0) return diag::ReturnUint32(result, Switch(false));
        return {CMPI_RC_ERR_METHOD_NOT_AVAILABLE, nullptr};
    }

    void PrintMemory(const char* indent) override {
        QarnDebug::Print(1, "%s%s.%s(\"%s\") at address[%p - 0x%x].", indent, "VyxCIMOOBAlertService", "mstrName",
                         mstrName.c_str(), static_cast<void*>(&mstrName), static_cast<unsigned>(sizeof mstrName));
        VyxCIMClassInstance::PrintMemory(indent);
    }

private:
    // StartService and StopService: 0 written, 3 no controller, 6 (start) or 5 (stop) when the
    // setting could not be read or written.
    std::uint32_t Switch(bool on) {
        const std::uint32_t failed = on ? 6 : 5;
        accounts::Device device;
        if (!device.Open()) return 3;
        CFG_PET_INFO pet;
        if (device.Api().getPETSetting(pet) != 0) return failed;
        pet.Started = on;
        return device.Api().setPETSetting(pet) == 0 ? 0 : failed;
    }

    QarnString mstrName;
};

class VyxCIMOOBAlertServices : public accounts::ControllerCollection {
public:
    VyxCIMOOBAlertServices() : ControllerCollection("CIM_OOBAlertService", accounts::OneBesideController<VyxCIMOOBAlertService>) {}
};

}  // namespace

VYX_REGISTER_COLLECTION(CIM_OOBAlertService, VyxCIMOOBAlertServices);

}  // namespace oob_alert_service
