// QARN_iSCSIBootSourceSetting: the two boot targets of every iSCSI device with a boot record;
// a target's CHAP secret can be written, never read.
#include "provider/cim/boot/boot_refusal.h"
#include "provider/cim/boot/record_fields.h"

namespace iscsi_boot_source_setting {
namespace {

using namespace boot;
using T = ISCSI_BOOT_TARGET;

// "Name" is the target's name once the record is read (it replaces the key copy).
const Row<T> kRows[] = {
    {"Enabled", F::Bool, &T::Enabled},   {"Address", F::Text, &T::Address}, {"TCPPort", F::U16, &T::TCPPort},
    {"LUN", F::U16, &T::LUN},            {"Name", F::Text, &T::Name},       {"ChapID", F::Text, &T::ChapID},
    {"ChapSecret", F::Secret, &T::ChapSecret},
};

class VyxCIMiSCSIBootSourceSetting : public TargetSetting {
public:
    VyxCIMiSCSIBootSourceSetting(const char* deviceId, unsigned index) : TargetSetting(Kind::ISCSI, deviceId, index) {}

    bool FillInstanceProperties(const char*, const char** props, CMPIInstance*& inst) override {
        const Filler set{inst, props};
        Chain c;
        ISCSI_BOOT_CFG_INFO r{};
        if (!FillHead(set, inst, c, r)) return false;
        FillRows(set, r.Targets[m_uTargetIndex], kRows);
        SetStructuredBootString(set, "iSCSI");
        return true;
    }

    CMPIStatus ModifyInstance(const CMPIInstance* inst, const char**) override {
        if (const auto given = GivenUnfit(inst, kRows)) return RefusedGiven(*given);
        return RewriteISCSIChecked(m_strDeviceID.c_str(), [&](ISCSI_BOOT_CFG_INFO& r) {
            OverlayRows(inst, r.Targets[m_uTargetIndex], kRows);
            return CMPI_RC_OK;
        });
    }
};

bool Instances(std::vector<VyxCIMClassInstance*>& out) {
    ForEachBootConfig({nullptr, nullptr, [&](HxISCSIDevice& d) {
                           for (unsigned t = 0; t < InfoOf(Kind::ISCSI).targets; ++t)
                               out.push_back(new VyxCIMiSCSIBootSourceSetting(d.GetId(), t));
                       }});
    return true;
}

}  // namespace

BOOT_COLLECTION(QARN_iSCSIBootSourceSetting, VyxCIMiSCSIBootSourceSettings, Instances, true);

}  // namespace iscsi_boot_source_setting
