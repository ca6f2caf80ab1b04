// QARN_iSCSIBootSettingData: the general iSCSI boot settings of every iSCSI device with a boot
// record. The initiator's addresses show, and are taken, only while DHCP does not assign them;
// the CHAP secret can be written, never read.
#include "provider/cim/boot/boot_refusal.h"
#include "provider/cim/boot/record_fields.h"

namespace iscsi_boot_setting_data {
namespace {

using namespace boot;
using R = ISCSI_BOOT_CFG_INFO;

// FillRows, GivenUnfit and OverlayRows all work from this table, so a row added or changed here
// affects what is shown, checked and taken together.
const Row<R> kRows[] = {
    {"ChapAuthentication", F::Bool, &R::ChapAuthentication},
    {"UseDHCPForInitiator", F::Bool, &R::UseDHCPForInitiator},
    {"UseDHCPForTargetInfo", F::Bool, &R::UseDHCPForTargetInfo},
    {"BootToIscsiTarget", F::Bool, &R::BootToIscsiTarget},
    {"UseTCPTimestamp", F::Bool, &R::UseTCPTimestamp},
    {"TargetAsFirstHDD", F::Bool, &R::TargetAsFirstHDD},
    {"HBAMode", F::Bool, &R::HBAMode},
    {"DHCPVendorID", F::Text, &R::DHCPVendorID},
    {"LinkUpDelay", F::U8, &R::LinkUpDelay},
    {"LUNBusyRetryCount", F::U8, &R::LUNBusyRetryCount},
    {"IPMode", F::U16, &R::IPMode},
    {"IPAddress", F::Address, &R::IPAddress},
    {"IPSubnetMask", F::Address, &R::IPSubnetMask},
    {"IPGateway", F::Address, &R::IPGateway},
    {"IPDNS1", F::Address, &R::IPDNS1},
    {"IPDNS2", F::Address, &R::IPDNS2},
    {"InitiatorName", F::Text, &R::InitiatorName},
    {"ChapID", F::Text, &R::ChapID},
    {"ChapSecret", F::Secret, &R::ChapSecret},
};
// A pointer to member, so the same gate applies to the record just read when filling and to the
// one being overlaid in a modify.
constexpr bool R::*kDhcpGate = &R::UseDHCPForInitiator;
// Taken only with a secondary device named.
const Row<R> kSecondaryRows[] = {
    {"SecondaryUseIndependentTargetPortal", F::Bool, &R::SecondaryUseIndependentTargetPortal},
    {"SecondaryUseIndependentTargetName", F::Bool, &R::SecondaryUseIndependentTargetName},
};

class VyxCIMiSCSIBootSettingData : public DeviceSetting {
public:
    explicit VyxCIMiSCSIBootSettingData(const char* deviceId)
        : DeviceSetting(kISCSIDataClass, "VyxCIMiSCSIBootSettingData", Kind::ISCSI, deviceId, DataKey(Kind::ISCSI, deviceId)) {}

    bool FillInstanceProperties(const char*, const char** props, CMPIInstance*& inst) override {
        const Filler set{inst, props};
        Chain c;
        R r{};
        if (!FillHead(set, inst, c, r)) return false;
        FillRows(set, r, kRows, kDhcpGate);
        // The record stores the secondary device as a MAC, the property shows a device id. A MAC
        // that no iSCSI device on another port has gives an empty id, and all three secondary
        // properties are left out.
        const QarnString secondary = SecondaryDeviceId(Kind::ISCSI, m_strDeviceID.c_str(), r.SecondaryDevice);
        if (!secondary.IsEmpty()) {
            set("SecondaryDevice", secondary);
            set("SecondaryUseIndependentTargetPortal", r.SecondaryUseIndependentTargetPortal);
            set("SecondaryUseIndependentTargetName", r.SecondaryUseIndependentTargetName);
        }
        return true;
    }

    // A value the block cannot take refuses the whole modify with the property and its limit
    // named; nothing is written.
    CMPIStatus ModifyInstance(const CMPIInstance* inst, const char**) override {
        // Both tables are checked before the port's lock is taken. The secondary rows are checked
        // even when no secondary device is named, so an unfit value is refused although it would
        // not be taken.
        if (const auto given = GivenUnfit(inst, kRows)) return RefusedGiven(*given);
        if (const auto given = GivenUnfit(inst, kSecondaryRows)) return RefusedGiven(*given);
        // The overlay can answer only with a code, so the reason is carried out of it here and
        // joined to the status afterwards.
        std::optional<hxmodel::BootUnfit> secondary;
        const CMPIStatus st = RewriteISCSIChecked(m_strDeviceID.c_str(), [&](R& r) {
            OverlayRows(inst, r, kRows, kDhcpGate);
            bool named = false;
            if ((secondary = OverlaySecondary(Kind::ISCSI, m_strDeviceID.c_str(), inst, r.SecondaryDevice, named)))
                return CMPI_RC_ERR_INVALID_PARAMETER;
            // With SecondaryDevice absent or empty, both flags keep their stored values.
            if (named) OverlayRows(inst, r, kSecondaryRows);
            return CMPI_RC_OK;
        });
        return secondary ? WithRefusal(st, *secondary) : st;
    }
};

// Only the iSCSI callback is given. The new objects pass to the caller through `out`; nothing here
// deletes them.
bool Instances(std::vector<VyxCIMClassInstance*>& out) {
    ForEachBootConfig({nullptr, nullptr, [&](HxISCSIDevice& d) { out.push_back(new VyxCIMiSCSIBootSettingData(d.GetId())); }});
    return true;
}

}  // namespace

// Writable, so a modify goes on to the base class, which finds the instance by key and calls its
// ModifyInstance; with false it would answer not supported.
BOOT_COLLECTION(QARN_iSCSIBootSettingData, VyxCIMiSCSIBootSettingsData, Instances, true);

}  // namespace iscsi_boot_setting_data
