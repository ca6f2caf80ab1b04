// Linux half of the FCoE adapter base: the FC host's identity from sysfs, then the HBA API.
#include <cstdlib>
#include <fstream>

#include "core/fcoe/fcoe_adapter.h"
#include "src/common/sysroot/host_file.h"
#include "core/api/qvu_convert.h"
#include "core/api/qvu_exception.h"
#include "core/api/qvu_log.h"
#include "src/common/sysroot/qvu_sysroot.h"

namespace {

// Clears the caller's string first, so a failed read never leaves the previous attribute's text
// behind, and cuts longer lines to 511 characters.
bool ReadFirstLine(const std::string& hostPath, std::string& line) {
  line.clear();
  if (!qvu::ReadHostFirstLine(qvu::SysPath(hostPath), line)) return false;
  if (line.size() > 511) line.resize(511);
  return true;
}

// The name becomes one directory component of a sysfs path, so an empty name, a slash or a dot
// entry would lead to some other directory.
bool ValidHostName(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

}  // namespace

int FCoEAdapter::GetCommonParameterPCIToHBALib(std::string& portWWN) {
  const std::string dir = "/sys/class/fc_host/" + m_fcHostName;
  std::string line;
  if (!ValidHostName(m_fcHostName) || !ReadFirstLine(dir + "/port_name", line)) {
    QVU_Log(L"GetCommonParameterPCIToHBALib: The Fcoe instance not configured properly" +
            QVU_ConvertToWstring(m_fcHostName));
    return QVU_ERR_GENERIC;
  }
  // Base 0 lets strtoull accept the 0x prefix. The loop stores the highest byte first:
  // 0x10000000c9abcdef gives wwn[0] = 0x10 and wwn[7] = 0xef.
  const unsigned long long value = std::strtoull(line.c_str(), nullptr, 0);
  for (int i = 0; i < 8; ++i) m_PortWWN.wwn[i] = static_cast<uint8_t>(value >> (56 - 8 * i));
  m_strPortWWN = QVU_WWNtoString(m_PortWWN.wwn);
  portWWN = m_strPortWWN;
  // These two attributes are optional: when a read fails, the member keeps its value and the
  // method still succeeds.
  if (ReadFirstLine(dir + "/symbolic_name", line)) m_strSymbolicName = line;
  if (ReadFirstLine(dir + "/supported_classes", line)) m_strSupportedClasses = line;
  return 0;
}

// The sysfs step must come first, since the port WWN it yields is the key by which HbaAPIInitData
// finds the port in the library.
int FCoEAdapter::InitHardwareDetails() {
  std::string portWWN;
  const int result = GetCommonParameterPCIToHBALib(portWWN);
  if (result != 0) return result;
  return HbaAPIInitData(portWWN);
}
