// QARN_OOBManagement8021xSetting: 802.1X authentication of the firmware's link: EAP methods,
// identity, user name, trusted certificate authority, and a password taken and never shown.
#include <string>

#include "provider/core/collection_registry.h"
#include "provider/cim/oob/oob_setting.h"

namespace dot1x_setting {
namespace {

class VyxCIMOOBMgmt8021xSetting : public oob::SettingInstance {
public:
    static constexpr const char* kClass = "QARN_OOBManagement8021xSetting";
    VyxCIMOOBMgmt8021xSetting() : SettingInstance(kClass, "802.1X Settings for OOB Management") {}

private:
    struct Flag {
        const char* name;
        bool CFG_8021x_INFO::*field;
    };
    static constexpr Flag kFlags[] = {{"Enabled", &CFG_8021x_INFO::Enabled},
                                      {"EAP_MD5Enabled", &CFG_8021x_INFO::EAP_MD5Enabled},
                                      {"EAP_TLSEnabled", &CFG_8021x_INFO::EAP_TLSEnabled},
                                      {"EAP_TTLSEnabled", &CFG_8021x_INFO::EAP_TTLSEnabled},
                                      {"EAP_MSCHAPv2Enabled", &CFG_8021x_INFO::EAP_MSCHAPv2Enabled},
                                      {"PEAPEnabled", &CFG_8021x_INFO::PEAPEnabled},
                                      {"VerifyServerCertificate", &CFG_8021x_INFO::VerifyServerCertificate}};

    // A record that cannot be read still gives the instance with its fixed properties.
    bool Fill(HxMgmtApi& api, const oob::Filler& set) override {
        CFG_8021x_INFO dot1x;
        if (api.get8021xSetting(dot1x) != 0) return true;
        accounts::Wipe(dot1x.Password);
        for (const Flag& f : kFlags) set(f.name, dot1x.*f.field);
        set("Identity", dot1x.Identity);
        set("UserName", dot1x.UserName);
        const char* ca = dot1x.TrustedCACertificate.c_str();
        set("TrustedCACertificate",
            std::vector<std::uint8_t>(ca, ca + dot1x.TrustedCACertificate.GetLength()));
        return true;
    }

    // The identity, user name and password must be US-ASCII texts their fields hold, and the
    // certificate at most its record's bytes (CMPI 4, naming the property and its bound, never
    // the password). Nothing is written then.
    CMPIStatus Change(HxMgmtApi& api, const oob::Given& given) override {
        CFG_8021x_INFO dot1x;
        struct Wiper {
            CFG_8021x_INFO& info;
            ~Wiper() { accounts::Wipe(info.Password); }
        } wiper{dot1x};
        if (api.get8021xSetting(dot1x) != 0) return oob::Status(CMPI_RC_ERR_FAILED);
        accounts::Wipe(dot1x.Password);  // empty: the stored password stays
        for (const Flag& f : kFlags) given.Supplied(f.name, dot1x.*f.field);
        const QarnString identity = dot1x.Identity, user = dot1x.UserName;
        given.NamedText("Identity", dot1x.Identity);
        given.NamedText("UserName", dot1x.UserName);
        QarnString password;
        if (VyxCmpiProviderUtil::GetInstanceProperty(given.inst, "Password", password)) dot1x.Password = password;
        accounts::Wipe(password);
        const struct {
            const char* property;
            const mgmtlimits::MgmtText& limit;
            const QarnString& text;
            QarnString held;
        } texts[] = {{"Identity", mgmtlimits::k8021xIdentity, dot1x.Identity, identity},
                     {"UserName", mgmtlimits::k8021xUserName, dot1x.UserName, user},
                     {"Password", mgmtlimits::k8021xPassword, dot1x.Password, QarnString()}};
        for (const auto& t : texts) {
            const CMPIStatus refused = accounts::RefusedText(t.property, t.limit, t.text, t.held);
            if (refused.rc != CMPI_RC_OK) return refused;
        }
        std::vector<std::uint8_t> ca;
        if (given.Bytes("TrustedCACertificate", ca) && !ca.empty()) {
            const CMPIStatus refused = accounts::RefusedBytes("TrustedCACertificate", mgmtlimits::kCertificate, ca.size());
            if (refused.rc != CMPI_RC_OK) return refused;
            dot1x.TrustedCACertificate = std::string(ca.begin(), ca.end()).c_str();
        }
        return oob::Written(api.set8021xSetting(dot1x));
    }
};

using VyxCIMOOBMgmt8021xSettings = oob::SettingCollection<VyxCIMOOBMgmt8021xSetting, oob::Serves::Dash>;

}  // namespace

VYX_REGISTER_COLLECTION(QARN_OOBManagement8021xSetting, VyxCIMOOBMgmt8021xSettings);

}  // namespace dot1x_setting
