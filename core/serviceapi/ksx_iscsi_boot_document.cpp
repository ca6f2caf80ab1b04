// The iSCSI boot block document (requests 148/149): reading it into the boot record and laying a
// record over the block read before, so that whatever the record does not describe (signature,
// version, DNS servers, the IPv6 bytes of the addresses, the checksum) goes back unchanged.
#include "core/serviceapi/ksx_cim_parser.h"
#include "core/api/qvu_exception.h"
#include "core/serviceapi/ksx_xml_nodes.h"
#include "core/api/qvu_log.h"

namespace ksx_iscsi_boot_document {
namespace {

using namespace ksx;
using Boot = _IscsiBootConfiguration_;
using Field = std::string Boot::*;

// An element whose text is copied to or from a string member unchanged.
struct TextField {
  const wchar_t* element;
  Field field;
};
// One bit of a flags word and the member that shows it as text, "Enabled" when the bit is set.
struct FlagField {
  uint32_t bit;
  Field field;
};

// These tables serve reading and writing alike. An element left out of them, such as version, is
// not written and keeps the block's value.
const TextField kGeneralTexts[] = {{L"dhcp_vendor_id", &Boot::DHCPVendorID},
                                   {L"link_up_delay", &Boot::LinkUpDelay},
                                   {L"lun_busy_retry_count", &Boot::LUNRetryCount}};
const FlagField kGeneralFlags[] = {{1, &Boot::CHAP}, {2, &Boot::TCP_DHCP}, {4, &Boot::ISCSI_DHCP}};
// Bits the boot firmware expects always set in the general flags.
constexpr uint32_t kGeneralFixedBits = 0x88;

const FlagField kSecondaryFlags[] = {
    {1, &Boot::MPIO_Enabled}, {2, &Boot::MPIO_Target_Portal}, {4, &Boot::MPIO_Target_Name}};

const TextField kInitiatorTexts[] = {{L"iscsi_name", &Boot::iSCSIName},
                                     {L"chap_id", &Boot::InitiatorCHAPName},
                                     {L"chap_password", &Boot::InitiatorSecret}};
// Kept apart from the texts because an address isn't plain text: its bytes sit in a nested node
// and go through ReadAddress and WriteAddress.
const TextField kInitiatorAddresses[] = {{L"ip_addr", &Boot::IPAddress},
                                         {L"subnet_mask", &Boot::SubnetMask},
                                         {L"gateway", &Boot::DefaultGateway}};
// Every address of the record, initiator's and targets'.
const Field kAllAddresses[] = {&Boot::IPAddress, &Boot::SubnetMask, &Boot::DefaultGateway,
                               &Boot::IPAddress_Primary, &Boot::IPAddress_Secondary};
// A layout-2 block whose general flags have this bit keeps IPv6 addresses.
constexpr uint32_t kLayout1 = 256, kLayout2 = 512, kIpv6Mode = 0x100;

// The fields of one boot target.
struct TargetFields {
  // connect maps to bit 0 of the target's ctrl_flags and address to its ip_addr; the texts are
  // copied as they are. Both targets run through the same code, with only this table differing.
  Field connect, address;
  TextField texts[5];
};
const TargetFields kPrimary{&Boot::Connect_Primary,
                            &Boot::IPAddress_Primary,
                            {{L"tcp_port", &Boot::Port_Primary},
                             {L"boot_lun", &Boot::BootLun_Primary},
                             {L"iscsi_name", &Boot::iSCSIName_Primary},
                             {L"chap_id", &Boot::TargetCHAPName_Primary},
                             {L"chap_password", &Boot::TargetSecret_Primary}}};
const TargetFields kSecondary{&Boot::Connect_Secondary,
                              &Boot::IPAddress_Secondary,
                              {{L"tcp_port", &Boot::Port_Secondary},
                               {L"boot_lun", &Boot::BootLun_Secondary},
                               {L"iscsi_name", &Boot::iSCSIName_Secondary},
                               {L"chap_id", &Boot::TargetCHAPName_Secondary},
                               {L"chap_password", &Boot::TargetSecret_Secondary}}};

// Returns true once the name is in the table, even if the element is empty, so the caller stops
// looking. An empty element leaves the record's field alone.
template <size_t N>
bool ReadText(const Node& child, const TextField (&table)[N], Boot& record) {
  for (const TextField& row : table) {
    if (Name(child) != row.element) continue;
    if (HasText(child)) record.*row.field = NarrowText(child);
    return true;
  }
  return false;
}

// The counterpart of ReadText. The record's value is written whatever it holds, so a field left
// empty in the record replaces the text in the block with an empty one.
template <size_t N>
bool WriteText(const Node& child, const TextField (&table)[N], const Boot& record) {
  for (const TextField& row : table) {
    if (Name(child) != row.element) continue;
    SetText(child, record.*row.field);
    return true;
  }
  return false;
}

// Sets every field of the table, whether its bit is set or not. With the general flags, 5 enables
// CHAP and ISCSI_DHCP and leaves TCP_DHCP not enabled.
template <size_t N>
void ReadFlags(uint32_t value, const FlagField (&table)[N], Boot& record) {
  for (const FlagField& row : table) record.*row.field = EnabledText(value & row.bit);
}

// Bits outside the table pass through. Any text other than exactly "Enabled" clears its bit: 0x102
// with just CHAP enabled becomes 0x101, where bit 0 is set, bit 1 cleared and 0x100 kept.
template <size_t N>
uint32_t WriteFlags(uint32_t value, const FlagField (&table)[N], const Boot& record) {
  for (const FlagField& row : table)
    value = record.*row.field == "Enabled" ? value | row.bit : value & ~row.bit;
  return value;
}

void WriteNumber(const Node& node, uint32_t value) { SetText(node, QVU_NumerictoWString(value, false)); }

// The first four bytes of an address element, dotted.
void ReadAddress(KSXCIMParser& parser, const Node& container, std::string& field) {
  std::wstring dotted;
  // The bytes sit in the first child of the address element. The field is assigned only if they
  // could be read, otherwise it keeps what it had.
  if (parser.GetValuesFromXML(container.getChildNode(0), L"ipv6.addr8", 4, dotted, false, false,
                              false, L"."))
    field = QVU_ConvertToString(dotted);
}

void WriteAddress(KSXCIMParser& parser, const Node& container, const std::string& field) {
  // The reader puts this placeholder into the addresses of an IPv6 block. Writing it back as if it
  // were dotted bytes would overwrite a real address, so a record read and stored again must skip
  // it.
  if (field == kIscsiBootAddressNotAvailable) return;  // the block's own address stays
  Node bytes = container.getChildNode(0);
  parser.SetValuesToXML(bytes, L"ipv6.addr8", 4, QVU_ConvertToWstring(field), false, false, false,
                        L".");
}

// Takes the first child of the container as the target's info node without checking its name,
// whereas WriteTarget looks for it by name.
void ReadTarget(KSXCIMParser& parser, const Node& container, const TargetFields& target, Boot& record) {
  ForEachChild(container.getChildNode(0), [&](const Node& child) {
    if (ReadText(child, target.texts, record)) return;
    const std::wstring name = Name(child);
    if (name == L"ctrl_flags" && HasText(child)) record.*target.connect = EnabledText(UNumber(child) & 1);
    else if (name == L"ip_addr") ReadAddress(parser, child, record.*target.address);
  });
}

// Edits the nodes of the loaded tree in place; children that match neither the texts, ctrl_flags
// nor ip_addr are left as they were.
void WriteTarget(KSXCIMParser& parser, const Node& container, const TargetFields& target,
                 const Boot& record) {
  ForEachChild(container, [&](const Node& info) {
    if (Name(info) != L"XML_NVM_ISCSI_TARGET_INFO_V2_OUTPUT") return;
    ForEachChild(info, [&](const Node& child) {
      if (WriteText(child, target.texts, record)) return;
      const std::wstring name = Name(child);
      if (name == L"ctrl_flags") {
        const uint32_t v = UNumber(child);
        // Only bit 0 changes: 6 becomes 7 when the target is enabled, and 7 becomes 6 when it is
        // not.
        WriteNumber(child, record.*target.connect == "Enabled" ? v | 1 : v & ~1u);
      } else if (name == L"ip_addr") {
        WriteAddress(parser, child, record.*target.address);
      }
    });
  });
}

}  // namespace
}  // namespace ksx_iscsi_boot_document

// Returns an error only for a document that can't be parsed. smallLayout is optional and tells the
// caller which of the two block layouts was read.
int KSXCIMParser::ProcessXMLGetiSCSIBootCmd(_IscsiBootConfiguration_& record, bool* smallLayout) {
  using namespace ksx_iscsi_boot_document;
  Node output;
  if (!LoadXMLStream(output)) {
    QVU_Log(L"GetiSCSI Boot Config parse error " + GetCommandName(m_apiNumber));
    return QVU_ERR_GENERIC;
  }
  const Node block = output.getChildNode(0);
  // With another kind of first block the record and smallLayout stay untouched although 0 is
  // returned, so a caller should set them beforehand.
  if (Name(block) != L"XML_NVM_ISCSI_CFG_BLOCK_V2_OUTPUT") return 0;
  // Gathered during the walk and judged after it, since the address rule needs both values and the
  // addresses may come later in the document. Version 512 with flags 0x101 replaces all five
  // addresses with the placeholder; version 256 with the same flags keeps them.
  uint32_t version = 0, generalFlags = 0;
  ForEachChild(block, [&](const Node& part) {
    const std::wstring name = Name(part);
    if (name == L"gen") {
      const Node info = part.getChildNode(0);
      if (Name(info) != L"XML_NVM_ISCSI_GENERAL_INFO_OUTPUT") return;
      ForEachChild(info, [&](const Node& child) {
        if (ReadText(child, kGeneralTexts, record)) return;
        if (Name(child) == L"version" && HasText(child)) version = UNumber(child);
        if (Name(child) == L"ctrl_flags" && HasText(child)) {
          generalFlags = UNumber(child);
          ReadFlags(generalFlags, kGeneralFlags, record);
        }
      });
    } else if (name == L"secondary_device") {
      const Node info = part.getChildNode(L"XML_NVM_ISCSI_SECONDARY_NIC_INFO_OUTPUT");
      if (info.isEmpty()) return;
      const Node flags = info.getChildNode(L"ctrl_flags");
      // Without a ctrl_flags element the value 0 is used, so the three MPIO fields come out not
      // enabled rather than keeping old text.
      ReadFlags(flags.isEmpty() ? 0 : UNumber(flags), kSecondaryFlags, record);
      std::wstring mac;
      // Six parts joined with dashes, the same form PrepareiSCSISecondaryDeviceXMLParameters hands
      // back for splitting.
      GetValuesFromXML(info, L"mac_address", 6, mac, false, false, true, L"-");
      record.Secondary_MAC = QVU_ConvertToString(mac);
    } else if (name == L"initiator") {
      const Node info = part.getChildNode(0);
      if (Name(info) != L"XML_NVM_ISCSI_INITIATOR_INFO_V2_OUTPUT") return;
      ForEachChild(info, [&](const Node& child) {
        // Names and CHAP values are tried first; what isn't among them is compared with the
        // address elements.
        if (ReadText(child, kInitiatorTexts, record)) return;
        for (const TextField& row : kInitiatorAddresses)
          if (Name(child) == row.element) ReadAddress(*this, child, record.*row.field);
      });
    } else if (name == L"target1") {
      ReadTarget(*this, part, kPrimary, record);
    } else if (name == L"target2") {
      ReadTarget(*this, part, kSecondary, record);
    }
  });
  // The first bytes of an IPv6 address are no IPv4 address: shown as not available instead.
  if (version == kLayout2 && (generalFlags & kIpv6Mode))
    for (Field address : kAllAddresses) record.*address = kIscsiBootAddressNotAvailable;
  // True only for version 256. If the block had no readable version, the value is still 0 and this
  // gives false.
  if (smallLayout) *smallLayout = version == kLayout1;
  return 0;
}

// Loads the block read before, lets one helper per part change its nodes, then returns the whole
// block as text. The record comes by value, so the caller's copy can't change.
int KSXCIMParser::SetiSCSIBootXML(_IscsiBootConfiguration_ record, std::wstring& block) {
  using namespace ksx_iscsi_boot_document;
  Node output;
  if (!LoadXMLStream(output)) {
    QVU_Log(L"BootConfig XML Parse Error");
    return 0;
  }
  ForEachChild(output, [&](const Node& element) {
    if (Name(element) != L"XML_NVM_ISCSI_CFG_BLOCK_V2_OUTPUT") return;
    ForEachChild(element, [&](const Node& part) {
      const std::wstring name = Name(part);
      // The helpers take the node by value, yet their edits reach this tree, because a node is a
      // handle on shared content. Parts not named here go back as they were read.
      if (name == L"gen") PrepareiSCSIGenXMLParameters(part, record);
      else if (name == L"secondary_device") PrepareiSCSISecondaryDeviceXMLParameters(part, record);
      else if (name == L"initiator") PrepareiSCSIInitiatorXMLParameters(part, record);
      else if (name == L"target1") PrepareiSCSITargetXMLParameters(part, record, true);
      else if (name == L"target2") PrepareiSCSITargetXMLParameters(part, record, false);
    });
    // Has to follow the loop over the parts, since it captures the tree as it stands at that
    // moment.
    block = Unindented(element);
  });
  return 0;
}

int KSXCIMParser::PrepareiSCSIGenXMLParameters(xmlparser::XMLNode gen, const _IscsiBootConfiguration_& record) {
  using namespace ksx_iscsi_boot_document;
  ForEachChild(gen, [&](const Node& info) {
    if (Name(info) != L"XML_NVM_ISCSI_GENERAL_INFO_OUTPUT") return;
    ForEachChild(info, [&](const Node& child) {
      if (WriteText(child, kGeneralTexts, record)) return;
      // The old flags are the starting point, so the IPv6 mode bit survives. For example, 0x106
      // with just CHAP enabled gives 0x101 from WriteFlags, and the fixed bits make it 0x189.
      if (Name(child) == L"ctrl_flags")
        WriteNumber(child, WriteFlags(UNumber(child), kGeneralFlags, record) | kGeneralFixedBits);
    });
  });
  return 0;
}

int KSXCIMParser::PrepareiSCSISecondaryDeviceXMLParameters(xmlparser::XMLNode secondary,
                                                           const _IscsiBootConfiguration_& record) {
  using namespace ksx_iscsi_boot_document;
  // The node is taken by value because the address write below needs one it may modify; the
  // elements changed are still those of the tree.
  ForEachChild(secondary, [&](Node info) {
    if (Name(info) != L"XML_NVM_ISCSI_SECONDARY_NIC_INFO_OUTPUT") return;
    ForEachChild(info, [&](const Node& child) {
      const std::wstring name = Name(child);
      if (name == L"ctrl_flags") {
        WriteNumber(child, WriteFlags(UNumber(child), kSecondaryFlags, record));
      } else if (name == L"mac_address_0" && record.MPIO_Enabled == "Enabled") {
        // One call writes all six parts from the parent node, so it is tied to the first part and
        // runs once instead of six times. If MPIO_Enabled is not "Enabled", the block keeps its
        // own address.
        SetValuesToXML(info, L"mac_address", 6, QVU_ConvertToWstring(record.Secondary_MAC), false,
                       false, true, L"-");
      }
    });
  });
  return 0;
}

// Same order as in reading: plain texts first, then the addresses, where WriteAddress leaves the
// element alone if the record holds the placeholder.
int KSXCIMParser::PrepareiSCSIInitiatorXMLParameters(xmlparser::XMLNode initiator,
                                                     const _IscsiBootConfiguration_& record) {
  using namespace ksx_iscsi_boot_document;
  ForEachChild(initiator, [&](const Node& info) {
    if (Name(info) != L"XML_NVM_ISCSI_INITIATOR_INFO_V2_OUTPUT") return;
    ForEachChild(info, [&](const Node& child) {
      if (WriteText(child, kInitiatorTexts, record)) return;
      for (const TextField& row : kInitiatorAddresses)
        if (Name(child) == row.element) WriteAddress(*this, child, record.*row.field);
    });
  });
  return 0;
}

int KSXCIMParser::PrepareiSCSITargetXMLParameters(xmlparser::XMLNode target,
                                                  const _IscsiBootConfiguration_& record, bool primary) {
  using namespace ksx_iscsi_boot_document;
  // The flag merely picks the table of record fields. The caller must pair it with the matching
  // node, target1 with true and target2 with false.
  WriteTarget(*this, target, primary ? kPrimary : kSecondary, record);
  return 0;
}
