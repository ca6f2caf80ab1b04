#pragma once
// The generic devices of the LUNs behind an iSCSI session, as the model finds them, for the
// storage benchmarks' references (which scan each LUN as the model must).
#include <cstdint>
#include <list>
#include <utility>
#include <vector>

#include "provider/model/storage/lun_inquiry.h"
#include "provider/model/system/HxUtility.h"

namespace benchhosts {

using LunDevices = std::vector<std::pair<QarnStringT<char>, HCTL_INFO>>;

inline LunDevices SessionLunDevices(std::uint64_t sid) {
    LunDevices devices;
    ISCSI_PLATFORM_INFO platform;
    HxUtility::getISCIDistroProperties(HxUtility::getDistroType(), platform);
    QarnStringT<char> dir, prefix("target");
    dir.Format("%s/session%llu/device", platform.SessionClassDir.c_str(), static_cast<unsigned long long>(sid));
    std::list<HCTL_INFO> hctls;
    if (HxUtility::GetHctlList(dir, prefix, hctls) != 0) return devices;
    for (const auto& h : hctls) {
        QarnStringT<char> generic;
        if (HxUtility::GetDeviceName(h, generic, true)) devices.emplace_back(generic, h);
    }
    return devices;
}

// The scan of each LUN the model makes: its inquiry and its capacity.
inline void ScanLuns(const LunDevices& devices) {
    for (const auto& [generic, hctl] : devices) {
        LUN_R_INFO info;
        hxmodel::InquireLun(generic, hctl, info, "bench");
        hxmodel::ReadLunCapacity(generic, info);
    }
}

}  // namespace benchhosts
