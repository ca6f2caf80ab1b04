/*
 * Walks a DASH controller's roles, or builds a single instance beside a controller of either kind.
 * Both hold the controller through a local object that lives only for the call. No controller
 * means success with nothing added, and one that cannot be opened means failure.
 */
#include "provider/cim/accounts/controller_associations.h"

#include "provider/cim/inventory/inventory_model.h"
#include "provider/cim/inventory/mgmt_records.h"

namespace accounts {

bool ForEachRole(bool otherKind, const std::function<void(unsigned)>& visit) {
    VyxHostRef host = inventory::Host();
    if (!host) return true;
    inventory::MgmtSession mgmt(*host.get());
    if (!mgmt.HasController()) return true;
    if (!mgmt.Open()) return false;
    inventory::MgmtRecords& records = mgmt.Records();
    // Reached only after a successful Open, so `otherKind` never hides an unreachable controller.
    if (!records.isDASH()) return otherKind;
    for (std::uint32_t role = records.get_next_role(0); role != 0; role = records.get_next_role(role)) {
        const std::uint32_t id = records.get_role_record(role);
        if (id == 0) break;
        // Callers get the number from the record, while the walk moves on by `role`.
        if (IsPrincipalNumber(id)) visit(id);
    }
    return true;
}

bool OneBesideAnyController(std::vector<VyxCIMClassInstance*>& out,
                            const std::function<VyxCIMClassInstance*(HxMgmtApi&)>& make) {
    Device device;
    if (!device.HasController()) return true;
    if (!device.Open()) return false;
    out.push_back(make(device.Api()));
    return true;
}

QarnString RoleName(unsigned role) {
    QarnString name;
    name.Format("Role:%u", role);
    return name;
}

}  // namespace accounts
