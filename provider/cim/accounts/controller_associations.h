// What the associations over the management controller share: their read-only collection, the
// walk over the controller's roles, and the one instance built beside any reachable controller.
#pragma once

#include <functional>

#include "provider/cim/accounts/account_access.h"

namespace accounts {

// The collection of an association over the controller: built by `enumerate`, never changed by
// a client (modify and delete answer 7; create keeps the core's 2 or 1).
class AssociationCollection : public ControllerCollection {
public:
    using ControllerCollection::ControllerCollection;
    using VyxCIMClassInstances::ModifyInstance;
    CMPIStatus ModifyInstance(const CMPIContext*, const CMPIResult*, const CMPIObjectPath*, const CMPIInstance*,
                              const char**) override {
        return {CMPI_RC_ERR_NOT_SUPPORTED, nullptr};
    }
};

// Each role of a DASH controller in ascending order, by the number its record holds (1-32).
// True with no visit when the host has no controller; false when the controller cannot be had;
// a controller that is not DASH gives `otherKind`. A record that cannot be read ends the walk.
bool ForEachRole(bool otherKind, const std::function<void(unsigned)>& visit);

// One instance beside any controller that can be had, DASH or ASF, built from the controller
// object while the device lock is held: none without a controller, a failure when it cannot be had.
bool OneBesideAnyController(std::vector<VyxCIMClassInstance*>& out,
                            const std::function<VyxCIMClassInstance*(HxMgmtApi&)>& make);

// The key text of a role: "Role:%u".
QarnString RoleName(unsigned role);

}  // namespace accounts
