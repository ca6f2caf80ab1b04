// Statistics records and the iSCSI offload address and configuration records.
#include "hxapi.h"
#include "provider/serviceapi/structs/record_tables.h"
#include "provider/serviceapi/structs/table_rows.h"
#include "provider/serviceapi/structs/xml_records.h"

namespace qvu::structs {

// Describes how adapter counters, iSCSI session figures and iSCSI address settings travel as XML.
// The tables are plain data: a row gives a field's width and its place in the document, which need
// not be its place in memory. No record here nests another, so the required session name is the
// one part whose absence is known to end a read early. Counters are 64-bit rows in the adapter
// tables, while kISCSIStats counts in 32 bits. Addresses take two forms: an IPv4 address is one
// number, an IPv6 address is one element per byte.
QVU_TABLE(kEthernetStatisticsEx, HX_ETHERNET_STATISTICS_EX, "HxEthernetStatisticsEx_OUTPUT",
          R_U32(version), R_U64(SupportedStatistics), R_U64(rcv_error_alignment),
          R_U64(xmit_one_collision), R_U64(xmit_more_collisions), R_U64(xmit_deferred),
          R_U64(xmit_max_collisions), R_U64(rcv_overrun), R_U64(xmit_underrun),
          R_U64(xmit_heartbeat_failure), R_U64(xmit_times_crs_lost), R_U64(xmit_late_collisions));

// SupportedStatistics needs its 64-bit row because bits above 31 can be set, and a 32-bit row
// would lose them. The directed, multicast and broadcast groups list bytes before frames, first
// for sending and then for receiving. The totals near the end run the other way round, with
// bytes_rcv ahead of bytes_xmit, so take care when adding a pair.
QVU_TABLE(kGeneralStatisticsEx, HX_GENERAL_STATISTICS_EX, "HxGeneralStatisticsEx_OUTPUT",
          R_U32(version), R_U64(SupportedStatistics), R_U64(xmit_ok), R_U64(rcv_ok),
          R_U64(xmit_error), R_U64(rcv_error), R_U64(rcv_no_buffer), R_U64(directed_bytes_xmit),
          R_U64(directed_frames_xmit), R_U64(multicast_bytes_xmit), R_U64(multicast_frames_xmit),
          R_U64(broadcast_bytes_xmit), R_U64(broadcast_frames_xmit), R_U64(directed_bytes_rcv),
          R_U64(directed_frames_rcv), R_U64(multicast_bytes_rcv), R_U64(multicast_frames_rcv),
          R_U64(broadcast_bytes_rcv), R_U64(broadcast_frames_rcv), R_U64(rcv_crc_error),
          R_U64(transimit_queue_length), R_U64(rcv_discards), R_U64(bytes_rcv), R_U64(bytes_xmit),
          R_U64(xmit_discards));

// The last counter travels twice.
QVU_TABLE(kQarnStatisticsEx, XML_HX_QARN_STATISTICS_EX, "HxQarnStatisticsEx_OUTPUT",
          R_U64(ifHCInOctets), R_U64(etherStatsFragments), R_U64(ifHCInUcastPkts),
          R_U64(ifHCInMulticastPkts), R_U64(ifHCInBroadcastPkts), R_U64(dot3StatsFCSErrors),
          R_U64(dot3StatsAlignmentErrors), R_U64(xonPauseFramesReceived),
          R_U64(xoffPauseFramesReceived), R_U64(macControlFramesReceived),
          R_U64(xoffStateEntered), R_U64(dot3StatsFramesTooLong), R_U64(etherStatsJabbers),
          R_U64(etherStatsUndersizePkts), R_U64(inRangeLengthError), R_U64(outRangeLengthError),
          R_U64(etherStatsPkts64Octets), R_U64(etherStatsPkts65Octetsto127Octets),
          R_U64(etherStatsPkts128Octetsto255Octets), R_U64(etherStatsPkts256Octetsto511Octets),
          R_U64(etherStatsPkts512Octetsto1023Octets), R_U64(etherStatsPkts1024Octetsto1522Octets),
          R_U64(etherStatsPkts1523Octetsto2047Octets), R_U64(etherStatsPkts2048Octetsto4095Octets),
          R_U64(etherStatsPkts4096Octetsto8191Octets), R_U64(etherStatsPkts8192Octetsto9022Octets),
          R_U64(ifHCOutOctets), R_U64(etherStatsCollisions), R_U64(outXonSent),
          R_U64(outXoffSent), R_U64(flowControlDone), R_U64(dot3StatsInternalMacTransmitErrors),
          R_U64(dot3StatsSingleCollisionFrames), R_U64(dot3StatsMultipleCollisionFrames),
          R_U64(dot3StatsDeferredTransmissions), R_U64(dot3StatsExcessiveCollisions),
          R_U64(dot3StatsLateCollisions), R_U64(dot3Collided2Times), R_U64(dot3Collided3Times),
          R_U64(dot3Collided4Times), R_U64(dot3Collided5Times), R_U64(dot3Collided6Times),
          R_U64(dot3Collided7Times), R_U64(dot3Collided8Times), R_U64(dot3Collided9Times),
          R_U64(dot3Collided10Times), R_U64(dot3Collided11Times), R_U64(dot3Collided12Times),
          R_U64(dot3Collided13Times), R_U64(dot3Collided14Times), R_U64(dot3Collided15Times),
          R_U64(ifHCOutUcastPkts), R_U64(ifHCOutMulticastPkts), R_U64(ifHCOutBroadcastPkts),
          R_U64(dot3StatsCarrierSenseErrors), R_U64(ifOutDiscards), R_U64(ifOutErrors),
          R_A64(COSIfHCInPkts), R_U64(COSFramesDroppedDueToFilters), R_U64(nicDmaWriteQueueFull),
          R_U64(nicDmaWriteHighPriQueueFull), R_U64(nicNoMoreRxBDs), R_U64(ifInDiscards),
          R_U64(ifInErrors), R_U64(nicRecvThresholdHit), R_A64(COSIfHCOutPkts),
          R_U64(nicDmaReadQueueFull), R_U64(nicDmaReadHighPriQueueFull),
          R_U64(nicSendDataCompQueueFull), R_U64(nicRingSetSendProdIndex),
          R_U64(nicRingStatusUpdate), R_U64(nicInterrupts), R_U64(nicAvoidedInterrupts),
          R_U64(nicSendThresholdHit), R_U64(TxLargeSendFrames), R_U64(ifInNoBrbBuffer),
          R_U64(ifInNoBrbBuffer));

// UniqueAdapterId is the one 64-bit row; the counters are 32 bits wide, unlike those of the
// session record below. The return_code row is a field of the record that travels like the others,
// and is separate from the code the reader or writer itself returns.
QVU_TABLE(kISCSIStats, HX_ISCSI_STATS, "HxISCSIStatistics_OUTPUT",
          R_U32(version), R_U32(handle), R_U64(UniqueAdapterId), R_U32(SessionCount),
          R_U32(LoginAcceptRsps), R_U32(LoginOtherFailRsps), R_U32(LoginRedirectRsps),
          R_U32(LoginAuthFailRsps), R_U32(LoginAuthenticateFails), R_U32(LoginNegotiateFails),
          R_U32(LogoutNormals), R_U32(LogoutOtherCodes), R_U32(LoginFailures),
          R_U32(SessionDigestErrorCount), R_U32(SessionConnectionTimeoutErrorCount),
          R_U32(SessionFormatErrorCount), R_U32(SessionFailureCount), R_U32(return_code));

// "pSessionName" is required by the reader.
QVU_TABLE(kISCSISessionStats, HX_ISCSI_SESSION_STATS, "HxISCSISessionStatistics_OUTPUT",
          R_U32(version), R_U64(UniqueAdapterId), R_U32(flags), R_U64(SessionId),
          R_TEXT_REF(pSessionName, SessionNameLength), R_U32(SessionNameLength),
          R_U64(BytesSent), R_U64(BytesReceived), R_U64(PDUCommandsSent),
          R_U64(PDUResponsesReceived), R_U64(DigestErrors), R_U64(ConnectionTimeoutErrors),
          R_U64(FormatErrors), R_U32(return_code));

// IPv4 words hold the address bytes in network order and travel as the little-endian number.
QVU_TABLE(kISCSIIpv4Rt, HX_ISCSI_IPV4_RT, "HX_ISCSI_IPV4_RT_OUTPUT",
          R_U32(version), R_U32(handle), R_U32(flags), R_U32(IpV4Address), R_U32(EnableDHCP),
          R_U32(DefaultGateway), R_U32(SubnetMask), R_U32(return_code));

// The address, gateway and mask are byte arrays, so they travel byte by byte in array order and
// the number form used for IPv4 words doesn't apply. The rows are also ordered differently from
// kISCSIIpv4Rt: EnableDHCP comes before the address here and after it there, and SubnetMask is an
// array instead of a word.
QVU_TABLE(kISCSIIpv6Rt, HX_ISCSI_IPV6_RT, "HX_ISCSI_IPV6_RT_OUTPUT",
          R_U32(version), R_U32(handle), R_U32(UseLinkLocalAddress), R_U32(flags),
          R_U32(EnableDHCP), R_A8(IpV6Address), R_U32(FlowInfo), R_U32(ScopeId),
          R_A8(DefaultGateway), R_A8(SubnetMask), R_U32(return_code));

// The prefix length is written before the address bytes that precede it in memory.
QVU_TABLE(kISCSIIPv6Addr, HX_ISCIS_IPV6_ADDR, "HxISCSIIpv6_OUTPUT", R_U32(prefixlen), R_A8(ipv6));

// Unlike the two runtime address records, this one has neither a handle nor a return_code row. The
// on/off fields are full 32-bit numbers like the addresses, so the document form doesn't limit
// them to 0 and 1.
QVU_TABLE(kISCSIConfig, HXAPI_ISCSI_CONFIG, "HxISCSIConfig_OUTPUT",
          R_U32(version), R_U32(EnableDHCPIpv4), R_U32(LocalIpv4), R_U32(SubnetMaskIpv4),
          R_U32(DefaultGatewayIpv4), R_U32(VlanID), R_U32(bProcRouteAd), R_U32(bEnableDHCPIpv6),
          R_U32(mtu));

}  // namespace qvu::structs
