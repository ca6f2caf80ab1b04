// QARN_OOBManagementHTTPSetting: the firmware's HTTP listener (switch, port, realm, WS-Identify).
#include "provider/core/collection_registry.h"
#include "provider/cim/oob/oob_setting.h"

namespace http_setting {
namespace {

// Publishes the firmware's HTTP listener record as CIM properties and takes changes to it. Fill
// copies the record out. Change reads the same record first, lays the supplied values over it and
// writes the whole record back, so a property the client leaves out goes back with the value just
// read.
class VyxCIMOOBMgmtHTTPSetting : public oob::SettingInstance {
public:
    static constexpr const char* kClass = "QARN_OOBManagementHTTPSetting";
    VyxCIMOOBMgmtHTTPSetting() : SettingInstance(kClass, "HTTP Settings for OOB Management") {}

private:
    bool Fill(HxMgmtApi& api, const oob::Filler& set) override {
        CFG_HTTP_INFO http;
        if (api.getHTTPSetting(http) != 0) return false;
        set("Enabled", http.Enabled);
        set("Port", http.Port);
        set("Realm", http.Realm);
        set("WSIdentifyOnly", http.WSIdentifyOnly);
        return true;
    }
    CMPIStatus Change(HxMgmtApi& api, const oob::Given& given) override {
        CFG_HTTP_INFO http;
        if (api.getHTTPSetting(http) != 0) return oob::Status(CMPI_RC_ERR_FAILED);
        given.Supplied("Enabled", http.Enabled);
        given.Supplied("Port", http.Port);
        // The realm is copied before NamedText can replace it, because RefusedText compares
        // against the text held so far. The check runs before setHTTPSetting, so a refused realm
        // leaves the switch and port unwritten too.
        const QarnString held = http.Realm;
        given.NamedText("Realm", http.Realm);
        given.Supplied("WSIdentifyOnly", http.WSIdentifyOnly);
        const CMPIStatus realm = accounts::RefusedText("Realm", mgmtlimits::kHttpRealm, http.Realm, held);
        if (realm.rc != CMPI_RC_OK) return realm;
        return oob::Written(api.setHTTPSetting(http));
    }
};

using VyxCIMOOBMgmtHTTPSettings = oob::SettingCollection<VyxCIMOOBMgmtHTTPSetting, oob::Serves::Dash>;

}  // namespace

VYX_REGISTER_COLLECTION(QARN_OOBManagementHTTPSetting, VyxCIMOOBMgmtHTTPSettings);

}  // namespace http_setting
