// CIM_ServiceServiceDependency: the fixed dependencies among the services of a DASH controller;
// the management service must be started for the other three, and account management cooperates
// with role-based authorization.
#include "provider/core/support/QarnDebug.h"
#include "provider/cim/accounts/controller_associations.h"
#include "provider/cim/inventory/inventory_model.h"

namespace service_service_dependency {
namespace {

const inventory::BaseTable kBases = {
    {"CIM_AccountManagementService", {"CIM_SecurityService", "CIM_Service"}},
    {"CIM_RoleBasedAuthorizationService",
     {"CIM_PrivilegeManagementService", "CIM_AuthorizationService", "CIM_SecurityService", "CIM_Service"}},
    {"QARN_OOBManagementService", {"CIM_Service"}},
    {"CIM_OpaqueManagementDataService", {"CIM_Service"}},
};

// Written unchanged into TypeOfDependency, so these must stay the values the CIM schema defines
// for that property.
constexpr std::uint16_t kMustBeStarted = 3, kCooperate = 5;

// One row of the graph: the dependent service relies on the antecedent. The pointers refer to
// string literals, which live for the whole program.
struct Edge {
    const char* antecedentClass;
    const char* antecedent;
    const char* dependentClass;
    const char* dependent;
    std::uint16_t type;
};
// The first row is the only cooperation; the other three hang on the management service. Each row
// becomes one instance, so a DASH controller gives four.
constexpr Edge kGraph[] = {
    {"CIM_AccountManagementService", "AccountManagementService", "CIM_RoleBasedAuthorizationService",
     "RoleBasedAuthorizationService", kCooperate},
    {"QARN_OOBManagementService", "OOBManagementService", "CIM_AccountManagementService", "AccountManagementService",
     kMustBeStarted},
    {"QARN_OOBManagementService", "OOBManagementService", "CIM_RoleBasedAuthorizationService",
     "RoleBasedAuthorizationService", kMustBeStarted},
    {"QARN_OOBManagementService", "OOBManagementService", "CIM_OpaqueManagementDataService",
     "OpaqueManagementDataService", kMustBeStarted},
};

class VyxCIMServiceServiceDependency : public inventory::PairAssociation {
public:
    explicit VyxCIMServiceServiceDependency(const Edge& edge)
        : PairAssociation("CIM_ServiceServiceDependency", edge.antecedentClass, "Antecedent", edge.antecedent,
                          edge.dependentClass, "Dependent", edge.dependent, kBases),
          muTypeOfDependency(edge.type) {}

    // The type only beside both references: an end that is missing fails the whole instance.
    bool FillInstanceProperties(const char* nameSpace, const char** props, CMPIInstance*& inst) override {
        if (!PairAssociation::FillInstanceProperties(nameSpace, props, inst)) return false;
        // A property filter that leaves out TypeOfDependency is no failure: the property is
        // skipped and the result is still true.
        if (IsPropertyInFilter("TypeOfDependency", props))
            VyxCmpiProviderUtil::SetInstanceProperty(inst, "TypeOfDependency", muTypeOfDependency);
        return true;
    }

    // Prints this class's own field, then lets the base print its part under the same indent.
    void PrintMemory(const char* indent) override {
        QarnDebug::Print(1, "%s%s.%s(%u) at address[%p - 0x%x].", indent, "VyxCIMServiceServiceDependency",
                         "muTypeOfDependency", static_cast<unsigned>(muTypeOfDependency), static_cast<void*>(this),
                         static_cast<unsigned>(sizeof *this));
        PairAssociation::PrintMemory(indent);
    }

private:
    std::uint16_t muTypeOfDependency;
};

// DashController answers Unreachable for an ASF controller too, so there this enumeration fails,
// while a host without a controller succeeds with nothing.
bool EnumerateEdges(std::vector<VyxCIMClassInstance*>& out) {
    switch (accounts::DashController()) {
    case accounts::Controller::None: return true;
    case accounts::Controller::Unreachable: return false;
    case accounts::Controller::Dash: break;
    }
    // The session inside DashController has ended by now; the rows are constants, so building from
    // them needs no controller. Nothing here deletes the new instances: they pass to the caller
    // through `out`.
    for (const Edge& edge : kGraph) out.push_back(new VyxCIMServiceServiceDependency(edge));
    return true;
}

class VyxCIMServiceServiceDependencies : public accounts::AssociationCollection {
public:
    VyxCIMServiceServiceDependencies() : AssociationCollection("CIM_ServiceServiceDependency", EnumerateEdges) {}
};

}  // namespace

VYX_REGISTER_COLLECTION(CIM_ServiceServiceDependency, VyxCIMServiceServiceDependencies);

}  // namespace service_service_dependency
