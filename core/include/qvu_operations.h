#pragma once
// The operations QVUAPI_DoOperation performs: number, name, family, and the records the core
// reads (input) and writes (output), `void` for none and `char` for a NUL-terminated text. This
// is the one place an operation number is written; the adapters' dispatch tables, qvucore-call,
// the JNI bridge and qvucli take theirs from here, and the core proves at compile time that each
// dispatch table holds every operation of its family once.
//
// Each list calls X(number, name, input, output) once per operation, in number order.
#include <cstddef>
#include <list>

#include "core/include/qvu_records.h"

// Operations on one iSCSI function, named by its MAC address.
#define QVU_ISCSI_OPERATIONS(X)                                                             \
  X(2, kOpIscsiPortInfo, void, _iSCSIPortInformationDTO_)                                   \
  X(3, kOpSetTcpIp, _iSCSITcpIPConfigDTO_, void)                                            \
  X(4, kOpAddPortal, _IscsiTargetPortalLogin_, void)                                        \
  X(5, kOpRemovePortal, _IscsiTargetPortalDTO_, void)                                       \
  X(6, kOpPortals, void, std::list<_IscsiTargetPortalDTO_>)                                 \
  X(7, kOpAllTargets, void, std::list<_IscsiTargetDTO_>)                                    \
  X(8, kOpIscsiActiveTargets, void, std::list<_IscsiTargetDTO_>)                            \
  X(9, kOpRefreshedTargets, void, std::list<_IscsiTargetDTO_>)                              \
  X(10, kOpIscsiTargetInformation, char, _IscsiTargetDTO_)                                  \
  X(11, kOpLogin, _IscsiTargetLogin_, void)                                                 \
  X(12, kOpLogout, IscsiTargetLogoutDTO, void)                                              \
  X(13, kOpRemoveTarget, char, void)                                                        \
  X(14, kOpIscsiLuns, char, std::list<IscsiTargetLunDTO>)                                   \
  X(15, kOpIscsiStatistics, void, _iscsiStatistics)                                         \
  X(16, kOpResetIscsiStatistics, void, void)                                                \
  X(17, kOpSessionInformation, IscsiTargetSessionInfoDTO, IscsiTargetSessionInfoDTO)        \
  X(18, kOpIscsiPing, _IscsiDiagPingTestDTO_, _IscsiDiagPingResultDTO_)                     \
  X(19, kOpDefaultParameters, void, _IscsiDefaultDriverParameters_)                         \
  X(20, kOpGetIscsiBoot, void, _IscsiBootConfiguration_)                                    \
  X(21, kOpSetIscsiBoot, _IscsiBootConfiguration_, void)                                    \
  X(22, kOpBootSession, void, IscsiBootSessionInfo)                                         \
  X(23, kOpAddIsnsServer, char, void)                                                       \
  X(24, kOpRemoveIsnsServer, char, void)                                                    \
  X(25, kOpIsnsServers, void, std::list<_IscsiIsnsDTO_>)

// iSCSI operations on the host as a whole; the port id is not looked at.
#define QVU_ISCSI_HOST_OPERATIONS(X)                  \
  X(28, kOpGetInitiator, void, _iScsiInitiatorLogin_) \
  X(29, kOpSetInitiator, _iScsiInitiatorLogin_, void)

// Operations on one FCoE function, named by its port WWN.
#define QVU_FCOE_OPERATIONS(X)                                                              \
  X(31, kOpFcoePortInfo, void, _FCoEPortInformationDTO_)                                    \
  X(32, kOpFabricTargets, void, std::list<_fcoetargetinfo>)                                 \
  X(33, kOpFcoeActiveTargets, void, std::list<_fcoeMappedTargetInfo>)                       \
  X(34, kOpFcoeTargetInformation, char, _fcoeMappedTargetInfo)                              \
  X(35, kOpFcoeLuns, char, std::list<FcoeTargetLunDTO>)                                     \
  X(36, kOpFcoeStatistics, bool, _fcoePortStatisticsDTO)                                    \
  X(37, kOpBindings, void, std::list<_fcoePersistentTargetInfo>)                            \
  X(38, kOpDcbInfo, void, _DCBInfo)                                                         \
  X(39, kOpFcPing, _FCoEDiagFCPingTestRequestDTO_, _FCoEDiagFCPingTestResultDTO_)           \
  X(40, kOpResetFcoeStatistics, void, void)                                                 \
  X(41, kOpGetFcoeBoot, void, _FCoEBootConfigDTO)                                           \
  X(42, kOpSetFcoeBoot, _FCoEBootConfigDTO, void)                                           \
  X(43, kOpSetDcb, _DCBCfg, void)                                                           \
  X(44, kOpGetDcb, void, _DCBCfg)

#define QVU_OPERATION_CONSTANT(number, name, input, output) inline constexpr unsigned long name = number;
QVU_ISCSI_OPERATIONS(QVU_OPERATION_CONSTANT)
QVU_ISCSI_HOST_OPERATIONS(QVU_OPERATION_CONSTANT)
QVU_FCOE_OPERATIONS(QVU_OPERATION_CONSTANT)
#undef QVU_OPERATION_CONSTANT

// The records of operation NUMBER: QvuOperationRecords<kOpLogin>::Input is _IscsiTargetLogin_.
template <unsigned long Number>
struct QvuOperationRecords;
#define QVU_OPERATION_RECORDS(number, name, input, output) \
  template <>                                              \
  struct QvuOperationRecords<number> {                     \
    using Input = input;                                   \
    using Output = output;                                 \
  };
QVU_ISCSI_OPERATIONS(QVU_OPERATION_RECORDS)
QVU_ISCSI_HOST_OPERATIONS(QVU_OPERATION_RECORDS)
QVU_FCOE_OPERATIONS(QVU_OPERATION_RECORDS)
#undef QVU_OPERATION_RECORDS

enum class QvuOperationFamily { kNone, kIscsi, kIscsiHost, kFcoe };

struct QvuOperation {
  unsigned long number;
  QvuOperationFamily family;
};

#define QVU_OPERATION_ROW_ISCSI(number, name, input, output) {number, QvuOperationFamily::kIscsi},
#define QVU_OPERATION_ROW_ISCSI_HOST(number, name, input, output) {number, QvuOperationFamily::kIscsiHost},
#define QVU_OPERATION_ROW_FCOE(number, name, input, output) {number, QvuOperationFamily::kFcoe},
inline constexpr QvuOperation kQvuOperations[] = {
    QVU_ISCSI_OPERATIONS(QVU_OPERATION_ROW_ISCSI)
    QVU_ISCSI_HOST_OPERATIONS(QVU_OPERATION_ROW_ISCSI_HOST)
    QVU_FCOE_OPERATIONS(QVU_OPERATION_ROW_FCOE)};
#undef QVU_OPERATION_ROW_ISCSI
#undef QVU_OPERATION_ROW_ISCSI_HOST
#undef QVU_OPERATION_ROW_FCOE

// The family of operation NUMBER; kNone for a number the core does not know.
constexpr QvuOperationFamily QvuFamilyOf(unsigned long number) {
  for (const QvuOperation& op : kQvuOperations)
    if (op.number == number) return op.family;
  return QvuOperationFamily::kNone;
}

constexpr std::size_t QvuOperationCount(QvuOperationFamily family) {
  std::size_t count = 0;
  for (const QvuOperation& op : kQvuOperations) count += op.family == family ? 1 : 0;
  return count;
}

// The lowest number of FAMILY (0 when it has none).
constexpr unsigned long QvuFirstOperation(QvuOperationFamily family) {
  for (const QvuOperation& op : kQvuOperations)
    if (op.family == family) return op.number;
  return 0;
}

// The adapters dispatch by the operation's offset from its family's first number, so each
// family's numbers must run without a gap, and numbers rise through the table (none twice).
constexpr bool QvuCatalogueIsDispatchable() {
  for (std::size_t i = 1; i < sizeof kQvuOperations / sizeof kQvuOperations[0]; ++i) {
    const QvuOperation& before = kQvuOperations[i - 1];
    const QvuOperation& op = kQvuOperations[i];
    if (op.number <= before.number) return false;
    if (op.family == before.family && op.number != before.number + 1) return false;
  }
  return true;
}
static_assert(QvuCatalogueIsDispatchable(), "operation numbers must rise, without gaps in a family");

// True when ROWS (each with an `operation` member) hold the operations of FAMILY, the i-th row
// the family's i-th number: every operation of the family once, nothing else.
template <class Row, std::size_t N>
constexpr bool QvuDispatchTableCovers(const Row (&rows)[N], QvuOperationFamily family) {
  if (N != QvuOperationCount(family)) return false;
  for (std::size_t i = 0; i < N; ++i)
    if (rows[i].operation != QvuFirstOperation(family) + i || QvuFamilyOf(rows[i].operation) != family)
      return false;
  return true;
}
