// FIP and fabric details of a ZWFCoE port from the provider (requests 159 and 157), and the
// port's share of the link bandwidth from the NIC partition configuration (request 180).
#include <sstream>

#include "core/serviceapi/ksx_cim_parser.h"
#include "core/serviceapi/ksx_xml_nodes.h"
#include "core/identity/phy_pnp_request.h"
#include "core/api/qvu_convert.h"
#include "core/api/qvu_exception.h"
#include "core/api/qvu_log.h"
#include "core/fcoe/zw_fcoe_adapter.h"

namespace {

using ksx::Node;

// A byte list ("<name>_0".."<name>_<n-1>", decimal) as upper-case hex bytes joined by ":";
// false when the list's first element is missing.
bool ByteList(KSXCIMParser& parser, const Node& node, const wchar_t* name, unsigned count,
              std::string& out) {
  // The output is assigned only on success, so a missing list leaves the caller's member as it
  // was. Elements 32 and 171 read "20:AB".
  std::wstring text;
  if (!parser.GetValuesFromXML(node, name, count, text, false, false, true, L":")) return false;
  out = QVU_ConvertToString(text);
  return true;
}

// Symbolic names end like "...eth4.1002-fcoe": the VLAN stands between the last "." and the
// last "-".
bool VlanOfSymbolicName(const std::string& name, std::string& vlan) {
  // In "eth4.1002-fcoe" the dot is at 4 and the dash at 9, so the four characters from 5 are
  // taken: "1002". When the dash comes before the dot, everything after the dot counts.
  const size_t dash = name.rfind('-'), dot = name.rfind('.');
  if (dash == std::string::npos || dot == std::string::npos) return false;
  vlan = dot > dash ? name.substr(dot + 1) : name.substr(dot + 1, dash - dot - 1);
  return true;
}

}  // namespace

int ZWFCoEAdapter::GetFCoEDeviceInfoCIM() {
  KSXCIMParser request;
  const int ports = SendPhyPnpIdRequest(request, API_GetVNPortsOnFCoEDevice, m_strPhyPnpId);
  if (ports != 0) {
    QVU_Log(L"Failed to retrieve device Info. Method " +
            KSXCIMParser::GetCommandName(API_GetVNPortsOnFCoEDevice) + L" Failed with " +
            request.GetAPIRetValue());
    return ports;
  }
  // The result is ignored, so the device request below is sent even when no entry matched this
  // port. m_strPortWWN must be known by now, or nothing can match.
  ProcessXMLGetVNPortsOnFCoEDevice(QVU_ConvertToWstring(m_strPortWWN), request.GetResponseXML());
  request.ClearAllProperties();
  const int device = SendPhyPnpIdRequest(request, API_GetFCoEDevice, m_strPhyPnpId);
  if (device != 0) return device;
  return ProcessXMLGetFCoEDeviceCmd(request.GetResponseXML());
}

int ZWFCoEAdapter::ProcessXMLGetVNPortsOnFCoEDevice(const std::wstring& portWWN,
                                                    const std::wstring& response) {
  // Reads the text passed in; the parser object here sends no request.
  KSXCIMParser parser(API_GetVNPortsOnFCoEDevice, L"");
  Node output;
  if (!parser.LoadXMLStream(output, response)) return QVU_ERR_GENERIC;
  // Stays an error until an entry with the wanted WWPN is found.
  int result = QVU_ERR_GENERIC;
  const std::string wanted = QVU_ConvertToString(portWWN);
  for (int i = 0; i < output.nChildNode(); ++i) {
    const Node entry = output.getChildNode(i);
    const Node port = entry.getChildNode(0);
    // Ends the walk at the first entry without content; the result is still 0 if this port's entry
    // came earlier.
    if (port.isEmpty()) {
      QVU_Log(L"Failed to Identify VN Ports On FCoE Device. Method XMLGetVNPortsOnFCoEDevice "
              L"response XML Node is not as expected!.");
      return result;
    }
    // Only this port's own entry counts; a "valid" flag of another port's entry says nothing
    // about this one.
    std::string wwpn;
    // An exact text comparison: the wanted WWN has to be eight upper-case hex bytes joined by
    // colons.
    if (!ByteList(parser, port, L"Wwpn", 8, wwpn) || wwpn != wanted) continue;
    ByteList(parser, port, L"FPMAMacAddress", 6, m_strFPMAMacAddress);
    ByteList(parser, port, L"FabricName", 8, m_strFabricName);
    ByteList(parser, port, L"FCFMacAddress", 6, m_strFCFMacAddress);
    ByteList(parser, port, L"FCFNodeWWN", 8, m_strFCFNodeWWN);
    ByteList(parser, port, L"FCFPortWWN", 8, m_strFCFPortWWN);
    // The VLAN comes from the stored symbolic name, not from this response; a name without a dot
    // or a dash leaves the old value.
    VlanOfSymbolicName(m_strSymbolicName, m_strFabricVLAN);
    const Node priority = port.getChildNode(L"FabricPriority");
    if (!priority.isEmpty()) m_strFabricPriority = ksx::NarrowText(priority);
    // The walk goes on after a match, so of two entries with the same WWPN the later one's values
    // stay.
    result = 0;
  }
  return result;
}

int ZWFCoEAdapter::ProcessXMLGetFCoEDeviceCmd(const std::wstring& response) {
  KSXCIMParser parser(API_GetFCoEDevice, L"");
  Node output;
  if (!parser.LoadXMLStream(output, response)) return QVU_ERR_GENERIC;
  const Node device = output.getChildNode(0);
  if (device.isEmpty()) {
    QVU_Log(L"Failed to Identify FCoE Device Information. Method ProcessXMLGetFCoEDeviceCmd "
            L"response XML Node is not as expected!.");
    return QVU_ERR_GENERIC;
  }
  const Node valid = device.getChildNode(L"valid");
  // A missing flag counts as invalid, and the stored MTU and selection method are then left
  // untouched.
  if (valid.isEmpty() || ksx::UNumber(valid) != 1) return QVU_ERR_GENERIC;
  const Node mtu = device.getChildNode(L"MTU");
  if (!mtu.isEmpty()) m_strMTU = ksx::NarrowText(mtu);
  const Node method = device.getChildNode(L"FCFSelectionMethod");
  if (method.isEmpty()) {
    // Unlike a missing MTU, which keeps its old value, a missing method is stored as not
    // available.
    m_strFCFSelectionMethod = "NOT AVAILABLE";
  } else {
    const std::string text = ksx::NarrowText(method);
    const uint32_t value = ksx::UNumber(method);
    // Values other than 0 and 1 are shown as the provider wrote them, so 2 reads "2".
    m_strFCFSelectionMethod = value == 0 ? "First Received" : value == 1 ? "High Priority" : text;
  }
  return 0;
}

int ZWFCoEAdapter::GetBandwidthPercentage() {
  KSXCIMParser request;
  if (SendPhyPnpIdRequest(request, API_HxapiGetNicPartition, m_strPhyPnpId) != 0) {
    QVU_Log(L"Failed .. Method " + KSXCIMParser::GetCommandName(API_HxapiGetNicPartition) +
            L" Failed with " + request.GetAPIRetValue());
    return QVU_ERR_GENERIC;
  }
  // The result is ignored: 0 means the provider answered, not that a function matched this port.
  ProcessXMLHxapiGetNicPartition(request.GetResponseXML());
  return 0;
}

int ZWFCoEAdapter::ProcessXMLHxapiGetNicPartition(const std::wstring& response) {
  KSXCIMParser parser(API_HxapiGetNicPartition, L"");
  Node output;
  if (!parser.LoadXMLStream(output, response)) return QVU_ERR_GENERIC;
  const Node config = output.getChildNode(0);
  if (config.isEmpty() || ksx::Name(config) != L"HxapiNicPartCfg_OUTPUT") return QVU_ERR_GENERIC;
  // The functions are named func_cfg_0 to func_cfg_7; one without content or without an FCoE WWN
  // is passed over.
  for (int i = 0; i < 8; ++i) {
    const std::wstring name = L"func_cfg_" + std::to_wstring(i);
    const Node function = config.getChildNode(name.c_str()).getChildNode(0);
    if (function.isEmpty()) continue;
    const Node wwnNode = function.getChildNode(L"fcoe_port_wwn");
    if (wwnNode.isEmpty()) continue;
    // The WWN as one decimal number: written as 16 hex digits it reads like the port's WWN text.
    const uint64_t wwn = QVU_GetULongLongValueW(ksx::Text(wwnNode).c_str(), 10);
    std::wostringstream hex;
    hex << std::uppercase << std::hex << wwn;
    // The digits are not padded: 2305843009213693952 gives "2000000000000000" and can match, while
    // a number with a leading zero digit, or 0 itself, comes out shorter and is skipped.
    if (hex.str().size() != 16 || QVU_ConvertToString(StrToWWNFormat(hex.str())) != m_strPortWWN)
      continue;
    const Node maxNode = function.getChildNode(L"max_bw");
    const uint32_t percent = maxNode.isEmpty() ? 0 : ksx::UNumber(maxNode);
    // Only the leading number is read, so "10 Gbps " gives 10.
    const unsigned long speed =
        m_strPortSpeed == "Not Established " ? 0 : std::strtoul(m_strPortSpeed.c_str(), nullptr, 10);
    if (speed == 0 || percent == 0) {
      // Without a maximum share there is no bandwidth to compute.
      m_strPortBandwidth = "N/A";
    } else {
      std::ostringstream text;
      // A speed of 10 with a maximum share of 25 gives "2.5 Gbps ", with the trailing blank.
      text << static_cast<float>(speed) * (static_cast<float>(percent) / 100.0f) << " Gbps ";
      m_strPortBandwidth = text.str();
    }
    return 0;
  }
  // No function carried this port's WWN, so m_strPortBandwidth keeps its earlier value.
  return QVU_ERR_GENERIC;
}
