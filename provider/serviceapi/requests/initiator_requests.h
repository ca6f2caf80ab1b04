// The initiator side of the iSCSI offload devices: a device's initiator portals, the host's
// iSCSI initiator name and the targets the host knows.
#pragma once

#include <vector>

#include "provider/serviceapi/structs/iscsi_records.h"
#include "provider/serviceapi/requests/passthru_requests.h"

QVU_PASSTHRU_REQUEST(GetiSCSIInitiatorPortalsOniSCSIDevice, std::vector<XML_ISCSI_PORTAL> mPortals;)
QVU_PASSTHRU_REQUEST(GetInitiatorName, QarnStringT<char> mName;)
QVU_PASSTHRU_REQUEST(SetInitiatorName, QarnStringT<char> mName;)
QVU_PASSTHRU_REQUEST(ReportIScsiTargets, std::vector<XML_ISCSI_TARGET_INFO> mTargets;)
