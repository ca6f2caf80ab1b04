#include "iscsi_operation_tables.h"

#include "iscsi_adapter.h"

namespace {

// Calls a member through its pointer, so the concrete class's override answers.
template <auto Member, class In, class Out>
int Call(iSCSIAdapter& adapter, void* input, void* output) {
  return (adapter.*Member)(static_cast<In*>(input), static_cast<Out*>(output));
}

using A = iSCSIAdapter;
using TargetList = std::list<_IscsiTargetDTO_>;

}  // namespace

const ISCSIOperationRow ms_iSCSIConfigMethodMap[24] = {
    {2, Call<&A::iSCSIPopulatePortInfoDTO, void, _iSCSIPortInformationDTO_>},
    {3, Call<&A::iSCSISetTcpIpConfiguration, _iSCSITcpIPConfigDTO_, void>},
    {4, Call<&A::iSCSIAddTargetPortal, _IscsiTargetPortalLogin_, void>},
    {5, Call<&A::iSCSIRemoveTargetPortal, _IscsiTargetPortalDTO_, void>},
    {6, Call<&A::iSCSIGetTargetPortalList, void, std::list<_IscsiTargetPortalDTO_>>},
    {7, Call<&A::iSCSIGetAllTargetList, void, TargetList>},
    {8, Call<&A::iSCSIGetActiveTargetList, void, TargetList>},
    {9, Call<&A::iSCSIGetRefereshTargetListForceUpdate, void, TargetList>},
    {10, Call<&A::iSCSIGetTargetInformation, char, _IscsiTargetDTO_>},
    {11, Call<&A::iSCSITargetLogin, _IscsiTargetLogin_, void>},
    {12, Call<&A::iSCSITargetLogout, IscsiTargetLogoutDTO, void>},
    {13, Call<&A::iSCSITargetRemove, char, void>},
    {14, Call<&A::iSCSIGetTargetLunList, char, std::list<IscsiTargetLunDTO>>},
    {15, Call<&A::iSCSIGetStatistics, void, _iscsiStatistics>},
    {16, Call<&A::iSCSIResetStatistics, void, void>},
    {17, Call<&A::iSCSIGetSessionInformation, IscsiTargetSessionInfoDTO, IscsiTargetSessionInfoDTO>},
    {18, Call<&A::DiagnosticsPingTest, _IscsiDiagPingTestDTO_, _IscsiDiagPingResultDTO_>},
    {19, Call<&A::iSCSIGetDefaultDriverParameter, void, _IscsiDefaultDriverParameters_>},
    {20, Call<&A::iSCSIGetBootConfig, void, _IscsiBootConfiguration_>},
    {21, Call<&A::iSCSISetBootConfig, _IscsiBootConfiguration_, void>},
    {22, Call<&A::iSCSIGetBootSessionInfo, void, IscsiBootSessionInfo>},
    {23, Call<&A::iSCSIAddiSNSServer, char, void>},
    {24, Call<&A::iSCSIRemoveiSNSServer, char, void>},
    {25, Call<&A::iSCSIGetiSNSServerList, void, std::list<_IscsiIsnsDTO_>>},
};

const ISCSIHostOperationRow ms_Host_iSCSIConfigMethodMap[2] = {
    {28, &iSCSIAdapter::iSCSIGetInitiatorLogin},
    {29, &iSCSIAdapter::iSCSISetInitiatorLoginOptions},
};
