// The iSCSI and FCoE boot configuration blocks of one function, read into their documents and
// written back from them with the adapter's byte order and a fresh CRC word.
#pragma once

#include "provider/serviceapi/structs/boot_blocks.h"
#include "provider/serviceapi/requests/passthru_requests.h"

QVU_PASSTHRU_REQUEST(HxapiGetIscsiCfg, XML_NVM_ISCSI_CFG_BLOCK_V2 mImage{};)
QVU_PASSTHRU_REQUEST(HxapiSetIscsiCfg, XML_NVM_ISCSI_CFG_BLOCK_V2 mImage{}; std::string mDocument;)
QVU_PASSTHRU_REQUEST(HxapiGetFcoeCfg, XML_NVM_FCB_CFG_BLOCK mImage{};)
QVU_PASSTHRU_REQUEST(HxapiSetFcoeCfg, XML_NVM_FCB_CFG_BLOCK mImage{}; std::string mDocument;)
