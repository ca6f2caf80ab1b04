// Generates the file-system view of a simulated host from its host.xml: the PCI device tree,
// the network, iSCSI, FC and SCSI classes, the PCI slots, /proc/mounts and the kernel modules'
// files, on top of a copy of the host's static files (sim/hosts/NAME/root).
#include "sim/tool/gen_root.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "platform/hbaapi/src/fabric_file.h"
#include "platform/hxapi/src/fc_sysfs.h"
#include "platform/hxapi/src/file_util.h"
#include "platform/hxapi/src/host_model.h"
#include "sim/standin/module_table.h"
#include "sim/iscsi/sim_iscsi.h"
#include "platform/hxapi/src/text_parse.h"
#include "src/common/sysroot/qvu_sysroot.h"

namespace fs = std::filesystem;

namespace hxsim {
namespace {

std::string Hex(uint32_t v, int width) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*x", width, v);
  return buf;
}

void Link(const fs::path& root, const std::string& at, const std::string& target) { LinkRelative(root, at, target); }

std::string PciAddress(const Adapter& a, uint32_t fn) {
  return Hex(a.domain, 4) + ":" + Hex(a.bus, 2) + ":" + Hex(a.device, 2) + "." + Hex(fn, 1);
}

// "sys/devices/pci0000:00[/bridge]/0000:05:00.1"
std::string DeviceDir(const Adapter& a, uint32_t fn) {
  std::string d = "sys/devices/pci" + Hex(a.domain, 4) + ":00";
  if (!a.bridge.empty()) d += "/" + a.bridge;
  return d + "/" + PciAddress(a, fn);
}

uint32_t HostNumber(const std::string& scsiHost) {
  uint64_t n = 0;
  if (scsiHost.rfind("host", 0) != 0 || !ParseNumber(scsiHost.substr(4), n))
    throw std::runtime_error("SCSI host names are hostN, not '" + scsiHost + "'");
  return static_cast<uint32_t>(n);
}

struct Gen {
  const Host& host;
  fs::path root;
  std::map<std::string, std::string> hostDirs;  // initiator id (WWPN or MAC) -> host dir
  std::map<std::string, uint32_t> hostNumbers;
  std::map<std::string, uint32_t> remoteIndex;  // initiator id -> remote ports named so far
  struct Fcf {
    std::string via, wwpn, wwnn;
  };
  std::vector<Fcf> fcfs;

  void Put(const std::string& rel, const std::string& text) { PutText(root, rel, text); }

  void PciFunction(const Adapter& a, const Function& f) {
    const std::string dir = DeviceDir(a, f.pciFunction);
    Put(dir + "/vendor", "0x" + Hex(a.vendorId, 4) + "\n");
    Put(dir + "/device", "0x" + Hex(a.deviceId, 4) + "\n");
    Put(dir + "/subsystem_vendor", "0x" + Hex(a.subsystemVendorId, 4) + "\n");
    Put(dir + "/subsystem_device", "0x" + Hex(a.subsystemId, 4) + "\n");
    Put(dir + "/class", "0x020000\n");
    Put(dir + "/revision", "0x" + Hex(a.revision, 2) + "\n");
    Link(root, "sys/bus/pci/devices/" + PciAddress(a, f.pciFunction), dir);
  }

  void NetDevice(const Adapter& a, const Port& p, const Function& f) {
    if (f.interface.empty()) return;
    const std::string dir = DeviceDir(a, f.pciFunction) + "/net/" + f.interface;
    Put(dir + "/address", ToLower(ColonPairs(f.mac)) + "\n");
    Put(dir + "/mtu", std::to_string(f.mtu) + "\n");
    Put(dir + "/operstate", std::string(p.linkUp ? "up" : "down") + "\n");
    Put(dir + "/speed", std::to_string(p.linkUp ? p.speedMbps : 0) + "\n");
    Link(root, "sys/class/net/" + f.interface, dir);
  }

  std::string ScsiHost(const Adapter& a, const Function& f) {
    const std::string dir = DeviceDir(a, f.pciFunction) + "/" + f.scsiHost;
    Put(dir + "/scsi_host/" + f.scsiHost + "/proc_name", f.driver + "\n");
    Link(root, "sys/class/scsi_host/" + f.scsiHost, dir + "/scsi_host/" + f.scsiHost);
    return dir;
  }

  void IscsiHost(const Adapter& a, const Port&, const Function& f, const Function& l2) {
    if (f.scsiHost.empty()) return;
    const std::string dir = ScsiHost(a, f);
    const std::string ih = dir + "/iscsi_host/" + f.scsiHost;
    Put(ih + "/netdev", (l2.interface.empty() ? "" : l2.interface) + "\n");
    Put(ih + "/hwaddress", ToLower(ColonPairs(f.mac)) + "\n");
    Put(ih + "/ipaddress", (f.ip.empty() ? "0.0.0.0" : f.ip) + "\n");
    Put(ih + "/initiatorname", host.initiatorName + "\n");
    Link(root, "sys/class/iscsi_host/" + f.scsiHost, ih);
    hostDirs[f.mac] = dir;
    hostNumbers[f.mac] = HostNumber(f.scsiHost);
  }

  void FcHost(const Adapter& a, const Port& p, const Function& f) {
    if (f.scsiHost.empty()) return;
    const std::string dir = ScsiHost(a, f);
    const std::string fh = dir + "/fc_host/" + f.scsiHost;
    const uint32_t number = HostNumber(f.scsiHost);
    FcHostView view{f.wwpn, f.wwnn, f.symbolicName.empty() ? f.driver + " v" + f.driverVersion : f.symbolicName,
                    p.linkUp, p.speedMbps, number};
    WriteFcHostAttributes(root, fh, view);
    Put(fh + "/port_type", "NPort (fabric via point-to-point)\n");
    // Only a physical host counts NPIV ports and takes the control files.
    Put(fh + "/max_npiv_vports", "64\n");
    Put(fh + "/npiv_vports_inuse", std::to_string(f.npiv.size()) + "\n");
    // Write-only in the kernel; the model writes them directly and the simulated library answers
    // what was written (ApplyVportRequests).
    Put(fh + "/vport_create", "");
    Put(fh + "/vport_delete", "");
    fs::permissions(root / (fh + "/vport_create"), fs::perms::owner_write);
    fs::permissions(root / (fh + "/vport_delete"), fs::perms::owner_write);
    Link(root, fh + "/device", dir);
    Link(root, "sys/class/fc_host/" + f.scsiHost, fh);
    hostDirs[f.wwpn] = dir;
    hostNumbers[f.wwpn] = number;
    for (size_t i = 0; i < f.npiv.size(); ++i) {
      const Function::Npiv& v = f.npiv[i];
      FcHostView npiv{v.wwpn, v.wwnn, "", p.linkUp, p.speedMbps, HostNumber(v.scsiHost)};
      hostDirs[v.wwpn] = WriteNpivHost(root, dir, number, i, f.driver, npiv);
      hostNumbers[v.wwpn] = npiv.number;
    }
    if (!f.fcfWwpn.empty()) fcfs.push_back({f.wwpn, f.fcfWwpn, f.fcfWwnn});
  }

  // A remote port behind the initiator `via`, named in its order among that initiator's.
  std::string RemotePort(const std::string& via, const std::string& wwpn, const std::string& wwnn,
                         const std::string& roles, uint32_t portId, const std::string& scsiTargetId) {
    const uint32_t h = hostNumbers[via];
    const uint32_t index = remoteIndex[via]++;
    const std::string rport = "rport-" + std::to_string(h) + ":0-" + std::to_string(index);
    const std::string parent = hostDirs[via] + "/" + rport;
    const std::string rp = parent + "/fc_remote_ports/" + rport;
    Put(rp + "/port_name", "0x" + wwpn + "\n");
    Put(rp + "/node_name", "0x" + wwnn + "\n");
    Put(rp + "/roles", roles + "\n");
    Put(rp + "/port_state", "Online\n");
    Put(rp + "/port_id", "0x" + Hex(portId, 6) + "\n");
    Put(rp + "/scsi_target_id", scsiTargetId + "\n");
    Link(root, rp + "/device", parent);
    Link(root, "sys/class/fc_remote_ports/" + rport, rp);
    return parent;
  }

  // The FC targets, then each fabric's FCF after them.
  void Targets() {
    std::map<std::string, uint32_t> targetIndex;
    for (const auto& t : host.targets) {
      if (t.kind != "fc") continue;  // iSCSI LUNs appear with their sessions
      const std::string via = NormalizeWwn(t.via);
      if (hostDirs.find(via) == hostDirs.end()) continue;  // the initiator has no SCSI host in this view
      const uint32_t ti = targetIndex[via]++;
      const std::string parent = RemotePort(via, NormalizeWwn(t.name),
                                            NormalizeWwn(t.nodeName.empty() ? t.name : t.nodeName), "FCP Target",
                                            FcTargetPortId(ti), std::to_string(ti));
      for (const auto& lun : t.luns) simiscsi::CreateScsiDevice(root, parent, hostNumbers[via], 0, ti, lun);
    }
    for (const auto& f : fcfs) RemotePort(f.via, f.wwpn, f.wwnn, "Directory Server", kFcfPortId, "-1");
  }

  // Node records of the host's iSCSI targets, then the sessions that run at start, logged in by
  // the iscsiadm stand-in's own code. A target with a session was found by send-targets discovery
  // (by iSNS when a server announces it); one without by a static entry.
  void IscsiNodes() {
    const simiscsi::Layout layout = simiscsi::LayoutOf(root);
    // Copied records keep the source tree's mode; open-iscsi keeps every record private.
    for (const fs::path& dir : {layout.ifaces, layout.nodes, layout.sendTargets}) {
      std::error_code ec;
      for (const auto& e : fs::recursive_directory_iterator(dir, ec))
        if (e.is_regular_file() && !e.is_symlink())
          fs::permissions(e.path(), fs::perms::owner_read | fs::perms::owner_write);
    }
    std::vector<simiscsi::Node> start;
    for (const auto& t : host.targets) {
      if (t.kind != "iscsi" || t.startup.empty()) continue;
      simiscsi::Portal portal;
      if (!simiscsi::ParsePortal(t.portal, portal)) throw std::runtime_error("bad portal " + t.portal);
      simiscsi::Record iface;
      if (!simiscsi::ReadRecord(layout.ifaces / t.iface, iface))
        throw std::runtime_error("target " + t.name + " names the missing iface " + t.iface);
      const std::string type = !t.isnsServer.empty() ? "isns" : t.sessionAtStart ? "send_targets" : "static";
      simiscsi::Record node = simiscsi::NewNodeRecord(t.name, portal, iface, type);
      node.Set("node.startup", t.startup);
      if (type == "send_targets") {
        node.Set("node.discovery_address", portal.address);
        node.Set("node.discovery_port", std::to_string(portal.port));
        simiscsi::RecordSendTargets(layout, portal, t.name, portal, t.iface);
      }
      const fs::path path = simiscsi::NodePath(layout, t.name, portal, t.iface);
      simiscsi::WriteRecord(path, node);
      if (t.sessionAtStart) start.push_back({t.name, portal, t.iface, path, node});
    }
    for (const auto& n : start) {
      std::string error;
      if (simiscsi::Login(host, layout, n, error) != 0)
        throw std::runtime_error("the session to " + n.target + " does not start: " + error);
    }
  }

  void Run() {
    simiscsi::MakeNode(root / "dev/sda", true, simiscsi::kDiskMajor, 0);  // the system disk
    for (const auto& a : host.adapters) {
      for (const auto& p : a.ports) {
        const Function* l2 = nullptr;
        for (const auto& f : p.functions) {
          if (f.kind == FunctionKind::L2) {
            l2 = &f;
            PciFunction(a, f);
            NetDevice(a, p, f);
          } else if (f.kind == FunctionKind::Iscsi) {
            IscsiHost(a, p, f, *l2);
          } else {
            FcHost(a, p, f);
          }
        }
      }
      if (a.slot) {
        const std::string addr = Hex(a.domain, 4) + ":" + Hex(a.bus, 2) + ":" + Hex(a.device, 2);
        Put("sys/bus/pci/slots/" + std::to_string(a.slot) + "/address", addr + "\n");
      }
    }
    Targets();
    fs::create_directories(root / "sys/class/iscsi_host");
    fs::create_directories(root / "sys/class/iscsi_session");
    fs::create_directories(root / "sys/class/iscsi_connection");
    IscsiNodes();
    fs::create_directories(root / "sys/class/fc_host");
    fs::create_directories(root / "sys/class/iscsi_session");
    fs::create_directories(root / "sys/class/iscsi_connection");
    Put("proc/mounts",
        "rootfs / rootfs rw 0 0\n"
        "sysfs /sys sysfs rw,nosuid,nodev,noexec,relatime 0 0\n"
        "proc /proc proc rw,nosuid,nodev,noexec,relatime 0 0\n"
        "devtmpfs /dev devtmpfs rw,nosuid,size=8140768k,nr_inodes=2035192,mode=755 0 0\n"
        "/dev/sda1 / ext4 rw,relatime,data=ordered 0 0\n");
    if (!fs::exists(root / "etc/iscsi/initiatorname.iscsi") && !host.initiatorName.empty())
      Put("etc/iscsi/initiatorname.iscsi", "InitiatorName=" + host.initiatorName + "\n");
    if (!fs::exists(root / "etc/hostname")) Put("etc/hostname", host.hostname + "\n");
    // The module tools' stand-ins answer from these instead of reading host.xml at every start.
    for (const auto& [name, fields] : standin::ModulesOf(host))
      Put(standin::ModuleFile(name).substr(1), standin::ModuleFileText(fields));
    // Likewise the HBA vendor library, loaded into every command that looks at FC ports.
    hbasim::Fabric fabric;
    fabric.hbas = hbasim::FabricOf(host, &fabric.faults);
    Put(hbasim::kFabricFile, hbasim::FabricFileText(fabric));
  }
};

}  // namespace

void GenerateRoot(const std::string& hostXml, const std::string& outDir) {
  const Host host = ParseHostXml(hostXml);
  const fs::path out(outDir);
  // A simulated run refuses a root in the source tree (qvu::RootFault): none is made there.
  if (const std::string tree = qvu::SourceTreeHolding(fs::absolute(out).string()); !tree.empty())
    throw std::runtime_error(outDir + " lies in the source tree at " + tree +
                             ", where a simulated run writes nothing: make the root outside it");
  // Only ever replace a tree this tool made.
  if (fs::exists(out)) {
    if (!fs::is_directory(out) || (!fs::is_empty(out) && !fs::exists(out / kRootMarker)))
      throw std::runtime_error(outDir + " exists and was not made by hxsim gen-root");
    fs::remove_all(out);
  }
  fs::create_directories(out);
  const fs::path staticRoot = fs::path(host.baseDir) / "root";
  if (fs::is_directory(staticRoot))
    fs::copy(staticRoot, out, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  Gen gen{host, out, {}, {}, {}, {}};
  gen.Run();
  PutText(out, kRootMarker, "generated from " + hostXml + "\n");
}

}  // namespace hxsim
