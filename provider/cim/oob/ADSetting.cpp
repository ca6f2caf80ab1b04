// QARN_OOBManagementADSetting: whether the firmware checks users against a directory service, and
// the password it uses there, taken and never shown.
#include "provider/core/collection_registry.h"
#include "provider/cim/oob/oob_setting.h"

namespace ad_setting {
namespace {

class VyxCIMOOBMgmtAdSetting : public oob::SettingInstance {
public:
    static constexpr const char* kClass = "QARN_OOBManagementADSetting";
    VyxCIMOOBMgmtAdSetting() : SettingInstance(kClass, "Active Directory Settings for OOB Management") {}

private:
    bool Fill(HxMgmtApi& api, const oob::Filler& set) override {
        CFG_ACTIVE_DIRECTORY_INFO ad;
        if (api.getADSetting(ad) != 0) return false;
        accounts::Wipe(ad.Password);
        set("Enabled", ad.Enabled);
        return true;
    }

    // A change that does not carry Enabled keeps the stored switch (a new password alone leaves
    // directory logins as they were); a password its field cannot hold answers 4, naming the
    // property and its bound, with nothing written.
    CMPIStatus Change(HxMgmtApi& api, const oob::Given& given) override {
        CFG_ACTIVE_DIRECTORY_INFO ad;
        struct Wiper {
            CFG_ACTIVE_DIRECTORY_INFO& info;
            ~Wiper() { accounts::Wipe(info.Password); }
        } wiper{ad};
        if (api.getADSetting(ad) != 0) return oob::Status(CMPI_RC_ERR_FAILED);
        accounts::Wipe(ad.Password);  // empty: the stored password stays
        given.Supplied("Enabled", ad.Enabled);
        QarnString password;
        if (given.Named("Password") && VyxCmpiProviderUtil::GetInstanceProperty(given.inst, "Password", password))
            ad.Password = password;
        accounts::Wipe(password);
        const CMPIStatus refused = accounts::RefusedText("Password", mgmtlimits::kAdPassword, ad.Password);
        if (refused.rc != CMPI_RC_OK) return refused;
        return oob::Written(api.setADSetting(ad));
    }
};

using VyxCIMOOBMgmtAdSettings = oob::SettingCollection<VyxCIMOOBMgmtAdSetting, oob::Serves::Dash>;

}  // namespace

VYX_REGISTER_COLLECTION(QARN_OOBManagementADSetting, VyxCIMOOBMgmtAdSettings);

}  // namespace ad_setting
