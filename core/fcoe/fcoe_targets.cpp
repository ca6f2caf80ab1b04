// SCSI side of an FCoE port through the HBA API: the discovered ports that are SCSI targets
// (operations 33, 34), the OS's target mapping and the mapped LUNs with their SCSI data (35).
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/fcoe/fcoe_adapter.h"
#include "core/fcoe/hba_entry_points.h"
#include "core/api/qvu_convert.h"
#include "core/api/qvu_exception.h"
#include "core/api/qvu_localization.h"
#include "core/api/qvu_log.h"
#include "core/api/qvu_layer_codes.h"

namespace {

constexpr uint32_t kLastPlainFcId = 0xFFFFF4;  // 0xFFFFF5..0xFFFFFF: well-known fabric addresses
constexpr size_t kSenseBytes = 128;

bool AllZero(const HBA_wwn& wwn) {
  return std::all_of(std::begin(wwn.wwn), std::end(wwn.wwn), [](uint8_t b) { return b == 0; });
}

std::wstring StatusText(HBA_STATUS status) { return FCoEAdapter::getDetailedHBAError(status); }

// Copies exactly count bytes, so the blanks and zero bytes of a fixed-width SCSI field stay in the
// string.
std::string Bytes(const uint8_t* from, size_t count) {
  return std::string(reinterpret_cast<const char*>(from), count);
}

// A target named by the caller that this port does not reach (operations 34 and 35).
QVUException UnknownTarget(const std::string& wanted) {
  return QVUException(GetLocalizeMessage_VarArgumentW(QVU_ERR_TARGET_NOT_MAPPED, wanted));
}

// SCSI sends the most significant byte first, whatever the host's order: 00 00 02 00 gives 512.
// Widening to uint32_t before the shift keeps a high first byte out of the sign bit of an int.
uint32_t BigEndian32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

}  // namespace

// FC IDs descend while OS LUNs ascend within one ID: (0x010200, 0), (0x010200, 1), (0x010100, 0).
// Equal keys compare false both ways, which std::sort requires of its comparator.
bool FCoEAdapter::sortLUNDetails(const HBA_FCPSCSIENTRY& first, const HBA_FCPSCSIENTRY& second) {
  if (first.FcpId.FcId != second.FcpId.FcId) return first.FcpId.FcId > second.FcpId.FcId;
  return first.ScsiId.ScsiOSLun < second.ScsiId.ScsiOSLun;
}

// Probes the port by sending REPORT LUNS and looks at the status alone; the returned list is
// discarded. Every failure counts as "not a target", with a separate message where the library
// says so explicitly. The literal sizes in the call must match the two buffers.
bool FCoEAdapter::IsthisSCSITarget(const HBA_wwn& portWWN) {
  std::vector<uint8_t> response(4096, 0), sense(255, 0);
  const HBA_STATUS status = HbaScsiReportLuns(Route(), portWWN, response.data(), 4096, sense.data(), 255);
  if (status == HBA_STATUS_OK) return true;
  const std::string wwn = QVU_WWNtoString(portWWN.wwn);
  if (status == HBA_STATUS_ERROR_NOT_A_TARGET)
    QVU_Log(GetLocalizeMessage_VarArgumentW(0x2003, wwn));
  else
    QVU_Log(GetLocalizeMessage_VarArgumentW(StatusText(status), 0xA011, wwn));
  return false;
}

// Replaces m_pTargetMapping with a fresh mapping, asking first with room for one entry and again
// with the count the library reports. Returns 0 when entries were kept and QVU_ERR_GENERIC when
// there are none; library failures are thrown. The buffer comes from calloc and must be released
// with free.
int FCoEAdapter::FCoEGetMappingInfo() {
  HbaAPILoadLibrary();
  // The mapping of this port alone where the library can name it (the adapter-wide one would
  // list the LUNs of the adapter's other ports too).
  const auto getMapping = [this](HBA_FCPTARGETMAPPING* mapping) { return HbaTargetMapping(Route(), mapping); };
  auto allocate = [](size_t entries) {
    auto* mapping = static_cast<HBA_FCPTARGETMAPPING*>(std::calloc(1, FcpTargetMappingBytes(entries)));
    if (!mapping) throw QVUException(L"HBA_GetFcpTargetMapping", QVU_ERR_HBA_CALL);
    mapping->NumberOfEntries = static_cast<HBA_UINT32>(entries);
    return mapping;
  };
  // Takes ownership of the mapping it is given and frees the one held before. An empty mapping is
  // freed too, so after this call a non-null m_pTargetMapping has at least one entry.
  auto keep = [this](HBA_FCPTARGETMAPPING* mapping) -> int {
    std::free(m_pTargetMapping);
    m_pTargetMapping = nullptr;
    if (!mapping || mapping->NumberOfEntries == 0) {
      std::free(mapping);
      return QVU_ERR_GENERIC;
    }
    m_pTargetMapping = mapping;
    return 0;
  };

  HBA_FCPTARGETMAPPING* first = allocate(1);
  const HBA_STATUS status = getMapping(first);
  if (status == HBA_STATUS_OK) return keep(first);
  if (status != HBA_STATUS_ERROR_MORE_DATA) {
    std::free(first);
    throw QVUException(StatusText(status), QVU_ERR_FC_MAPPING_FAILED);
  }
  // With HBA_STATUS_ERROR_MORE_DATA the count field holds the entries required, so it has to be
  // read before the buffer is freed.
  const HBA_UINT32 needed = first->NumberOfEntries;
  std::free(first);
  // Dropping the old mapping here means that a failure in the second round leaves a null pointer
  // instead of stale entries.
  keep(nullptr);
  if (needed == 0) return QVU_ERR_GENERIC;
  HBA_FCPTARGETMAPPING* full = allocate(needed);
  const HBA_STATUS again = getMapping(full);
  if (again != HBA_STATUS_OK) {
    std::free(full);
    if (again == HBA_STATUS_ERROR_NOT_SUPPORTED) throw QVUException(QVU_ERR_FC_MAPPING_UNSUPPORTED);
    throw QVUException(StatusText(again), QVU_ERR_FC_MAPPING_FAILED);
  }
  // The library may list fewer entries the second time, never more than the buffer holds.
  full->NumberOfEntries = std::min(full->NumberOfEntries, needed);
  if (gConsole)
    QVU_Log(L"HBA_GetFcpTargetMapping Identified " + std::to_wstring(full->NumberOfEntries) +
            L" bindings!");
  return keep(full);
}

// Appends a record for each discovered port that passes the filters below, and returns 0 as soon
// as one was added, otherwise QVU_ERR_GENERIC. Records already in the caller's list are left in
// place.
int FCoEAdapter::FCoEGetActiveTargetInfoList(void*, std::list<_fcoeMappedTargetInfo>* output) {
  HbaAPILoadLibrary();
  RefreshAdapterConfig();
  if (m_uDiscoveredPorts == 0) {
    QVU_Log(GetLocalizeMessage_VarArgumentW(0xA00E, m_strPortWWN, m_strLinkState));
    return QVU_ERR_GENERIC;
  }
  const auto discovered =
      ResolveHBAEntryPoint<HBA_GetDiscoveredPortAttributesFn>("HBA_GetDiscoveredPortAttributes");
  if (!discovered || !output) return QVU_ERR_GENERIC;
  int result = QVU_ERR_GENERIC;
  // One mapping serves the whole listing: it holds every target's entries, and a second-version
  // library fills a wide buffer of all of them at each call.
  bool mapped = false;
  for (HBA_UINT32 i = 0; i < m_uDiscoveredPorts; ++i) {
    HBA_PORTATTRIBUTES port{};
    const HBA_STATUS status = discovered(m_hAdapter, static_cast<HBA_UINT32>(m_nPortIndex), i, &port);
    if (status != HBA_STATUS_OK) {
      QVU_Log(GetLocalizeMessage_VarArgumentW(0xA00D, m_strPortWWN, m_nPortIndex, i, StatusText(status)));
      // One unreadable port is logged and skipped, so the remaining indexes are still listed.
      continue;
    }
    // The cheap attribute checks stand first because IsthisSCSITarget sends a command to the port;
    // short-circuiting spares that for ports already ruled out. An FC ID of 0xFFFFF4 still passes,
    // 0xFFFFFC does not.
    if (AllZero(port.NodeWWN) || AllZero(port.PortWWN) || port.PortFcId == 0 ||
        port.PortFcId > kLastPlainFcId || !IsthisSCSITarget(port.PortWWN))
      continue;
    _fcoeMappedTargetInfo target;
    target.portFCId = QVU_NumerictoString(port.PortFcId, true);
    target.portName = QVU_WWNtoString(port.PortWWN.wwn);
    target.nodeName = QVU_WWNtoString(port.NodeWWN.wwn);
    target.fabricName = QVU_WWNtoString(port.FabricName.wwn);
    target.classOfService = QVU_SCOSString(port.PortSupportedClassofService);
    target.portMaxFrameSize = std::to_string(port.PortMaxFrameSize);
    target.portType = QVU_PortTypeString(port.PortType);
    // Runs at the first accepted port, so not at all when none passes. The return value can be
    // ignored because the pointer test below covers an empty mapping, but a thrown failure ends
    // the listing before its first record is added.
    if (!mapped) FCoEGetMappingInfo();
    mapped = true;
    if (m_pTargetMapping) {
      for (HBA_UINT32 e = 0; e < m_pTargetMapping->NumberOfEntries; ++e) {
        const HBA_FCPSCSIENTRY& entry = m_pTargetMapping->entry[e];
        // The FC ID links a discovered port to its mapping entries. The first match is enough,
        // since only bus and target number are taken and not the LUN.
        if (entry.FcpId.FcId != port.PortFcId) continue;
        target.ScsiBusNumber = std::to_string(entry.ScsiId.ScsiBusNumber);
        target.ScsiTargetNumber = std::to_string(entry.ScsiId.ScsiTargetNumber);
        break;
      }
    }
    output->push_back(std::move(target));
    result = 0;
  }
  return result;
}

// Turns an empty listing into an exception that carries a readable reason. The list size is
// compared with its size on entry because the caller may pass a list that already has records;
// with a null list the plain result code is returned.
int FCoEAdapter::FCoEListActiveTargets(void* input, std::list<_fcoeMappedTargetInfo>* output) {
  const std::size_t before = output ? output->size() : 0;
  const int result = FCoEGetActiveTargetInfoList(input, output);
  if (result != static_cast<int>(QVU_ERR_GENERIC) || !output || output->size() != before) return result;
  // A port without discovered ports reaches no target: the answer is that plain fact, message
  // 0xA00E with the port and its link state, under the operation's usual failure code.
  if (m_uDiscoveredPorts == 0) {
    QVUException none(QVU_ERR_NO_DISCOVERED_PORTS, m_strPortWWN, m_strLinkState);
    none.SetErrorNum(QVU_ERR_GENERIC);
    throw none;
  }
  throw QVUException(L"The port reaches no FCoE target (link " + QVU_ConvertToWstring(m_strLinkState) + L").",
                     QVU_ERR_GENERIC);
}

// Runs the whole listing, including its probe of each candidate port, and then picks the record by
// port name. A null name is treated as an empty one. An empty listing and a name that is not in it
// raise different errors.
int FCoEAdapter::FCoEGetTargetInformation(char* target, _fcoeMappedTargetInfo* output) {
  const std::string wanted = target ? target : "";
  std::list<_fcoeMappedTargetInfo> targets;
  if (FCoEGetActiveTargetInfoList(nullptr, &targets) != 0) throw QVUException(QVU_ERR_FCOE_TARGET_UNKNOWN);
  for (const auto& found : targets) {
    if (!QVU_SameWWN(found.portName, wanted)) continue;
    if (output) {
      // The listing does not fill in OsDeviceName, so copying the record as it is would wipe the
      // value the caller's record already has.
      const std::string keptDevice = output->OsDeviceName;
      *output = found;
      output->OsDeviceName = keptDevice;
    }
    return 0;
  }
  throw UnknownTarget(wanted);
}

// Clears the response first, so whatever the device does not send reads as zero. The sense buffer
// starts at zero as well, so a failure without sense data has key 0 and is logged.
int FCoEAdapter::GetDeviceCapacity(const HBA_FCPSCSIENTRY& entry, uint8_t* response, uint32_t size) {
  std::memset(response, 0, size);
  uint8_t sense[kSenseBytes] = {};
  const HBA_STATUS status =
      HbaScsiReadCapacity(Route(), entry.FcpId.PortWWN, entry.FcpId.FcpLun, response, size, sense, sizeof sense);
  if (status == HBA_STATUS_OK) return 0;
  // A UNIT ATTENTION (sense key 6) is routine after a target reset: not worth a log line.
  if ((sense[2] & 0x0F) != 6)
    QVU_Log(GetLocalizeMessage_VarArgumentW(0xA00B, QVU_WWNtoString(entry.FcpId.PortWWN.wwn),
                                            static_cast<int64_t>(entry.FcpId.FcpLun), StatusText(status)));
  return QVU_ERR_GENERIC;
}

// Requests the standard INQUIRY data (EVPD 0, page 0). The revision field ends at byte 36 (32 +
// 4), so a smaller buffer is reported as a failure even if the command succeeds.
int FCoEAdapter::GetInquiryData(const HBA_FCPSCSIENTRY& entry, uint8_t* response, uint32_t size) {
  std::memset(response, 0, size);
  uint8_t sense[kSenseBytes] = {};
  const HBA_STATUS status =
      HbaScsiInquiry(Route(), entry.FcpId.PortWWN, entry.FcpId.FcpLun, 0, 0, response, size, sense, sizeof sense);
  if (status == HBA_STATUS_OK && size >= 36) return 0;
  QVU_Log(GetLocalizeMessage_VarArgumentW(0xA010, QVU_WWNtoString(entry.FcpId.PortWWN.wwn),
                                          static_cast<int64_t>(entry.FcpId.FcpLun), StatusText(status)));
  return QVU_ERR_GENERIC;
}

// Reads vital product data page 0x80, the unit serial number. On failure the string is not
// touched, so the caller's default text survives.
int FCoEAdapter::GetDeviceSerialNumber(const HBA_FCPSCSIENTRY& entry, std::string& serial) {
  uint8_t page[256] = {};
  uint8_t sense[kSenseBytes] = {};
  const HBA_STATUS status =
      HbaScsiInquiry(Route(), entry.FcpId.PortWWN, entry.FcpId.FcpLun, 1, 0x80, page, sizeof page, sense, sizeof sense);
  if (status != HBA_STATUS_OK) {
    QVU_Log(GetLocalizeMessage_VarArgumentW(0xA00F, QVU_WWNtoString(entry.FcpId.PortWWN.wwn),
                                            static_cast<int64_t>(entry.FcpId.FcpLun), StatusText(status)));
    return 1;
  }
  // Byte 3 is the length and the text starts at byte 4. The 256-byte page leaves room for 252: a
  // length of 20 is taken whole, 255 is cut to 252.
  serial = Bytes(page + 4, std::min<size_t>(page[3], sizeof page - 4));
  return 0;
}

// Builds one record for each mapped LUN, optionally limited to the target whose port name is
// given, from the mapping entry plus READ CAPACITY, INQUIRY and serial number commands. The
// mapping is fetched anew and sorted in place, so the order of m_pTargetMapping changes too.
int FCoEAdapter::FCoEGetTargetLunList(char* target, std::list<FcoeTargetLunDTO>* output) {
  const std::string filter = target ? target : "";
  HbaAPILoadLibrary();
  RefreshAdapterConfig();
  FCoEGetMappingInfo();
  // A target asked for by name that this port has no LUN of is unknown here, as for operation 34.
  if (!output) return QVU_ERR_GENERIC;
  if (!m_pTargetMapping) {
    if (!filter.empty()) throw UnknownTarget(filter);
    return QVU_ERR_GENERIC;
  }
  HBA_FCPSCSIENTRY* entries = m_pTargetMapping->entry;
  std::sort(entries, entries + m_pTargetMapping->NumberOfEntries, sortLUNDetails);

  // Two separate facts: known means the filter matched an entry, listed means a record was added.
  // A filter without a match throws, while a matching target whose LUNs were all skipped returns
  // QVU_ERR_GENERIC.
  bool listed = false, known = filter.empty();
  for (HBA_UINT32 e = 0; e < m_pTargetMapping->NumberOfEntries; ++e) {
    const HBA_FCPSCSIENTRY& entry = entries[e];
    const std::string targetText = QVU_WWNtoString(entry.FcpId.PortWWN.wwn);
    if (!filter.empty() && !QVU_SameWWN(filter, targetText)) continue;
    known = true;
    FcoeTargetLunDTO lun;
    lun.LunName = "LUN " + std::to_string(entry.ScsiId.ScsiOSLun);
    lun.Capacity = lun.BlockSize = lun.SerialNumber = "NOT AVAILABLE";
    lun.TargetPWWN = targetText;

    uint8_t capacity[8];
    if (GetDeviceCapacity(entry, capacity, sizeof capacity) == 0) {
      const uint32_t lastBlock = BigEndian32(capacity), blockLength = BigEndian32(capacity + 4);
      // READ CAPACITY(10) reports 0xFFFFFFFF when the last block address does not fit in 32 bits,
      // so it must not be used as a size; both fields then stay "NOT AVAILABLE".
      if (lastBlock == 0xFFFFFFFFu) {
        QVU_Log(L"FCoEGetLUNDetails - GetDeviceCapacity - Re-issue with bigger size data???");
      } else {
        lun.BlockSize = std::to_string(blockLength) + " Bytes";
        // The address is that of the last block, counted from zero, hence the + 1; converting to
        // double first avoids 32-bit overflow. 2097151 with 512-byte blocks gives 2097152 * 512 =
        // 1073741824 bytes.
        lun.Capacity = ConvertUnitBytesString((static_cast<double>(lastBlock) + 1) * blockLength);
      }
    }
    uint8_t inquiry[256];
    GetInquiryData(entry, inquiry, sizeof inquiry);
    lun.Manufacture = Bytes(inquiry + 8, 8);
    lun.ProductId = Bytes(inquiry + 16, 16);
    lun.Revision = Bytes(inquiry + 32, 4);
    // The length is bounded by the field, so a name that fills all 256 bytes without a terminator
    // does not read past it.
    const std::string osDevice(entry.ScsiId.OSDeviceName,
                               strnlen(entry.ScsiId.OSDeviceName, sizeof entry.ScsiId.OSDeviceName));
    lun.OSDeviceName = osDevice.empty() ? "NOT AVAILABLE" : osDevice;
    lun.FcpLun = std::to_string(static_cast<long long>(entry.FcpId.FcpLun));

    // Byte 0 packs the peripheral qualifier in its top three bits and the device type in the lower
    // five: 0x0D is qualifier 0x00 with type 0x0D, and 0x7F is 0x60 with 0x1F, which is skipped.
    const uint8_t qualifier = inquiry[0] & 0xE0, deviceType = inquiry[0] & 0x1F;
    if (qualifier == 0x60) continue;  // not capable of attachment: not listed
    if (qualifier == 0x00) lun.Status = "Attached";
    else if (qualifier == 0x20) lun.Status = "Detached";
    lun.DeviceType = getDeviceType(deviceType);
    // Type 0 is a direct-access block device. A LUN 0 of another type, such as a storage array
    // controller (0x0C), gets "N/A" in place of whatever was filled in above.
    if (lun.FcpLun == "0" && deviceType != 0) lun.Capacity = lun.BlockSize = lun.OSDeviceName = "N/A";
    // Asked only after the qualifier check, so no serial number command goes to a LUN that will
    // not be listed. The result can be ignored because a failure keeps "NOT AVAILABLE".
    GetDeviceSerialNumber(entry, lun.SerialNumber);
    output->push_back(std::move(lun));
    listed = true;
  }
  if (!known) throw UnknownTarget(filter);
  // A failed INQUIRY on one LUN does not hide the others that were listed.
  return listed ? 0 : static_cast<int>(QVU_ERR_GENERIC);
}
