// The PnP-id map: PCI location of every physical function the provider knows -> its PnP id
// and management-library handles. Filled once per process from requests 4 and 7.
#include <cwchar>

#include "core/serviceapi/cim_session.h"
#include "core/api/qvu_exception.h"
#include "core/serviceapi/ksx_answer_fields.h"
#include "core/serviceapi/ksx_cim_parser.h"
#include "core/api/qvu_convert.h"
#include "core/api/qvu_log.h"

// Shared by all parser objects. The key holds bus, device and function as the texts the provider
// reported, not as numbers, so a lookup must spell them the same way.
std::map<KSXCIMParser::BusDevFun, DEVICEPnPHANDLE> KSXCIMParser::PnpidBusDevFunMap;

void KSXCIMParser::CreatePnPIdBusDevFunMap() {
  // An empty map means "not filled yet". If a request failed or no device gave a location, the
  // next caller therefore tries again.
  if (!PnpidBusDevFunMap.empty()) return;
  KSXCIMParser request;
  request.ClearAllProperties();
  request.SetNumber(API_HxapiGetAllPhyPnpIds);
  if (request.ExecKSXServiceAPI() != 0) return;
  std::list<std::wstring> pnpIds;
  if (request.ProcessKSXResponseXMLAsList(pnpIds) != 0) return;

  for (const std::wstring& pnpId : pnpIds) {
    // The same request object serves each device, so the previous answer has to go before the next
    // one is asked for.
    request.ClearResultValues();
    // A device that doesn't answer is left out, and the others still get their entry.
    if (!request.SendForPnpId(API_HxapiGetAdapterInfoEx, pnpId,
                              L"Failed to retrieve device PnP Ids. Method "))
      continue;
    std::wstring bus, device, function;
    uint32_t nicHandle = 0, fcoeHandle = 0;
    request.GetBusDevFun(bus, device, function, nicHandle, fcoeHandle);
    // GetBusDevFun reports failure just by leaving its outputs alone, so empty parts mean no
    // usable answer. An entry with a partial location could not be looked up.
    if (bus.empty() || device.empty() || function.empty()) continue;
    PnpidBusDevFunMap[{bus, device, function}] = DEVICEPnPHANDLE{pnpId, nicHandle, fcoeHandle};
  }
}

// Reads the location and both handles from the answer held by this object. Values not found keep
// what the caller passed in, which is why the caller starts with empty texts and zero handles.
void KSXCIMParser::GetBusDevFun(std::wstring& bus, std::wstring& device, std::wstring& function,
                                uint32_t& nicHandle, uint32_t& fcoeHandle) {
  const std::wstring name = GetCommandName(m_apiNumber);
  if (name.empty() || GetResponseXML().empty()) {
    QVU_Log(L"Could not Process the Response XML as response XML or Command name is/are empty.");
    return;
  }
  xmlparser::XMLResults results{};
  const std::wstring tag = name + L"_OUTPUT";
  // Read only: the adapter readers of this entry call share the tree.
  const xmlparser::XMLNode output =
      ParseSessionAnswer(m_apiNumber, m_requestXML, GetResponseXML(), tag, results, ksx::kAdapterInfoFields);
  if (results.error != xmlparser::eXMLErrorNone) {
    QVU_Log(L"Failed to Process the XML stream for the command " + name + L". Error:" +
            std::to_wstring(static_cast<int>(results.error)));
    return;
  }
  if (m_apiNumber != API_HxapiGetAdapterInfoEx) {
    QVU_Log(L"Processing Logic not yet available for " + name);
    return;
  }
  const xmlparser::XMLNode record = output.getChildNode(0);
  // Counts the values found, so the scan can stop after bus, device, function and the two handles
  // instead of going through the rest of the record.
  int taken = 0;
  for (int i = 0; i < record.nChildNode() && taken < 5; ++i) {
    const xmlparser::XMLNode child = record.getChildNode(i);
    // A record has dozens of fields: names are compared in place, texts copied only when read.
    const wchar_t* const childName = child.getName() ? child.getName() : L"";
    const auto text = [&child] { return QVU_GetStringW(child.getText(0)); };
    if (std::wcscmp(childName, L"bus_no") == 0) bus = text(), ++taken;
    else if (std::wcscmp(childName, L"device_no") == 0) device = text(), ++taken;
    else if (std::wcscmp(childName, L"function_no") == 0) function = text(), ++taken;
    else if (std::wcscmp(childName, L"fcoe_handle") == 0)
      fcoeHandle = QVU_GetULongValueW(text().c_str(), 10), ++taken;
    else if (std::wcscmp(childName, L"HxapiAdapterInfo_OUTPUT") == 0) {
      std::wstring handle;
      // This handle lies one level deeper than the other four values, inside the nested adapter
      // info. It counts as taken only if it could be read.
      if (GetValuesFromXML(child, L"handle", 1, handle, true, true, false, L"")) {
        nicHandle = QVU_GetULongValueW(handle.c_str(), 10);
        ++taken;
      }
    }
  }
}

bool KSXCIMParser::GetDevicePnPId(const std::wstring& bus, const std::wstring& device,
                                  const std::wstring& function, std::wstring& pnpId,
                                  uint32_t& nicHandle) {
  // Cleared first so that a failed lookup can't leave a handle from an earlier device; pnpId is
  // not touched in that case.
  nicHandle = 0;
  CreatePnPIdBusDevFunMap();
  const auto it = PnpidBusDevFunMap.find({bus, device, function});
  if (it == PnpidBusDevFunMap.end()) {
    QVU_Log(L"Device PnP Id not found for the device " + bus + L":" + device + L":" + function +
            L"(bus:device:fun)");
    return false;
  }
  pnpId = it->second.pnpId;
  nicHandle = it->second.nicHandle;
  return true;
}

// Finds a function that has an FCoE handle, going through the map in key order. If there is none,
// it returns false with nicHandle 0 and the texts unchanged.
bool KSXCIMParser::GetInitFCoEDevicePnPId(std::wstring& bus, std::wstring& device,
                                          std::wstring& function, std::wstring& pnpId,
                                          uint32_t& nicHandle, unsigned which) {
  nicHandle = 0;
  bool found = false;
  CreatePnPIdBusDevFunMap();
  for (const auto& [location, entry] : PnpidBusDevFunMap) {
    // A zero handle marks a function for which the adapter answer gave no FCoE handle.
    if (entry.fcoeHandle == 0) continue;
    std::tie(bus, device, function) = location;
    pnpId = entry.pnpId;
    nicHandle = entry.nicHandle;
    found = true;
    // With 1 the first match stands. Any other value lets the loop run on, each match overwriting
    // the one before, so the last one is returned.
    if (which == 1) break;
  }
  return found;
}

// An error means an empty id or a failed request. If the answer can't be loaded or carries no id,
// the result is 0 and fcoePnpId keeps its value, so callers should pass it in empty.
int KSXCIMParser::GetFCoEPnpId(const std::wstring& pnpId, std::wstring& fcoePnpId) {
  if (pnpId.empty()) {
    QVU_Log(L"Unable to query the FCoE PnP Id - Empty Device PnP Id");
    return QVU_ERR_GENERIC;
  }
  if (!SendForPnpId(API_HxapiGetFCoEPnpId, pnpId, L"Failed .. Method ")) return QVU_ERR_GENERIC;
  // The answer carries the FCoE function's PnP id; hand it back to the caller.
  xmlparser::XMLNode output;
  if (LoadXMLStream(output)) {
    std::wstring value;
    if (GetValuesFromXML(output, L"FCoEPnpId", 1, value, true, true, false, L"")) fcoePnpId = value;
  }
  return 0;
}
