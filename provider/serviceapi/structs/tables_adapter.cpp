// Adapter information records, and the link status, task-offload and IP-address records that
// they nest. Element order is document order, which is not always memory order.
#include "hxapi.h"
#include "provider/serviceapi/structs/record_tables.h"
#include "provider/serviceapi/structs/table_rows.h"

namespace qvu::structs {

// Lays out, for the generic writer and reader, which members of each adapter record travel as
// elements and in what sequence. A row stores its member by offset, so moving a row changes the
// document but not where the value lands. Element names are the member names as spelled, so
// renaming a member in its struct renames its element. Nested tables are taken by address, which
// lets a table refer to one defined further down. None of these rows refuses an unfit number:
// 8-bit and 16-bit ones are cut to their width, and a row whose element is missing leaves the
// caller's value alone, apart from the preset row.
QVU_TABLE(kAdapterInfo, HX_ADAPTER_INFO, "HxapiAdapterInfo_OUTPUT",
          R_U32(nic_type), R_U32(handle), R_TXT(title), R_TXT(product_name), R_U32(member_type),
          R_TXT(description), R_U32(dhcp_enabled), R_TXT(ip_addr), R_TXT(subnet_mask),
          R_TXT(default_gateway), R_U32(driver_loaded), R_TXT(current_mac_addr),
          R_TXT(permanent_mac_addr), R_TXT(driver_version), R_U32(vlan_id), R_TXT(vlan_name),
          R_U32(state), R_U32(link_speed));

// Nested records appear under the element names of their own tables, so member names such as
// "info" or "task_offload" never reach the document. Each nested element is required: the first
// missing one answers 2025 and ends the read, with earlier rows already stored and later ones
// untouched. This holds for ip_unicast_address too: its own table finishes its fields first, but
// the nonzero answer then stops this one before task_offload. team_name is the one text here
// carried as base64.
QVU_TABLE(kAdapterInfoEx, HX_ADAPTER_INFO_EX, "HxapiAdapterInfoEx_OUTPUT",
          R_U32(version), R_U32(flags), R_REC(info, kAdapterInfo), R_U32(major_version_number),
          R_U32(minor_version_number), R_U32(vendor_id), R_U32(device_id),
          R_U32(subsystem_vendor_id), R_U32(subsystem_id), R_TXT(manufacturer), R_U32(revision),
          R_U32(bus_no), R_U32(device_no), R_U32(function_no), R_U32(ui_number),
          R_U32(mem_base_low), R_U32(mem_base_high), R_U32(irq), R_U32(phy_id), R_U32(phy_addr),
          R_U32(chip_rev_id), R_U32(media_type), R_U32(line_speed), R_U32(link_status),
          R_U32(upper_misc_host_ctrl_reg), R_TXT(driver_name), R_U32(driver_size),
          R_TXT(driver_interface_type), R_U32(driver_interface_version_major),
          R_U32(driver_interface_version_minor), R_U32(internal_ram_size), R_U32(bus_type),
          R_B64(team_name), R_U32(team_id), R_U32(line_speed_Kbps), R_U32(team_type),
          R_U32(arch_type), R_U32(drv_build_ver_num), R_U32(bar_size), R_U32(mem_base_low2),
          R_U32(mem_base_high2), R_U32(bar_size2), R_U32(mtu),
          R_REC(offload_tcp_ip_checksum, kOffloadTcpIpChecksum),
          R_REC(offload_tcp_large_send, kOffloadTcpLargeSend),
          R_REC(offload_tcp_connection, kOffloadTcpConnection),
          R_REC(ip_unicast_address, kIpUnicastAddress), R_REC(task_offload, kTaskOffload),
          R_REC(tcp_connection_offload, kTcpConnectionOffload), R_U32(ndis_handle),
          R_U32(wsd_handle), R_U32(iscsi_handle), R_U32(diag_handle),
          R_REC(ip_gateway_address, kIpAdapterGatewayAddress), R_U32(ipv6_flags),
          R_U64(max_xmit_link_speed), R_U64(max_rcv_link_speed), R_U64(xmit_link_speed),
          R_U64(rcv_link_speed), R_U32(duplex_mode), R_U32(rss_caps),
          R_U32(rss_num_interrupt_msg), R_U32(rss_num_rcv_que), R_U32(fcoe_handle));

// The address arrays travel one element per byte, in decimal: a first byte of 0xAB becomes
// "mac_address_0" with the text 171. The number of elements follows from the array's size in the
// struct, so resizing it changes the document. On reading, 260 is cut to 4 and a text that is no
// number stores 0, whereas the 32-bit rows keep their old value in that case.
QVU_TABLE(kQarnAdapterInfo, HX_QARN_ADAPTER_INFO, "HxQarnAdapterInfo_OUTPUT",
          R_U32(bus_no), R_U32(device_no), R_U32(function_no), R_U32(vendor_id),
          R_U32(device_id), R_U32(subsystem_vendor_id), R_U32(subsystem_id),
          R_U32(mem_base_low), R_U32(mem_base_high), R_U32(mode), R_U32(clock), R_U32(bus_size),
          R_U32(phy_id), R_U32(phy_addr), R_U32(irq), R_U32(chip_rev), R_A8(mac_address),
          R_U32(mapped_mem_base), R_U32(media_type), R_U32(line_speed), R_U32(duplex_mode),
          R_U32(link_status), R_A8(node_address), R_U32(drv_major_ver), R_U32(drv_minor_ver),
          R_U32(drv_state));

// A document without the interrupt element answers 2025 after version to nvram_size are stored,
// and port_id onward keep the caller's values, so a failed read can leave the record half filled.
// An empty text such as vendor_name is not read back as empty: an element without text leaves the
// array as it was, so a caller should clear the record first.
QVU_TABLE(kQarnAdapterInfoEx, HX_QARN_ADAPTER_INFO_EX, "HxQarnAdapterInfoEx_OUTPUT",
          R_U32(version), R_REC(info, kQarnAdapterInfo), R_U32(SupportedFlags),
          R_U32(RequestedMediaType), R_U32(DisableAutoNeg), R_U32(DualMACCtrlReg),
          R_U32(MaxSpeed), R_U32(line_speed_Kbps), R_U32(flow_ctrl), R_U32(bond_id),
          R_U32(pcie_width), R_U32(pcie_speed), R_U32(nvram_size),
          R_REC(interrupt_info, kInterruptInfo), R_U32(port_id), R_A8(iscsi_mac_addr),
          R_U32(mf_mode), R_U32(function_per_port), R_U32(physical_link_up), R_TXT(vendor_name),
          R_TXT(model_num), R_TXT(serial_num), R_TXT(revision_num), R_TXT(mfg_date),
          R_U32(ext_phy_config), R_U32(ext_phy_config2), R_A8(fcoe_mac_addr),
          R_A8(fcoe_wwn_port_name), R_A8(fcoe_wwn_node_name), R_U32(phy_link_speed_mbps),
          R_U32(uMaxPhyPorts), R_U32(port_default_cfg));

// The dotted names are single flat elements, not nested ones, and their spelling is part of the
// document. The Msi rows are written whatever IntType holds. MsgData is cut to 16 bits on reading,
// so 65537 would be stored as 1.
QVU_TABLE(kInterruptInfo, HX_INTERRUPT_INFO, "HxInterruptInfo_OUTPUT",
          R_U32(IntType), R_U8(Charactristic.Msi.MsiVersion), R_U8(Charactristic.Msi.Reserved),
          R_U16(Charactristic.Msi.MsgData), R_U32(Charactristic.Msi.MsgAddressLow),
          R_U32(Charactristic.Msi.MsgAddressHigh), R_U32(Charactristic.Msi.NumOfEnabledMsgs),
          R_U32(Charactristic.Msi.NumOfCapableMsgs));

// Nested as the status of kLinkStatusEx, whose reader needs this element to be present. Once it is
// found, a missing number inside it is no error and keeps its value.
QVU_TABLE(kLinkStatus, HX_LINK_STATUS, "HxLinkStatus_OUTPUT",
          R_U32(link_status), R_U32(local_Rx_status), R_U32(remote_Rx_status),
          R_U32(auto_negotiation_mode), R_U32(requested_media_type), R_U32(duplex_mode),
          R_U32(link_speed));

// A document without "flow_ctrl" reads it as all ones, not as the caller's value.
QVU_TABLE(kLinkStatusEx, HX_LINK_STATUS_EX, "HxLinkStatusEx_OUTPUT",
          R_U32(version), R_REC(status, kLinkStatus), R_U32(line_speed_Kbps),
          R_U32(driver_loaded), R_U32(major_version_number), R_U32(minor_version_number),
          R_U32(dhcp_enabled), R_TXT(ip_addr), R_TXT(subnet_mask), R_TXT(default_gateway),
          R_TXT(current_mac_addr), R_TXT(permanent_mac_addr),
          R_REC(ip_unicast_address, kIpUnicastAddress),
          R_REC(offload_tcp_ip_checksum, kOffloadTcpIpChecksum),
          R_REC(offload_tcp_large_send, kOffloadTcpLargeSend),
          R_REC(offload_tcp_connection, kOffloadTcpConnection), R_REC(task_offload, kTaskOffload),
          R_REC(tcp_connection_offload, kTcpConnectionOffload), R_U32(handle),
          R_REC(ip_gateway_address, kIpAdapterGatewayAddress), R_U32(ipv6_flags),
          R_U32(return_code), R_U32(SupportedFlags), R_U32(mtu), R_U32(phy_link_speed_mbps),
          R_U32_PRESET_ALL_ONES(flow_ctrl));

// "Flags", last in memory, is written second.
QVU_TABLE(kTaskOffload, HX_TASK_OFFLOAD, "HX_TASK_OFFLOAD_OUTPUT",
          R_U32(valid), R_U32(Flags), R_REC(checksum, kTcpIpChecksumOffload),
          R_REC(large_send_v1, kTcpLargeSendOffloadV1), R_REC(ipsec_v1, kIpsecOffloadV1),
          R_REC(large_send_v2, kTcpLargeSendOffloadV2));

// The group prefix keeps the names apart: Encapsulation occurs four times, once per family and
// direction. The IPv6 groups have no IpChecksum row, as an IPv6 header carries no checksum, and
// name extension headers where IPv4 names options. Rows rely on offsetof, which cannot take a
// bit-field, so each member must stay a whole 32-bit word.
QVU_TABLE(kTcpIpChecksumOffload, HX_TCP_IP_CHECKSUM_OFFLOAD, "HX_TCP_IP_CHECKSUM_OFFLOAD_OUTPUT",
          R_U32(IPv4Transmit.Encapsulation), R_U32(IPv4Transmit.IpOptionsSupported),
          R_U32(IPv4Transmit.TcpOptionsSupported), R_U32(IPv4Transmit.TcpChecksum),
          R_U32(IPv4Transmit.UdpChecksum), R_U32(IPv4Transmit.IpChecksum),
          R_U32(IPv4Receive.Encapsulation), R_U32(IPv4Receive.IpOptionsSupported),
          R_U32(IPv4Receive.TcpOptionsSupported), R_U32(IPv4Receive.TcpChecksum),
          R_U32(IPv4Receive.UdpChecksum), R_U32(IPv4Receive.IpChecksum),
          R_U32(IPv6Transmit.Encapsulation), R_U32(IPv6Transmit.IpExtensionHeadersSupported),
          R_U32(IPv6Transmit.TcpOptionsSupported), R_U32(IPv6Transmit.TcpChecksum),
          R_U32(IPv6Transmit.UdpChecksum), R_U32(IPv6Receive.Encapsulation),
          R_U32(IPv6Receive.IpExtensionHeadersSupported), R_U32(IPv6Receive.TcpOptionsSupported),
          R_U32(IPv6Receive.TcpChecksum), R_U32(IPv6Receive.UdpChecksum));

// The "IPv4." prefix stays in the element names although this record has only one family.
QVU_TABLE(kTcpLargeSendOffloadV1, HX_TCP_LARGE_SEND_OFFLOAD_V1,
          "HX_TCP_LARGE_SEND_OFFLOAD_V1_OUTPUT",
          R_U32(IPv4.Encapsulation), R_U32(IPv4.MaxOffLoadSize), R_U32(IPv4.MinSegmentCount),
          R_U32(IPv4.TcpOptions), R_U32(IPv4.IpOptions));

// IPv4AH and IPv4ESP share names such as Transport and Send, told apart only by the prefix.
// IPv4ESP.Reserved is carried like the others, so its value survives a round trip.
QVU_TABLE(kIpsecOffloadV1, HX_IPSEC_OFFLOAD_V1, "HX_IPSEC_OFFLOAD_V1_OUTPUT",
          R_U32(Supported.Encapsulation), R_U32(Supported.AhEspCombined),
          R_U32(Supported.TransportTunnelCombined), R_U32(Supported.IPv4Options),
          R_U32(Supported.Flags), R_U32(IPv4AH.Md5), R_U32(IPv4AH.Sha_1),
          R_U32(IPv4AH.Transport), R_U32(IPv4AH.Tunnel), R_U32(IPv4AH.Send),
          R_U32(IPv4AH.Receive), R_U32(IPv4ESP.Des), R_U32(IPv4ESP.Reserved),
          R_U32(IPv4ESP.TripleDes), R_U32(IPv4ESP.NullEsp), R_U32(IPv4ESP.Transport),
          R_U32(IPv4ESP.Tunnel), R_U32(IPv4ESP.Send), R_U32(IPv4ESP.Receive));

// Unlike the V1 record, this one has an IPv6 group and no option rows for IPv4. It is the last row
// of kTaskOffload, so when only this element is missing the answer is 2025 with the rest of that
// record already stored.
QVU_TABLE(kTcpLargeSendOffloadV2, HX_TCP_LARGE_SEND_OFFLOAD_V2,
          "HX_TCP_LARGE_SEND_OFFLOAD_V2_OUTPUT",
          R_U32(IPv4.Encapsulation), R_U32(IPv4.MaxOffLoadSize), R_U32(IPv4.MinSegmentCount),
          R_U32(IPv6.Encapsulation), R_U32(IPv6.MaxOffLoadSize), R_U32(IPv6.MinSegmentCount),
          R_U32(IPv6.IpExtensionHeadersSupported), R_U32(IPv6.TcpOptionsSupported));

// "valid" is an ordinary number to the writer: at 0 the remaining rows are still written.
QVU_TABLE(kTcpConnectionOffload, HX_TCP_CONNECTION_OFFLOAD, "HX_TCP_CONNECTION_OFFLOAD_OUTPUT",
          R_U32(valid), R_U32(Encapsulation), R_U32(SupportIPv4), R_U32(SupportIPv6),
          R_U32(SupportIPv6ExtensionHeaders), R_U32(SupportSack),
          R_U32(TcpConnectionOffloadCapacity), R_U32(Flags));

// Easily confused with kTcpConnectionOffload: the element name has its words in another order, and
// the members are SupportIp4 rather than SupportIPv4. Both are nested side by side in the adapter
// and link status records, so the names must stay distinct.
QVU_TABLE(kOffloadTcpConnection, HX_OFFLOAD_TCP_CONNECTION, "HX_OFFLOAD_TCP_CONNECTION_OUTPUT",
          R_U32(valid), R_U32(SupportIp4), R_U32(SupportIp6), R_U32(SupportIp6ExtensionHeaders),
          R_U32(SupportSack), R_U32(TcpConnectionOffloadCapacity));

// The counterpart of kTcpLargeSendOffloadV1 without a family prefix, and with a "valid" word of
// its own.
QVU_TABLE(kOffloadTcpLargeSend, HX_OFFLOAD_TCP_LARGE_SEND, "HX_OFFLOAD_TCP_LARGE_SEND_OUTPUT",
          R_U32(valid), R_U32(MaxOffLoadSize), R_U32(MinSegmentCount), R_U32(TcpOptions),
          R_U32(IpOptions));

// Each family and direction is one word of flags here, where kTcpIpChecksumOffload has a word per
// capability. The word travels undivided in decimal: 0x15 is written as 21.
QVU_TABLE(kOffloadTcpIpChecksum, HX_OFFLOAD_TCP_IP_CHECKSUM, "HX_OFFLOAD_TCP_IP_CHECKSUM_OUTPUT",
          R_U32(valid), R_U32(V4Transmit_flags), R_U32(V4Receive_flags), R_U32(V6Transmit_flags),
          R_U32(V6Receive_flags));

// The unicast and the gateway record both nest this under the same element name. They do not
// collide, because the reader looks only among the direct children of the enclosing element.
QVU_TABLE(kIpAddress, HX_IP_ADDRESS, "HX_IP_ADDRESS_OUTPUT", R_U16(sa_family), R_A8(sa_data));

// "LeaseLifetime" travels twice. A missing address element is answered only after the other
// fields are read.
QVU_TABLE_WITH(kIpUnicastAddress, HX_IP_UNICAST_ADDRESS, "HX_IP_UNICAST_ADDRESS_OUTPUT",
               FinishThenAnswer,
               R_U32(valid), R_U32(Flags), R_REC(Address, kIpAddress), R_U8(PrefixLength),
               R_S32(PrefixOrigin), R_S32(SuffixOrigin), R_S32(DadState), R_U32(ValidLifetime),
               R_U32(PreferredLifetime), R_U32(LeaseLifetime), R_U32(LeaseLifetime));

// Address is the last row, so stopping at a missing one loses nothing: "valid" is already stored.
// A row added after it would stay unread in that case.
QVU_TABLE(kIpAdapterGatewayAddress, HX_IP_ADAPTER_GATEWAY_ADDRESS,
          "HX_IP_ADAPTER_GATEWAY_ADDRESS_OUTPUT", R_U32(valid), R_REC(Address, kIpAddress));

// No table in this file nests this one. Its element name differs from both its type name and the
// similar "HX_IP_ADDRESS_OUTPUT", and the reader matches by that name.
QVU_TABLE(kIpAddr, HX_IPADDR, "HX_IP_ADDR_OUTPUT", R_U16(sin_family), R_A8(addr));

}  // namespace qvu::structs
