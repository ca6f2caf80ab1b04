// QARN_OOBManagementHTTPSSetting: the firmware's HTTPS listener with its certificates. The
// server's private key is taken and never shown.
#include <string.h>

#include "provider/core/collection_registry.h"
#include "provider/cim/oob/oob_setting.h"

namespace https_setting {
namespace {

class VyxCIMOOBMgmtHTTPSSetting : public oob::SettingInstance {
public:
    static constexpr const char* kClass = "QARN_OOBManagementHTTPSSetting";
    VyxCIMOOBMgmtHTTPSSetting() : SettingInstance(kClass, "HTTPS Settings for OOB Management") {}

private:
    bool Fill(HxMgmtApi& api, const oob::Filler& set) override {
        CFG_HTTPS_INFO https;
        if (api.getHTTPSSetting(https) != 0) return false;
        set("Enabled", https.Enabled);
        set("Port", https.Port);
        set("Realm", https.Realm);
        set("BasicAuthenticationEnabled", https.BasicAuthenticationEnabled);
        set("TrustedCACertificate", oob::BytesOf(https.TrustedCACertificate, https.TrustedCACertificateLength));
        set("ServerCertificate", oob::BytesOf(https.ServerCertificate, https.ServerCertificateLength));
        return true;
    }

    // Certificates and key are taken whatever the property list; one over its record refuses the
    // whole change, as a realm its field cannot hold does (CIM error 4, naming it and its bound).
    // A key not given (or empty) goes as length 0, which keeps the stored key.
    CMPIStatus Change(HxMgmtApi& api, const oob::Given& given) override {
        CFG_HTTPS_INFO https;
        struct Wiper {
            CFG_HTTPS_INFO& info;
            ~Wiper() { explicit_bzero(info.ServerPrivateKey, sizeof info.ServerPrivateKey); }
        } wiper{https};
        if (api.getHTTPSSetting(https) != 0) return oob::Status(CMPI_RC_ERR_FAILED);
        struct Buffer {
            const char* name;
            unsigned char* data;
            unsigned* length;
        } buffers[] = {{"TrustedCACertificate", https.TrustedCACertificate, &https.TrustedCACertificateLength},
                       {"ServerCertificate", https.ServerCertificate, &https.ServerCertificateLength},
                       {"ServerPrivateKey", https.ServerPrivateKey, &https.ServerPrivateKeyLength}};
        for (const Buffer& b : buffers) {
            std::vector<std::uint8_t> bytes;
            if (!given.Bytes(b.name, bytes)) continue;
            const CMPIStatus refused = accounts::RefusedBytes(b.name, mgmtlimits::kCertificate, bytes.size());
            if (refused.rc == CMPI_RC_OK) {
                explicit_bzero(b.data, kMgmtCertificateSize);
                std::copy(bytes.begin(), bytes.end(), b.data);
                *b.length = static_cast<unsigned>(bytes.size());
            }
            if (!bytes.empty()) explicit_bzero(bytes.data(), bytes.size());
            if (refused.rc != CMPI_RC_OK) return refused;
        }
        given.Supplied("Enabled", https.Enabled);
        given.Supplied("Port", https.Port);
        const QarnString held = https.Realm;
        given.NamedText("Realm", https.Realm);
        given.Supplied("BasicAuthenticationEnabled", https.BasicAuthenticationEnabled);
        const CMPIStatus realm = accounts::RefusedText("Realm", mgmtlimits::kHttpsRealm, https.Realm, held);
        if (realm.rc != CMPI_RC_OK) return realm;
        return oob::Written(api.setHTTPSSetting(https));
    }
};

using VyxCIMOOBMgmtHTTPSSettings = oob::SettingCollection<VyxCIMOOBMgmtHTTPSSetting, oob::Serves::Dash>;

}  // namespace

VYX_REGISTER_COLLECTION(QARN_OOBManagementHTTPSSetting, VyxCIMOOBMgmtHTTPSSettings);

}  // namespace https_setting
