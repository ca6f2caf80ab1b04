// Boot configuration of an offload-iSCSI port: the NVRAM boot block read with request 148 and
// written back, whole, with request 149 after the record was laid over a fresh read.
#include "core/iscsi/iscsi_input_checks.h"
#include "core/serviceapi/ksx_cim_parser.h"
#include "core/identity/phy_pnp_request.h"
#include "core/api/qvu_exception.h"
#include "core/api/qvu_log.h"
#include "core/iscsi/zw_ois_adapter.h"
#include "src/common/text/subnet_mask.h"

namespace {

using Boot = _IscsiBootConfiguration_;

// Every address of the record, the initiator's and the two targets'.
constexpr std::string Boot::*kAddresses[] = {&Boot::IPAddress, &Boot::SubnetMask, &Boot::DefaultGateway,
                                             &Boot::IPAddress_Primary, &Boot::IPAddress_Secondary};

// An address left empty or as read from a block in IPv6 mode ("N/A") keeps the block's bytes.
bool KeepsTheAddress(const std::string& address) {
  return address.empty() || address == kIscsiBootAddressNotAvailable;
}

// The block stores names in 129 bytes and CHAP secrets in 17, addresses as four bytes and the
// secondary MAC as six: a value it cannot hold is refused rather than cut.
bool FitsTheBlock(const Boot& b) {
  using namespace iscsicheck;
  for (const std::string Boot::*field :
       {&Boot::TCP_DHCP, &Boot::ISCSI_DHCP, &Boot::CHAP, &Boot::LUNRetryCount, &Boot::LinkUpDelay,
        &Boot::DHCPVendorID, &Boot::IPAddress, &Boot::SubnetMask, &Boot::DefaultGateway, &Boot::iSCSIName,
        &Boot::InitiatorCHAPName, &Boot::InitiatorSecret, &Boot::Connect_Primary, &Boot::IPAddress_Primary,
        &Boot::Port_Primary, &Boot::BootLun_Primary, &Boot::iSCSIName_Primary, &Boot::TargetCHAPName_Primary,
        &Boot::TargetSecret_Primary, &Boot::Connect_Secondary, &Boot::IPAddress_Secondary,
        &Boot::Port_Secondary, &Boot::BootLun_Secondary, &Boot::iSCSIName_Secondary,
        &Boot::TargetCHAPName_Secondary, &Boot::TargetSecret_Secondary, &Boot::MPIO_Enabled,
        &Boot::Secondary_MAC, &Boot::MPIO_Target_Portal, &Boot::MPIO_Target_Name})
    if (HasControlCharacters(b.*field)) return false;
  for (const std::string Boot::*address : kAddresses)
    if (!KeepsTheAddress(b.*address) && !IsDottedIPv4(b.*address)) return false;
  if (!KeepsTheAddress(b.SubnetMask) && !qvu::IsIPv4SubnetMask(b.SubnetMask)) return false;
  for (const std::string Boot::*name : {&Boot::iSCSIName, &Boot::InitiatorCHAPName, &Boot::iSCSIName_Primary,
                                        &Boot::TargetCHAPName_Primary, &Boot::iSCSIName_Secondary,
                                        &Boot::TargetCHAPName_Secondary})
    if ((b.*name).size() > 128) return false;
  for (const std::string Boot::*secret :
       {&Boot::InitiatorSecret, &Boot::TargetSecret_Primary, &Boot::TargetSecret_Secondary})
    if ((b.*secret).size() > 16) return false;
  for (const std::string Boot::*port : {&Boot::Port_Primary, &Boot::Port_Secondary})
    if (!(b.*port).empty() && !IsDecimalInRange(b.*port, 0, 65535)) return false;
  return b.MPIO_Enabled != "Enabled" || IsDashedMac(b.Secondary_MAC);
}

}  // namespace

int ZWOISAdapter::iSCSIGetBootConfig(void*, _IscsiBootConfiguration_* boot) {
  KSXCIMParser request;
  const int sent = SendPhyPnpIdRequest(request, API_HxapiGetIscsiCfg, m_pnpId);
  if (sent != 0 || !boot) return sent != 0 ? sent : static_cast<int>(QVU_ERR_GENERIC);
  return request.ProcessXMLGetiSCSIBootCmd(*boot);
}

int ZWOISAdapter::iSCSISetBootConfig(_IscsiBootConfiguration_* boot, void*) {
  if (!boot) throw QVUException(L"No boot configuration was given; nothing was changed.", QVU_ERR_GENERIC);
  if (!FitsTheBlock(*boot)) return QVU_ERR_GENERIC;
  KSXCIMParser request;
  const int read = SendPhyPnpIdRequest(request, API_HxapiGetIscsiCfg, m_pnpId);
  if (read != 0) {
    QVU_Log(L"Falied to get iSCSI boot configuration with HXAPI return value - " + request.GetAPIRetValue());
    return read;
  }
  // The record carries IPv4 addresses only: a block in IPv6 mode takes every other field and
  // keeps its own addresses, and an IPv4 address given for it is refused rather than written
  // over the head of an IPv6 one.
  Boot current;
  if (request.ProcessXMLGetiSCSIBootCmd(current) != 0) return QVU_ERR_GENERIC;
  if (current.IPAddress == kIscsiBootAddressNotAvailable)
    for (const std::string Boot::*address : kAddresses)
      if (!KeepsTheAddress(boot->*address))
        throw QVUException(L"The iSCSI boot block of this port is in IPv6 mode and keeps its addresses; "
                           L"IPv4 addresses cannot be written to it. Nothing was changed.",
                           QVU_ERR_GENERIC);
  std::wstring block;
  request.SetiSCSIBootXML(*boot, block);
  request.ClearAllProperties();
  request.SetNumber(API_HxapiSetIscsiCfg);
  request.SetRequestXML(request.BuildRequestDocument({{L"PhyPnpId", m_pnpId}}, block));
  const int written = request.ExecKSXServiceAPI();
  if (written != 0) {
    QVU_Log(L"Falied to set iSCSI boot configuration with HXAPI return value - " + request.GetAPIRetValue());
    return written;
  }
  return 0;
}
