// "hxsim dump": the simulated host as the product will see it, through the library's calls.
#include "dump.h"

#include <cstdio>
#include <string>
#include <vector>

#include "hxapi.h"

namespace hxsim {
namespace {

std::string Hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%04X", v);
  return buf;
}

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
  if (ls.status.link_status != 1) return "link down";
  return "link up " + std::to_string(ls.status.link_speed) + " Mb/s";
}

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

}  // namespace

int DumpHost(std::ostream& out) {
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
  if (count && HxapiGetAllPhyNicHandles(handles.data(), count) != HXAPI_SUCCESS) rc = 1;
  out << "library " << major << "." << minor << "." << build << ", " << count
      << " physical functions\n";
  for (uint32_t h : handles) {
    if (!Function(out, "", "nic", h)) {
      rc = 1;
      continue;
    }
    HX_ADAPTER_INFO_EX rec{};
    rec.version = HX_ADAPTER_INFO_EX_VERSION;
    HxapiGetPhyNic(h, &rec);
    if (rec.iscsi_handle && !Function(out, "  ", "iscsi", rec.iscsi_handle)) rc = 1;
    if (rec.fcoe_handle && !Function(out, "  ", "fcoe", rec.fcoe_handle)) rc = 1;
  }
  HxapiUninitialize();
  return rc;
}

}  // namespace hxsim
