// Readers of the adapter-information responses (requests 7, 14, 18, 42). A reader changes an
// output only when it finds the element that feeds it; callers set their defaults first.
#include <cwchar>
#include <functional>
#include <initializer_list>
#include <utility>

#include "core/serviceapi/ksx_answer_fields.h"
#include "core/api/qvu_exception.h"
#include "core/serviceapi/ksx_cim_parser.h"
#include "core/serviceapi/ksx_xml_nodes.h"
#include "core/api/qvu_convert.h"
#include "core/api/qvu_log.h"

namespace {

using namespace ksx;

// The output element's first child when it has the given name; else the empty node.
Node FirstRecordNamed(const Node& output, const wchar_t* name) {
  // Only the first child is examined: a record of the wanted name further down is not found, and
  // the reader then leaves its outputs as they were.
  const Node record = output.getChildNode(0);
  return Name(record) == name ? record : Node();
}

// The nested adapter record: NIC type and handle.
void ReadNicTypeAndHandle(const Node& record, uint32_t& nicType, uint32_t& nicHandle) {
  // Both numbers sit one level below the outer adapter record, so callers run this from their
  // handler for HxapiAdapterInfo_OUTPUT; a missing element leaves its output as the caller set it.
  VisitFields(record, {{L"nic_type", [&](const Node& n) { nicType = static_cast<uint32_t>(Number(n)); }},
                       {L"handle", [&](const Node& n) { nicHandle = static_cast<uint32_t>(Number(n)); }}});
}

// A value selects a text from a table; unknown values leave the output alone.
struct CodeText {
  int32_t code;
  const char* text;
};

// Rows are matched by code, not by position. Code 3 with kMaxSpeedTexts gives "1 Gbps"; code 9 has
// no row, so `out` keeps the caller's default. The scan does not stop at a match, so if two rows
// shared a code the later one would win.
void SelectText(int32_t code, const CodeText* table, size_t rows, std::string& out) {
  for (size_t i = 0; i < rows; ++i)
    if (table[i].code == code) out = table[i].text;
}

const CodeText kMaxSpeedTexts[] = {{0, "UNKNOWN"}, {1, "10 Mbps"},  {2, "100 Mbps"},
                                   {3, "1 Gbps"},  {4, "2.5 Gbps"}, {5, "10 Gbps"}};

// Codes 7 to 11 have no row, so they leave the output unchanged; the gap does no harm because
// SelectText compares codes instead of indexing.
const CodeText kSpeedDuplexTexts[] = {
    {0, "10 Mbps (half-duplex)"},  {1, "10 Mbps (full-duplex)"}, {2, "100 Mbps (half-duplex)"},
    {3, "100 Mbps (full-duplex)"}, {4, "1 Gbps (half-duplex)"},  {5, "1 Gbps (full-duplex)"},
    {6, "Auto Negotiation"},       {12, "10 Gbps (full-duplex)"}};

}  // namespace

// When the response cannot be loaded it returns QVU_ERR_GENERIC with all three outputs untouched.
// A result of 0 means only that the document was readable, not that any of the fields was found.
int KSXCIMParser::ProcessXMLGetAdapterInfo(uint32_t& nicType, uint32_t& nicHandle,
                                           std::string& linkStatus) {
  xmlparser::XMLNode output;
  if (!LoadOutput(output, ksx::kAdapterInfoFields)) return QVU_ERR_GENERIC;
  // Link status is read from the outer record, while the nested record is handed on to
  // ReadNicTypeAndHandle for type and handle.
  VisitFields(FirstRecordNamed(output, L"HxapiAdapterInfoEx_OUTPUT"),
              {{L"link_status", [&](const Node& n) { linkStatus = NarrowText(n); }},
               {L"HxapiAdapterInfo_OUTPUT", [&](const Node& n) { ReadNicTypeAndHandle(n, nicType, nicHandle); }}});
  return 0;
}

int KSXCIMParser::ProcessXMLGetFCoEAdapterInfo(uint32_t& nicType, std::string& major,
                                               std::string& minor, std::string& build,
                                               std::string& driverName, uint32_t& nicHandle) {
  xmlparser::XMLNode output;
  if (!LoadOutput(output, ksx::kAdapterInfoFields)) return QVU_ERR_GENERIC;
  // Version numbers are written again in decimal, so "007" reads "7" and a non-number "0".
  const auto renumber = [](const Node& n) {
    return QVU_NumerictoString(static_cast<uint32_t>(Number(n)), false);
  };
  // Unlike the readers that use FirstRecordNamed, this one visits each child of the output. If
  // several adapter records are present, a later one overwrites what an earlier one supplied,
  // field by field.
  ForEachChild(output, [&](const Node& record) {
    // Leaves only the lambda: a record of another name is skipped and the loop goes on with the
    // next.
    if (Name(record) != L"HxapiAdapterInfoEx_OUTPUT") return;
    VisitFields(record,
                {{L"HxapiAdapterInfo_OUTPUT", [&](const Node& n) { ReadNicTypeAndHandle(n, nicType, nicHandle); }},
                 {L"major_version_number", [&](const Node& n) { major = renumber(n); }},
                 {L"minor_version_number", [&](const Node& n) { minor = renumber(n); }},
                 {L"drv_build_ver_num", [&](const Node& n) { build = renumber(n); }},
                 {L"driver_name", [&](const Node& n) { driverName = NarrowText(n); }}});
  });
  return 0;
}

int KSXCIMParser::ProcessXMLInitPCIDetailsCmd(std::string& driverName, std::string& driverVersion,
                                              uint16_t& subsystemDeviceId,
                                              uint16_t& subsystemVendorId) {
  xmlparser::XMLNode output;
  if (!LoadOutput(output, ksx::kAdapterInfoFields)) return QVU_ERR_GENERIC;
  // The text is parsed as decimal and cut to its lower 16 bits, so "70000" becomes 4464 (70000 -
  // 65536).
  const auto low16 = [](const Node& n) {
    return static_cast<uint16_t>(QVU_GetULongValueW(Text(n).c_str(), 10) & 0xFFFF);
  };
  VisitFields(FirstRecordNamed(output, L"HxapiAdapterInfoEx_OUTPUT"),
              {{L"subsystem_vendor_id", [&](const Node& n) { subsystemVendorId = low16(n); }},
               {L"subsystem_id", [&](const Node& n) { subsystemDeviceId = low16(n); }},
               {L"driver_name", [&](const Node& n) { driverName = NarrowText(n); }},
               {L"HxapiAdapterInfo_OUTPUT", [&](const Node& n) {
                  // The driver version is in the nested record, although the driver name is in the
                  // outer one, hence the second visit.
                  VisitFields(n, {{L"driver_version", [&](const Node& v) { driverVersion = NarrowText(v); }}});
                }}});
  return 0;
}

int KSXCIMParser::ProcessXMLiSCSIHxapiGetQARNNicInfoEx(std::string& maxLinkSpeed) {
  xmlparser::XMLNode output;
  if (!LoadOutput(output, ksx::kNicInfoFields)) return QVU_ERR_GENERIC;
  // The first record is taken whatever its name. A code without a row in kMaxSpeedTexts leaves
  // maxLinkSpeed alone, and the result is still 0.
  VisitFields(output.getChildNode(0), {{L"MaxSpeed", [&](const Node& n) {
                SelectText(Number(n), kMaxSpeedTexts, std::size(kMaxSpeedTexts), maxLinkSpeed);
              }}});
  return 0;
}

// Here a missing field is an error, unlike in the readers built on VisitFields: without mf_mode
// the result is QVU_ERR_GENERIC and `mode` is not written.
int KSXCIMParser::ProcessXMLHxapiGetQARNNicInfoEx(CNA_FLEX_MODE& mode) {
  xmlparser::XMLNode output;
  if (!LoadOutput(output, ksx::kNicInfoFields)) return QVU_ERR_GENERIC;
  std::wstring text;
  // Single mode looks for the plain name without an index suffix, and with conversion off the
  // element's text arrives unchanged, ready for the decimal parse below.
  if (!GetValuesFromXML(output.getChildNode(0), L"mf_mode", 1, text, true, false, false, L""))
    return QVU_ERR_GENERIC;
  switch (QVU_GetLongValueW(text.c_str(), 10)) {
    case 0: mode = CNA_FLEX_MODE_SINGLE_FUNCTION; break;
    // Values 1, 2 and 3 are reported alike as multi-function, so callers cannot tell them apart; a
    // value such as 4 falls to unknown.
    case 1:
    case 2:
    case 3: mode = CNA_FLEX_MODE_MULTI_FUNCTION; break;
    default: mode = CNA_FLEX_MODE_UNKNOWN;
  }
  return 0;
}

// Sends the request and reads its answer in one go. `mode` is set to unknown before anything can
// fail, so each error return leaves it unknown, including the one where the answer lacks mf_mode.
int KSXCIMParser::GetNicPartitionStatus(const std::wstring& pnpId, CNA_FLEX_MODE& mode) {
  mode = CNA_FLEX_MODE_UNKNOWN;
  // Drops the previous request and answer, so that after the early return below no older response
  // can be taken for this function's.
  ClearAllProperties();
  if (pnpId.empty()) {
    QVU_Log(L"Unable to query the Partiotion Status - Empty Device PnP Id");
    return QVU_ERR_GENERIC;
  }
  // On success the answer is stored in this object, which is where the reader called at the end
  // picks it up.
  if (!SendForPnpId(API_HxapiGetQARNNicInfoEx, pnpId,
                    L"Failed to Identify the NIC partition status. Method ")) {
    mode = CNA_FLEX_MODE_UNKNOWN;
    return QVU_ERR_GENERIC;
  }
  return ProcessXMLHxapiGetQARNNicInfoEx(mode);
}

int KSXCIMParser::ProcessXMLHxapiGetQarnNicParamInfo(std::string& speedDuplex) {
  xmlparser::XMLNode output;
  // No field list is passed, so the whole tree is built and the Value element needs no entry in
  // ksx_answer_fields.h.
  if (!LoadOutput(output)) return QVU_ERR_GENERIC;
  VisitFields(FirstRecordNamed(output, L"QarnNicCfgParamInfo_OUTPUT"), {{L"Value", [&](const Node& n) {
                SelectText(Number(n), kSpeedDuplexTexts, std::size(kSpeedDuplexTexts), speedDuplex);
              }}});
  return 0;
}

int KSXCIMParser::ProcessXMLInitiSCSIFirmwareVersion(std::string& firmwareVersion) {
  xmlparser::XMLNode output;
  // The list also names fcoe_boot, which this reader ignores; passing the same list as other
  // readers of this answer lets them share one tree.
  if (!LoadOutput(output, ksx::kFirmwareFields)) return QVU_ERR_GENERIC;
  VisitFields(FirstRecordNamed(output, L"HxFwInfoQ293_OUTPUT"),
              {{L"iscsib", [&](const Node& n) { firmwareVersion = NarrowText(n); }}});
  return 0;
}
