// CIM_iSCSISessionSettings: the negotiation defaults of every iSCSI device.
#include "provider/cim/storage/storage_view.h"

namespace storage {
namespace iscsi_session_settings {
namespace {

// Reports the negotiation defaults of a device as one settings instance. Enumerate creates an
// object from the device id alone, and the constructor derives the key from it. The defaults are
// read at each filling, so a change on the device shows at the next request without a new
// enumeration.
class VyxCIMiSCSISessionSetting : public ViewInstance {
public:
    explicit VyxCIMiSCSISessionSetting(const char* deviceId)
        : ViewInstance("CIM_iSCSISessionSettings", ""), mstrDeviceID(deviceId) {
        // Device D gives "iSCSISessionSettings_D". The key is formatted before AddKey, which is
        // passed mstrKey.
        mstrKey.Format("iSCSISessionSettings_%s", deviceId);
        AddKey("InstanceID", mstrKey);
    }

    bool FillInstanceProperties(const char*, const char** props, CMPIInstance*& inst) override {
        FillInstanceKeys(inst);
        DeviceOwners o;
        ISCSI_NEGOTIATION_R_INFO n;
        // The device lookup comes first because it fills o.iscsi. If either step fails, the answer
        // is false and no preference is set.
        if (!FindISCSIDevice(mstrDeviceID.c_str(), o) || o.iscsi->GetNegotiationInfo(n) != 0) return false;
        SetTexts(inst, props, {"Caption", "Description", "ElementName", "ConfigurationName"}, mstrKey);
        Set(inst, props, "DataPDUInOrderPreference", n.DataPDUInOrder);
        Set(inst, props, "DataSequenceInOrderPreference", n.DataSequenceInOrder);
        Set(inst, props, "DefaultTimeToWaitPreference", n.DefaultTimeToWait);
        Set(inst, props, "DefaultTimeToRetainPreference", n.DefaultTimeToRetain);
        Set(inst, props, "ErrorRecoveryLevelPreference", n.ErrorRecoveryLevel);
        Set(inst, props, "ImmediateDataPreference", n.ImmediateData);
        Set(inst, props, "InitialR2TPreference", n.InitialR2T);
        // Taken from the device's record, whereas the session class reports a fixed 1 under this
        // name.
        Set(inst, props, "MaxConnectionsPerSession", n.MaxConnections);
        Set(inst, props, "MaxDataBurstLength", n.MaxBurstLength);
        Set(inst, props, "MaxOutstandingR2T", n.MaxOutstandingR2T);
        Set(inst, props, "MaxUnsolicitedFirstDataBurstLength", n.FirstBurstLength);
        Set(inst, props, "ChangeableType", std::uint16_t{0});
        return true;
    }

private:
    QarnString mstrDeviceID;
};

bool Enumerate(std::vector<VyxCIMClassInstance*>& out) {
    // Nothing is read from the negotiation record here, so a device that cannot supply it is still
    // listed and fails only when it is filled.
    ForEachISCSIDevice([&](HxFunction&, HxISCSIDevice& d) { out.push_back(new VyxCIMiSCSISessionSetting(d.GetId())); });
    return true;
}

}  // namespace
}  // namespace iscsi_session_settings

}  // namespace storage

INVENTORY_COLLECTION(CIM_iSCSISessionSettings, storage::iscsi_session_settings::Enumerate);
