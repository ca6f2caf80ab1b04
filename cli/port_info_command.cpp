// -iscsi MAC -portinfo, -iscsi MAC -defparam and -fcoe W -portinfo: one record of the port as label
// rows.
#include "cli/command_handlers.h"
#include "cli/exit_status.h"
#include "cli/operation_call.h"

namespace qvucli {

namespace port_info_command {
namespace {

// Used as the repeat count of the string fill constructor in SplitFc4Types, so it has to stay zero
// or more.
constexpr int kFcoeSplitTabs = 5;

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
// Each row pairs a message id with a pointer to a std::string member, so a field of another type
// cannot be listed here. ShowRows prints in table order: moving a row moves its line in the
// output.
constexpr Row<Params> kDefaultParameterRows[] = {
    {0x6319, &Params::InitialR2T},       {0x631A, &Params::ImmediateData},
    {0x631B, &Params::MaxOutstandingR2T}, {0x631C, &Params::FirstBurstLength},
    {0x631D, &Params::MaxBurstLength},   {0x631E, &Params::DefaultTime2Wait},
    {0x631F, &Params::DefaultTime2Retain}, {0x6320, &Params::HeaderDigest},
    {0x6321, &Params::DataDigest},       {0x6322, &Params::MaxConnections},
    {0x6323, &Params::DataPDUInOrder},   {0x6324, &Params::DataSequenceInOrder},
    {0x6325, &Params::MaxReceiveDataSegmentLength}, {0x6326, &Params::ErrorRecoveryLevel},
};

using Fcoe = _FCoEPortInformationDTO_;
// The adapter's driver name and version are the ones the management library reports.
constexpr Row<Fcoe> kFcoePortInfoRows[] = {
    {0x6302, &Fcoe::driverName},       {0x6303, &Fcoe::driverVersion},    {0x5002, &Fcoe::fabricName},
    {0x5003, &Fcoe::nodeWWN},          {0x5004, &Fcoe::portFCID},         {0x5006, &Fcoe::discoveredPorts},
    {0x6304, &Fcoe::firmwareVersion},  {0x5017, &Fcoe::fcoeDriverName},   {0x5018, &Fcoe::fcoeDriverVersion},
    {0x6312, &Fcoe::portSpeed},        {0x5019, &Fcoe::linkState},        {0x5007, &Fcoe::portType},
    {0x5008, &Fcoe::portBandwidth},    {0x5009, &Fcoe::osDeviceName},     {0x500A, &Fcoe::symbolicNodeName},
    {0x6306, &Fcoe::pciBus},           {0x6307, &Fcoe::pciFunction},      {0x500B, &Fcoe::suppCOS},
    {0x500E, &Fcoe::FCFPortWWN},       {0x500F, &Fcoe::FCFNodeWWN},       {0x5011, &Fcoe::FPMAMacAddress},
    {0x5012, &Fcoe::FCFMacAddress},    {0x5013, &Fcoe::FabricVLAN},       {0x5014, &Fcoe::FabricPriority},
    {0x5015, &Fcoe::MTU},              {0x5016, &Fcoe::FCFSelectionMethod},
};

// The FC-4 types text is long: its second half goes on a line of its own, five tabs in.
std::string SplitFc4Types(const std::string& types) {
  // Integer division counts bytes and takes no notice of separators, so the break may fall inside
  // a word. With 7 characters half is 3: three stay on the first line and four go to the second.
  // An empty text still yields the line break and the tabs.
  const std::size_t half = types.size() / 2;
  return types.substr(0, half) + "\n" + std::string(kFcoeSplitTabs, '\t') + types.substr(half);
}

}  // namespace
}  // namespace port_info_command

// Reads the port's record with one DoOperation call and prints it as title, table rows and footer.
// Nothing of the block is printed until the read has succeeded, so a failure shows only the
// message and the core's error.
int FcoePortInfo(const CommandContext& context) {
  using namespace port_info_command;
  // Handed to DoOperation as a void pointer, so the compiler cannot tell whether the record type
  // fits the operation. Change the two together.
  Fcoe info;
  if (!DoOperation(kOpFcoePortInfo, context.portId, nullptr, &info)) {
    ShowFailure(0x500D);
    return kExitCommandFailed;
  }
  std::wcout << L"\n";
  // The title takes the WWN from the record that was read, not the id word of the command line.
  AlignedDisplayForString(0x5001, info.portWWN, ALIGN_TITLE, "");
  ShowRows(kFcoePortInfoRows, info);
  // Kept out of the row table because ShowRows prints a field exactly as stored, while this one
  // has to be split first. It therefore comes after all the table rows.
  AlignedDisplayForString(0x500C, SplitFc4Types(info.suppFC4Types), ALIGN_FIELD, "");
  printFooter();
  // This block ends without the rule of hyphens, whose ShowRule would have flushed the stream, so
  // the flush is done here.
  std::wcout << std::flush;
  return kExitSuccess;
}

// Same course as FcoePortInfo with the iSCSI record and its table, but closed by ShowBlockEnd,
// which adds the rule and flushes.
int IscsiPortInfo(const CommandContext& context) {
  using namespace port_info_command;
  Info info;
  if (!DoOperation(kOpIscsiPortInfo, context.portId, nullptr, &info)) {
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
  using namespace port_info_command;
  Params params;
  if (!DoOperation(kOpDefaultParameters, context.portId, nullptr, &params)) {
    ShowFailure(0x6327);
    return kExitCommandFailed;
  }
  // The title shows the id from the command context, since no row of the parameter table holds an
  // address.
  AlignedDisplayForString(0x6318, context.portId, ALIGN_TITLE, "");
  ShowRows(kDefaultParameterRows, params);
  ShowBlockEnd();
  return kExitSuccess;
}

}  // namespace qvucli
