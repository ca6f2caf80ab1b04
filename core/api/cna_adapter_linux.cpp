// Linux half of the adapter base: PCI identity from sysfs, slot map, driver version.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <system_error>

#include "core/api/cna_adapter.h"
#include "core/api/missing_program_value.h"
#include "core/api/qvu_exception.h"
#include "src/common/sysroot/host_file.h"
#include "core/api/qvu_convert.h"
#include "core/api/qvu_process.h"
#include "src/common/sysroot/qvu_sysroot.h"
#include "core/api/sysfs_paths.h"

namespace fs = std::filesystem;

std::map<std::string, uint32_t> pcibusslot_map;

namespace {

// An unreadable file and an empty first line both give an empty string. The cut to 512 bytes comes
// before the check for a trailing carriage return.
std::string ReadFirstLine(const std::string& path) {
  std::string line;
  if (!qvu::ReadHostFirstLine(path, line)) return {};
  if (line.size() > 512) line.resize(512);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// On failure the value is left untouched, so a caller that ignores the result keeps what it had
// before. Only the low 16 bits of the number are kept.
bool ReadHex16(const std::string& path, uint16_t& value) {
  std::string line;
  if (!qvu::ReadHostFirstLine(path, line)) return false;
  value = static_cast<uint16_t>(QVU_GetULongValue(line.c_str(), 16));
  return true;
}

// PCI addresses are written in hex, while GetPCIFunction reads its text with base 10; bus "0a"
// therefore becomes "10".
std::string HexToDecimalText(const std::string& hex) {
  return QVU_NumerictoString(QVU_GetULongValue(hex.c_str(), 16), false);
}

std::string ReadClassHostPath(const std::string& hostClass, const std::string& hostName) {
  // The class entry links to the host below its PCI function, under whichever PCI root.
  const std::string viaClass = qvu::ResolveSysLink("/sys/class/" + hostClass + "/" + hostName);
  // This rfind with position 0 is a prefix test. A link that does not lead below /sys/devices
  // falls back to a search for the host.
  if (viaClass.rfind("/sys/devices/", 0) == 0) return viaClass;
  return qvu::FindSysDevice(hostClass, hostName);
}

// Texts read at most once per discovery round (each adapter asks more than once); outside a round
// every call reads again.
template <typename Key>
class ReadOncePerRound {
 public:
  template <typename Read>
  std::string Get(const Key& key, Read read) {
    const unsigned round = DiscoveryRound();
    if (round == 0) return read();
    // The lock is held while read() runs, so threads asking for the same key wait and share one
    // reading. For that reason read() must not call Get on the same object.
    std::lock_guard<std::mutex> hold(lock_);
    // The first question of a new round drops everything remembered from the one before.
    if (round_ != round) {
      values_.clear();
      round_ = round;
    }
    const auto known = values_.find(key);
    if (known != values_.end()) return known->second;
    // An empty answer is remembered too, so a failed lookup is not tried again before the next
    // round.
    return values_.emplace(key, read()).first->second;
  }

 private:
  std::mutex lock_;
  unsigned round_ = 0;
  std::map<Key, std::string> values_;
};

ReadOncePerRound<std::pair<std::string, std::string>> hostPaths;

}  // namespace

std::string FindClassHostPath(const std::string& hostClass, const std::string& hostName) {
  // Resolving the link reads every component of both paths.
  return hostPaths.Get({hostClass, hostName}, [&] { return ReadClassHostPath(hostClass, hostName); });
}

std::string FindISCSIHostPath(const std::string& hostName) {
  // The name becomes part of a sysfs path, so one with a slash could lead out of the class
  // directory.
  if (hostName.empty() || hostName.find('/') != std::string::npos) return {};
  return FindClassHostPath("iscsi_host", hostName);
}

int CNAAdapter::InitPCIDetails(unsigned int) {
  // The slot map has to be filled before the lookup further down.
  GetPCIBusSlotMap();
  const std::string path = FindISCSIHostPath(m_iscsiHostName);
  if (path.empty()) return QVU_ERR_GENERIC;
  {
    std::string netdev;
    // An iSCSI host without a network device is not one of ours.
    if (!qvu::ReadHostFirstLine(qvu::SysPath(path + "/netdev"), netdev)) return QVU_ERR_GENERIC;
  }
  const size_t hostPos = path.find("/host");
  if (hostPos == std::string::npos) return QVU_ERR_GENERIC;
  // For /sys/devices/pci0000:00/0000:05:00.4/host7 the directory ends before /host7, and the
  // address is its last part, 0000:05:00.4.
  const std::string directory = path.substr(0, hostPos);
  const std::string address = directory.substr(directory.find_last_of("/\\") + 1);

  const size_t colon = address.find(':');
  if (colon == std::string::npos) return QVU_ERR_GENERIC;
  // Without the domain the example leaves 05:00.4, from which come bus 5, device 0 and function 4.
  const std::string afterDomain = address.substr(colon + 1);
  const size_t lastColon = afterDomain.rfind(':');
  const size_t dot = afterDomain.find('.');
  // The dot must follow the last colon; otherwise the length computed for the device part below
  // would wrap around.
  if (lastColon == std::string::npos || dot == std::string::npos || dot < lastColon) return QVU_ERR_GENERIC;
  m_bus = HexToDecimalText(afterDomain.substr(0, afterDomain.find(':')));
  m_device = HexToDecimalText(afterDomain.substr(lastColon + 1, dot - lastColon - 1));
  m_function = HexToDecimalText(afterDomain.substr(dot + 1));

  m_cnaType = 2;
  m_slot = 0;
  // The slot address files name no function, so the key is cut at the dot: 0000:05:00. Functions
  // of one card thus share a slot, and 0 stays when no slot matches.
  const std::string slotKey = address.substr(0, address.find('.'));
  const auto slot = pcibusslot_map.find(slotKey);
  if (slot != pcibusslot_map.end()) m_slot = slot->second;

  m_driverName = "vyx2i";
  m_driverVersion = GetDriverVersion(m_driverName);
  // A failed read of either ID does not fail the call; the member keeps its value, 0 in a new
  // object, and the support check in Init has to judge it.
  ReadHex16(qvu::SysPath(directory + "/subsystem_device"), m_subsystemDeviceId);
  ReadHex16(qvu::SysPath(directory + "/subsystem_vendor"), m_subsystemVendorId);
  return 0;
}

int GetPCIBusSlotMap() {
  // Every adapter of a discovery round asks; the slots are listed once per round.
  static std::atomic<unsigned> listedRound{0};
  const unsigned round = DiscoveryRound();
  // Round 0 means that no discovery has started, so the slots are then listed on every call.
  if (round != 0 && listedRound == round) return 0;
  std::error_code ec;
  fs::directory_iterator it(qvu::SysPath("/sys/bus/pci/slots/"), ec);
  // A host without this directory is no error, since adapters then keep slot 0. The round is not
  // marked as listed, so the next call looks again.
  if (ec) return 0;
  for (const auto& entry : it) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    if (entry.is_regular_file(ec)) continue;
    // Only leading digits count: "5-1" gives 5, and a name without them gives 0.
    const uint32_t slot = static_cast<uint32_t>(std::strtoul(name.c_str(), nullptr, 10));
    const std::string address = ReadFirstLine(qvu::SysPath("/sys/bus/pci/slots/" + name + "/address"));
    if (address.empty()) continue;  // an unreadable slot tells nothing
    // emplace leaves an existing address alone, so the first slot found for it stands.
    pcibusslot_map.emplace(address, slot);
  }
  listedRound = round;
  return 0;
}

namespace {

std::atomic<unsigned> discoveryRound{0};
ReadOncePerRound<std::string> driverVersions;

std::string ReadDriverVersion(const std::string& driverName) {
  const qvu::ProcessResult run = qvu::RunProgram({"modinfo", driverName});
  // This text is the one isMinimumVersionMeet recognises through IsUnknownWithout, which keeps a
  // missing tool apart from a module that reports no version.
  if (run.missing) return qvu::UnknownWithout("modinfo");
  for (const std::string& line : qvu::SplitLines(run.output)) {
    // The line that has "version" as a whole word; its second field is the version.
    bool wholeWord = false;
    for (size_t pos = line.find("version"); pos != std::string::npos;
         pos = line.find("version", pos + 1)) {
      // Letters, digits and the underscore continue a word. "srcversion:" is therefore passed
      // over, because a c stands before the match, while "version:" counts.
      const auto isWord = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
      const bool startOk = pos == 0 || !isWord(line[pos - 1]);
      // 7 is the length of "version"; a match at the very end of the line counts as a whole word.
      const bool endOk = pos + 7 >= line.size() || !isWord(line[pos + 7]);
      if (startOk && endOk) {
        wholeWord = true;
        break;
      }
    }
    if (!wholeWord) continue;
    std::vector<std::string> fields;
    size_t i = 0;
    while (i < line.size()) {
      while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
      const size_t start = i;
      while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
      if (i > start) fields.push_back(line.substr(start, i - start));
    }
    // A line such as "version: 2.1" splits into "version:" and "2.1", and the second is returned.
    // A matching line with a single field is passed over and the search goes on.
    if (fields.size() >= 2) return fields[1];
  }
  return {};
}

}  // namespace

// Moving the number on is enough to outdate the remembered texts and the slot listing, as each
// compares it with the round it was filled in.
void StartDiscoveryRound() { ++discoveryRound; }

unsigned DiscoveryRound() { return discoveryRound; }

std::string GetDriverVersion(const std::string& driverName) {
  // Within a round modinfo runs once per driver name, however many adapters share the driver.
  return driverVersions.Get(driverName, [&] { return ReadDriverVersion(driverName); });
}
