// The ServiceAPI call of a request object, over the CIM connection of the entry call's session.
#include <utility>

#include "core/serviceapi/cim_session.h"
#include "core/serviceapi/ksx_cim_parser.h"
#include "core/api/qvu_convert.h"
#include "core/api/qvu_log.h"
#include "core/serviceapi/wbem_interface.h"

namespace {
// A function-local static is constructed on first use, so it is ready whenever it is first asked
// for. While it holds no function, calls go to the CIM connection.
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
  // Old results go before the call, so a failed one cannot leave an earlier answer to be read as
  // its own. Number and document stay.
  ClearResultValues();
  const bool viaTransport = static_cast<bool>(TestTransport());
  return SendInCimSession(
      m_apiNumber, m_requestXML, !viaTransport,
      [&](WBEMInterface* connection, std::wstring& retVal, std::wstring& apiRetValue,
          std::wstring& responseXML) {
        // A null connection is the sign to use the test transport.
        if (!connection)
          return TestTransport()(number, command, m_requestXML, retVal, apiRetValue, responseXML);
        return connection->ExecKSXServiceAPI(number, command, m_requestXML, retVal, apiRetValue,
                                             responseXML);
      },
      m_retVal, m_apiRetValue, m_responseXML);
}

bool KSXCIMParser::SendForPnpId(APINumber number, const std::wstring& pnpId,
                                const std::wstring& failureText) {
  // The number comes first because BuildRequestDocument names the enclosing element after it. Both
  // the number and the request document held before are replaced.
  SetNumber(number);
  SetRequestXML(BuildRequestDocument({{L"PhyPnpId", pnpId}}));
  if (ExecKSXServiceAPI() == 0) return true;
  QVU_Log(failureText + GetCommandName(number) + L" Failed with " + GetAPIRetValue());
  return false;
}
