#pragma once
// The codes that the iSCSI and FCoE layers raise or return (message ids of the localization
// table, whose texts say what each means). qvucli reads some of them by name from here: this
// header holds nothing but the list.
enum QVULayerCode : unsigned long {
  // iSCSI
  QVU_ERR_ISCSI_PCI_DETAILS = 0x9003,         // the PCI details of the iSCSI function
  QVU_ERR_INITIATOR_UNREADABLE = 0x9004,      // reading the initiator name failed
  QVU_ERR_INITIATOR_NOT_SAVED = 0x9005,       // the initiator name could not be saved
  QVU_ERR_PORTAL_NOT_ADDED = 0x9007,          // the discovery through the portal failed
  QVU_ERR_PORTAL_NOT_REMOVED = 0x9008,
  QVU_ERR_TARGET_RECORD_NOT_MADE = 0x9009,    // so no login was tried
  QVU_ERR_INITIATOR_NAME_INVALID = 0x900A,
  QVU_ERR_PORTAL_WORDS_INVALID = 0x900B,      // address, port or login options of an addition
  QVU_ERR_PORTAL_REMOVAL_INVALID = 0x900C,    // address or port of a removal
  QVU_ERR_LOGIN_WORDS_INVALID = 0x900D,
  QVU_ERR_SESSION_EXISTS = 0x900E,            // already logged in through this portal
  QVU_ERR_LOGOUT_WORDS_INVALID = 0x900F,
  QVU_ERR_LOGIN_FAILED = 0x9010,
  QVU_ERR_LOGOUT_FAILED = 0x9011,
  QVU_ERR_TARGET_NOT_REMOVABLE = 0x9012,      // found by discovery, or logged in
  QVU_ERR_TARGET_NOT_RECORDED = 0x9013,       // the port has no record of the target
  QVU_ERR_NO_SESSION_THERE = 0x9014,          // no session of the target at that position
  QVU_ERR_TARGET_NAME_INVALID = 0x9015,
  QVU_ERR_SESSION_POSITION = 0x9019,          // not the target's among the port's sessions
  QVU_ERR_TARGET_WITHOUT_SESSION = 0x901A,
  QVU_ERR_RECORD_REFUSED = 0x901B,            // a node record iscsiadm refused to read
  // A program of the host that the operation runs is not there to start (the details name it):
  // the operation was not done, and nothing was asked of the device or of open-iscsi. 0x901C is
  // the TCP/IP change's own (its details also name the frame size that needed the program).
  QVU_ERR_TCPIP_PROGRAM_MISSING = 0x901C,
  QVU_ERR_PROGRAM_MISSING = 0x901D,
  // FCoE (0xA001, the HBA API not available, is QVUAPI_NO_FCOE_PORTS of core/include/qvuapi.h)
  QVU_ERR_FC_MAPPING_FAILED = 0xA002,
  QVU_ERR_TARGET_NOT_MAPPED = 0xA006,
  QVU_ERR_NOT_SUPPORTED_HERE = 0xA007,        // not supported for this host or port
  QVU_ERR_FCOE_TARGET_UNKNOWN = 0xA009,
  QVU_ERR_FC_MAPPING_UNSUPPORTED = 0xA00A,
  QVU_ERR_FC_PING_FAILED = 0xA00C,
  QVU_ERR_NO_DISCOVERED_PORTS = 0xA00E,
  QVU_ERR_DCB_SETTING = 0xA016,
  QVU_ERR_FCOE_BOOT_SETTING = 0xA017,
  QVU_ERR_PING_TARGET_NOT_WWN = 0xA018,
  QVU_ERR_PING_TIMEOUT_RANGE = 0xA019,
  QVU_ERR_PING_COUNT_RANGE = 0xA01B,
};
