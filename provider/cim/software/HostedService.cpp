// CIM_HostedService: the host system to every service it offers: the diagnostic tests and their
// help, the management controller's services, and the always-present configuration services.
#include "provider/cim/software/software_model.h"

namespace hosted_service {
namespace {

using namespace software;

// Ancestors of both ends, nearest first, ending at CIM_System or CIM_Service; the deeper element
// classes listed in the capabilities and setting data tables are left out. A service added to the
// lists below needs its own row here.
const inventory::BaseTable kBases = {
    {"CIM_ComputerSystem", {"CIM_System"}},
    {"CIM_DiagnosticTest", {"CIM_DiagnosticService", "CIM_Service"}},
    {"QARN_iSCSIConfigurationService", {"CIM_iSCSIConfigurationService", "CIM_Service"}},
    {"CIM_AccountManagementService", {"CIM_SecurityService", "CIM_Service"}},
    {"CIM_RoleBasedAuthorizationService",
     {"CIM_PrivilegeManagementService", "CIM_AuthorizationService", "CIM_SecurityService", "CIM_Service"}},
    {"CIM_HelpService", {"CIM_Service"}},
    {"QARN_OOBManagementService", {"CIM_Service"}},
    {"CIM_OOBAlertService", {"CIM_Service"}},
    {"CIM_OpaqueManagementDataService", {"CIM_Service"}},
    {"CIM_SoftwareInstallationService", {"CIM_Service"}},
    {"QARN_DriverParamCfgService", {"CIM_Service"}},
    {"CIM_BootService", {"CIM_Service"}},
    {"QARN_FCConfigurationService", {"CIM_Service"}},
};

// Class and key of one Dependent end. Both are stored because a key does not always follow from
// its class: QARN_FCConfigurationService is keyed "FCoEConfigurationService".
struct Service {
    const char* cls;
    const char* key;
};
const Service kBesideController[] = {{"QARN_OOBManagementService", "OOBManagementService"},
                                     {"CIM_OOBAlertService", "QARN:OOBAlertService"}};
// Needs the dash flag, not just a present controller.
const Service kBesideDash[] = {{"CIM_RoleBasedAuthorizationService", "RoleBasedAuthorizationService"},
                               {"CIM_AccountManagementService", "AccountManagementService"},
                               {"CIM_OpaqueManagementDataService", "OpaqueManagementDataService"}};
const Service kAlways[] = {{"CIM_SoftwareInstallationService", "SoftwareInstallationService"},
                           {"QARN_DriverParamCfgService", "DriverParamCfgService"},
                           {"CIM_BootService", "BootService"},
                           {"QARN_FCConfigurationService", "FCoEConfigurationService"},
                           {"QARN_iSCSIConfigurationService", "iSCSIConfigurationService"}};

// Every pair has the host as Antecedent. Two tests and a present dash controller give 4 + 2 + 3 +
// 5 = 14 pairs.
bool Instances(std::vector<VyxCIMClassInstance*>& out) {
    const QarnString host = Util::CSName();
    auto add = [&](const char* cls, const char* key) {
        out.push_back(new Pair("CIM_HostedService", "CIM_ComputerSystem", "Antecedent", host.c_str(), cls, "Dependent",
                               key, kBases));
    };
    for (const QarnString& test : inventory::KeysOf("CIM_DiagnosticTest")) {
        add("CIM_DiagnosticTest", test.c_str());
        QarnString help;
        // Each test brings a second service, its help: test key "X" adds "QARN:HelpService_X"
        // beside "X" itself.
        help.Format("QARN:HelpService_%s", test.c_str());
        add("CIM_HelpService", help.c_str());
    }
    Controller controller;
    // A failed read returns false before the fixed services are added. An absent controller is not
    // a failure and only skips the two lists that depend on it.
    if (!ReadController(controller, false)) return false;
    if (controller.present)
        for (const Service& s : kBesideController) add(s.cls, s.key);
    // Tested separately from present, so the two lists do not rely on each other.
    if (controller.dash)
        for (const Service& s : kBesideDash) add(s.cls, s.key);
    // Added last and without condition, so a host with no tests and no controller still lists
    // these five services.
    for (const Service& s : kAlways) add(s.cls, s.key);
    return true;
}

}  // namespace

SOFTWARE_COLLECTION(CIM_HostedService, VyxCIMHostedServices, Instances, false);

}  // namespace hosted_service
