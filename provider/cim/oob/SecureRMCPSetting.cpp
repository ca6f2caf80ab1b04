// QARN_OOBManagementSecureRMCPSetting: the firmware's secure RMCP sessions, on a DASH or an ASF
// controller. The three session keys are taken and never shown; a key not given, or given
// empty, stays as stored.
#include <string.h>

#include "provider/core/collection_registry.h"
#include "provider/cim/oob/oob_setting.h"

namespace secure_rmcp_setting {
namespace {

void WipeKey(std::vector<unsigned char>& key) {
    if (!key.empty()) explicit_bzero(key.data(), key.size());
    key.clear();
}

class VyxCIMOOBMgmtSecureRMCPSetting : public oob::SettingInstance {
public:
    static constexpr const char* kClass = "QARN_OOBManagementSecureRMCPSetting";
    VyxCIMOOBMgmtSecureRMCPSetting() : SettingInstance(kClass, "Secure RMCP Settings for OOB Management") {}

private:
    bool Fill(HxMgmtApi& api, const oob::Filler& set) override {
        CFG_SECURED_RMCP_INFO rsp;
        if (api.getSecuredRMCPSetting(rsp) != 0) return false;
        set("Enabled", rsp.Enabled);
        set("Port", rsp.Port);
        set("SessionTimeout", std::uint32_t{rsp.SessionTimeout});
        set("AdministratorRights", std::uint32_t{rsp.AdministratorRights});
        set("OperatorRights", std::uint32_t{rsp.OperatorRights});
        return true;
    }

    // What the instance carries is taken (with a PropertyList, only what it names is carried);
    // a key longer than 20 bytes makes the set operation
    // refuse the whole change (CMPI 1).
    CMPIStatus Change(HxMgmtApi& api, const oob::Given& given) override {
        CFG_SECURED_RMCP_INFO rsp;
        struct Wiper {
            CFG_SECURED_RMCP_INFO& info;
            ~Wiper() {
                WipeKey(info.IntegrityKey);
                WipeKey(info.AdministratorKey);
                WipeKey(info.OperatorKey);
            }
        } wiper{rsp};
        if (api.getSecuredRMCPSetting(rsp) != 0) return oob::Status(CMPI_RC_ERR_FAILED);
        given.Carried("Enabled", rsp.Enabled);
        if (api.isDASH()) given.Carried("Port", rsp.Port);
        given.Carried("SessionTimeout", rsp.SessionTimeout);
        given.Carried("AdministratorRights", rsp.AdministratorRights);
        given.Carried("OperatorRights", rsp.OperatorRights);
        const struct {
            const char* name;
            std::vector<unsigned char>& key;
        } keys[] = {{"IntegrityKey", rsp.IntegrityKey},
                    {"AdministratorKey", rsp.AdministratorKey},
                    {"OperatorKey", rsp.OperatorKey}};
        for (const auto& k : keys) {
            std::vector<std::uint8_t> bytes;
            if (given.Bytes(k.name, bytes) && !bytes.empty()) k.key.assign(bytes.begin(), bytes.end());
            WipeKey(bytes);
        }
        return oob::Written(api.setSecuredRMCPSetting(rsp));
    }
};

using VyxCIMOOBMgmtSecureRMCPSettings =
    oob::SettingCollection<VyxCIMOOBMgmtSecureRMCPSetting, oob::Serves::AnyController>;

}  // namespace

VYX_REGISTER_COLLECTION(QARN_OOBManagementSecureRMCPSetting, VyxCIMOOBMgmtSecureRMCPSettings);

}  // namespace secure_rmcp_setting
