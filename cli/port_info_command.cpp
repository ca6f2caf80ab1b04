// -iscsi MAC -portinfo and -iscsi MAC -defparam: one record of the port as label rows.
#include "command_handlers.h"
#include "exit_status.h"
#include "operation_call.h"

namespace qvucli {

namespace {

constexpr unsigned long kOpPortInfo = 2, kOpDefaultParameters = 19;

using Info = _iSCSIPortInformationDTO_;
// PCI bus before PCI function, maximum link speed before port speed.
constexpr Row<Info> kPortInfoRows[] = {
    {0x6302, &Info::DriverName},      {0x6303, &Info::DriverVersion},   {0x6304, &Info::FirmwareVersion},
    {0x6305, &Info::PMACAddress},     {0x6306, &Info::PCIBus},          {0x6307, &Info::PCIFunction},
    {0x6308, &Info::MaxFrameSize},    {0x6309, &Info::DHCPEnabled},     {0x630A, &Info::IPAddress},
    {0x630B, &Info::SubnetMask},      {0x630C, &Info::Gateway},         {0x630D, &Info::VlanEnabled},
    {0x630E, &Info::VlanID},          {0x630F, &Info::VlanPriority},    {0x6310, &Info::LinkStatus},
    {0x6311, &Info::MaxLinkSpeed},    {0x6312, &Info::PortSpeed},       {0x6313, &Info::DHCPEnabledIpv6},
    {0x6314, &Info::StaticIpv6},      {0x6315, &Info::StaticPrefixlen}, {0x6316, &Info::GatewayIpv6},
};

using Params = _IscsiDefaultDriverParameters_;
constexpr Row<Params> kDefaultParameterRows[] = {
    {0x6319, &Params::InitialR2T},       {0x631A, &Params::ImmediateData},
    {0x631B, &Params::MaxOutstandingR2T}, {0x631C, &Params::FirstBurstLength},
    {0x631D, &Params::MaxBurstLength},   {0x631E, &Params::DefaultTime2Wait},
    {0x631F, &Params::DefaultTime2Retain}, {0x6320, &Params::HeaderDigest},
    {0x6321, &Params::DataDigest},       {0x6322, &Params::MaxConnections},
    {0x6323, &Params::DataPDUInOrder},   {0x6324, &Params::DataSequenceInOrder},
    {0x6325, &Params::MaxReceiveDataSegmentLength}, {0x6326, &Params::ErrorRecoveryLevel},
};

}  // namespace

int IscsiPortInfo(const CommandContext& context) {
  Info info;
  if (!DoOperation(kOpPortInfo, context.portId, nullptr, &info)) {
    ShowFailure(0x6317, "");
    return kExitCommandFailed;
  }
  // The heading shows the address as the core reports it.
  AlignedDisplayForString(0x6301, info.PMACAddress, ALIGN_TITLE, "");
  ShowRows(kPortInfoRows, info);
  ShowBlockEnd();
  return kExitSuccess;
}

int IscsiDefaultParameters(const CommandContext& context) {
  Params params;
  if (!DoOperation(kOpDefaultParameters, context.portId, nullptr, &params)) {
    ShowFailure(0x6327);
    return kExitCommandFailed;
  }
  AlignedDisplayForString(0x6318, context.portId, ALIGN_TITLE, "");
  ShowRows(kDefaultParameterRows, params);
  ShowBlockEnd();
  return kExitSuccess;
}

}  // namespace qvucli
