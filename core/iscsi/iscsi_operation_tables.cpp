/*
 * Builds two constant tables that pair an operation number with the function that carries it out,
 * one for calls on an adapter and one for calls that need none. The header's extern declarations
 * give both arrays external linkage; without that include, constexpr would keep them local to this
 * source.
 */
#include "core/iscsi/iscsi_operation_tables.h"

#include "core/iscsi/iscsi_adapter.h"
#include "core/api/operation_dispatch_row.h"

namespace {

// Member is a template argument because a row's call is a plain function pointer, which cannot
// carry a captured method pointer at run time.
template <unsigned long Op, auto Member>
constexpr ISCSIOperationRow Row = OperationRow<ISCSIOperationRow, iSCSIAdapter, Op, Member>();

using A = iSCSIAdapter;

}  // namespace

// The array bound rejects surplus rows only: one row too few still compiles, leaving a last row
// with operation 0 and a null call.
constexpr ISCSIOperationRow ms_iSCSIConfigMethodMap[kIscsiOperationCount] = {
    Row<kOpIscsiPortInfo, &A::iSCSIPopulatePortInfoDTO>,
    Row<kOpSetTcpIp, &A::iSCSISetTcpIpConfiguration>,
    Row<kOpAddPortal, &A::iSCSIAddTargetPortal>,
    Row<kOpRemovePortal, &A::iSCSIRemoveTargetPortal>,
    Row<kOpPortals, &A::iSCSIGetTargetPortalList>,
    Row<kOpAllTargets, &A::iSCSIGetAllTargetList>,
    Row<kOpIscsiActiveTargets, &A::iSCSIGetActiveTargetList>,
    Row<kOpRefreshedTargets, &A::iSCSIGetRefereshTargetListForceUpdate>,
    Row<kOpIscsiTargetInformation, &A::iSCSIGetTargetInformation>,
    Row<kOpLogin, &A::iSCSITargetLogin>,
    Row<kOpLogout, &A::iSCSITargetLogout>,
    Row<kOpRemoveTarget, &A::iSCSITargetRemove>,
    Row<kOpIscsiLuns, &A::iSCSIGetTargetLunList>,
    Row<kOpIscsiStatistics, &A::iSCSIGetStatistics>,
    Row<kOpResetIscsiStatistics, &A::iSCSIResetStatistics>,
    Row<kOpSessionInformation, &A::iSCSIGetSessionInformation>,
    Row<kOpIscsiPing, &A::DiagnosticsPingTest>,
    Row<kOpDefaultParameters, &A::iSCSIGetDefaultDriverParameter>,
    Row<kOpGetIscsiBoot, &A::iSCSIGetBootConfig>,
    Row<kOpSetIscsiBoot, &A::iSCSISetBootConfig>,
    Row<kOpBootSession, &A::iSCSIGetBootSessionInfo>,
    Row<kOpAddIsnsServer, &A::iSCSIAddiSNSServer>,
    Row<kOpRemoveIsnsServer, &A::iSCSIRemoveiSNSServer>,
    Row<kOpIsnsServers, &A::iSCSIGetiSNSServerList>,
};

static_assert(QvuDispatchTableCovers(ms_iSCSIConfigMethodMap, QvuOperationFamily::kIscsi));

// These methods fit without a wrapper because they are static and take exactly two void pointers.
constexpr ISCSIHostOperationRow ms_Host_iSCSIConfigMethodMap[kIscsiHostOperationCount] = {
    {kOpGetInitiator, &iSCSIAdapter::iSCSIGetInitiatorLogin},
    {kOpSetInitiator, &iSCSIAdapter::iSCSISetInitiatorLoginOptions},
};
static_assert(QvuDispatchTableCovers(ms_Host_iSCSIConfigMethodMap, QvuOperationFamily::kIscsiHost));
