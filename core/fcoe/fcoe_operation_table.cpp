/*
 * Binds each FCoE operation number to the FCoEAdapter member that serves it.
 * FCoEAdapter::DoOperation picks a row by position and passes its untyped input and output
 * pointers to the row's call, which runs the member on the given adapter.
 */
#include "core/fcoe/fcoe_operation_table.h"

#include "core/fcoe/fcoe_adapter.h"
#include "core/api/operation_dispatch_row.h"

namespace {

template <unsigned long Op, auto Member>
constexpr FCoEOperationRow Row = OperationRow<FCoEOperationRow, FCoEAdapter, Op, Member>();

}  // namespace

// Position matters, because DoOperation does not compare the row's own number: swapping two rows
// would run the wrong member with pointers meant for another type.
constexpr FCoEOperationRow ms_FCoEConfigMethodMap[kFcoeOperationCount] = {
    Row<kOpFcoePortInfo, &FCoEAdapter::FCoEPopulatePortInfoDTO>,
    Row<kOpFabricTargets, &FCoEAdapter::FCoEGetAllTargetList>,
    Row<kOpFcoeActiveTargets, &FCoEAdapter::FCoEListActiveTargets>,
    Row<kOpFcoeTargetInformation, &FCoEAdapter::FCoEGetTargetInformation>,
    Row<kOpFcoeLuns, &FCoEAdapter::FCoEGetTargetLunList>,
    Row<kOpFcoeStatistics, &FCoEAdapter::FCoEGetStatistics>,
    Row<kOpBindings, &FCoEAdapter::FCoEGetPersistentBindList>,
    Row<kOpDcbInfo, &FCoEAdapter::FCoEGetDCBXInformation>,
    Row<kOpFcPing, &FCoEAdapter::DiagnosticsFCPingTest>,
    Row<kOpResetFcoeStatistics, &FCoEAdapter::FCoEResetStatistics>,
    Row<kOpGetFcoeBoot, &FCoEAdapter::FCoEGetBootConfig>,
    Row<kOpSetFcoeBoot, &FCoEAdapter::FCoESetBootConfig>,
    Row<kOpSetDcb, &FCoEAdapter::FCoESetDCBParameters>,
    Row<kOpGetDcb, &FCoEAdapter::FCoEGetDCBCfgParams>,
};
static_assert(QvuDispatchTableCovers(ms_FCoEConfigMethodMap, QvuOperationFamily::kFcoe));
