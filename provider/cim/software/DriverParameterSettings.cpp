// QARN_DriverParameterSettings: the advanced parameters of every loaded L2 driver of the maker's
// adapters, read live from the driver at every fill.
#include "provider/core/support/QarnDebug.h"
#include "provider/cim/software/driver_settings.h"

namespace software {

// Every L2 device of the maker's adapters whose driver is loaded, with its information record.
void ForEachLoadedL2(const std::function<void(HxNdisDevice&, const NDIS_R_INFO&)>& visit) {
    // Without a host model nothing is visited, so callers see an empty set, not an error.
    VyxHostRef host = inventory::Host();
    if (!host) return;
    inventory::ForEachFunction(*host.get(), true, [&](HxPhysicalAdapter&, HxPhysicalPort&, HxFunction& function) {
        VyxAutoRefCountObjPtr<HxNdisDevice> l2;
        NDIS_R_INFO info;
        // The order of the tests matters: l2 is dereferenced only after the null check, and info
        // is read only after GetNdisInfo has returned 0. A function that fails any test is skipped
        // and the walk goes on.
        if (function.GetNdisDevice(l2) != 0 || l2.IsNull() || l2->GetNdisInfo(info) != 0 || !info.DriverLoaded)
            return;
        // Both arguments are locals of this lambda, so a visitor must copy what it needs, such as
        // the id, and keep no reference.
        visit(*l2.get(), info);
    });
}

}  // namespace software

namespace driver_parameter_settings {
namespace {

using namespace software;

class VyxCIMDriverParamSettings : public VyxCIMClassInstance {
public:
    // Selects the object that the fill asks for parameters: the function's NDIS device for
    // L2Device, the function itself for Function.
    enum DriverType : std::uint32_t { L2Device = 0, Function = 1 };

    VyxCIMDriverParamSettings(const char* deviceId, DriverType type)
        : VyxCIMClassInstance(mstrInstanceID), mstrInstanceID(SettingsKey(deviceId)), mstrDeviceID(deviceId), mType(type) {
        // The key comes from SettingsKey(deviceId); CIM_ElementSettingData builds its setting end
        // with the same call, so the two must change together.
        AddKey("InstanceID", mstrInstanceID);
    }
    const char* GetMofClassName() override { return kSettingsClass; }

    bool FillInstanceProperties(const char* nameSpace, const char** props, CMPIInstance*& inst) override {
        FillInstanceKeys(inst);
        const Filler set{inst, props};
        const QarnString name("Advanced Driver Settings");
        set("Caption", mstrInstanceID);
        set("Description", name);
        set("ElementName", name);
        set("ConfigurationName", name);
        set("ChangeableType", std::uint16_t{2});
        Chain c;
        std::vector<ADVANCED_PARAM_INFO> params;
        VyxAutoRefCountObjPtr<HxNdisDevice> l2;
        // The device is looked up again by its stored id at each fill, so a device that has gone
        // since enumeration makes the fill return false.
        if (!FindFunction(mstrDeviceID.c_str(), c)) return false;
        if (mType == Function) {
            if (c.function->GetQarnNicParams(params) != 0) return false;
        } else if (c.function->GetNdisDevice(l2) != 0 || l2.IsNull() || l2->GetQarnNicParams(params) != 0) {
            return false;
        }
        std::vector<CMPIInstance*> settings;
        for (const ADVANCED_PARAM_INFO& p : params) {
            CMPIInstance* s = SettingInstance(nameSpace, p, props);
            // One parameter that cannot be converted fails the whole fill, so a shortened
            // DriverSettings array is never set.
            if (!s) return false;
            settings.push_back(s);
        }
        set("DriverSettings", settings);
        return true;
    }

    void PrintMemory(const char* indent) override {
        VyxCIMClassInstance::PrintMemory(indent);
        QarnDebug::Print(1, "%s  mstrInstanceID = %s\r\n", indent, mstrInstanceID.c_str());
        QarnDebug::Print(1, "%s  mstrDeviceID = %s\r\n", indent, mstrDeviceID.c_str());
        QarnDebug::Print(1, "%s  mType = %u\r\n", indent, static_cast<unsigned>(mType));
    }

private:
    QarnString mstrInstanceID;
    QarnString mstrDeviceID;
    DriverType mType;
};

bool Instances(std::vector<VyxCIMClassInstance*>& out) {
    ForEachLoadedL2([&](HxNdisDevice& l2, const NDIS_R_INFO&) {
        // Only the id is passed on, because the device reference ends with the visit.
        out.push_back(new VyxCIMDriverParamSettings(l2.GetId(), VyxCIMDriverParamSettings::L2Device));
    });
    return true;
}

}  // namespace

SOFTWARE_COLLECTION(QARN_DriverParameterSettings, VyxCIMDriversParamSettings, Instances, true);

}  // namespace driver_parameter_settings
