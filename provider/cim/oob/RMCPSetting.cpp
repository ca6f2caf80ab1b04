// QARN_OOBManagementRMCPSetting: the firmware's plain RMCP listener, on a DASH or an ASF
// controller. A change takes whatever the instance carries, read as its declared type (with a
// PropertyList, the provider's modify has left out what the list does not name); an ASF controller keeps its fixed port and has no ping-only mode.
#include "provider/core/collection_registry.h"
#include "provider/cim/oob/oob_setting.h"

namespace rmcp_setting {
namespace {

class VyxCIMOOBMgmtRMCPSetting : public oob::SettingInstance {
public:
    static constexpr const char* kClass = "QARN_OOBManagementRMCPSetting";
    VyxCIMOOBMgmtRMCPSetting() : SettingInstance(kClass, "RMCP Settings for OOB Management") {}

private:
    bool Fill(HxMgmtApi& api, const oob::Filler& set) override {
        CFG_RMCP_INFO rmcp;
        if (api.getRMCPSetting(rmcp) != 0) return false;
        set("Enabled", rmcp.Enabled);
        set("PingOnly", rmcp.PingOnly);
        set("Port", rmcp.Port);
        return true;
    }
    CMPIStatus Change(HxMgmtApi& api, const oob::Given& given) override {
        CFG_RMCP_INFO rmcp;
        if (api.getRMCPSetting(rmcp) != 0) return oob::Status(CMPI_RC_ERR_FAILED);
        given.Carried("Enabled", rmcp.Enabled);
        if (api.isDASH()) {
            given.Carried("PingOnly", rmcp.PingOnly);
            given.Carried("Port", rmcp.Port);
        }
        return oob::Written(api.setRMCPSetting(rmcp));
    }
};

using VyxCIMOOBMgmtRMCPSettings = oob::SettingCollection<VyxCIMOOBMgmtRMCPSetting, oob::Serves::AnyController>;

}  // namespace

VYX_REGISTER_COLLECTION(QARN_OOBManagementRMCPSetting, VyxCIMOOBMgmtRMCPSettings);

}  // namespace rmcp_setting
