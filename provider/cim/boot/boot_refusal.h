#pragma once
// A boot setting's modify refused for one setting: the CIM error keeps its code and says which
// property and why in its description, as the core's setters name the setting and its limit.
#include <functional>

#include "provider/cim/boot/boot_model.h"
#include "provider/core/class_instance.h"
#include "provider/model/parsers/boot_unfit.h"
#include "src/common/bootblock/iscsi_boot_layout.h"

namespace boot {

inline CMPIStatus WithRefusal(CMPIStatus status, const hxmodel::BootUnfit& unfit) {
    const std::string why = std::string(unfit.property) + ": " + unfit.why;
    if (const CMPIBroker* b = VyxCIMClassInstance::GetBroker()) status.msg = b->eft->newString(b, why.c_str(), nullptr);
    return status;
}

// RewriteISCSI, where a record that the block cannot take after the overlay is refused with the
// setting named and CIM error 4, the code every boot class gives a value outside its setting's
// domain (1 stays for a write that failed); nothing is written. What the overlay leaves as read is not refused for
// its value; a change of IP mode first drops the old mode's addresses that were not given anew.
inline CMPIStatus RewriteISCSIChecked(const char* deviceId, const std::function<CMPIrc(ISCSI_BOOT_CFG_INFO&)>& overlay) {
    hxmodel::BootUnfit unfit{};
    bool refused = false;
    const CMPIStatus st = RewriteISCSI(deviceId, [&](ISCSI_BOOT_CFG_INFO& r) {
        // The block's layout, as the record read from it tells it.
        const size_t blockSize = r.IPMode == 1 ? bootlayout::kIscsiV1Bytes : bootlayout::kIscsiV2Bytes;
        const ISCSI_BOOT_CFG_INFO kept = r;
        const CMPIrc rc = overlay(r);
        if (rc != CMPI_RC_OK) return rc;
        hxmodel::LeaveTheOldModesAddresses(r, kept);
        if ((refused = hxmodel::FindIscsiBootUnfit(r, kept, blockSize, unfit))) return CMPI_RC_ERR_INVALID_PARAMETER;
        return rc;
    });
    return refused ? WithRefusal(st, unfit) : st;
}

}  // namespace boot
