// "hxsim dump": the simulated host as the product will see it, through the library's calls
// (LLDP TLVs through the product's own decoder).
#include "sim/tool/dump.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "hxapi.h"
#include "provider/model/parsers/lldp_tlv.h"

namespace hxsim {
namespace dump {
namespace {

// Four digits are the least, not the most: 0x5 prints as 0x0005, and a full 32-bit value prints
// all eight digits, which still fit the buffer.
std::string Hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%04X", v);
  return buf;
}

// `rec` must be filled already, as only the service name is fetched here. The bus, device and
// function numbers are printed in decimal.
std::string PnpId(uint32_t handle, const HX_ADAPTER_INFO_EX& rec) {
  char name[HX_SERVICE_NAME_SIZE] = {};
  if (HxapiGetServiceName(handle, name, sizeof name) != HXAPI_SUCCESS) return "?";
  return std::to_string(rec.bus_no) + ":" + std::to_string(rec.device_no) + ":" +
         std::to_string(rec.function_no) + ":" + name;
}

std::string Link(uint32_t handle) {
  HX_LINK_STATUS_EX ls{};
  ls.version = HX_LINK_STATUS_EX_VERSION;
  if (HxapiRetrieveLinkStatusEx(handle, &ls) != HXAPI_SUCCESS) return "link ?";
  // Any status other than 1 is shown as down. The speed is divided as an integer, so 10000000 Kbps
  // becomes 10000 Mb/s.
  if (ls.status.link_status != 1) return "link down";
  return "link up " + std::to_string(ls.line_speed_Kbps / 1000) + " Mb/s";
}

// Prints one line in either case. The false for an unreadable function lets DumpHost go on with
// the others and still return 1.
bool Function(std::ostream& out, const char* indent, const char* kind, uint32_t handle) {
  HX_ADAPTER_INFO_EX rec{};
  rec.version = HX_ADAPTER_INFO_EX_VERSION;
  if (HxapiGetPhyNic(handle, &rec) != HXAPI_SUCCESS) {
    out << indent << kind << " " << Hex(handle) << " not readable\n";
    return false;
  }
  out << indent << kind << " " << Hex(handle) << "  " << PnpId(handle, rec) << "  type "
      << rec.info.nic_type << "  mac " << rec.info.current_mac_addr << "  permanent "
      << rec.info.permanent_mac_addr << "  " << Link(handle) << "\n";
  return true;
}

// Zero-terminated strings from `pos`; with `pairs`, the end is an empty first string of a pair
// (the second may be empty), else any empty string.
std::vector<std::string> Strings(const std::string& block, bool pairs) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < block.size()) {
    // Without a further zero byte, find gives npos and min cuts it to the block's end, so an
    // unterminated last string is still taken.
    const size_t end = std::min(block.find('\0', pos), block.size());
    std::string text = block.substr(pos, end - pos);
    pos = end + 1;
    // An odd count means that a pair's second text is due, which may be empty. With `pairs`, the
    // texts "a", "", "b", "c", "" give a, "", b, c and end at the fifth; without it, the list ends
    // after "a".
    if (text.empty() && !(pairs && out.size() % 2)) break;
    out.push_back(std::move(text));
  }
  return out;
}

// "a=b; c=d" of a key/value or value/name text.
std::string Pairs(const std::string& block, const char* between, const char* join) {
  const std::vector<std::string> texts = Strings(block, true);
  std::string out;
  // A last text without a partner is dropped.
  for (size_t i = 0; i + 1 < texts.size(); i += 2)
    out += (out.empty() ? "" : join) + texts[i] + between + texts[i + 1];
  return out;
}

// Each driver parameter with the description keys and enumeration entries the library answers.
void Params(std::ostream& out, uint32_t handle) {
  uint32_t size = 0;
  // The first call has no buffer and only asks for the size; the second fills a buffer of that
  // size. The parameter texts below are fetched by the same two steps.
  if (HxapiGetQarnNicParamList(handle, nullptr, &size) != HXAPI_SUCCESS) return;
  std::string names(size, '\0');
  if (HxapiGetQarnNicParamList(handle, names.data(), &size) != HXAPI_SUCCESS) return;
  for (const std::string& name : Strings(names, false)) {
    uint32_t sizes[3] = {};
    if (HxapiGetQarnNicParamInfo(handle, name.c_str(), nullptr, &sizes[0], nullptr, &sizes[1],
                                 nullptr, &sizes[2]) != HXAPI_SUCCESS)
      continue;
    std::string texts[3] = {std::string(sizes[0], '\0'), std::string(sizes[1], '\0'),
                            std::string(sizes[2], '\0')};
    if (HxapiGetQarnNicParamInfo(handle, name.c_str(), texts[0].data(), &sizes[0], texts[1].data(),
                                 &sizes[1], texts[2].data(), &sizes[2]) != HXAPI_SUCCESS)
      continue;
    // c_str() ends the value at its first zero byte, so the rest of the buffer is not printed. The
    // other two texts go to Pairs whole, as their zero bytes separate the entries.
    out << "  param " << name << " = '" << texts[0].c_str() << "'  "
        << Pairs(texts[1], "=", "; ");
    const std::string entries = Pairs(texts[2], " ", ", ");
    if (!entries.empty()) out << "  {" << entries << "}";
    out << "\n";
  }
}

// The LLDP neighbour as the product decodes the record's TLVs.
void LldpNeighbour(std::ostream& out, uint32_t handle) {
  HX_LLDP_PARAMS l{};
  l.version = HX_LLDP_PARAMS_VERSION;
  if (HxapiGetLldpParams(handle, &l) != HXAPI_SUCCESS) return;
  const std::string chassis = hxmodel::DecodeLldpIdWords(l.remote_chassis_id, hxmodel::kLldpChassisIdType);
  const std::string port = hxmodel::DecodeLldpIdWords(l.remote_port_id, hxmodel::kLldpPortIdType);
  // A record with neither id prints nothing; one id alone is enough for the line.
  if (chassis.empty() && port.empty()) return;
  out << "  lldp neighbour chassis " << chassis << "  port " << port << "\n";
}

}  // namespace
}  // namespace dump

// Returns 0 only if the listing calls succeeded and the functions found could be read. Failures in
// parameters, link state or LLDP data leave the result as it is.
int DumpHost(std::ostream& out) {
  using namespace dump;
  uint32_t major = 0, minor = 0, build = 0;
  HxapiGetVersion(&major, &minor, &build);
  if (HxapiInitializeEx(0) != HXAPI_SUCCESS) {
    out << "the library did not initialize\n";
    return 1;
  }
  uint32_t count = 0;
  int rc = 0;
  if (HxapiGetNumPhyNicEx(&count) != HXAPI_SUCCESS) rc = 1;
  std::vector<uint32_t> handles(count);
  // With no functions there is nothing to fetch, and an empty vector's data() may be null.
  if (count && HxapiGetAllPhyNicHandles(handles.data(), count) != HXAPI_SUCCESS) rc = 1;
  out << "library " << major << "." << minor << "." << build << ", " << count
      << " physical functions\n";
  for (uint32_t h : handles) {
    if (!Function(out, "", "nic", h)) {
      rc = 1;
      continue;
    }
    // Function keeps its record to itself, so it is read again here for the handles of the iSCSI
    // and FCoE functions. A handle of 0 means that there is none to print.
    HX_ADAPTER_INFO_EX rec{};
    rec.version = HX_ADAPTER_INFO_EX_VERSION;
    HxapiGetPhyNic(h, &rec);
    if (rec.iscsi_handle && !Function(out, "  ", "iscsi", rec.iscsi_handle)) rc = 1;
    if (rec.fcoe_handle && !Function(out, "  ", "fcoe", rec.fcoe_handle)) rc = 1;
    Params(out, h);
    LldpNeighbour(out, h);
  }
  // Reached on every path after a successful initialization, so the loop above must not return
  // early.
  HxapiUninitialize();
  return rc;
}

}  // namespace hxsim
