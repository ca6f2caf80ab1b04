/*
 * Builds three iSCSI boot blocks and one FCoE boot block from fixed settings and writes each to
 * its own file in the caller's directory. The settings are filled into the model's structures,
 * encoded to bytes by the model's encoders and then written out. The iSCSI blocks get their size
 * and version from a prepared block, while the FCoE block starts from plain zeros. A failed
 * encoding or write throws, and the files written before it stay. The directory must exist
 * already, as nothing here creates it.
 */
#include "sim/tool/boot_images.h"

#include <cstring>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "provider/model/parsers/boot_blocks.h"

namespace hxsim {
namespace {

// Replaces a file of the same name. A failed open leaves the stream in its failed state, so the
// one test after the write covers both steps.
void Write(const std::string& path, const std::vector<uint8_t>& wire) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(wire.data()), static_cast<std::streamsize>(wire.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

// The encoder learns the size and version only from `held`, so both must be in place before the
// call. The version goes low byte first into bytes 2 and 3: 256 gives 0x00, 0x01 and 512 gives
// 0x00, 0x02.
std::vector<uint8_t> IscsiImage(size_t size, uint16_t version, const ISCSI_BOOT_CFG_INFO& info) {
  std::vector<uint8_t> held(size, 0);
  held[2] = static_cast<uint8_t>(version);
  held[3] = static_cast<uint8_t>(version >> 8);
  std::vector<uint8_t> wire;
  if (hxmodel::EncodeIscsiBootBlock(info, held, wire) != 0) throw std::runtime_error("iSCSI boot image");
  return wire;
}

}  // namespace

void WriteDefaultBootImages(const std::string& dir) {
  ISCSI_BOOT_CFG_INFO v1;
  v1.Valid = 1;
  v1.BootToIscsiTarget = true;
  v1.TargetAsFirstHDD = true;
  v1.DHCPVendorID = "KestrunBoot";
  v1.LinkUpDelay = 5;
  v1.LUNBusyRetryCount = 3;
  v1.IPAddress = "192.168.50.31";
  v1.IPSubnetMask = "255.255.255.0";
  v1.IPGateway = "192.168.50.1";
  v1.IPDNS1 = "192.168.50.2";
  v1.IPDNS2 = "0.0.0.0";
  v1.InitiatorName = "iqn.1994-05.com.redhat:qvu-sim-01";
  v1.Targets[0].Enabled = true;
  v1.Targets[0].Address = "192.168.50.10";
  v1.Targets[0].TCPPort = 3260;
  v1.Targets[0].Name = "iqn.2001-05.com.example:storage.array1";
  Write(dir + "/kv2-1g.iscsi.boot", IscsiImage(1024, 256, v1));

  ISCSI_BOOT_CFG_INFO v2;
  v2.Valid = 1;
  v2.ChapAuthentication = true;
  v2.BootToIscsiTarget = true;
  v2.HBAMode = true;
  v2.UseTCPTimestamp = true;
  v2.TargetAsFirstHDD = true;
  v2.DHCPVendorID = "KestrunBoot10G";
  // 2 goes with the IPv6 texts below, as 0 goes with the IPv4 texts of v4. Mode, addresses and
  // mask have to change together.
  v2.IPMode = 2;
  v2.LinkUpDelay = 2;
  v2.IPAddress = "fd00:50::41";
  v2.IPSubnetMask = "ffff:ffff:ffff:ffff::";
  v2.IPGateway = "fd00:50::1";
  v2.IPDNS1 = "fd00:50::2";
  v2.IPDNS2 = "fd00:50::a:3";  // the second server's address ends in both of its last words
  v2.InitiatorName = "iqn.1994-05.com.redhat:qvu-sim-01";
  v2.ChapID = "qvu-boot";
  v2.ChapSecret = "sim-boot-chap-2";
  v2.Targets[0].Enabled = true;
  v2.Targets[0].Address = "fd00:50::10";
  v2.Targets[0].TCPPort = 3260;
  v2.Targets[0].Name = "iqn.2001-05.com.example:storage.array2";
  v2.Targets[0].ChapID = "qvu-boot";
  v2.Targets[0].ChapSecret = "sim-boot-chap-2";
  // The second target differs from the first in address, port, LUN, name and CHAP pair, so a
  // reader that mixes up the two entries gives a visibly wrong value.
  v2.Targets[1].Enabled = true;
  v2.Targets[1].Address = "fd00:50::11";
  v2.Targets[1].TCPPort = 3261;
  v2.Targets[1].LUN = 1;
  v2.Targets[1].Name = "iqn.2001-05.com.example:storage.array3";
  v2.Targets[1].ChapID = "qvu-boot-2";
  v2.Targets[1].ChapSecret = "sim-boot-chap-3";
  // The hardware address of the default host's host7, on the second port.
  v2.SecondaryDevice = "02:A7:C3:5A:31:15";
  v2.SecondaryUseIndependentTargetPortal = true;
  Write(dir + "/kv2-10g.iscsi.boot", IscsiImage(2048, 512, v2));

  // The second port's own block, in IPv4 mode: the port whose boot settings, addresses
  // included, a user can change.
  ISCSI_BOOT_CFG_INFO v4;
  v4.Valid = 1;
  v4.BootToIscsiTarget = true;
  v4.HBAMode = true;
  v4.TargetAsFirstHDD = true;
  v4.DHCPVendorID = "KestrunBoot10G";
  v4.IPMode = 0;
  v4.LinkUpDelay = 4;
  v4.LUNBusyRetryCount = 2;
  v4.IPAddress = "192.168.50.45";
  v4.IPSubnetMask = "255.255.255.0";
  v4.IPGateway = "192.168.50.1";
  v4.IPDNS1 = "192.168.50.2";
  v4.IPDNS2 = "0.0.0.0";
  v4.InitiatorName = "iqn.1994-05.com.redhat:qvu-sim-01";
  v4.Targets[0].Enabled = true;
  v4.Targets[0].Address = "192.168.50.10";
  v4.Targets[0].TCPPort = 3260;
  v4.Targets[0].Name = "iqn.2001-05.com.example:storage.array1";
  Write(dir + "/kv2-10g-2.iscsi.boot", IscsiImage(2048, 512, v4));

  FCOE_BOOT_CFG_INFO f;
  f.valid = 1;
  f.FIPVLANDiscovery = 1;
  f.BootToFCoETarget = 1;
  f.LinkUpDelay = 5;
  f.LUNBusyRetryCount = 3;
  f.FabricDiscoveryTimeout = 6;  // the writers take 0-8
  f.FIPPriority = 3;
  f.FIPVLAN = 1002;
  // These names are written most significant byte first and equal host6's node_name and port_name
  // in the simulated sysfs. The target is the port_name of rport-6:0-0 there. A change on one side
  // needs the same on the other.
  const uint8_t wwnn[8] = {0x10, 0x00, 0x02, 0xA7, 0xC3, 0x5A, 0x31, 0x12};
  const uint8_t wwpn[8] = {0x20, 0x00, 0x02, 0xA7, 0xC3, 0x5A, 0x31, 0x12};
  const uint8_t target[8] = {0x50, 0x2A, 0x7D, 0x20, 0x3B, 0xA0, 0x12, 0x34};
  std::memcpy(f.WWNN, wwnn, 8);
  std::memcpy(f.WWPN, wwpn, 8);
  f.SymbolicPortName = "vyx2fc v2.3.10 over eth4";
  f.Targets[0].Enabled = 1;
  std::memcpy(f.Targets[0].WWPN, target, 8);
  f.Targets[0].LUN = 1;  // the array's second LUN, as the FC host sees it
  // More boot targets: 1 to 3 enabled, 5 disabled but still naming its port; 4, 6 and 7 unused.
  for (int t : {1, 2, 3, 5}) {
    // The index is both the last byte of the name and the LUN: entry 5 gets 0x502a7d203ba05605 and
    // LUN 5, and is the one left disabled.
    const uint8_t port[8] = {0x50, 0x2A, 0x7D, 0x20, 0x3B, 0xA0, 0x56, static_cast<uint8_t>(t)};
    f.Targets[t].Enabled = t != 5;
    std::memcpy(f.Targets[t].WWPN, port, 8);
    f.Targets[t].LUN = static_cast<uint16_t>(t);
  }
  f.AuthenticationMode = 1;
  f.ChapID = "qvu-fcoe-boot";
  f.ChapSecret = "sim-fcoe-chap-1";
  f.ReversedChapID = "qvu-fcoe-target";
  f.ReversedChapSecret = "sim-fcoe-rchap-1";
  f.SecondaryDevice = "02:A7:C3:5A:31:16";  // the second port's FCoE function
  std::vector<uint8_t> wire;
  // The zero block sets the image's size of 1024 bytes. Unlike the iSCSI images, no version is put
  // into it beforehand.
  if (hxmodel::EncodeFcoeBootBlock(f, std::vector<uint8_t>(1024, 0), wire) != 0)
    throw std::runtime_error("FCoE boot image");
  Write(dir + "/kv2-10g.fcoe.boot", wire);
}

}  // namespace hxsim
