#include "provider/serviceapi/requests/record_rows.h"

#include <cstring>
#include <iterator>

#include "provider/mgmtcfg/mgmt_text_limits.h"
#include "provider/serviceapi/structs/record_io.h"
#include "provider/serviceapi/structs/record_tables.h"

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
const Set<HX_RES_CFG> kSetResCfg{"HxapiSetResourceConfig", ReadHxResCfgNode, HxapiSetResourceConfig, kLocked, 0, false,
                                 nullptr, 32, HxapiGetResourceConfig, HX_RES_CFG_VERSION,
                                 &qvu::structs::kResCfg};
// What the port holds now, for the domain checks: a record that cannot be read is all zero, so
// that every value given is judged.
template <class Record>
Record HeldRecord(std::uint32_t handle, std::uint32_t version, std::uint32_t (*get)(std::uint32_t, Record*)) {
    Record held;
    std::memset(&held, 0, sizeof held);
    held.version = version;
    if (get(handle, &held) != 0) std::memset(&held, 0, sizeof held);
    return held;
}

// The boot agent's ranged numbers and on/off settings, as its record's table declares them.
int XrbParamsFit(std::uint32_t handle, const HX_XRB_PARAMS& given) {
    const HX_XRB_PARAMS held = HeldRecord(handle, HX_XRB_PARAMS_VERSION, HxapiGetXRBParams);
    return qvu::structs::FirstBeyondRange(qvu::structs::kXrbParams, &given, &held) ? RR_InvalidDocument : RR_Success;
}

// A partition function's bandwidth shares are shares of the port's link in percent, as the
// record's table declares them, and its least share is no more than its largest: a pair the port
// holds and the record leaves alone is written back as it is.
int NicPartitionFits(std::uint32_t handle, const HX_NIC_PART_CFG& given) {
    const HX_NIC_PART_CFG held = HeldRecord(handle, HX_NIC_PART_CFG_VERSION, HxapiGetNicPartCfg);
    if (qvu::structs::FirstBeyondRange(qvu::structs::kNicPartCfg, &given, &held)) return RR_InvalidDocument;
    for (std::size_t f = 0; f < std::size(given.func_cfg); ++f) {
        const HX_PART_FUNC_CFG& g = given.func_cfg[f];
        const HX_PART_FUNC_CFG& h = held.func_cfg[f];
        if (g.min_bw > g.max_bw && (g.min_bw != h.min_bw || g.max_bw != h.max_bw)) return RR_InvalidDocument;
    }
    return RR_Success;
}

// The trap community of an ASF table: a text of at most its field less the terminating zero
// (mgmtlimits::kPetCommunity, as the PET setting's other roads keep it). The reader keeps at most
// the field's bytes of a longer text, so a field without its zero was given too long, unless the
// port holds those very bytes (another program wrote them) and the table leaves them as they are.
int AsfTableFits(std::uint32_t handle, const HX_ASF_TABLE& given) {
    const char* community = given.misc.communityName;
    if (std::memchr(community, '\0', sizeof given.misc.communityName) != nullptr &&
        mgmtlimits::TextFits(mgmtlimits::kPetCommunity, community, std::strlen(community)))
        return RR_Success;
    const HX_ASF_TABLE held = HeldRecord(handle, HX_ASF_TABLE_VERSION, HxapiGetASFTable);
    return std::memcmp(community, held.misc.communityName, sizeof held.misc.communityName) == 0 ? RR_Success
                                                                                                : RR_InvalidDocument;
}

const Get<HX_XRB_PARAMS> kGetXrb{"HxapiGetXRBParams", PnpInput::Tree, HX_XRB_PARAMS_VERSION, HxapiGetXRBParams,
                                 AddHxXrbParamsNode};
const Set<HX_XRB_PARAMS> kSetXrb{"HxapiSetXRBParams", ReadHxXrbParamsNode, HxapiSetXRBParams, kLocked, 0, false,
                                 XrbParamsFit, 176, HxapiGetXRBParams, HX_XRB_PARAMS_VERSION,
                                 &qvu::structs::kXrbParams};
const Get<HX_NIC_PART_CFG> kGetNicPart{"HxapiGetNicPartition", PnpInput::Tree, HX_NIC_PART_CFG_VERSION,
                                       HxapiGetNicPartCfg, AddHxNicPartCfgNode};
const Set<HX_NIC_PART_CFG> kSetNicPart{"HxapiSetNicPartition", ReadHxNicPartCfgNode, HxapiSetNicPartCfg, kLocked, 0,
                                       false, NicPartitionFits, 181, HxapiGetNicPartCfg, HX_NIC_PART_CFG_VERSION,
                                       &qvu::structs::kNicPartCfg};
const Get<HX_NIV_CFG> kGetNiv{"HxapiGetNivCfg", PnpInput::Tree, HX_NIV_CFG_VERSION, HxapiGetNivCfg,
                              AddHxNivCfgNode};
// The NIV setter takes no port lock and always sends its own version word.
const Set<HX_NIV_CFG> kSetNiv{"HxapiSetNivCfg", ReadHxNivCfgNode, HxapiSetNivCfg, !kLocked,
                              HX_NIV_CFG_VERSION, false, nullptr, 164, HxapiGetNivCfg, HX_NIV_CFG_VERSION,
                              &qvu::structs::kNivCfg};
const Get<HX_NIV_PORT_PROFILES_CFG> kNivProfiles{"HxapiGetNivPortProfile", PnpInput::Tree,
                                                 HX_NIV_PORT_PROFILES_CFG_VERSION, HxapiGetNivPortProfile,
                                                 AddHxNivPortProfilesNode};
const Get<HX_LLDP_PARAMS> kLldp{"HxapiGetLldpParams", PnpInput::Tree, HX_LLDP_PARAMS_VERSION, HxapiGetLldpParams,
                                AddHxLldpParamsNode};

// The ASF table carries its version in its first byte.
const Get<HX_ASF_TABLE> kGetAsf{"HxapiGetASFTable", PnpInput::Tree, HX_ASF_TABLE_VERSION, HxapiGetASFTable,
                                AddHxAsfTableNode, kBusyRetry};
const Set<HX_ASF_TABLE> kSetAsf{"HxapiSetASFTable", ReadHxAsfTableNode, HxapiSetASFTable, kLocked, 0,
                                kBusyRetry, AsfTableFits, 45, HxapiGetASFTable, HX_ASF_TABLE_VERSION,
                                &qvu::structs::kAsfTable};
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
