#include "core/identity/phy_pnp_request.h"

int SendPhyPnpIdRequest(KSXCIMParser& request, APINumber number, const std::wstring& pnpId,
                        const std::vector<std::pair<std::wstring, std::wstring>>& further) {
  request.ClearResultValues();
  request.SetNumber(number);
  std::vector<std::pair<std::wstring, std::wstring>> children{{L"PhyPnpId", pnpId}};
  children.insert(children.end(), further.begin(), further.end());
  // Element texts are escaped: a PnP id is base64 text, so escaping never changes a valid one.
  request.SetRequestXML(request.BuildRequestDocument(children));
  return request.ExecKSXServiceAPI();
}
