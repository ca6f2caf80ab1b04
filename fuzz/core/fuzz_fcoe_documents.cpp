// The FCoE layer's readers of provider responses (DCBX configuration 129, FCoE device 157, VN
// ports 159, NIC partitions 180) and the DCB configuration grammar: the first byte picks the
// reader, the rest is the document (UTF-8) or the five texts of the grammar, split at NUL bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/fcoe/dcb_text_forms.h"
#include "core/api/qvu_exception.h"
#include "core/api/qvu_text.h"
#include "core/fcoe/zw_fcoe_adapter.h"

namespace {

class Reader : public ZWFCoEAdapter {
 public:
  Reader() : ZWFCoEAdapter(L"zwfcoe") {
    m_strPortWWN = "20:00:02:A7:C3:5A:31:12";
    m_strSymbolicName = "vyx2fc over eth4.1002-fcoe";
    m_strPortSpeed = "10 Gbps ";
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::wstring document = qvu::Utf8ToWide(text);
  Reader reader;
  switch (data[0] % 5) {
    case 0: {
      HX_DCBX_CFG_PARAMS config{};
      ZWFCoEAdapter::ConvertDCBCfgXMLtoStruct(config, document);
      std::wstring element;
      ZWFCoEAdapter::ConvertDCBCfgStructtoXML(config, document, element);
      break;
    }
    case 1: reader.ProcessXMLGetFCoEDeviceCmd(document); break;
    case 2: reader.ProcessXMLGetVNPortsOnFCoEDevice(L"20:00:02:A7:C3:5A:31:12", document); break;
    case 3: reader.ProcessXMLHxapiGetNicPartition(document); break;
    default: {
      std::vector<std::string> parts(6);
      size_t part = 0;
      for (char c : text) {
        if (c == '\0' && part + 1 < parts.size()) ++part;
        else parts[part] += c;
      }
      _DCBCfg input;
      input.PFCCfg.PFCEnabledOnPriorities = parts[0];
      input.ETSCfg.PriorityAssignmentStringTable = parts[1];
      input.ETSCfg.AppPriorityAssignments = parts[2];
      input.ETSCfg.PriGroupBandwidthTable = parts[3];
      input.PFCEnable = parts[4];
      input.ETSEnable = parts[5];
      HX_DCBX_CFG_PARAMS config{};
      try {
        dcbtext::ParseDcbConfig(input, config);
      } catch (const QVUException&) {
      }
      break;
    }
  }
  return 0;
}
