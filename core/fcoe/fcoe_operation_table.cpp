#include "fcoe_operation_table.h"

#include "fcoe_adapter.h"

namespace {

// Calls a member through its pointer, so the concrete class's override answers.
template <auto Member, class In, class Out>
int Call(FCoEAdapter& adapter, void* input, void* output) {
  return (adapter.*Member)(static_cast<In*>(input), static_cast<Out*>(output));
}

}  // namespace

const FCoEOperationRow ms_FCoEConfigMethodMap[14] = {
    {31, Call<&FCoEAdapter::FCoEPopulatePortInfoDTO, void, _FCoEPortInformationDTO_>},
    {32, Call<&FCoEAdapter::FCoEGetAllTargetList, void, std::list<_fcoetargetinfo>>},
    {33, Call<&FCoEAdapter::FCoEListActiveTargets, void, std::list<_fcoeMappedTargetInfo>>},
    {34, Call<&FCoEAdapter::FCoEGetTargetInformation, char, _fcoeMappedTargetInfo>},
    {35, Call<&FCoEAdapter::FCoEGetTargetLunList, char, std::list<FcoeTargetLunDTO>>},
    {36, Call<&FCoEAdapter::FCoEGetStatistics, bool, _fcoePortStatisticsDTO>},
    {37, Call<&FCoEAdapter::FCoEGetPersistentBindList, void, std::list<_fcoePersistentTargetInfo>>},
    {38, Call<&FCoEAdapter::FCoEGetDCBXInformation, void, _DCBInfo>},
    {39, Call<&FCoEAdapter::DiagnosticsFCPingTest, _FCoEDiagFCPingTestRequestDTO_,
              _FCoEDiagFCPingTestResultDTO_>},
    {40, Call<&FCoEAdapter::FCoEResetStatistics, void, void>},
    {41, Call<&FCoEAdapter::FCoEGetBootConfig, void, _FCoEBootConfigDTO>},
    {42, Call<&FCoEAdapter::FCoESetBootConfig, _FCoEBootConfigDTO, void>},
    {43, Call<&FCoEAdapter::FCoESetDCBParameters, _DCBCfg, void>},
    {44, Call<&FCoEAdapter::FCoEGetDCBCfgParams, void, _DCBCfg>},
};
