// QARN_XRBBootSourceSetting: the boot agent's settings of every port of the maker's adapters
// whose settings read; a modify writes them only when every value it gives is in its range.
#include "provider/core/support/QarnDebug.h"
#include "provider/core/data_obj_lock.h"
#include "provider/cim/boot/record_fields.h"

namespace xrb_boot_source_setting {
namespace {

using namespace boot;
using R = XRB_BOOT_CFG_INFO;

const Row<R> kRows[] = {
    {"OptionROM", F::Bool, &R::xrb_enable},        {"BootProtocol", F::U32, &R::boot_prot},
    {"BootStrapType", F::U32, &R::bootstrap},      {"BannerEnabled", F::Bool, &R::banner_enable},
    {"BannerTimeout", F::U32, &R::banner_timeout}, {"HotKey", F::U32, &R::hot_key},
    {"LinkSpeed", F::U32, &R::link_speed},         {"PrebootWakeOnLAN", F::Bool, &R::wol_enable},
    {"VLANMode", F::Bool, &R::vlan_enable},        {"VLANID", F::U32, &R::vlan_id},
    {"BootRetryCount", F::U32, &R::retry},
};

class VyxCIMXRBBootSourceSetting : public VyxCIMClassInstance {
public:
    explicit VyxCIMXRBBootSourceSetting(const char* portId)
        : VyxCIMClassInstance(m_strInstanceID), m_strDeviceID(portId), m_strInstanceID(AgentSourceKey(portId)) {
        AddKey("InstanceID", m_strInstanceID);
    }
    const char* GetMofClassName() override { return kAgentSourceClass; }

    bool FillInstanceProperties(const char*, const char** props, CMPIInstance*& inst) override {
        FillInstanceKeys(inst);
        const Filler set{inst, props};
        set("ElementName", m_strInstanceID);
        set("Name", m_strInstanceID);
        Chain c;
        PHYSICAL_PORT_R_INFO port;
        R r{};
        if (!FindPort(m_strDeviceID.c_str(), c) || c.port->GetPhyPortInfo(port) != 0 || c.port->GetBootCfgInfo(r) != 0)
            return false;
        set("Caption", port.Description);
        set("Description", port.Title);
        FillRows(set, r, kRows);
        QarnString structured;
        structured.Format("QARN:XRB_%s", m_strDeviceID.c_str());
        set("StructuredBootString", structured);
        return true;
    }

    CMPIStatus ModifyInstance(const CMPIInstance* inst, const char**) override {
        if (const auto given = GivenUnfit(inst, kRows)) return RefusedGiven(*given);
        Chain c;
        R r{};
        if (!FindPort(m_strDeviceID.c_str(), c) || c.port->GetBootCfgInfo(r) != 0) return {CMPI_RC_ERR_ACCESS_DENIED, nullptr};
        VyxAutoDataObjLock lock(c.port->GetId(), 0);
        if (!lock.IsSuccessful()) return PortBusy(lock);
        const R held = r;
        OverlayRows(inst, r, kRows);
        // A number given beyond the agent's range is refused naming it and its bound; one the port
        // holds and the modify leaves as it is is written back, whatever it is. The port checks
        // the same and writes all or nothing.
        std::uint32_t value = 0;
        if (const bootlayout::XrbBootNumber* unfit = bootlayout::FindXrbUnfit(r, held, kXrbMembers, &value))
            return RefusedGiven({unfit->property, bootlayout::XrbNumberRefusal(*unfit, value)});
        const bool written = c.port->SetBootCfgInfo(r) == 0;
        MarkRefreshPending();  // the adapter's answer is no proof that nothing of it was written
        return {written ? CMPI_RC_OK : CMPI_RC_ERR_FAILED, nullptr};
    }

    void PrintMemory(const char* indent) override {
        QarnDebug::Print(1, "%s::%s", indent, "VyxCIMXRBBootSourceSetting");
        VyxCIMClassInstance::PrintMemory(indent);
        PrintIds("VyxCIMXRBBootSourceSetting", m_strDeviceID, m_strInstanceID);
    }

private:
    QarnString m_strDeviceID;
    QarnString m_strInstanceID;
};

bool Instances(std::vector<VyxCIMClassInstance*>& out) {
    ForEachBootConfig({[&](HxPhysicalPort& p) { out.push_back(new VyxCIMXRBBootSourceSetting(p.GetId())); }, nullptr, nullptr});
    return true;
}

}  // namespace

BOOT_COLLECTION(QARN_XRBBootSourceSetting, VyxCIMXRBBootSourceSettings, Instances, true);

}  // namespace xrb_boot_source_setting
