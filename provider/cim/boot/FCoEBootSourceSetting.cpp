// QARN_FCoEBootSourceSetting: the eight boot targets of every FCoE device with a boot record,
// one instance per entry whether it is in use or not.
#include "record_fields.h"

namespace {

using namespace boot;
using T = FCOE_BOOT_TARGET;

const Row<T> kRows[] = {
    {"Enabled", F::Flag, &T::Enabled},
    {"WWPN", F::Wwn, &T::WWPN},
    {"LUN", F::U16, &T::LUN},
};

class VyxCIMFCoEBootSourceSetting : public TargetSetting {
public:
    VyxCIMFCoEBootSourceSetting(const char* deviceId, unsigned index) : TargetSetting(Kind::FCoE, deviceId, index) {}

    bool FillInstanceProperties(const char*, const char** props, CMPIInstance*& inst) override {
        FillInstanceKeys(inst);
        const Filler set{inst, props};
        set("ElementName", m_strInstanceID);
        set("Name", m_strInstanceID);
        Chain c;
        DeviceFacts facts;
        FCOE_BOOT_CFG_INFO r{};
        if (!FindDevice(Kind::FCoE, m_strDeviceID.c_str(), c) || !ReadFacts(Kind::FCoE, c, facts) ||
            c.fcoe->GetBootCfgInfo(r) != 0)
            return false;
        set("Caption", facts.description);
        set("Description", facts.title);
        FillRows(set, r.Targets[m_uTargetIndex], kRows);
        QarnString structured;
        structured.Format("QARN:FCoE_%s:Target%d", m_strDeviceID.c_str(), static_cast<int>(m_uTargetIndex));
        set("StructuredBootString", structured);
        return true;
    }

    CMPIStatus ModifyInstance(const CMPIInstance* inst, const char**) override {
        return RewriteFCoE(m_strDeviceID.c_str(), [&](FCOE_BOOT_CFG_INFO& r) {
            OverlayRows(inst, r.Targets[m_uTargetIndex], kRows);
            return CMPI_RC_OK;
        });
    }
};

bool Instances(std::vector<VyxCIMClassInstance*>& out) {
    ForEachBootConfig({nullptr,
                       [&](HxFCoEDevice& d) {
                           for (unsigned t = 0; t < InfoOf(Kind::FCoE).targets; ++t)
                               out.push_back(new VyxCIMFCoEBootSourceSetting(d.GetId(), t));
                       },
                       nullptr});
    return true;
}

}  // namespace

BOOT_COLLECTION(QARN_FCoEBootSourceSetting, VyxCIMFCoEBootSourceSettings, Instances, true);
