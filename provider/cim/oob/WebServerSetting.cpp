// QARN_OOBManagementWebServerSetting: the firmware's browser interface and its session time-out
// (passed through in the firmware's own units).
#include "provider/core/collection_registry.h"
#include "provider/cim/oob/oob_setting.h"

namespace web_server_setting {
namespace {

class VyxCIMOOBMgmtWebServerSetting : public oob::SettingInstance {
public:
    static constexpr const char* kClass = "QARN_OOBManagementWebServerSetting";
    VyxCIMOOBMgmtWebServerSetting() : SettingInstance(kClass, "Web Server Settings for OOB Management") {}

private:
    // A record that cannot be read still gives the instance with its fixed properties.
    bool Fill(HxMgmtApi& api, const oob::Filler& set) override {
        CFG_WEB_SERVER_INFO web;
        if (api.getWebServerSetting(web) != 0) return true;
        set("BrowserInterfaceEnabled", web.BrowserInterfaceEnabled);
        set("SessionTimeout", web.SessionTimeout);
        return true;
    }
    CMPIStatus Change(HxMgmtApi& api, const oob::Given& given) override {
        CFG_WEB_SERVER_INFO web;
        if (api.getWebServerSetting(web) != 0) return oob::Status(CMPI_RC_ERR_FAILED);
        given.Supplied("BrowserInterfaceEnabled", web.BrowserInterfaceEnabled);
        given.Supplied("SessionTimeout", web.SessionTimeout);
        return oob::Written(api.setWebServerSetting(web));
    }
};

using VyxCIMOOBMgmtWebServerSettings = oob::SettingCollection<VyxCIMOOBMgmtWebServerSetting, oob::Serves::Dash>;

}  // namespace

VYX_REGISTER_COLLECTION(QARN_OOBManagementWebServerSetting, VyxCIMOOBMgmtWebServerSettings);

}  // namespace web_server_setting
