// Requests that move one whole library record: firmware information, resource, boot-agent,
// partitioning and NIV configuration, LLDP parameters and ASF tables (record_requests.h).
#pragma once

#include "provider/serviceapi/structs/hx_struct_nodes.h"
#include "hxapi.h"
#include "provider/serviceapi/requests/record_requests.h"

// Each row ties a request to one library call and the record type that call moves: RecordReadImp
// goes with the Get calls and RecordWriteImp with the Set calls. Resource, XRB, partition, NIV and
// ASF records appear in both directions with the same type, so a changed type has to change in
// both rows. The firmware, port profile, LLDP and system ASF records are only read.
QVU_RECORD_REQUEST(RecordReadImp, HxapiGetFirmwareInfo, HX_FW_INFO)
QVU_RECORD_REQUEST(RecordReadImp, HxapiGetQ472FwInfo, HX_FW_INFO_Q472)
QVU_RECORD_REQUEST(RecordReadImp, HxapiGetResourceConfig, HX_RES_CFG)
QVU_RECORD_REQUEST(RecordWriteImp, HxapiSetResourceConfig, HX_RES_CFG)
QVU_RECORD_REQUEST(RecordReadImp, HxapiGetXRBParams, HX_XRB_PARAMS)
QVU_RECORD_REQUEST(RecordWriteImp, HxapiSetXRBParams, HX_XRB_PARAMS)
QVU_RECORD_REQUEST(RecordReadImp, HxapiGetNicPartition, HX_NIC_PART_CFG)
QVU_RECORD_REQUEST(RecordWriteImp, HxapiSetNicPartition, HX_NIC_PART_CFG)
QVU_RECORD_REQUEST(RecordReadImp, HxapiGetNivCfg, HX_NIV_CFG)
QVU_RECORD_REQUEST(RecordWriteImp, HxapiSetNivCfg, HX_NIV_CFG)
QVU_RECORD_REQUEST(RecordReadImp, HxapiGetNivPortProfile, HX_NIV_PORT_PROFILES_CFG)
QVU_RECORD_REQUEST(RecordReadImp, HxapiGetLldpParams, HX_LLDP_PARAMS)
QVU_RECORD_REQUEST(RecordReadImp, HxapiGetASFTable, HX_ASF_TABLE)
QVU_RECORD_REQUEST(RecordWriteImp, HxapiSetASFTable, HX_ASF_TABLE)
QVU_RECORD_REQUEST(RecordReadImp, HxapiGetSystemASFTables, HX_ASF_TABLE)
