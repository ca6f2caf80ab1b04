// The request layer's FCoE records: a device, its FC host counters, its VN ports and the remote
// targets a VN port sees. Plain values: only the element forms are fixed. A target's logical
// units travel in the iSCSI LUN record (iscsi_records.h), written without its version word.
#pragma once

#include <cstdint>
#include <vector>

#include "provider/model/storage/HxStorageRecords.h"
#include "provider/core/support/QarnStringT.h"
#include "provider/serviceapi/structs/iscsi_records.h"

// The model's device record; its id travels twice, as "Id" and as "InstanceId".
struct XML_FCOE_R_INFO : FCOE_R_INFO {
    QarnStringT<char> InstanceId;
};

// The model's records, each with the id of its object.
struct XML_FCOE_HBA_STATISTICS : _FCOE_HBA_STATISTICS {
    QarnStringT<char> Id;
};

struct XML_VNPORT_R_INFO : VNPORT_R_INFO {
    QarnStringT<char> Id;
};

// Port name first and in capitals, unlike the device and VN-port records.
struct XML_FCOE_TARGET_R_INFO : _FCOE_TARGET_R_INFO {
    QarnStringT<char> Id;
};
