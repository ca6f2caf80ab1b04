/*
 * Plain data records carry the input and output of the numbered core operations: a caller fills
 * the input record, and the core fills the output record or a list of them. Common parts, such as
 * login settings and the PFC and ETS texts, are small records nested by value in larger ones, so a
 * change to one changes the layout of each record holding it. The boot records and _DCBCfg serve
 * both directions, the same type being read and passed back for a save. Adding, reordering or
 * resizing a member calls for rebuilding both sides of the API together.
 */
#pragma once
// Records that cross the core API. qvucli, libqvucore and the Java bridge compile these same
// declarations, because the records travel between them as raw memory.
// Conventions: texts are narrow strings (the error record alone is wide); every member starts
// empty or zero; records own their members by value and hold no pointers.
#include <cstdint>
#include <list>
#include <string>

// NIC partition mode of a port.
enum CNA_FLEX_MODE : int32_t {
  // The fixed int32_t base keeps the size equal in each build, and zero means unknown, so a zeroed
  // value claims no mode.
  CNA_FLEX_MODE_UNKNOWN = 0,
  CNA_FLEX_MODE_SINGLE_FUNCTION = 1,
  CNA_FLEX_MODE_MULTI_FUNCTION = 2,
};

// ---- error and inventory ------------------------------------------------------------------

struct __ErrorMessageDTO__ {
  uint32_t errorCode = 0;
  std::wstring message;
  std::wstring action;
  std::wstring additional;
  std::wstring detail;
};

struct _QVUAdaptersDTO_ {
  std::string Name;
  std::list<std::string> PortNames;
  // Held apart from PortNames rather than computed from it, so code that fills the record has to
  // set both.
  int32_t NumberOfPorts = 0;
  int32_t SlotNumber = 0;
};

struct _PortWWNDTO_ {
  std::string portWWN;
  int32_t Type = 0;  // 1 FCoE, 2 iSCSI
  std::string state;
};

// ---- iSCSI ----------------------------------------------------------------------------------

struct _iSCSIPortInformationDTO_ {
  std::string Name, DriverName, DriverVersion, PMACAddress, PCIFunction, PCIBus, MaxFrameSize,
      DHCPEnabled, IPAddress, SubnetMask, Gateway, VlanEnabled, VlanID, VlanPriority, LinkStatus,
      PortSpeed, MaxLinkSpeed, DHCPEnabledIpv6, StaticIpv6, StaticPrefixlen, GatewayIpv6,
      FirmwareVersion;
};

// Shared by the initiator, portal and target login records; a member added here grows all three,
// and with them the input of operations 4, 11 and 29.
struct _iScsiLogin_ {
  std::string Multipath, HeaderDigest, DataDigest, AuthMethod, TargetCHAPName, TargetSecret,
      InitiatorCHAPName, InitiatorSecret;
};

struct _iScsiInitiatorLogin_ {
  std::string InitiatoriScsiName;
  std::string InitiatorAlias;
  _iScsiLogin_ Login;
};

struct _IscsiTargetPortalLogin_ {
  std::string IPAddress;
  std::string PortNumber;
  _iScsiLogin_ Login;
};

struct _IscsiTargetLogin_ {
  // A bool here but a text of the same name in _IscsiTargetDTO_, so a listed target's value has to
  // be converted before it is used for a login.
  bool Manual = false;
  std::string ImmediateData, TargetName, TargetAlias, PortalIPAddress, PortalPortNumber;
  _iScsiLogin_ Login;
};

// Operation 6 lists portals in this form and operation 5 takes the same form to remove one, so a
// listed entry already has the shape a removal needs.
struct _IscsiTargetPortalDTO_ {
  std::string IPAddress, PortNumber;
};

struct _IscsiTargetDTO_ {
  std::string ISCSIName, Alias, Status, PortalIPAddress, PortalPortNumber, Manual, SessionCount;
};

// Names one target together with a list of session IDs, because an iSCSI target can have several
// sessions at once.
struct IscsiTargetLogoutDTO {
  std::string TargetName;
  std::list<std::string> SessionIDs;
};

struct IscsiTargetLunDTO {
  std::string LunName, Manufacture, Model, Capacity, BlockSize, DeviceType, Status, DeviceName;
};

struct _iscsiStatistics {
  std::string LoginAcceptResponses, LoginAuthFailureResponses, LoginAuthFailures, LoginFailures,
      LoginOtherFailureResponses, LoginRedirectResponses, LoginNegotiateFails, LogoutNormals,
      LogoutOthers, SessionCount, SessionFailureCount, SessionConnectionTimeout,
      SessionDigestErrors, SessionFormatErrors;
};

struct IscsiTargetSessionInfoDTO {
  std::string TargetName, SessionID, InitiatorName, SessionStatus, ISID, ISIDQualifier, TSIH,
      iSCSIBoot, InitialR2T, ImmediateData, MaxConnections, MaxOutstandingR2T, FirstBurstLength,
      MaxBurstLength, ErrorRecoveryLevel, DataPDUInOrder, DataSequenceInOrder, DefaultTimeToWait,
      DefaultTimeToRetain, SessionDirection, CommandPDUs, ResponsePDUs, XmtDataOctets,
      RecvDataOctets, DigestErrors, FormatErrors, ConnectionTimeOutErrors, SessionTargetAlias,
      iSCSIConnectionID, ConnectionStatus, SourceIP, SourcePort, DestinationIP, DestinationPort,
      RedirectDireDestIP, RedirectDireDestPort, AuthMethod, HeaderDigest, DataDigest,
      MaxRecvDataSegmentLength, TCPMSS;
};

struct _iSCSITcpIPConfigDTO_ {
  std::string DHCPEnabled, IPAddress, SubnetMask, Gateway, VlanEnabled, VlanID, VlanPriority,
      MaxFrameSize, DHCPEnabledIpv6, StaticIpv6, StaticPrefixlen, GatewayIpv6;
  std::string IfaceFileName;  // set by the core: the port's open-iscsi interface file
  std::string IsIPv4;         // set by the core: "1" IPv4 entry, "0" IPv6 entry
};

struct _IscsiDiagPingTestDTO_ {
  std::string RequestCount, RequestSize, Timeout, IPv4Address;
};

struct _IscsiDiagPingResultDTO_ {
  std::string Status, ResponsesReceived;
};

struct _IscsiDefaultDriverParameters_ {
  std::string InitialR2T, ImmediateData, MaxOutstandingR2T, FirstBurstLength, MaxBurstLength,
      DefaultTime2Wait, DefaultTime2Retain, HeaderDigest, DataDigest, MaxConnections,
      DataPDUInOrder, DataSequenceInOrder, MaxReceiveDataSegmentLength, ErrorRecoveryLevel;
};

// What a boot record's address fields hold when the block keeps IPv6 addresses, which the
// record's dotted IPv4 texts cannot carry.
inline constexpr const char* kIscsiBootAddressNotAvailable = "N/A";

// Operation 20 fills this record and operation 21 takes it back. The _Primary and _Secondary
// members repeat the same seven texts for two targets, so a change to one set normally needs its
// twin in the other.
struct _IscsiBootConfiguration_ {
  std::string TCP_DHCP, ISCSI_DHCP, CHAP, ISCSITargetBoot, LUNRetryCount, HBABootMode,
      LinkUpDelay, DHCPVendorID, IPAddress, SubnetMask, DefaultGateway, iSCSIName,
      InitiatorCHAPName, InitiatorSecret, Connect_Primary, IPAddress_Primary, Port_Primary,
      BootLun_Primary, iSCSIName_Primary, TargetCHAPName_Primary, TargetSecret_Primary,
      Connect_Secondary, IPAddress_Secondary, Port_Secondary, BootLun_Secondary,
      iSCSIName_Secondary, TargetCHAPName_Secondary, TargetSecret_Secondary, MPIO_Enabled,
      Secondary_MAC, MPIO_Target_Portal, MPIO_Target_Name;
  // As read: the refusal a save would meet from what holds the port now (0x100B, a self test);
  // 0 when nothing named holds it. Never written.
  uint32_t PortHeld = 0;
};

struct _IscsiIsnsDTO_ {
  std::string IPAddress;
};

// Output of operation 22 (software-iSCSI boot session); only the members the core fills.
struct IscsiBootSessionInfo {
  std::string TargetName;
  std::string ImmediateData;
  std::string InitialR2T;
  std::list<std::string> LunList;
};

// ---- FCoE -----------------------------------------------------------------------------------

struct _FCoEPortInformationDTO_ {
  std::string portWWN, nodeWWN, fabricName, portFCID, pciFunction, pciBus, driverVersion,
      driverName, fcoeDriverVersion, fcoeDriverName, firmwareVersion, discoveredPorts, portType,
      osDeviceName, symbolicNodeName, suppCOS, suppFC4Types, linkState, portSpeed, portBandwidth,
      FCFPortWWN, FCFNodeWWN, FPMAMacAddress, FCFMacAddress, FabricVLAN, FabricPriority, MTU,
      FCFSelectionMethod;
};

// The counters are texts, so they must be converted before any arithmetic. FCoEGetStatistics fills
// them from the response, then passes them through GetDataAfterReset when the caller asks for
// relative values and a restore has been issued.
struct _fcoePortStatisticsDTO {
  std::string TxFrames, RxFrames, TxBytes, RxBytes, DropedFrames, NOSCount, SequencesDropped,
      FCCRCErrorFrames, WrongFCoEVersionFrames, EOFAFrames, MissingFrames, SequenceTimeouts,
      ReadRequests, WriteRequests, ControlRequests, ReadMegabytes, WriteMegabytes,
      FIPVlanNegotiations, FIPFabricDiscoveries, FLOGICount, FDISCCount, ULPTOVExpirations,
      RECExpirations, ABTSCount, SRRCount, ResetLUNCount, ResetTargetCount,
      SessionLevelRecoveryCount, LinkFailures, SecondsSinceReset;
};

struct _PFC {
  std::string PFCEnabledOnPriorities, PFCDisabledOnPriorities;
};

struct _ETS {
  std::string PriorityAssignmentStringTable, AppPriorityAssignments, PriGroupBandwidthTable;
};

struct _LocalDCB {
  std::string PFCStatus, ETSStatus, ConfigurationMismatch, PriorityAppMismatch,
      PriorityTaggingStatus;
  _PFC PFC;
  _ETS ETS;
};

// The remote side reports willingness where _LocalDCB reports status and mismatches, yet both nest
// the same _PFC and _ETS.
struct _RemoteDCB {
  std::string RemoteAppPriorityWilling, RemotePFCWilling, RemoteETSWilling,
      RemoteETSRecommendationValid;
  _PFC PFC;
  _ETS ETS;
};

struct _DCBInfo {
  std::string DCBStatus, DCBMode, PFCStatus, ETSStatus;
  _LocalDCB Local;
  _RemoteDCB Remote;
};

// Operation 44 reads this record and operation 43 writes it; _DCBInfo is output only, from
// operation 38.
struct _DCBCfg {
  std::string PFCEnable, ETSEnable;
  _PFC PFCCfg;
  _ETS ETSCfg;
};

// Used inside the FCoE layer only, to build the _ETS texts.
struct _PriorityAssignmentTable {
  std::list<uint32_t> Priorities;
};

struct _AppPriorityAssignmentTable {
  std::string Priority;
  std::string Protocol;
};

struct _fcoetargetinfo {
  std::string deviceId, portName, nodeName, fabricPortName;
};

struct _fcoeMappedTargetInfo {
  std::string portFCId, portName, nodeName, fabricName, classOfService, portMaxFrameSize,
      portType, OsDeviceName, ScsiBusNumber, ScsiTargetNumber;
};

struct FcoeTargetLunDTO {
  std::string LunName, Manufacture, ProductId, Revision, Capacity, BlockSize, SerialNumber,
      Status, FcpLun, OSDeviceName, DeviceType, TargetPWWN;
};

struct _fcoePersistentTargetInfo {
  std::string bindingType, OSDeviceName, ScsiBusNumber, ScsiTargetNumber, ScsiOSLun, NodeWWN,
      PortWWN, deviceId;
};

struct _FCoEDiagFCPingTestRequestDTO_ {
  std::string IterationCount, Timeout, TargetWWPN;
};

struct _FCoEDiagFCPingTestResultDTO_ {
  std::string totalPingsAttempted, totalOfPingWait_ms, minPingWait_ms, maxPingWait_ms,
      successfulPings, unsuccessfulPings;
};

// Member order matters: ReadBootConfig assigns rows by position as WWN, LUN, status, and since all
// three are strings a swap would still compile and put values in the wrong members.
struct TargetPortDetails {
  std::string PortWWN, BootLun, Status;
};

struct _FCoEBootConfigDTO {
  // Sizes TargetDetails inside the record, so changing it changes the record's size and the number
  // of rows CheckBootRecord walks.
  static constexpr int kTargetCount = 8;
  std::string Vendor;  // "KSX" or "ZUR"
  std::string BootToFCoETarget;
  std::string TargetAsFirstHDD;
  // This and the next two numbers are signed, but CheckBootRecord compares them as unsigned, so a
  // negative value is refused on a save.
  int32_t LinkUpDelytime = 0;
  int32_t LUNBusyRetryCount = 0;
  int32_t FabricDiscoveryRetry = 0;
  TargetPortDetails TargetDetails[kTargetCount];
  // FCoEGetBootConfig sets it from the same response as the settings; CheckBootRecord does not
  // look at it on a save.
  uint32_t PortHeld = 0;  // as _IscsiBootConfiguration_'s
};
