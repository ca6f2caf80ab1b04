// The ServiceAPI call of a request object: one CIM connection per request.
#include <utility>

#include "ksx_cim_parser.h"
#include "qvu_convert.h"
#include "qvu_log.h"
#include "wbem_interface.h"

namespace {
KSXCIMParser::Transport& TestTransport() {
  static KSXCIMParser::Transport transport;
  return transport;
}
}  // namespace

void KSXCIMParser::SetTransportForTesting(Transport transport) {
  TestTransport() = std::move(transport);
}

int KSXCIMParser::ExecKSXServiceAPI() {
  const std::wstring number = QVU_NumerictoWString(static_cast<uint32_t>(m_apiNumber), false);
  const std::wstring command = GetCommandName(m_apiNumber);
  ClearResultValues();
  if (TestTransport())
    return TestTransport()(number, command, m_requestXML, m_retVal, m_apiRetValue, m_responseXML);
  WBEMInterface wbem("root/zezudevar");
  return wbem.ExecKSXServiceAPI(number, command, m_requestXML, m_retVal, m_apiRetValue,
                                m_responseXML);
}

bool KSXCIMParser::SendForPnpId(APINumber number, const std::wstring& pnpId,
                                const std::wstring& failureText) {
  SetNumber(number);
  SetRequestXML(BuildRequestDocument({{L"PhyPnpId", pnpId}}));
  if (ExecKSXServiceAPI() == 0) return true;
  QVU_Log(failureText + GetCommandName(number) + L" Failed with " + GetAPIRetValue());
  return false;
}
