/*
 * Turns "name=value" text into the records that numbered operations take, and the records they
 * return back into text. Field tables, one per record type, pair each printed name with a function
 * that finds the string inside an untyped record; the operation table ties each number to the
 * shape and table of its input and output. Input creates a record from its table, Assign and
 * ReadFieldLines fill it through Input::Set, and Input::Pointer hands it over; Output owns the
 * result and prints it. Secrets print as a fixed mask, so text printed earlier can be fed back:
 * HasMaskedSecrets detects the mask and KeepMaskedSecrets replaces it with values from a record
 * that ReadingOperationOf's operation read.
 */
#include "core/tools/core_call_records.h"

#include <iterator>
#include <list>

#include "core/include/qvu_operations.h"
#include "core/include/qvu_records.h"

namespace corecall {

namespace {

// The member is a template argument, so each field gets its own plain function that a table can
// store as a pointer. The cast is unchecked: record must really be an R.
template <class R, std::string R::*M>
std::string* At(void* record) {
  return &(static_cast<R*>(record)->*M);
}

// Same as At, but goes through the login block L embedded in R, so login fields can stand in a
// table beside the record's own.
template <class R, _iScsiLogin_ R::*L, std::string _iScsiLogin_::*M>
std::string* LoginAt(void* record) {
  return &(static_cast<R*>(record)->*L.*M);
}

template <class R>
void* New() {
  return new R();
}
// Must be reached through the same table whose New made the record, since the void pointer no
// longer carries the type that delete needs.
template <class R>
void Delete(void* record) {
  delete static_cast<R*>(record);
}
template <class R>
void* NewList() {
  return new std::list<R>();
}
template <class R>
std::size_t ListSize(void* list) {
  return static_cast<std::list<R>*>(list)->size();
}
// Walks from the front of the list, as std::list has no index access. The index must be below
// ListSize; the address stays valid while that element remains in the list.
template <class R>
void* ListAt(void* list, std::size_t index) {
  return &*std::next(static_cast<std::list<R>*>(list)->begin(), static_cast<std::ptrdiff_t>(index));
}
template <class R>
void DeleteList(void* list) {
  delete static_cast<std::list<R>*>(list);
}

// Fills RecordType by position, so the order here has to match its member order. Without setOther,
// a name missing from the table is refused; without printOther, only the table's fields are
// printed.
template <class R>
RecordType Type(const char* name, std::vector<Field> fields,
                bool (*setOther)(void*, const std::string&, const std::string&) = nullptr,
                void (*printOther)(const void*, std::string&) = nullptr) {
  return {name,         std::move(fields), New<R>,     Delete<R>, NewList<R>,
          ListSize<R>,  ListAt<R>,         DeleteList<R>, setOther, printOther};
}

// The field table of record R; defined below for every record an iSCSI operation reads or prints.
template <class R>
extern const RecordType kRecord;

// The member's spelling becomes the field's name in the text, so renaming a member in the record
// also changes what Set accepts and Print writes.
#define F(R, m) Field{#m, At<R, &R::m>}
// Needs a member called Login in R. The names carry no "Login." prefix, so they share one name
// space with R's own fields; Set takes the first match, so a name must not occur twice in one
// table.
#define LOGIN_FIELDS(R)                                                                          \
  Field{"Multipath", LoginAt<R, &R::Login, &_iScsiLogin_::Multipath>},                          \
      Field{"HeaderDigest", LoginAt<R, &R::Login, &_iScsiLogin_::HeaderDigest>},                \
      Field{"DataDigest", LoginAt<R, &R::Login, &_iScsiLogin_::DataDigest>},                    \
      Field{"AuthMethod", LoginAt<R, &R::Login, &_iScsiLogin_::AuthMethod>},                    \
      Field{"TargetCHAPName", LoginAt<R, &R::Login, &_iScsiLogin_::TargetCHAPName>},            \
      Field{"TargetSecret", LoginAt<R, &R::Login, &_iScsiLogin_::TargetSecret>},                \
      Field{"InitiatorCHAPName", LoginAt<R, &R::Login, &_iScsiLogin_::InitiatorCHAPName>},      \
      Field{"InitiatorSecret", LoginAt<R, &R::Login, &_iScsiLogin_::InitiatorSecret>}

using PortInfo = _iSCSIPortInformationDTO_;
// The order of the fields in a table is the order in which PrintRecord writes them.
template <>
const RecordType kRecord<PortInfo> = Type<PortInfo>(
    "port information",
    {F(PortInfo, Name), F(PortInfo, DriverName), F(PortInfo, DriverVersion), F(PortInfo, PMACAddress),
     F(PortInfo, PCIFunction), F(PortInfo, PCIBus), F(PortInfo, MaxFrameSize), F(PortInfo, DHCPEnabled),
     F(PortInfo, IPAddress), F(PortInfo, SubnetMask), F(PortInfo, Gateway), F(PortInfo, VlanEnabled),
     F(PortInfo, VlanID), F(PortInfo, VlanPriority), F(PortInfo, LinkStatus), F(PortInfo, PortSpeed),
     F(PortInfo, MaxLinkSpeed), F(PortInfo, DHCPEnabledIpv6), F(PortInfo, StaticIpv6),
     F(PortInfo, StaticPrefixlen), F(PortInfo, GatewayIpv6), F(PortInfo, FirmwareVersion)});

using TcpIp = _iSCSITcpIPConfigDTO_;
template <>
const RecordType kRecord<TcpIp> = Type<TcpIp>(
    "TCP/IP configuration",
    {F(TcpIp, DHCPEnabled), F(TcpIp, IPAddress), F(TcpIp, SubnetMask), F(TcpIp, Gateway),
     F(TcpIp, VlanEnabled), F(TcpIp, VlanID), F(TcpIp, VlanPriority), F(TcpIp, MaxFrameSize),
     F(TcpIp, DHCPEnabledIpv6), F(TcpIp, StaticIpv6), F(TcpIp, StaticPrefixlen), F(TcpIp, GatewayIpv6),
     F(TcpIp, IfaceFileName), F(TcpIp, IsIPv4)});

using PortalLogin = _IscsiTargetPortalLogin_;
template <>
const RecordType kRecord<PortalLogin> = Type<PortalLogin>(
    "portal login", {F(PortalLogin, IPAddress), F(PortalLogin, PortNumber), LOGIN_FIELDS(PortalLogin)});

using Portal = _IscsiTargetPortalDTO_;
template <>
const RecordType kRecord<Portal> = Type<Portal>("portal", {F(Portal, IPAddress), F(Portal, PortNumber)});

using Target = _IscsiTargetDTO_;
template <>
const RecordType kRecord<Target> = Type<Target>(
    "target", {F(Target, ISCSIName), F(Target, Alias), F(Target, Status), F(Target, PortalIPAddress),
               F(Target, PortalPortNumber), F(Target, Manual), F(Target, SessionCount)});

using TargetLogin = _IscsiTargetLogin_;
// Handles Manual outside the table because it stores the result of a comparison, not the text.
// Only "1" gives true; "true" or an empty value gives false and still counts as accepted. As it is
// not in the table, printing this record leaves it out.
bool SetManual(void* record, const std::string& field, const std::string& value) {
  if (field != "Manual") return false;
  static_cast<TargetLogin*>(record)->Manual = value == "1";
  return true;
}
template <>
const RecordType kRecord<TargetLogin> = Type<TargetLogin>(
    "target login",
    {F(TargetLogin, ImmediateData), F(TargetLogin, TargetName), F(TargetLogin, TargetAlias),
     F(TargetLogin, PortalIPAddress), F(TargetLogin, PortalPortNumber), LOGIN_FIELDS(TargetLogin)},
    SetManual);

using Logout = IscsiTargetLogoutDTO;
// Appends instead of replacing, so the field may be repeated: "SessionIDs=a" then "SessionIDs=b"
// leaves two entries in that order. Duplicates are kept.
bool AddSessionId(void* record, const std::string& field, const std::string& value) {
  if (field != "SessionIDs") return false;
  static_cast<Logout*>(record)->SessionIDs.push_back(value);
  return true;
}
template <>
const RecordType kRecord<Logout> = Type<Logout>("logout", {F(Logout, TargetName)}, AddSessionId);

using Lun = IscsiTargetLunDTO;
template <>
const RecordType kRecord<Lun> = Type<Lun>(
    "LUN", {F(Lun, LunName), F(Lun, Manufacture), F(Lun, Model), F(Lun, Capacity), F(Lun, BlockSize),
            F(Lun, DeviceType), F(Lun, Status), F(Lun, DeviceName)});

using Stats = _iscsiStatistics;
template <>
const RecordType kRecord<Stats> = Type<Stats>(
    "statistics",
    {F(Stats, LoginAcceptResponses), F(Stats, LoginAuthFailureResponses), F(Stats, LoginAuthFailures),
     F(Stats, LoginFailures), F(Stats, LoginOtherFailureResponses), F(Stats, LoginRedirectResponses),
     F(Stats, LoginNegotiateFails), F(Stats, LogoutNormals), F(Stats, LogoutOthers), F(Stats, SessionCount),
     F(Stats, SessionFailureCount), F(Stats, SessionConnectionTimeout), F(Stats, SessionDigestErrors),
     F(Stats, SessionFormatErrors)});

using Session = IscsiTargetSessionInfoDTO;
template <>
const RecordType kRecord<Session> = Type<Session>(
    "session information",
    {F(Session, TargetName), F(Session, SessionID), F(Session, InitiatorName), F(Session, SessionStatus),
     F(Session, ISID), F(Session, ISIDQualifier), F(Session, TSIH), F(Session, iSCSIBoot),
     F(Session, InitialR2T), F(Session, ImmediateData), F(Session, MaxConnections),
     F(Session, MaxOutstandingR2T), F(Session, FirstBurstLength), F(Session, MaxBurstLength),
     F(Session, ErrorRecoveryLevel), F(Session, DataPDUInOrder), F(Session, DataSequenceInOrder),
     F(Session, DefaultTimeToWait), F(Session, DefaultTimeToRetain), F(Session, SessionDirection),
     F(Session, CommandPDUs), F(Session, ResponsePDUs), F(Session, XmtDataOctets),
     F(Session, RecvDataOctets), F(Session, DigestErrors), F(Session, FormatErrors),
     F(Session, ConnectionTimeOutErrors), F(Session, SessionTargetAlias), F(Session, iSCSIConnectionID),
     F(Session, ConnectionStatus), F(Session, SourceIP), F(Session, SourcePort), F(Session, DestinationIP),
     F(Session, DestinationPort), F(Session, RedirectDireDestIP), F(Session, RedirectDireDestPort),
     F(Session, AuthMethod), F(Session, HeaderDigest), F(Session, DataDigest),
     F(Session, MaxRecvDataSegmentLength), F(Session, TCPMSS)});

using PingTest = _IscsiDiagPingTestDTO_;
template <>
const RecordType kRecord<PingTest> = Type<PingTest>(
    "ping test", {F(PingTest, RequestCount), F(PingTest, RequestSize), F(PingTest, Timeout),
                  F(PingTest, IPv4Address)});
using PingResult = _IscsiDiagPingResultDTO_;
template <>
const RecordType kRecord<PingResult> = Type<PingResult>("ping result", {F(PingResult, Status), F(PingResult, ResponsesReceived)});

using Defaults = _IscsiDefaultDriverParameters_;
template <>
const RecordType kRecord<Defaults> = Type<Defaults>(
    "default driver parameters",
    {F(Defaults, InitialR2T), F(Defaults, ImmediateData), F(Defaults, MaxOutstandingR2T),
     F(Defaults, FirstBurstLength), F(Defaults, MaxBurstLength), F(Defaults, DefaultTime2Wait),
     F(Defaults, DefaultTime2Retain), F(Defaults, HeaderDigest), F(Defaults, DataDigest),
     F(Defaults, MaxConnections), F(Defaults, DataPDUInOrder), F(Defaults, DataSequenceInOrder),
     F(Defaults, MaxReceiveDataSegmentLength), F(Defaults, ErrorRecoveryLevel)});

using Boot = _IscsiBootConfiguration_;
template <>
const RecordType kRecord<Boot> = Type<Boot>(
    "boot configuration",
    {F(Boot, TCP_DHCP), F(Boot, ISCSI_DHCP), F(Boot, CHAP), F(Boot, ISCSITargetBoot), F(Boot, LUNRetryCount),
     F(Boot, HBABootMode), F(Boot, LinkUpDelay), F(Boot, DHCPVendorID), F(Boot, IPAddress), F(Boot, SubnetMask),
     F(Boot, DefaultGateway), F(Boot, iSCSIName), F(Boot, InitiatorCHAPName), F(Boot, InitiatorSecret),
     F(Boot, Connect_Primary), F(Boot, IPAddress_Primary), F(Boot, Port_Primary), F(Boot, BootLun_Primary),
     F(Boot, iSCSIName_Primary), F(Boot, TargetCHAPName_Primary), F(Boot, TargetSecret_Primary),
     F(Boot, Connect_Secondary), F(Boot, IPAddress_Secondary), F(Boot, Port_Secondary),
     F(Boot, BootLun_Secondary), F(Boot, iSCSIName_Secondary), F(Boot, TargetCHAPName_Secondary),
     F(Boot, TargetSecret_Secondary), F(Boot, MPIO_Enabled), F(Boot, Secondary_MAC),
     F(Boot, MPIO_Target_Portal), F(Boot, MPIO_Target_Name)});

using Isns = _IscsiIsnsDTO_;
template <>
const RecordType kRecord<Isns> = Type<Isns>("iSNS server", {F(Isns, IPAddress)});

using BootSession = IscsiBootSessionInfo;
// Numbers the entries from zero, as in "LunList[0]=...", and writes nothing for an empty list.
void PrintLuns(const void* record, std::string& out) {
  std::size_t i = 0;
  for (const std::string& lun : static_cast<const BootSession*>(record)->LunList)
    out += "LunList[" + std::to_string(i++) + "]=" + lun + "\n";
}
// The nullptr holds the place of setOther so that PrintLuns lands in printOther. The list can
// therefore be printed but not set from text.
template <>
const RecordType kRecord<BootSession> = Type<BootSession>(
    "boot session",
    {F(BootSession, TargetName), F(BootSession, ImmediateData), F(BootSession, InitialR2T)}, nullptr,
    PrintLuns);

using Initiator = _iScsiInitiatorLogin_;
template <>
const RecordType kRecord<Initiator> = Type<Initiator>(
    "initiator", {F(Initiator, InitiatoriScsiName), F(Initiator, InitiatorAlias), LOGIN_FIELDS(Initiator)});

#undef F
#undef LOGIN_FIELDS

// How a catalogue record travels: `void` is nothing, `char` a text, a list its records.
template <class T>
struct Travel {
  // The general case takes T as a record and needs a kRecord specialization for it; a type without
  // a table fails at link time, because the primary template is only declared.
  static constexpr Shape shape = Shape::kRecord;
  static constexpr const RecordType* type = &kRecord<T>;
};
template <>
struct Travel<void> {
  static constexpr Shape shape = Shape::kNone;
  static constexpr const RecordType* type = nullptr;
};
template <>
struct Travel<char> {
  static constexpr Shape shape = Shape::kText;
  static constexpr const RecordType* type = nullptr;
};
template <class T>
struct Travel<std::list<T>> {
  static constexpr Shape shape = Shape::kList;
  // The table is that of the element, not of the list; the shape tells Output to use the list
  // functions of that table.
  static constexpr const RecordType* type = &kRecord<T>;
};

// For example, Row<TcpIp, void>(n) gives {n, kRecord, &kRecord<TcpIp>, kNone, nullptr}.
template <class In, class Out>
constexpr Operation Row(unsigned long number) {
  return {number, Travel<In>::shape, Travel<In>::type, Travel<Out>::shape, Travel<Out>::type};
}

// The trailing comma lets the catalogue macros expand to consecutive array elements; the
// operation's name is dropped.
#define ROW(number, name, input, output) Row<input, output>(number),
// Holds only the addresses of the field tables, which is why it can be constexpr. The tables
// themselves are filled during static initialization, so static initializers in other source files
// must not rely on their contents.
constexpr Operation kOperations[] = {QVU_ISCSI_OPERATIONS(ROW) QVU_ISCSI_HOST_OPERATIONS(ROW)};
#undef ROW

// A case-sensitive search anywhere in the name, so prefixed and suffixed forms such as
// "[0].InitiatorSecret" and "TargetSecret_Primary" match, while "TargetCHAPName" does not. It is
// separate from WBEMInterface::IsSecretName.
bool IsSecretName(const std::string& name) { return name.find("Secret") != std::string::npos; }

// Serves both ways: FieldLine writes it, and Input takes a secret field holding exactly this text
// as "keep the present value". Its fixed length does not reveal the length of the secret.
constexpr char kMask[] = "********";

// Operations whose input record is the output record of a reading operation.
constexpr struct {
  unsigned long write, read;
} kReadBack[] = {{21, 20}};

// Writes the table's fields first, then whatever printOther adds. Those extra lines get neither
// the prefix nor the masking.
void PrintRecord(const RecordType& type, void* record, const std::string& prefix, bool showSecrets,
                 std::string& out) {
  for (const Field& field : type.fields)
    out += FieldLine(prefix + field.name, *field.at(record), showSecrets);
  if (type.printOther) type.printOther(record, out);
}

}  // namespace

// Returns null for an unknown number. If a number stood in both catalogues, the first row would
// win.
const Operation* FindOperation(unsigned long number) {
  for (const Operation& op : kOperations)
    if (op.number == number) return &op;
  return nullptr;
}

const Operation* ReadingOperationOf(unsigned long write) {
  for (const auto& row : kReadBack) {
    const Operation* written = FindOperation(row.write);
    const Operation* read = FindOperation(row.read);
    // Comparing the table pointers proves that both records have the same type, which
    // KeepMaskedSecrets depends on when it applies the input's accessors to the record read. With
    // the present row, 21 yields 20 if the types agree; other numbers yield null.
    if (row.write == write && written && read && written->inputType == read->outputType) return read;
  }
  return nullptr;
}

std::string FieldLine(const std::string& name, const std::string& value, bool showSecrets) {
  // An empty secret stays visible as empty, so the reader can tell "not set" from "hidden".
  const bool mask = !showSecrets && !value.empty() && IsSecretName(name);
  return name + "=" + (mask ? kMask : value) + "\n";
}

Input::Input(const Operation& op) : op_(op) {
  // Only a record needs an object up front; a text is kept in text_, and an operation without
  // input has nothing to build.
  if (op_.input == Shape::kRecord) record_ = op_.inputType->make();
}

Input::~Input() {
  if (record_) op_.inputType->destroy(record_);
}

// A text input knows the single field "Text", and setting it again replaces the value. An
// operation without input refuses every field.
bool Input::Set(const std::string& field, const std::string& value) {
  if (op_.input == Shape::kText) {
    if (field != "Text") return false;
    text_ = value;
    return true;
  }
  if (op_.input != Shape::kRecord) return false;
  for (const Field& f : op_.inputType->fields) {
    if (field == f.name) {
      *f.at(record_) = value;
      return true;
    }
  }
  // Reached only when the table has no such name, so a hook cannot override a table field.
  return op_.inputType->setOther && op_.inputType->setOther(record_, field, value);
}

bool Input::HasMaskedSecrets() const {
  if (op_.input != Shape::kRecord) return false;
  for (const Field& f : op_.inputType->fields)
    if (IsSecretName(f.name) && *f.at(record_) == kMask) return true;
  return false;
}

// Call it after the fields are set and before Pointer's result is used, or the mask itself would
// go out as the secret. The record read must be of the input's type. Secrets given in clear are
// left alone, and without a record nothing changes.
void Input::KeepMaskedSecrets(const Output& read) {
  // The accessors take a non-const pointer; the record is only read through it here.
  void* held = const_cast<void*>(read.Record());
  if (op_.input != Shape::kRecord || !held) return;
  for (const Field& f : op_.inputType->fields)
    if (IsSecretName(f.name) && *f.at(record_) == kMask) *f.at(record_) = *f.at(held);
}

// The pointer still belongs to this Input and must not outlive it. For a text it points to a
// NUL-terminated copy made at this call, so a later Set shows only after calling Pointer again,
// which may move the buffer.
void* Input::Pointer() {
  if (op_.input == Shape::kText) {
    textBuffer_.assign(text_.begin(), text_.end());
    textBuffer_.push_back('\0');
    return textBuffer_.data();
  }
  return record_;
}

// Creates an empty record or list for the operation to fill; the other shapes get no object here.
Output::Output(const Operation& op) : op_(op) {
  if (op_.output == Shape::kRecord) data_ = op_.outputType->make();
  if (op_.output == Shape::kList) data_ = op_.outputType->makeList();
}

Output::~Output() {
  if (!data_) return;
  if (op_.output == Shape::kRecord) op_.outputType->destroy(data_);
  if (op_.output == Shape::kList) op_.outputType->destroyList(data_);
}

// List entries are prefixed with their index, so the second one prints lines such as
// "[1].Status=...". An empty list, like a shape other than record or list, gives an empty string.
std::string Output::Print(bool showSecrets) const {
  std::string out;
  if (op_.output == Shape::kRecord) PrintRecord(*op_.outputType, data_, "", showSecrets, out);
  if (op_.output == Shape::kList) {
    const std::size_t size = op_.outputType->listSize(data_);
    for (std::size_t i = 0; i < size; ++i)
      PrintRecord(*op_.outputType, op_.outputType->listAt(data_, i), "[" + std::to_string(i) + "].",
                  showSecrets, out);
  }
  return out;
}

// Splits at the first '=', so "Alias=a=b" sets Alias to "a=b" and "Alias=" sets it empty. On
// failure bad receives the part before the '=', which keeps the value out of it, or the whole item
// if there is no '='.
bool Assign(Input& input, const std::string& item, std::string& bad) {
  const auto equals = item.find('=');
  const std::string field = item.substr(0, equals);
  if (equals == std::string::npos || !input.Set(field, item.substr(equals + 1))) {
    bad = field;
    return false;
  }
  return true;
}

bool ReadFieldLines(std::istream& in, Input& input, std::string& bad) {
  for (std::string line; std::getline(in, line);) {
    // Accepts lines ending in CR LF; without this the '\r' would become part of the value, and a
    // blank line would not count as empty.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    // Stops at the first line refused. The fields set by earlier lines stay set, so after false
    // the input is partly filled.
    if (!Assign(input, line, bad)) return false;
  }
  return true;
}

}  // namespace corecall
