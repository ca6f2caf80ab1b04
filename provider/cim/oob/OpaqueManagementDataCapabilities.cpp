// CIM_OpaqueManagementDataCapabilities: the limits of the opaque-data service of a DASH
// controller.
#include "provider/core/support/QarnDebug.h"
#include "provider/core/collection_registry.h"
#include "provider/cim/oob/oob_setting.h"

namespace opaque_management_data_capabilities {
namespace {

// Publishes what the opaque-data service can do and how much it can hold. Apart from the total
// storage, which is asked of the controller at each fill, the values are fixed in the code. The
// transfer limit is a copy: the service's Read applies its own constant, kReadBytes, so the two
// must be changed together.
constexpr std::uint64_t kTransferBytes = 128;  // most bytes one Read answers

class VyxCIMOpaqueMgmtDataCap : public VyxCIMClassInstance {
public:
    VyxCIMOpaqueMgmtDataCap()
        : VyxCIMClassInstance(m_strInstanceID), m_strInstanceID("QARN:OpaqueManagementDataCapabilities") {
        AddKey("InstanceID", m_strInstanceID);
    }
    static constexpr const char* kClass = "CIM_OpaqueManagementDataCapabilities";
    const char* GetMofClassName() override { return kClass; }

    bool FillInstanceProperties(const char*, const char** props, CMPIInstance*& inst) override {
        FillInstanceKeys(inst);
        accounts::Device device;
        // The device is needed only for the total storage, yet failing to open it fails the whole
        // fill, fixed values included.
        if (!device.Open()) return false;
        const oob::Filler set{props, inst};
        set("ElementName", "Capabilities of the Opaque Management Data Service");
        set("ElementNameEditSupported", false);
        set("TruncationSupported", true);
        set("SupportedMethods", std::vector<std::uint16_t>{2, 3, 5, 8, 9});
        const int total = device.Api().get_omdata_total_storage();
        // A negative total means no figure was obtained, so the property is left out. Cast to 64
        // bits unsigned, -1 would be shown as 18446744073709551615 bytes.
        if (total >= 0) set("MaxAvailableStorage", static_cast<std::uint64_t>(total));
        set("MaxReadLength", kTransferBytes);
        set("MaxWriteLength", kTransferBytes);
        return true;
    }

    void PrintMemory(const char* indent) override {
        QarnDebug::Print(1, "%s%s.%s(\"%s\") at address[%p - 0x%x].", indent, "VyxCIMOpaqueMgmtDataCap",
                         "m_strInstanceID", m_strInstanceID.c_str(), static_cast<void*>(&m_strInstanceID),
                         static_cast<unsigned>(sizeof m_strInstanceID));
        VyxCIMClassInstance::PrintMemory(indent);
    }

private:
    QarnString m_strInstanceID;
};

using VyxCIMOpaqueMgmtDataCaps = oob::SettingCollection<VyxCIMOpaqueMgmtDataCap, oob::Serves::Dash, oob::Changes::Refused>;

}  // namespace

VYX_REGISTER_COLLECTION(CIM_OpaqueManagementDataCapabilities, VyxCIMOpaqueMgmtDataCaps);

}  // namespace opaque_management_data_capabilities
