#include "provider/serviceapi/requests/record_rows.h"

namespace {

template <class R>
using Get = typename RecordReadImp<R>::Shape;
template <class R>
using Set = typename RecordWriteImp<R>::Shape;

constexpr bool kBusyRetry = true;
constexpr bool kLocked = true;

const Get<HX_FW_INFO> kFirmwareInfo{"HxapiGetFirmwareInfo", PnpInput::Tree, HX_FW_INFO_VERSION,
                                    HxapiGetFirmwareInfo, AddHxFwInfoNode, kBusyRetry};
const Get<HX_FW_INFO_Q472> kQ472FwInfo{"HxapiGetQ472FwInfo", PnpInput::Tree, HX_FW_INFO_Q472_VERSION,
                                       HxapiGetQ472FwInfo, AddHxFwInfoQ472Node, kBusyRetry};

const Get<HX_RES_CFG> kGetResCfg{"HxapiGetResourceConfig", PnpInput::Tree, HX_RES_CFG_VERSION,
                                 HxapiGetResourceConfig, AddHxResCfgNode};
const Set<HX_RES_CFG> kSetResCfg{"HxapiSetResourceConfig", ReadHxResCfgNode, HxapiSetResourceConfig, kLocked};
const Get<HX_XRB_PARAMS> kGetXrb{"HxapiGetXRBParams", PnpInput::Tree, HX_XRB_PARAMS_VERSION, HxapiGetXRBParams,
                                 AddHxXrbParamsNode};
const Set<HX_XRB_PARAMS> kSetXrb{"HxapiSetXRBParams", ReadHxXrbParamsNode, HxapiSetXRBParams, kLocked};
const Get<HX_NIC_PART_CFG> kGetNicPart{"HxapiGetNicPartition", PnpInput::Tree, HX_NIC_PART_CFG_VERSION,
                                       HxapiGetNicPartCfg, AddHxNicPartCfgNode};
const Set<HX_NIC_PART_CFG> kSetNicPart{"HxapiSetNicPartition", ReadHxNicPartCfgNode, HxapiSetNicPartCfg, kLocked};
const Get<HX_NIV_CFG> kGetNiv{"HxapiGetNivCfg", PnpInput::Tree, HX_NIV_CFG_VERSION, HxapiGetNivCfg,
                              AddHxNivCfgNode};
// The NIV setter takes no port lock and always sends its own version word.
const Set<HX_NIV_CFG> kSetNiv{"HxapiSetNivCfg", ReadHxNivCfgNode, HxapiSetNivCfg, !kLocked,
                              HX_NIV_CFG_VERSION};
const Get<HX_NIV_PORT_PROFILES_CFG> kNivProfiles{"HxapiGetNivPortProfile", PnpInput::Tree,
                                                 HX_NIV_PORT_PROFILES_CFG_VERSION, HxapiGetNivPortProfile,
                                                 AddHxNivPortProfilesNode};
const Get<HX_LLDP_PARAMS> kLldp{"HxapiGetLldpParams", PnpInput::Tree, HX_LLDP_PARAMS_VERSION, HxapiGetLldpParams,
                                AddHxLldpParamsNode};

// The ASF table carries its version in its first byte.
const Get<HX_ASF_TABLE> kGetAsf{"HxapiGetASFTable", PnpInput::Tree, HX_ASF_TABLE_VERSION, HxapiGetASFTable,
                                AddHxAsfTableNode, kBusyRetry};
const Set<HX_ASF_TABLE> kSetAsf{"HxapiSetASFTable", ReadHxAsfTableNode, HxapiSetASFTable, kLocked, 0,
                                kBusyRetry};
const Get<HX_ASF_TABLE> kSystemAsf{"HxapiGetSystemASFTables", PnpInput::None, HX_ASF_TABLE_VERSION,
                                   [](std::uint32_t, HX_ASF_TABLE* table) { return HxapiGetSystemASFTables(table); },
                                   AddHxAsfTableNode};

}  // namespace

#define QVU_ROW(Name, shape) \
    XML##Name##Imp::XML##Name##Imp(XMLHxapiBaseClass* facade) : Base(facade, shape) {}
#define Base RecordReadImp
QVU_ROW(HxapiGetFirmwareInfo, kFirmwareInfo)
QVU_ROW(HxapiGetQ472FwInfo, kQ472FwInfo)
QVU_ROW(HxapiGetResourceConfig, kGetResCfg)
QVU_ROW(HxapiGetXRBParams, kGetXrb)
QVU_ROW(HxapiGetNicPartition, kGetNicPart)
QVU_ROW(HxapiGetNivCfg, kGetNiv)
QVU_ROW(HxapiGetNivPortProfile, kNivProfiles)
QVU_ROW(HxapiGetLldpParams, kLldp)
QVU_ROW(HxapiGetASFTable, kGetAsf)
QVU_ROW(HxapiGetSystemASFTables, kSystemAsf)
#undef Base
#define Base RecordWriteImp
QVU_ROW(HxapiSetResourceConfig, kSetResCfg)
QVU_ROW(HxapiSetXRBParams, kSetXrb)
QVU_ROW(HxapiSetNicPartition, kSetNicPart)
QVU_ROW(HxapiSetNivCfg, kSetNiv)
QVU_ROW(HxapiSetASFTable, kSetAsf)
#undef Base
#undef QVU_ROW
