// The FCoE boot block document (requests 150/151): reading it into the boot record and laying a
// record over the block read before; the secondary device, security, initiator and checksum parts
// go back unchanged.
#include "core/serviceapi/ksx_cim_parser.h"
#include "core/api/qvu_exception.h"
#include "core/serviceapi/ksx_xml_nodes.h"
#include "core/api/qvu_log.h"

namespace ksx_fcoe_boot_document {
namespace {

using namespace ksx;
using Boot = _FCoEBootConfigDTO;

constexpr uint32_t kBootToTarget = 1u << 2;
constexpr uint32_t kTargetAsFirstDisk = 1u << 3;
constexpr uint32_t kBootOneTimeDisabled = 1u << 9;

// Ties an element name to the integer member it fills. Reader and writer both loop over the same
// table, so a row added here takes effect in both directions.
struct NumberField {
  const wchar_t* element;
  int32_t Boot::*field;
};
const NumberField kGeneralNumbers[] = {{L"link_up_delay", &Boot::LinkUpDelytime},
                                       {L"lun_busy_retry_count", &Boot::LUNBusyRetryCount},
                                       {L"fabric_discovery_timeout", &Boot::FabricDiscoveryRetry}};

// The target block of row m, or the empty node.
Node TargetBlock(const Node& targets, int m) {
  // A row is reached through two wrappers: the info node, then target_<m>, then its block. An
  // absent level yields the empty node, which the walk takes as "no such row".
  const Node info = targets.getChildNode(L"XML_NVM_FCB_TARGET_INFO_OUTPUT");
  if (info.isEmpty()) return Node();
  const std::wstring name = L"target_" + std::to_wstring(m);
  const Node target = info.getChildNode(name.c_str());
  return target.isEmpty() ? Node() : target.getChildNode(L"XML_NVM_FCB_TARGET_BLOCK_OUTPUT");
}

// The one walk over the document that reading and writing share: each general field, each target
// block present with its row, then the configuration block itself once its parts were visited.
template <class General, class Target, class BlockDone>
void WalkBootDocument(const Node& output, General&& general, Target&& target, BlockDone&& blockDone) {
  ForEachChild(output, [&](const Node& block) {
    if (Name(block) != L"XML_NVM_FCB_CFG_BLOCK_OUTPUT") return;
    ForEachChild(block, [&](const Node& part) {
      const std::wstring name = Name(part);
      if (name == L"gen") {
        ForEachChild(part, [&](const Node& info) {
          if (Name(info) == L"XML_NVM_FCB_GENERAL_INFO_OUTPUT") ForEachChild(info, general);
        });
      } else if (name == L"targets") {
        for (int m = 0; m < Boot::kTargetCount; ++m) {
          // The row number comes from the element name, not from a running count, so a gap shifts
          // nothing: with target_0 and target_2 present, the callback gets 0 and 2.
          Node found = TargetBlock(part, m);
          if (!found.isEmpty()) target(m, found);
        }
      }
    });
    // Runs after the parts because the writer serialises the block here; any earlier and the text
    // would lack the values just set.
    blockDone(block);
  });
}

}  // namespace
}  // namespace ksx_fcoe_boot_document

// Fails only when the document can't be parsed. A parsed document without a configuration block
// returns 0 and leaves the record as it came in.
int KSXCIMParser::ProcessXMLGetFCoEBootCmd(_FCoEBootConfigDTO& record) {
  using namespace ksx_fcoe_boot_document;
  Node output;
  if (!LoadXMLStream(output)) {
    QVU_Log(L"GetBootConfig XML Parse Error");
    return QVU_ERR_GENERIC;
  }
  WalkBootDocument(
      output,
      [&](const Node& child) {
        // An element without text leaves the field at its earlier value instead of turning it into
        // 0.
        if (!HasText(child)) return;
        for (const NumberField& row : kGeneralNumbers)
          if (Name(child) == row.element) record.*row.field = static_cast<int32_t>(UNumber(child));
        if (Name(child) != L"ctrl_flags") return;
        const uint32_t flags = UNumber(child);
        // The boot bit is tested first and wins if both are set: 0x204 reads "Enabled", 0x200 "One
        // Time Disabled", 0x008 "Disabled".
        record.BootToFCoETarget = flags & kBootToTarget           ? "Enabled"
                                  : flags & kBootOneTimeDisabled ? "One Time Disabled"
                                                                 : "Disabled";
        record.TargetAsFirstHDD = EnabledText(flags & kTargetAsFirstDisk);
      },
      [&](int m, const Node& target) {
        TargetPortDetails& row = record.TargetDetails[m];
        std::wstring wwn;
        // The eight port_name parts are joined with colons into one string, the form the writer
        // splits again.
        GetValuesFromXML(target, L"port_name", 8, wwn, false, false, true, L":");
        row.PortWWN = QVU_ConvertToString(wwn);
        const Node lun = target.getChildNode(L"boot_lun");
        // Unlike the general fields, a missing boot_lun clears the row's value.
        row.BootLun = lun.isEmpty() ? std::string() : NarrowText(lun);
        const Node flags = target.getChildNode(L"ctrl_flags");
        // Bit 0 is the enable bit; a row without ctrl_flags counts as not enabled.
        row.Status = EnabledText(!flags.isEmpty() && (UNumber(flags) & 1));
      },
      [](const Node&) {});
  return 0;
}

// The tree loaded from the block read before is edited in place and then turned into text, so
// elements not touched here keep their content. blockText is assigned only once a configuration
// block has been walked.
int KSXCIMParser::SetFCoEBootXML(_FCoEBootConfigDTO record, std::wstring& blockText) {
  using namespace ksx_fcoe_boot_document;
  Node output;
  if (!LoadXMLStream(output)) {
    QVU_Log(L"BootConfig XML Parse Error");
    return 0;
  }
  WalkBootDocument(
      output,
      [&](const Node& child) {
        // The cast to unsigned undoes the reader's cast to signed, so a value above the int32
        // range that was read as negative goes back as it came.
        for (const NumberField& row : kGeneralNumbers)
          if (Name(child) == row.element)
            SetText(child, QVU_NumerictoWString(static_cast<uint32_t>(record.*row.field), false));
        if (Name(child) != L"ctrl_flags") return;
        uint32_t v = UNumber(child) & 0xFFFF;
        // Both boot bits are cleared before one is set, so they can't end up set together. From
        // 0x20C, with "One Time Disabled" and first disk not enabled: 0x008 after clearing, 0x208
        // after setting, 0x200 once the first-disk bit is dropped.
        v &= ~(kBootToTarget | kBootOneTimeDisabled);
        if (record.BootToFCoETarget == "Enabled") v |= kBootToTarget;
        else if (record.BootToFCoETarget == "One Time Disabled") v |= kBootOneTimeDisabled;
        v = record.TargetAsFirstHDD == "Enabled" ? v | kTargetAsFirstDisk : v & ~kTargetAsFirstDisk;
        SetText(child, QVU_NumerictoWString(v, false));
      },
      [&](int m, Node& target) {
        const TargetPortDetails& row = record.TargetDetails[m];
        SetValuesToXML(target, L"port_name", 8, QVU_ConvertToWstring(row.PortWWN), false, false, true, L":");
        const Node lun = target.getChildNode(L"boot_lun");
        // The LUN is written only into an element the block already has; none is created here.
        if (!lun.isEmpty()) SetText(lun, row.BootLun);
        const Node flags = target.getChildNode(L"ctrl_flags");
        if (flags.isEmpty()) return;
        const uint32_t t = UNumber(flags);
        SetText(flags, QVU_NumerictoWString(row.Status == "Enabled" ? t | 1 : t & 0xFE, false));
      },
      [&](const Node& block) { blockText = Unindented(block); });
  return 0;
}
