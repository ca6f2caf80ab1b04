/*
 * Fills in the identity and port values of an offload-iSCSI adapter by asking the provider through
 * KSXCIMParser requests. InitVendorDetails drives the rest: it finds the PnP id first, because the
 * requests that follow are addressed by m_pnpId, then reads adapter info, TCP/IP settings and
 * firmware version into shared members. Each reader sends its request and parses the answer only
 * when sending returned 0.
 */
#include "core/iscsi/zw_ois_adapter.h"

#include "core/serviceapi/hxapi_interface.h"
#include "core/serviceapi/ksx_cim_parser.h"
#include "core/identity/oem_caption_table.h"
#include "core/identity/phy_pnp_request.h"
#include "core/api/qvu_convert.h"
#include "core/api/qvu_exception.h"

ZWOISAdapter::ZWOISAdapter(const std::wstring& kind) : iSCSIAdapter(kind) {
  m_minDriverVersion = "2.7.8.1d";
  m_minFirmwareVersion = "7.10.1";
}

ZWOISAdapter::~ZWOISAdapter() = default;

bool ZWOISAdapter::isSupportedAdapterSetAdapterName() {
  std::string caption;
  // The name is set even when the lookup fails; the result only tells whether the subsystem key
  // was found.
  const bool supported = LookupOemCaption(m_pciSubsystemKey, caption);
  m_adapterName = SlotAdapterName(m_slot, caption);
  return supported;
}

int ZWOISAdapter::InitVendorDetails() {
  const std::wstring bus = QVU_ConvertToWstring(m_bus), device = QVU_ConvertToWstring(m_device),
                     function = QVU_ConvertToWstring(m_function);
  std::wstring pnpId;
  KSXCIMParser lookup;
  if (lookup.GetDevicePnPId(bus, device, function, pnpId, m_nicHandle)) {
    m_pnpId = pnpId;
    const int result = GetAdapterInfo();
    if (result == 0) {
      InitTCPIPConfig();
      InitiSCSIFirmwareVersion();
    }
    // Partition status is asked for even after GetAdapterInfo failed, and its outcome does not
    // change the returned result.
    KSXCIMParser partition;
    partition.GetNicPartitionStatus(m_pnpId, m_flexMode);
    return result;
  }
  HXAPIInterface::Instance()->HXAPIInitVBDHandle(m_bus, m_device, m_function, m_nicHandle, m_nicType);
  GetAdapterInfo();
  InitTCPIPConfig();
  InitiSCSIFirmwareVersion();
  return 0;
}

int ZWOISAdapter::GetAdapterInfo() {
  KSXCIMParser request;
  const int sent = SendPhyPnpIdRequest(request, API_HxapiGetAdapterInfoEx, m_pnpId);
  if (sent != 0) return sent;
  const int result = request.ProcessXMLGetAdapterInfo(m_nicType, m_nicHandle, m_linkStatus);
  // Down needs a successful parse and a text of digits alone worth 5: "5" gives Down, while "5x",
  // an empty text or a failed parse gives Up.
  m_linkStatus = (result == 0 && !m_linkStatus.empty() &&
                  QVU_GetULongValue(m_linkStatus.c_str(), 10) == 5 &&
                  m_linkStatus.find_first_not_of("0123456789") == std::string::npos)
                     ? "Down"
                     : "Up";
  // Both speed results are dropped, so a failed speed query does not fail the adapter info.
  GetActualLinkSpeed();
  GetMaxLinkSpeed();
  return result;
}

int ZWOISAdapter::GetMaxLinkSpeed() {
  KSXCIMParser request;
  const int sent = SendPhyPnpIdRequest(request, API_HxapiGetQARNNicInfoEx, m_pnpId);
  return sent != 0 ? sent : request.ProcessXMLiSCSIHxapiGetQARNNicInfoEx(m_maxLinkSpeed);
}

int ZWOISAdapter::GetActualLinkSpeed() {
  KSXCIMParser request;
  const int sent = SendPhyPnpIdRequest(request, API_HxapiGetQarnNicParamInfo, m_pnpId,
                                       {{L"ParamName", L"SpeedDuplex"}, {L"OutputType", L"0"}});
  return sent != 0 ? sent : request.ProcessXMLHxapiGetQarnNicParamInfo(m_portSpeed);
}

int ZWOISAdapter::InitiSCSIFirmwareVersion() {
  KSXCIMParser request;
  const int sent = SendPhyPnpIdRequest(request, API_HxapiGetQ293FwInfo, m_pnpId);
  // Returning here leaves m_firmwareVersion as it was.
  if (sent != 0) return sent;
  const int result = request.ProcessXMLInitiSCSIFirmwareVersion(m_firmwareVersion);
  if (m_firmwareVersion.find('v') != std::string::npos) m_firmwareVersion.erase(0, 1);
  return result;
}
