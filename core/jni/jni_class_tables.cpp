/*
 * Holds constant tables that tie Java record classes to C++ core records. A RecordClass table
 * pairs one Java class name with a list of text fields, and a text field pairs a Java field name
 * with a pointer to the core member of the same name, so generic code can walk a record without
 * naming its members. One Java class can have two tables when its fields come from two core
 * structs, or when one use needs fewer fields. PlaceholderClass tables at the end carry Java field
 * names alone, with no core record behind them. Nothing here runs conversion logic; the tables are
 * plain data that stays unchanged after construction.
 */
#include "core/jni/jni_class_tables.h"

// Java field names equal the core member names, so one macro names both.
#define QVU_TEXT(R, member) TextField<R>{#member, &R::member}

namespace qvujni {

// ---- General ----

const RecordClass<_QVUAdaptersDTO_> kAdapterClass{QVU_JAVA_RECORD("QVUAdapterDTO"), {
    QVU_TEXT(_QVUAdaptersDTO_, Name)
}};

// QVU_TEXT(_PortWWNDTO_, state) becomes TextField<_PortWWNDTO_>{"state", &_PortWWNDTO_::state}.
// The compiler checks the member pointer but not the string, so a wrong member name fails to
// build, while a field renamed only on the Java side still compiles. Renaming a core member
// therefore means renaming the Java field as well, with the same letter case.
const RecordClass<_PortWWNDTO_> kPortWWNClass{QVU_JAVA_RECORD("PortWWNDTO"), {
    QVU_TEXT(_PortWWNDTO_, portWWN), QVU_TEXT(_PortWWNDTO_, state)
}};

// ---- iSCSI ----

const RecordClass<_iSCSIPortInformationDTO_> kIscsiPortInformationClass{QVU_JAVA_RECORD("IscsiPortInformationDTO"), {
    QVU_TEXT(_iSCSIPortInformationDTO_, DriverName),
    QVU_TEXT(_iSCSIPortInformationDTO_, DriverVersion),
    QVU_TEXT(_iSCSIPortInformationDTO_, FirmwareVersion),
    QVU_TEXT(_iSCSIPortInformationDTO_, PMACAddress),
    QVU_TEXT(_iSCSIPortInformationDTO_, PCIFunction), QVU_TEXT(_iSCSIPortInformationDTO_, PCIBus),
    QVU_TEXT(_iSCSIPortInformationDTO_, MaxFrameSize),
    QVU_TEXT(_iSCSIPortInformationDTO_, DHCPEnabled),
    QVU_TEXT(_iSCSIPortInformationDTO_, IPAddress), QVU_TEXT(_iSCSIPortInformationDTO_, SubnetMask),
    QVU_TEXT(_iSCSIPortInformationDTO_, Gateway), QVU_TEXT(_iSCSIPortInformationDTO_, VlanEnabled),
    QVU_TEXT(_iSCSIPortInformationDTO_, VlanID), QVU_TEXT(_iSCSIPortInformationDTO_, VlanPriority),
    QVU_TEXT(_iSCSIPortInformationDTO_, LinkStatus), QVU_TEXT(_iSCSIPortInformationDTO_, PortSpeed),
    QVU_TEXT(_iSCSIPortInformationDTO_, MaxLinkSpeed), QVU_TEXT(_iSCSIPortInformationDTO_, Name),
    QVU_TEXT(_iSCSIPortInformationDTO_, DHCPEnabledIpv6),
    QVU_TEXT(_iSCSIPortInformationDTO_, StaticIpv6),
    QVU_TEXT(_iSCSIPortInformationDTO_, StaticPrefixlen),
    QVU_TEXT(_iSCSIPortInformationDTO_, GatewayIpv6)
}};

// These 12 fields all appear in kIscsiPortInformationClass too, which adds 10 more for driver,
// firmware, MAC, PCI, link and name. The two core structs are separate types, so their member
// pointers can't be shared, and a TCP/IP field added to both records needs an entry in both
// tables.
const RecordClass<_iSCSITcpIPConfigDTO_> kIscsiTcpIPConfigClass{QVU_JAVA_RECORD("IscsiTcpIPConfigDTO"), {
    QVU_TEXT(_iSCSITcpIPConfigDTO_, DHCPEnabled), QVU_TEXT(_iSCSITcpIPConfigDTO_, IPAddress),
    QVU_TEXT(_iSCSITcpIPConfigDTO_, SubnetMask), QVU_TEXT(_iSCSITcpIPConfigDTO_, Gateway),
    QVU_TEXT(_iSCSITcpIPConfigDTO_, VlanEnabled), QVU_TEXT(_iSCSITcpIPConfigDTO_, VlanID),
    QVU_TEXT(_iSCSITcpIPConfigDTO_, VlanPriority), QVU_TEXT(_iSCSITcpIPConfigDTO_, MaxFrameSize),
    QVU_TEXT(_iSCSITcpIPConfigDTO_, DHCPEnabledIpv6), QVU_TEXT(_iSCSITcpIPConfigDTO_, StaticIpv6),
    QVU_TEXT(_iSCSITcpIPConfigDTO_, StaticPrefixlen), QVU_TEXT(_iSCSITcpIPConfigDTO_, GatewayIpv6)
}};

// First of two tables for the Java class IscsiTargetPortalLoginDTO. This one reaches the address
// and port in _IscsiTargetPortalLogin_; the authentication fields live in a different struct and
// have their own table, kIscsiTargetPortalLoginBlock. Handling the whole Java object takes both
// tables, 2 + 5 = 7 fields.
const RecordClass<_IscsiTargetPortalLogin_> kIscsiTargetPortalLoginClass{QVU_JAVA_RECORD("IscsiTargetPortalLoginDTO"), {
    QVU_TEXT(_IscsiTargetPortalLogin_, IPAddress), QVU_TEXT(_IscsiTargetPortalLogin_, PortNumber)
}};

// Second half of IscsiTargetPortalLoginDTO, backed by the shared _iScsiLogin_ struct. That struct
// also has HeaderDigest, DataDigest and Multipath, which this table leaves out, so walking it
// doesn't touch those three members. Code that needs them set has to do so itself. An entry added
// here needs a field of the same name in this Java class, not just in the struct.
const RecordClass<_iScsiLogin_> kIscsiTargetPortalLoginBlock{QVU_JAVA_RECORD("IscsiTargetPortalLoginDTO"), {
    QVU_TEXT(_iScsiLogin_, AuthMethod), QVU_TEXT(_iScsiLogin_, TargetCHAPName),
    QVU_TEXT(_iScsiLogin_, TargetSecret), QVU_TEXT(_iScsiLogin_, InitiatorCHAPName),
    QVU_TEXT(_iScsiLogin_, InitiatorSecret)
}};

// Has the same two field names as kIscsiTargetPortalLoginClass but another core struct and another
// Java class. A pointer to a member of one struct can't be applied to the other, so the tables
// aren't interchangeable.
const RecordClass<_IscsiTargetPortalDTO_> kIscsiTargetPortalClass{QVU_JAVA_RECORD("IscsiTargetPortalDTO"), {
    QVU_TEXT(_IscsiTargetPortalDTO_, IPAddress), QVU_TEXT(_IscsiTargetPortalDTO_, PortNumber)
}};

// The portal's address and port carry a Portal prefix here and in kIscsiTargetLoginClass, while
// the portal tables call them IPAddress and PortNumber. Copying entries between these tables means
// changing the member names too. SessionCount goes through a text entry just like the names do, so
// a count gets no numeric treatment in the table.
const RecordClass<_IscsiTargetDTO_> kIscsiTargetClass{QVU_JAVA_RECORD("IscsiTargetDTO"), {
    QVU_TEXT(_IscsiTargetDTO_, ISCSIName), QVU_TEXT(_IscsiTargetDTO_, Alias),
    QVU_TEXT(_IscsiTargetDTO_, Status), QVU_TEXT(_IscsiTargetDTO_, PortalIPAddress),
    QVU_TEXT(_IscsiTargetDTO_, PortalPortNumber), QVU_TEXT(_IscsiTargetDTO_, Manual),
    QVU_TEXT(_IscsiTargetDTO_, SessionCount)
}};

// First half of IscsiTargetLoginDTO: which target to log in to and through which portal. The
// digest, authentication and multipath settings come from kIscsiTargetLoginBlock, so the full Java
// object is 5 + 8 = 13 fields over two core structs. The two halves share no field name, so the
// order in which they are handled can't make one overwrite the other.
const RecordClass<_IscsiTargetLogin_> kIscsiTargetLoginClass{QVU_JAVA_RECORD("IscsiTargetLoginDTO"), {
    QVU_TEXT(_IscsiTargetLogin_, TargetName), QVU_TEXT(_IscsiTargetLogin_, TargetAlias),
    QVU_TEXT(_IscsiTargetLogin_, PortalIPAddress), QVU_TEXT(_IscsiTargetLogin_, PortalPortNumber),
    QVU_TEXT(_IscsiTargetLogin_, ImmediateData)
}};

// The widest of the three _iScsiLogin_ tables, with 8 fields. The portal login table uses 5 of
// them and the initiator login table 7, all but Multipath. A member added to _iScsiLogin_ shows up
// in Java only through the tables that list it, so decide for each of the three login kinds
// whether it belongs.
const RecordClass<_iScsiLogin_> kIscsiTargetLoginBlock{QVU_JAVA_RECORD("IscsiTargetLoginDTO"), {
    QVU_TEXT(_iScsiLogin_, HeaderDigest), QVU_TEXT(_iScsiLogin_, DataDigest),
    QVU_TEXT(_iScsiLogin_, AuthMethod), QVU_TEXT(_iScsiLogin_, TargetCHAPName),
    QVU_TEXT(_iScsiLogin_, TargetSecret), QVU_TEXT(_iScsiLogin_, InitiatorCHAPName),
    QVU_TEXT(_iScsiLogin_, InitiatorSecret), QVU_TEXT(_iScsiLogin_, Multipath)
}};

// A logout names its target by TargetName alone; no session ID is carried, unlike in the session
// tables below.
const RecordClass<IscsiTargetLogoutDTO> kIscsiTargetLogoutClass{QVU_JAVA_RECORD("IscsiTargetLogoutDTO"), {
    QVU_TEXT(IscsiTargetLogoutDTO, TargetName)
}};

// Shares LunName, BlockSize, Capacity, Manufacture, DeviceType and Status with
// kFCoETargetLunClass, but calls the product Model where the FCoE table has ProductId. The
// spelling Manufacture is part of the Java field name, so it can only change on both sides
// together.
const RecordClass<IscsiTargetLunDTO> kIscsiTargetLunClass{QVU_JAVA_RECORD("IscsiTargetLunDTO"), {
    QVU_TEXT(IscsiTargetLunDTO, LunName), QVU_TEXT(IscsiTargetLunDTO, BlockSize),
    QVU_TEXT(IscsiTargetLunDTO, Capacity), QVU_TEXT(IscsiTargetLunDTO, Manufacture),
    QVU_TEXT(IscsiTargetLunDTO, Model), QVU_TEXT(IscsiTargetLunDTO, DeviceType),
    QVU_TEXT(IscsiTargetLunDTO, Status)
}};

// Login, logout and session counters as text entries. SessionDigestErrors and SessionFormatErrors
// here correspond in name to DigestErrors and FormatErrors in kIscsiSessionInfoClass, without the
// prefix there, so the entries can't be copied across unchanged.
const RecordClass<_iscsiStatistics> kIscsiStatisticsClass{QVU_JAVA_RECORD("IscsiStatisticsDTO"), {
    QVU_TEXT(_iscsiStatistics, LoginAcceptResponses),
    QVU_TEXT(_iscsiStatistics, LoginAuthFailureResponses),
    QVU_TEXT(_iscsiStatistics, LoginAuthFailures), QVU_TEXT(_iscsiStatistics, LoginFailures),
    QVU_TEXT(_iscsiStatistics, LoginOtherFailureResponses),
    QVU_TEXT(_iscsiStatistics, LoginRedirectResponses),
    QVU_TEXT(_iscsiStatistics, LoginNegotiateFails), QVU_TEXT(_iscsiStatistics, LogoutNormals),
    QVU_TEXT(_iscsiStatistics, LogoutOthers), QVU_TEXT(_iscsiStatistics, SessionCount),
    QVU_TEXT(_iscsiStatistics, SessionFailureCount),
    QVU_TEXT(_iscsiStatistics, SessionConnectionTimeout),
    QVU_TEXT(_iscsiStatistics, SessionDigestErrors),
    QVU_TEXT(_iscsiStatistics, SessionFormatErrors)
}};

// Uses the same core struct and Java class as kIscsiSessionInfoClass but lists only the two fields
// that identify a session. Walking this table leaves the other 39 listed members of the record
// alone, so a caller that needs them has to use the full table.
const RecordClass<IscsiTargetSessionInfoDTO> kIscsiSessionQueryClass{QVU_JAVA_RECORD("IscsiTargetSessionInfoDTO"), {
    QVU_TEXT(IscsiTargetSessionInfoDTO, TargetName), QVU_TEXT(IscsiTargetSessionInfoDTO, SessionID)
}};

// Full view of a session, 41 fields, starting with the same TargetName and SessionID as
// kIscsiSessionQueryClass. Identity comes first, then negotiated parameters, traffic and error
// counters, and finally connection details. A new session field normally goes here; add it to the
// query table only if it is also needed to pick out a session.
const RecordClass<IscsiTargetSessionInfoDTO> kIscsiSessionInfoClass{QVU_JAVA_RECORD("IscsiTargetSessionInfoDTO"), {
    QVU_TEXT(IscsiTargetSessionInfoDTO, TargetName), QVU_TEXT(IscsiTargetSessionInfoDTO, SessionID),
    QVU_TEXT(IscsiTargetSessionInfoDTO, InitiatorName),
    QVU_TEXT(IscsiTargetSessionInfoDTO, SessionStatus), QVU_TEXT(IscsiTargetSessionInfoDTO, ISID),
    QVU_TEXT(IscsiTargetSessionInfoDTO, ISIDQualifier), QVU_TEXT(IscsiTargetSessionInfoDTO, TSIH),
    QVU_TEXT(IscsiTargetSessionInfoDTO, iSCSIBoot), QVU_TEXT(IscsiTargetSessionInfoDTO, InitialR2T),
    QVU_TEXT(IscsiTargetSessionInfoDTO, ImmediateData),
    QVU_TEXT(IscsiTargetSessionInfoDTO, MaxConnections),
    QVU_TEXT(IscsiTargetSessionInfoDTO, MaxOutstandingR2T),
    QVU_TEXT(IscsiTargetSessionInfoDTO, FirstBurstLength),
    QVU_TEXT(IscsiTargetSessionInfoDTO, MaxBurstLength),
    QVU_TEXT(IscsiTargetSessionInfoDTO, ErrorRecoveryLevel),
    QVU_TEXT(IscsiTargetSessionInfoDTO, DataPDUInOrder),
    QVU_TEXT(IscsiTargetSessionInfoDTO, DataSequenceInOrder),
    QVU_TEXT(IscsiTargetSessionInfoDTO, DefaultTimeToWait),
    QVU_TEXT(IscsiTargetSessionInfoDTO, DefaultTimeToRetain),
    QVU_TEXT(IscsiTargetSessionInfoDTO, SessionDirection),
    QVU_TEXT(IscsiTargetSessionInfoDTO, CommandPDUs),
    QVU_TEXT(IscsiTargetSessionInfoDTO, ResponsePDUs),
    QVU_TEXT(IscsiTargetSessionInfoDTO, XmtDataOctets),
    QVU_TEXT(IscsiTargetSessionInfoDTO, RecvDataOctets),
    QVU_TEXT(IscsiTargetSessionInfoDTO, DigestErrors),
    QVU_TEXT(IscsiTargetSessionInfoDTO, FormatErrors),
    QVU_TEXT(IscsiTargetSessionInfoDTO, ConnectionTimeOutErrors),
    QVU_TEXT(IscsiTargetSessionInfoDTO, SessionTargetAlias),
    QVU_TEXT(IscsiTargetSessionInfoDTO, iSCSIConnectionID),
    QVU_TEXT(IscsiTargetSessionInfoDTO, ConnectionStatus),
    QVU_TEXT(IscsiTargetSessionInfoDTO, SourceIP), QVU_TEXT(IscsiTargetSessionInfoDTO, SourcePort),
    QVU_TEXT(IscsiTargetSessionInfoDTO, DestinationIP),
    QVU_TEXT(IscsiTargetSessionInfoDTO, DestinationPort),
    QVU_TEXT(IscsiTargetSessionInfoDTO, RedirectDireDestIP),
    QVU_TEXT(IscsiTargetSessionInfoDTO, RedirectDireDestPort),
    QVU_TEXT(IscsiTargetSessionInfoDTO, AuthMethod),
    QVU_TEXT(IscsiTargetSessionInfoDTO, HeaderDigest),
    QVU_TEXT(IscsiTargetSessionInfoDTO, DataDigest),
    QVU_TEXT(IscsiTargetSessionInfoDTO, MaxRecvDataSegmentLength),
    QVU_TEXT(IscsiTargetSessionInfoDTO, TCPMSS)
}};

// The inner braces are the field list and stay even for one entry, because the constructor
// arguments are the class record and a list of fields.
const RecordClass<_IscsiIsnsDTO_> kIscsiIsnsClass{QVU_JAVA_RECORD("IscsiIsnsDTO"), {
    QVU_TEXT(_IscsiIsnsDTO_, IPAddress)
}};

// Request side of the iSCSI ping; the outcome has its own struct and Java class in
// kIscsiDiagPingResultClass. The address entry is named for IPv4 only.
const RecordClass<_IscsiDiagPingTestDTO_> kIscsiDiagPingTestClass{QVU_JAVA_RECORD("IscsiDiagPingTestDTO"), {
    QVU_TEXT(_IscsiDiagPingTestDTO_, RequestCount), QVU_TEXT(_IscsiDiagPingTestDTO_, RequestSize),
    QVU_TEXT(_IscsiDiagPingTestDTO_, Timeout), QVU_TEXT(_IscsiDiagPingTestDTO_, IPv4Address)
}};

// Holds the reply count but not the number of requests sent, which is RequestCount in the request
// record. Working out losses needs both: 4 requested and 3 received means 1 lost.
const RecordClass<_IscsiDiagPingResultDTO_> kIscsiDiagPingResultClass{QVU_JAVA_RECORD("IscsiDiagPingResultDTO"), {
    QVU_TEXT(_IscsiDiagPingResultDTO_, ResponsesReceived),
    QVU_TEXT(_IscsiDiagPingResultDTO_, Status)
}};

// Several parameters here also appear in kIscsiSessionInfoClass under other spellings:
// DefaultTime2Wait and DefaultTime2Retain against DefaultTimeToWait and DefaultTimeToRetain, and
// MaxReceiveDataSegmentLength against MaxRecvDataSegmentLength. Code that compares defaults with a
// live session can't match fields by name alone.
const RecordClass<_IscsiDefaultDriverParameters_> kIscsiDefaultDriverParametersClass{QVU_JAVA_RECORD("IscsiDefaultDriverParametersDTO"), {
    QVU_TEXT(_IscsiDefaultDriverParameters_, InitialR2T),
    QVU_TEXT(_IscsiDefaultDriverParameters_, ImmediateData),
    QVU_TEXT(_IscsiDefaultDriverParameters_, MaxOutstandingR2T),
    QVU_TEXT(_IscsiDefaultDriverParameters_, FirstBurstLength),
    QVU_TEXT(_IscsiDefaultDriverParameters_, MaxBurstLength),
    QVU_TEXT(_IscsiDefaultDriverParameters_, DefaultTime2Wait),
    QVU_TEXT(_IscsiDefaultDriverParameters_, DefaultTime2Retain),
    QVU_TEXT(_IscsiDefaultDriverParameters_, HeaderDigest),
    QVU_TEXT(_IscsiDefaultDriverParameters_, DataDigest),
    QVU_TEXT(_IscsiDefaultDriverParameters_, MaxConnections),
    QVU_TEXT(_IscsiDefaultDriverParameters_, DataPDUInOrder),
    QVU_TEXT(_IscsiDefaultDriverParameters_, DataSequenceInOrder),
    QVU_TEXT(_IscsiDefaultDriverParameters_, MaxReceiveDataSegmentLength),
    QVU_TEXT(_IscsiDefaultDriverParameters_, ErrorRecoveryLevel)
}};

// First half of IscsiInitiatorLoginDTO, giving the initiator's name and alias. Together with the 7
// fields of kIscsiInitiatorLoginBlock it makes up 9 fields.
const RecordClass<_iScsiInitiatorLogin_> kIscsiInitiatorLoginClass{QVU_JAVA_RECORD("IscsiInitiatorLoginDTO"), {
    QVU_TEXT(_iScsiInitiatorLogin_, InitiatoriScsiName),
    QVU_TEXT(_iScsiInitiatorLogin_, InitiatorAlias)
}};

// Same entries as kIscsiTargetLoginBlock except Multipath, so walking this table doesn't touch
// that member of _iScsiLogin_. The secrets are ordinary text entries like the rest, and code that
// prints a record by walking its table would print them as well.
const RecordClass<_iScsiLogin_> kIscsiInitiatorLoginBlock{QVU_JAVA_RECORD("IscsiInitiatorLoginDTO"), {
    QVU_TEXT(_iScsiLogin_, HeaderDigest), QVU_TEXT(_iScsiLogin_, DataDigest),
    QVU_TEXT(_iScsiLogin_, AuthMethod), QVU_TEXT(_iScsiLogin_, TargetCHAPName),
    QVU_TEXT(_iScsiLogin_, TargetSecret), QVU_TEXT(_iScsiLogin_, InitiatorCHAPName),
    QVU_TEXT(_iScsiLogin_, InitiatorSecret)
}};

// Two boot targets are flattened into one record: seven members repeat with the suffixes _Primary
// and _Secondary, for example Port_Primary and Port_Secondary. IPAddress and iSCSIName without a
// suffix are separate members, not defaults supplied by this table. The initiator CHAP name and
// secret appear once, while the target ones exist per target. A setting added for one target needs
// its own member, Java field and entry for the other.
const RecordClass<_IscsiBootConfiguration_> kIscsiBootConfigClass{QVU_JAVA_RECORD("IscsiBootConfigDTO"), {
    QVU_TEXT(_IscsiBootConfiguration_, TCP_DHCP), QVU_TEXT(_IscsiBootConfiguration_, ISCSI_DHCP),
    QVU_TEXT(_IscsiBootConfiguration_, CHAP), QVU_TEXT(_IscsiBootConfiguration_, ISCSITargetBoot),
    QVU_TEXT(_IscsiBootConfiguration_, LUNRetryCount),
    QVU_TEXT(_IscsiBootConfiguration_, HBABootMode),
    QVU_TEXT(_IscsiBootConfiguration_, LinkUpDelay), QVU_TEXT(_IscsiBootConfiguration_, IPAddress),
    QVU_TEXT(_IscsiBootConfiguration_, SubnetMask),
    QVU_TEXT(_IscsiBootConfiguration_, DefaultGateway),
    QVU_TEXT(_IscsiBootConfiguration_, iSCSIName),
    QVU_TEXT(_IscsiBootConfiguration_, InitiatorCHAPName),
    QVU_TEXT(_IscsiBootConfiguration_, InitiatorSecret),
    QVU_TEXT(_IscsiBootConfiguration_, Connect_Primary),
    QVU_TEXT(_IscsiBootConfiguration_, IPAddress_Primary),
    QVU_TEXT(_IscsiBootConfiguration_, Port_Primary),
    QVU_TEXT(_IscsiBootConfiguration_, BootLun_Primary),
    QVU_TEXT(_IscsiBootConfiguration_, iSCSIName_Primary),
    QVU_TEXT(_IscsiBootConfiguration_, TargetCHAPName_Primary),
    QVU_TEXT(_IscsiBootConfiguration_, TargetSecret_Primary),
    QVU_TEXT(_IscsiBootConfiguration_, Connect_Secondary),
    QVU_TEXT(_IscsiBootConfiguration_, IPAddress_Secondary),
    QVU_TEXT(_IscsiBootConfiguration_, Port_Secondary),
    QVU_TEXT(_IscsiBootConfiguration_, BootLun_Secondary),
    QVU_TEXT(_IscsiBootConfiguration_, iSCSIName_Secondary),
    QVU_TEXT(_IscsiBootConfiguration_, TargetCHAPName_Secondary),
    QVU_TEXT(_IscsiBootConfiguration_, TargetSecret_Secondary),
    QVU_TEXT(_IscsiBootConfiguration_, MPIO_Enabled),
    QVU_TEXT(_IscsiBootConfiguration_, Secondary_MAC),
    QVU_TEXT(_IscsiBootConfiguration_, MPIO_Target_Portal),
    QVU_TEXT(_IscsiBootConfiguration_, MPIO_Target_Name)
}};

// ---- FCoE ----

const RecordClass<_FCoEPortInformationDTO_> kFCoEPortInformationClass{QVU_JAVA_RECORD("FCoEPortInformationDTO"), {
    QVU_TEXT(_FCoEPortInformationDTO_, portWWN), QVU_TEXT(_FCoEPortInformationDTO_, nodeWWN),
    QVU_TEXT(_FCoEPortInformationDTO_, fabricName), QVU_TEXT(_FCoEPortInformationDTO_, portFCID),
    QVU_TEXT(_FCoEPortInformationDTO_, pciFunction), QVU_TEXT(_FCoEPortInformationDTO_, pciBus),
    QVU_TEXT(_FCoEPortInformationDTO_, driverVersion),
    QVU_TEXT(_FCoEPortInformationDTO_, driverName),
    QVU_TEXT(_FCoEPortInformationDTO_, firmwareVersion),
    QVU_TEXT(_FCoEPortInformationDTO_, discoveredPorts),
    QVU_TEXT(_FCoEPortInformationDTO_, portType), QVU_TEXT(_FCoEPortInformationDTO_, osDeviceName),
    QVU_TEXT(_FCoEPortInformationDTO_, symbolicNodeName),
    QVU_TEXT(_FCoEPortInformationDTO_, suppCOS), QVU_TEXT(_FCoEPortInformationDTO_, suppFC4Types),
    QVU_TEXT(_FCoEPortInformationDTO_, linkState), QVU_TEXT(_FCoEPortInformationDTO_, portSpeed),
    QVU_TEXT(_FCoEPortInformationDTO_, portBandwidth),
    QVU_TEXT(_FCoEPortInformationDTO_, FCFPortWWN), QVU_TEXT(_FCoEPortInformationDTO_, FCFNodeWWN),
    QVU_TEXT(_FCoEPortInformationDTO_, FPMAMacAddress),
    QVU_TEXT(_FCoEPortInformationDTO_, FCFMacAddress),
    QVU_TEXT(_FCoEPortInformationDTO_, FabricVLAN),
    QVU_TEXT(_FCoEPortInformationDTO_, FabricPriority), QVU_TEXT(_FCoEPortInformationDTO_, MTU),
    QVU_TEXT(_FCoEPortInformationDTO_, FCFSelectionMethod)
}};

// Targets are described by three FCoE tables with different name sets: this one has deviceId and
// portName, the mapped one has portName and SCSI numbers but no deviceId, and the persistent one
// has deviceId and PortWWN. Check the exact name before moving an entry between them.
const RecordClass<_fcoetargetinfo> kFcoeTargetInfoClass{QVU_JAVA_RECORD("FcoeTargetInfoDTO"), {
    QVU_TEXT(_fcoetargetinfo, deviceId), QVU_TEXT(_fcoetargetinfo, portName),
    QVU_TEXT(_fcoetargetinfo, nodeName), QVU_TEXT(_fcoetargetinfo, fabricPortName)
}};

// Letter case matters here: the device name is OsDeviceName, but osDeviceName in
// kFCoEPortInformationClass and OSDeviceName in the persistent target and LUN tables. Likewise
// portFCId here is portFCID there. Each spelling has to match its own struct and Java class.
const RecordClass<_fcoeMappedTargetInfo> kFcoeMappedTargetInfoClass{QVU_JAVA_RECORD("FcoeMappedTargetInfoDTO"), {
    QVU_TEXT(_fcoeMappedTargetInfo, classOfService), QVU_TEXT(_fcoeMappedTargetInfo, fabricName),
    QVU_TEXT(_fcoeMappedTargetInfo, nodeName), QVU_TEXT(_fcoeMappedTargetInfo, OsDeviceName),
    QVU_TEXT(_fcoeMappedTargetInfo, portFCId), QVU_TEXT(_fcoeMappedTargetInfo, portMaxFrameSize),
    QVU_TEXT(_fcoeMappedTargetInfo, portName), QVU_TEXT(_fcoeMappedTargetInfo, portType),
    QVU_TEXT(_fcoeMappedTargetInfo, ScsiBusNumber),
    QVU_TEXT(_fcoeMappedTargetInfo, ScsiTargetNumber)
}};

// The Java class is FCoETargetLunDTO while the core struct is FcoeTargetLunDTO. The class name is
// a separate string, so the struct's spelling doesn't have to follow it; only field names are tied
// together by the macro. TargetPWWN links a LUN to the port it belongs to.
const RecordClass<FcoeTargetLunDTO> kFCoETargetLunClass{QVU_JAVA_RECORD("FCoETargetLunDTO"), {
    QVU_TEXT(FcoeTargetLunDTO, LunName), QVU_TEXT(FcoeTargetLunDTO, BlockSize),
    QVU_TEXT(FcoeTargetLunDTO, Capacity), QVU_TEXT(FcoeTargetLunDTO, Manufacture),
    QVU_TEXT(FcoeTargetLunDTO, ProductId), QVU_TEXT(FcoeTargetLunDTO, Revision),
    QVU_TEXT(FcoeTargetLunDTO, SerialNumber), QVU_TEXT(FcoeTargetLunDTO, Status),
    QVU_TEXT(FcoeTargetLunDTO, FcpLun), QVU_TEXT(FcoeTargetLunDTO, OSDeviceName),
    QVU_TEXT(FcoeTargetLunDTO, DeviceType), QVU_TEXT(FcoeTargetLunDTO, TargetPWWN)
}};

// Byte totals come in two units by name: TxBytes and RxBytes beside ReadMegabytes and
// WriteMegabytes. The table does no scaling, so anything that adds or compares them must convert
// first. DropedFrames is spelled with one p in both the struct and the Java name; correcting only
// one side would break the match.
const RecordClass<_fcoePortStatisticsDTO> kFCoEPortStatisticsClass{QVU_JAVA_RECORD("FCoEPortStatisticsDTO"), {
    QVU_TEXT(_fcoePortStatisticsDTO, TxFrames), QVU_TEXT(_fcoePortStatisticsDTO, RxFrames),
    QVU_TEXT(_fcoePortStatisticsDTO, TxBytes), QVU_TEXT(_fcoePortStatisticsDTO, RxBytes),
    QVU_TEXT(_fcoePortStatisticsDTO, DropedFrames), QVU_TEXT(_fcoePortStatisticsDTO, NOSCount),
    QVU_TEXT(_fcoePortStatisticsDTO, SequencesDropped),
    QVU_TEXT(_fcoePortStatisticsDTO, FCCRCErrorFrames),
    QVU_TEXT(_fcoePortStatisticsDTO, WrongFCoEVersionFrames),
    QVU_TEXT(_fcoePortStatisticsDTO, EOFAFrames), QVU_TEXT(_fcoePortStatisticsDTO, MissingFrames),
    QVU_TEXT(_fcoePortStatisticsDTO, SequenceTimeouts),
    QVU_TEXT(_fcoePortStatisticsDTO, ReadRequests), QVU_TEXT(_fcoePortStatisticsDTO, WriteRequests),
    QVU_TEXT(_fcoePortStatisticsDTO, ControlRequests),
    QVU_TEXT(_fcoePortStatisticsDTO, ReadMegabytes),
    QVU_TEXT(_fcoePortStatisticsDTO, WriteMegabytes),
    QVU_TEXT(_fcoePortStatisticsDTO, FIPVlanNegotiations),
    QVU_TEXT(_fcoePortStatisticsDTO, FIPFabricDiscoveries),
    QVU_TEXT(_fcoePortStatisticsDTO, FLOGICount), QVU_TEXT(_fcoePortStatisticsDTO, FDISCCount),
    QVU_TEXT(_fcoePortStatisticsDTO, ULPTOVExpirations),
    QVU_TEXT(_fcoePortStatisticsDTO, RECExpirations), QVU_TEXT(_fcoePortStatisticsDTO, ABTSCount),
    QVU_TEXT(_fcoePortStatisticsDTO, SRRCount), QVU_TEXT(_fcoePortStatisticsDTO, ResetLUNCount),
    QVU_TEXT(_fcoePortStatisticsDTO, ResetTargetCount),
    QVU_TEXT(_fcoePortStatisticsDTO, SessionLevelRecoveryCount),
    QVU_TEXT(_fcoePortStatisticsDTO, LinkFailures)
}};

// Uses PortWWN and NodeWWN with a capital first letter, where kFCoEPortInformationClass has
// portWWN and nodeWWN.
const RecordClass<_fcoePersistentTargetInfo> kFcoePersistentTInfoClass{QVU_JAVA_RECORD("FcoePersistentTInfoDTO"), {
    QVU_TEXT(_fcoePersistentTargetInfo, PortWWN), QVU_TEXT(_fcoePersistentTargetInfo, NodeWWN),
    QVU_TEXT(_fcoePersistentTargetInfo, deviceId), QVU_TEXT(_fcoePersistentTargetInfo, bindingType),
    QVU_TEXT(_fcoePersistentTargetInfo, OSDeviceName),
    QVU_TEXT(_fcoePersistentTargetInfo, ScsiBusNumber),
    QVU_TEXT(_fcoePersistentTargetInfo, ScsiTargetNumber),
    QVU_TEXT(_fcoePersistentTargetInfo, ScsiOSLun)
}};

// Data center bridging state is spread over several records rather than nested in one: this
// summary, then local, remote, PFC and ETS tables. No entry here leads to the others, so code that
// wants the whole picture has to handle each table itself.
const RecordClass<_DCBInfo> kDCBInfoClass{QVU_JAVA_RECORD("FCoE_DCBInfoDTO"), {
    QVU_TEXT(_DCBInfo, DCBStatus), QVU_TEXT(_DCBInfo, DCBMode), QVU_TEXT(_DCBInfo, PFCStatus),
    QVU_TEXT(_DCBInfo, ETSStatus)
}};

// PFCStatus and ETSStatus also exist in _DCBInfo, but these are members of a different struct, and
// filling one doesn't fill the other. The Java class names for the local, remote, PFC and ETS
// records have no DTO suffix, unlike the summary above.
const RecordClass<_LocalDCB> kLocalDCBClass{QVU_JAVA_RECORD("FcoeLocalDCBInfo"), {
    QVU_TEXT(_LocalDCB, PFCStatus), QVU_TEXT(_LocalDCB, ETSStatus),
    QVU_TEXT(_LocalDCB, ConfigurationMismatch), QVU_TEXT(_LocalDCB, PriorityAppMismatch),
    QVU_TEXT(_LocalDCB, PriorityTaggingStatus)
}};

// Every member has the Remote prefix, so these values stay distinct by name from the local ones.
const RecordClass<_RemoteDCB> kRemoteDCBClass{QVU_JAVA_RECORD("FcoeRemoteDCBInfo"), {
    QVU_TEXT(_RemoteDCB, RemoteAppPriorityWilling), QVU_TEXT(_RemoteDCB, RemotePFCWilling),
    QVU_TEXT(_RemoteDCB, RemoteETSWilling), QVU_TEXT(_RemoteDCB, RemoteETSRecommendationValid)
}};

const RecordClass<_PFC> kPFCClass{QVU_JAVA_RECORD("FcoePFCInfo"), {
    QVU_TEXT(_PFC, PFCEnabledOnPriorities), QVU_TEXT(_PFC, PFCDisabledOnPriorities)
}};

// Although two members are called tables, each is a single text entry like any other field.
// Splitting one into rows is left to whoever reads the text.
const RecordClass<_ETS> kETSClass{QVU_JAVA_RECORD("FcoeETSInfo"), {
    QVU_TEXT(_ETS, PriorityAssignmentStringTable), QVU_TEXT(_ETS, AppPriorityAssignments),
    QVU_TEXT(_ETS, PriGroupBandwidthTable)
}};

// Holds the settings PFCEnable and ETSEnable, kept apart from the PFCStatus and ETSStatus values
// in kDCBInfoClass. A switch and the state it leads to are separate fields in separate records.
const RecordClass<_DCBCfg> kDCBCfgClass{QVU_JAVA_RECORD("FCoE_DCBCfgDTO"), {
    QVU_TEXT(_DCBCfg, PFCEnable), QVU_TEXT(_DCBCfg, ETSEnable)
}};

// Names its target by TargetWWPN, where the iSCSI ping uses an IPv4 address, and has no size
// entry.
const RecordClass<_FCoEDiagFCPingTestRequestDTO_> kFCPingRequestClass{QVU_JAVA_RECORD("FCoEDiagFCPingTestRequestDTO"), {
    QVU_TEXT(_FCoEDiagFCPingTestRequestDTO_, IterationCount),
    QVU_TEXT(_FCoEDiagFCPingTestRequestDTO_, Timeout),
    QVU_TEXT(_FCoEDiagFCPingTestRequestDTO_, TargetWWPN)
}};

// The wait times carry their unit, milliseconds, in the name. The record has a total but no mean,
// so a mean has to be computed: a total of 30 over 10 counted pings gives 3 ms, and a zero count
// must be ruled out before dividing.
const RecordClass<_FCoEDiagFCPingTestResultDTO_> kFCPingResultClass{QVU_JAVA_RECORD("FCoEDiagFCPingTestResultDTO"), {
    QVU_TEXT(_FCoEDiagFCPingTestResultDTO_, totalPingsAttempted),
    QVU_TEXT(_FCoEDiagFCPingTestResultDTO_, successfulPings),
    QVU_TEXT(_FCoEDiagFCPingTestResultDTO_, unsuccessfulPings),
    QVU_TEXT(_FCoEDiagFCPingTestResultDTO_, minPingWait_ms),
    QVU_TEXT(_FCoEDiagFCPingTestResultDTO_, maxPingWait_ms),
    QVU_TEXT(_FCoEDiagFCPingTestResultDTO_, totalOfPingWait_ms)
}};

// Only general boot settings are listed. Unlike the iSCSI boot record, it has no per-target
// members; port name and boot LUN are in kTargetPortDetailsClass.
const RecordClass<_FCoEBootConfigDTO> kFCoEBootConfigClass{QVU_JAVA_RECORD("FCoEBootConfigDTO"), {
    QVU_TEXT(_FCoEBootConfigDTO, Vendor), QVU_TEXT(_FCoEBootConfigDTO, BootToFCoETarget),
    QVU_TEXT(_FCoEBootConfigDTO, TargetAsFirstHDD)
}};

// Describes one target port per record, so several ports mean several records instead of suffixed
// members.
const RecordClass<TargetPortDetails> kTargetPortDetailsClass{QVU_JAVA_RECORD("TargetPortDetails"), {
    QVU_TEXT(TargetPortDetails, PortWWN), QVU_TEXT(TargetPortDetails, BootLun),
    QVU_TEXT(TargetPortDetails, Status)
}};

// ---- placeholders ----

const PlaceholderClass kMaintenanceClass{QVU_JAVA_RECORD("MaintenanceDTO"), {
    "FlashFwVersion", "ActiveFwVersion", "ServerProcessorFwName", "ULPFwName", "CurrentWWNN",
    "CurrentWWPN", "PendingWWNN", "PendingWWPN"
}};

// Placeholder names are typed by hand as plain strings, without QVU_TEXT, so the compiler can't
// catch a misspelling in any of them. If a core struct is added for these fields, the table can
// become a RecordClass, provided the struct's members take exactly these names, including the
// all-lowercase ones such as lunqueuelength.
const PlaceholderClass kDriverParametersClass{QVU_JAVA_RECORD("DriverParametersDTO"), {
    "portWWN", "installedDriverType", "ack0", "crcount", "crdelay", "enablenpiv", "fcpclass",
    "fdmion", "linkspeed", "logverbose", "lunqueuelength", "maxluns", "nondevtmo", "scandown",
    "topology", "useadisc", "usemsi"
}};

// With no member pointers, these names give no route to a core value. VLANID is written in
// capitals here, against VlanID in the iSCSI tables and FabricVLAN in the FCoE port table.
const PlaceholderClass kFIPClass{QVU_JAVA_RECORD("FIPDTO"), {
    "PrimaryFabricName", "PrimarySwitchName", "VLANID", "AdditionalVLANID", "FCMap"
}};

}  // namespace qvujni
