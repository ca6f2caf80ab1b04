#pragma once
// A stand-in for the provider's ServiceAPI, installed as the request object's test transport:
// answers the adapter-information requests (4, 7, 14, 18, 42) from a table of functions, other
// requests from fixed documents, and records every request document it receives.
#include <map>
#include <string>
#include <vector>

#include "core/serviceapi/ksx_cim_parser.h"

namespace adaptertest {

struct FakeFunction {
  std::wstring pnpId;
  std::wstring bus, device, function;  // decimal texts, as the provider gives them
  uint32_t handle = 0;
  uint32_t fcoeHandle = 0;
  uint32_t subsystemVendor = 0xF1A6, subsystemDevice = 0x5A31;
  std::wstring linkStatus = L"0";  // empty: the element is left out
  std::wstring iscsiFirmware = L"7.10.2", fcoeFirmware = L"v7.10.3";
  std::wstring mfMode = L"0";
};

class FakeProvider {
 public:
  explicit FakeProvider(std::vector<FakeFunction> functions) : functions_(std::move(functions)) {
    KSXCIMParser::PnpidBusDevFunMap.clear();
    KSXCIMParser::SetTransportForTesting([this](const std::wstring& number, const std::wstring&,
                                                const std::wstring& request, std::wstring& retVal,
                                                std::wstring& apiRet, std::wstring& out) {
      return Answer(number, request, retVal, apiRet, out);
    });
  }
  ~FakeProvider() {
    KSXCIMParser::SetTransportForTesting(nullptr);
    KSXCIMParser::PnpidBusDevFunMap.clear();
  }
  FakeProvider(const FakeProvider&) = delete;
  FakeProvider& operator=(const FakeProvider&) = delete;

  // Fixed answers by request number, served whatever the request names (the offload operations'
  // documents); a request number in `failing` still fails.
  std::map<std::wstring, std::wstring> answers;
  // Request numbers that answer as failed calls.
  std::vector<std::wstring> failing;
  // Request numbers that answer as failed calls whose request gave this code ("RetVal").
  std::map<std::wstring, std::wstring> failingWith;
  // Every request: number -> documents in arrival order.
  std::map<std::wstring, std::vector<std::wstring>> requests;

  size_t Count(const std::wstring& number) const {
    const auto it = requests.find(number);
    return it == requests.end() ? 0 : it->second.size();
  }

 private:
  const FakeFunction* Match(const std::wstring& request) const {
    for (const auto& f : functions_)
      if (request.find(L"<PhyPnpId>" + f.pnpId + L"</PhyPnpId>") != std::wstring::npos) return &f;
    return nullptr;
  }

  int Answer(const std::wstring& number, const std::wstring& request, std::wstring& retVal,
             std::wstring& apiRet, std::wstring& out) {
    requests[number].push_back(request);
    if (const auto code = failingWith.find(number); code != failingWith.end()) {
      retVal = code->second, apiRet = L"2";
      return 0x1002;
    }
    for (const auto& n : failing) {
      if (n == number) {
        retVal = L"1", apiRet = L"2";
        return 0x1002;
      }
    }
    retVal = L"0", apiRet = L"0";
    if (const auto fixed = answers.find(number); fixed != answers.end()) {
      out = fixed->second;
      return 0;
    }
    if (number == L"4") {
      out = L"<HxapiGetAllPhyPnpIds_OUTPUT>";
      for (const auto& f : functions_) out += L"<PnpId>" + f.pnpId + L"</PnpId>";
      out += L"</HxapiGetAllPhyPnpIds_OUTPUT>";
      return 0;
    }
    const FakeFunction* f = Match(request);
    if (!f) {
      out = L"<x/>";
      retVal = L"1", apiRet = L"2";
      return 0x1002;
    }
    if (number == L"7") {
      out = L"<HxapiGetAdapterInfoEx_OUTPUT><HxapiAdapterInfoEx_OUTPUT>"
            L"<HxapiAdapterInfo_OUTPUT><nic_type>5</nic_type><handle>" + std::to_wstring(f->handle) +
            L"</handle><driver_version>7.10.3</driver_version></HxapiAdapterInfo_OUTPUT>"
            L"<bus_no>" + f->bus + L"</bus_no><device_no>" + f->device + L"</device_no><function_no>" +
            f->function + L"</function_no>" +
            (f->fcoeHandle ? L"<fcoe_handle>" + std::to_wstring(f->fcoeHandle) + L"</fcoe_handle>" : L"") +
            L"<subsystem_vendor_id>" + std::to_wstring(f->subsystemVendor) + L"</subsystem_vendor_id>"
            L"<subsystem_id>" + std::to_wstring(f->subsystemDevice) + L"</subsystem_id>"
            L"<driver_name>vyx2fc</driver_name><major_version_number>2</major_version_number>"
            L"<minor_version_number>3</minor_version_number><drv_build_ver_num>10</drv_build_ver_num>" +
            (f->linkStatus.empty() ? L"" : L"<link_status>" + f->linkStatus + L"</link_status>") +
            L"</HxapiAdapterInfoEx_OUTPUT></HxapiGetAdapterInfoEx_OUTPUT>";
    } else if (number == L"14") {
      out = L"<HxapiGetQARNNicInfoEx_OUTPUT><QARN_NIC_INFO_EX_OUTPUT><MaxSpeed>5</MaxSpeed><mf_mode>" +
            f->mfMode + L"</mf_mode></QARN_NIC_INFO_EX_OUTPUT></HxapiGetQARNNicInfoEx_OUTPUT>";
    } else if (number == L"18") {
      out = L"<HxapiGetQ293FwInfo_OUTPUT><HxFwInfoQ293_OUTPUT><iscsib>" + f->iscsiFirmware +
            L"</iscsib><fcoe_boot>" + f->fcoeFirmware + L"</fcoe_boot></HxFwInfoQ293_OUTPUT>"
            L"</HxapiGetQ293FwInfo_OUTPUT>";
    } else if (number == L"42") {
      out = L"<HxapiGetQarnNicParamInfo_OUTPUT><QarnNicCfgParamInfo_OUTPUT><Value>12</Value>"
            L"</QarnNicCfgParamInfo_OUTPUT></HxapiGetQarnNicParamInfo_OUTPUT>";
    } else {
      retVal = L"1", apiRet = L"2";
      return 0x1002;
    }
    return 0;
  }

  std::vector<FakeFunction> functions_;
};

}  // namespace adaptertest
