#pragma once
// The fields that the readers of a large answer look at below its records. A reader passes its
// answer's list to LoadOutput so that the rest of the answer is read but not built; the readers
// of one answer pass the same list, so that within a session they share one tree. A reader that
// starts reading another field adds it here.
#include "src/common/xmlParser/xmlParser.h"

namespace ksx {

// Request 7: the PnP-id map (bus, device, function, both handles), the iSCSI adapter (link
// status, NIC type and handle) and the FCoE adapter (versions, driver, PCI subsystem).
inline constexpr xmlparser::XMLCSTR kAdapterInfoFields[] = {
    L"bus_no",           L"device_no",           L"function_no",          L"fcoe_handle",
    L"link_status",      L"HxapiAdapterInfo_OUTPUT", L"nic_type",         L"handle",
    L"driver_version",   L"major_version_number", L"minor_version_number", L"drv_build_ver_num",
    L"driver_name",      L"subsystem_vendor_id", L"subsystem_id",         nullptr};

// Request 14 as the iSCSI adapter reads it: maximum link speed and partition mode.
inline constexpr xmlparser::XMLCSTR kNicInfoFields[] = {L"MaxSpeed", L"mf_mode", nullptr};

// Request 18: the iSCSI and FCoE boot code versions.
inline constexpr xmlparser::XMLCSTR kFirmwareFields[] = {L"iscsib", L"fcoe_boot", nullptr};

}  // namespace ksx
