// CIM_BootConfigSetting: one boot configuration per port boot agent and per FCoE or iSCSI
// device with a boot record; ChangeBootOrder moves and enables a device's boot targets.
#include <strings.h>

#include <algorithm>
#include <mutex>

#include "provider/core/support/QarnDebug.h"
#include "provider/core/data_container.h"
#include "provider/core/data_obj_lock.h"
#include "provider/cim/boot/boot_model.h"

namespace boot_config_setting {
namespace {

using namespace boot;

// Return values of ChangeBootOrder.
enum : std::uint32_t { kDone = 0, kWriteFailed = 2, kBusy = 3, kBadSource = 4, kBadList = 5, kNoDevice = 6 };

class VyxCIMBootConfigSetting : public VyxCIMClassInstance {
public:
    enum DeviceType : std::uint32_t { Agent = 0, FCoE = 1, ISCSI = 2 };

    VyxCIMBootConfigSetting(const char* deviceId, DeviceType type)
        : VyxCIMClassInstance(m_strInstanceID), m_strDeviceID(deviceId), m_eType(type), m_strInstanceID(ConfigKey(deviceId)) {
        AddKey("InstanceID", m_strInstanceID);
    }
    const char* GetMofClassName() override { return kConfigClass; }

    bool FillInstanceProperties(const char*, const char** props, CMPIInstance*& inst) override {
        FillInstanceKeys(inst);
        const Filler set{inst, props};
        set("ElementName", m_strInstanceID);
        Chain c;
        const char* id = m_strDeviceID.c_str();
        if (!FindPort(id, c)) return false;
        if (m_eType == Agent) {
            PHYSICAL_PORT_R_INFO port;
            if (c.port->GetPhyPortInfo(port) != 0) return false;
            set("Caption", port.Description);
            set("Description", port.Title);
            return true;
        }
        const Kind kind = m_eType == FCoE ? Kind::FCoE : Kind::ISCSI;
        DeviceFacts facts;
        if (!FindDevice(kind, id, c) || !ReadFacts(kind, c, facts)) return false;
        set("Caption", facts.description);
        set("Description", facts.title);
        return true;
    }

    CMPIStatus InvokeMethod(const CMPIContext* ctx, const char* method, const char*, const CMPIResult* result,
                            const CMPIArgs* in, CMPIArgs*) override {
        std::lock_guard<std::mutex> hold(mMethodLock);
        if (!IsAdmin(ctx)) return {CMPI_RC_ERR_ACCESS_DENIED, nullptr};
        if (!method || strcasecmp(method, "ChangeBootOrder") != 0) return {CMPI_RC_ERR_METHOD_NOT_AVAILABLE, nullptr};
        const std::uint32_t rv = ChangeBootOrder(in);
        if (result) result->ft->returnData(result, reinterpret_cast<const CMPIValue*>(&rv), CMPI_uint32);
        return {CMPI_RC_OK, nullptr};
    }

    void PrintMemory(const char* indent) override {
        QarnDebug::Print(1, "%s::%s", indent, "VyxCIMBootConfigSetting");
        QarnDebug::Print(1, "%s at address[%p - 0x%x]\r\n", "VyxCIMBootConfigSetting", static_cast<void*>(this),
                         static_cast<unsigned>(sizeof *this));
        VyxCIMClassInstance::PrintMemory(indent);
    }

private:
    // The listed targets first, in list order and enabled; the others after them in their former
    // order, disabled. Every entry keeps its details.
    template <class Target, std::size_t N>
    static void Reorder(Target (&targets)[N], const std::vector<unsigned>& order) {
        Target saved[N];
        std::copy(targets, targets + N, saved);
        bool taken[N] = {};
        std::size_t next = 0;
        for (unsigned idx : order) {
            targets[next] = saved[idx];
            targets[next++].Enabled = 1;
            taken[idx] = true;
        }
        for (std::size_t i = 0; i < N; ++i)
            if (!taken[i]) {
                targets[next] = saved[i];
                targets[next++].Enabled = 0;
            }
    }

    std::uint32_t ChangeBootOrder(const CMPIArgs* in) {
        std::vector<CMPIObjectPath*> sources;
        if (!Util::GetMethodParam(in, "Source", sources)) return kBadList;
        VyxCIMDataContainer* container = VyxCIMDataContainer::GetContainer(false);
        // The invoked configuration's own kind decides; a boot-agent configuration has no
        // targets and ends at the device lookup below.
        const bool device = m_eType == FCoE || m_eType == ISCSI;
        const Kind kind = m_eType == FCoE ? Kind::FCoE : Kind::ISCSI;
        QarnString listClass;
        QarnString listDevice;
        std::vector<unsigned> order;
        for (CMPIObjectPath* ref : sources) {
            QarnString cls, key;
            if (!ref || !Util::GetRefClassName(ref, cls)) return kBadSource;
            if (cls != QarnString(kFCoESourceClass) && cls != QarnString(kISCSISourceClass)) return kBadSource;
            if (!Util::GetRefKey(ref, "InstanceID", key) || key.IsEmpty()) return kBadSource;
            if (!listClass.IsEmpty() && listClass != cls) return kBadList;
            listClass = cls;
            VyxCIMClassInstances* collection = container ? container->GetInstanceProvider(cls.c_str()) : nullptr;
            InstanceRef found(collection ? collection->GetInstance(key.c_str()) : nullptr);
            auto* target = dynamic_cast<TargetSetting*>(found.get());
            if (!target) return kBadSource;
            if (!listDevice.IsEmpty() && listDevice != target->m_strDeviceID) return kBadList;
            listDevice = target->m_strDeviceID;
            // Another device's or another kind's targets, or one target twice, would move
            // entries of this device that were never named, or lose one.
            if (device && (target->mKind != kind || target->m_strDeviceID != m_strDeviceID)) return kBadList;
            if (std::find(order.begin(), order.end(), target->m_uTargetIndex) != order.end()) return kBadList;
            order.push_back(target->m_uTargetIndex);
        }
        const Kind listKind = device ? kind : listClass == QarnString(kFCoESourceClass) ? Kind::FCoE : Kind::ISCSI;
        if (order.size() > InfoOf(listKind).targets) return kBadList;

        Chain c;
        if (!FindFunction(m_strDeviceID.c_str(), c)) return kNoDevice;
        VyxAutoDataObjLock lock(c.port->GetId(), 0);
        if (!lock.IsSuccessful()) return kBusy;
        int written = 1;
        if (listKind == Kind::FCoE) {
            FCOE_BOOT_CFG_INFO r{};
            if (c.function->GetFCoEDevice(c.fcoe) != 0 || c.fcoe.IsNull() || c.fcoe->GetBootCfgInfo(r) != 0) return kNoDevice;
            Reorder(r.Targets, order);
            written = c.fcoe->SetBootCfgInfo(r);
        } else {
            ISCSI_BOOT_CFG_INFO r{};
            if (c.function->GetISCSIDevice(c.iscsi) != 0 || c.iscsi.IsNull() || c.iscsi->GetBootCfgInfo(r) != 0) return kNoDevice;
            // An enabled target needs an address: the writer refuses the record otherwise. A
            // target never configured (the second one of a block with one target) says so here
            // rather than as a bare write failure, and nothing reaches the adapter.
            for (unsigned idx : order)
                if (r.Targets[idx].Address.IsEmpty()) {
                    QarnDebug::Print(4, "ChangeBootOrder: iSCSI boot target %u of %s has no target address and cannot be enabled; nothing was written\r\n",
                                     idx, m_strDeviceID.c_str());
                    return kWriteFailed;
                }
            Reorder(r.Targets, order);
            written = c.iscsi->SetBootCfgInfo(r);
        }
        MarkRefreshPending();  // a write that failed may have changed part of the block
        return written != 0 ? kWriteFailed : kDone;
    }

    std::mutex mMethodLock;
    QarnString m_strDeviceID;
    DeviceType m_eType;
    QarnString m_strInstanceID;
};

bool Instances(std::vector<VyxCIMClassInstance*>& out) {
    using S = VyxCIMBootConfigSetting;
    ForEachBootConfig({[&](HxPhysicalPort& p) { out.push_back(new S(p.GetId(), S::Agent)); },
                       [&](HxFCoEDevice& d) { out.push_back(new S(d.GetId(), S::FCoE)); },
                       [&](HxISCSIDevice& d) { out.push_back(new S(d.GetId(), S::ISCSI)); }});
    return true;
}

}  // namespace

BOOT_COLLECTION(CIM_BootConfigSetting, VyxCIMBootConfigSettings, Instances, false);

}  // namespace boot_config_setting
