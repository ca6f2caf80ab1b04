/*
 * Turns the host model into the library's records. Each filler takes the adapter, port and
 * function that a FunctionRef points at and copies their values into one record, and the small
 * helpers at the top convert texts to char arrays, raw bytes, addresses and speed codes. The
 * fillers write only the fields they have a value for, and one ORs into a flag word, so the caller
 * must hand in a zeroed record. The last two builders make whole memory images instead: a boot
 * block closed by its CRC, and a BIOS area with SMBIOS tables.
 */
#include "platform/hxapi/src/record_fill.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/hxapi/src/text_parse.h"

namespace hxsim {
namespace {

// Clearing the whole array first leaves zeros behind a shorter text, so nothing of an earlier
// value remains. A text longer than the array is cut.
template <size_t N>
void Put(char (&dst)[N], const std::string& text) {
  std::memset(dst, 0, N);
  std::memcpy(dst, text.data(), std::min(N, text.size()));
}

// Hex text that does not parse leaves the destination as it was. Fewer than n bytes leave the tail
// untouched, and extra bytes are dropped.
void PutBytes(uint8_t* dst, size_t n, const std::string& hex) {
  std::vector<uint8_t> b;
  if (!ParseHexBytes(hex, b)) return;
  std::memcpy(dst, b.data(), std::min(n, b.size()));
}

// Reads the first two dotted numbers and ignores the rest: "7.10.3" gives 7 and 10, "7" gives 7
// and 0. Both start at zero, so a text without a leading number gives 0 and 0.
void VersionNumbers(const std::string& version, uint32_t& major, uint32_t& minor) {
  unsigned a = 0, b = 0;
  std::sscanf(version.c_str(), "%u.%u", &a, &b);
  major = a;
  minor = b;
}

// A socket address of an IPv4 text (family 2, port 0, the address bytes).
void PutIpv4(HX_IP_ADDRESS& out, const std::string& ip) {
  in_addr a{};
  // An empty or malformed address returns before the family is set, so the record keeps its zeroed
  // address.
  if (ip.empty() || inet_pton(AF_INET, ip.c_str(), &a) != 1) return;
  out.sa_family = AF_INET;
  // The first two bytes of sa_data are the port. inet_pton leaves the address in network order, so
  // its bytes land in the order of the dotted text.
  std::memcpy(out.sa_data + 2, &a, 4);
}

uint32_t PrefixLength(const std::string& mask) {
  in_addr a{};
  if (mask.empty() || inet_pton(AF_INET, mask.c_str(), &a) != 1) return 0;
  return static_cast<uint32_t>(__builtin_popcount(a.s_addr));
}

// Relies on the order of the port's functions: an L2 function comes first and its offload
// functions follow it, up to the next L2. With the list L2 a, iSCSI, L2 b, FCoE, a search for b
// finds the FCoE function but no iSCSI one.
const Function* Offload(const FunctionRef& ref, FunctionKind kind) {
  bool inOwnGroup = false;
  for (const auto& f : ref.port->functions) {
    // Compares addresses, so ref.l2 must point into this very list and not at a copy. Each later
    // L2 function switches the flag off again, which ends the group.
    if (f.kind == FunctionKind::L2) inOwnGroup = (&f == ref.l2);
    else if (inOwnGroup && f.kind == kind) return &f;
  }
  return nullptr;
}

// These capabilities are constants shared by the extended adapter record and the link-status
// record, so that both report the same. They do not depend on the function or its settings.
void FillOffloadCaps(HX_OFFLOAD_TCP_IP_CHECKSUM& cs, HX_OFFLOAD_TCP_LARGE_SEND& lso,
                     HX_TASK_OFFLOAD& task) {
  cs.valid = 1;
  cs.V4Transmit_flags = cs.V4Receive_flags = 0x1F;
  cs.V6Transmit_flags = cs.V6Receive_flags = 0x0F;
  lso.valid = 1;
  lso.MaxOffLoadSize = 65536;
  lso.MinSegmentCount = 2;
  task.valid = 1;
  task.checksum.IPv4Transmit.TcpChecksum = task.checksum.IPv4Receive.TcpChecksum = 1;
  task.checksum.IPv4Transmit.IpChecksum = task.checksum.IPv4Receive.IpChecksum = 1;
  task.large_send_v2.IPv4.MaxOffLoadSize = task.large_send_v2.IPv6.MaxOffLoadSize = 65536;
  task.large_send_v2.IPv4.MinSegmentCount = task.large_send_v2.IPv6.MinSegmentCount = 2;
}

// The link-status and extended adapter records give the speed as the library's code (1 10 Mb/s, 2 100 Mb/s, 3 1 Gb/s,
// 4 2.5 Gb/s, 5 10 Gb/s); other speeds have no code.
uint32_t LinkSpeedCode(uint32_t mbps) {
  const uint32_t speeds[] = {10, 100, 1000, 2500, 10000};
  // The code is the position in the table counted from 1: 2500 stands at index 3 and gives 4,
  // while 40000 matches nothing and gives 0.
  for (uint32_t code = 1; code <= 5; ++code)
    if (speeds[code - 1] == mbps) return code;
  return 0;
}

}  // namespace

uint32_t OffloadHandle(const FunctionRef& ref, FunctionKind kind) {
  const Function* f = Offload(ref, kind);
  return f ? f->handle : 0;
}

// Identity comes from the adapter, addresses from the function, and the two state fields from the
// runtime, so disabling a device changes only those two here. The MAC addresses stay text in this
// record; FillQarnInfoEx stores them as bytes.
void FillAdapterInfo(const FunctionRef& ref, const Runtime& rt, HX_ADAPTER_INFO& out) {
  const Adapter& a = *ref.adapter;
  const Function& f = *ref.function;
  out.nic_type = a.nicType;
  out.handle = f.handle;
  Put(out.title, a.title);
  Put(out.product_name, a.product);
  Put(out.description, a.description);
  out.dhcp_enabled = 0;
  Put(out.ip_addr, f.ip);
  Put(out.subnet_mask, f.netmask);
  Put(out.default_gateway, f.gateway);
  out.driver_loaded = rt.enabled ? 1 : 0;
  Put(out.current_mac_addr, f.mac);
  Put(out.permanent_mac_addr, f.permanentMac);
  Put(out.driver_version, f.driverVersion);
  out.state = rt.enabled ? 1 : 0;
  // A port without link reports speed 0, whatever speed the host file gives it.
  out.link_speed = ref.port->linkUp ? ref.port->speedMbps : 0;
}

void FillAdapterInfoEx(const Host&, const FunctionRef& ref, const Runtime& rt,
                       HX_ADAPTER_INFO_EX& out) {
  const Adapter& a = *ref.adapter;
  const Port& p = *ref.port;
  const Function& f = *ref.function;
  // The nested basic record is filled by the same code that answers for it alone, so the two
  // cannot disagree.
  FillAdapterInfo(ref, rt, out.info);
  const bool l2 = f.kind == FunctionKind::L2;
  // Only the L2 function at PCI function 0 carries this flag, and only on an adapter with
  // management processors. The OR keeps bits already set in the record.
  if (l2 && a.mgmt.processors != 0 && f.pciFunction == 0) out.flags |= HX_ADAPTER_FLAG_MGMT_FW;
  out.vendor_id = a.vendorId;
  out.device_id = a.deviceId;
  out.subsystem_vendor_id = a.subsystemVendorId;
  out.subsystem_id = a.subsystemId;
  Put(out.manufacturer, a.manufacturer);
  out.revision = a.revision;
  out.bus_no = a.bus;
  out.device_no = a.device;
  out.function_no = f.pciFunction;
  out.ui_number = a.slot;
  // Derives a stable number from the low byte of the handle, from 32 to 287: a handle ending in
  // 0x05 gives 37.
  out.irq = 32 + (f.handle & 0xFF);
  out.chip_rev_id = a.revision;
  out.line_speed = p.linkUp ? p.speedMbps : 0;
  out.link_status = p.linkUp ? HX_ADAPTER_LINK_UP : HX_ADAPTER_LINK_DOWN;
  out.duplex_mode = p.fullDuplex ? 1 : 0;
  Put(out.driver_name, f.driver);
  out.bus_type = 5;  // PCI Express
  out.arch_type = 64;
  // An MTU set on the simulated interface wins over the one from the host file.
  out.mtu = rt.mtu.value_or(f.mtu);
  out.ip_unicast_address.valid = f.ip.empty() ? 0 : 1;
  PutIpv4(out.ip_unicast_address.Address, f.ip);
  // The prefix is at most 32, so the narrowing cast loses nothing.
  out.ip_unicast_address.PrefixLength = static_cast<uint8_t>(PrefixLength(f.netmask));
  out.ip_gateway_address.valid = f.gateway.empty() ? 0 : 1;
  PutIpv4(out.ip_gateway_address.Address, f.gateway);
  // An L2 function of these two NIC types lists the offload functions of its own group, and an
  // offload function lists only itself. In the remaining cases both handles stay at the zero of
  // the cleared record.
  if (l2 && (a.nicType == 4 || a.nicType == 5)) {
    out.iscsi_handle = OffloadHandle(ref, FunctionKind::Iscsi);
    out.fcoe_handle = OffloadHandle(ref, FunctionKind::Fcoe);
  } else if (f.kind == FunctionKind::Iscsi) {
    out.iscsi_handle = f.handle;
  } else if (f.kind == FunctionKind::Fcoe) {
    out.fcoe_handle = f.handle;
  }
  // Uses the speed stored above, so it is 0 too when the link is down; 10000 Mb/s becomes
  // 10000000.
  out.line_speed_Kbps = out.line_speed * 1000;
  FillOffloadCaps(out.offload_tcp_ip_checksum, out.offload_tcp_large_send, out.task_offload);
  // An offload function reports the handle of the L2 function it belongs to, or its own when it
  // has none.
  out.ndis_handle = ref.l2 ? ref.l2->handle : f.handle;
  out.diag_handle = out.ndis_handle;
  // Widened before the multiplication: 10000 Mb/s is 10000000000 bit/s, which does not fit in 32
  // bits.
  const uint64_t bps = static_cast<uint64_t>(p.speedMbps) * 1000000u;
  // The maximum speeds remain when the link is down; only the current ones drop to 0.
  out.max_xmit_link_speed = out.max_rcv_link_speed = bps;
  out.xmit_link_speed = out.rcv_link_speed = p.linkUp ? bps : 0;
  out.rss_caps = l2 ? 1 : 0;
  out.rss_num_interrupt_msg = l2 ? 8 : 0;
  out.rss_num_rcv_que = l2 ? 8 : 0;
  VersionNumbers(f.driverVersion, out.major_version_number, out.minor_version_number);
}

void FillQarnInfoEx(const Host&, const FunctionRef& ref, uint32_t nvramSize,
                    HX_QARN_ADAPTER_INFO_EX& out) {
  const Adapter& a = *ref.adapter;
  const Port& p = *ref.port;
  const Function& f = *ref.function;
  auto& i = out.info;
  i.bus_no = a.bus;
  i.device_no = a.device;
  i.function_no = f.pciFunction;
  i.vendor_id = a.vendorId;
  i.device_id = a.deviceId;
  i.subsystem_vendor_id = a.subsystemVendorId;
  i.subsystem_id = a.subsystemId;
  i.chip_rev = a.revision;
  PutBytes(i.mac_address, 6, f.mac);
  PutBytes(i.node_address, 6, f.permanentMac);
  i.line_speed = p.linkUp ? p.speedMbps : 0;
  i.duplex_mode = p.fullDuplex ? 1 : 0;
  i.link_status = p.linkUp ? 1 : 0;
  VersionNumbers(f.driverVersion, i.drv_major_ver, i.drv_minor_ver);
  i.drv_state = 1;
  // Describes what the port can do, so unlike line_speed it does not depend on the link.
  out.MaxSpeed = LinkSpeedCode(p.speedMbps);
  out.line_speed_Kbps = i.line_speed * 1000;
  out.nvram_size = nvramSize;
  // The model counts ports from 1 and the record from 0.
  out.port_id = p.number - 1;
  // Only L2 functions count: a port with one L2, one iSCSI and one FCoE function has perPort 1 and
  // mf_mode 0, while two L2 functions give 2 and 1.
  uint32_t perPort = 0;
  for (const auto& g : p.functions)
    if (g.kind == FunctionKind::L2) ++perPort;
  out.function_per_port = perPort;
  out.mf_mode = perPort > 1 ? 1 : 0;
  out.pcie_width = 8;
  out.pcie_speed = 2;
  out.interrupt_info.IntType = 2;  // MSI-X
  out.interrupt_info.Charactristic.Msi.NumOfEnabledMsgs = 8;
  out.interrupt_info.Charactristic.Msi.NumOfCapableMsgs = 16;
  // Without an iSCSI function in the group the address stays zero; the FCoE fields below follow
  // the same rule.
  if (const Function* is = Offload(ref, FunctionKind::Iscsi)) PutBytes(out.iscsi_mac_addr, 6, is->mac);
  out.physical_link_up = p.linkUp ? 1 : 0;
  Put(out.vendor_name, a.manufacturer);
  Put(out.model_num, a.model);
  Put(out.serial_num, a.serial);
  Put(out.revision_num, std::to_string(a.revision));
  Put(out.mfg_date, a.mfgDate);
  if (const Function* fc = Offload(ref, FunctionKind::Fcoe)) {
    PutBytes(out.fcoe_mac_addr, 6, fc->mac);
    PutBytes(out.fcoe_wwn_port_name, 8, fc->wwpn);
    PutBytes(out.fcoe_wwn_node_name, 8, fc->wwnn);
  }
  out.phy_link_speed_mbps = i.line_speed;
  out.uMaxPhyPorts = static_cast<uint32_t>(a.ports.size());
}

void FillLinkStatusEx(const FunctionRef& ref, const Runtime& rt, HX_LINK_STATUS_EX& out) {
  const Port& p = *ref.port;
  const Function& f = *ref.function;
  out.status.link_status = p.linkUp ? 1 : 0;
  out.status.local_Rx_status = out.status.remote_Rx_status = p.linkUp ? 1 : 0;
  out.status.auto_negotiation_mode = 1;
  out.status.duplex_mode = p.fullDuplex ? 1 : 0;
  // The code is 0 both for a link that is down and for a speed outside the table.
  out.status.link_speed = p.linkUp ? LinkSpeedCode(p.speedMbps) : 0;
  out.line_speed_Kbps = p.linkUp ? p.speedMbps * 1000 : 0;
  out.driver_loaded = rt.enabled ? 1 : 0;
  VersionNumbers(f.driverVersion, out.major_version_number, out.minor_version_number);
  Put(out.ip_addr, f.ip);
  Put(out.subnet_mask, f.netmask);
  Put(out.default_gateway, f.gateway);
  Put(out.current_mac_addr, f.mac);
  Put(out.permanent_mac_addr, f.permanentMac);
  out.ip_unicast_address.valid = f.ip.empty() ? 0 : 1;
  PutIpv4(out.ip_unicast_address.Address, f.ip);
  out.ip_unicast_address.PrefixLength = static_cast<uint8_t>(PrefixLength(f.netmask));
  FillOffloadCaps(out.offload_tcp_ip_checksum, out.offload_tcp_large_send, out.task_offload);
  out.handle = f.handle;
  out.ip_gateway_address.valid = f.gateway.empty() ? 0 : 1;
  PutIpv4(out.ip_gateway_address.Address, f.gateway);
  out.mtu = rt.mtu.value_or(f.mtu);
  out.phy_link_speed_mbps = p.linkUp ? p.speedMbps : 0;
}

void FillVpd(const Adapter& a, HX_FW_MEDIA_VPD& out) {
  if (a.vpd.empty()) return;  // an adapter without VPD leaves the zeroed record as it is
  // The data runs on from the read area into the write area: the first bytes fill vpd_r, the next
  // go to vpd_w, and what fits in neither is dropped.
  const size_t r = std::min<size_t>(a.vpd.size(), sizeof out.vpd_r.data);
  std::memcpy(out.vpd_r.data, a.vpd.data(), r);
  if (a.vpd.size() > r)
    std::memcpy(out.vpd_w.data, a.vpd.data() + r, std::min(a.vpd.size() - r, sizeof out.vpd_w.data));
}

// Entries are numbered by L2 function across all ports, not per port. An offload function adds its
// addresses to the entry of the L2 function before it, index i - 1, so the order of the model's
// functions matters here as well.
void FillNicPartCfg(const Adapter& a, HX_NIC_PART_CFG& out) {
  size_t i = 0;
  // Packs the bytes with the first one highest: 02 00 00 00 00 0A becomes 0x02000000000A. An
  // eight-byte WWN fills the whole value, and unparsable text gives 0.
  auto mac64 = [](const std::string& hex) {
    std::vector<uint8_t> b;
    uint64_t v = 0;
    if (ParseHexBytes(hex, b))
      for (uint8_t x : b) v = v << 8 | x;
    return v;
  };
  for (const auto& p : a.ports)
    for (const auto& f : p.functions) {
      if (i >= 8) return;
      if (f.kind == FunctionKind::L2) {
        auto& c = out.func_cfg[i++];
        c.net_mac_addr = mac64(f.mac);
        c.max_bw = 100;
      } else if (i > 0) {
        auto& c = out.func_cfg[i - 1];
        if (f.kind == FunctionKind::Iscsi) c.iscsi_mac_addr = mac64(f.mac);
        if (f.kind == FunctionKind::Fcoe) {
          c.fcoe_mac_addr = mac64(f.mac);
          c.fcoe_port_wwn = mac64(f.wwpn);
          c.fcoe_node_wwn = mac64(f.wwnn);
        }
      }
    }
}

namespace {

// CRC-32 of IEEE 802.3 (reflected 0xEDB88320, initial and final complement).
uint32_t Crc32(const uint8_t* data, size_t n) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    crc ^= data[i];
    // Subtracting the low bit from zero gives a mask of all ones or all zeros, so the polynomial
    // is applied only when the bit shifted out is 1.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

}  // namespace

std::vector<uint8_t> DefaultBootBlock(bool iscsi) {
  const size_t size = iscsi ? 2048 : 1024;
  std::vector<uint8_t> b(size, 0);
  const uint16_t signature = iscsi ? 0x4953 : 0x4346;  // "SI" / "FC" as little-endian text
  const uint16_t version = iscsi ? 512 : 1;
  std::memcpy(&b[0], &signature, 2);
  std::memcpy(&b[2], &version, 2);
  // Stops before the last word, which is kept for the CRC. On a little-endian host the first iSCSI
  // word is 53 49 00 02 and becomes 02 00 49 53.
  for (size_t w = 0; w + 4 < size; w += 4) std::reverse(b.begin() + w, b.begin() + w + 4);
  // Must come after the reversal, because the checksum covers the bytes as they are moved. The CRC
  // word itself is not reversed.
  const uint32_t crc = Crc32(b.data(), size - 4);
  std::memcpy(&b[size - 4], &crc, 4);
  return b;
}

std::vector<uint8_t> BuildBiosImage(const Host& h) {
  std::vector<uint8_t> mem(kBiosSize, 0);
  constexpr uint32_t kTable = 0xF1000;
  // Structure table: BIOS (type 0), system (type 1), end of table (type 127).
  std::vector<uint8_t> t;
  // Each string ends with a zero and one more zero ends the set. Structures refer to their strings
  // by position, counted from 1, so the order of the list must match the numbers in the structure
  // before it.
  auto strings = [&t](std::initializer_list<std::string> list) {
    for (const auto& s : list) {
      t.insert(t.end(), s.begin(), s.end());
      t.push_back(0);
    }
    t.push_back(0);
  };
  // The second byte is the structure's length, 0x18 or 24, and must equal the size of this array.
  // The 1 and 2 name the vendor and version strings that follow.
  const uint8_t bios[] = {0, 0x18, 0, 0, 1, 2, 0, 0xE0, 0, 0x0F, 0, 0, 0, 0, 0, 0,
                          0, 0, 0, 0, 0, 0, 0, 0};
  t.insert(t.end(), bios, bios + sizeof bios);
  // Defaults replace empty texts because an empty string would add only a zero byte, which a
  // reader takes for the end of the set.
  strings({h.biosVendor.empty() ? "Simulated BIOS" : h.biosVendor,
           h.biosVersion.empty() ? "1.0" : h.biosVersion});
  std::vector<uint8_t> sys = {1, 0x1B, 1, 0, 1, 2, 3, 4};
  // An identifier of another length is replaced by 16 zero bytes, so that the structure keeps its
  // declared length: 8 + 16 + 3 = 27, or 0x1B.
  std::vector<uint8_t> uuid = h.sysUuid.size() == 16 ? h.sysUuid : std::vector<uint8_t>(16, 0);
  sys.insert(sys.end(), uuid.begin(), uuid.end());
  sys.insert(sys.end(), {6, 0, 0});  // wake-up type, SKU and family strings absent
  t.insert(t.end(), sys.begin(), sys.end());
  strings({h.sysManufacturer.empty() ? "-" : h.sysManufacturer,
           h.sysProduct.empty() ? "-" : h.sysProduct, h.sysVersion.empty() ? "-" : h.sysVersion,
           h.sysSerial.empty() ? "-" : h.sysSerial});
  // The end structure has no strings, so two zero bytes follow its four-byte header.
  t.insert(t.end(), {127, 4, 2, 0, 0, 0});
  // The table's address 0xF1000 is offset 0x11000 in the image. At most 0x1000 bytes are copied.
  std::memcpy(mem.data() + (kTable - kBiosBase), t.data(), std::min(t.size(), size_t{0x1000}));
  // 2.7 entry point, cut where BIOS memory ends.
  uint8_t e[31] = {};
  std::memcpy(e, "_SM_", 4);
  e[5] = 0x1F;
  e[6] = 2;
  e[7] = 7;
  std::memcpy(e + 0x10, "_DMI_", 5);
  const uint16_t len = static_cast<uint16_t>(t.size());
  std::memcpy(e + 0x16, &len, 2);
  std::memcpy(e + 0x18, &kTable, 4);
  // Must match the number of structures appended above.
  const uint16_t count = 3;
  std::memcpy(e + 0x1C, &count, 2);
  e[0x1E] = 0x27;
  // The inner checksum makes bytes 0x10 to 0x1E sum to 0 modulo 256; a sum of 0x30 gives 0xD0. It
  // has to be stored first, since the outer checksum covers all 31 bytes, this one included.
  uint8_t sum = 0;
  for (int i = 0x10; i < 0x1F; ++i) sum = static_cast<uint8_t>(sum + e[i]);
  e[0x15] = static_cast<uint8_t>(-sum);
  sum = 0;
  for (int i = 0; i < 0x1F; ++i) sum = static_cast<uint8_t>(sum + e[i]);
  e[4] = static_cast<uint8_t>(-sum);
  const uint32_t at = h.smbiosEntry - kBiosBase;
  // An entry point at 0xFFFF0 is offset 0x1FFF0, which leaves room for 16 of its 31 bytes; only
  // those are copied.
  std::memcpy(mem.data() + at, e, std::min<size_t>(sizeof e, mem.size() - at));
  return mem;
}

}  // namespace hxsim
