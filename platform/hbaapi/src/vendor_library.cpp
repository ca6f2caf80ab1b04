// The vendor library that the HBA API wrapper loads through hba.conf: it registers its entry
// points and answers them from the simulated host (QVU_SIM_HOST).
#include <ctime>  // hbaapi.h uses struct tm without including it

#include <hbaapi.h>
#include <vendorhbaapi.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "platform/hbaapi/src/sim_fabric.h"

namespace {

// Class of service bit of class 3 (bit n stands for class n).
constexpr HBA_COS kClass3 = 1u << 3;

// Guards the tables below. It is not recursive, so it must be free when ScriptedFault is called,
// which locks it itself.
std::mutex gMutex;
std::vector<hbasim::SimHba> gHbas;
std::vector<hbasim::SimFault> gFaults;
// Separates a fabric that was merely read at registration from one in service: until LoadLibrary
// sets this, no adapter can be listed or opened.
bool gLoaded = false;
// The wrapper registers the library and loads it right after: the load takes the fabric that the
// registration read instead of reading the host again.
bool gRegistered = false;
// Opens per adapter: every open gets the same handle, which stays valid until the last close.
std::vector<int> gOpen;

// N comes from the destination array itself. At most N - 1 bytes are copied over a zeroed field,
// so the text always ends in a zero: 70 characters going into a 64-byte field keep their first 63.
template <size_t N>
void CopyText(char (&dst)[N], const std::string& text) {
  std::memset(dst, 0, N);
  std::memcpy(dst, text.data(), std::min(text.size(), N - 1));
}

void CopyWwn(HBA_WWN& dst, const uint8_t* src) { std::memcpy(dst.wwn, src, 8); }

// Handles are adapter index + 1 while the adapter is open.
hbasim::SimHba* FromHandle(HBA_HANDLE handle) {
  // Handle 0 means "no adapter" and must be ruled out before the subtraction. A handle whose last
  // open was closed is refused as well. Call this with gMutex held, since the result points into
  // gHbas, which loading and freeing replace.
  if (!gLoaded || handle == 0 || handle > gHbas.size() || gOpen[handle - 1] == 0) return nullptr;
  return &gHbas[handle - 1];
}

// A speed between two steps reports the lower one: 1500 Mbps gives 1 Gbit/s. Below 1000 the speed
// is unknown.
HBA_PORTSPEED SpeedBits(uint32_t mbps) {
  if (mbps >= 10000) return HBA_PORTSPEED_10GBIT;
  if (mbps >= 2000) return HBA_PORTSPEED_2GBIT;
  if (mbps >= 1000) return HBA_PORTSPEED_1GBIT;
  return HBA_PORTSPEED_UNKNOWN;
}

void SetFc4(HBA_FC4TYPES& types, unsigned type) {
  // Byte 0 holds types 24-31, byte 3 types 0-7: the word reads most significant byte first.
  types.bits[3 - type / 8] |= static_cast<HBA_UINT8>(1u << (type % 8));
}

// Searches behind every port of the adapter. The calls that name a sending port must not use it,
// because it could find a target that port does not see.
const hbasim::SimTarget* FindTarget(const hbasim::SimHba& hba, const HBA_WWN& wwn) {
  for (const auto& port : hba.ports)
    for (const auto& target : port.targets)
      if (std::memcmp(target.portWwn, wwn.wwn, 8) == 0) return &target;
  return nullptr;
}

bool IsOwnPort(const hbasim::SimHba& hba, const HBA_WWN& wwn) {
  for (const auto& port : hba.ports)
    if (std::memcmp(port.portWwn, wwn.wwn, 8) == 0) return true;
  return false;
}

// The SCSI LUN's eight bytes as REPORT LUNS lists them (peripheral addressing below 256, flat
// addressing above), held in the 64-bit FCP LUN in memory order: byte 1 is a LUN below 256.
void LunBytes(uint32_t number, uint8_t bytes[8]) {
  std::memset(bytes, 0, 8);
  // LUN 300 is 0x12C: byte 0 becomes 0x40 | 0x01 = 0x41 and byte 1 becomes 0x2C. Six bits of byte
  // 0 and eight of byte 1 make 14 bits, so numbers above 16383 lose their upper part.
  bytes[0] = number < 256 ? 0 : static_cast<uint8_t>(0x40 | ((number >> 8) & 0x3F));
  bytes[1] = static_cast<uint8_t>(number & 0xFF);
}
HBA_UINT64 FcpLun(uint32_t number) {
  uint8_t bytes[8];
  LunBytes(number, bytes);
  HBA_UINT64 lun = 0;
  // The bytes are copied without any swap, so the integer's value depends on the machine: on a
  // little-endian one LUN 5 reads as 0x0500. Go through LunNumber to get the number back.
  std::memcpy(&lun, bytes, 8);
  return lun;
}
uint32_t LunNumber(HBA_UINT64 fcpLun) {
  uint8_t bytes[8];
  std::memcpy(bytes, &fcpLun, 8);
  // The mask drops the addressing bits, so both forms decode alike: 0x41 0x2C gives 0x100 | 0x2C =
  // 300. Bytes 2 to 7 are ignored.
  return (static_cast<uint32_t>(bytes[0] & 0x3F) << 8) | bytes[1];
}

// Writes the lowest `bytes` bytes of the value, most significant first: 1000 in four bytes is 00
// 00 03 E8. Higher bytes are dropped silently, so a caller with larger values has to limit them
// first.
void PutBig(uint8_t* p, uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i, value >>= 8) p[i] = static_cast<uint8_t>(value);
}

// Clears the whole buffer before copying, so the caller finds zeros after a short answer. A long
// answer is cut at the buffer's size, and a null buffer is skipped.
void CopyOut(void* dst, HBA_UINT32 size, const std::vector<uint8_t>& data) {
  if (!dst) return;
  std::memset(dst, 0, size);
  std::memcpy(dst, data.data(), std::min<size_t>(size, data.size()));
}

// Fixed-format sense data with `key` (and the additional sense code).
void Sense(void* sense, HBA_UINT32 senseSize, uint8_t key, uint8_t code) {
  std::vector<uint8_t> data(18, 0);
  // Byte 7 counts the bytes that follow it, 18 - 8 = 10. The key sits in byte 2, so even a sense
  // buffer of four bytes receives it.
  data[0] = 0x70, data[2] = key, data[7] = 10, data[12] = code;
  CopyOut(sense, senseSize, data);
}

// ILLEGAL REQUEST, LOGICAL UNIT NOT SUPPORTED.
HBA_STATUS NoSuchLun(void* sense, HBA_UINT32 senseSize) {
  Sense(sense, senseSize, 0x05, 0x25);
  return HBA_STATUS_SCSI_CHECK_CONDITION;
}

// The scripted fault that applies to this command, if any: waits its delay (without holding the
// library's lock, so other commands go on) and answers its status, or HBA_STATUS_OK to go on.
HBA_STATUS ScriptedFault(const char* call, const HBA_WWN* wwn, int64_t lun, void* sense,
                         HBA_UINT32 senseSize) {
  // A copy, so that the delay and the answer need neither the lock nor an entry of gFaults, which
  // a new registration may replace meanwhile.
  hbasim::SimFault fault;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    // The first match in script order wins, and an entry whose count has run out lets a later one
    // take over. A null `wwn` matches only faults for any target, and a `lun` of -1 only faults
    // for any LUN.
    auto it = std::find_if(gFaults.begin(), gFaults.end(), [&](const hbasim::SimFault& f) {
      return f.call == call && f.times > 0 && !f.missing &&
             (f.anyTarget || (wwn && std::memcmp(f.target, wwn->wwn, 8) == 0)) &&
             (f.lun < 0 || f.lun == lun);
    });
    if (it == gFaults.end()) return HBA_STATUS_OK;
    // Counted down under the lock, so two threads cannot both take the last use. A fault with
    // times 2, ms 500 and status 0 slows two commands by half a second and then has no effect.
    --it->times;
    fault = *it;
  }
  if (fault.ms) std::this_thread::sleep_for(std::chrono::milliseconds(fault.ms));
  if (fault.senseKey) Sense(sense, senseSize, static_cast<uint8_t>(fault.senseKey), 0x29);
  return fault.status;
}

// Looks at the kind of call alone: a handler is there for all targets or for none, so the target
// and LUN of a `missing` entry play no part. gFaults must have been filled before.
bool HandlerMissing(const char* call) {
  for (const auto& f : gFaults)
    if (f.missing && f.call == call) return true;
  return false;
}

const hbasim::SimLun* FindLun(const hbasim::SimTarget& target, HBA_UINT64 fcpLun) {
  // Compares decoded numbers rather than raw LUN bytes, so either form of addressing finds the
  // LUN.
  for (const auto& lun : target.luns)
    if (lun.number == LunNumber(fcpLun)) return &lun;
  return nullptr;
}

// Cuts or fills to the exact width, as the fixed INQUIRY fields require: "AB" in width 4 becomes
// "AB" and two spaces.
std::string Padded(const std::string& text, size_t width) {
  std::string out = text.substr(0, width);
  out.resize(width, ' ');
  return out;
}

// The opened HBA's own port with this WWN, or null.
const hbasim::SimPort* OwnPort(const hbasim::SimHba& hba, const HBA_WWN& wwn) {
  for (const auto& port : hba.ports)
    if (std::memcmp(port.portWwn, wwn.wwn, 8) == 0) return &port;
  return nullptr;
}

// The target of a SCSI command on an open adapter; a port of the adapter itself is no target.
// With `initiator` (the per-port calls), the command leaves from that port of the adapter and
// reaches only the targets that port has discovered. Called with gMutex held.
HBA_STATUS LookupTarget(HBA_HANDLE handle, const HBA_WWN* initiator, const HBA_WWN& wwn,
                        const hbasim::SimTarget*& target) {
  // Checks go from the outside in: the handle, then the sending port, then the target. When the
  // answer is HBA_STATUS_OK, `target` is not null, and the callers rely on that without a check of
  // their own.
  const hbasim::SimHba* hba = FromHandle(handle);
  if (!hba) return HBA_STATUS_ERROR_INVALID_HANDLE;
  if (initiator) {
    const hbasim::SimPort* from = OwnPort(*hba, *initiator);
    if (!from) return HBA_STATUS_ERROR_ILLEGAL_WWN;
    target = nullptr;
    for (const auto& t : from->targets)
      if (std::memcmp(t.portWwn, wwn.wwn, 8) == 0) target = &t;
  } else {
    target = FindTarget(*hba, wwn);
  }
  if (target) return target->scsi ? HBA_STATUS_OK : HBA_STATUS_ERROR_NOT_A_TARGET;
  // Tells a WWN that is known but cannot take SCSI commands, the adapter's own port, from one that
  // is not known at all.
  return IsOwnPort(*hba, wwn) ? HBA_STATUS_ERROR_NOT_A_TARGET : HBA_STATUS_ERROR_ILLEGAL_WWN;
}

HBA_UINT32 GetVersion() { return HBA_LIBVERSION; }

HBA_STATUS LoadLibrary() {
  std::lock_guard<std::mutex> lock(gMutex);
  // After a registration gHbas already holds the fabric, and only a load without one reads the
  // host.
  if (!gRegistered) gHbas = hbasim::LoadFabric(&gFaults);
  // Used up by this load, so that a load after FreeLibrary, which empties gHbas, reads the host
  // again.
  gRegistered = false;
  // One counter per adapter, in the order of gHbas: FromHandle checks a handle against the size of
  // gHbas and then indexes this vector. A repeated load sets all counters to zero and so ends
  // every open handle.
  gOpen.assign(gHbas.size(), 0);
  gLoaded = true;
  return HBA_STATUS_OK;
}

HBA_STATUS FreeLibrary() {
  std::lock_guard<std::mutex> lock(gMutex);
  gHbas.clear();
  gOpen.clear();
  gLoaded = false;
  return HBA_STATUS_OK;
}

HBA_UINT32 GetNumberOfAdapters() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gLoaded ? static_cast<HBA_UINT32>(gHbas.size()) : 0;
}

HBA_STATUS GetAdapterName(HBA_UINT32 index, char* name) {
  std::lock_guard<std::mutex> lock(gMutex);
  if (!name) return HBA_STATUS_ERROR_ARG;
  if (!gLoaded || index >= gHbas.size()) return HBA_STATUS_ERROR_ILLEGAL_INDEX;
  // The caller's buffer is 256 bytes by the interface's contract.
  std::strncpy(name, gHbas[index].name.c_str(), 255);
  // strncpy writes no terminator when the name has 255 bytes or more.
  name[255] = '\0';
  return HBA_STATUS_OK;
}

// Opening the same adapter twice gives the same handle and a count of two, so it takes two closes
// to end it. An unknown name gives 0, which is never a valid handle.
HBA_HANDLE OpenAdapter(char* name) {
  std::lock_guard<std::mutex> lock(gMutex);
  if (!gLoaded || !name) return 0;
  for (size_t i = 0; i < gHbas.size(); ++i) {
    if (gHbas[i].name == name) {
      ++gOpen[i];
      return static_cast<HBA_HANDLE>(i + 1);
    }
  }
  return 0;
}

void CloseAdapter(HBA_HANDLE handle) {
  std::lock_guard<std::mutex> lock(gMutex);
  // FromHandle refuses a count of zero, so a surplus close does nothing instead of driving the
  // count negative.
  if (FromHandle(handle)) --gOpen[handle - 1];
}

HBA_STATUS GetAdapterAttributes(HBA_HANDLE handle, HBA_ADAPTERATTRIBUTES* a) {
  std::lock_guard<std::mutex> lock(gMutex);
  const hbasim::SimHba* hba = FromHandle(handle);
  if (!hba) return HBA_STATUS_ERROR_INVALID_HANDLE;
  if (!a) return HBA_STATUS_ERROR_ARG;
  std::memset(a, 0, sizeof(*a));
  CopyText(a->Manufacturer, hba->manufacturer);
  CopyText(a->SerialNumber, hba->serial);
  CopyText(a->Model, hba->model);
  CopyText(a->ModelDescription, hba->description);
  // The interface wants node data per adapter, while the fabric keeps them per port, so the first
  // port speaks for the adapter.
  CopyWwn(a->NodeWWN, hba->ports.front().nodeWwn);
  CopyText(a->NodeSymbolicName, hba->ports.front().symbolicName);
  CopyText(a->HardwareVersion, hba->hardwareVersion);
  CopyText(a->DriverVersion, hba->driverVersion);
  CopyText(a->OptionROMVersion, hba->optionRomVersion);
  CopyText(a->FirmwareVersion, hba->firmwareVersion);
  a->NumberOfPorts = static_cast<HBA_UINT32>(hba->ports.size());
  CopyText(a->DriverName, hba->driverName);
  return HBA_STATUS_OK;
}

HBA_STATUS GetAdapterPortAttributes(HBA_HANDLE handle, HBA_UINT32 index, HBA_PORTATTRIBUTES* a) {
  std::lock_guard<std::mutex> lock(gMutex);
  const hbasim::SimHba* hba = FromHandle(handle);
  if (!hba) return HBA_STATUS_ERROR_INVALID_HANDLE;
  if (!a) return HBA_STATUS_ERROR_ARG;
  if (index >= hba->ports.size()) return HBA_STATUS_ERROR_ILLEGAL_INDEX;
  const hbasim::SimPort& port = hba->ports[index];
  // Clearing first is what gives an offline port its zero fabric name and empty active FC-4 types,
  // since those fields are filled only when the port is online.
  std::memset(a, 0, sizeof(*a));
  CopyWwn(a->NodeWWN, port.nodeWwn);
  CopyWwn(a->PortWWN, port.portWwn);
  a->PortFcId = port.online ? port.fcId : 0;
  a->PortType = HBA_PORTTYPE_NPORT;
  a->PortState = port.online ? HBA_PORTSTATE_ONLINE : HBA_PORTSTATE_LINKDOWN;
  a->PortSupportedClassofService = kClass3;
  SetFc4(a->PortSupportedFc4Types, 8);
  if (port.online) SetFc4(a->PortActiveFc4Types, 8);
  CopyText(a->PortSymbolicName, port.symbolicName);
  CopyText(a->OSDeviceName, "/sys/class/fc_host/" + port.scsiHost);
  a->PortSupportedSpeed = SpeedBits(port.speedMbps);
  a->PortSpeed = port.online ? SpeedBits(port.speedMbps) : HBA_PORTSPEED_UNKNOWN;
  a->PortMaxFrameSize = 2048;
  // The simulated fabric is named after the first switch port: the domain's fixed WWN.
  const uint8_t fabric[8] = {0x10, 0x00, 0x02, 0xA7, 0xD4, 0x00, 0x00,
                             static_cast<uint8_t>(port.fcId >> 16)};
  if (port.online) std::memcpy(a->FabricName.wwn, fabric, 8);
  // Agrees with GetDiscoveredPortAttributes, which refuses every index while the port is offline.
  a->NumberofDiscoveredPorts = port.online ? static_cast<HBA_UINT32>(port.targets.size()) : 0;
  return HBA_STATUS_OK;
}

HBA_STATUS GetDiscoveredPortAttributes(HBA_HANDLE handle, HBA_UINT32 portIndex,
                                       HBA_UINT32 discoveredIndex, HBA_PORTATTRIBUTES* a) {
  std::unique_lock<std::mutex> lock(gMutex);
  const hbasim::SimHba* hba = FromHandle(handle);
  if (!hba) return HBA_STATUS_ERROR_INVALID_HANDLE;
  if (!a) return HBA_STATUS_ERROR_ARG;
  if (portIndex >= hba->ports.size()) return HBA_STATUS_ERROR_ILLEGAL_INDEX;
  const hbasim::SimPort& port = hba->ports[portIndex];
  if (!port.online || discoveredIndex >= port.targets.size()) return HBA_STATUS_ERROR_ILLEGAL_INDEX;
  const hbasim::SimTarget& target = port.targets[discoveredIndex];
  HBA_WWN wwn;
  CopyWwn(wwn, target.portWwn);
  lock.unlock();
  if (const HBA_STATUS fault = ScriptedFault("discovered", &wwn, -1, nullptr, 0)) return fault;
  lock.lock();
  std::memset(a, 0, sizeof(*a));
  CopyWwn(a->NodeWWN, target.nodeWwn);
  CopyWwn(a->PortWWN, target.portWwn);
  a->PortFcId = target.fcId;
  a->PortType = HBA_PORTTYPE_NPORT;
  a->PortState = HBA_PORTSTATE_ONLINE;
  a->PortSupportedClassofService = kClass3;
  SetFc4(a->PortSupportedFc4Types, 8);
  SetFc4(a->PortActiveFc4Types, 8);
  a->PortSpeed = SpeedBits(port.speedMbps);
  a->PortMaxFrameSize = 2048;
  return HBA_STATUS_OK;
}

// Nothing to do: the adapter calls answer from the copy of the fabric taken at registration or
// load.
void RefreshInformation(HBA_HANDLE) {}

// The target mapping of the online ports of an open adapter, or of its port `only`.
template <class Mapping>
HBA_STATUS FillTargetMapping(HBA_HANDLE handle, const HBA_WWN* only, Mapping* mapping) {
  // Comes before the lock because ScriptedFault takes it, and before the argument checks, so a
  // scripted fault is answered and counted even for a bad handle.
  if (const HBA_STATUS fault = ScriptedFault("mapping", nullptr, -1, nullptr, 0)) return fault;
  std::lock_guard<std::mutex> lock(gMutex);
  const hbasim::SimHba* hba = FromHandle(handle);
  if (!hba) return HBA_STATUS_ERROR_INVALID_HANDLE;
  if (!mapping) return HBA_STATUS_ERROR_ARG;
  if (only && !OwnPort(*hba, *only)) return HBA_STATUS_ERROR_ILLEGAL_WWN;
  // Shared by the counting and the filling pass. Both must choose the same ports, or the index
  // would run past the number of entries that was checked.
  auto mapped = [&](const hbasim::SimPort& port) {
    return port.online && (!only || std::memcmp(port.portWwn, only->wwn, 8) == 0);
  };
  HBA_UINT32 total = 0;
  for (const auto& port : hba->ports)
    if (mapped(port))
      for (const auto& target : port.targets) total += static_cast<HBA_UINT32>(target.luns.size());
  // The caller says in NumberOfEntries how many entries its buffer holds.
  const HBA_UINT32 room = mapping->NumberOfEntries;
  // Set before the size check, so a caller with too little room learns how much it needs: with 3
  // mappings and room for 2 it gets 3 and MORE_DATA, no entry is written, and it can come back
  // with a larger buffer. An adapter without online ports gives zero entries and success.
  mapping->NumberOfEntries = total;
  if (room < total) return HBA_STATUS_ERROR_MORE_DATA;
  HBA_UINT32 i = 0;
  for (const auto& port : hba->ports) {
    if (!mapped(port)) continue;
    for (const auto& target : port.targets) {
      for (const auto& lun : target.luns) {
        auto& e = mapping->entry[i++];
        std::memset(&e, 0, sizeof(e));
        CopyText(e.ScsiId.OSDeviceName, lun.osDevice);
        e.ScsiId.ScsiBusNumber = 0;
        e.ScsiId.ScsiTargetNumber = target.scsiTarget;
        e.ScsiId.ScsiOSLun = lun.number;
        e.FcpId.FcId = target.fcId;
        CopyWwn(e.FcpId.NodeWWN, target.nodeWwn);
        CopyWwn(e.FcpId.PortWWN, target.portWwn);
        e.FcpId.FcpLun = FcpLun(lun.number);
      }
    }
  }
  return HBA_STATUS_OK;
}

HBA_STATUS GetFcpTargetMapping(HBA_HANDLE handle, HBA_FCPTARGETMAPPING* mapping) {
  return FillTargetMapping(handle, nullptr, mapping);
}

HBA_STATUS GetFcpTargetMappingV2(HBA_HANDLE handle, HBA_WWN port, HBA_FCPTARGETMAPPINGV2* mapping) {
  return FillTargetMapping(handle, &port, mapping);
}

// The three SCSI commands, answered into `data` (sense into `sense`). `initiator` is the sending
// port of the per-port calls, null for the adapter-wide ones.
HBA_STATUS Inquiry(HBA_HANDLE handle, const HBA_WWN* initiator, const HBA_WWN& wwn, HBA_UINT64 fcpLun,
                   bool evpd, HBA_UINT32 page, std::vector<uint8_t>& data, void* sense,
                   HBA_UINT32 senseSize) {
  // The scripted fault goes first and outside the lock, as in the two commands below. It therefore
  // applies whether or not the target and LUN exist.
  if (const HBA_STATUS fault = ScriptedFault("inquiry", &wwn, LunNumber(fcpLun), sense, senseSize))
    return fault;
  std::lock_guard<std::mutex> lock(gMutex);
  const hbasim::SimTarget* target = nullptr;
  if (const HBA_STATUS status = LookupTarget(handle, initiator, wwn, target); status != HBA_STATUS_OK)
    return status;
  const hbasim::SimLun* lun = FindLun(*target, fcpLun);
  if (!lun) return NoSuchLun(sense, senseSize);
  if (evpd) {
    if (page != 0x80) return NoSuchLun(sense, senseSize);
    // A LUN without a serial of its own gets one built from the product, the target's port id in
    // decimal and the LUN: product "ABCDEF" on port id 0x010201 as LUN 3 gives "ABCD-66049-3". It
    // stays the same from call to call.
    const std::string serial = !lun->serial.empty()
                                   ? lun->serial
                                   : lun->product.substr(0, 4) + "-" + std::to_string(target->fcId) +
                                         "-" + std::to_string(lun->number);
    // Byte 3 is the length of what follows, a single byte, which is why a serial may have at most
    // 255 bytes.
    data = {0x00, 0x80, 0x00, static_cast<uint8_t>(serial.size())};
    data.insert(data.end(), serial.begin(), serial.end());
  } else {
    data.assign(36, 0);
    // The qualifier fills the upper three bits and the device type the lower five: qualifier 1
    // with type 0 gives 0x20, qualifier 3 with type 31 gives 0x7F.
    data[0] = static_cast<uint8_t>(lun->qualifier << 5 | (lun->type & 0x1F));
    // Byte 4 counts the bytes after itself, 36 - 5 = 31, and has to follow if the length of the
    // answer changes.
    data[2] = 0x05, data[3] = 0x02, data[4] = 31;
    // The widths add up to 8 + 16 + 4 = 28, which fills bytes 8 to 35 exactly.
    const std::string ids = Padded(lun->vendor, 8) + Padded(lun->product, 16) + Padded(lun->revision, 4);
    std::memcpy(&data[8], ids.data(), ids.size());
  }
  return HBA_STATUS_OK;
}

HBA_STATUS ReportLuns(HBA_HANDLE handle, const HBA_WWN* initiator, const HBA_WWN& wwn,
                      std::vector<uint8_t>& data, void* sense, HBA_UINT32 senseSize) {
  if (const HBA_STATUS fault = ScriptedFault("reportluns", &wwn, -1, sense, senseSize)) return fault;
  std::lock_guard<std::mutex> lock(gMutex);
  const hbasim::SimTarget* target = nullptr;
  if (const HBA_STATUS status = LookupTarget(handle, initiator, wwn, target); status != HBA_STATUS_OK)
    return status;
  // An eight-byte header, then eight bytes per LUN. The length in the header leaves the header
  // out: three LUNs make 32 bytes with 24 in the length field. When the answer is cut to a small
  // buffer, that field still tells the full length.
  data.assign(8 + 8 * target->luns.size(), 0);
  PutBig(&data[0], 8 * target->luns.size(), 4);
  for (size_t i = 0; i < target->luns.size(); ++i) LunBytes(target->luns[i].number, &data[8 + 8 * i]);
  return HBA_STATUS_OK;
}

HBA_STATUS Capacity(HBA_HANDLE handle, const HBA_WWN* initiator, const HBA_WWN& wwn, HBA_UINT64 fcpLun,
                    std::vector<uint8_t>& data, void* sense, HBA_UINT32 senseSize) {
  if (const HBA_STATUS fault =
          ScriptedFault("readcapacity", &wwn, LunNumber(fcpLun), sense, senseSize))
    return fault;
  std::lock_guard<std::mutex> lock(gMutex);
  const hbasim::SimTarget* target = nullptr;
  if (const HBA_STATUS status = LookupTarget(handle, initiator, wwn, target); status != HBA_STATUS_OK)
    return status;
  const hbasim::SimLun* lun = FindLun(*target, fcpLun);
  if (!lun) return NoSuchLun(sense, senseSize);
  data.assign(8, 0);
  // READ CAPACITY reports the address of the last block, not the number of blocks: 2048 blocks
  // give 2047. The check for zero keeps the subtraction from wrapping around.
  const uint64_t last = lun->blocks ? lun->blocks - 1 : 0;
  // The field has four bytes, and PutBig would keep only the low ones: a last block of 0x100000000
  // would turn into 0. The limit 0xFFFFFFFF is the standard's sign that the disk is too large for
  // this command.
  PutBig(&data[0], last > 0xFFFFFFFFull ? 0xFFFFFFFFull : last, 4);
  PutBig(&data[4], lun->blockSize, 4);
  return HBA_STATUS_OK;
}

// First-version faces: fixed buffer sizes, the status alone.
HBA_STATUS Answer(HBA_STATUS status, const std::vector<uint8_t>& data, void* rsp, HBA_UINT32 rspSize) {
  if (status == HBA_STATUS_OK) CopyOut(rsp, rspSize, data);
  return status;
}

HBA_STATUS ScsiInquiry(HBA_HANDLE handle, HBA_WWN wwn, HBA_UINT64 fcpLun, HBA_UINT8 evpd,
                       HBA_UINT32 page, void* rsp, HBA_UINT32 rspSize, void* sense,
                       HBA_UINT32 senseSize) {
  std::vector<uint8_t> data;
  // `data` is passed by reference and read only inside Answer, after Inquiry has returned, so the
  // order in which the arguments are evaluated does not matter.
  return Answer(Inquiry(handle, nullptr, wwn, fcpLun, evpd != 0, page, data, sense, senseSize), data,
                rsp, rspSize);
}

HBA_STATUS ReportLUNs(HBA_HANDLE handle, HBA_WWN wwn, void* rsp, HBA_UINT32 rspSize, void* sense,
                      HBA_UINT32 senseSize) {
  std::vector<uint8_t> data;
  return Answer(ReportLuns(handle, nullptr, wwn, data, sense, senseSize), data, rsp, rspSize);
}

HBA_STATUS ReadCapacity(HBA_HANDLE handle, HBA_WWN wwn, HBA_UINT64 fcpLun, void* rsp,
                        HBA_UINT32 rspSize, void* sense, HBA_UINT32 senseSize) {
  std::vector<uint8_t> data;
  return Answer(Capacity(handle, nullptr, wwn, fcpLun, data, sense, senseSize), data, rsp, rspSize);
}

// Second-version faces: sizes in and out, and the SCSI status (GOOD, or CHECK CONDITION with
// the fixed-format sense data).
constexpr HBA_UINT8 kScsiGood = 0x00, kScsiCheckCondition = 0x02;
constexpr HBA_UINT32 kSenseBytes = 18;

HBA_STATUS AnswerV2(HBA_STATUS status, const std::vector<uint8_t>& data, void* rsp, HBA_UINT32* rspSize,
                    HBA_UINT8* scsiStatus, HBA_UINT32* senseSize) {
  const bool check = status == HBA_STATUS_SCSI_CHECK_CONDITION;
  // Failures that are no check condition, such as a bad handle, leave the SCSI status GOOD; the
  // returned HBA status carries the error.
  if (scsiStatus) *scsiStatus = check ? kScsiCheckCondition : kScsiGood;
  // Turns the room offered into the length used: 32 becomes 18, and 8 stays 8 because the sense
  // data were cut to fit. Without a check condition it becomes 0.
  if (senseSize) *senseSize = check ? std::min(*senseSize, kSenseBytes) : 0;
  if (status != HBA_STATUS_OK) {
    if (rspSize) *rspSize = 0;
    return status;
  }
  // Without a size nothing can be copied, as the buffer's length is unknown. The copy must come
  // before the size is overwritten: with room for 255 and 36 bytes of data, CopyOut clears all 255
  // and the caller then reads 36.
  if (rspSize) {
    CopyOut(rsp, *rspSize, data);
    *rspSize = static_cast<HBA_UINT32>(std::min<size_t>(*rspSize, data.size()));
  }
  return status;
}

HBA_STATUS ScsiInquiryV2(HBA_HANDLE handle, HBA_WWN port, HBA_WWN wwn, HBA_UINT64 fcpLun, HBA_UINT8 cdb1,
                         HBA_UINT8 cdb2, void* rsp, HBA_UINT32* rspSize, HBA_UINT8* scsiStatus,
                         void* sense, HBA_UINT32* senseSize) {
  std::vector<uint8_t> data;
  // This version passes raw bytes of the command: bit 0 of byte 1 asks for a vital product data
  // page and byte 2 names it. A null `senseSize` counts as no room, so no sense data are written.
  const HBA_STATUS status = Inquiry(handle, &port, wwn, fcpLun, (cdb1 & 1) != 0, cdb2, data, sense,
                                    senseSize ? *senseSize : 0);
  return AnswerV2(status, data, rsp, rspSize, scsiStatus, senseSize);
}

HBA_STATUS ScsiReportLUNsV2(HBA_HANDLE handle, HBA_WWN port, HBA_WWN wwn, void* rsp, HBA_UINT32* rspSize,
                            HBA_UINT8* scsiStatus, void* sense, HBA_UINT32* senseSize) {
  std::vector<uint8_t> data;
  const HBA_STATUS status = ReportLuns(handle, &port, wwn, data, sense, senseSize ? *senseSize : 0);
  return AnswerV2(status, data, rsp, rspSize, scsiStatus, senseSize);
}

HBA_STATUS ScsiReadCapacityV2(HBA_HANDLE handle, HBA_WWN port, HBA_WWN wwn, HBA_UINT64 fcpLun, void* rsp,
                              HBA_UINT32* rspSize, HBA_UINT8* scsiStatus, void* sense,
                              HBA_UINT32* senseSize) {
  std::vector<uint8_t> data;
  const HBA_STATUS status = Capacity(handle, &port, wwn, fcpLun, data, sense, senseSize ? *senseSize : 0);
  return AnswerV2(status, data, rsp, rspSize, scsiStatus, senseSize);
}

// The first-version entry points, which open the second version's table as well.
template <class Table>
void RegisterFirstVersion(Table* table) {
  // Clears the table in its full size, whichever version it is, so a handler that is not set below
  // stays null.
  std::memset(table, 0, sizeof(*table));
  table->GetVersionHandler = GetVersion;
  table->LoadLibraryHandler = LoadLibrary;
  table->FreeLibraryHandler = FreeLibrary;
  table->GetNumberOfAdaptersHandler = GetNumberOfAdapters;
  table->GetAdapterNameHandler = GetAdapterName;
  table->OpenAdapterHandler = OpenAdapter;
  table->CloseAdapterHandler = CloseAdapter;
  table->GetAdapterAttributesHandler = GetAdapterAttributes;
  table->GetAdapterPortAttributesHandler = GetAdapterPortAttributes;
  table->RefreshInformationHandler = RefreshInformation;
  // Handlers that the host's script leaves out: the wrapper answers "not supported" for them.
  {
    std::lock_guard<std::mutex> lock(gMutex);
    if (!gLoaded) {
      // Fills gFaults as well, which the checks below and those in HBA_RegisterLibraryV2 depend
      // on, so this has to come before them.
      gHbas = hbasim::LoadFabric(&gFaults);
      gRegistered = true;
    } else {
      hbasim::LoadFabric(&gFaults);  // a loaded library keeps serving what it loaded
    }
  }
  if (!HandlerMissing("discovered")) table->GetDiscoveredPortAttributesHandler = GetDiscoveredPortAttributes;
  if (!HandlerMissing("mapping")) table->GetFcpTargetMappingHandler = GetFcpTargetMapping;
  if (!HandlerMissing("inquiry")) table->ScsiInquiryHandler = ScsiInquiry;
  if (!HandlerMissing("reportluns")) table->ReportLUNsHandler = ReportLUNs;
  if (!HandlerMissing("readcapacity")) table->ReadCapacityHandler = ReadCapacity;
}

}  // namespace

// C linkage and default visibility let the wrapper find this function in the library by its plain
// name.
extern "C" __attribute__((visibility("default"))) HBA_STATUS HBA_RegisterLibrary(HBA_ENTRYPOINTS* table) {
  if (!table) return HBA_STATUS_ERROR_ARG;
  RegisterFirstVersion(table);
  return HBA_STATUS_OK;
}

// The second version adds the calls that name the HBA port they act from; a handler the host's
// script leaves out is left out in both versions.
extern "C" __attribute__((visibility("default"))) HBA_STATUS HBA_RegisterLibraryV2(HBA_ENTRYPOINTSV2* table) {
  if (!table) return HBA_STATUS_ERROR_ARG;
  RegisterFirstVersion(table);
  // gFaults was filled by RegisterFirstVersion, so the same script decides for both versions: a
  // missing "mapping" leaves both mapping handlers null.
  if (!HandlerMissing("mapping")) table->GetFcpTargetMappingV2Handler = GetFcpTargetMappingV2;
  if (!HandlerMissing("inquiry")) table->ScsiInquiryV2Handler = ScsiInquiryV2;
  if (!HandlerMissing("reportluns")) table->ScsiReportLUNsV2Handler = ScsiReportLUNsV2;
  if (!HandlerMissing("readcapacity")) table->ScsiReadCapacityV2Handler = ScsiReadCapacityV2;
  return HBA_STATUS_OK;
}
