/*
 * Turns the iSCSI records into XML elements and back through tables: a table names the record's
 * element and lists its rows, and a row ties a child element to a member's offset and kind. The
 * functions at the end hand a table and a record to WriteRecord or ReadRecord, which do all the
 * work. Rows are written in table order but looked up by name when read, so moving a row changes
 * the written document. A nested record is written under its own table's element name, not the
 * member's name, and its table must be defined before the one that uses it.
 */
#include "provider/serviceapi/structs/iscsi_record_nodes.h"

#include "provider/serviceapi/structs/record_io.h"
#include "provider/serviceapi/structs/record_tables.h"
#include "provider/serviceapi/structs/table_rows.h"

// Records that extend a model record are not standard-layout; with one non-virtual base and no
// virtual functions their member offsets are exact.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace qvu::structs {

// Written in the order name, drive, paths, unlike the record.
QVU_TABLE(kVolumeInfo, XML_VOLUME_R_INFO, "VOLUME_INFO",
          R_TEXT(VolumeName), R_U32(PhysicalDrive), R_TEXT(MountPaths));

namespace {

// The two names of one id record.
QVU_TABLE(kSessionId, XML_ISCSI_UNIQUE_SESSION_ID, "IScsiSessionId",
          R_U64(AdapterUnique), R_U64(AdapterSpecific));
// Same rows as kSessionId under another element name; a change to the record's members has to
// reach both tables.
QVU_TABLE(kConnectionId, XML_ISCSI_UNIQUE_SESSION_ID, "IScsiConnectionId",
          R_U64(AdapterUnique), R_U64(AdapterSpecific));

// The port is stored in two bytes: without the fit rule, 68796 would be cut to 3260 (68796 -
// 65536) and name a different port. The IPv6 bytes go out as one numbered element each, from
// IpV6Address_0 to IpV6Address_15.
QVU_TABLE(kPortal, XML_ISCSI_PORTAL, "Portal_OUTPUT",
          R_U32(Version), R_FLAG(IsIpV4), R_U32(IpV4Address), R_A8(IpV6Address),
          R_FIT(R_U16(PortNumber)));  // a TCP port: never wrapped into another

// A portal element holding another portal element.
QVU_TABLE(kTargetPortal, XML_ISCSI_TARGET_PORTAL, "Portal_OUTPUT",
          R_U32(Version), R_TEXT64(Initiator), R_U32(InitiatorPortNumber), R_REC(Portal, kPortal));

// ReadNested drops the answer of an optional record, so a login without a Portal_OUTPUT still
// reads as 0 and its Portal keeps the values it had before.
QVU_TABLE(kPersistentLogin, XML_PERSISTENT_ISCSI_LOGIN_INFO, "PersistentLogin_OUTPUT",
          R_U32(Version), R_TEXT64(Initiator), R_OPTIONAL_REC(Portal, kPortal));

// A flag is true for a number above 0, so 2 reads as true and -1 as false. The base64 texts are
// decoded and kept up to their first zero byte.
QVU_TABLE(kLoginOptions, XML_ISCSI_LOGIN_OPTIONS, "LoginOption_OUTPUT",
          R_FLAG(MPIO), R_S32(AuthType), R_S32(HeaderDigest), R_S32(DataDigest), R_TEXT64(Username),
          R_TEXT64(Password), R_TEXT64(Username_in), R_TEXT64(Password_in), R_TEXT64(IfaceFileName));

// TargetId goes out as plain text and ends at its first zero byte, while the base64 name and alias
// carry every byte.
QVU_TABLE(kTargetInfo, XML_ISCSI_TARGET_INFO, "IScsiTargetInfo_OUTPUT",
          R_U32(version), R_TEXT(TargetId), R_S32(TargetType), R_TEXT64(TargetIQNName),
          R_TEXT64(TargetAlias), R_FLAG(PersistencyFlag));

QVU_TABLE(kConnectionInfo, XML_ISCSI_CONNECTION_INFO, "IScsiConnectionInfo_OUTPUT",
          R_REC(ConnectionId, kConnectionId), R_TEXT64(InitiatorAddress), R_TEXT64(TargetAddress),
          R_U16(InitiatorSocket), R_U16(TargetSocket), R_U32(AuthType), R_U8(HeaderDigest),
          R_U8(DataDigest));

// Both portals are Portal_OUTPUT elements, so each is wrapped in an element with its member's
// name; otherwise only their order would tell them apart.
QVU_TABLE(kSessionInfo, XML_ISCSI_SESSION_INFO, "IScsiSessionInfo_OUTPUT",
          R_U32(Version), R_REC(SessionId, kSessionId), R_TEXT64(TargetName),
          R_FLAG(SessionConnected), R_WRAP_ONE(InitiatorPortal, kPortal),
          R_WRAP_ONE(TargetPortal, kPortal), R_FLAG(InitialR2T), R_FLAG(ImmediateData),
          R_FLAG(DataSequenceInOrder), R_FLAG(DataPDUInOrder), R_U32(MaxOutstandingR2T),
          R_U32(MaxUnsolicitedFirstDataBurstLength), R_U8(ErrorRecoveryLevel),
          R_REC(Connection, kConnectionInfo));

// A row's kind decides how many bytes are loaded at the member's offset, so it must match the
// member's width: ErrorRecoveryLevel takes four bytes here but one in kSessionInfo.
QVU_TABLE(kNegotiationSettings, XML_ISCSI_NEGOTIATION_INFO, "NegotiationSettings_OUTPUT",
          R_FLAG(InitialR2T), R_FLAG(ImmediateData), R_FLAG(DataSequenceInOrder),
          R_FLAG(DataPDUInOrder), R_U32(MaxOutstandingR2T), R_U32(FirstBurstLength),
          R_U32(MaxBurstLength), R_U32(ErrorRecoveryLevel), R_U32(DefaultTimeToWait),
          R_U32(DefaultTimeToRetain), R_U32(MaxConnections));

QVU_TABLE(kIfaceFile, XML_ISCSI_IFACE_INFO, "IfaceFiles_OUTPUT", R_TEXT(iFaceFile), R_TEXT(vlanId));

// "MissingProgram", last and only when set, names the host program the LUN's values were read
// without: those of its values stand for unknown, not for what the device holds.
QVU_TABLE(kLunInfo, XML_LUN_R_INFO, "IScsiLunInfo_OUTPUT",
          R_U32(version), R_U32(SCSIUnitNumber), R_S32(DeviceType), R_U64(Capacity),
          R_TEXT(VendorID), R_TEXT(ProductID), R_TEXT(ProductRevision), R_TEXT(DeviceName),
          R_U32(valid), R_LIST(Volumes, "VOLUMES", kVolumeInfo), R_TEXT_WHEN_SET(MissingProgram));

}  // namespace
}  // namespace qvu::structs

#pragma GCC diagnostic pop

using namespace qvu::structs;

int AddHxSessionConnectionIDNode(xmlTextWriter* writer, const XML_ISCSI_UNIQUE_SESSION_ID* record,
                                 bool session) {
    return WriteRecord(writer, session ? kSessionId : kConnectionId, record);
}

// `session` must match the element that was written: with false, a parent holding just an
// IScsiSessionId answers kElementMissing.
int ReadHxSessionConnectionIDNode(xmlNode* parent, XML_ISCSI_UNIQUE_SESSION_ID* record, bool session) {
    return ReadRecord(parent, session ? kSessionId : kConnectionId, record);
}

int AddHxPortalNode(xmlTextWriter* writer, const XML_ISCSI_PORTAL* record) {
    return WriteRecord(writer, kPortal, record);
}

// A target portal's outer element is also named Portal_OUTPUT, so for the portal inside it
// `parent` must be that outer element, not the element around it.
int ReadHxPortalNode(xmlNode* parent, XML_ISCSI_PORTAL* record) { return ReadRecord(parent, kPortal, record); }

int AddHxTargetPortalNode(xmlTextWriter* writer, const XML_ISCSI_TARGET_PORTAL* record) {
    return WriteRecord(writer, kTargetPortal, record);
}

int AddHxTargetPersistentLoginNode(xmlTextWriter* writer, const XML_PERSISTENT_ISCSI_LOGIN_INFO* record) {
    return WriteRecord(writer, kPersistentLogin, record);
}

// An answer of 0 does not show that a portal was given; a caller that needs one has to check the
// record's Portal itself.
int ReadHxTargetPersistentLoginNode(xmlNode* parent, XML_PERSISTENT_ISCSI_LOGIN_INFO* record) {
    return ReadRecord(parent, kPersistentLogin, record);
}

int ReadHxLoginOptionsNode(xmlNode* parent, XML_ISCSI_LOGIN_OPTIONS* record) {
    return ReadRecord(parent, kLoginOptions, record);
}

int AddHxTargetInfoNode(xmlTextWriter* writer, const XML_ISCSI_TARGET_INFO* record) {
    return WriteRecord(writer, kTargetInfo, record);
}

int AddHxConnectionInfoNode(xmlTextWriter* writer, const XML_ISCSI_CONNECTION_INFO* record) {
    return WriteRecord(writer, kConnectionInfo, record);
}

int AddHxSessionInfoNode(xmlTextWriter* writer, const XML_ISCSI_SESSION_INFO* record) {
    return WriteRecord(writer, kSessionInfo, record);
}

int AddHxNegotiationSettingsNode(xmlTextWriter* writer, const XML_ISCSI_NEGOTIATION_INFO* record) {
    return WriteRecord(writer, kNegotiationSettings, record);
}

int AddHxIfaceFileNode(xmlTextWriter* writer, const XML_ISCSI_IFACE_INFO* record) {
    return WriteRecord(writer, kIfaceFile, record);
}

// WriteRecord takes an untyped pointer and counts offsets from the start of XML_LUN_R_INFO, so the
// typed parameter here is what keeps out a bare LUN_R_INFO, which has no version member. A LUN
// without volumes still gets its container, as an empty VOLUMES element.
int AddHxLunInfoNode(xmlTextWriter* writer, const XML_LUN_R_INFO* record) {
    return WriteRecord(writer, kLunInfo, record);
}
