// Requests over the FCoE side of the storage model: a device's record, counters and VN ports, a
// VN port's state, the targets a VN port sees with their LUNs, and NPIV virtual ports.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "provider/serviceapi/structs/fcoe_records.h"
#include "provider/serviceapi/requests/passthru_requests.h"

// Device and VN ports (fcoe_device_requests.cpp).
QVU_PASSTHRU_REQUEST(GetFCoEDevice, XML_FCOE_R_INFO mInfo;)
QVU_PASSTHRU_REQUEST(GetFCoEDeviceStats, XML_FCOE_HBA_STATISTICS mStats;)
QVU_PASSTHRU_REQUEST(GetVNPortsOnFCoEDevice, std::vector<XML_VNPORT_R_INFO> mVNPorts;)
QVU_PASSTHRU_REQUEST(GetVNPortState, QarnStringT<char> mVNPortId; std::uint32_t mState = 0;)

// Targets, LUNs and virtual ports (fcoe_port_requests.cpp).
QVU_PASSTHRU_REQUEST(GetFCoETargetsOnVNPort, QarnStringT<char> mVNPortId; std::vector<XML_FCOE_TARGET_R_INFO> mTargets;)
QVU_PASSTHRU_REQUEST(GetFCoETargetLuns, QarnStringT<char> mVNPortId; QarnStringT<char> mTargetId;
                     std::vector<XML_LUN_R_INFO> mLuns;)
QVU_PASSTHRU_REQUEST(CreateVirtualPort, std::uint8_t mNodeWWN[8] = {}; std::uint8_t mPortWWN[8] = {};
                     std::string mName; std::string mTag; bool mRefresh = false;)
QVU_PASSTHRU_REQUEST(RemoveVirtualPort, std::uint8_t mPortWWN[8] = {}; bool mRefresh = false;)
