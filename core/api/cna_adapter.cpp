/*
 * Holds the steps shared by the adapter classes. Init first reads the PCI identity, then lets the
 * concrete class decide whether it supports the device, and only after that reads hardware and
 * vendor details. The version check and the partition mode work on members that those steps are
 * expected to have filled, so they belong after a successful Init.
 */
#include "core/api/cna_adapter.h"
#include "core/api/missing_program_value.h"

#include "core/api/qvu_convert.h"
#include "core/api/qvu_exception.h"

CNAAdapter::CNAAdapter(const std::wstring& kind) : m_kind(kind) {}

CNAAdapter::~CNAAdapter() = default;

int CNAAdapter::InvalidMethod(void*, void*) { return QVU_ERR_INVALID_METHOD; }

uint32_t CNAAdapter::GetPCIFunction() const { return QVU_GetULongValue(m_function.c_str(), 10); }

int CNAAdapter::Init(unsigned int hostIndex) {
  if (InitPCIDetails(hostIndex) != 0) return 2;
  // The vendor takes the high 16 bits and the device the low 16: 0x1234 and 0x0005 give
  // 0x12340005. The key is set before the support check so that the concrete class can use it
  // there.
  m_pciSubsystemKey = (static_cast<uint32_t>(m_subsystemVendorId) << 16) | m_subsystemDeviceId;
  if (!isSupportedAdapterSetAdapterName()) return 2;
  InitHardwareDetails();
  InitVendorDetails();
  return 0;
}

// Repeats the last two steps of Init; the PCI identity and the adapter name stay as they are.
void CNAAdapter::InitDynamicDetails() {
  InitHardwareDetails();
  InitVendorDetails();
}

int CNAAdapter::GetNicPartitionMode(CNA_FLEX_MODE& mode) {
  mode = m_flexMode;
  // An unknown mode is reported by exception and not by the return value, so callers must be ready
  // to catch QVUException.
  if (m_flexMode == CNA_FLEX_MODE_UNKNOWN) {
    throw QVUException(L"Failed to Identify the NIC partition status. Please make sure Provider "
                       L"service is available and running!",
                       QVU_ERR_GENERIC);
  }
  return 0;
}

bool CNAAdapter::isMinimumVersionMeet(std::wstring& reason) {
  reason.clear();
  std::string text;
  // A version that could not be read (modinfo missing) is neither old nor malformed: it says why.
  const bool unknown = qvu::IsUnknownWithout(m_driverVersion);
  // 0 means new enough, 1 older than the minimum and 2 not comparable. An unknown version is set
  // to 2 without comparing, so the check fails with its own text.
  const int driver = unknown ? 2 : QVU_VersionCompare(m_driverVersion, m_minDriverVersion);
  if (unknown) {
    text = "Driver version : " + m_driverVersion;
  } else if (driver == 1) {
    text = "Driver version : " + m_driverVersion + " < " + m_minDriverVersion;
  } else if (driver == 2) {
    text = "Driver version has invalid characters in " + m_driverVersion + " or " +
           m_minDriverVersion;
  }
  const int firmware = QVU_VersionCompare(m_firmwareVersion, m_minFirmwareVersion);
  if (firmware != 0) {
    if (!text.empty()) text += " and ";
    if (firmware == 1) {
      text += "Firmware version : " + m_firmwareVersion + " < " + m_minFirmwareVersion;
    } else {
      text += "Firmware version has invalid characters in " + m_firmwareVersion + " or " +
              m_minFirmwareVersion;
    }
  }
  reason = QVU_ConvertToWstring(text);
  return driver == 0 && firmware == 0;
}
