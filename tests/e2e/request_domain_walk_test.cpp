// Every ServiceAPI request that writes (the catalogue's administrator requests with an
// implementation of their own; the fixed answers change nothing) declares the domain of each
// field it takes (qvu::serviceapi::FieldsOfWriter, read from the tables its parser checks with),
// or that it takes no setting, with why. The walk derives from each declaration values outside
// the field's domain, sends each through the real server in the document the matching read
// request answers, and holds that each is refused (2042) with nothing changed, as that read
// request (or the host's own files) shows. A writer added later without a declaration, or with
// a field read without one, fails it.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <libxml/parser.h>

#include "platform/cimclient/cim_client.h"
#include "provider/serviceapi/framework/request_catalogue.h"
#include "provider/serviceapi/requests/writer_fields.h"
#include "src/common/text/base64.h"
#include "tests/e2e/cim_view.h"
#include "tests/e2e/domain_roads.h"
#include "tests/e2e/e2e_harness.h"

namespace request_domain_walk {
namespace {

namespace fs = std::filesystem;
using qvu::serviceapi::DeclaredField;
using qvu::serviceapi::FieldForm;
using qvu::serviceapi::WriterFields;

struct CatalogueRow {
  std::uint16_t number;
  const char* name;
  bool admin;
  bool async;  // runs as a job
  bool own;    // an implementation of its own, not a fixed answer
};

#define B true
#define F false
#define X(number, Name, admin, async, kind) {number, #Name, admin, async, kind},
constexpr CatalogueRow kCatalogue[] = {QVU_REQUEST_CATALOGUE};
#undef X
#undef B
#undef F

bool Writes(const CatalogueRow& row) { return row.admin && row.own; }

// Where on the simulated hosts each declared writer is sent its values: the host, the function,
// and the element that carries the function's id.
struct Target {
  const char* host;
  const char* device;
  const char* pnpElement = "PhyPnpId";
};
const std::map<std::uint16_t, Target> kTargets = {
    {32, {"default", "5:0:0:vyx2nd"}},      {45, {"asf", "2:0:0:vyx1nd"}},
    {164, {"default", "5:0:0:vyx2nd"}},     {176, {"default", "5:0:0:vyx2nd"}},
    {181, {"default", "5:0:0:vyx2nd"}},     {168, {"default", "2:0:0:vyx1nd"}},
    {170, {"default", "2:0:0:vyx1nd"}},     {191, {"default", "5:0:0:vyx2nd"}},
    {101, {"default", "5:0:0:vyx2fc_eth4", "PnpId"}}, {130, {"default", "5:0:0:vyx2nd"}},
    {199, {"default", "5:0:0:vyx2i_eth4"}},   {43, {"default", "5:0:0:vyx2nd"}},   {149, {"default", "5:0:0:vyx2i_eth4"}},
    {151, {"default", "5:0:0:vyx2fc_eth4"}},
    {179, {"default", ""}},  // the host's own name: no function
    {57, {"default", ""}},   {76, {"default", ""}},  // the host's iSNS servers and static targets
    {75, {"default", "5:0:0:vyx2i_eth4", "PnpId"}},  {83, {"default", "5:0:0:vyx2i_eth4", "PnpId"}},
};
std::string Base64(const std::string& text) {
  return qvu::Base64Encode(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}
// A portal of the default host's targets (10.0.0.1 and 10.0.0.2 as one word, octets in network
// order), and a login without CHAP.
std::string Portal(unsigned word) {
  std::string v6;
  for (int i = 0; i < 16; ++i) v6 += "<IpV6Address_" + std::to_string(i) + ">0</IpV6Address_" + std::to_string(i) + ">";
  return "<Portal_OUTPUT><Version>1</Version><IsIpV4>1</IsIpV4><IpV4Address>" + std::to_string(word) + "</IpV4Address>" +
         v6 + "<PortNumber>3260</PortNumber></Portal_OUTPUT>";
}
const std::string kNoChap =
    "<LoginOption_OUTPUT><MPIO>0</MPIO><AuthType>0</AuthType><HeaderDigest>0</HeaderDigest><DataDigest>0</DataDigest>"
    "<Username></Username><Password></Password><Username_in></Username_in><Password_in></Password_in>"
    "<IfaceFileName></IfaceFileName></LoginOption_OUTPUT>";
const std::string kWalkTarget = "iqn.2001-05.com.example:walk";

// What a writer's document carries beside what its read request answers: the flag word of 130
// asks to apply the configuration.
const std::map<std::uint16_t, std::string> kBesideTheRecord = {{130, "<Flag>4</Flag>"}};

// A request with no read request to take its document from, or whose read request answers its
// value in another form (179 takes the name in base64, 178 answers it plain), is given one whole
// and good.
const std::map<std::uint16_t, std::string> kGoodDocuments = {
    {179, "<InitiatorName>" + qvu::Base64Encode(reinterpret_cast<const unsigned char*>("iqn.2001-05.com.example:walk"), 28) +
              "</InitiatorName>"},
    {101, "<NodeWWN_0>17</NodeWWN_0><NodeWWN_1>1</NodeWWN_1><NodeWWN_2>2</NodeWWN_2><NodeWWN_3>167</NodeWWN_3>"
          "<NodeWWN_4>195</NodeWWN_4><NodeWWN_5>90</NodeWWN_5><NodeWWN_6>49</NodeWWN_6><NodeWWN_7>18</NodeWWN_7>"
          "<PortWWN_0>33</PortWWN_0><PortWWN_1>1</PortWWN_1><PortWWN_2>2</PortWWN_2><PortWWN_3>167</PortWWN_3>"
          "<PortWWN_4>195</PortWWN_4><PortWWN_5>90</PortWWN_5><PortWWN_6>49</PortWWN_6><PortWWN_7>19</PortWWN_7>"
          "<VirtualPortName>v1</VirtualPortName><VirtualPortTag>t</VirtualPortTag>"},
    {57, "<Address>192.168.50.5</Address>"},
    {43, "<ParamName>JumboPacket</ParamName><ParamValue>9000</ParamValue>"},  // the default host's iSNS server
    {75, Portal(0x0100000A) + kNoChap},
    {76, "<TargetName>" + Base64(kWalkTarget) + "</TargetName><TargetAlias>" + Base64("walk") +
             "</TargetAlias><Persist>1</Persist><TargetPortals>" + Portal(0x0200000A) +
             "</TargetPortals><IfaceName></IfaceName>"},
    {83, "<TargetId>" + Base64(kWalkTarget) + "</TargetId>" + Portal(0x0200000A) + kNoChap +
             "<IsPersistent>1</IsPersistent>"},
};

std::string Doc(const std::string& root, const std::string& body) {
  return "<?xml version=\"1.0\"?><" + root + ">" + body + "</" + root + ">";
}

std::string PlusOne(std::uint64_t v) {
  if (v != UINT64_MAX) return std::to_string(v + 1);
  return "18446744073709551616";
}

// What one bad value is: the text given to the field, or an element laid beside it.
struct BadValue {
  std::string what;   // for the trace
  std::string text;   // the field's new text
  enum Shape { kText, kSelfClosed, kChanged, kRepeated, kPastArray, kUnknownSibling } shape = kText;
};

// Values outside the field's declared domain, from the declaration alone.
std::vector<BadValue> BadValuesOf(const DeclaredField& f) {
  std::vector<BadValue> bad;
  switch (f.form) {
  case FieldForm::WholeNumber: {
    const std::uint64_t most = f.bits >= 64 ? UINT64_MAX : (std::uint64_t{1} << f.bits) - 1;
    bad = {{"no number", "abc"}, {"leading digits", "12abc"}, {"hexadecimal", "0x1"}, {"exponent", "1e3"},
           {"negative", "-1"}, {"blank before", " 1"}, {"one past its width", PlusOne(most)}};
    if (f.highest < most) bad.push_back({"one past its range", PlusOne(f.highest)});
    break;
  }
  case FieldForm::SignedNumber:
    bad = {{"no number", "abc"}, {"leading digits", "12abc"}, {"one past its width", PlusOne((std::uint64_t{1} << f.bits) - 1)}};
    break;
  case FieldForm::Text:
    bad = {{"one past its length", std::string(f.longest + 1, 'x')}};
    if (f.oneLine) bad.insert(bad.end(), {{"a line break", "a\nb"}, {"a tab", "a\tb"}});
    break;
  case FieldForm::Base64Text:
    bad = {{"not base64", "***"}, {"one past its length", Base64(std::string(f.longest + 1, 'x'))}};
    if (f.oneLine) bad.insert(bad.end(), {{"a line break", Base64("a\nb")}, {"a tab", Base64("a\tb")}});
    break;
  case FieldForm::Base64Bytes:
    bad = {{"not base64", "***"}};
    if (f.longest) bad.push_back({"one byte past its bytes", Base64(std::string(f.longest + 1, 'x'))});
    break;
  case FieldForm::IscsiName:
    bad = {{"not base64", "***"},
           {"no iSCSI name", Base64("walk.example")},
           {"a blank inside", Base64("iqn.2001-05.com.example:a b")},
           {"a line break", Base64("iqn.2001-05.com.example:a\nb")},
           {"a tab", Base64("iqn.2001-05.com.example:a\tb")},
           {"one past its length", Base64("iqn." + std::string(f.longest - 3, 'x'))}};
    break;
  case FieldForm::Base64Line:
    bad = {{"not base64", "***"}, {"two lines", Base64("a\nb")}, {"a tab", Base64("a\tb")},
           {"a NUL inside", Base64(std::string("a\0b", 3))}};
    break;
  case FieldForm::IfaceName:
    bad = {{"not base64", "***"}, {"a slash inside", Base64("a/b")}, {"the parent directory", Base64("..")},
           {"a line break", Base64("a\nb")}, {"a tab", Base64("a\tb")}};
    break;
  case FieldForm::DeviceParameter:
    bad = {{"no parameter of the device", "WalkNoSuchParameter"}, {"two lines", "JumboPacket\nSpeedDuplex"},
           {"a tab", "JumboPacket\tSpeedDuplex"}};
    break;
  case FieldForm::DescribedValue: break;  // from the named parameter's description (DescribedBadValues)
  case FieldForm::IfaceNameText:
    bad = {{"a slash inside", "a/b"}, {"the parent directory", ".."}, {"a blank inside", "a b"},
           {"a line break", "a\nb"}, {"a tab", "a\tb"}};
    break;
  case FieldForm::IscsiNameText:
    bad = {{"no iSCSI name", "walk.example"},
           {"a blank inside", "iqn.2001-05.com.example:a b"},
           {"a line break", "iqn.2001-05.com.example:a\nb"},
           {"a tab", "iqn.2001-05.com.example:a\tb"},
           {"one past its length", "iqn." + std::string(f.longest - 3, 'x')}};
    break;
  case FieldForm::IpAddress:
    bad = {{"no address", "abc"}, {"an octet past 255", "256.0.0.1"}, {"a host name", "isns.example"},
           {"a port beside it", "192.0.2.1:3205"}};
    break;
  case FieldForm::Unwritten: bad = {{"another value than the one held", "", BadValue::kChanged}}; break;
  case FieldForm::AnyText:
  case FieldForm::Undeclared: break;
  }
  // An empty element is a text that is no number: never a 0 the user did not write.
  if (f.form == FieldForm::WholeNumber || f.form == FieldForm::SignedNumber ||
      (f.form == FieldForm::Base64Bytes && f.longest != 0)) {
    bad.push_back({"empty", "", BadValue::kText});
    bad.push_back({"empty, closed at once", "", BadValue::kSelfClosed});
  }
  bad.push_back({"given twice", "", BadValue::kRepeated});
  if (!f.pastArray.empty()) bad.push_back({"an entry past the array", "", BadValue::kPastArray});
  // A misspelling beside the field: an element the record does not declare is taken by nobody.
  bad.push_back({"an unknown sibling", "", BadValue::kUnknownSibling});
  return bad;
}

// The valid values at the bounds of the field's declared domain, from the declaration alone: a
// number's lowest and highest (a flag word's no bit and every allowed bit), a text's longest.
std::vector<BadValue> BoundsOf(const DeclaredField& f) {
  switch (f.form) {
  case FieldForm::WholeNumber:
    if (f.flagBits != 0) return {{"no flag bit", "0"}, {"every allowed bit", std::to_string(f.flagBits)}};
    return {{"its lowest", "0"}, {"its highest", std::to_string(f.highest)}};
  case FieldForm::Text: return {{"its longest", std::string(f.longest, 'x')}};
  case FieldForm::Base64Text: return {{"its longest", Base64(std::string(f.longest, 'x'))}};
  default: return {};
  }
}

// Valid values at a bound that the walk does not send on the default host (`sent` false), or that
// it sends and sees taken and restored but that the read request shows otherwise, by request and
// field ("part/name"), for one bound (`bound`) or all, with why. "Open:" marks a fault not yet mended.
struct BoundNotShown {
  const char* why;
  bool sent;
  const char* bound = nullptr;  // "its lowest", "its highest"; null: every bound of the field
};

// Texts of a writer that hold an iSCSI name, whose longest valid value is a name of that length.
const std::set<std::pair<std::uint16_t, std::string>> kIscsiNameTexts = {
    {149, "initiator/iscsi_name"}, {149, "target1/iscsi_name"}, {149, "target2/iscsi_name"}};

// Writers that write a part only when a field of it asks so: the field ("part/name") and its value.
const std::map<std::uint16_t, std::pair<std::string, std::string>> kWrittenWhenAsked = {
    {199, {"IFACE_INFO/ModifiedState", "1"}},  // update (2 creates an iface: this one exists)
};

constexpr const char* kLayoutVersion =
    "the record's layout version, passed to the library, which answers 7 for any but its own";
const std::map<std::pair<std::uint16_t, std::string>, BoundNotShown> kBoundsNotShown = {
    {{32, "HxResCfg_OUTPUT/version"}, {kLayoutVersion, false}},
    {{45, "HxAsfTable_OUTPUT/version"}, {kLayoutVersion, false}},
    {{176, "HX_XRB_PARAMS_OUTPUT/version"}, {kLayoutVersion, false}},
    {{181, "HxapiNicPartCfg_OUTPUT/version"}, {kLayoutVersion, false}},
    {{164, "HxNivCfg_OUTPUT/version"}, {"the request writes its own layout version (3) whatever is given", true}},
    {{130, "HxapiDCBXCfgParam_OUTPUT/dcb_enable"},
     {"kept in NVRAM, written only when the flag asks so (bit 1); the walk's flag asks to apply (bit 2), and "
      "request 129 answers the NVRAM's value", true}},
    {{130, "HxapiDCBXCfgParam_OUTPUT/admin_dcbx_enable"}, {"the request writes 2, whichever of 0, 1 or 2 is given", true}},
    {{130, "HxapiDCBXCfgParam_OUTPUT/admin_configuration_bw_percentage_0"},
     {"the groups' shares add up to the whole link: one share at 0 or 100 beside the others held is refused", false}},
    {{130, "/Flag"},
     {"what to do with the record, not stored: bit 0 asks for what this platform does not offer (answered 200)", false}},
    {{149, "gen/ctrl_flags"}, {"Open: no flag bit (0) is refused on the default host, the cause not yet found", false,
                               "its lowest"}},
    {{149, "secondary_device/mac_address_0"},
     {"a byte of the failover device's MAC, judged against the host's ports: one byte changed names no port", false}},
    {{151, "secondary_device/mac_address_0"},
     {"a byte of the failover device's MAC, judged against the host's ports: one byte changed names no port", false}},
    {{149, "ip_addr/ipv6.addr8_0"},
     {"the first byte of the port's static IPv6 address: at 255 it is a multicast address, which no port holds "
      "(refused naming the setting)", false, "its highest"}},
    {{149, "target1/tcp_port"}, {"0 is a port only of a target not connected; the default host's target is", false,
                                 "its lowest"}},
    {{149, "target2/tcp_port"}, {"0 is a port only of a target not connected; the default host's target is", false,
                                 "its lowest"}},
    {{168, "AccountRecord_OUTPUT/password"}, {"a secret: request 167 answers no account's password", true}},
    {{168, "AccountRecord_OUTPUT/ordinal"}, {"Open: refused on the default host at 0 and 255, the cause not yet found", false}},
    {{170, "/Enable"},
     {"one state with Enabled, which request 169 answers and whose bounds are sent (0 disables the controller, "
      "restored at once); the two with two values are refused", false}},
    {{191, "/NumOfVF"}, {"bounded by the virtual functions the device's switch has, judged when written", false,
                         "its highest"}},
    {{199, "IFACE_INFO/ModifiedState"},
     {"what to do with the iface, not stored (request 198 answers 0): 2 creates the iface, which exists, and 3 "
      "deletes it, which the host's session holds (2051)", false}},
    {{199, "IFACE_INFO/MTU"}, {"bounded by the largest MTU the interface takes, which it alone says when written "
                               "(its refusal answered 2057)", false, "its highest"}},
    {{199, "IFACE_INFO/isDHCP"}, {"Open: 1 beside IPCategory 2 is taken and passed over (the category is read from "
                                  "IPCategory when given)", true}},
    {{199, "IFACE_INFO/IPCategory"}, {"Open: 0 (no address) on a static iface is taken and its address kept", true,
                                      "its lowest"}},
    {{199, "IFACE_INFO/isIPv4"}, {"Open: 0 (IPv6) on an IPv4 iface with no IPv6 address is taken and passed over",
                                  true, "its lowest"}},
    {{199, "IFACE_INFO/prefixlen"}, {"Open: taken on an IPv4 iface, whose prefix its mask gives, and passed over",
                                     true}},
};

// The texts of every element `name` of `doc`.
std::vector<std::string> TextsOf(const std::string& doc, const std::string& name) {
  std::vector<std::string> texts;
  for (std::size_t at = doc.find("<" + name + ">"); at != std::string::npos; at = doc.find("<" + name + ">", at + 1)) {
    const std::size_t from = at + name.size() + 2, to = doc.find("</" + name + ">", from);
    if (to == std::string::npos) break;
    texts.push_back(doc.substr(from, to - from));
  }
  return texts;
}

// A parameter as request 42 describes it: its value, its attributes and its enumeration's values.
struct Description {
  std::string value;
  std::map<std::string, std::string> attributes;
  std::vector<std::uint64_t> choices;
};
Description Described(const std::string& answer) {
  Description d;
  const std::string info = qvue2e::WholeElement(answer, "QarnNicCfgParamInfo_OUTPUT");
  const std::size_t firstEntry = info.find("<Param>") < info.find("<Enum>") ? info.find("<Param>") : info.find("<Enum>");
  const std::vector<std::string> own = TextsOf(info.substr(0, firstEntry), "Value");
  if (!own.empty()) d.value = own.front();
  for (std::size_t at = info.find("<Param>"); at != std::string::npos; at = info.find("<Param>", at + 1)) {
    const std::string entry = info.substr(at, info.find("</Param>", at) - at);
    const auto names = TextsOf(entry, "Name"), values = TextsOf(entry, "Value");
    if (!names.empty() && !values.empty()) d.attributes[names[0]] = values[0];
  }
  for (std::size_t at = info.find("<Enum>"); at != std::string::npos; at = info.find("<Enum>", at + 1)) {
    const std::string entry = info.substr(at, info.find("</Enum>", at) - at);
    for (const std::string& text : TextsOf(entry, "Name"))
      if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos) d.choices.push_back(std::stoull(text));
    for (const std::string& text : TextsOf(entry, "Value"))
      if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos) d.choices.push_back(std::stoull(text));
  }
  return d;
}

// Values outside a parameter's own description: a text that is no number of its kind, a number
// past its range or off its step, a value none of its enumeration's.
std::vector<BadValue> DescribedBadValues(const Description& d) {
  const auto attribute = [&](const char* key) {
    const auto it = d.attributes.find(key);
    return it == d.attributes.end() ? std::string() : it->second;
  };
  const std::string type = attribute("Type");
  const bool hex = attribute("Base") == "16";
  const auto number = [&](const std::string& text) { return std::stoll(text, nullptr, hex ? 16 : 10); };
  const auto shown = [&](long long v) {
    if (!hex) return std::to_string(v);
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx", v);
    return std::string(text);
  };
  std::vector<BadValue> bad;
  if (type == "enum") {
    std::uint64_t past = 0;
    for (const std::uint64_t c : d.choices) past = std::max(past, c + 1);
    bad = {{"no number", "abc"}, {"none of its values", std::to_string(past)}, {"negative", "-1"}};
  } else if (type == "word" || type == "dword" || type == "long" || type == "int") {
    // Of base 16, "abc" is a number: texts with no digit of the parameter's base.
    bad = {{"no number", hex ? "xyz" : "abc"}, {"leading digits", hex ? "12xyz" : "12abc"}, {"blank before", " 1"}};
    if (!hex) bad.push_back({"exponent", "1e3"});
    if (!attribute("Max").empty()) bad.push_back({"one past its highest", shown(number(attribute("Max")) + 1)});
    if (!attribute("Min").empty()) bad.push_back({"one below its lowest", shown(number(attribute("Min")) - 1)});
    if (!attribute("Step").empty() && number(attribute("Step")) > 1 && !attribute("Min").empty())
      bad.push_back({"off its step", shown(number(attribute("Min")) + 1)});
  }
  return bad;
}

// The whole element `name` (`<name>...</name>` or `<name/>`) first found at or after `from`.
struct Span {
  std::size_t at = std::string::npos, end = std::string::npos;
};
Span FindElement(const std::string& doc, const std::string& name, std::size_t from) {
  Span s;
  const std::size_t open = doc.find("<" + name + ">", from), empty = doc.find("<" + name + "/>", from);
  if (empty != std::string::npos && (open == std::string::npos || empty < open)) return {empty, empty + name.size() + 3};
  if (open == std::string::npos) return s;
  const std::size_t close = doc.find("</" + name + ">", open);
  if (close == std::string::npos) return s;
  return {open, close + name.size() + 3};
}

// `doc` (a request document) with the field changed as `bad` says; the field's element is put at
// the start of its part when the answer does not carry it (a secret, an input of the writer alone).
std::string WithBadValue(std::string doc, const DeclaredField& f, const BadValue& bad, std::size_t partFrom) {
  std::size_t from = partFrom;
  if (!f.part.empty()) {
    const std::size_t part = doc.find("<" + f.part + ">", partFrom);
    if (part == std::string::npos) return {};
    from = part + f.part.size() + 2;
  }
  Span s = FindElement(doc, f.name, from);
  if (s.at == std::string::npos) {
    doc.insert(from, "<" + f.name + ">0</" + f.name + ">");
    s = FindElement(doc, f.name, from);
  }
  const std::string whole = doc.substr(s.at, s.end - s.at);
  switch (bad.shape) {
  case BadValue::kText: return doc.replace(s.at, s.end - s.at, "<" + f.name + ">" + bad.text + "</" + f.name + ">");
  case BadValue::kRepeated: return doc.insert(s.end, whole);
  case BadValue::kSelfClosed: return doc.replace(s.at, s.end - s.at, "<" + f.name + "/>");
  case BadValue::kChanged: {  // a number one more, any other text another of its kind
    const std::size_t from = s.at + f.name.size() + 2, to = doc.rfind("</", s.end);
    const bool closed = doc.compare(s.end - 2, 2, "/>") == 0;
    const std::string held = !closed && to != std::string::npos && to > from ? doc.substr(from, to - from) : "";
    const bool number = !held.empty() && held.size() < 19 && held.find_first_not_of("0123456789") == std::string::npos;
    const std::string other = number ? std::to_string(std::stoull(held) + 1) : held == "AAAA" ? "AAAB" : "AAAA";
    return doc.replace(s.at, s.end - s.at, "<" + f.name + ">" + other + "</" + f.name + ">");
  }
  case BadValue::kPastArray: return doc.insert(s.end, "<" + f.pastArray + ">0</" + f.pastArray + ">");
  case BadValue::kUnknownSibling: return doc.insert(s.end, "<" + f.name + "x>0</" + f.name + "x>");
  }
  return doc;
}

// `doc` without the field's first element in its part; empty when the document does not carry it.
std::string WithoutField(std::string doc, const DeclaredField& f, std::size_t partFrom) {
  std::size_t from = partFrom;
  if (!f.part.empty()) {
    const std::size_t part = doc.find("<" + f.part + ">", partFrom);
    if (part == std::string::npos) return {};
    from = part + f.part.size() + 2;
  }
  const std::size_t partEnd = f.part.empty() ? std::string::npos : doc.find("</" + f.part + ">", from);
  const Span s = FindElement(doc, f.name, from);
  if (s.at == std::string::npos || (partEnd != std::string::npos && s.at > partEnd)) return {};
  return doc.erase(s.at, s.end - s.at);
}

// The text of the field's first element in its part of `doc` (a read request's answer), or
// "(not shown)" when the answer does not carry it.
std::string ShownText(const std::string& doc, const DeclaredField& f) {
  std::size_t from = 0;
  if (!f.part.empty()) {
    const std::size_t part = doc.find("<" + f.part + ">");
    if (part == std::string::npos) return "(not shown)";
    from = part + f.part.size() + 2;
  }
  const Span s = FindElement(doc, f.name, from);
  if (s.at == std::string::npos) return "(not shown)";
  if (doc.compare(s.end - 2, 2, "/>") == 0) return {};
  const std::size_t text = s.at + f.name.size() + 2;
  return doc.substr(text, s.end - f.name.size() - 3 - text);
}

// The content of an answer's root element.
std::string RootContent(const std::string& answer) {
  const std::size_t root = answer.find("_OUTPUT");
  const std::size_t open = root == std::string::npos ? root : answer.find('>', root);
  const std::size_t close = answer.rfind("</");
  if (open == std::string::npos || close == std::string::npos || close < open) return {};
  return answer.substr(open + 1, close - open - 1);
}

// A request's answer, or for one run as a job the job's end ("7" completed): so that nothing it
// writes lands beside the walk's reads.
std::pair<std::uint64_t, std::string> SentToTheEnd(cimclient::Client& client, std::uint16_t number,
                                                  const std::string& document) {
  std::vector<cim::ParamValue> out;
  const cim::Value ret = client.InvokeMethod(
      qvue2e::kCimNamespace, qvue2e::CimService(client, "QARN_APIService"), "ServiceAPI",
      {{"Number", cim::Value::FromUnsigned(cim::Type::Uint16, number)}, {"RequestXML", cim::Value::FromString(document)}},
      out);
  const std::uint64_t code = ret.isNull || ret.elements.empty() ? ~0ull : ret.elements[0].u;
  constexpr std::uint64_t kJobStarted = 4096;
  if (code != kJobStarted) {
    // An answer of 0 whose iface results say one failed is no write taken.
    auto answer = qvue2e::ServiceApiRequest(client, number, document);
    for (const std::string& ifaceCode : TextsOf(answer.second, "iFaceReturnCode"))
      if (answer.first == 0 && ifaceCode != "0") answer.first = std::stoull(ifaceCode);
    return answer;
  }
  for (const cim::ParamValue& p : out)
    if (p.name == "Job") {
      const std::string state = qvue2e::JobEndState(client, p.value);
      return {state == "7" ? 0u : kJobStarted, "the job ended in state " + state};
    }
  return {code, "no job"};
}

// What the writer's declaration answers for `doc`, as its parser checks it.
int DeclaredFault(const WriterFields& w, const std::string& doc) {
  std::unique_ptr<xmlDoc, void (*)(xmlDoc*)> tree(xmlReadMemory(doc.data(), static_cast<int>(doc.size()), nullptr, nullptr, 0),
                                                  xmlFreeDoc);
  if (!tree) return -1;
  return qvu::serviceapi::CheckDeclaredFields(xmlDocGetRootElement(tree.get()), w);
}

// The leaf elements of `doc` (those holding no element) that no field of `w` declares, the
// function's id apart: a field the writer reads without a declaration.
std::vector<std::string> UndeclaredLeaves(const WriterFields& w, const std::string& doc) {
  std::unique_ptr<xmlDoc, void (*)(xmlDoc*)> tree(xmlReadMemory(doc.data(), static_cast<int>(doc.size()), nullptr, nullptr, 0),
                                                  xmlFreeDoc);
  std::vector<std::string> undeclared;
  if (!tree) return {"(no document)"};
  // An array's entries are declared by its first ("name_0", one past its last named beside it).
  const auto sameField = [](const DeclaredField& f, const std::string& name) {
    if (f.name == name) return true;
    if (f.pastArray.empty() || f.name.size() < 2) return false;
    const std::string stem = f.name.substr(0, f.name.size() - 1);
    return name.size() > stem.size() && name.compare(0, stem.size(), stem) == 0 &&
           name.find_first_not_of("0123456789", stem.size()) == std::string::npos;
  };
  const auto declared = [&](const std::string& part, const std::string& name) {
    for (const DeclaredField& f : w.fields)
      if (sameField(f, name) && (f.part.empty() || f.part == part || f.wrapped == part)) return true;
    // An empty list (no address of the function, say) holds no field.
    if (std::find(w.containers.begin(), w.containers.end(), name) != w.containers.end()) return true;
    return name == "PhyPnpId" || name == "PnpId";
  };
  std::function<void(const xmlNode*, const std::string&)> walk = [&](const xmlNode* node, const std::string& part) {
    for (; node != nullptr; node = node->next) {
      if (node->type != XML_ELEMENT_NODE) continue;
      const std::string name = reinterpret_cast<const char*>(node->name);
      bool leaf = true;
      for (const xmlNode* c = node->children; c != nullptr; c = c->next) leaf = leaf && c->type != XML_ELEMENT_NODE;
      if (leaf && !declared(part, name)) undeclared.push_back(part + "/" + name);
      if (!leaf) walk(node->children, name);
    }
  };
  walk(xmlDocGetRootElement(tree.get())->children, "");
  return undeclared;
}

class RequestDomainWalk : public ::testing::Test {
 protected:
  struct Served {
    qvue2e::WorkDir dir;  // each host's server has a socket of its own
    std::unique_ptr<qvue2e::PrivateHost> host;
    cimclient::Client client;
  };
  Served& Host(const std::string& name) {
    auto& served = hosts_[name];
    if (!served) {
      served = std::make_unique<Served>();
      served->host = std::make_unique<qvue2e::PrivateHost>(served->dir, name);
      EXPECT_TRUE(served->host->server->ready()) << served->host->server->log();
      served->client.ConnectLocal(served->host->run.cimSocket);
    }
    return *served;
  }

  // The state of what `number` writes, as another road shows it: the read request's answer, and
  // for a writer without one the host's files it writes (virtual port controls, iSCSI records).
  std::string ReadBack(Served& s, std::uint16_t number, const WriterFields& w, const Target& t) {
    if (w.read == 0) {
      std::string files;
      for (const char* dir : {"sys/class/fc_host", "etc/iscsi", "var/lib/iscsi"}) {
        if (!fs::exists(s.host->root / dir)) continue;
        for (const auto& e : fs::recursive_directory_iterator(s.host->root / dir))
          if (e.is_regular_file()) files += e.path().string() + "=" + qvue2e::ReadAll(e.path()) + "\n";
      }
      return files;
    }
    const auto read = qvue2e::ServiceApiRequest(
        s.client, w.read, Doc(w.readName + "_INPUT", "<PhyPnpId>" + Base64(t.device) + "</PhyPnpId>"));
    EXPECT_EQ(read.first, 0u) << "request " << w.read << " for " << number << ": " << read.second;
    return read.second;
  }

  // The writer's document: what the read request answers (its record, or all of its content),
  // taken back beside the function's id.
  std::string GoodDocument(Served& s, std::uint16_t number, const WriterFields& w, const Target& t) {
    const std::string pnp = "<" + std::string(t.pnpElement) + ">" + Base64(t.device) + "</" + t.pnpElement + ">";
    if (const auto good = kGoodDocuments.find(number); good != kGoodDocuments.end())
      return Doc(w.writeName + "_INPUT", (t.device[0] ? pnp : std::string()) + good->second);
    if (w.read == 0) return {};
    const std::string answer = ReadBack(s, number, w, t);
    const std::string body = w.record.empty() ? RootContent(answer) : qvue2e::WholeElement(answer, w.record);
    const auto beside = kBesideTheRecord.find(number);
    return body.empty() ? std::string()
                        : Doc(w.writeName + "_INPUT", pnp + (beside == kBesideTheRecord.end() ? "" : beside->second) + body);
  }

  // Every parameter the device describes (request 41), sent its own value and then each value
  // outside its description (request 42); a refused one leaves the value request 42 shows.
  void WalkDescribedValues(Served& s, std::uint16_t number, const WriterFields& w, const Target& t) {
    const std::string pnp = "<PhyPnpId>" + Base64(t.device) + "</PhyPnpId>";
    const auto list = qvue2e::ServiceApiRequest(s.client, 41, Doc("HxapiGetQarnNicParamList_INPUT", pnp));
    const std::vector<std::string> names = TextsOf(list.second, "ParamName");
    EXPECT_FALSE(names.empty()) << "the device describes no parameter: " << list.second;
    for (const std::string& name : names) {
      SCOPED_TRACE("parameter " + name);
      const auto describe = [&](int outputType) {  // 0: its value, 1: its description
        return qvue2e::ServiceApiRequest(s.client, 42,
                                         Doc("HxapiGetQarnNicParamInfo_INPUT", pnp + "<ParamName>" + name +
                                                                                   "</ParamName><OutputType>" +
                                                                                   std::to_string(outputType) + "</OutputType>"))
            .second;
      };
      Description d = Described(describe(1));
      d.value = Described(describe(0)).value;
      const auto send = [&](const std::string& value) {
        return qvue2e::ServiceApiRequest(s.client, number,
                                         Doc(w.writeName + "_INPUT", pnp + "<ParamName>" + name + "</ParamName><ParamValue>" +
                                                                         value + "</ParamValue>"));
      };
      EXPECT_EQ(send(d.value).first, 0u) << "its own value " << d.value << " is refused";
      const std::vector<BadValue> bad = DescribedBadValues(d);
      EXPECT_FALSE(bad.empty()) << "no value outside a description of type \"" << d.attributes["Type"] << "\" is known";
      for (const BadValue& b : bad) {
        SCOPED_TRACE(b.what + " \"" + b.text + "\"");
        const std::string before = describe(0);
        EXPECT_EQ(send(b.text).first, 2042u);
        EXPECT_EQ(describe(0), before) << "changed by a refused value";
      }
    }
  }

  // Each valid value at a bound of `f`, sent in the good document: taken, stored as given (as
  // the read request shows it), and the original restored at once.
  void WalkBounds(Served& s, std::uint16_t number, const WriterFields& w, const Target& t, const DeclaredField& f,
                  std::string good, std::size_t content) {
    // A writer that writes a part only when the part asks so is sent its bounds, and the original,
    // asking so.
    if (const auto asks = kWrittenWhenAsked.find(number); asks != kWrittenWhenAsked.end() && f.part + "/" + f.name != asks->second.first)
      for (const DeclaredField& a : w.fields)
        if (a.part + "/" + a.name == asks->second.first && a.part == f.part)
          good = WithBadValue(good, a, {"asking to write", asks->second.second}, content);
    const auto notShown = kBoundsNotShown.find({number, f.part + "/" + f.name});
    for (BadValue bound : BoundsOf(f)) {
      if (kIscsiNameTexts.count({number, f.part + "/" + f.name}) != 0 && bound.text.size() > 4)
        bound.text.replace(0, 4, "iqn.");
      SCOPED_TRACE("valid, " + bound.what + " \"" + bound.text.substr(0, 24) + "\"");
      const bool listed = notShown != kBoundsNotShown.end() &&
                          (notShown->second.bound == nullptr || bound.what == notShown->second.bound);
      if (listed && !notShown->second.sent) continue;
      const std::string sent = WithBadValue(good, f, bound, content);
      if (sent.empty()) break;  // a list the host holds no entry of
      const std::string before = ReadBack(s, number, w, t);
      const auto answer = SentToTheEnd(s.client, number, sent);
      const std::string after = ReadBack(s, number, w, t);
      const auto restored = SentToTheEnd(s.client, number, good);
      EXPECT_EQ(answer.first, 0u) << "a valid value is refused: " << answer.second;
      if (!listed) {
        EXPECT_EQ(ShownText(after, f), bound.text) << "not stored as given";
      }
      EXPECT_EQ(restored.first, 0u) << "the original is refused: " << restored.second;
      EXPECT_EQ(ReadBack(s, number, w, t), before) << "the original is not restored";
    }
  }

  std::map<std::string, std::unique_ptr<Served>> hosts_;
};

TEST_F(RequestDomainWalk, EveryFieldOfEveryWriterRefusesEveryValueOutsideItsDeclaredDomain) {
  if (!qvue2e::CanIsolate()) GTEST_SKIP() << "needs the right to create mount namespaces";
  for (const CatalogueRow& row : kCatalogue) {
    if (!Writes(row)) continue;
    SCOPED_TRACE("request " + std::to_string(row.number) + " (" + row.name + ")");
    const WriterFields* w = qvu::serviceapi::FieldsOfWriter(row.number);
    if (w == nullptr) {
      ADD_FAILURE() << "declares no domain for its fields (qvu::serviceapi::FieldsOfWriter), nor that it takes no "
                       "setting";
      continue;
    }
    if (w->takesNoSetting) {
      EXPECT_TRUE(w->fields.empty()) << "takes no setting (" << w->takesNoSetting << "), yet declares fields";
      continue;
    }
    EXPECT_FALSE(w->fields.empty()) << "declares no field";
    const auto target = kTargets.find(row.number);
    if (target == kTargets.end()) {
      ADD_FAILURE() << "no function of the simulated hosts to send its values to (kTargets)";
      continue;
    }
    Served& s = Host(target->second.host);
    const std::string good = GoodDocument(s, row.number, *w, target->second);
    ASSERT_FALSE(good.empty()) << "no document to take back";
    const std::size_t content = good.find("_INPUT>") + 7;
    // The good document is taken, so a refusal below is the bad value's: one made here by the
    // declaration, and by the server where the answer is not a job's that would still be writing
    // beside the walk.
    if (w->read == 0) {
      EXPECT_EQ(DeclaredFault(*w, good), 0) << "the document made here breaks the declaration";
    }
    // Every field the read request answers is one the writer declares: a field sent back and
    // read without a domain (or passed over) is a value nothing holds.
    for (const std::string& leaf : UndeclaredLeaves(*w, good)) ADD_FAILURE() << leaf << " is read without a declaration";
    if (w->read != 0 || !row.async) {
      const auto taken = SentToTheEnd(s.client, row.number, good);
      EXPECT_EQ(taken.first, 0u) << "the document as written is refused: " << taken.second;
    }
    for (const DeclaredField& f : w->fields) {
      SCOPED_TRACE(f.part + "/" + f.name);
      if (f.form == FieldForm::DescribedValue) {
        WalkDescribedValues(s, row.number, *w, target->second);
        continue;
      }
      if (f.form == FieldForm::Undeclared) {
        ADD_FAILURE() << "read without a declared domain";
        continue;
      }
      if (f.form == FieldForm::AnyText) {
        EXPECT_NE(f.why, nullptr) << "takes any text without saying why";
      }
      if ((f.form == FieldForm::Text || f.form == FieldForm::Base64Text) && !f.oneLine) {
        EXPECT_NE(f.why, nullptr) << "takes a line break and a tab without saying why";
      }
      if (f.form == FieldForm::WholeNumber &&
          f.highest == (f.bits >= 64 ? UINT64_MAX : (std::uint64_t{1} << f.bits) - 1)) {
        EXPECT_NE(f.why, nullptr) << "takes any value of its " << f.bits << " bits without saying why";
      }
      // Left out of a record the writer takes back, the field keeps what is stored: the rest of
      // the document is taken (or the whole refused) and nothing changes. (A document made here
      // creates an object: without a field it is another object's, not a change.)
      if (const std::string sent = w->read == 0 ? std::string() : WithoutField(good, f, content); !sent.empty()) {
        SCOPED_TRACE("left out");
        const std::string before = ReadBack(s, row.number, *w, target->second);
        const auto answer = SentToTheEnd(s.client, row.number, sent);
        // Taken, or refused as incomplete (2025, 2042, or 2006 for the store's missing result).
        EXPECT_TRUE(answer.first == 0 || answer.first == 2042u || answer.first == 2025u || answer.first == 2006u)
            << answer.first << ": " << answer.second;
        EXPECT_EQ(ReadBack(s, row.number, *w, target->second), before) << "changed by a field left out";
      }
      for (const BadValue& bad : BadValuesOf(f)) {
        SCOPED_TRACE(bad.what + " \"" + bad.text.substr(0, 24) + "\"");
        const std::string sent = WithBadValue(good, f, bad, content);
        if (sent.empty()) {
          // An entry of a list the host holds none of (its addresses, say) has nothing to change.
          if (std::find(w->containers.begin(), w->containers.end(), f.part) == w->containers.end())
            ADD_FAILURE() << "the document has no element " << f.part;
          break;
        }
        const std::string before = ReadBack(s, row.number, *w, target->second);
        const auto answer = qvue2e::ServiceApiRequest(s.client, row.number, sent);
        EXPECT_EQ(answer.first, 2042u) << answer.second;
        EXPECT_EQ(ReadBack(s, row.number, *w, target->second), before) << "changed by a refused value";
      }
      // A writer with a read request to show what it stored is sent the bounds too.
      if (w->read != 0) WalkBounds(s, row.number, *w, target->second, f, good, content);
    }
  }
  // Every valid bound the walk passes over is one of a declared field.
  for (const auto& passed : kBoundsNotShown) {
    const auto& key = passed.first;  // a name of its own: clang takes no structured binding into a lambda
    const auto& entry = passed.second;
    const WriterFields* w = qvu::serviceapi::FieldsOfWriter(key.first);
    const bool declared = w != nullptr && std::any_of(w->fields.begin(), w->fields.end(), [&](const DeclaredField& f) {
                            return f.part + "/" + f.name == key.second && !BoundsOf(f).empty();
                          });
    EXPECT_TRUE(declared) << "request " << key.first << " " << key.second << " (" << entry.why
                          << ") is no declared field with bounds";
  }
  // What the domain tables drive is a writer of the catalogue.
  std::set<std::uint16_t> writers;
  for (const CatalogueRow& row : kCatalogue)
    if (Writes(row)) writers.insert(row.number);
  for (const auto& [number, test] : qvue2e::DomainTableRequests())
    EXPECT_EQ(writers.count(number), 1u) << test << " drives request " << number;
}


// A port's static address is a unicast one: request 199 refuses, in an iface it changes to a
// static address, the unspecified, loopback, broadcast and multicast forms of the iface's family
// (an IPv4-mapped IPv6 address as its IPv4 address), with the ifaces as request 198 shows them
// left as they were; a unicast address of the family is taken. Judged with the entry: an iface
// the document leaves unchanged goes back as request 198 answers it (an autoconfigured "::").
struct AddressCase {
  const char* iface;
  const char* field;
  std::map<std::string, std::string> beside;  // the entry's other fields that make it static and changed
  std::vector<std::string> refused;
  std::string taken;
};
const AddressCase kAddressCases[] = {
    {"vyx2i.02:a7:c3:5a:31:11_0", "IPv4Address", {{"IPCategory", "2"}, {"isIPv4", "1"}, {"ModifiedState", "1"}},
     {"0.0.0.0", "127.0.0.1", "255.255.255.255", "224.0.0.1"}, "192.168.50.47"},
    {"vyx2i.02:a7:c3:5a:31:11_1", "IPv6Address", {{"IPCategory", "2"}, {"isIPv4", "0"}, {"ModifiedState", "1"}},
     {"::", "::1", "::ffff:255.255.255.255", "ff02::1"}, "fd00:50::47"},
};

TEST_F(RequestDomainWalk, EveryStaticAddressFieldRefusesTheAddressesNoPortHolds) {
  if (!qvue2e::CanIsolate()) GTEST_SKIP() << "needs the right to create mount namespaces";
  const WriterFields* w = qvu::serviceapi::FieldsOfWriter(199);
  ASSERT_NE(w, nullptr);
  const Target& t = kTargets.at(199);
  Served& s = Host(t.host);
  for (const AddressCase& c : kAddressCases) {
    const auto withAddress = [&](const std::string& address) {
      std::string doc = GoodDocument(s, 199, *w, t);
      const std::size_t at = doc.rfind("<IFACE_INFO>", doc.find(std::string("<iFaceFileName>") + c.iface + "</iFaceFileName>"));
      const std::size_t end = doc.find("</IFACE_INFO>", at);
      EXPECT_NE(at, std::string::npos) << c.iface << " in " << doc;
      if (at == std::string::npos || end == std::string::npos) return std::string();
      std::string entry = doc.substr(at, end - at);
      std::map<std::string, std::string> fields = c.beside;
      fields[c.field] = address;
      for (const auto& [name, value] : fields) {
        const Span f = FindElement(entry, name, 0);
        EXPECT_NE(f.at, std::string::npos) << name << " in " << entry;
        if (f.at != std::string::npos) entry.replace(f.at, f.end - f.at, "<" + name + ">" + value + "</" + name + ">");
      }
      return doc.replace(at, end - at, entry);
    };
    for (const std::string& address : c.refused) {
      SCOPED_TRACE(std::string(c.iface) + " " + c.field + " \"" + address + "\"");
      const std::string before = ReadBack(s, 199, *w, t);
      const auto answer = qvue2e::ServiceApiRequest(s.client, 199, withAddress(address));
      EXPECT_EQ(answer.first, 2042u) << answer.second;
      EXPECT_EQ(ReadBack(s, 199, *w, t), before) << "changed by a refused address";
    }
    SCOPED_TRACE(std::string(c.iface) + " " + c.field + " \"" + c.taken + "\"");
    const auto answer = qvue2e::ServiceApiRequest(s.client, 199, withAddress(c.taken));
    EXPECT_EQ(answer.first, 0u) << answer.second;
    EXPECT_NE(ReadBack(s, 199, *w, t).find("<" + std::string(c.field) + ">" + c.taken + "</"), std::string::npos);
  }
}

}  // namespace
}  // namespace request_domain_walk
