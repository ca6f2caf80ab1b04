#include "account_access.h"

#include "inventory_model.h"
#include "mgmt_records.h"

namespace accounts {

Controller DashController() {
    VyxHostRef host = inventory::Host();
    if (!host) return Controller::None;
    inventory::MgmtSession mgmt(*host.get());
    if (!mgmt.HasController()) return Controller::None;
    if (!mgmt.Open() || !mgmt.Records().isDASH()) return Controller::Unreachable;
    return Controller::Dash;
}

}  // namespace accounts
