/*
 * Declares the C interface of a network card management library: status codes, versioned records,
 * exported calls and compile-time checks of the record layouts. A client initializes the library,
 * asks for the number of NICs, fetches their handles and passes a handle to the calls that read or
 * change one function. Records cross the boundary as raw bytes, so field order, widths and
 * reserved gaps are part of the contract. The 4-byte packing covers all records and ends before
 * the calls, and the checks at the end stop the build when a size or a checked offset moves.
 */
#pragma once
// The NIC maker's management library: calls and records.
//
// Every call answers an unsigned status, 0 = success. Calls on one PCI function take its NIC
// handle; handle 0 and unknown handles are refused. A record to be filled is zeroed by the caller
// and its first 32-bit word (`version`) set; the library writes nothing beyond the bytes of that
// version. Size-first calls take a buffer and a pointer to a 32-bit size: with no buffer they store
// the size needed and answer 0. Records keep the library's x86 layout: little-endian, 64-bit
// fields on 4-byte boundaries, pointers inside records carried as 32-bit words.
#include <stddef.h>
#include <stdint.h>

#include "hxapi_ids.h"

#ifdef __cplusplus
extern "C" {
#endif

// Keeps the calls exported when the library is built with hidden symbols as the default, which is
// what lets callers bind them by name at run time.
#define HXAPI_CALL __attribute__((visibility("default")))

/* Status codes. */
#define HXAPI_SUCCESS 0u
#define HXAPI_NO_CONFIGURATION 2u      /* no DCBX configuration stored */
// Belongs to the size-first calls: the 32-bit size then holds the bytes needed, so the caller can
// allocate that much and call again.
#define HXAPI_BUFFER_TOO_SMALL 3u      /* the buffer cannot hold the answer; the size says how much */
#define HXAPI_INVALID_HANDLE 4u        /* handle 0 or a handle the library does not know */
#define HXAPI_INVALID_PARAMETER 5u     /* null pointer, bad length, offset out of range */
// The caller's version word is what is judged here, so a record that was zeroed but whose version
// was never set is refused with this code.
#define HXAPI_VERSION_MISMATCH 7u      /* record version 0 or newer than the library knows */
#define HXAPI_NOT_SUPPORTED 9u         /* not available on this function or NIC family */
#define HXAPI_NOT_INITIALIZED 10u      /* a call before HxapiInitializeEx */
#define HXAPI_ACCESS_DENIED 11u        /* firmware / NIC memory access key refused */
#define HXAPI_IO_ERROR 12u             /* an image could not be read or written */
// The busy codes 38, 53, 63 and 79 form no range. A caller that wants to retry has to compare with
// each of them.
#define HXAPI_BUSY_EEPROM 38u          /* busy: another user holds the NVRAM */
#define HXAPI_BUSY_DRIVER 53u          /* busy: the driver is resetting */
#define HXAPI_NO_ASF_TABLE 57u         /* the NIC carries no ASF table */
#define HXAPI_BUSY_DIAG 63u            /* busy: diagnostics in progress */
#define HXAPI_BUSY_LOCKED 79u          /* busy: the device is locked by another caller */
// Not zero, although it reports a change that will take effect later. A caller that treats every
// non-zero status as a failure would report this one wrongly.
#define HXAPI_REBOOT_REQUIRED 201u     /* the change takes effect only after a reboot */
#define HXAPI_COMMIT_FAILED 255u
#define HXAPI_FW_INFO_NOT_AVAILABLE 227u

/* Record versions the callers set. */
#define HX_ADAPTER_INFO_EX_VERSION 11u
// Version numbers belong to one record type each and cannot be exchanged: the plain adapter record
// takes 11 and this one 13.
#define HX_QARN_ADAPTER_INFO_EX_VERSION 13u
#define HX_LINK_STATUS_EX_VERSION 3u
#define HX_STATISTICS_EX_VERSION 1u
#define HX_QARN_STATISTICS_EX_VERSION 2u
#define HX_FW_INFO_VERSION 11u
// Goes into the version word of HX_FW_INFO in place of 11. The library then fills only the bytes
// of version 6, so later fields keep the zeros the caller put there.
#define HX_FW_INFO_MGMT_VERSION 6u /* the older form the management-controller search asks for */
// The same number as the Q293 version below, for a record of another size. The version does not
// tell the two types apart; the call that is used does.
#define HX_FW_INFO_Q472_VERSION 9u
#define HX_FW_INFO_Q293_VERSION 9u
#define HX_SRIOV_VERSION 1u
#define HX_RES_CFG_VERSION 3u
#define HX_XRB_PARAMS_VERSION 3u
#define HX_NIC_PART_CFG_VERSION 5u
#define HX_NIV_CFG_VERSION 3u
#define HX_NIV_PORT_PROFILES_CFG_VERSION 1u
// Has to be stored as one byte. A 32-bit store at the start of HX_ASF_TABLE would also overwrite
// smbusAddr and size, which share the first four bytes.
#define HX_ASF_TABLE_VERSION 8u /* a byte, not a word */
#define HX_LLDP_PARAMS_VERSION 2u
#define HX_DCBX_PARAMS_VERSION 4u
#define HX_DCB_NVRAM_CFG_VERSION 1u

/* Size of the service-name buffer callers pass. */
#define HX_SERVICE_NAME_SIZE 520u
/* Address kinds of HxapiGetIpAddrInfo. */
#define HX_IP_ADDR_UNICAST 1u
#define HX_IP_ADDR_GATEWAY 2u
/* `_HX_ADAPTER_INFO_EX.link_status` (the link-status records use 1 for up instead). */
#define HX_ADAPTER_LINK_UP 0u
// Up is 0 in this field, so a zeroed adapter record that was never filled reads as link up. Check
// the status of the call before looking at the link.
#define HX_ADAPTER_LINK_DOWN 5u
/* Flag bits of `_HX_ADAPTER_INFO_EX.flags`. */
#define HX_ADAPTER_FLAG_MGMT_FW 0x2u /* the function carries the management firmware */
/* NIC memory spaces of HxapiReadNicMem / HxapiWriteNicMem. */
#define HX_NIC_MEM_REGISTERS 0u
// Passed as the `space` argument, which decides what the offset of the same call is counted in.
#define HX_NIC_MEM_SHARED 1u
/* Region of the "2" firmware calls that selects the OTP memory. */
#define HX_FW_REGION_NVRAM 0u
// The value is 2, not 1, so the region is no yes-or-no flag.
#define HX_FW_REGION_OTP 2u

#pragma pack(push, 4)

/* ---- adapter information ---------------------------------------------------------------- */

typedef struct _HX_ADAPTER_INFO {
  // This record has no version word. Inside HX_ADAPTER_INFO_EX the outer version covers it; in the
  // array of HxapiGetAllPhyNic the elements simply follow one another, 452 bytes apart.
  uint32_t nic_type;
  uint32_t handle;
  char title[80];
  char product_name[80];
  uint32_t member_type;
  char description[80];
  uint32_t dhcp_enabled;
  // Twenty bytes hold a dotted IPv4 text, at most 15 characters and a NUL. An IPv6 text can take
  // 39 characters and does not fit.
  char ip_addr[20];
  char subnet_mask[20];
  char default_gateway[20];
  uint32_t driver_loaded;
  // A MAC address written with separators takes 17 characters and a NUL, which leaves two of the
  // 20 bytes spare.
  char current_mac_addr[20];
  char permanent_mac_addr[20];
  char driver_version[40];
  uint32_t vlan_id;
  char vlan_name[40];
  uint32_t state;
  uint32_t link_speed;
} HX_ADAPTER_INFO;

typedef struct _HX_OFFLOAD_TCP_IP_CHECKSUM {
  // Each of these older offload records begins with its own `valid` word. The parts nested in
  // HX_TASK_OFFLOAD have none and share the one at its start.
  uint32_t valid, V4Transmit_flags, V4Receive_flags, V6Transmit_flags, V6Receive_flags;
} HX_OFFLOAD_TCP_IP_CHECKSUM;

typedef struct _HX_OFFLOAD_TCP_LARGE_SEND {
  uint32_t valid, MaxOffLoadSize, MinSegmentCount, TcpOptions, IpOptions;
} HX_OFFLOAD_TCP_LARGE_SEND;

typedef struct _HX_OFFLOAD_TCP_CONNECTION {
  // One word longer than the two records before it. HX_TCP_CONNECTION_OFFLOAD below holds similar
  // facts in another order, so the two cannot be copied onto each other.
  uint32_t valid, SupportIp4, SupportIp6, SupportIp6ExtensionHeaders, SupportSack,
      TcpConnectionOffloadCapacity;
} HX_OFFLOAD_TCP_CONNECTION;

typedef struct _HX_TCP_CONNECTION_OFFLOAD {
  uint32_t valid, Encapsulation, SupportIPv4, SupportIPv6, SupportIPv6ExtensionHeaders,
      SupportSack, TcpConnectionOffloadCapacity, Flags;
} HX_TCP_CONNECTION_OFFLOAD;

typedef struct _HX_TCP_IP_CHECKSUM_OFFLOAD {
  // The IPv4 groups have six words and the IPv6 groups five, because an IPv6 header has no
  // checksum of its own. Code that walks the words must not use one length for both.
  struct {
    uint32_t Encapsulation, IpOptionsSupported, TcpOptionsSupported, TcpChecksum, UdpChecksum,
        IpChecksum;
  } IPv4Transmit, IPv4Receive;
  struct {
    uint32_t Encapsulation, IpExtensionHeadersSupported, TcpOptionsSupported, TcpChecksum,
        UdpChecksum;
  } IPv6Transmit, IPv6Receive;
} HX_TCP_IP_CHECKSUM_OFFLOAD;

typedef struct _HX_TCP_LARGE_SEND_OFFLOAD_V1 {
  struct {
    uint32_t Encapsulation, MaxOffLoadSize, MinSegmentCount, TcpOptions, IpOptions;
  } IPv4;
} HX_TCP_LARGE_SEND_OFFLOAD_V1;

typedef struct _HX_IPSEC_OFFLOAD_V1 {
  // Three groups of different lengths follow one another: 5, 6 and 8 words, or 20 + 24 + 32 = 76
  // bytes.
  struct {
    uint32_t Encapsulation, AhEspCombined, TransportTunnelCombined, IPv4Options, Flags;
  } Supported;
  struct {
    uint32_t Md5, Sha_1, Transport, Tunnel, Send, Receive;
  } IPv4AH;
  struct {
    // The reserved word stands between two named fields, so removing it would move TripleDes and
    // everything after it by four bytes.
    uint32_t Des, Reserved, TripleDes, NullEsp, Transport, Tunnel, Send, Receive;
  } IPv4ESP;
} HX_IPSEC_OFFLOAD_V1;

typedef struct _HX_TCP_LARGE_SEND_OFFLOAD_V2 {
  // Shorter than the IPv4 group of the V1 record: TcpOptions and IpOptions are absent here, so the
  // V1 group cannot be copied over it.
  struct {
    uint32_t Encapsulation, MaxOffLoadSize, MinSegmentCount;
  } IPv4;
  struct {
    uint32_t Encapsulation, MaxOffLoadSize, MinSegmentCount, IpExtensionHeadersSupported,
        TcpOptionsSupported;
  } IPv6;
} HX_TCP_LARGE_SEND_OFFLOAD_V2;

typedef struct _HX_TASK_OFFLOAD {
  // Stands for all four nested parts. With the part sizes 88, 20, 76 and 32 they begin at 4, 92,
  // 112 and 188, and Flags ends the record at 220.
  uint32_t valid;
  HX_TCP_IP_CHECKSUM_OFFLOAD checksum;
  HX_TCP_LARGE_SEND_OFFLOAD_V1 large_send_v1;
  HX_IPSEC_OFFLOAD_V1 ipsec_v1;
  HX_TCP_LARGE_SEND_OFFLOAD_V2 large_send_v2;
  uint32_t Flags;
} HX_TASK_OFFLOAD;

typedef struct _HX_IP_ADDRESS {
  // Two bytes of family and 26 of data make 28, the size of an IPv6 socket address, so the shorter
  // IPv4 form fits as well.
  uint16_t sa_family;
  uint8_t sa_data[26];
} HX_IP_ADDRESS;

typedef struct _HX_IP_UNICAST_ADDRESS {
  uint32_t valid;
  uint32_t Flags;
  HX_IP_ADDRESS Address;
  uint8_t PrefixLength;
  // Brings PrefixOrigin to byte 72: 36 for the prefix length, one byte for it and 35 reserved.
  uint8_t reserved1[35];
  int32_t PrefixOrigin;
  int32_t SuffixOrigin;
  int32_t DadState;
  uint32_t ValidLifetime;
  uint32_t PreferredLifetime;
  uint32_t LeaseLifetime;
  uint8_t reserved2[32];
} HX_IP_UNICAST_ADDRESS;

typedef struct _HX_IP_ADAPTER_GATEWAY_ADDRESS {
  // Like the unicast record, the address follows a `valid` word; the socket address itself starts
  // at byte 4.
  uint32_t valid;
  HX_IP_ADDRESS Address;
} HX_IP_ADAPTER_GATEWAY_ADDRESS;

typedef struct _HX_IPADDR {
  uint16_t sin_family;
  // The address follows the family directly at byte 2. HX_IP_ADDRESS has an opaque data area at
  // that place, so the two types are not interchangeable.
  uint8_t addr[16];
  uint8_t reserved[2];
} HX_IPADDR;

typedef struct _HX_ADAPTER_INFO_EX {
  uint32_t version; /* 11 */
  uint32_t flags;
  // Embedded by value at byte 8. Its 452 bytes put vendor_id at 460, so any change to
  // HX_ADAPTER_INFO moves all that follows here.
  HX_ADAPTER_INFO info;
  uint32_t vendor_id;
  uint32_t device_id;
  uint32_t subsystem_vendor_id;
  uint32_t subsystem_id;
  char manufacturer[80];
  uint32_t revision;
  uint32_t bus_no;
  uint32_t device_no;
  uint32_t function_no;
  uint32_t ui_number;
  // The base address is split into two words. Widen the high one before shifting: high 0x1 and low
  // 0xF0000000 give 0x1F0000000, while a 32-bit shift by 32 is undefined in C.
  uint32_t mem_base_low;
  uint32_t mem_base_high;
  uint32_t irq;
  uint32_t phy_id;
  uint32_t phy_addr;
  uint32_t chip_rev_id;
  uint32_t media_type;
  uint32_t line_speed;
  // Compare with HX_ADAPTER_LINK_UP and HX_ADAPTER_LINK_DOWN, not with zero and non-zero as truth
  // values.
  uint32_t link_status;
  uint32_t duplex_mode;
  uint32_t upper_misc_host_ctrl_reg;
  char driver_name[32];
  uint32_t driver_size;
  char driver_interface_type[16];
  uint32_t driver_interface_version_major;
  uint32_t driver_interface_version_minor;
  uint32_t internal_ram_size;
  uint32_t bus_type;
  uint32_t arch_type;
  // Reserved gaps such as this one keep the later offsets in place: arch_type ends at 692 and mtu
  // has to start at 700.
  uint8_t reserved1[8];
  uint32_t mtu;
  uint8_t reserved2[4];
  uint32_t bar_size;
  // A second base address and size with the same split into low and high words as the first.
  uint32_t mem_base_low2;
  uint32_t mem_base_high2;
  uint32_t bar_size2;
  HX_IP_UNICAST_ADDRESS ip_unicast_address;
  HX_IP_ADAPTER_GATEWAY_ADDRESS ip_gateway_address;
  uint32_t ipv6_flags;
  uint32_t iscsi_handle;
  uint32_t fcoe_handle;
  char team_name[40];
  uint32_t team_id;
  // In Kbit/s, so 10 Gbit/s is 10000000. It stands beside line_speed, which has no unit in its
  // name; do not mix the two.
  uint32_t line_speed_Kbps;
  uint32_t team_type;
  uint32_t drv_build_ver_num;
  uint8_t reserved3[4];
  HX_OFFLOAD_TCP_IP_CHECKSUM offload_tcp_ip_checksum;
  HX_OFFLOAD_TCP_LARGE_SEND offload_tcp_large_send;
  HX_OFFLOAD_TCP_CONNECTION offload_tcp_connection;
  HX_TASK_OFFLOAD task_offload;
  HX_TCP_CONNECTION_OFFLOAD tcp_connection_offload;
  uint32_t ndis_handle;
  uint32_t wsd_handle;
  uint32_t diag_handle;
  // From here four 64-bit speeds follow, 32 bytes in all, from 1288 up to rss_caps at 1320.
  uint64_t max_xmit_link_speed;
  uint64_t max_rcv_link_speed;
  uint64_t xmit_link_speed;
  uint64_t rcv_link_speed;
  uint32_t rss_caps;
  uint32_t rss_num_interrupt_msg;
  uint32_t rss_num_rcv_que;
  uint32_t major_version_number;
  uint32_t minor_version_number;
  uint8_t reserved4[4];
} HX_ADAPTER_INFO_EX;

typedef struct _HX_QARN_ADAPTER_INFO {
  uint32_t bus_no, device_no, function_no;
  uint32_t vendor_id, device_id, subsystem_vendor_id, subsystem_id;
  uint32_t mem_base_low, mem_base_high;
  uint32_t mode, clock, bus_size, phy_id, phy_addr, irq, chip_rev;
  // A MAC address needs six of these eight bytes; the other two keep the words after it on a
  // 4-byte boundary.
  uint8_t mac_address[8];
  uint32_t mapped_mem_base, media_type, line_speed, duplex_mode, link_status;
  uint8_t node_address[8];
  uint32_t drv_major_ver, drv_minor_ver, drv_state;
} HX_QARN_ADAPTER_INFO;

typedef struct _HX_INTERRUPT_INFO {
  uint32_t IntType;
  // The union has a single member, so its 20 bytes are always laid out as Msi. Adding a larger
  // member would lengthen HX_QARN_ADAPTER_INFO_EX too, which embeds this record.
  union {
    struct {
      uint8_t MsiVersion;
      uint8_t Reserved;
      uint16_t MsgData;
      uint32_t MsgAddressLow;
      uint32_t MsgAddressHigh;
      uint32_t NumOfEnabledMsgs;
      uint32_t NumOfCapableMsgs;
    } Msi;
  } Charactristic;
} HX_INTERRUPT_INFO;

typedef struct _HX_QARN_ADAPTER_INFO_EX {
  uint32_t version; /* 13 */
  // Placed directly after the version word, at byte 4, while the plain adapter record has a flags
  // word in between and its info at 8.
  HX_QARN_ADAPTER_INFO info;
  uint32_t SupportedFlags;
  uint32_t RequestedMediaType;
  uint32_t DisableAutoNeg;
  uint32_t DualMACCtrlReg;
  uint32_t MaxSpeed;
  uint32_t line_speed_Kbps;
  uint8_t reserved1[12];
  uint32_t bond_id;
  uint32_t nvram_size;
  uint32_t port_id;
  uint32_t mf_mode;
  uint32_t function_per_port;
  uint32_t flow_ctrl;
  uint32_t pcie_width;
  uint32_t pcie_speed;
  HX_INTERRUPT_INFO interrupt_info;
  uint8_t iscsi_mac_addr[8];
  uint32_t physical_link_up;
  char vendor_name[16];
  char model_num[16];
  char serial_num[16];
  // Four bytes here and six for the date below: short fixed-width fields. Bound each read by the
  // array's size and do not count on room for a closing NUL.
  char revision_num[4];
  char mfg_date[6];
  // The text fields above end at 278; two bytes bring ext_phy_config to 280, a multiple of four.
  uint8_t reserved2[2];
  uint32_t ext_phy_config;
  uint32_t ext_phy_config2;
  uint8_t fcoe_mac_addr[8];
  // A World Wide Name uses all eight bytes, unlike the MAC fields of the same length around it.
  uint8_t fcoe_wwn_port_name[8];
  uint8_t fcoe_wwn_node_name[8];
  uint32_t phy_link_speed_mbps;
  uint32_t uMaxPhyPorts;
  uint32_t port_default_cfg;
  uint8_t reserved3[8];
} HX_QARN_ADAPTER_INFO_EX;

/* ---- link status ------------------------------------------------------------------------ */

typedef struct _HX_LINK_STATUS {
  // Up is 1 here and 0 in the adapter record. Copying the value from one to the other without
  // translation would turn the meaning around.
  uint32_t link_status; /* 1 = up */
  uint32_t local_Rx_status;
  uint32_t remote_Rx_status;
  uint32_t auto_negotiation_mode;
  uint32_t requested_media_type;
  uint32_t duplex_mode;
  // In Mbit/s, while line_speed_Kbps of the enclosing record counts Kbit/s: a 2500 Mbit/s link is
  // 2500 in one unit and 2500000 in the other.
  uint32_t link_speed; /* Mbit/s */
} HX_LINK_STATUS;

typedef struct _HX_LINK_STATUS_EX {
  uint32_t version; /* 3 */
  // The whole of HX_LINK_STATUS is nested, so callers reach the link through status.link_status at
  // byte 4.
  HX_LINK_STATUS status;
  uint32_t line_speed_Kbps;
  uint32_t driver_loaded;
  uint32_t major_version_number;
  uint32_t minor_version_number;
  uint32_t dhcp_enabled;
  char ip_addr[20];
  char subnet_mask[20];
  char default_gateway[20];
  char current_mac_addr[20];
  char permanent_mac_addr[20];
  HX_IP_UNICAST_ADDRESS ip_unicast_address;
  HX_OFFLOAD_TCP_IP_CHECKSUM offload_tcp_ip_checksum;
  HX_OFFLOAD_TCP_LARGE_SEND offload_tcp_large_send;
  HX_OFFLOAD_TCP_CONNECTION offload_tcp_connection;
  HX_TASK_OFFLOAD task_offload;
  HX_TCP_CONNECTION_OFFLOAD tcp_connection_offload;
  // An input for HxapiRetrieveMultiLinkStatus: the caller sets it in each record before the call,
  // in addition to the version, because that call has no handle argument.
  uint32_t handle;
  HX_IP_ADAPTER_GATEWAY_ADDRESS ip_gateway_address;
  uint32_t ipv6_flags;
  // A status for the single record. The call over several records returns just one value for the
  // whole set.
  uint32_t return_code;
  uint32_t SupportedFlags;
  uint32_t mtu;
  uint32_t phy_link_speed_mbps;
  uint32_t flow_ctrl;
} HX_LINK_STATUS_EX;

/* ---- statistics ------------------------------------------------------------------------- */

typedef struct _HX_ETHERNET_STATISTICS_EX {
  uint32_t version; /* 1 */
  // Starts at byte 4 because of the 4-byte packing; natural alignment on a 64-bit system would
  // move it to 8. Read it through the record, since a plain uint64_t pointer to it may be
  // misaligned.
  uint64_t SupportedStatistics;
  uint64_t rcv_error_alignment, xmit_one_collision, xmit_more_collisions, xmit_deferred,
      xmit_max_collisions, rcv_overrun, xmit_underrun, xmit_heartbeat_failure,
      xmit_times_crs_lost, xmit_late_collisions;
} HX_ETHERNET_STATISTICS_EX;

typedef struct _HX_GENERAL_STATISTICS_EX {
  uint32_t version; /* 1 */
  uint64_t SupportedStatistics;
  // The spelling transimit_queue_length is part of the interface. HX_GENERAL_STATISTICS64 spells
  // the same counter transmit_queue_length, so code that copies by field name needs both.
  uint64_t xmit_ok, rcv_ok, xmit_error, rcv_error, rcv_no_buffer, directed_bytes_xmit,
      directed_frames_xmit, multicast_bytes_xmit, multicast_frames_xmit, broadcast_bytes_xmit,
      broadcast_frames_xmit, directed_bytes_rcv, directed_frames_rcv, multicast_bytes_rcv,
      multicast_frames_rcv, broadcast_bytes_rcv, broadcast_frames_rcv, rcv_crc_error,
      transimit_queue_length, rcv_discards, bytes_rcv, bytes_xmit, xmit_discards;
} HX_GENERAL_STATISTICS_EX;

/* The unversioned 64-bit counter records of HxapiGetNicStatistics64Ex. */
typedef struct _HX_GENERAL_STATISTICS64 {
  // The same 19 counters, in the same order, as the start of the list in HX_GENERAL_STATISTICS_EX.
  // Version, SupportedStatistics and the last four counters are absent, so the two records cannot
  // be cast to each other.
  uint64_t xmit_ok, rcv_ok, xmit_error, rcv_error, rcv_no_buffer, directed_bytes_xmit,
      directed_frames_xmit, multicast_bytes_xmit, multicast_frames_xmit, broadcast_bytes_xmit,
      broadcast_frames_xmit, directed_bytes_rcv, directed_frames_rcv, multicast_bytes_rcv,
      multicast_frames_rcv, broadcast_bytes_rcv, broadcast_frames_rcv, rcv_crc_error,
      transmit_queue_length;
} HX_GENERAL_STATISTICS64;

typedef struct _HX_ETHERNET_STATISTICS64 {
  // Holds the ten counters of HX_ETHERNET_STATISTICS_EX without the 12 bytes in front of them.
  uint64_t rcv_error_alignment, xmit_one_collision, xmit_more_collisions, xmit_deferred,
      xmit_max_collisions, rcv_overrun, xmit_underrun, xmit_heartbeat_failure,
      xmit_times_crs_lost, xmit_late_collisions;
} HX_ETHERNET_STATISTICS64;

/* The maker's extended counters: 64-bit counters at fixed byte offsets; reserved words are
   counters this system never reads. */
typedef struct _HX_QARN_STATISTICS_EX {
  uint32_t version; /* 2 */
  // Fills the version word up to eight bytes, so the 64-bit counters after it all lie on multiples
  // of eight.
  uint32_t reserved0;
  uint64_t reserved1;
  uint64_t ifHCOutOctets;          /* 16 */
  uint64_t ifHCInOctets;           /* 24 */
  uint64_t reserved2[2];
  uint64_t dot3StatsAlignmentErrors; /* 48 */
  uint64_t dot3StatsFCSErrors;
  uint64_t dot3StatsSingleCollisionFrames; /* 64 */
  uint64_t dot3StatsMultipleCollisionFrames;
  uint64_t dot3StatsDeferredTransmissions;
  uint64_t dot3StatsLateCollisions;      /* 88 */
  uint64_t dot3StatsExcessiveCollisions; /* 96 */
  uint64_t dot3StatsInternalMacTransmitErrors; /* 104 */
  uint64_t reserved3;
  uint64_t dot3StatsCarrierSenseErrors; /* 120 */
  uint64_t dot3StatsFramesTooLong;      /* 128 */
  uint64_t etherStatsFragments;         /* 136 */
  // Three counters in one declaration, at 144, 152 and 160. Their order is their position in the
  // record, so it must not be sorted or regrouped.
  uint64_t ifHCInUcastPkts, ifHCInMulticastPkts, ifHCInBroadcastPkts;
  uint64_t xonPauseFramesReceived;   /* 168 */
  uint64_t xoffPauseFramesReceived;  /* 176 */
  uint64_t macControlFramesReceived; /* 184 */
  uint64_t xoffStateEntered;         /* 192 */
  uint64_t etherStatsJabbers;        /* 200 */
  // Thirteen counters from 208 to 304. The frame-size classes are in ascending order, and each one
  // holds the frames of its own class, not a running total.
  uint64_t etherStatsUndersizePkts, inRangeLengthError, outRangeLengthError,
      etherStatsPkts64Octets, etherStatsPkts65Octetsto127Octets,
      etherStatsPkts128Octetsto255Octets, etherStatsPkts256Octetsto511Octets,
      etherStatsPkts512Octetsto1023Octets, etherStatsPkts1024Octetsto1522Octets,
      etherStatsPkts1523Octetsto2047Octets, etherStatsPkts2048Octetsto4095Octets,
      etherStatsPkts4096Octetsto8191Octets, etherStatsPkts8192Octetsto9022Octets;
  uint64_t etherStatsCollisions; /* 312 */
  uint64_t outXonSent, outXoffSent, flowControlDone;
  // Index i counts frames that collided i + 2 times: element 0 is two collisions, element 13 is
  // fifteen. A frame with a single collision is counted in dot3StatsSingleCollisionFrames.
  uint64_t dot3Collided[14]; /* 344: collided 2 to 15 times */
  uint64_t ifHCOutUcastPkts; /* 456 */
  uint64_t ifHCOutMulticastPkts, ifHCOutBroadcastPkts;
  uint64_t ifOutDiscards; /* 480 */
  uint64_t ifOutErrors;
  // Covers 17 counters: ifOutErrors ends at 496, and 17 times 8 is 136, which leads to
  // nicDmaWriteQueueFull at 632.
  uint64_t reserved4[17];
  uint64_t nicDmaWriteQueueFull; /* 632 */
  uint64_t nicDmaWriteHighPriQueueFull;
  uint64_t nicNoMoreRxBDs; /* 648 */
  uint64_t ifInDiscards;   /* 656 */
  uint64_t ifInErrors;
  uint64_t nicRecvThresholdHit; /* 672 */
  uint64_t reserved5[16];
  uint64_t nicDmaReadQueueFull; /* 808 */
  uint64_t nicDmaReadHighPriQueueFull, nicSendDataCompQueueFull, nicRingSetSendProdIndex,
      nicRingStatusUpdate, nicInterrupts, nicAvoidedInterrupts, nicSendThresholdHit;
  // Three unread counters pad the record to its full 896 bytes. They have to stay, since the
  // library may write the whole of version 2.
  uint64_t reserved6[3];
} HX_QARN_STATISTICS_EX;

typedef struct _HX_ISCSI_STATS {
  uint32_t version;
  uint32_t handle;
  uint64_t UniqueAdapterId;
  uint32_t SessionCount, LoginAcceptRsps, LoginOtherFailRsps, LoginRedirectRsps,
      LoginAuthFailRsps, LoginAuthenticateFails, LoginNegotiateFails, LogoutNormals,
      LogoutOtherCodes, LoginFailures, SessionDigestErrorCount,
      SessionConnectionTimeoutErrorCount, SessionFormatErrorCount, SessionFailureCount;
  // The last word, at byte 72. The record ends at 76 and is not rounded up to 80, because the
  // packing lowers its alignment to four.
  uint32_t return_code;
} HX_ISCSI_STATS;

typedef struct _HX_ISCSI_SESSION_STATS {
  uint32_t version;
  uint64_t UniqueAdapterId;
  uint32_t flags;
  uint64_t SessionId;
  // Only 32 bits wide, so it cannot hold a pointer of a 64-bit process. Do not cast it to char*
  // there or store a native address in it.
  uint32_t pSessionName; /* a pointer in the library's 32-bit layout */
  uint32_t SessionNameLength;
  uint64_t BytesSent, BytesReceived, PDUCommandsSent, PDUResponsesReceived, DigestErrors,
      ConnectionTimeoutErrors, FormatErrors;
  uint32_t return_code;
} HX_ISCSI_SESSION_STATS;

/* ---- iSCSI offload addresses ------------------------------------------------------------ */

typedef struct _HX_ISCSI_IPV4_RT {
  uint32_t version, handle, flags;
  uint32_t IpV4Address; /* network byte order in memory */
  uint32_t EnableDHCP;
  uint32_t DefaultGateway;
  uint32_t SubnetMask;
  uint32_t return_code;
} HX_ISCSI_IPV4_RT;

typedef struct _HX_ISCSI_IPV6_RT {
  uint32_t version, handle, UseLinkLocalAddress, flags, EnableDHCP;
  // A byte array needs no byte swapping, in contrast to the IPv4 address, which is stored as a
  // word.
  uint8_t IpV6Address[16];
  uint32_t FlowInfo, ScopeId;
  uint8_t DefaultGateway[16];
  // Sixteen bytes, as wide as an address, not a prefix length. HX_ISCIS_IPV6_ADDR below carries
  // the length as a number instead, so moving a value between the two needs a conversion.
  uint8_t SubnetMask[16];
  uint32_t return_code;
} HX_ISCSI_IPV6_RT;

typedef struct _HX_ISCIS_IPV6_ADDR {
  uint8_t ipv6[16];
  uint32_t prefixlen;
} HX_ISCIS_IPV6_ADDR;

typedef struct _HXAPI_ISCSI_CONFIG {
  // Nine words and no array. Addresses here are IPv4 only; for IPv6 there are just the two
  // switches, bProcRouteAd and bEnableDHCPIpv6.
  uint32_t version, EnableDHCPIpv4, LocalIpv4, SubnetMaskIpv4, DefaultGatewayIpv4, VlanID,
      bProcRouteAd, bEnableDHCPIpv6, mtu;
} HXAPI_ISCSI_CONFIG;

/* ---- firmware information --------------------------------------------------------------- */

typedef struct _HX_FW_MEDIA_BOOTSTRAP_REGION {
  uint32_t magic_value, sram_start_addr, code_len, code_start_addr, cksum;
} HX_FW_MEDIA_BOOTSTRAP_REGION;

typedef struct _HX_FW_MEDIA_CODE_OFFSET_REGION {
  // Three words per entry; HX_FW_EEPROM_INFO holds eight of them in a row, 96 bytes.
  uint32_t sram_start_addr, code_len, code_start_addr;
} HX_FW_MEDIA_CODE_OFFSET_REGION;

typedef struct _HX_FW_MEDIA_MANUFACT_REGION {
  // This record and its neighbours in HX_FW_EEPROM_INFO mix bytes, half words and words without
  // hidden padding, so each group of small fields has to add up to a multiple of four.
  uint8_t manuf_format_rev;
  uint8_t dir_cksum;
  uint16_t length;
  uint8_t reserved[4];
  uint8_t mac_address[8];
  char part_number[16];
  char part_revision[2];
  uint16_t bootcode_fw_revision;
  char manuf_data[4];
  uint16_t xrb_vlan_id, xrb_vlan_id_b, pci_dev_id, pci_vend_id, pci_sub_id, pci_sub_vend_id,
      cpu_clk;
  // The field for address 1 comes before the one for address 0, at bytes 54 and 55. Swapping the
  // names to look tidy would exchange the two values.
  uint8_t smbus_addr1, smbus_addr0;
  uint8_t backup_mac_address[8];
  uint8_t backup_mac_addressb[8];
  uint8_t power_dissipated[4];
  uint8_t power_consumed[4];
  // Each is a struct around one word, so the value is read as feature_config.word. The size stays
  // four bytes.
  struct { uint32_t word; } feature_config, hw_config;
  uint8_t mac_addressb[8];
  struct { uint32_t word; } feature_configb, hw_configb, shared_config;
  uint32_t Power_Budget0, Power_Budget1, morvast_use;
  uint16_t mac0_txSerdes_value, mac1_txSerdes_value, tpm_nvram_size, mac_nvram_size;
  uint32_t Power_Budget2, Power_Budget3, cksum;
} HX_FW_MEDIA_MANUFACT_REGION;

typedef struct _HX_FW_MEDIA_VPD {
  // Two separate areas of 128 bytes, the read-only and the read-write part of the vital product
  // data, not one text of 256.
  struct { uint8_t data[128]; } vpd_r, vpd_w;
} HX_FW_MEDIA_VPD;

typedef struct _HX_FW_EEPROM_INFO {
  // The four parts are 20, 96, 140 and 256 bytes long and add up to 512, with the VPD in the
  // second half.
  HX_FW_MEDIA_BOOTSTRAP_REGION bootstrap;
  HX_FW_MEDIA_CODE_OFFSET_REGION code_offset[8];
  HX_FW_MEDIA_MANUFACT_REGION manufact;
  HX_FW_MEDIA_VPD vpd;
} HX_FW_EEPROM_INFO;

typedef struct _HX_FW_INFO {
  uint32_t version; /* 11 */
  // An image of 512 bytes in the middle of the record; the version texts begin only after it, at
  // 516.
  HX_FW_EEPROM_INFO eeprom;
  char firmware_ver_desc[16];
  char pxe_ver_desc[16];
  uint32_t is_selfboot;
  uint32_t selfboot_format;
  char iscsi[16];
  char iscsi_cprg[16];
  uint32_t is_hw_selfboot;
  char mgmt_ver[16];
  uint32_t flags;
  uint32_t is_otp_selfboot;
  // Only says whether there is an extended VPD. The data itself comes from HxapiGetExtVPD.
  uint32_t has_extended_vpd;
  char efi_x86[16], efi_ipf[16], efi_ebc[16], efi_x64[16];
  uint32_t XrbVendorFlags;
  uint32_t iscsi_boot_flags;
  char iscsib_cfg[16], iscsib_cfg2[16], iscsib_cfg3[16], iscsib_cfg4[16];
  char xrb_ver[32];
  char fcode[16];
  char jvq[16];
  uint8_t reserved[16];
} HX_FW_INFO;

typedef struct _HX_FW_INFO_Q472 {
  uint32_t version; /* 9 */
  // Twelve texts of 16 bytes each, so text n, counted from 0, lies at 4 + 16n; ncsi_common is
  // number 10 and lies at 164.
  char bc1_ver[16], bc2_ver[16], pxe_ver[16], l2rxp_ver[16], rzp_ver[16], ipmi_cfg[16],
      ipmi_init[16], ipmi_serv[16], iscsi[16], iscsi_cprg[16], ncsi_common[16],
      ncsi_libQ472[16];
  HX_FW_MEDIA_VPD vpd;
  char iscsib_cfg[16], iscsib_cfg2[16];
  uint32_t has_extended_vpd;
  char xrb_ver[32];
  char fcode[16], efi_x86[16], efi_ipf[16], efi_ebc[16], efi_x64[16];
  uint32_t XrbVendorFlags;
  uint32_t iscsi_boot_flags;
  char jvq[16];
  uint8_t reserved[8];
} HX_FW_INFO_Q472;

typedef struct _HX_FW_INFO_Q293 {
  uint32_t version; /* 9 */
  // Looks much like the Q472 list, but the texts differ in number and order: 14 here against 12,
  // which puts the VPD at 228 and not at 196.
  char bc1_ver[16], bc2_ver[16], pxe_ver[16], rzp_ver[16], ipmi_ver[16], iscsib[16],
      iscsi_cprg[16], iscsib_cfg[16], iscsib_cfg2[16], ncsi_ver[16], l2t_ver[16], l2c_ver[16],
      l2x_ver[16], l2u_ver[16];
  HX_FW_MEDIA_VPD vpd;
  char ext_phy_fw_ver[16], ncsi_common[16], fcoe_boot[16], fcoe_cprg[16], fcoe_cfg[16],
      fcoe_cfg2[16];
  uint32_t has_extended_vpd;
  char xrb_ver[32];
  char fcode[16], efi_x86[16], efi_ipf[16], efi_ebc[16], efi_x64[16];
  uint32_t XrbVendorFlags;
  char iscsib_cfg3[16], iscsib_cfg4[16], fcoe_cfg3[16], fcoe_cfg4[16], jvq[16];
  // Comes after the later configuration texts here, while in the other two firmware records it
  // directly follows XrbVendorFlags.
  uint32_t iscsi_boot_flags;
  uint8_t reserved[8];
} HX_FW_INFO_Q293;

/* ---- SR-IOV ----------------------------------------------------------------------------- */

typedef struct _HX_SRIOV_VF_HEADER {
  // Four single bytes shared by the VF information and VF statistics records, so relative_vf_id is
  // at byte 4 in both and can be used to match their entries.
  uint8_t relative_vf_id, vf_port_instance, num_of_active_vf_chains, features_flag;
} HX_SRIOV_VF_HEADER;

/* A name of 257 UTF-16 units, preceded by two bytes of the library's. */
typedef struct _HX_SRIOV_NAME {
  uint16_t reserved;
  // Room for 256 UTF-16 units and a closing zero. The units are two bytes wide, so byte-string
  // functions would stop at the first ASCII character.
  uint16_t name[257];
} HX_SRIOV_NAME;

typedef struct _HX_SRIOV_VF_INFO {
  uint32_t version; /* 1 */
  HX_SRIOV_VF_HEADER vf_header;
  uint8_t reserved1[28];
  // Bus, device and function are single bytes here and 32-bit words in the adapter records;
  // convert field by field and do not copy memory.
  uint8_t bus_no, device_no, function_no;
  uint8_t reserved2;
  uint8_t num_of_QPs_requested_by_VM, num_of_QPs_requested_by_VF, num_of_QPs_allocated_to_VF,
      QPs_numbers_validator;
  uint8_t reserved3[8];
  // Four names of 516 bytes each. Because of the two leading bytes the texts start at 54, 570,
  // 1086 and 1602, not at the start of each member.
  HX_SRIOV_NAME vm_name, vm_friendly_name, vport_name, vf_vport_nic_name;
  uint8_t reserved4[64];
} HX_SRIOV_VF_INFO;

typedef struct _HX_SRIOV_VF_STATS {
  uint32_t version; /* 1 */
  HX_SRIOV_VF_HEADER vf_header;
  uint8_t reserved1[28];
  // The first counter is at byte 36, which is not a multiple of eight, so these too are best read
  // through the record.
  uint64_t total_sent_bytes, total_sent_pkts, total_recv_bytes, total_recv_pkts;
  uint8_t reserved2[384];
} HX_SRIOV_VF_STATS;

typedef struct _HX_SRIOV_SWITCH_INFO {
  uint32_t version; /* 1 */
  // The spelling swtich_type is part of the interface and occurs in the statistics record as well;
  // renaming it breaks callers at compile time.
  uint8_t swtich_type, num_of_hw_available_vfs, num_of_available_vfs, max_vf_chains_per_vf,
      vf_chains_pool_size, vmq_chains_pool_size;
  uint8_t reserved[4];
  // A bare array without the two leading bytes of HX_SRIOV_NAME: the text begins at byte 14
  // itself.
  uint16_t switch_friendly_name[257];
} HX_SRIOV_SWITCH_INFO;

typedef struct _HX_SRIOV_SWITCH_STATS {
  uint32_t version; /* 1 */
  // The second byte, num_of_active_vfs, is also an output of HxapiGetSRIOVVFStats, where it limits
  // how many entries of the array may be read.
  uint8_t swtich_type, num_of_active_vfs, num_of_rejected_vfs, num_of_malicious_vfs,
      num_of_active_vmqs, num_of_rejected_vqs;
  uint8_t reserved[2];
} HX_SRIOV_SWITCH_STATS;

/* ---- configuration ---------------------------------------------------------------------- */

typedef struct _HX_RES_CFG {
  uint32_t version; /* 3 */
  uint32_t cfg, flags;
  // The licensed and reserved pairs are each followed by eight reserved bytes, so TOE, RDMA, iSCSI
  // and iSER pairs begin 16 bytes apart, at 20, 36, 52 and 68.
  uint8_t reserved1[8];
  uint32_t toe_licensed_con, toe_reserved_con;
  uint8_t reserved2[8];
  uint32_t rdma_licensed_con, rdma_reserved_con;
  uint8_t reserved3[8];
  uint32_t iscsi_licensed_con, iscsi_reserved_con;
  uint8_t reserved4[8];
  uint32_t iser_licensed_con, iser_reserved_con, iscsi_pend_task, ring_size, max_toe_cons,
      max_rdma_cons, max_iscsi_cons, toe_cons_limit, toe_rss_possible, fcoe_init_licensed_con,
      max_fcoe_cons, fcoe_pend_task, fcoe_pend_task_sess, prevent_fcoe, prevent_iscsi,
      storage_enum;
} HX_RES_CFG;

typedef struct _HX_XRB_PARAMS {
  uint32_t version; /* 3 */
  // The on and off settings are full 32-bit words, not bits, so each can be set without touching
  // its neighbours.
  uint32_t xrb_enable, boot_prot, bootstrap, banner_enable, banner_timeout, hot_key, link_speed,
      wol_enable, vlan_enable, vlan_id, retry, prevent_fcoe, prevent_iscsi;
} HX_XRB_PARAMS;

typedef struct _HX_PART_PORT_CFG {
  uint8_t flow_control;
  uint8_t reserved[67];
} HX_PART_PORT_CFG;

typedef struct _HX_PART_FUNC_CFG {
  uint8_t flags, min_bw;
  uint16_t max_bw;
  // MAC addresses are 64-bit integers here, not byte arrays as in the information records.
  // Converting between the two forms has to take the byte order into account.
  uint64_t net_mac_addr, iscsi_mac_addr, fcoe_mac_addr, fcoe_node_wwn, fcoe_port_wwn;
  uint32_t pf_allocation;
  uint8_t reserved[40];
} HX_PART_FUNC_CFG;

typedef struct _HX_NIC_PART_CFG {
  uint32_t version; /* 5 */
  uint32_t flags;
  // Holds the first two ports. The other two are in port_cfg2 behind the functions, so a loop over
  // four ports must switch arrays: port_cfg[2] would be past the end.
  HX_PART_PORT_CFG port_cfg[2];
  HX_PART_FUNC_CFG func_cfg[8];
  HX_PART_PORT_CFG port_cfg2[2];
  uint32_t prevent_fcoe, sriov, sriov_supported, prevent_iscsi;
} HX_NIC_PART_CFG;

typedef struct _HX_NIV_PORT_CFG {
  uint8_t flow_control;
  uint8_t reserved[43];
} HX_NIV_PORT_CFG;

typedef struct _HX_NIV_FUNC_CFG {
  uint32_t bw_weight, bw_max;
  uint8_t flags, remote_boot, profile;
  // Three single bytes and these five make eight, so the addresses start at byte 16.
  uint8_t reserved1[5];
  uint64_t net_mac_addr, iscsi_mac_addr, fcoe_mac_addr, fcoe_node_wwn, fcoe_port_wwn;
  char profile_name[80];
  uint8_t reserved2[40];
} HX_NIV_FUNC_CFG;

typedef struct _HX_NIV_CFG {
  uint32_t version; /* 3 */
  uint32_t flags;
  uint8_t reserved[16];
  // All four ports lie in one array here, unlike in HX_NIC_PART_CFG, which splits them in two.
  HX_NIV_PORT_CFG port_cfg[4];
  HX_NIV_FUNC_CFG func_cfg[8];
  uint32_t prevent_fcoe, prevent_iscsi;
} HX_NIV_CFG;

typedef struct _HX_NIV_PORT_PROFILES_CFG {
  uint32_t version; /* 1 */
  // Sixty-four bits, as many as there are rows in profile_name. Use a 64-bit constant when
  // shifting, since 1 << 40 overflows an int.
  uint64_t enable_bits;
  char profile_name[64][80];
} HX_NIV_PORT_PROFILES_CFG;

/* ---- ASF -------------------------------------------------------------------------------- */

typedef struct _HX_ASF_INFO {
  uint8_t MinWatchdogResetValue, MinPollingInterval;
  uint16_t SystemID;
  // Four bytes instead of a word, so the compiler applies no byte order to the number.
  uint8_t IANAManufacturerID[4];
  uint8_t FeatureFlags;
  uint8_t reserved[3];
} HX_ASF_INFO;

typedef struct _HX_ASF_ALERTDATA {
  uint8_t DeviceAddress, Command, DataMask, CompareValue, EventSensorType, EventType,
      EventOffset, EventSourceType, EventSeverity, SensorNumber, Entity, EntityInstance;
} HX_ASF_ALERTDATA;

typedef struct _HX_ASF_ALRT {
  // The counts come from the table, but the array behind them has eight entries; a reader has to
  // stop at eight whatever NumberOfAlerts says.
  uint8_t AssertionEventMask, DeassertionEventMask, NumberOfAlerts, ArrayElementLength;
  HX_ASF_ALERTDATA AsfAlertData[8];
} HX_ASF_ALRT;

typedef struct _HX_ASF_CONTROLDATA {
  uint8_t Function, DeviceAddress, Command, DataValue;
} HX_ASF_CONTROLDATA;

typedef struct _HX_ASF_RCTL {
  // Same pattern as the alerts: a count in front of a fixed array of eight, whose entries are four
  // bytes long.
  uint8_t NumberOfControl, ArrayElementLength;
  uint8_t reserved[2];
  HX_ASF_CONTROLDATA AsfControlData[8];
} HX_ASF_RCTL;

typedef struct _HX_ASF_RMCP {
  uint8_t RemoteControlCapabilities[7];
  uint8_t RMCPCompletionCode;
  uint8_t RMCPIANA[4];
  uint8_t RMCPSpecialCommand;
  // Two-byte values are kept as byte arrays because they start at odd offsets, 13, 15 and 17. As
  // uint16_t they would be aligned to even ones and the record would change.
  uint8_t RMCPSpecialCommandParameter[2];
  uint8_t RMCPBootOptions[2];
  uint8_t RMCPOEMParameters[2];
  uint8_t filler;
} HX_ASF_RMCP;

typedef struct _HX_ASF_ADDR {
  // NumberOfDevices refers to an array with room for 14 addresses, which is the upper limit for
  // any loop over it.
  uint8_t SEEPROMAddress, NumberOfDevices;
  uint8_t FixedSMBusAddresses[14];
} HX_ASF_ADDR;

typedef struct _HX_ASF_MISC {
  // A struct around one word, so the field is reached as cfg.ConfigData.
  struct { uint32_t ConfigData; } cfg;
  uint8_t UuidGuid[16];
  uint16_t HeartBeatTimeValue;
  uint8_t reserved1[2];
  uint8_t DelayedPollTimeValue, Speed, ReTransmitTimeValue, LegacyPollTimeValue;
  uint8_t SysIP[4], ManagementConsolIP[4], GateWayIP[4], subnetMask[4];
  char communityName[20];
  uint8_t reserved2[12];
} HX_ASF_MISC;

typedef struct _HX_SMB_INIT_DATA {
  uint8_t addr, index, andMask, orMask;
} HX_SMB_INIT_DATA;

typedef struct _HX_ASF20_T {
  // Each key has its length in front of it and a fixed room of 20 bytes, so a length above 20 must
  // not be used to copy. The three pairs take 72 bytes.
  uint32_t kgsize;
  uint8_t kg[20];
  uint32_t kosize;
  uint8_t ko[20];
  uint32_t kasize;
  uint8_t ka[20];
  uint32_t op_rights, admin_rights, session_timeout;
  uint8_t reserved[1024];
} HX_ASF20_T;

typedef struct _HX_ASF_TABLE {
  // One byte, unlike the version words of the other records; the table's own size follows at byte
  // 2 as a 16-bit number.
  uint8_t version; /* 8 */
  uint8_t smbusAddr;
  uint16_t size;
  HX_ASF_INFO info;
  HX_ASF_ALRT alrt;
  HX_ASF_RCTL rctl;
  HX_ASF_RMCP rmcp;
  HX_ASF_ADDR addr;
  HX_ASF_MISC misc;
  // Fifty entries of four bytes, 200 in all, which take the table from 264 to 464.
  HX_SMB_INIT_DATA smbInitData[50];
  HX_ASF20_T t;
  uint32_t chksum;
  char firmware_ver_desc[16];
  uint32_t fw_asfcfg_ver;
  uint32_t fw_asfcfg_size;
  uint32_t flags;
} HX_ASF_TABLE;

/* ---- LLDP and DCBX ---------------------------------------------------------------------- */

typedef struct _HX_LLDP_CFG_PARAMS {
  // Six settings and 80 reserved bytes. The record is nested in HX_LLDP_PARAMS, so growing it
  // would move the identifiers there.
  uint32_t overwrite_settings, msg_tx_hold, msg_fast_tx, tx_credit_max, msg_tx_interval, tx_fast;
  uint8_t reserved[80];
} HX_LLDP_CFG_PARAMS;

typedef struct _HX_LLDP_PARAMS {
  uint32_t version; /* 2 */
  HX_LLDP_CFG_PARAMS config;
  uint32_t admin_status;
  // The identifiers of the remote side have 65 words, 260 bytes, and the local ones below just two
  // words. A copy sized for the one overruns the other.
  uint32_t remote_chassis_id[65];
  uint32_t remote_port_id[65];
  uint32_t local_chassis_id[2];
  uint32_t local_port_id[2];
} HX_LLDP_PARAMS;

typedef struct _HX_DCBX_ADMIN_PRIORITY_APP_TABLE {
  // The tables that hold these records have a fixed length and no count, so `valid` has to be
  // checked for each entry.
  uint32_t valid, priority, traffic_type, app_id;
  uint8_t reserved[32];
} HX_DCBX_ADMIN_PRIORITY_APP_TABLE;

typedef struct _HX_DCBX_CFG_PARAMS {
  uint32_t dcb_enable, admin_dcbx_enable, overwrite_settings, admin_dcbx_version,
      admin_ets_enable, admin_pfc_enable, admin_tc_supported_tx_enable,
      admin_ets_configuration_tx_enable, admin_ets_recommendation_tx_enable, admin_pfc_tx_enable,
      admin_application_priority_tx_enable, admin_ets_willing, admin_ets_reco_valid,
      admin_pfc_willing, admin_app_priority_willing;
  // The arrays have eight entries because Ethernet has eight priorities and as many traffic
  // classes. Configuration and recommendation are separate sets and each has its own pair of
  // arrays.
  uint32_t admin_configuration_bw_percentage[8];
  uint32_t admin_configuration_ets_pg[8];
  uint32_t admin_recommendation_bw_percentage[8];
  uint32_t admin_recommendation_ets_pg[8];
  uint32_t admin_pfc_bitmap;
  // Four entries for the configured side, while the remote and local tables of HX_DCBX_PARAMS have
  // 16. A loop must take its limit from the table it walks.
  HX_DCBX_ADMIN_PRIORITY_APP_TABLE admin_priority_app[4];
  uint32_t admin_default_priority;
  uint8_t reserved[80];
} HX_DCBX_CFG_PARAMS;

typedef struct _HX_DCBX_PARAMS {
  uint32_t version; /* 4 */
  // The configuration calls exchange this part but take the whole outer record, so the version
  // word in front of it has to be set for them too.
  HX_DCBX_CFG_PARAMS config;
  uint32_t local_tc_supported, local_pfc_caps, remote_tc_supported, remote_pfc_cap,
      remote_ets_willing, remote_ets_reco_valid, remote_pfc_willing, remote_app_priority_willing;
  // Three views lie in one record: the configured one in `config`, then the remote and the local
  // one. The local view has no recommendation arrays, so it is shorter.
  uint32_t remote_configuration_bw_percentage[8];
  uint32_t remote_configuration_ets_pg[8];
  uint32_t remote_recommendation_bw_percentage[8];
  uint32_t remote_recommendation_ets_pg[8];
  uint32_t remote_pfc_bitmap;
  HX_DCBX_ADMIN_PRIORITY_APP_TABLE remote_priority_app[16];
  uint32_t local_ets_enable, local_pfc_enable;
  uint32_t local_configuration_bw_percentage[8];
  uint32_t local_configuration_ets_pg[8];
  uint32_t local_pfc_bitmap;
  HX_DCBX_ADMIN_PRIORITY_APP_TABLE local_priority_app[16];
  uint32_t pfc_mismatch, priority_app_mismatch, dcbx_frames_sent, dcbx_frames_received;
  // The two 64-bit counters in this record; the frame counters just before them have 32 bits and
  // wrap after 4294967295.
  uint64_t pfc_frames_sent, pfc_frames_received;
  uint32_t dcb_current_oper_state_bitmap, dcb_retrieve_method;
} HX_DCBX_PARAMS;

typedef struct _HX_DCB_NVRAM_CFG {
  uint32_t version; /* 1 */
  uint32_t dcb_enable;
} HX_DCB_NVRAM_CFG;

#pragma pack(pop)

/* ---- calls ------------------------------------------------------------------------------ */

/* Library life and enumeration. */
HXAPI_CALL uint32_t HxapiInitializeEx(uint32_t flags);
// The counterpart of HxapiInitializeEx. Calls made without an initialized library answer
// HXAPI_NOT_INITIALIZED.
HXAPI_CALL uint32_t HxapiUninitialize(void);
HXAPI_CALL uint32_t HxapiGetVersion(uint32_t* major, uint32_t* minor, uint32_t* build);
HXAPI_CALL uint32_t HxapiRefreshData(void);
HXAPI_CALL uint32_t HxapiGetNumPhyNic(uint32_t* count);
HXAPI_CALL uint32_t HxapiGetNumPhyNicEx(uint32_t* count);
// The count is the number of elements the array can take, not bytes. With four NICs pass an array
// of four uint32_t and the value 4, usually from HxapiGetNumPhyNic.
HXAPI_CALL uint32_t HxapiGetAllPhyNicHandles(uint32_t* handles, uint32_t count);
// The caller provides `count` records of 452 bytes, so four NICs need 1808 bytes.
HXAPI_CALL uint32_t HxapiGetAllPhyNic(HX_ADAPTER_INFO* nics, uint32_t count);
// Set version to HX_ADAPTER_INFO_EX_VERSION in a zeroed record first.
HXAPI_CALL uint32_t HxapiGetPhyNic(uint32_t handle, HX_ADAPTER_INFO_EX* info);
HXAPI_CALL uint32_t HxapiGetQARNNicInfoEx(uint32_t handle, HX_QARN_ADAPTER_INFO_EX* info);
// The size is passed by value, so the call cannot report how much it would need.
// HX_SERVICE_NAME_SIZE is the room to offer.
HXAPI_CALL uint32_t HxapiGetServiceName(uint32_t handle, char* buffer, uint32_t size);

/* Link, addresses, statistics. */
HXAPI_CALL uint32_t HxapiRetrieveLinkStatusEx(uint32_t handle, HX_LINK_STATUS_EX* status);
/* Each record names its function in `handle`. */
HXAPI_CALL uint32_t HxapiRetrieveMultiLinkStatus(HX_LINK_STATUS_EX** records, uint32_t count);
/* Size first; NUL-terminated address texts one after the other, ended by an empty text. */
HXAPI_CALL uint32_t HxapiGetIpAddrInfo(uint32_t handle, uint32_t kind, char* buffer,
                                       uint32_t* size);
// Fills two records in one call; both have a version word, and it is 1 for each.
HXAPI_CALL uint32_t HxapiGetNicStatisticsV3(uint32_t handle, HX_GENERAL_STATISTICS_EX* general,
                                            HX_ETHERNET_STATISTICS_EX* ethernet);
// These records have no version word, so there is nothing to set, and nothing in them tells the
// library their length.
HXAPI_CALL uint32_t HxapiGetNicStatistics64Ex(uint32_t handle, HX_GENERAL_STATISTICS64* general,
                                              HX_ETHERNET_STATISTICS64* ethernet);
HXAPI_CALL uint32_t HxapiGetQARNNicStatisticsEx(uint32_t handle, HX_QARN_STATISTICS_EX* stats);

/* Firmware information and VPD. */
HXAPI_CALL uint32_t HxapiGetFirmwareInfo(uint32_t handle, HX_FW_INFO* info);
// The Q472 and Q293 calls fill records of different sizes, 632 and 792 bytes, though both take
// version 9. Choose the call by the NIC family; HXAPI_NOT_SUPPORTED is the answer for a family a
// call does not serve.
HXAPI_CALL uint32_t HxapiGetQ472FwInfo(uint32_t handle, HX_FW_INFO_Q472* info);
HXAPI_CALL uint32_t HxapiGetQ293FwInfo(uint32_t handle, HX_FW_INFO_Q293* info);
/* Size first. */
HXAPI_CALL uint32_t HxapiGetExtVPD(uint32_t handle, uint8_t* buffer, uint32_t* size);

/* SR-IOV. */
HXAPI_CALL uint32_t HxapiGetSRIOVforSF(uint32_t handle, uint32_t* enable, uint32_t* vf_count);
// Takes both values directly, while the matching get call stores them through pointers.
HXAPI_CALL uint32_t HxapiSetSRIOVforSF(uint32_t handle, uint32_t enable, uint32_t vf_count);
HXAPI_CALL uint32_t HxapiGetSRIOVSwitchInfo(uint32_t handle, HX_SRIOV_SWITCH_INFO* info);
HXAPI_CALL uint32_t HxapiGetSRIOVSwitchStats(uint32_t handle, HX_SRIOV_SWITCH_STATS* stats);
/* `count` holds the records offered and receives the records filled. */
HXAPI_CALL uint32_t HxapiGetSRIOVVFInfo(uint32_t handle, uint32_t* count, HX_SRIOV_VF_INFO* vfs);
/* `num_of_active_vfs` of the switch record tells how many records were filled. */
HXAPI_CALL uint32_t HxapiGetSRIOVVFStats(uint32_t handle, HX_SRIOV_SWITCH_STATS* sw,
                                         uint32_t count, HX_SRIOV_VF_STATS* vfs);

/* Device enable and driver parameters. */
HXAPI_CALL uint32_t HxapiEnableDevice(uint32_t handle, uint32_t enable);
/* Size first; NUL-terminated names, ended by an empty name. */
HXAPI_CALL uint32_t HxapiGetQarnNicParamList(uint32_t handle, char* buffer, uint32_t* size);
/* Size first for each part whose size pointer is given. */
HXAPI_CALL uint32_t HxapiGetQarnNicParamInfo(uint32_t handle, const char* name, char* value,
                                             uint32_t* value_size, char* description,
                                             uint32_t* description_size, char* enumeration,
                                             uint32_t* enumeration_size);
// The value travels as text, also for numeric parameters. The names are those listed by
// HxapiGetQarnNicParamList.
HXAPI_CALL uint32_t HxapiSetQarnNicParam2(uint32_t handle, const char* name, const char* value);

/* Configuration blocks. */
HXAPI_CALL uint32_t HxapiGetResourceConfig(uint32_t handle, HX_RES_CFG* cfg);
// The set calls replace a whole block. Read it with the get call, change the fields and pass the
// same record back, so that the version and the reserved bytes are kept.
HXAPI_CALL uint32_t HxapiSetResourceConfig(uint32_t handle, HX_RES_CFG* cfg);
HXAPI_CALL uint32_t HxapiGetXRBParams(uint32_t handle, HX_XRB_PARAMS* params);
HXAPI_CALL uint32_t HxapiSetXRBParams(uint32_t handle, HX_XRB_PARAMS* params);
HXAPI_CALL uint32_t HxapiGetNicPartCfg(uint32_t handle, HX_NIC_PART_CFG* cfg);
HXAPI_CALL uint32_t HxapiSetNicPartCfg(uint32_t handle, HX_NIC_PART_CFG* cfg);
HXAPI_CALL uint32_t HxapiGetNivCfg(uint32_t handle, HX_NIV_CFG* cfg);
HXAPI_CALL uint32_t HxapiSetNivCfg(uint32_t handle, HX_NIV_CFG* cfg);
// Read only: profiles have no set call here, and a function refers to one through the profile
// fields of HX_NIV_FUNC_CFG.
HXAPI_CALL uint32_t HxapiGetNivPortProfile(uint32_t handle, HX_NIV_PORT_PROFILES_CFG* cfg);

/* iSCSI and FCoE boot configuration blocks (NVRAM images), size first. */
HXAPI_CALL uint32_t HxapiGetIscsiCfg(uint32_t handle, void* buffer, uint32_t* size);
// The size is the length of the block in bytes and is passed by value. The get call instead takes
// a pointer, through which it first reports the size.
HXAPI_CALL uint32_t HxapiSetIscsiCfg(uint32_t handle, const void* block, uint32_t size);
/* Older names of the iSCSI block calls, still exported for callers that bind them by name. */
HXAPI_CALL uint32_t HxapiGetISCSIConfig(uint32_t handle, void* buffer, uint32_t* size);
HXAPI_CALL uint32_t HxapiGetISCSIConfig2(uint32_t handle, void* buffer, uint32_t* size);
HXAPI_CALL uint32_t HxapiSetISCSIConfig2(uint32_t handle, const void* block, uint32_t size);
HXAPI_CALL uint32_t HxapiGetFcoeCfg(uint32_t handle, void* buffer, uint32_t* size);
HXAPI_CALL uint32_t HxapiSetFcoeCfg(uint32_t handle, const void* block, uint32_t size);

/* ASF. */
HXAPI_CALL uint32_t HxapiGetASFTable(uint32_t handle, HX_ASF_TABLE* table);
// Needs a writable record, as the parameter is not const.
HXAPI_CALL uint32_t HxapiSetASFTable(uint32_t handle, HX_ASF_TABLE* table);
HXAPI_CALL uint32_t HxapiGetSystemASFTables(HX_ASF_TABLE* table);

/* LLDP and DCBX. */
HXAPI_CALL uint32_t HxapiGetLldpParams(uint32_t handle, HX_LLDP_PARAMS* params);
HXAPI_CALL uint32_t HxapiGetDcbxParams(uint32_t handle, HX_DCBX_PARAMS* params);
HXAPI_CALL uint32_t HxapiGetDcbNvramCfg(uint32_t handle, HX_DCB_NVRAM_CFG* cfg);
// Stores the DCB switch alone, in a record of eight bytes; the detailed settings go through the
// DCBX configuration calls below.
HXAPI_CALL uint32_t HxapiSetDcbNvramCfg(uint32_t handle, HX_DCB_NVRAM_CFG* cfg);
/* The configuration travels in the `config` part of a whole parameter record. */
HXAPI_CALL uint32_t HxapiGetDcbxCfgParams(uint32_t handle, HX_DCBX_PARAMS* params);
HXAPI_CALL uint32_t HxapiSetDcbxCfgParams(uint32_t handle, HX_DCBX_PARAMS* params);
// Has a status of its own, so check it as well as that of the set call.
HXAPI_CALL uint32_t HxapiCommitDcbxCfgParams(uint32_t handle, HX_DCBX_PARAMS* params);

/* Diagnostics. */
HXAPI_CALL uint32_t HxapiInitDiag(uint32_t handle);
// Pairs with HxapiInitDiag for the same handle. Make this call on the error paths of a test run
// too.
HXAPI_CALL uint32_t HxapiUnInitDiag(uint32_t handle);
HXAPI_CALL uint32_t HxapiTestLEDsEx(uint32_t handle, uint32_t seconds);
HXAPI_CALL uint32_t HxapiTestCPUEx(uint32_t handle);
HXAPI_CALL uint32_t HxapiTestLoopBackEx(uint32_t handle, uint32_t physical);
HXAPI_CALL uint32_t HxapiTestInterruptEx(uint32_t handle);
HXAPI_CALL uint32_t HxapiTestInternalMemoryEx(uint32_t handle);
HXAPI_CALL uint32_t HxapiTestEEPROMEx(uint32_t handle);
HXAPI_CALL uint32_t HxapiTestMIIRegistersEx(uint32_t handle);
HXAPI_CALL uint32_t HxapiTestControlRegistersEx(uint32_t handle);
HXAPI_CALL uint32_t HxapiSuspendDriverEx(uint32_t handle);
// Undoes HxapiSuspendDriverEx. A test that fails in between must still reach this call, or the
// driver stays suspended.
HXAPI_CALL uint32_t HxapiResumeDriverEx(uint32_t handle);

/* Host firmware memory (the SMBIOS area): physical address low and high words. */
HXAPI_CALL uint32_t HxapiGetBIOS(uint32_t address_low, uint32_t address_high, void* buffer,
                                 uint32_t size);

/* NVRAM and NIC memory; every call carries the access key configured for the interface. */
HXAPI_CALL uint32_t HxapiReadFirmware(uint32_t handle, uint32_t offset, uint32_t* buffer,
                                      uint32_t words, const char* access_key);
// The length is counted in 32-bit words, not in bytes: 256 bytes are 64 words. Passing a byte
// count would make the library read four times the buffer.
HXAPI_CALL uint32_t HxapiWriteFirmware(uint32_t handle, uint32_t offset, const uint32_t* buffer,
                                       uint32_t words, const char* access_key);
// The same parameters as HxapiReadFirmware with the region added at the end, which makes the OTP
// memory reachable.
HXAPI_CALL uint32_t HxapiReadFirmware2(uint32_t handle, uint32_t offset, uint32_t* buffer,
                                       uint32_t words, const char* access_key, uint32_t region);
HXAPI_CALL uint32_t HxapiWriteFirmware2(uint32_t handle, uint32_t offset, const uint32_t* buffer,
                                        uint32_t words, const char* access_key, uint32_t region);
// Moves one 32-bit value per call, so reading a block takes a loop over the offsets.
HXAPI_CALL uint32_t HxapiReadNicMem(uint32_t handle, uint32_t space, uint32_t offset,
                                    uint32_t* value, const char* access_key);
HXAPI_CALL uint32_t HxapiWriteNicMem(uint32_t handle, uint32_t space, uint32_t offset,
                                     uint32_t value, const char* access_key);

/* The fast-boot register of a physical function (the boot code's state kept across a function
   restart). It is written only under the function's lock: a second lock answers
   HXAPI_BUSY_LOCKED, a write without the lock HXAPI_ACCESS_DENIED, an unlock of a function that
   is not locked HXAPI_NOT_SUPPORTED. */
HXAPI_CALL uint32_t HxapiLockFunction(uint32_t handle);
// Closes the sequence lock, read, write, unlock. Unlock also when the write fails, or the next
// HxapiLockFunction answers HXAPI_BUSY_LOCKED.
HXAPI_CALL uint32_t HxapiUnlockFunction(uint32_t handle);
HXAPI_CALL uint32_t HxapiReadFastbootReg(uint32_t handle, uint32_t* value);
HXAPI_CALL uint32_t HxapiWriteFastbootReg(uint32_t handle, uint32_t value);

#ifdef __cplusplus
} /* extern "C" */
#endif

/* ---- layout checks ---------------------------------------------------------------------- */
#ifdef __cplusplus
#define HX_LAYOUT(type, size) static_assert(sizeof(type) == (size), #type " size")
// The field may be a nested path such as info.handle. The # operator puts type and field into the
// error text, so a failed build names what moved.
#define HX_AT(type, field, off) static_assert(offsetof(type, field) == (off), #type "." #field)
#else
// C spells the check _Static_assert, so the same list also works when the header is included from
// C.
#define HX_LAYOUT(type, size) _Static_assert(sizeof(type) == (size), #type " size")
#define HX_AT(type, field, off) _Static_assert(offsetof(type, field) == (off), #type "." #field)
#endif

HX_LAYOUT(HX_ADAPTER_INFO, 452);
// Offsets are checked besides the size because two changes can cancel out: one text longer by four
// bytes and another shorter by four leave the total at 452.
HX_AT(HX_ADAPTER_INFO, handle, 4);
HX_AT(HX_ADAPTER_INFO, member_type, 168);
HX_AT(HX_ADAPTER_INFO, driver_loaded, 316);
HX_AT(HX_ADAPTER_INFO, permanent_mac_addr, 340);
HX_AT(HX_ADAPTER_INFO, vlan_id, 400);
HX_AT(HX_ADAPTER_INFO, link_speed, 448);
HX_LAYOUT(HX_OFFLOAD_TCP_IP_CHECKSUM, 20);
HX_LAYOUT(HX_OFFLOAD_TCP_LARGE_SEND, 20);
HX_LAYOUT(HX_OFFLOAD_TCP_CONNECTION, 24);
HX_LAYOUT(HX_TCP_CONNECTION_OFFLOAD, 32);
// Two groups of six words and two of five: 48 + 40 = 88.
HX_LAYOUT(HX_TCP_IP_CHECKSUM_OFFLOAD, 88);
HX_LAYOUT(HX_TCP_LARGE_SEND_OFFLOAD_V1, 20);
HX_LAYOUT(HX_IPSEC_OFFLOAD_V1, 76);
HX_LAYOUT(HX_TCP_LARGE_SEND_OFFLOAD_V2, 32);
HX_LAYOUT(HX_TASK_OFFLOAD, 224);
HX_AT(HX_TASK_OFFLOAD, large_send_v1, 92);
HX_AT(HX_TASK_OFFLOAD, ipsec_v1, 112);
HX_AT(HX_TASK_OFFLOAD, large_send_v2, 188);
HX_AT(HX_TASK_OFFLOAD, Flags, 220);
HX_LAYOUT(HX_IP_ADDRESS, 28);
HX_LAYOUT(HX_IP_UNICAST_ADDRESS, 128);
HX_AT(HX_IP_UNICAST_ADDRESS, PrefixLength, 36);
HX_AT(HX_IP_UNICAST_ADDRESS, PrefixOrigin, 72);
// The three 32-bit lifetimes end at 96, and the 32 reserved bytes after them complete the 128.
HX_AT(HX_IP_UNICAST_ADDRESS, LeaseLifetime, 92);
HX_LAYOUT(HX_IP_ADAPTER_GATEWAY_ADDRESS, 32);
HX_LAYOUT(HX_IPADDR, 20);

HX_LAYOUT(HX_ADAPTER_INFO_EX, 1344);
HX_AT(HX_ADAPTER_INFO_EX, info, 8);
// info begins at 8 and nic_type is its first field, so the outer and the inner offset agree; the
// handle then follows at 12.
HX_AT(HX_ADAPTER_INFO_EX, info.nic_type, 8);
HX_AT(HX_ADAPTER_INFO_EX, info.handle, 12);
HX_AT(HX_ADAPTER_INFO_EX, vendor_id, 460);
HX_AT(HX_ADAPTER_INFO_EX, subsystem_vendor_id, 468);
HX_AT(HX_ADAPTER_INFO_EX, subsystem_id, 472);
HX_AT(HX_ADAPTER_INFO_EX, manufacturer, 476);
HX_AT(HX_ADAPTER_INFO_EX, revision, 556);
HX_AT(HX_ADAPTER_INFO_EX, bus_no, 560);
HX_AT(HX_ADAPTER_INFO_EX, device_no, 564);
HX_AT(HX_ADAPTER_INFO_EX, function_no, 568);
HX_AT(HX_ADAPTER_INFO_EX, link_status, 608);
HX_AT(HX_ADAPTER_INFO_EX, duplex_mode, 612);
HX_AT(HX_ADAPTER_INFO_EX, driver_name, 620);
HX_AT(HX_ADAPTER_INFO_EX, driver_size, 652);
HX_AT(HX_ADAPTER_INFO_EX, driver_interface_type, 656);
HX_AT(HX_ADAPTER_INFO_EX, bus_type, 684);
HX_AT(HX_ADAPTER_INFO_EX, arch_type, 688);
HX_AT(HX_ADAPTER_INFO_EX, mtu, 700);
HX_AT(HX_ADAPTER_INFO_EX, bar_size, 708);
HX_AT(HX_ADAPTER_INFO_EX, bar_size2, 720);
HX_AT(HX_ADAPTER_INFO_EX, ip_unicast_address, 724);
// The unicast address record before it is 128 bytes long: 724 + 128 = 852.
HX_AT(HX_ADAPTER_INFO_EX, ip_gateway_address, 852);
HX_AT(HX_ADAPTER_INFO_EX, ipv6_flags, 884);
HX_AT(HX_ADAPTER_INFO_EX, iscsi_handle, 888);
HX_AT(HX_ADAPTER_INFO_EX, fcoe_handle, 892);
HX_AT(HX_ADAPTER_INFO_EX, team_name, 896);
HX_AT(HX_ADAPTER_INFO_EX, team_id, 936);
HX_AT(HX_ADAPTER_INFO_EX, line_speed_Kbps, 940);
HX_AT(HX_ADAPTER_INFO_EX, drv_build_ver_num, 948);
HX_AT(HX_ADAPTER_INFO_EX, offload_tcp_ip_checksum, 956);
HX_AT(HX_ADAPTER_INFO_EX, offload_tcp_large_send, 976);
HX_AT(HX_ADAPTER_INFO_EX, offload_tcp_connection, 996);
HX_AT(HX_ADAPTER_INFO_EX, task_offload, 1020);
// The nested offload record of 224 bytes ends here: 1020 + 224 = 1244.
HX_AT(HX_ADAPTER_INFO_EX, tcp_connection_offload, 1244);
HX_AT(HX_ADAPTER_INFO_EX, ndis_handle, 1276);
HX_AT(HX_ADAPTER_INFO_EX, diag_handle, 1284);
HX_AT(HX_ADAPTER_INFO_EX, max_xmit_link_speed, 1288);
HX_AT(HX_ADAPTER_INFO_EX, rcv_link_speed, 1312);
HX_AT(HX_ADAPTER_INFO_EX, rss_caps, 1320);
HX_AT(HX_ADAPTER_INFO_EX, major_version_number, 1332);
// Two more words follow: this one and four reserved bytes, which end the record at 1344.
HX_AT(HX_ADAPTER_INFO_EX, minor_version_number, 1336);

HX_LAYOUT(HX_QARN_ADAPTER_INFO, 112);
HX_AT(HX_QARN_ADAPTER_INFO, mac_address, 64);
HX_AT(HX_QARN_ADAPTER_INFO, mapped_mem_base, 72);
// Sixteen words, eight MAC bytes and five more words come first: 64 + 8 + 20 = 92.
HX_AT(HX_QARN_ADAPTER_INFO, node_address, 92);
HX_AT(HX_QARN_ADAPTER_INFO, drv_state, 108);
HX_LAYOUT(HX_INTERRUPT_INFO, 24);
// Two single bytes after IntType put this 16-bit field at 6, an even offset that needs no padding.
HX_AT(HX_INTERRUPT_INFO, Charactristic.Msi.MsgData, 6);
HX_AT(HX_INTERRUPT_INFO, Charactristic.Msi.NumOfCapableMsgs, 20);
HX_LAYOUT(HX_QARN_ADAPTER_INFO_EX, 332);
HX_AT(HX_QARN_ADAPTER_INFO_EX, info, 4);
HX_AT(HX_QARN_ADAPTER_INFO_EX, SupportedFlags, 116);
HX_AT(HX_QARN_ADAPTER_INFO_EX, MaxSpeed, 132);
HX_AT(HX_QARN_ADAPTER_INFO_EX, line_speed_Kbps, 136);
HX_AT(HX_QARN_ADAPTER_INFO_EX, bond_id, 152);
HX_AT(HX_QARN_ADAPTER_INFO_EX, nvram_size, 156);
HX_AT(HX_QARN_ADAPTER_INFO_EX, port_id, 160);
HX_AT(HX_QARN_ADAPTER_INFO_EX, mf_mode, 164);
HX_AT(HX_QARN_ADAPTER_INFO_EX, function_per_port, 168);
HX_AT(HX_QARN_ADAPTER_INFO_EX, flow_ctrl, 172);
HX_AT(HX_QARN_ADAPTER_INFO_EX, pcie_speed, 180);
HX_AT(HX_QARN_ADAPTER_INFO_EX, interrupt_info, 184);
// The interrupt record takes 24 bytes: 184 + 24 = 208.
HX_AT(HX_QARN_ADAPTER_INFO_EX, iscsi_mac_addr, 208);
HX_AT(HX_QARN_ADAPTER_INFO_EX, physical_link_up, 216);
HX_AT(HX_QARN_ADAPTER_INFO_EX, vendor_name, 220);
HX_AT(HX_QARN_ADAPTER_INFO_EX, model_num, 236);
HX_AT(HX_QARN_ADAPTER_INFO_EX, serial_num, 252);
HX_AT(HX_QARN_ADAPTER_INFO_EX, revision_num, 268);
HX_AT(HX_QARN_ADAPTER_INFO_EX, mfg_date, 272);
HX_AT(HX_QARN_ADAPTER_INFO_EX, ext_phy_config, 280);
HX_AT(HX_QARN_ADAPTER_INFO_EX, fcoe_mac_addr, 288);
HX_AT(HX_QARN_ADAPTER_INFO_EX, fcoe_wwn_port_name, 296);
HX_AT(HX_QARN_ADAPTER_INFO_EX, fcoe_wwn_node_name, 304);
HX_AT(HX_QARN_ADAPTER_INFO_EX, phy_link_speed_mbps, 312);
HX_AT(HX_QARN_ADAPTER_INFO_EX, port_default_cfg, 320);

HX_LAYOUT(HX_LINK_STATUS, 28);
HX_LAYOUT(HX_LINK_STATUS_EX, 660);
HX_AT(HX_LINK_STATUS_EX, status.link_status, 4);
HX_AT(HX_LINK_STATUS_EX, line_speed_Kbps, 32);
HX_AT(HX_LINK_STATUS_EX, driver_loaded, 36);
HX_AT(HX_LINK_STATUS_EX, ip_addr, 52);
HX_AT(HX_LINK_STATUS_EX, permanent_mac_addr, 132);
// Five texts of 20 bytes start at 52 and end here, at 152.
HX_AT(HX_LINK_STATUS_EX, ip_unicast_address, 152);
HX_AT(HX_LINK_STATUS_EX, offload_tcp_ip_checksum, 280);
HX_AT(HX_LINK_STATUS_EX, offload_tcp_large_send, 300);
HX_AT(HX_LINK_STATUS_EX, offload_tcp_connection, 320);
HX_AT(HX_LINK_STATUS_EX, task_offload, 344);
HX_AT(HX_LINK_STATUS_EX, tcp_connection_offload, 568);
HX_AT(HX_LINK_STATUS_EX, handle, 600);
HX_AT(HX_LINK_STATUS_EX, ip_gateway_address, 604);
HX_AT(HX_LINK_STATUS_EX, ipv6_flags, 636);
HX_AT(HX_LINK_STATUS_EX, return_code, 640);
HX_AT(HX_LINK_STATUS_EX, flow_ctrl, 656);

HX_LAYOUT(HX_ETHERNET_STATISTICS_EX, 92);
// Fails if the header is compiled without the packing, because the 64-bit field would then move to
// 8 where such fields are aligned to eight bytes.
HX_AT(HX_ETHERNET_STATISTICS_EX, SupportedStatistics, 4);
HX_AT(HX_ETHERNET_STATISTICS_EX, xmit_late_collisions, 84);
HX_LAYOUT(HX_GENERAL_STATISTICS_EX, 196);
HX_AT(HX_GENERAL_STATISTICS_EX, xmit_ok, 12);
// Eighteen 64-bit counters come before it: 12 + 18 * 8 = 156.
HX_AT(HX_GENERAL_STATISTICS_EX, transimit_queue_length, 156);
HX_AT(HX_GENERAL_STATISTICS_EX, xmit_discards, 188);
HX_LAYOUT(HX_GENERAL_STATISTICS64, 152);
HX_LAYOUT(HX_ETHERNET_STATISTICS64, 80);
// The counters keep fixed places, so replacing a reserved word with a named counter is fine as
// long as this total and the offsets below hold.
HX_LAYOUT(HX_QARN_STATISTICS_EX, 896);
HX_AT(HX_QARN_STATISTICS_EX, ifHCOutOctets, 16);
HX_AT(HX_QARN_STATISTICS_EX, ifHCInOctets, 24);
HX_AT(HX_QARN_STATISTICS_EX, dot3StatsAlignmentErrors, 48);
HX_AT(HX_QARN_STATISTICS_EX, dot3StatsFCSErrors, 56);
HX_AT(HX_QARN_STATISTICS_EX, dot3StatsSingleCollisionFrames, 64);
HX_AT(HX_QARN_STATISTICS_EX, dot3StatsLateCollisions, 88);
HX_AT(HX_QARN_STATISTICS_EX, dot3StatsExcessiveCollisions, 96);
HX_AT(HX_QARN_STATISTICS_EX, dot3StatsInternalMacTransmitErrors, 104);
HX_AT(HX_QARN_STATISTICS_EX, dot3StatsCarrierSenseErrors, 120);
HX_AT(HX_QARN_STATISTICS_EX, dot3StatsFramesTooLong, 128);
HX_AT(HX_QARN_STATISTICS_EX, etherStatsFragments, 136);
HX_AT(HX_QARN_STATISTICS_EX, ifHCInBroadcastPkts, 160);
HX_AT(HX_QARN_STATISTICS_EX, xonPauseFramesReceived, 168);
HX_AT(HX_QARN_STATISTICS_EX, macControlFramesReceived, 184);
HX_AT(HX_QARN_STATISTICS_EX, xoffStateEntered, 192);
HX_AT(HX_QARN_STATISTICS_EX, etherStatsJabbers, 200);
HX_AT(HX_QARN_STATISTICS_EX, etherStatsPkts8192Octetsto9022Octets, 304);
HX_AT(HX_QARN_STATISTICS_EX, etherStatsCollisions, 312);
HX_AT(HX_QARN_STATISTICS_EX, outXoffSent, 328);
HX_AT(HX_QARN_STATISTICS_EX, flowControlDone, 336);
HX_AT(HX_QARN_STATISTICS_EX, dot3Collided, 344);
// The array of 14 counters ends here: 344 + 14 * 8 = 456.
HX_AT(HX_QARN_STATISTICS_EX, ifHCOutUcastPkts, 456);
HX_AT(HX_QARN_STATISTICS_EX, ifHCOutBroadcastPkts, 472);
HX_AT(HX_QARN_STATISTICS_EX, ifOutDiscards, 480);
HX_AT(HX_QARN_STATISTICS_EX, ifOutErrors, 488);
HX_AT(HX_QARN_STATISTICS_EX, nicDmaWriteQueueFull, 632);
HX_AT(HX_QARN_STATISTICS_EX, nicNoMoreRxBDs, 648);
HX_AT(HX_QARN_STATISTICS_EX, ifInDiscards, 656);
HX_AT(HX_QARN_STATISTICS_EX, nicRecvThresholdHit, 672);
// Sixteen reserved counters lie between nicRecvThresholdHit, which ends at 680, and this one: 680
// + 128 = 808.
HX_AT(HX_QARN_STATISTICS_EX, nicDmaReadQueueFull, 808);
HX_AT(HX_QARN_STATISTICS_EX, nicInterrupts, 848);
HX_AT(HX_QARN_STATISTICS_EX, nicSendThresholdHit, 864);
HX_LAYOUT(HX_ISCSI_STATS, 76);
HX_AT(HX_ISCSI_STATS, SessionCount, 16);
HX_AT(HX_ISCSI_STATS, return_code, 72);
HX_LAYOUT(HX_ISCSI_SESSION_STATS, 92);
HX_AT(HX_ISCSI_SESSION_STATS, SessionId, 16);
HX_AT(HX_ISCSI_SESSION_STATS, pSessionName, 24);
// The 32-bit pointer and the length take four bytes each, from 24 to 32. A native 64-bit pointer
// in the record would break this line.
HX_AT(HX_ISCSI_SESSION_STATS, BytesSent, 32);
HX_AT(HX_ISCSI_SESSION_STATS, return_code, 88);

HX_LAYOUT(HX_ISCSI_IPV4_RT, 32);
HX_LAYOUT(HX_ISCSI_IPV6_RT, 80);
HX_AT(HX_ISCSI_IPV6_RT, IpV6Address, 20);
// The address of 16 bytes and two words lie in between: 20 + 16 + 8 = 44.
HX_AT(HX_ISCSI_IPV6_RT, DefaultGateway, 44);
HX_AT(HX_ISCSI_IPV6_RT, SubnetMask, 60);
HX_AT(HX_ISCSI_IPV6_RT, return_code, 76);
HX_LAYOUT(HX_ISCIS_IPV6_ADDR, 20);
HX_AT(HX_ISCIS_IPV6_ADDR, prefixlen, 16);
HX_LAYOUT(HXAPI_ISCSI_CONFIG, 36);

HX_LAYOUT(HX_FW_MEDIA_BOOTSTRAP_REGION, 20);
HX_LAYOUT(HX_FW_MEDIA_CODE_OFFSET_REGION, 12);
HX_LAYOUT(HX_FW_MEDIA_MANUFACT_REGION, 140);
HX_AT(HX_FW_MEDIA_MANUFACT_REGION, mac_address, 8);
HX_AT(HX_FW_MEDIA_MANUFACT_REGION, part_revision, 32);
HX_AT(HX_FW_MEDIA_MANUFACT_REGION, bootcode_fw_revision, 34);
HX_AT(HX_FW_MEDIA_MANUFACT_REGION, xrb_vlan_id, 40);
// The last of seven 16-bit fields that start at 40: 40 + 6 * 2 = 52.
HX_AT(HX_FW_MEDIA_MANUFACT_REGION, cpu_clk, 52);
HX_AT(HX_FW_MEDIA_MANUFACT_REGION, smbus_addr0, 55);
HX_AT(HX_FW_MEDIA_MANUFACT_REGION, backup_mac_address, 56);
HX_AT(HX_FW_MEDIA_MANUFACT_REGION, power_consumed, 76);
HX_AT(HX_FW_MEDIA_MANUFACT_REGION, feature_config, 80);
HX_AT(HX_FW_MEDIA_MANUFACT_REGION, mac_addressb, 88);
HX_AT(HX_FW_MEDIA_MANUFACT_REGION, shared_config, 104);
HX_AT(HX_FW_MEDIA_MANUFACT_REGION, morvast_use, 116);
HX_AT(HX_FW_MEDIA_MANUFACT_REGION, mac_nvram_size, 126);
HX_AT(HX_FW_MEDIA_MANUFACT_REGION, cksum, 136);
HX_LAYOUT(HX_FW_MEDIA_VPD, 256);
HX_LAYOUT(HX_FW_EEPROM_INFO, 512);
HX_AT(HX_FW_EEPROM_INFO, code_offset, 20);
HX_AT(HX_FW_EEPROM_INFO, manufact, 116);
// Eight code entries and the manufacturing block come first: 20 + 96 + 140 = 256.
HX_AT(HX_FW_EEPROM_INFO, vpd, 256);
HX_LAYOUT(HX_FW_INFO, 836);
HX_AT(HX_FW_INFO, firmware_ver_desc, 516);
HX_AT(HX_FW_INFO, is_selfboot, 548);
HX_AT(HX_FW_INFO, iscsi, 556);
HX_AT(HX_FW_INFO, mgmt_ver, 592);
HX_AT(HX_FW_INFO, efi_x86, 620);
HX_AT(HX_FW_INFO, XrbVendorFlags, 684);
HX_AT(HX_FW_INFO, iscsib_cfg, 692);
// Four configuration texts of 16 bytes start at 692 and end at 756; this version text is the
// longer kind, with 32 bytes.
HX_AT(HX_FW_INFO, xrb_ver, 756);
HX_AT(HX_FW_INFO, fcode, 788);
HX_AT(HX_FW_INFO, jvq, 804);
HX_LAYOUT(HX_FW_INFO_Q472, 632);
HX_AT(HX_FW_INFO_Q472, ncsi_common, 164);
HX_AT(HX_FW_INFO_Q472, vpd, 196);
HX_AT(HX_FW_INFO_Q472, iscsib_cfg, 452);
HX_AT(HX_FW_INFO_Q472, has_extended_vpd, 484);
HX_AT(HX_FW_INFO_Q472, xrb_ver, 488);
// Five texts of 16 bytes follow the 32-byte xrb_ver: 488 + 32 + 80 = 600.
HX_AT(HX_FW_INFO_Q472, XrbVendorFlags, 600);
HX_AT(HX_FW_INFO_Q472, jvq, 608);
HX_LAYOUT(HX_FW_INFO_Q293, 792);
HX_AT(HX_FW_INFO_Q293, vpd, 228);
HX_AT(HX_FW_INFO_Q293, ext_phy_fw_ver, 484);
HX_AT(HX_FW_INFO_Q293, has_extended_vpd, 580);
HX_AT(HX_FW_INFO_Q293, xrb_ver, 584);
HX_AT(HX_FW_INFO_Q293, XrbVendorFlags, 696);
HX_AT(HX_FW_INFO_Q293, iscsib_cfg3, 700);
HX_AT(HX_FW_INFO_Q293, jvq, 764);
// Five texts start at 700 and end at 780, which is why the flags word is found here and not beside
// XrbVendorFlags.
HX_AT(HX_FW_INFO_Q293, iscsi_boot_flags, 780);

HX_LAYOUT(HX_SRIOV_NAME, 516);
HX_LAYOUT(HX_SRIOV_VF_INFO, 2180);
HX_AT(HX_SRIOV_VF_INFO, bus_no, 36);
HX_AT(HX_SRIOV_VF_INFO, num_of_QPs_requested_by_VM, 40);
// The member vm_name begins at 52; its two reserved bytes move the text to 54.
HX_AT(HX_SRIOV_VF_INFO, vm_name.name, 54);
HX_AT(HX_SRIOV_VF_INFO, vm_friendly_name.name, 570);
HX_AT(HX_SRIOV_VF_INFO, vport_name.name, 1086);
HX_AT(HX_SRIOV_VF_INFO, vf_vport_nic_name.name, 1602);
HX_LAYOUT(HX_SRIOV_VF_STATS, 452);
// Version, header and reserved bytes come first: 4 + 4 + 28 = 36.
HX_AT(HX_SRIOV_VF_STATS, total_sent_bytes, 36);
HX_AT(HX_SRIOV_VF_STATS, total_recv_pkts, 60);
HX_LAYOUT(HX_SRIOV_SWITCH_INFO, 528);
HX_AT(HX_SRIOV_SWITCH_INFO, switch_friendly_name, 14);
HX_LAYOUT(HX_SRIOV_SWITCH_STATS, 12);
HX_AT(HX_SRIOV_SWITCH_STATS, num_of_active_vfs, 5);

HX_LAYOUT(HX_RES_CFG, 132);
HX_AT(HX_RES_CFG, toe_licensed_con, 20);
HX_AT(HX_RES_CFG, rdma_licensed_con, 36);
HX_AT(HX_RES_CFG, iscsi_licensed_con, 52);
HX_AT(HX_RES_CFG, iser_licensed_con, 68);
// Sixteen words start at 68 and this is the last: 68 + 15 * 4 = 128.
HX_AT(HX_RES_CFG, storage_enum, 128);
HX_LAYOUT(HX_XRB_PARAMS, 56);
HX_LAYOUT(HX_PART_PORT_CFG, 68);
HX_LAYOUT(HX_PART_FUNC_CFG, 88);
HX_AT(HX_PART_FUNC_CFG, net_mac_addr, 4);
HX_AT(HX_PART_FUNC_CFG, fcoe_port_wwn, 36);
HX_AT(HX_PART_FUNC_CFG, pf_allocation, 44);
HX_LAYOUT(HX_NIC_PART_CFG, 1000);
HX_AT(HX_NIC_PART_CFG, func_cfg, 144);
// Eight functions of 88 bytes separate the two port arrays: 144 + 704 = 848.
HX_AT(HX_NIC_PART_CFG, port_cfg2, 848);
HX_AT(HX_NIC_PART_CFG, prevent_fcoe, 984);
HX_AT(HX_NIC_PART_CFG, prevent_iscsi, 996);
HX_LAYOUT(HX_NIV_PORT_CFG, 44);
HX_LAYOUT(HX_NIV_FUNC_CFG, 176);
HX_AT(HX_NIV_FUNC_CFG, net_mac_addr, 16);
HX_AT(HX_NIV_FUNC_CFG, profile_name, 56);
HX_LAYOUT(HX_NIV_CFG, 1616);
HX_AT(HX_NIV_CFG, port_cfg, 24);
HX_AT(HX_NIV_CFG, func_cfg, 200);
// Eight functions of 176 bytes start at 200: 200 + 1408 = 1608.
HX_AT(HX_NIV_CFG, prevent_fcoe, 1608);
HX_LAYOUT(HX_NIV_PORT_PROFILES_CFG, 5132);
HX_AT(HX_NIV_PORT_PROFILES_CFG, enable_bits, 4);
// The 64-bit mask at 4 ends here; 64 names of 80 bytes, 5120 in all, give the total of 5132.
HX_AT(HX_NIV_PORT_PROFILES_CFG, profile_name, 12);

HX_LAYOUT(HX_ASF_INFO, 12);
HX_LAYOUT(HX_ASF_ALERTDATA, 12);
HX_LAYOUT(HX_ASF_ALRT, 100);
HX_LAYOUT(HX_ASF_CONTROLDATA, 4);
HX_LAYOUT(HX_ASF_RCTL, 36);
HX_LAYOUT(HX_ASF_RMCP, 20);
// An odd offset, which holds because the fields around it are made of single bytes.
HX_AT(HX_ASF_RMCP, RMCPOEMParameters, 17);
HX_LAYOUT(HX_ASF_ADDR, 16);
HX_LAYOUT(HX_ASF_MISC, 76);
HX_AT(HX_ASF_MISC, HeartBeatTimeValue, 20);
HX_AT(HX_ASF_MISC, DelayedPollTimeValue, 24);
HX_AT(HX_ASF_MISC, SysIP, 28);
HX_AT(HX_ASF_MISC, communityName, 44);
HX_LAYOUT(HX_SMB_INIT_DATA, 4);
HX_LAYOUT(HX_ASF20_T, 1108);
// Two keys with their lengths, 24 bytes each, and the length of this third key come first: 48 + 4
// = 52.
HX_AT(HX_ASF20_T, ka, 52);
HX_AT(HX_ASF20_T, session_timeout, 80);
HX_LAYOUT(HX_ASF_TABLE, 1604);
HX_AT(HX_ASF_TABLE, info, 4);
HX_AT(HX_ASF_TABLE, alrt, 16);
HX_AT(HX_ASF_TABLE, rctl, 116);
HX_AT(HX_ASF_TABLE, rmcp, 152);
HX_AT(HX_ASF_TABLE, addr, 172);
HX_AT(HX_ASF_TABLE, misc, 188);
HX_AT(HX_ASF_TABLE, misc.communityName, 232);
HX_AT(HX_ASF_TABLE, smbInitData, 264);
HX_AT(HX_ASF_TABLE, t, 464);
// Placed behind the 1108 bytes of HX_ASF20_T: 464 + 1108 = 1572. Five more fields follow it, so it
// is not the end of the table.
HX_AT(HX_ASF_TABLE, chksum, 1572);
HX_AT(HX_ASF_TABLE, firmware_ver_desc, 1576);
HX_AT(HX_ASF_TABLE, fw_asfcfg_ver, 1592);
HX_AT(HX_ASF_TABLE, fw_asfcfg_size, 1596);
HX_AT(HX_ASF_TABLE, flags, 1600);

HX_LAYOUT(HX_LLDP_CFG_PARAMS, 104);
HX_LAYOUT(HX_LLDP_PARAMS, 648);
HX_AT(HX_LLDP_PARAMS, admin_status, 108);
HX_AT(HX_LLDP_PARAMS, remote_chassis_id, 112);
HX_AT(HX_LLDP_PARAMS, remote_port_id, 372);
// Two remote identifiers of 260 bytes start at 112: 112 + 520 = 632.
HX_AT(HX_LLDP_PARAMS, local_chassis_id, 632);
HX_AT(HX_LLDP_PARAMS, local_port_id, 640);
HX_LAYOUT(HX_DCBX_ADMIN_PRIORITY_APP_TABLE, 48);
HX_LAYOUT(HX_DCBX_CFG_PARAMS, 468);
HX_AT(HX_DCBX_CFG_PARAMS, admin_configuration_bw_percentage, 60);
HX_AT(HX_DCBX_CFG_PARAMS, admin_recommendation_ets_pg, 156);
HX_AT(HX_DCBX_CFG_PARAMS, admin_pfc_bitmap, 188);
// Four arrays of 32 bytes fill 60 to 188, and the bitmap word follows them.
HX_AT(HX_DCBX_CFG_PARAMS, admin_priority_app, 192);
HX_AT(HX_DCBX_CFG_PARAMS, admin_default_priority, 384);
HX_LAYOUT(HX_DCBX_PARAMS, 2288);
HX_AT(HX_DCBX_PARAMS, local_tc_supported, 472);
HX_AT(HX_DCBX_PARAMS, remote_configuration_bw_percentage, 504);
HX_AT(HX_DCBX_PARAMS, remote_recommendation_ets_pg, 600);
HX_AT(HX_DCBX_PARAMS, remote_pfc_bitmap, 632);
HX_AT(HX_DCBX_PARAMS, remote_priority_app, 636);
// Sixteen entries of 48 bytes make 768: 636 + 768 = 1404. The local table has the same length,
// from 1480 to 2248.
HX_AT(HX_DCBX_PARAMS, local_ets_enable, 1404);
HX_AT(HX_DCBX_PARAMS, local_configuration_bw_percentage, 1412);
HX_AT(HX_DCBX_PARAMS, local_pfc_bitmap, 1476);
HX_AT(HX_DCBX_PARAMS, local_priority_app, 1480);
HX_AT(HX_DCBX_PARAMS, pfc_mismatch, 2248);
HX_AT(HX_DCBX_PARAMS, dcbx_frames_sent, 2256);
HX_AT(HX_DCBX_PARAMS, pfc_frames_sent, 2264);
// Last word of the largest DCBX record, right after the state bitmap at 2280; it ends the record
// at 2288.
HX_AT(HX_DCBX_PARAMS, dcb_retrieve_method, 2284);
HX_LAYOUT(HX_DCB_NVRAM_CFG, 8);

#undef HX_LAYOUT
#undef HX_AT

/* Management-processor calls. */
#include "hxapi_mgmt.h"
