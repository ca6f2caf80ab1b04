/*
 * Gives an FCoE port its identity and its driver and firmware versions. InitPCIDetails pairs the
 * FC host with a PCI function and stores location, NIC handle and PnP id; InitVendorDetails starts
 * from that location, and the requests sent after it are keyed by the PnP id. The first read of
 * port information after InitVendorDetails fetches the FIP and fabric details, with
 * m_bDeviceInfoRead as the switch between the two.
 */
#include "core/fcoe/zw_fcoe_adapter.h"

#include "core/fcoe/fc_host_pci.h"
#include "core/serviceapi/hxapi_interface.h"
#include "core/serviceapi/ksx_answer_fields.h"
#include "core/serviceapi/ksx_cim_parser.h"
#include "core/identity/oem_caption_table.h"
#include "core/identity/phy_pnp_request.h"
#include "core/api/qvu_convert.h"
#include "core/api/qvu_exception.h"
#include "core/api/qvu_log.h"

ZWFCoEAdapter::ZWFCoEAdapter(const std::wstring& kind) : FCoEAdapter(kind) {
  m_minDriverVersion = "2.3.10";
  m_minFirmwareVersion = "7.10.1";
}

ZWFCoEAdapter::~ZWFCoEAdapter() = default;

int ZWFCoEAdapter::InitPCIDetails(unsigned int) {
  GetPCIBusSlotMap();
  // The FC host is paired with its own PCI function through its sysfs device path; the host's
  // position in the listing says nothing about which function it is.
  PciLocation pci;
  // Both this and the map lookup below can fail before a handle, location or PnP id is assigned,
  // so those members then keep their earlier values.
  if (!FindFCHostPciLocation(m_fcHostName, pci)) return QVU_ERR_NO_NIC_HANDLE;
  // The map is keyed by decimal text, so bus 0x1a is looked up as "26".
  const std::wstring bus = std::to_wstring(pci.bus), device = std::to_wstring(pci.device),
                     function = std::to_wstring(pci.function);
  KSXCIMParser::CreatePnPIdBusDevFunMap();
  const auto entry = KSXCIMParser::PnpidBusDevFunMap.find({bus, device, function});
  // A PCI function that is listed without an FCoE handle is refused like one that is not listed.
  if (entry == KSXCIMParser::PnpidBusDevFunMap.end() || entry->second.fcoeHandle == 0)
    return QVU_ERR_NO_NIC_HANDLE;
  m_uNicHandle = entry->second.nicHandle;
  m_bus = QVU_ConvertToString(bus);
  m_device = QVU_ConvertToString(device);
  m_function = QVU_ConvertToString(function);
  m_strPhyPnpId = entry->second.pnpId;

  m_slot = 0;
  // Slots are looked up without the function number: "0000:04:00.2" becomes "0000:04:00", so the
  // functions of one card share a slot. Slot 0 stands when nothing is found.
  const auto slot = pcibusslot_map.find(pci.address.substr(0, pci.address.find('.')));
  if (slot != pcibusslot_map.end()) m_slot = slot->second;

  KSXCIMParser request;
  const int sent = SendPhyPnpIdRequest(request, API_HxapiGetAdapterInfoEx, m_strPhyPnpId);
  if (sent != 0) return sent;
  return request.ProcessXMLInitPCIDetailsCmd(m_driverName, m_driverVersion, m_subsystemDeviceId,
                                             m_subsystemVendorId);
}

bool ZWFCoEAdapter::isSupportedAdapterSetAdapterName() {
  std::string caption;
  const bool supported = LookupOemCaption(m_pciSubsystemKey, caption);
  if (supported) m_adapterName = caption;
  // Runs for unsupported cards too, on whatever name the adapter already had.
  m_adapterName = SlotAdapterName(m_slot, m_adapterName);
  return supported;
}

// Failures of the requests made here are not passed on: both branches end in 0. Without a PnP id
// from the lookup, GetAdapterInfo works with the one already stored.
int ZWFCoEAdapter::InitVendorDetails() {
  std::wstring pnpId;
  KSXCIMParser lookup;
  if (lookup.GetDevicePnPId(QVU_ConvertToWstring(m_bus), QVU_ConvertToWstring(m_device),
                            QVU_ConvertToWstring(m_function), pnpId, m_uNicHandle)) {
    m_strPhyPnpId = pnpId;
    GetAdapterInfo();
    KSXCIMParser partition;
    partition.GetNicPartitionStatus(m_strPhyPnpId, m_flexMode);
  } else {
    HXAPIInterface::Instance()->HXAPIInitVBDHandle(m_bus, m_device, m_function, m_uNicHandle,
                                                   m_uNicType);
    GetAdapterInfo();
  }
  // The FIP and fabric details are asked for when the port information is first read after this,
  // so that a listing of adapters sends no request (and prints no failure) for them.
  m_bDeviceInfoRead = false;
  return 0;
}

int ZWFCoEAdapter::GetAdapterInfo() {
  KSXCIMParser request;
  int result = SendPhyPnpIdRequest(request, API_HxapiGetAdapterInfoEx, m_strPhyPnpId);
  if (result != 0) {
    QVU_Log(L"HxapiGetPhyNicHandler API Failed - ");
  } else {
    std::string major, minor, build, driverName;
    request.ProcessXMLGetFCoEAdapterInfo(m_uNicType, major, minor, build, driverName, m_uNicHandle);
    m_strAdapterDriverVersion = major + "." + minor + "." + build;
    m_strAdapterDriverName = driverName;
  }
  // Tried even when the driver request failed, but only while no version is known; the return
  // value still reports the driver request alone.
  if (m_firmwareVersion.empty() || m_firmwareVersion == "NOT AVAILABLE") InitFCOEFirmwareVersion();
  if (!m_firmwareVersion.empty() && m_firmwareVersion[0] == 'v') m_firmwareVersion.erase(0, 1);
  return result;
}

int ZWFCoEAdapter::InitFCOEFirmwareVersion() {
  KSXCIMParser request;
  const int result = SendPhyPnpIdRequest(request, API_HxapiGetQ293FwInfo, m_strPhyPnpId);
  if (result != 0) {
    QVU_Log(L"Failed to init fcoe firmware version. Method " +
            KSXCIMParser::GetCommandName(API_HxapiGetQ293FwInfo) + L" Failed with " +
            request.GetAPIRetValue());
    return result;
  }
  // An answer that cannot be loaded or has no fcoe_boot value leaves the stored version alone, and
  // the method still returns 0.
  xmlparser::XMLNode output;
  // The tree the session's other readers of this answer share.
  if (request.LoadOutput(output, ksx::kFirmwareFields)) {
    std::wstring version;
    if (request.GetValuesFromXML(output.getChildNode(0), L"fcoe_boot", 1, version, true, true,
                                 false, L""))
      m_firmwareVersion = QVU_ConvertToString(version);
  }
  if (!m_firmwareVersion.empty() && m_firmwareVersion[0] == 'v') m_firmwareVersion.erase(0, 1);
  return 0;
}

int ZWFCoEAdapter::FCoEPopulatePortInfoDTO(void* input, _FCoEPortInformationDTO_* output) {
  if (!m_bDeviceInfoRead) {
    // Set before asking, so a failed request is not repeated on every read; InitVendorDetails arms
    // it again.
    m_bDeviceInfoRead = true;
    GetFCoEDeviceInfoCIM();
  }
  return FCoEAdapter::FCoEPopulatePortInfoDTO(input, output);
}

int ZWFCoEAdapter::FCoEResetStatistics(void*, void*) {
  NotSupported(L"Resets of statistics counters for the indicated port");
}
