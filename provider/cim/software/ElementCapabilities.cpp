// CIM_ElementCapabilities: each element that has a capabilities instance to it: the diagnostic
// tests, the management controller's services and accounts, the installation and boot services.
#include "provider/cim/software/software_model.h"

namespace element_capabilities {
namespace {

using namespace software;

// Holds the four ancestors shared by the element classes below. It expands to bare list items, so
// a row can put its nearer bases in front, and it is undefined after the table to keep the name
// local.
#define QVU_ELEMENT_TAIL "CIM_EnabledLogicalElement", "CIM_LogicalElement", "CIM_ManagedSystemElement", "CIM_ManagedElement"
// Maps a class to its ancestors, nearest first, for both ends of the association. Every class that
// Instances pairs has a row here, so a new pairing needs a row for its element and one for its
// capabilities.
const inventory::BaseTable kBases = {
    {"CIM_DiagnosticTest", {"CIM_DiagnosticService", "CIM_Service", QVU_ELEMENT_TAIL}},
    {"CIM_AccountManagementService", {"CIM_SecurityService", "CIM_Service", QVU_ELEMENT_TAIL}},
    {"CIM_RoleBasedAuthorizationService",
     {"CIM_PrivilegeManagementService", "CIM_AuthorizationService", "CIM_SecurityService", "CIM_Service",
      QVU_ELEMENT_TAIL}},
    {"CIM_Account", {QVU_ELEMENT_TAIL}},
    {"QARN_OOBManagementService", {"CIM_Service", QVU_ELEMENT_TAIL}},
    {"CIM_OpaqueManagementDataService", {"CIM_Service", QVU_ELEMENT_TAIL}},
    {"CIM_SoftwareInstallationService", {"CIM_Service", QVU_ELEMENT_TAIL}},
    {"CIM_BootService", {"CIM_Service", QVU_ELEMENT_TAIL}},
    {"QARN_DiagnosticServiceCapabilities", {"CIM_DiagnosticServiceCapabilities", "CIM_Capabilities"}},
    {"CIM_RoleBasedManagementCapabilities", {"CIM_PrivilegeManagementCapabilities", "CIM_Capabilities"}},
    {"CIM_OpaqueManagementDataCapabilities", {"CIM_EnabledLogicalElementCapabilities", "CIM_Capabilities"}},
    {"CIM_AccountManagementCapabilities", {"CIM_EnabledLogicalElementCapabilities", "CIM_Capabilities"}},
    {"QARN_OOBManagementServiceCapabilities", {"CIM_Capabilities"}},
    {"CIM_EnabledLogicalElementCapabilities", {"CIM_Capabilities"}},
    {"CIM_SoftwareInstallationServiceCapabilities", {"CIM_Capabilities"}},
    {"CIM_BootServiceCapabilities", {"CIM_Capabilities"}},
};
#undef QVU_ELEMENT_TAIL

// One fixed pairing, element end first. The pointers refer to string literals, so rows can be
// copied or referenced freely.
struct Row {
    const char* elementClass;
    const char* elementKey;
    const char* capabilitiesClass;
    const char* capabilitiesKey;
};
const Row kManagement = {"QARN_OOBManagementService", "OOBManagementService", "QARN_OOBManagementServiceCapabilities",
                         "QARN:OOBManagementServiceCapabilities"};
// Paired only when the controller reports dash. Some capabilities keys carry the "QARN:" prefix
// and others do not, so a key has to be written out and cannot be derived from its class.
const Row kDash[] = {
    {"CIM_RoleBasedAuthorizationService", "RoleBasedAuthorizationService", "CIM_RoleBasedManagementCapabilities",
     "RoleBasedManagementCapabilities"},
    {"CIM_AccountManagementService", "AccountManagementService", "CIM_AccountManagementCapabilities",
     "AccountManagementCapabilities"},
    {"CIM_OpaqueManagementDataService", "OpaqueManagementDataService", "CIM_OpaqueManagementDataCapabilities",
     "QARN:OpaqueManagementDataCapabilities"},
};
const Row kAlways[] = {
    {"CIM_SoftwareInstallationService", "SoftwareInstallationService", "CIM_SoftwareInstallationServiceCapabilities",
     "SoftwareInstallationServiceCapabilities"},
    {"CIM_BootService", "BootService", "CIM_BootServiceCapabilities", "BootServiceCapabilities"},
};

// Appends pairs in the order tests, controller, fixed services. With two tests and a present dash
// controller holding three accounts the result is 2 + 1 + 3 + 3 + 2 = 11 pairs.
bool Instances(std::vector<VyxCIMClassInstance*>& out) {
    auto add = [&](const char* elementClass, const char* elementKey, const char* capClass, const char* capKey) {
        out.push_back(new Pair("CIM_ElementCapabilities", elementClass, "ManagedElement", elementKey, capClass,
                               "Capabilities", capKey, kBases));
    };
    auto addRow = [&](const Row& r) { add(r.elementClass, r.elementKey, r.capabilitiesClass, r.capabilitiesKey); };
    for (const QarnString& test : inventory::KeysOf("CIM_DiagnosticTest")) {
        QarnString caps;
        // Each test has its own capabilities instance, named after it: test key "X" gives
        // "QARN:DiagnosticServiceCapabilities_X".
        caps.Format("QARN:DiagnosticServiceCapabilities_%s", test.c_str());
        add("CIM_DiagnosticTest", test.c_str(), "QARN_DiagnosticServiceCapabilities", caps.c_str());
    }
    Controller controller;
    // Passes true where the setting data and hosted service listings pass false; of the three,
    // only this one goes on to use controller.accounts. A failed read ends the listing with false,
    // while a missing controller merely leaves present unset.
    if (!ReadController(controller, true)) return false;
    if (controller.present) addRow(kManagement);
    if (controller.dash) {
        for (const Row& r : kDash) addRow(r);
        // Accounts are many to one: ordinal 3 becomes "User:3", and every account points to the
        // same capabilities instance.
        for (std::uint32_t ordinal : controller.accounts) {
            QarnString account;
            // The cast matches the unsigned ordinal to the int that %d expects in a variable
            // argument list.
            account.Format("User:%d", static_cast<int>(ordinal));
            add("CIM_Account", account.c_str(), "CIM_EnabledLogicalElementCapabilities",
                "QARN:EnabledLogicalElementCapabilities_Account");
        }
    }
    // These two services do not depend on a controller, so they are paired even when none is
    // present.
    for (const Row& r : kAlways) addRow(r);
    return true;
}

}  // namespace

SOFTWARE_COLLECTION(CIM_ElementCapabilities, VyxCIMElementCapabilities, Instances, false);

}  // namespace element_capabilities
