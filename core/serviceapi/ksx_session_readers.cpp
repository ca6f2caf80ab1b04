// Readers of the iSCSI session counters (request 56), the negotiation defaults (177) and the
// LUNs of a target (61), and of the FCoE port statistics (158).
#include "core/serviceapi/ksx_cim_parser.h"
#include "core/api/missing_program_value.h"
#include "core/api/qvu_exception.h"
#include "core/serviceapi/ksx_xml_nodes.h"

namespace ksx_session_readers {
namespace {

using namespace ksx;

// Ties an element name to a string member of any record type, so one copy routine can serve
// unrelated records.
template <class Record>
struct TextField {
  const wchar_t* element;
  std::string Record::*field;
};

// Exact-name copies of an element's text into the record; a later repeat wins.
template <class Record, size_t N>
void CopyTexts(const Node& parent, const TextField<Record> (&table)[N], Record& record) {
  ForEachChild(parent, [&](const Node& child) {
    // Empty elements are passed over, so the record keeps the value it had before.
    if (!HasText(child)) return;
    const std::wstring name = Name(child);
    for (const auto& row : table)
      if (name == row.element) record.*row.field = NarrowText(child);
  });
}

using Session = IscsiTargetSessionInfoDTO;
// The provider's SessionId goes to ISID. The record's SessionID member is something else: the
// position by which a caller selects a session.
const TextField<Session> kSessionCounters[] = {
    {L"SessionId", &Session::ISID},
    {L"PDUCommandsSent", &Session::CommandPDUs},
    {L"PDUResponsesReceived", &Session::ResponsePDUs},
    {L"BytesSent", &Session::XmtDataOctets},
    {L"BytesReceived", &Session::RecvDataOctets},
    {L"DigestErrors", &Session::DigestErrors},
    {L"ConnectionTimeoutErrors", &Session::ConnectionTimeOutErrors},
};

using Defaults = _IscsiDefaultDriverParameters_;
// Read by ProcessDefaultDriverParameterXML one name at a time and not through CopyTexts, so here a
// row is assigned even when its element gives no text.
const TextField<Defaults> kNegotiation[] = {
    {L"InitialR2T", &Defaults::InitialR2T},
    {L"ImmediateData", &Defaults::ImmediateData},
    {L"MaxOutstandingR2T", &Defaults::MaxOutstandingR2T},
    {L"FirstBurstLength", &Defaults::FirstBurstLength},
    {L"MaxBurstLength", &Defaults::MaxBurstLength},
    {L"DefaultTimeToWait", &Defaults::DefaultTime2Wait},
    {L"DefaultTimeToRetain", &Defaults::DefaultTime2Retain},
    {L"MaxConnections", &Defaults::MaxConnections},
    {L"DataPDUInOrder", &Defaults::DataPDUInOrder},
    {L"DataSequenceInOrder", &Defaults::DataSequenceInOrder},
    {L"ErrorRecoveryLevel", &Defaults::ErrorRecoveryLevel},
};

using Lun = IscsiTargetLunDTO;
// Only what can be copied unchanged. Unit number, device type and capacity need converting and are
// handled in ProcessTargetLunXML.
const TextField<Lun> kLunTexts[] = {
    {L"ProductID", &Lun::Model},
    {L"VendorID", &Lun::Manufacture},
    {L"DeviceName", &Lun::DeviceName},
};

using FCoEStatistics = _fcoePortStatisticsDTO;
// LinkFailures is missing here on purpose of form: it passes through a number conversion in
// ProcessFCoEStatistic instead of being copied as text.
const TextField<FCoEStatistics> kFCoECounters[] = {
    {L"TxFCoEFrames", &FCoEStatistics::TxFrames},
    {L"RxFCoEFrames", &FCoEStatistics::RxFrames},
    {L"TxFCoEBytes", &FCoEStatistics::TxBytes},
    {L"RxFCoEBytes", &FCoEStatistics::RxBytes},
    {L"FCoEDropedFrames", &FCoEStatistics::DropedFrames},
    {L"SequencesDropped", &FCoEStatistics::SequencesDropped},
    {L"FCCRCErrorFrames", &FCoEStatistics::FCCRCErrorFrames},
    {L"WrongFCoEVersionFrames", &FCoEStatistics::WrongFCoEVersionFrames},
    {L"EOFAFrames", &FCoEStatistics::EOFAFrames},
    {L"MissingFrames", &FCoEStatistics::MissingFrames},
    {L"SequenceTimeouts", &FCoEStatistics::SequenceTimeouts},
    {L"ReadRequests", &FCoEStatistics::ReadRequests},
    {L"WriteRequests", &FCoEStatistics::WriteRequests},
    {L"ControlRequests", &FCoEStatistics::ControlRequests},
    {L"ReadMegabytes", &FCoEStatistics::ReadMegabytes},
    {L"WriteMegabytes", &FCoEStatistics::WriteMegabytes},
    {L"FIPVlanNegotiations", &FCoEStatistics::FIPVlanNegotiations},
    {L"FIPFabricDiscoveries", &FCoEStatistics::FIPFabricDiscoveries},
    {L"FLOGICount", &FCoEStatistics::FLOGICount},
    {L"FDISCCount", &FCoEStatistics::FDISCCount},
    {L"ULPTOVExpirations", &FCoEStatistics::ULPTOVExpirations},
    {L"RECExpirations", &FCoEStatistics::RECExpirations},
    {L"ABTSCount", &FCoEStatistics::ABTSCount},
    {L"SRRCount", &FCoEStatistics::SRRCount},
    {L"ResetLUNCount", &FCoEStatistics::ResetLUNCount},
    {L"ResetTargetCount", &FCoEStatistics::ResetTargetCount},
    {L"SessionLevelRecoveryCount", &FCoEStatistics::SessionLevelRecoveryCount},
};

// A session position: decimal digits only (a text without digits is no position, never 0).
bool ReadPosition(const std::string& text, unsigned long long& position) {
  // The limit of nine digits keeps std::stoull from overflowing and throwing. "12" and "007" pass,
  // while "-1", "+1", " 1" and "1234567890" are refused.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  position = std::stoull(text);
  return true;
}

// LUN capacity in megabytes, reported in whole gigabytes.
std::string CapacityText(const Node& node) {
  // The division drops the remainder: 2047 megabytes give "1 GB", 2048 give "2 GB", and 500 give a
  // bare "0" without a unit.
  const uint64_t megabytes = QVU_GetULongLongValueW(Text(node).c_str(), 10);
  const std::string gigabytes = std::to_string(megabytes / 1024);
  return gigabytes == "0" ? gigabytes : gigabytes + " GB";
}

// A LUN the provider read without `program` (its answer's "MissingProgram"): the values that
// program gives stand for unknown, so they are told as unknown and the program named. Without
// sg_readcap that is the capacity; without the inquiry (sg_inq) the maker, model and type, the
// device node the provider gives with them, and, the type unknown, whether the device has a
// capacity or a block size at all.
void TellUnread(Lun& lun, const std::string& program) {
  // Overwrites fields already filled, so it must run after the answer's other elements were read.
  // LunName and Status are not touched in either case.
  const std::string unknown = qvu::UnknownWithout(program);
  // Any program name other than this one takes the wider path below, which marks six fields as
  // unknown.
  if (program == "sg_readcap") {
    lun.Capacity = unknown;
    return;
  }
  for (std::string Lun::*field :
       {&Lun::Manufacture, &Lun::Model, &Lun::DeviceType, &Lun::Capacity, &Lun::BlockSize, &Lun::DeviceName})
    lun.*field = unknown;
}

}  // namespace
}  // namespace ksx_session_readers

// The selector's SessionID is the zero-based position of the session in the answer, so it is valid
// only against the same ordering. With three sessions, "0" to "2" are accepted; "3" or a text that
// is no number returns an error.
int KSXCIMParser::ProcessXMLGetiSCSISessionInfoCmd(const IscsiTargetSessionInfoDTO& selector,
                                                   IscsiTargetSessionInfoDTO& record) {
  using namespace ksx_session_readers;
  Node output;
  if (!LoadXMLStream(output)) return QVU_ERR_GENERIC;
  unsigned long long index = 0;
  // The bound is checked before the cast to int, so the node access below stays within the
  // children present.
  if (!ReadPosition(selector.SessionID, index) ||
      index >= static_cast<unsigned long long>(output.nChildNode()))
    return QVU_ERR_GENERIC;
  const Node statistics = output.getChildNode(static_cast<int>(index)).getChildNode(0);
  CopyTexts(statistics, kSessionCounters, record);
  ForEachChild(statistics, [&](const Node& child) {
    // The element's own number is not used. If it is present with text, the field gets this fixed
    // wording; otherwise the field stays as it was.
    if (Name(child) == L"FormatErrors" && HasText(child)) record.FormatErrors = "NOT AVAILABLE";
  });
  return 0;
}

int KSXCIMParser::ProcessDefaultDriverParameterXML(_IscsiDefaultDriverParameters_& record) {
  using namespace ksx_session_readers;
  Node output;
  // A document that can't be loaded leaves the record unchanged and still returns 0, so the return
  // value doesn't tell whether defaults were read.
  if (!LoadXMLStream(output)) return 0;
  const Node settings = output.getChildNode(0);
  for (const auto& row : kNegotiation) {
    // A fresh string for each row, so that a setting missing from the answer can't take over the
    // text of the row before it.
    std::wstring value;
    GetValuesFromXML(settings, row.element, 1, value, true, false, false, L":");
    record.*row.field = QVU_ConvertToString(value);
  }
  return 0;
}

int KSXCIMParser::ProcessTargetLunXML(std::list<IscsiTargetLunDTO>& luns) {
  using namespace ksx_session_readers;
  Node output;
  if (!LoadXMLStream(output)) return QVU_ERR_GENERIC;
  // Stays an error until at least one IScsiLuns entry is found, so an answer that parses but lists
  // no LUN is reported as a failure too.
  int result = QVU_ERR_GENERIC;
  ForEachChild(output, [&](const Node& entry) {
    if (Name(entry) != L"IScsiLuns") return;
    IscsiTargetLunDTO lun;
    // Remembered during the visit and applied afterwards, because the element may stand before or
    // after the values it makes void.
    std::string missing;
    const Node info = entry.getChildNode(0);
    CopyTexts(info, kLunTexts, lun);
    VisitFields(info, {{L"SCSIUnitNumber", [&](const Node& n) {
                          // The unit number gets a prefix for display: 3 becomes "LUN 3".
                          if (HasText(n)) lun.LunName = "LUN " + NarrowText(n);
                        }},
                       {L"DeviceType", [&](const Node& n) {
                          if (!HasText(n)) return;
                          lun.DeviceType = getDeviceType(Number(n));
                          // The status follows from the answer having a device type at all; no
                          // separate status element is read here.
                          lun.Status = "Attached";
                        }},
                       {L"Capacity", [&](const Node& n) {
                          if (HasText(n)) lun.Capacity = CapacityText(n);
                        }},
                       {L"MissingProgram", [&](const Node& n) {
                          if (HasText(n)) missing = NarrowText(n);
                        }}});
    // Has to come after the copies above, or the values that stand for unknown would overwrite the
    // notice again.
    if (!missing.empty()) TellUnread(lun, missing);
    luns.push_back(lun);
    result = 0;
  });
  return result;
}

// Fills the record the caller already owns; the pointer is neither replaced nor freed.
int KSXCIMParser::ProcessFCoEStatistic(_fcoePortStatisticsDTO*& record) {
  using namespace ksx_session_readers;
  Node output;
  // The null test comes first, so nothing is loaded when there is no record to fill. This and a
  // missing statistics block both return 0.
  if (!record || !LoadXMLStream(output)) return 0;
  const Node statistics = output.getChildNode(L"XML_FCOE_HBA_STATISTICS_OUTPUT");
  if (statistics.isEmpty()) return 0;
  CopyTexts(statistics, kFCoECounters, *record);
  ForEachChild(statistics, [&](const Node& child) {
    if (Name(child) != L"LinkFailures" || !HasText(child)) return;
    // Parsed as a decimal number and formatted again, so the field holds the library's number
    // format rather than the element's raw text.
    const uint64_t failures = QVU_GetULongLongValueW(Text(child).c_str(), 10);
    record->LinkFailures = QVU_ConvertToString(QVU_Numeric64toWString(static_cast<int64_t>(failures), false));
  });
  return 0;
}
