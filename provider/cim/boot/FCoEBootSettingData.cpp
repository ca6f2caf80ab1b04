// QARN_FCoEBootSettingData: the general FCoE boot settings of every FCoE device with a boot
// record; the CHAP secrets can be written, never read.
#include "QarnDebug.h"
#include "record_fields.h"

namespace {

using namespace boot;
using R = FCOE_BOOT_CFG_INFO;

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

class VyxCIMFCoEBootSettingData : public VyxCIMClassInstance {
public:
    explicit VyxCIMFCoEBootSettingData(const char* deviceId)
        : VyxCIMClassInstance(m_strInstanceID), m_strDeviceID(deviceId), m_strInstanceID(DataKey(Kind::FCoE, deviceId)) {
        AddKey("InstanceID", m_strInstanceID);
    }
    const char* GetMofClassName() override { return kFCoEDataClass; }

    bool FillInstanceProperties(const char*, const char** props, CMPIInstance*& inst) override {
        FillInstanceKeys(inst);
        const Filler set{inst, props};
        set("ElementName", m_strInstanceID);
        set("Name", m_strInstanceID);
        Chain c;
        DeviceFacts facts;
        R r{};
        if (!FindDevice(Kind::FCoE, m_strDeviceID.c_str(), c) || !ReadFacts(Kind::FCoE, c, facts) ||
            c.fcoe->GetBootCfgInfo(r) != 0)
            return false;
        set("Caption", facts.description);
        set("Description", facts.title);
        FillRows(set, r, kRows);
        const QarnString secondary = SecondaryDeviceId(Kind::FCoE, m_strDeviceID.c_str(), r.SecondaryDevice);
        if (!secondary.IsEmpty()) set("SecondaryDevice", secondary);
        return true;
    }

    CMPIStatus ModifyInstance(const CMPIInstance* inst, const char**) override {
        return RewriteFCoE(m_strDeviceID.c_str(), [&](R& r) {
            OverlayRows(inst, r, kRows);
            bool named = false;
            return OverlaySecondary(Kind::FCoE, inst, r.SecondaryDevice, named);
        });
    }

    void PrintMemory(const char* indent) override {
        QarnDebug::Print(1, "%s::%s", indent, "VyxCIMFCoEBootSettingData");
        VyxCIMClassInstance::PrintMemory(indent);
        QarnDebug::Print(1, "%s.%s(\"%s\") at address[%p - 0x%x].", "VyxCIMFCoEBootSettingData", "m_strDeviceID",
                         m_strDeviceID.c_str(), static_cast<void*>(&m_strDeviceID), static_cast<unsigned>(sizeof m_strDeviceID));
    }

private:
    QarnString m_strDeviceID;
    QarnString m_strInstanceID;
};

bool Instances(std::vector<VyxCIMClassInstance*>& out) {
    ForEachBootConfig({nullptr, [&](HxFCoEDevice& d) { out.push_back(new VyxCIMFCoEBootSettingData(d.GetId())); }, nullptr});
    return true;
}

}  // namespace

BOOT_COLLECTION(QARN_FCoEBootSettingData, VyxCIMFCoEBootSettingsData, Instances, true);
