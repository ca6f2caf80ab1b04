// CIM_ElementSettingData: managed elements to the settings that configure them: tests to their
// job settings, ports and devices to their boot settings, the host to every boot configuration,
// NIC functions and Ethernet ports to their driver parameters, the iSCSI controller to its
// session settings and the management service to its protocol settings.
#include <strings.h>

#include <algorithm>
#include <cstring>

#include "provider/model/storage/HxFCoE.h"
#include "provider/cim/software/software_model.h"

namespace element_setting_data {
namespace {

using namespace software;

#define QVU_ELEMENT_TAIL "CIM_EnabledLogicalElement", "CIM_LogicalElement", "CIM_ManagedSystemElement", "CIM_ManagedElement"
// Covers the element end only; the constructor below adds the bases of the setting end. The
// physical port row spells out its ancestors because a physical element does not descend from the
// logical classes in the shared tail.
const inventory::BaseTable kElementBases = {
    {"CIM_DiagnosticTest", {"CIM_DiagnosticService", "CIM_Service", QVU_ELEMENT_TAIL}},
    {"QARN_OOBManagementService", {"CIM_Service", QVU_ELEMENT_TAIL}},
    {"CIM_ComputerSystem", {"CIM_System", QVU_ELEMENT_TAIL}},
    {kPortControllerClass, {"CIM_PortController", "CIM_Controller", "CIM_LogicalDevice", QVU_ELEMENT_TAIL}},
    {kNetworkControllerClass,
     {"CIM_PCIDevice", "CIM_PCIController", "CIM_Controller", "CIM_LogicalDevice", QVU_ELEMENT_TAIL}},
    {"QARN_EthernetPort", {"CIM_EthernetPort", "CIM_NetworkPort", "CIM_LogicalPort", "CIM_LogicalDevice", QVU_ELEMENT_TAIL}},
    {"QARN_SCSIProtocolController",
     {"CIM_SCSIProtocolController", "CIM_ProtocolController", "CIM_LogicalDevice", QVU_ELEMENT_TAIL}},
    {"QARN_PhysicalPort", {"CIM_PhysicalConnector", "CIM_PhysicalElement", "CIM_ManagedSystemElement", "CIM_ManagedElement"}},
};
#undef QVU_ELEMENT_TAIL

// The setting end's base classes follow from its name.
std::vector<const char*> SettingBases(const char* cls) {
    // Matching starts at the second character, so a class name that merely begins with one of the
    // patterns does not count. The test for an empty name keeps the pointer from passing the
    // terminator.
    const char* rest = cls[0] ? cls + 1 : cls;
    // "QARN_iSCSIBootSettingData" matches here and "QARN_XRBBootSourceSetting" on the next test.
    // "CIM_BootConfigSetting" contains neither pattern and gets CIM_SettingData alone.
    // "BootSourceSetting" does not contain "BootSetting", so the two tests cannot both claim that
    // name.
    if (std::strstr(rest, "BootSetting")) return {"CIM_BootSettingData", "CIM_SettingData"};
    if (std::strstr(rest, "BootSourceSetting")) return {"CIM_BootSourceSetting", "CIM_SettingData"};
    return {"CIM_SettingData"};
}

// A pair with the managed element as first member and the setting as second. Of the flags it
// reports, only IsDefault is chosen by the caller; the rest are fixed in the fill.
class VyxCIMElementSettingData : public Pair {
public:
    VyxCIMElementSettingData(const char* elementKey, const char* elementClass, const char* settingKey,
                             const char* settingClass, std::uint16_t isDefault)
        : Pair("CIM_ElementSettingData", elementClass, "ManagedElement", elementKey, settingClass, "SettingData",
               settingKey, kElementBases),
          m_uIsDefault(isDefault) {
        // Must run after the Pair base is built, since it extends the base classes recorded for
        // the setting end; kElementBases has no rows for setting classes.
        for (const char* base : SettingBases(settingClass)) AddBaseClass(settingClass, base);
    }

    bool FillInstanceProperties(const char* nameSpace, const char** props, CMPIInstance*& inst) override {
        // The association's own fill goes first, and its failure ends the call before any flag is
        // set.
        if (!VyxCIMAssociation::FillInstanceProperties(nameSpace, props, inst)) return false;
        const Filler set{inst, props};
        set("IsDefault", m_uIsDefault);
        // mMember2 is the setting end. IsCurrent is set only for the tests' job settings and is
        // left out for every other pair.
        if (mMember2.IsOfClass("CIM_JobSettingData")) set("IsCurrent", std::uint16_t{1});
        set("IsNext", std::uint16_t{2});
        set("IsMinimum", std::uint16_t{1});
        set("IsMaximum", std::uint16_t{1});
        set("IsPending", std::uint16_t{3});
        return true;
    }

    void PrintMemory(const char* indent) override {
        VyxCIMAssociation::PrintMemory(indent);
        QarnDebug::Print(1, "%s  m_uIsDefault = %u\r\n", indent, m_uIsDefault);
    }

private:
    std::uint16_t m_uIsDefault;
};

const char* const kOobSettings[] = {"IPv4", "IPv6", "HTTP", "HTTPS", "RMCP", "SecureRMCP", "WebServer", "AD", "8021x",
                                    "HTTPSClient"};
// Both names also appear in kOobSettings, so Instances uses one list or the other; walking both
// would pair RMCP and SecureRMCP twice.
const char* const kAsfSettings[] = {"RMCP", "SecureRMCP"};

bool Instances(std::vector<VyxCIMClassInstance*>& out) {
    // Read once and used as the key of every CIM_ComputerSystem end. CIM_HostedService takes its
    // host key from the same call, so both associations name the same system.
    const QarnString host = Util::CSName();
    auto add = [&](const char* elementClass, const char* elementKey, const char* settingClass,
                   const QarnString& settingKey, std::uint16_t isDefault) {
        out.push_back(new VyxCIMElementSettingData(elementKey, elementClass, settingKey.c_str(), settingClass, isDefault));
    };
    // The format must hold exactly one %s, because id is the only argument supplied.
    auto keyed = [](const char* format, const char* id) {
        QarnString k;
        k.Format(format, id);
        return k;
    };
    for (const QarnString& test : inventory::KeysOf("CIM_DiagnosticTest"))
        add("CIM_DiagnosticTest", test.c_str(), "CIM_JobSettingData",
            keyed("QARN:DefaultJobSettingData_%s", test.c_str()), 1);
    VyxHostRef model = inventory::Host();
    // Without a host model only the port and device pairs drop out; the test pairs above and the
    // controller pairs below are still listed.
    if (model)
        inventory::ForEachPort(*model.get(), [&](HxPhysicalAdapter& adapter, HxPhysicalPort& port) {
            if (!adapter.IsTalvenor()) return;
            XRB_BOOT_CFG_INFO agent;
            // Success of the call is what counts; the record's contents are not used. A port with
            // a boot record yields two pairs, one from the port to its boot source setting and one
            // from the host to the boot configuration.
            if (port.GetBootCfgInfo(agent) == 0) {
                add("QARN_PhysicalPort", port.GetId(), "QARN_XRBBootSourceSetting",
                    keyed("XRBBootSourceSetting:%s", port.GetId()), 0);
                add("CIM_ComputerSystem", host.c_str(), "CIM_BootConfigSetting",
                    keyed("BootConfigSetting:%s", port.GetId()), 0);
            }
            for (unsigned f = 0; f < port.GetFunctionCount(); ++f) {
                VyxAutoRefCountObjPtr<HxFunction> function;
                // An index without a function is passed over, so a gap does not end the walk over
                // the port.
                if (port.GetFunction(static_cast<unsigned short>(f), function) != 0 || function.IsNull()) continue;
                FUNCTION_R_INFO fi;
                const unsigned type = function->NicType();
                // Only these two types link driver settings to the function itself. The type is
                // tested first, so GetFunctionInfo is not called for other functions, and fi is
                // read only after that call succeeds.
                if ((type == 4 || type == 5) && function->GetFunctionInfo(fi) == 0 && fi.DriverLoaded)
                    add(kNetworkControllerClass, function->GetId(), kSettingsClass, SettingsKey(function->GetId()), 0);
                VyxAutoRefCountObjPtr<HxNdisDevice> l2;
                NDIS_R_INFO ni;
                // Uses the same driver test as ForEachLoadedL2 and the same SettingsKey, so the
                // pair carries the key under which that L2 device's settings are listed.
                if (function->GetNdisDevice(l2) == 0 && !l2.IsNull() && l2->GetNdisInfo(ni) == 0 && ni.DriverLoaded)
                    add("QARN_EthernetPort", l2->GetId(), kSettingsClass, SettingsKey(l2->GetId()), 0);
                VyxAutoRefCountObjPtr<HxFCoEDevice> fcoe;
                FCOE_BOOT_CFG_INFO fcoeBoot;
                // Follows the port pattern: a readable boot record gives one pair from the device
                // and one from the host, both keyed by the FCoE device id.
                if (function->GetFCoEDevice(fcoe) == 0 && !fcoe.IsNull() && fcoe->GetBootCfgInfo(fcoeBoot) == 0) {
                    add(kPortControllerClass, fcoe->GetId(), "QARN_FCoEBootSettingData",
                        keyed("FCOEBootSettingData:%s", fcoe->GetId()), 0);
                    add("CIM_ComputerSystem", host.c_str(), "CIM_BootConfigSetting",
                        keyed("BootConfigSetting:%s", fcoe->GetId()), 0);
                }
                VyxAutoRefCountObjPtr<HxISCSIDevice> iscsi;
                // This continue is harmless only because iSCSI comes last in the loop body. Code
                // for another device kind must go above it, or functions without iSCSI would skip
                // it.
                if (function->GetISCSIDevice(iscsi) != 0 || iscsi.IsNull()) continue;
                ISCSI_BOOT_CFG_INFO iscsiBoot;
                if (iscsi->GetBootCfgInfo(iscsiBoot) == 0) {
                    add(kPortControllerClass, iscsi->GetId(), "QARN_iSCSIBootSettingData",
                        keyed("ISCSIBootSettingData:%s", iscsi->GetId()), 0);
                    add("CIM_ComputerSystem", host.c_str(), "CIM_BootConfigSetting",
                        keyed("BootConfigSetting:%s", iscsi->GetId()), 0);
                }
                ISCSI_NEGOTIATION_R_INFO negotiation;
                // Independent of the boot record above: a device can have session settings without
                // boot settings, or the reverse.
                if (iscsi->GetNegotiationInfo(negotiation) == 0)
                    add("QARN_SCSIProtocolController", iscsi->GetId(), "CIM_iSCSISessionSettings",
                        keyed("iSCSISessionSettings_%s", iscsi->GetId()), 1);
            }
        });
    Controller controller;
    if (!ReadController(controller, false)) return false;
    if (controller.present) {
        const bool dash = controller.dash;
        // The two arrays differ in length and so in type; copying them into vectors gives the
        // conditional one common type. The range-for keeps the temporary alive for the whole loop.
        for (const char* x : dash ? std::vector<const char*>(std::begin(kOobSettings), std::end(kOobSettings))
                                  : std::vector<const char*>(std::begin(kAsfSettings), std::end(kAsfSettings))) {
            QarnString cls, key;
            // "IPv4" gives class QARN_OOBManagementIPv4Setting and key
            // "QARN:OOBManagementIPv4Setting"; the two differ only in the character after QARN.
            cls.Format("QARN_OOBManagement%sSetting", x);
            key.Format("QARN:OOBManagement%sSetting", x);
            // A setting whose record the controller does not hold is not listed, and not paired.
            const std::vector<QarnString> listed = inventory::KeysOf(cls.c_str());
            // The whole key is compared, so a change to the key format here without the same
            // change in the setting class would silently drop the pair.
            if (std::find(listed.begin(), listed.end(), key) == listed.end()) continue;
            add("QARN_OOBManagementService", "OOBManagementService", cls.c_str(), key, 1);
        }
    }
    return true;
}

}  // namespace

SOFTWARE_COLLECTION(CIM_ElementSettingData, VyxCIMElementSettingsData, Instances, true);

}  // namespace element_setting_data
