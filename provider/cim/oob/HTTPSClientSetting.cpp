// QARN_OOBManagementHTTPSClientSetting: the certificate authority the firmware trusts when it
// connects to servers over HTTPS.
#include <algorithm>

#include "provider/core/collection_registry.h"
#include "provider/cim/oob/oob_setting.h"

namespace https_client_setting {
namespace {

class VyxCIMOOBMgmtHTTPSClientSetting : public oob::SettingInstance {
public:
    static constexpr const char* kClass = "QARN_OOBManagementHTTPSClientSetting";
    VyxCIMOOBMgmtHTTPSClientSetting() : SettingInstance(kClass, "HTTPS Client Settings for OOB Management") {}

private:
    bool Fill(HxMgmtApi& api, const oob::Filler& set) override {
        CFG_HTTPS_CLIENT_INFO client;
        if (api.getHTTPSClientSetting(client) != 0) return false;
        set("TrustedCACertificate", oob::BytesOf(client.TrustedCACertificate, client.TrustedCACertificateLength));
        return true;
    }

    // Only a carried certificate changes anything (with a PropertyList, only a listed one is carried);
    // one over its record is refused naming it and its bound (CIM error 4), nothing written.
    CMPIStatus Change(HxMgmtApi& api, const oob::Given& given) override {
        CFG_HTTPS_CLIENT_INFO client;
        if (api.getHTTPSClientSetting(client) != 0) return oob::Status(CMPI_RC_ERR_FAILED);
        std::vector<std::uint8_t> ca;
        if (!given.Bytes("TrustedCACertificate", ca)) return oob::Status(CMPI_RC_OK);
        const CMPIStatus refused = accounts::RefusedBytes("TrustedCACertificate", mgmtlimits::kCertificate, ca.size());
        if (refused.rc != CMPI_RC_OK) return refused;
        std::fill(std::begin(client.TrustedCACertificate), std::end(client.TrustedCACertificate), 0);
        std::copy(ca.begin(), ca.end(), client.TrustedCACertificate);
        client.TrustedCACertificateLength = static_cast<unsigned>(ca.size());
        return oob::Written(api.setHTTPSClientSetting(client));
    }
};

using VyxCIMOOBMgmtHTTPSClientSettings =
    oob::SettingCollection<VyxCIMOOBMgmtHTTPSClientSetting, oob::Serves::Dash>;

}  // namespace

VYX_REGISTER_COLLECTION(QARN_OOBManagementHTTPSClientSetting, VyxCIMOOBMgmtHTTPSClientSettings);

}  // namespace https_client_setting
