// QARN_FCoEBootSourceSetting: the eight boot targets of every FCoE device with a boot record,
// one instance per entry whether it is in use or not.
#include "provider/cim/boot/record_fields.h"

namespace fcoe_boot_source_setting {
namespace {

using namespace boot;
using T = FCOE_BOOT_TARGET;

// The members belong to one target entry, not to the whole block; the caller picks the entry by
// its index.
const Row<T> kRows[] = {
    {"Enabled", F::Flag, &T::Enabled},
    {"WWPN", F::Wwn, &T::WWPN},
    {"LUN", F::U16, &T::LUN},
};

class VyxCIMFCoEBootSourceSetting : public TargetSetting {
public:
    // The index is used unchecked as a subscript of Targets, so it must stay below the target
    // count of the kind.
    VyxCIMFCoEBootSourceSetting(const char* deviceId, unsigned index) : TargetSetting(Kind::FCoE, deviceId, index) {}

    bool FillInstanceProperties(const char*, const char** props, CMPIInstance*& inst) override {
        const Filler set{inst, props};
        Chain c;
        FCOE_BOOT_CFG_INFO r{};
        if (!FillHead(set, inst, c, r)) return false;
        FillRows(set, r.Targets[m_uTargetIndex], kRows);
        SetStructuredBootString(set, "FCoE");
        return true;
    }

    CMPIStatus ModifyInstance(const CMPIInstance* inst, const char**) override {
        if (const auto given = GivenUnfit(inst, kRows)) return RefusedGiven(*given);
        // The adapter takes the block as a whole. The rewrite reads it afresh under the port's
        // lock, so the other seven entries go back as they were just read, and modifies of two
        // targets of one device do not undo each other.
        return RewriteFCoE(m_strDeviceID.c_str(), [&](FCOE_BOOT_CFG_INFO& r) {
            OverlayRows(inst, r.Targets[m_uTargetIndex], kRows);
            return CMPI_RC_OK;
        });
    }
};

bool Instances(std::vector<VyxCIMClassInstance*>& out) {
    ForEachBootConfig({nullptr,
                       [&](HxFCoEDevice& d) {
                           // Indexes run from 0 to 7, so the keys of a device end in _0 to _7.
                           for (unsigned t = 0; t < InfoOf(Kind::FCoE).targets; ++t)
                               out.push_back(new VyxCIMFCoEBootSourceSetting(d.GetId(), t));
                       },
                       nullptr});
    return true;
}

}  // namespace

BOOT_COLLECTION(QARN_FCoEBootSourceSetting, VyxCIMFCoEBootSourceSettings, Instances, true);

}  // namespace fcoe_boot_source_setting
