/*
 * Maps five FCoE record types to and from their XML elements by table. Each table binds a record
 * type and its element name to a list of field entries, and the macro at the end turns each table
 * into a writer and reader pair that passes it to WriteRecord or ReadRecord. Both directions share
 * one table, so a field added to or dropped from it changes the written and the read form
 * together.
 */
#include "provider/serviceapi/structs/fcoe_record_nodes.h"

#include "provider/serviceapi/structs/record_io.h"
#include "provider/serviceapi/structs/record_tables.h"
#include "provider/serviceapi/structs/table_rows.h"

// Records that extend a model record are not standard-layout; with one non-virtual base and no
// virtual functions their member offsets are exact.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace qvu::structs {
namespace {

// InstanceId is the one member XML_FCOE_R_INFO declares itself. The other entries name members
// inherited from FCOE_R_INFO, which is why the offset warning is silenced above.
QVU_TABLE(kFCoEInfo, XML_FCOE_R_INFO, "XML_FCOE_R_INFO_OUTPUT",
          R_TEXT(Id), R_TEXT(InstanceId), R_TEXT(Description), R_TEXT(Title), R_TEXT(DriverVersion),
          R_TEXT(DriverDate), R_TEXT(DriverName), R_FLAG(DriverLoaded), R_TEXT(MACAddress), R_A8(Wwnn),
          R_A8(Wwpn), R_U32(MTU), R_U8(FCFSelectionMethod), R_TEXT64(FriendlyName), R_U16(VLANID),
          R_U32(valid));

// Entries name the members exactly as the model record declares them, so FCoEDropedFrames must
// keep this spelling unless the member changes too.
QVU_TABLE(kFCoEStats, XML_FCOE_HBA_STATISTICS, "XML_FCOE_HBA_STATISTICS_OUTPUT",
          R_TEXT(Id), R_U64(RxFCoEFrames), R_U64(RxFCoEBytes), R_U64(RxFCPFrames), R_U64(TxFCoEFrames),
          R_U64(TxFCoEBytes), R_U64(TxFCPFrames), R_U64(FCoEDropedFrames), R_U64(SequencesDropped),
          R_U64(FCCRCErrorFrames), R_U64(WrongFCoEVersionFrames), R_U64(EOFAFrames), R_U64(MissingFrames),
          R_U64(SequenceTimeouts), R_U64(ReadRequests), R_U64(WriteRequests), R_U64(ControlRequests),
          R_U64(ReadMegabytes), R_U64(WriteMegabytes), R_U64(FIPVlanNegotiations),
          R_U64(FIPFabricDiscoveries), R_U64(FLOGICount), R_U64(FDISCCount), R_U64(ULPTOVExpirations),
          R_U64(RECExpirations), R_U64(ABTSCount), R_U64(SRRCount), R_U64(ResetLUNCount),
          R_U64(ResetTargetCount), R_U64(SessionLevelRecoveryCount), R_U64(LinkFailures));

// Here Id comes from the derived record and the other entries from VNPORT_R_INFO.
QVU_TABLE(kVNPortInfo, XML_VNPORT_R_INFO, "XML_VNPORT_R_INFO_OUTPUT",
          R_TEXT(Id), R_A8(Wwpn), R_A8(Wwnn), R_A8(ParentWwpn), R_A8(NPIVTag), R_A8(FPMAMacAddress),
          R_A8(FabricName), R_A8(FCFMacAddress), R_A8(FCFNodeWWN), R_A8(FCFPortWWN), R_U32(PortFCID),
          R_U32(FCMap), R_U16(FabricVLAN), R_U8(FabricPriority), R_U8(PortType),
          R_U32(LinkKeepaliveInterval), R_U64(Speed), R_U32(valid));

// As with the VN port, only Id is added to the model's record.
QVU_TABLE(kFCoETarget, XML_FCOE_TARGET_R_INFO, "XML_FCOE_TARGET_R_INFO_OUTPUT",
          R_TEXT(Id), R_A8(WWPN), R_A8(WWNN), R_U32(FCID), R_U32(SCSIBusNumber), R_U32(SCSITargetNumber),
          R_U32(valid));

// "MissingProgram" as in the iSCSI LUN's element (iscsi_record_nodes.cpp).
QVU_TABLE(kFCoELun, XML_LUN_R_INFO, "XML_LUN_R_INFO_OUTPUT",
          R_U32(SCSIUnitNumber), R_U32(DeviceType), R_U64(Capacity), R_TEXT(VendorID), R_TEXT(ProductID),
          R_TEXT(ProductRevision), R_TEXT(DeviceName), R_U32(valid),
          R_LIST(Volumes, "VOLUMES", kVolumeInfo), R_TEXT_WHEN_SET(MissingProgram));

}  // namespace
}  // namespace qvu::structs

#pragma GCC diagnostic pop

using namespace qvu::structs;

// The pairs are defined at global scope, as the header declares them, while the tables live in
// qvu::structs; the using directive above lets the bare table names resolve. Result codes pass
// through unchanged.
#define QVU_FCOE_NODE(Add, Read, Record, table)                                                      \
    int Add(xmlTextWriter* writer, const Record* record) { return WriteRecord(writer, table, record); } \
    int Read(xmlNode* parent, Record* record) { return ReadRecord(parent, table, record); }

// This row defines AddFCoEInfoNode as WriteRecord(writer, kFCoEInfo, record) and ReadFCoEInfoNode
// as ReadRecord(parent, kFCoEInfo, record).
QVU_FCOE_NODE(AddFCoEInfoNode, ReadFCoEInfoNode, XML_FCOE_R_INFO, kFCoEInfo)
QVU_FCOE_NODE(AddFCoEDeviceStatsNode, ReadFCoEDeviceStatsNode, XML_FCOE_HBA_STATISTICS, kFCoEStats)
QVU_FCOE_NODE(AddVNPortInfoNode, ReadVNPortInfoNode, XML_VNPORT_R_INFO, kVNPortInfo)
QVU_FCOE_NODE(AddFCoETargetNode, ReadFCoETargetNode, XML_FCOE_TARGET_R_INFO, kFCoETarget)
QVU_FCOE_NODE(AddFCoELunNode, ReadFCoELunNode, XML_LUN_R_INFO, kFCoELun)
