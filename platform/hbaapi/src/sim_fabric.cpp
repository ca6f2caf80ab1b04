#include "platform/hbaapi/src/sim_fabric.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>

#include "platform/hbaapi/src/fabric_file.h"
#include "platform/hxapi/src/file_util.h"
#include "platform/hxapi/src/host_model.h"

namespace hbasim {
namespace {

// Hex digits only, upper case: MACs and WWNs compare in this form whatever their separators.
std::string Digits(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (std::isxdigit(static_cast<unsigned char>(c))) out += static_cast<char>(std::toupper(c));
  }
  return out;
}

std::string FieldValue(const std::vector<hxsim::FieldSet>& sets, const std::string& field) {
  std::string value;
  for (const auto& s : sets) {
    if (s.field == field) value = s.value;  // later sets win, as in the library
  }
  return value;
}

std::string HexText(uint32_t value) {
  static const char* digits = "0123456789ABCDEF";
  std::string out = "0x";
  for (int shift = 4; shift >= 0; shift -= 4) out += digits[(value >> shift) & 0xF];
  return out;
}

// The fabric file of the simulated root, when gen-root wrote it from HOST_XML as it stands.
std::optional<Fabric> FromRoot(const char* hostXml) {
  const char* root = std::getenv("QVU_SYSROOT");
  if (!root || !*root || !hxsim::RootMadeFrom(root, hostXml)) return std::nullopt;
  const int fd = open((std::string(root) + "/" + kFabricFile).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[8192];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) text.append(buffer, static_cast<size_t>(n));
  close(fd);
  if (n < 0) return std::nullopt;
  return ParseFabricFile(text);
}

}  // namespace

bool ParseWwn(const std::string& text, uint8_t out[8]) {
  std::string digits;
  for (char c : text) {
    if (c == ':' || c == '-') continue;
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    digits += c;
  }
  if (digits.size() == 18 && (digits.compare(0, 2, "0x") == 0 || digits.compare(0, 2, "0X") == 0))
    digits.erase(0, 2);
  if (digits.size() != 16) return false;
  for (int i = 0; i < 8; ++i) {
    out[i] = static_cast<uint8_t>(std::strtoul(digits.substr(2 * i, 2).c_str(), nullptr, 16));
  }
  return true;
}

std::vector<SimHba> LoadFabricFrom(const std::string& hostXml, std::vector<SimFault>* faults) {
  hxsim::Host host;
  try {
    host = hxsim::ParseHostXml(hostXml);
  } catch (const std::exception&) {
    if (faults) faults->clear();
    return {};  // the wrapper then sees no adapters, as on a host without FCoE functions
  }
  return FabricOf(host, faults);
}

std::vector<SimHba> FabricOf(const hxsim::Host& host, std::vector<SimFault>* faults) {
  std::vector<SimHba> hbas;
  if (faults) {
    faults->clear();
    for (const auto& f : host.scriptHbaFaults) {
      SimFault fault;
      fault.call = f.call;
      fault.anyTarget = f.target.empty() || !ParseWwn(f.target, fault.target);
      fault.lun = f.lun;
      fault.times = f.times, fault.status = f.status, fault.senseKey = f.senseKey, fault.ms = f.ms;
      fault.missing = f.missing;
      faults->push_back(fault);
    }
  }

  // Disks are named in target order over every initiator that has a SCSI host, as the generated
  // file-system view names them, so both views agree.
  std::vector<std::string> initiators;
  for (const auto& a : host.adapters)
    for (const auto& p : a.ports)
      for (const auto& f : p.functions)
        if (f.kind != hxsim::FunctionKind::L2 && !f.scsiHost.empty())
          initiators.push_back(Digits(f.kind == hxsim::FunctionKind::Fcoe ? f.wwpn : f.mac));
  char nextDisk = 'b';
  std::vector<std::vector<std::string>> disks(host.targets.size());
  for (size_t t = 0; t < host.targets.size(); ++t) {
    const std::string via = Digits(host.targets[t].via);
    bool seen = false;
    for (const auto& i : initiators) seen = seen || i == via;
    if (!seen) continue;
    for (size_t l = 0; l < host.targets[t].luns.size(); ++l)
      disks[t].push_back(std::string("/dev/sd") + nextDisk++);
  }

  // One HBA per FC host, as the host's fc_host class presents them: each FCoE function is an FC
  // host of its own, so an adapter-wide call never reaches past the port it was opened for.
  uint32_t domain = 1;
  for (const auto& a : host.adapters) {
    uint32_t fcoePorts = 0;  // of this adapter, for the fallback port id
    for (const auto& p : a.ports) {
      for (const auto& f : p.functions) {
        if (f.kind != hxsim::FunctionKind::Fcoe) continue;
        SimPort port;
        if (!ParseWwn(f.wwpn, port.portWwn) || !ParseWwn(f.wwnn, port.nodeWwn)) continue;
        SimHba hba;
        hba.name = "qvusim-" + a.id + "-" + (f.scsiHost.empty() ? "p" + std::to_string(p.number) : f.scsiHost);
        hba.manufacturer = a.manufacturer;
        hba.serial = a.serial;
        hba.model = a.model;
        hba.description = a.description.empty() ? a.title : a.description;
        hba.hardwareVersion = HexText(a.revision);
        hba.firmwareVersion = FieldValue(a.sets, "fcoe_boot");
        hba.optionRomVersion = hba.firmwareVersion;
        hba.driverName = f.driver.empty() ? "vyx2fc" : f.driver;
        hba.driverVersion = f.driverVersion;
        // The port id the generated file-system view gives the port's FC host.
        port.fcId = f.scsiHost.rfind("host", 0) == 0
                        ? hxsim::FcInitiatorPortId(static_cast<uint32_t>(std::strtoul(f.scsiHost.c_str() + 4, nullptr, 10)))
                        : (domain << 16) | ((fcoePorts + 1) << 8) | 1;
        port.online = p.linkUp;
        port.speedMbps = p.speedMbps;
        port.scsiHost = f.scsiHost;
        port.symbolicName = f.symbolicName;
        uint32_t scsiTarget = 0;
        for (size_t t = 0; t < host.targets.size(); ++t) {
          const hxsim::Target& target = host.targets[t];
          if (target.kind != "fc" || Digits(target.via) != Digits(f.wwpn)) continue;
          SimTarget st;
          if (!ParseWwn(target.name, st.portWwn)) continue;
          if (!ParseWwn(target.nodeName.empty() ? target.name : target.nodeName, st.nodeWwn))
            std::memcpy(st.nodeWwn, st.portWwn, 8);
          st.fcId = target.fcId ? target.fcId : hxsim::FcTargetPortId(scsiTarget);
          st.scsi = target.scsi;
          st.scsiTarget = scsiTarget++;
          for (size_t l = 0; l < target.luns.size(); ++l) {
            const hxsim::Lun& lun = target.luns[l];
            st.luns.push_back(SimLun{lun.number, lun.vendor, lun.product, lun.revision, lun.blocks,
                                     lun.blockSize, l < disks[t].size() ? disks[t][l] : "",
                                     static_cast<uint8_t>(lun.qualifier),
                                     static_cast<uint8_t>(lun.type), lun.serial});
          }
          port.targets.push_back(std::move(st));
        }
        hba.ports.push_back(std::move(port));
        hbas.push_back(std::move(hba));
        ++fcoePorts;
      }
    }
    if (fcoePorts) ++domain;
  }
  return hbas;
}

std::vector<SimHba> LoadFabric(std::vector<SimFault>* faults) {
  const char* path = std::getenv("QVU_SIM_HOST");
  if (!path || !*path) return {};
  if (auto fabric = FromRoot(path)) {
    if (faults) *faults = std::move(fabric->faults);
    return std::move(fabric->hbas);
  }
  // The wrapper registers the library and then loads it: both want the same host, so a parse is
  // kept while the file is the same one (path, inode, size, modification time).
  struct Parsed {
    std::string path;
    struct stat st {};
    std::vector<SimHba> hbas;
    std::vector<SimFault> faults;
  };
  static std::mutex mu;
  static Parsed last;
  struct stat st {};
  if (stat(path, &st) != 0) return LoadFabricFrom(path, faults);
  std::lock_guard<std::mutex> lock(mu);
  const bool same = last.path == path && last.st.st_dev == st.st_dev && last.st.st_ino == st.st_ino &&
                    last.st.st_size == st.st_size && last.st.st_mtim.tv_sec == st.st_mtim.tv_sec &&
                    last.st.st_mtim.tv_nsec == st.st_mtim.tv_nsec;
  if (!same) {
    last.faults.clear();
    last.hbas = LoadFabricFrom(path, &last.faults);
    last.path = path;
    last.st = st;
  }
  if (faults) *faults = last.faults;
  return last.hbas;
}

}  // namespace hbasim
