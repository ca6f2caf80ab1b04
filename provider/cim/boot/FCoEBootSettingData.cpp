// QARN_FCoEBootSettingData: the general FCoE boot settings of every FCoE device with a boot
// record; the CHAP secrets can be written, never read.
#include "provider/cim/boot/boot_refusal.h"
#include "provider/cim/boot/record_fields.h"

namespace fcoe_boot_setting_data {
namespace {

using namespace boot;
using R = FCOE_BOOT_CFG_INFO;

// This table drives the read, the check of given values and the overlay alike, so a row added here
// takes effect in all three. SecondaryDevice is not among the rows because the record holds a MAC
// address while the property is a device identifier.
const Row<R> kRows[] = {
    {"FIPVLANDiscovery", F::Flag, &R::FIPVLANDiscovery},
    {"TargetAsFirstHDD", F::Flag, &R::TargetAsFirstHDD},
    {"HBAMode", F::Flag, &R::HBAMode},
    {"BootToFCoETarget", F::U8, &R::BootToFCoETarget},
    {"LinkUpDelay", F::U8, &R::LinkUpDelay},
    {"LUNBusyRetryCount", F::U8, &R::LUNBusyRetryCount},
    {"FabricDiscoveryTimeout", F::U8, &R::FabricDiscoveryTimeout},
    {"AuthenticationMode", F::U8, &R::AuthenticationMode},
    {"ChapID", F::Text, &R::ChapID},
    {"ChapSecret", F::Secret, &R::ChapSecret},
    {"ReversedChapID", F::Text, &R::ReversedChapID},
    {"ReversedChapSecret", F::Secret, &R::ReversedChapSecret},
    {"FIPPriority", F::U8, &R::FIPPriority},
    {"FIPVLAN", F::U16, &R::FIPVLAN},
    {"WWNN", F::Wwn, &R::WWNN},
    {"WWPN", F::Wwn, &R::WWPN},
    {"SymbolicPortName", F::Text, &R::SymbolicPortName},
};

class VyxCIMFCoEBootSettingData : public DeviceSetting {
public:
    explicit VyxCIMFCoEBootSettingData(const char* deviceId)
        : DeviceSetting(kFCoEDataClass, "VyxCIMFCoEBootSettingData", Kind::FCoE, deviceId, DataKey(Kind::FCoE, deviceId)) {}

    bool FillInstanceProperties(const char*, const char** props, CMPIInstance*& inst) override {
        const Filler set{inst, props};
        Chain c;
        R r{};
        // FillHead also finds the device and reads the record, so the rows can be filled only
        // after it has succeeded.
        if (!FillHead(set, inst, c, r)) return false;
        FillRows(set, r, kRows);
        const QarnString secondary = SecondaryDeviceId(Kind::FCoE, m_strDeviceID.c_str(), r.SecondaryDevice);
        // A stored address that matches no present device leaves the property unset rather than
        // giving an empty identifier.
        if (!secondary.IsEmpty()) set("SecondaryDevice", secondary);
        return true;
    }

    // A value the block cannot hold, or beyond the range the boot code takes, refuses the whole
    // modify with the property and its bound named; nothing is written.
    CMPIStatus ModifyInstance(const CMPIInstance* inst, const char**) override {
        // Checked before the device is looked up or the port locked.
        if (const auto given = GivenUnfit(inst, kRows)) return RefusedGiven(*given);
        // The overlay can return only a status code, so the property and its bound are carried out
        // of it through this variable.
        std::optional<hxmodel::BootUnfit> unfit;
        CMPIStatus st = RewriteFCoE(m_strDeviceID.c_str(), [&](R& r) {
            // Copied before the overlay so that the range check gets both the record as read and
            // the record as asked for.
            const R held = r;
            OverlayRows(inst, r, kRows);
            // r is the working copy inside the rewrite. Returning an error drops it, with the rows
            // already laid over it, before any write.
            if ((unfit = hxmodel::FindFcoeBootUnfit(r, &held))) return CMPI_RC_ERR_INVALID_PARAMETER;
            bool named = false;
            // Takes the given device identifier and puts its MAC address into the record. The flag
            // it reports through `named` is not needed here.
            if ((unfit = OverlaySecondary(Kind::FCoE, m_strDeviceID.c_str(), inst, r.SecondaryDevice, named)))
                return CMPI_RC_ERR_INVALID_PARAMETER;
            return CMPI_RC_OK;
        });
        // Without a range refusal the status goes back as it came, so a busy port keeps its own
        // message.
        return unfit ? boot::WithRefusal(st, *unfit) : st;
    }
};

bool Instances(std::vector<VyxCIMClassInstance*>& out) {
    ForEachBootConfig({nullptr, [&](HxFCoEDevice& d) { out.push_back(new VyxCIMFCoEBootSettingData(d.GetId())); }, nullptr});
    return true;
}

}  // namespace

BOOT_COLLECTION(QARN_FCoEBootSettingData, VyxCIMFCoEBootSettingsData, Instances, true);

}  // namespace fcoe_boot_setting_data
