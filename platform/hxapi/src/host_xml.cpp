// host.xml reader: strict, so that a typing error in a host shows at once rather than as a
// silently different host.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "platform/hxapi/src/call_names.h"
#include "platform/hxapi/src/driver_params.h"
#include "platform/hxapi/src/lldp_neighbour.h"
#include "platform/hxapi/src/host_model.h"
#include "platform/hxapi/src/chip_row.h"
#include "hxapi_mgmt.h"
#include "hxapi_ids.h"
#include "platform/hxapi/src/record_fields.h"
#include "platform/hxapi/src/record_fill.h"
#include "platform/hxapi/src/text_parse.h"

namespace hxsim {
namespace {

// Lets unique_ptr release the tree with xmlFreeDoc, also when a reader throws halfway through the
// document.
struct DocFree {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};

[[noreturn]] void Fail(const xmlNode* n, const std::string& what) {
  throw HostXmlError("host.xml line " + std::to_string(n ? xmlGetLineNo(n) : 0) + ": " + what);
}

std::string Name(const xmlNode* n) { return reinterpret_cast<const char*>(n->name); }

// Attribute access that remembers what was read, so that unknown attributes are reported.
// Read attributes are marked by position (any attribute of the asked name counts as read).
class Elem {
 public:
  // Holds the node without owning it, so the document must outlive the Elem. The marks belong to
  // this object: a second Elem on the same node starts with nothing read, and its Done would
  // report attributes that the first one had asked for.
  explicit Elem(xmlNode* n) : n_(n) {}
  ~Elem() = default;

  xmlNode* node() const { return n_; }

  // Gives nullopt for an absent attribute and an empty string for one written as name="". Callers
  // that must tell the two apart use Get; Str, Num and Flag fall back to their default only when
  // the attribute is absent.
  std::optional<std::string> Get(const char* name) {
    const xmlAttr* found = nullptr;
    size_t i = 0;
    for (const xmlAttr* a = n_->properties; a; a = a->next, ++i) {
      const char* an = reinterpret_cast<const char*>(a->name);
      if (an[0] != name[0] || std::strcmp(an, name) != 0) continue;  // most differ at once
      // The walk goes on after the first match, because a prefixed attribute can have the same
      // local name. Each match is marked, but the value comes from the first.
      MarkUsed(i);
      if (!found) found = a;
    }
    if (!found) return std::nullopt;
    // The parser leaves a plain value as one text node: read it in place, as xmlGetProp would.
    const xmlNode* t = found->children;
    // An attribute written with an empty value has no child node, which must not be taken for an
    // absent one.
    if (!t) return std::string();
    if (!t->next && (t->type == XML_TEXT_NODE || t->type == XML_CDATA_SECTION_NODE))
      return std::string(t->content ? reinterpret_cast<const char*>(t->content) : "");
    // Reached when the value is more than one plain text node, for example when it holds an entity
    // reference. The library joins the parts into a new buffer, which has to be freed here after
    // the copy.
    xmlChar* v = xmlNodeListGetString(n_->doc, t, 1);
    if (!v) return std::nullopt;
    std::string s(reinterpret_cast<char*>(v));
    xmlFree(v);
    return s;
  }
  std::string Str(const char* name, const std::string& def = {}) { return Get(name).value_or(def); }
  // Only a written value is checked against max; the default is returned as it is, so callers must
  // pass one that fits. With max 7, "7" is accepted and "8" fails as out of range.
  uint64_t Num(const char* name, uint64_t def, uint64_t max = UINT32_MAX) {
    auto v = Get(name);
    if (!v) return def;
    uint64_t x = 0;
    if (!ParseNumber(*v, x)) Fail(n_, std::string("attribute ") + name + ": not a number: '" + *v + "'");
    if (x > max) Fail(n_, std::string("attribute ") + name + ": out of range: " + *v);
    return x;
  }
  // The cast loses nothing, because Num's default limit is UINT32_MAX.
  uint32_t U32(const char* name, uint32_t def) { return static_cast<uint32_t>(Num(name, def)); }
  // Accepts the attribute's own pair of words as well as 1/0 and true/false. The comparison is
  // exact, so "Yes" fails where "yes" is expected.
  bool Flag(const char* name, bool def, const char* on, const char* off) {
    auto v = Get(name);
    if (!v) return def;
    if (*v == on || *v == "1" || *v == "true") return true;
    if (*v == off || *v == "0" || *v == "false") return false;
    Fail(n_, std::string("attribute ") + name + ": expected " + on + " or " + off);
  }
  std::string Mac(const char* name) { return Normalized(name, NormalizeMac, "a MAC address"); }
  std::string Wwn(const char* name) { return Normalized(name, NormalizeWwn, "a world-wide name"); }
  // An optional attribute in its one canonical spelling; empty when absent.
  std::string Normalized(const char* name, std::string (*normalize)(std::string_view),
                         const char* what) {
    // The normalizer answers empty for text it can't read, and that fails here. An empty result
    // from this method therefore means that the attribute is absent, which callers use to test for
    // required names.
    auto v = Get(name);
    if (!v) return {};
    std::string n = normalize(*v);
    if (n.empty()) Fail(n_, std::string("attribute ") + name + ": not " + what + ": '" + *v + "'");
    return n;
  }
  // Every attribute must have been asked for.
  void Done() {
    // Call this after the last Get for the element, since an attribute asked for later would still
    // be reported as unknown. Positions are counted as in Get, so the attribute list must stay
    // unchanged in between.
    size_t i = 0;
    for (xmlAttr* a = n_->properties; a; a = a->next, ++i)
      if (!Used(i))
        Fail(n_, "unknown attribute '" + std::string(reinterpret_cast<const char*>(a->name)) +
                     "' on <" + Name(n_) + ">");
  }
  // Every attribute becomes a field set (value bags such as <stats>).
  void AllAsSets(const std::string& record, std::vector<FieldSet>& out) {
    // An empty record name means that no record was chosen, and the field is then looked up in all
    // of them. A name that is given must exist.
    const RecordInfo* rec = nullptr;
    if (!record.empty() && !(rec = FindRecord(record))) Fail(n_, "unknown record '" + record + "'");
    size_t i = 0;
    for (xmlAttr* a = n_->properties; a; a = a->next, ++i) {
      // Attributes read earlier, such as record or the readable LLDP names, are not fields and
      // must not be added as sets.
      if (Used(i)) continue;
      const char* an = reinterpret_cast<const char*>(a->name);
      AddSet(n_, record, an, Str(an), out);
    }
  }

  static void AddSet(const xmlNode* n, const std::string& record, const std::string& field,
                     const std::string& value, std::vector<FieldSet>& out) {
    // With no record named, the value has to pass the check of every record that has a field of
    // this name, and one refusal fails the file. With a record named, only that record's field is
    // checked.
    bool found = false;
    const std::span<const RecordField> named = FieldsNamed(field);
    for (const RecordField& rf : named) {
      if (!record.empty() && record != rf.record->name) continue;
      found = true;
      const std::string err = CheckField(*rf.field, value);
      if (!err.empty()) Fail(n, std::string(rf.record->name) + "." + field + ": " + err);
    }
    if (!found)
      Fail(n, "no record " + (record.empty() ? std::string() : "'" + record + "' ") +
                  "has a field '" + field + "'");
    // The pointer and count cover all fields of this name, including those of other records, so
    // whoever uses them must still compare the record.
    out.push_back({record, field, value, named.data(), named.size()});
  }

 private:
  void MarkUsed(size_t i) {
    // The first 64 positions are bits in one word, which spares an allocation for ordinary
    // elements. Later ones go to the vector: position 70 grows it to 7 entries and sets entry 6.
    if (i < 64) {
      used_ |= uint64_t{1} << i;
      return;
    }
    if (more_.size() <= i - 64) more_.resize(i - 63);
    more_[i - 64] = true;
  }
  bool Used(size_t i) const {
    // The shift binds before the mask, so this tests bit i. A position past the end of the vector
    // below was never marked and counts as unread.
    if (i < 64) return used_ >> i & 1;
    return i - 64 < more_.size() && more_[i - 64];
  }

  xmlNode* n_;
  uint64_t used_ = 0;
  std::vector<bool> more_;  // attributes past the 64th (only odd files have them)
};

// Keeps element children in document order. Comments and the whitespace between elements are nodes
// too and are passed over.
std::vector<xmlNode*> Children(xmlNode* n) {
  std::vector<xmlNode*> out;
  for (xmlNode* c = n->children; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE) out.push_back(c);
  return out;
}

std::string Text(xmlNode* n) {
  // The library returns an allocated copy, which is freed once it is in the string. No content
  // gives an empty string.
  xmlChar* t = xmlNodeGetContent(n);
  std::string s = t ? reinterpret_cast<char*>(t) : "";
  if (t) xmlFree(t);
  return s;
}

// An empty path stays empty, because that means no image was given. With base "/etc/hx",
// "nvram.bin" becomes "/etc/hx/nvram.bin", while "/tmp/nvram.bin" stays as it is.
std::string Resolve(const std::string& baseDir, const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  return baseDir + "/" + path;
}

void ReadSet(xmlNode* n, std::vector<FieldSet>& sets) {
  Elem e(n);
  const std::string record = e.Str("record");
  // Get is used rather than Str so that value="" counts as given and reaches the field check,
  // while a missing attribute fails below.
  auto field = e.Get("field");
  auto value = e.Get("value");
  e.Done();
  if (!field || !value) Fail(n, "<set> needs field and value");
  if (!record.empty() && !FindRecord(record)) Fail(n, "unknown record '" + record + "'");
  Elem::AddSet(n, record, *field, *value, sets);
}

// <lldp chassisIdSubtype chassisId portIdSubtype portId>: the neighbour in readable form,
// encoded into the TLV words of the LLDP record (raw words stay possible as field values).
void ReadLldpNeighbour(Elem& e, std::vector<FieldSet>& sets) {
  // Pairs each readable subtype and value with the TLV type and the record field that take the
  // result, so one loop serves both the chassis ID and the port ID.
  const struct {
    const char* subtype;
    const char* value;
    unsigned tlvType;
    const char* field;
  } ids[] = {{"chassisIdSubtype", "chassisId", kLldpChassisIdTlv, "remote_chassis_id"},
             {"portIdSubtype", "portId", kLldpPortIdTlv, "remote_port_id"}};
  for (const auto& id : ids) {
    // Reading through the caller's Elem marks these attributes as used, so AllAsSets, which runs
    // next in ReadBag, passes over them and does not look for fields of these names.
    auto subtype = e.Get(id.subtype);
    auto value = e.Get(id.value);
    if (!subtype && !value) continue;
    if (!subtype || !value) Fail(e.node(), std::string(id.subtype) + " and " + id.value + " go together");
    // Both forms would set the same field. xmlHasProp only looks and does not mark, so raw words
    // given alone are still picked up as a plain field.
    if (xmlHasProp(e.node(), reinterpret_cast<const xmlChar*>(id.field)))
      Fail(e.node(), std::string("give either ") + id.value + " or " + id.field);
    std::vector<uint32_t> words;
    if (const std::string err = EncodeLldpIdTlv(id.tlvType, *subtype, *value, words); !err.empty())
      Fail(e.node(), std::string(id.value) + ": " + err);
    Elem::AddSet(e.node(), "HX_LLDP_PARAMS", id.field, WordList(words), sets);
  }
}

// Value bags: every attribute is a field of some record.
bool ReadBag(xmlNode* n, std::vector<FieldSet>& sets) {
  // Returns false for an element that is no value bag, so callers try this first and then their
  // own element names. A bag that is found but faulty throws and does not return false.
  const std::string name = Name(n);
  if (name == "set") {
    ReadSet(n, sets);
    return true;
  }
  if (name == "stats" || name == "firmware" || name == "lldp" || name == "dcbx" ||
      name == "values") {
    Elem e(n);
    // Asking for record before AllAsSets marks it as used; otherwise it would be looked up as a
    // field itself.
    const std::string record = e.Str("record");
    if (name == "lldp") ReadLldpNeighbour(e, sets);
    e.AllAsSets(record, sets);
    return true;
  }
  return false;
}

std::vector<uint8_t> HexBlock(xmlNode* n) {
  std::vector<uint8_t> bytes;
  // ParseHexBytes fills the vector and reports whether the whole text was readable; on false, the
  // element is refused.
  if (!ParseHexBytes(Text(n), bytes)) Fail(n, "<" + Name(n) + "> is not hexadecimal bytes");
  return bytes;
}

struct Defaults {
  const char* l2Service;
  const char* l2Driver;
};

Defaults FamilyDefaults(uint32_t nicType) {
  if (nicType == HX_NIC_TYPE_KV1) return {"vyx1nd", "vyx1nd"};
  return {"vyx2nd", "vyx2nd"};
}

// Builds the iSCSI or FCoE function that shares a port with an L2 function. It takes the PCI
// function number from l2, and the driver version too unless the element gives its own, so those
// must be set in l2 before the call.
Function ReadOffload(xmlNode* n, FunctionKind kind, const Function& l2) {
  Elem e(n);
  Function f;
  f.kind = kind;
  f.pciFunction = l2.pciFunction;
  const bool iscsi = kind == FunctionKind::Iscsi;
  f.service = e.Str("service", iscsi ? "vyx2i" : "vyx2fc");
  // The default follows the service as read, so an element that names only its service gets a
  // driver of the same name.
  f.driver = e.Str("driver", f.service);
  f.driverVersion = e.Str("driverVersion", l2.driverVersion);
  f.mac = e.Mac("mac");
  if (f.mac.empty()) Fail(n, "<" + Name(n) + "> needs a mac");
  f.permanentMac = e.Mac("permanentMac");
  if (f.permanentMac.empty()) f.permanentMac = f.mac;
  f.scsiHost = e.Str("host");
  f.ip = e.Str("ip");
  // ipv6 is asked for on iSCSI only. On an FCoE element it stays unread, and Done reports it as an
  // unknown attribute. The names in the FCoE block below work the same way for iSCSI.
  if (iscsi) f.ipv6 = e.Str("ipv6");
  f.netmask = e.Str("netmask");
  f.gateway = e.Str("gateway");
  // FCoE starts at 2500 because a full Fibre Channel frame does not fit in a 1500-byte Ethernet
  // payload.
  f.mtu = e.U32("mtu", iscsi ? 1500 : 2500);
  if (!iscsi) {
    f.wwpn = e.Wwn("wwpn");
    f.wwnn = e.Wwn("wwnn");
    if (f.wwpn.empty() || f.wwnn.empty()) Fail(n, "<fcoe> needs wwpn and wwnn");
    f.symbolicName = e.Str("symbolicName");
    f.fcfWwpn = e.Wwn("fcfWwpn");
    f.fcfWwnn = e.Wwn("fcfWwnn");
    // Both names or neither: the test fails when exactly one of the two is empty.
    if (f.fcfWwpn.empty() != f.fcfWwnn.empty()) Fail(n, "an FCF needs fcfWwpn and fcfWwnn");
  }
  e.Done();
  for (xmlNode* c : Children(n)) {
    if (ReadBag(c, f.sets)) continue;
    // npiv ports are taken on FCoE only; on iSCSI any element other than a value bag is refused
    // here.
    if (iscsi || Name(c) != "npiv") Fail(c, "unexpected <" + Name(c) + "> in <" + Name(n) + ">");
    Elem v(c);
    Function::Npiv port{v.Wwn("wwpn"), v.Wwn("wwnn"), v.Str("host")};
    v.Done();
    if (port.wwpn.empty() || port.wwnn.empty() || port.scsiHost.empty())
      Fail(c, "<npiv> needs wwpn, wwnn and host");
    f.npiv.push_back(port);
  }
  return f;
}

// <param name value description type default ...>, enumeration entries as <entry value name/>.
DriverParam ReadParam(xmlNode* n) {
  Elem p(n);
  DriverParam dp;
  auto name = p.Get("name");
  if (!name || name->empty()) Fail(n, "<param> needs a name");
  dp.name = *name;
  dp.value = p.Str("value");
  // The keys come out in the order of the ParamKeys table, whatever order the file uses, and only
  // those that are present are added. An empty value is kept, since Get tells it from an absent
  // one.
  for (const ParamKey& k : ParamKeys())
    if (auto v = p.Get(k.attribute)) dp.keys.emplace_back(k.key, *v);
  p.Done();
  for (xmlNode* c : Children(n)) {
    if (Name(c) != "entry") Fail(c, "unexpected <" + Name(c) + "> in <param>");
    Elem e(c);
    auto value = e.Get("value");
    auto entryName = e.Get("name");
    e.Done();
    uint64_t v = 0;
    // The number is parsed into 64 bits first, so a value above UINT32_MAX is refused rather than
    // cut off by the cast below.
    if (!value || !entryName || !ParseNumber(*value, v) || v > UINT32_MAX)
      Fail(c, "<entry> needs a 32-bit value and a name");
    dp.entries.emplace_back(static_cast<uint32_t>(v), *entryName);
  }
  // Checked last, because only now are the value, the keys and the enumeration entries all in
  // place.
  if (const std::string err = CheckDriverParam(dp); !err.empty())
    Fail(n, "parameter '" + dp.name + "': " + err);
  return dp;
}

void ReadFunction(xmlNode* n, const Adapter& a, Port& port) {
  Elem e(n);
  Function f;
  f.kind = FunctionKind::L2;
  // A PCI device has at most eight functions, numbered 0 to 7. ReadAdapter checks later that no
  // two L2 functions share a number.
  f.pciFunction = static_cast<uint32_t>(e.Num("pci", 0, 7));
  const Defaults d = FamilyDefaults(a.nicType);
  f.service = e.Str("service", d.l2Service);
  f.driver = e.Str("driver", d.l2Driver);
  f.driverVersion = e.Str("driverVersion", "1.0.0");
  f.mac = e.Mac("mac");
  if (f.mac.empty()) Fail(n, "<function> needs a mac");
  f.permanentMac = e.Mac("permanentMac");
  if (f.permanentMac.empty()) f.permanentMac = f.mac;
  f.interface = e.Str("interface");
  f.mtu = e.U32("mtu", 1500);
  f.maxMtu = static_cast<uint32_t>(e.Num("maxMtu", kDefaultMaxMtu, 65535));
  // Both values must reach the smallest MTU, and mtu may equal maxMtu but not pass it. A file that
  // sets only a large mtu can fail here, because maxMtu then keeps its default.
  if (f.maxMtu < kSmallestMtu || f.mtu < kSmallestMtu || f.mtu > f.maxMtu)
    Fail(n, "<function> needs " + std::to_string(kSmallestMtu) + " <= mtu <= maxMtu (" + std::to_string(f.mtu) +
                ", " + std::to_string(f.maxMtu) + ")");
  f.ip = e.Str("ip");
  f.netmask = e.Str("netmask");
  f.gateway = e.Str("gateway");
  f.enabled = e.Flag("enabled", true, "yes", "no");
  f.sriovVfs = static_cast<uint32_t>(e.Num("sriovVfs", 0, 64));
  f.fastboot = e.U32("fastboot", 0);
  f.iscsiBootImage = e.Str("iscsiBoot");  // resolved with the adapter's images
  e.Done();
  // The gateway attribute goes first in the list, and <gateway> elements follow in file order.
  if (!f.gateway.empty()) f.gateways.push_back(f.gateway);
  // Offload functions wait here until the L2 function is complete and stored. They must come after
  // it in the port, because NumberHandles gives them the number of the last L2 function it met.
  std::vector<Function> offload;
  for (xmlNode* c : Children(n)) {
    const std::string cn = Name(c);
    if (ReadBag(c, f.sets)) continue;
    if (cn == "param") {
      f.params.push_back(ReadParam(c));
    } else if (cn == "gateway") {
      Elem g(c);
      g.Done();
      f.gateways.push_back(Text(c));
    } else if (cn == "iscsi" || cn == "fcoe") {
      if (a.nicType != 4 && a.nicType != 5) Fail(c, "offload functions need NIC type 4 or 5");
      const FunctionKind k = cn == "iscsi" ? FunctionKind::Iscsi : FunctionKind::Fcoe;
      // One function of each kind is the limit. Two of the same kind under one L2 function would
      // get the same handle.
      for (const auto& o : offload)
        if (o.kind == k) Fail(c, "a second <" + cn + "> in one function");
      offload.push_back(ReadOffload(c, k, f));
    } else {
      Fail(c, "unexpected <" + cn + "> in <function>");
    }
  }
  // Stored only after the loop, since the children still add sets, parameters and gateways to f.
  port.functions.push_back(f);
  for (auto& o : offload) port.functions.push_back(o);
}

void ReadPort(xmlNode* n, Adapter& a) {
  Elem e(n);
  Port p;
  // Without a number, the port gets its place in the adapter: the third port becomes 3. A clash
  // with a number written elsewhere shows up in ReadAdapter once all ports are read.
  p.number = static_cast<uint32_t>(e.Num("number", a.ports.size() + 1, 64));
  p.linkUp = e.Flag("link", false, "up", "down");
  p.speedMbps = e.U32("speed", 0);
  p.fullDuplex = e.Flag("duplex", true, "full", "half");
  e.Done();
  for (xmlNode* c : Children(n)) {
    if (ReadBag(c, p.sets)) continue;
    if (Name(c) == "function")
      ReadFunction(c, a, p);
    else
      Fail(c, "unexpected <" + Name(c) + "> in <port>");
  }
  a.ports.push_back(std::move(p));
}

void ReadManagement(xmlNode* n, const std::string& baseDir, Management& m) {
  Elem e(n);
  m.processors = static_cast<uint32_t>(e.Num("processors", 0, 0xFF));
  m.enabled = e.Flag("enabled", true, "yes", "no");
  m.configImage = Resolve(baseDir, e.Str("config"));
  m.configSize = e.U32("configSize", 0);
  m.key1 = e.U32("otpKey1", 0);
  m.key2 = e.U32("otpKey2", 0);
  m.dataSize = e.U32("dataSize", 0);
  m.webDataSize = e.U32("webDataSize", 0);
  e.Done();
  // Zero passes, so an area that is left out is fine; a size such as 6 is not.
  if (m.dataSize % 4 || m.webDataSize % 4) Fail(n, "<mgmt> data areas are whole 4-byte words");
  for (xmlNode* c : Children(n)) {
    if (Name(c) != "shared") Fail(c, "unexpected <" + Name(c) + "> in <mgmt>");
    Elem w(c);
    // 1020 is the offset of the last whole word in 1024 bytes. The range is checked here and the
    // alignment below, so 1018 passes the first test and fails the second.
    const uint64_t offset = w.Num("offset", 0, 1020);
    const uint64_t value = w.Num("value", 0, UINT32_MAX);
    w.Done();
    if (offset % 4) Fail(c, "<shared> offset must be a multiple of 4");
    m.sharedWords.push_back({static_cast<uint32_t>(offset), static_cast<uint32_t>(value)});
  }
}

void ReadAdapter(xmlNode* n, Host& h) {
  Elem e(n);
  Adapter a;
  // The default counts from adapter1. It is compared like a written id, so a first adapter called
  // "adapter2" followed by one without an id fails as a duplicate.
  a.id = e.Str("id", "adapter" + std::to_string(h.adapters.size() + 1));
  for (const auto& other : h.adapters)
    if (other.id == a.id) Fail(n, "two adapters with id '" + a.id + "'");
  for (char c : a.id)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_')
      Fail(n, "adapter id may hold letters, digits, '-' and '_' only");
  a.nicType = e.U32("nicType", 0);
  // Zero stands for absent, so nicType="0" is refused in the same way.
  if (a.nicType == 0) Fail(n, "<adapter> needs a nicType");
  a.slot = e.U32("slot", 0);
  a.domain = static_cast<uint32_t>(e.Num("domain", 0, 0xFFFF));
  a.bus = static_cast<uint32_t>(e.Num("bus", 0, 0xFF));
  a.device = static_cast<uint32_t>(e.Num("device", 0, 0x1F));
  a.bridge = e.Str("bridge");
  a.vendorId = static_cast<uint32_t>(e.Num("vendorId", HX_PCI_VENDOR_NIC_MAKER, 0xFFFF));
  a.deviceId = static_cast<uint32_t>(e.Num("deviceId", 0, 0xFFFF));
  // Defaults to the vendor read above, so vendorId must be read first. In the same way, product
  // and description fall back to title.
  a.subsystemVendorId = static_cast<uint32_t>(e.Num("subsystemVendorId", a.vendorId, 0xFFFF));
  a.subsystemId = static_cast<uint32_t>(e.Num("subsystemId", 0, 0xFFFF));
  a.revision = static_cast<uint32_t>(e.Num("revision", 0, 0xFF));
  a.title = e.Str("title");
  a.product = e.Str("product", a.title);
  a.description = e.Str("description", a.title);
  a.manufacturer = e.Str("manufacturer");
  a.serial = e.Str("serial");
  a.model = e.Str("model");
  a.partNumber = e.Str("partNumber");
  a.mfgDate = e.Str("mfgDate");
  const std::string mgmt = e.Str("mgmt", "none");
  if (mgmt == "asf") a.mgmt.processors = HX_MGMT_PROCESSOR_ASF;
  else if (mgmt == "dash") a.mgmt.processors = HX_MGMT_PROCESSOR_DASH;
  else if (mgmt != "none") Fail(n, "mgmt must be none, asf or dash");
  a.nvramImage = Resolve(h.baseDir, e.Str("nvram"));
  a.nvramSize = e.U32("nvramSize", 0);
  a.otpImage = Resolve(h.baseDir, e.Str("otp"));
  a.iscsiBootImage = Resolve(h.baseDir, e.Str("iscsiBoot"));
  a.fcoeBootImage = Resolve(h.baseDir, e.Str("fcoeBoot"));
  a.nicMemSize = e.U32("nicMemSize", 0x10000);
  a.chip = e.Str("chip");
  // Asks whether deviceId was written at all, since a written 0 looks the same as the default.
  // ApplyChipRow is given the answer below.
  const bool deviceIdGiven = e.Get("deviceId").has_value();
  e.Done();
  // 256 KiB of NVRAM when the file gives neither an image nor a size. With an image and no size,
  // the size stays 0.
  if (a.nvramImage.empty() && a.nvramSize == 0) a.nvramSize = 0x40000;
  for (xmlNode* c : Children(n)) {
    const std::string cn = Name(c);
    if (ReadBag(c, a.sets)) continue;
    if (cn == "port") {
      ReadPort(c, a);
      // ReadFunction does not know the base directory, so its paths are resolved here. Only the
      // port just added is handled: a relative base directory would be put in front twice if a
      // path came through again.
      for (Function& f : a.ports.back().functions) f.iscsiBootImage = Resolve(h.baseDir, f.iscsiBootImage);
    } else if (cn == "vpd" || cn == "extVpd") {
      Elem v(c);
      // Done with nothing asked for means that the element may have no attributes.
      v.Done();
      (cn == "vpd" ? a.vpd : a.extVpd) = HexBlock(c);
    } else if (cn == "mgmt") {
      ReadManagement(c, h.baseDir, a.mgmt);
    } else if (cn == "otpfail") {
      Elem m(c);
      const uint64_t address = m.Num("address", 0, 0x3FC);
      const std::string op = m.Str("op");
      const uint64_t mask = m.Num("mask", 0);
      m.Done();
      // The last test ties mask to op: weak with mask 0 fails, and so does write with mask 1. The
      // address must be a multiple of 4, up to 0x3FC.
      if (address % 4 || (op != "write" && op != "read" && op != "weak") || (op == "weak") != (mask != 0))
        Fail(c, "<otpfail> needs a word address and op write|read, or op weak with a nonzero mask");
      // Masks for the same address add up: 0x1 and then 0x4 leave 0x5.
      if (op == "weak") a.otpWeakBits[static_cast<uint32_t>(address)] |= static_cast<uint32_t>(mask);
      else (op == "write" ? a.otpWriteFails : a.otpReadFails).insert(static_cast<uint32_t>(address));
    } else if (cn == "nicmem") {
      Elem m(c);
      const uint64_t space = m.Num("space", 0, 0xFF);
      const uint64_t offset = m.Num("offset", 0);
      auto value = m.Get("value");
      m.Done();
      uint64_t v = 0;
      if (!value || !ParseNumber(*value, v) || v > UINT32_MAX) Fail(c, "<nicmem> needs a 32-bit value");
      // Done in 64 bits, so adding 4 to a large offset can't wrap. With the default size of
      // 0x10000, the last offset accepted is 0xFFFC. The size is an attribute and is known before
      // any child is read.
      if (offset % 4 || offset + 4 > a.nicMemSize) Fail(c, "<nicmem> offset outside NIC memory");
      // The space goes in the upper half of the key and the offset in the lower: space 2, offset
      // 0x100 gives 0x200000100.
      a.nicMem.push_back({space << 32 | offset, static_cast<uint32_t>(v)});
    } else {
      Fail(c, "unexpected <" + cn + "> in <adapter>");
    }
  }
  // Checked over the whole adapter, as PCI function numbers must differ across ports too. Offload
  // functions are left out because they take the number of their L2 function on purpose.
  std::set<uint32_t> pci, ports;
  for (const auto& p : a.ports) {
    if (!ports.insert(p.number).second) Fail(n, "two ports numbered " + std::to_string(p.number));
    for (const auto& f : p.functions)
      if (f.kind == FunctionKind::L2 && !pci.insert(f.pciFunction).second)
        Fail(n, "two functions at PCI function " + std::to_string(f.pciFunction));
  }
  // Runs when the attributes, ports and functions are all in place, and before the adapter is
  // moved into the host, after which a must not be used.
  if (!a.chip.empty() && !ApplyChipRow(a, deviceIdGiven)) Fail(n, "unknown chip '" + a.chip + "'");
  h.adapters.push_back(std::move(a));
}

void ReadSystem(xmlNode* n, Host& h) {
  Elem e(n);
  // The host's present value serves as the default, so a name set beforehand stays when the
  // attribute is missing. smbiosEntry works the same way.
  h.hostname = e.Str("hostname", h.hostname);
  h.distro = e.Str("distro");
  h.release = e.Str("release");
  h.sysManufacturer = e.Str("manufacturer");
  h.sysProduct = e.Str("product");
  h.sysVersion = e.Str("version");
  h.sysSerial = e.Str("serial");
  h.biosVendor = e.Str("biosVendor");
  h.biosVersion = e.Str("biosVersion");
  h.smbiosEntry = e.U32("smbiosEntry", h.smbiosEntry);
  // The entry must lie inside the BIOS range, with its end excluded, and start on a multiple of
  // 16.
  if (h.smbiosEntry < kBiosBase || h.smbiosEntry >= kBiosBase + kBiosSize || h.smbiosEntry % 16)
    Fail(n, "smbiosEntry must be a 16-byte boundary in BIOS memory");
  h.initiatorName = e.Str("initiatorName");
  // Optional, but when given it must be exactly 16 bytes; a shorter or longer value fails.
  if (auto uuid = e.Get("uuid")) {
    if (!ParseHexBytes(*uuid, h.sysUuid) || h.sysUuid.size() != 16)
      Fail(n, "uuid must be 16 hexadecimal bytes");
  }
  e.Done();
  if (!Children(n).empty()) Fail(n, "<system> holds no elements");
}

void ReadTarget(xmlNode* n, Host& h) {
  Elem e(n);
  Target t;
  t.kind = e.Str("kind");
  if (t.kind != "fc" && t.kind != "iscsi") Fail(n, "target kind must be fc or iscsi");
  t.via = e.Str("via");
  t.name = e.Str("name");
  t.nodeName = e.Str("nodeName");
  t.fcId = e.U32("fcId", 0);
  const std::string scsi = e.Str("scsi", "yes");
  t.portal = e.Str("portal");
  t.chapUser = e.Str("chapUser");
  t.chapSecret = e.Str("chapSecret");
  t.isnsServer = e.Str("isns");
  t.startup = e.Str("node");
  t.iface = e.Str("iface");
  const std::string session = e.Str("session", "no");
  e.Done();
  if (session != "start" && session != "no") Fail(n, "target session must be start or no");
  if (scsi != "yes" && scsi != "no") Fail(n, "target scsi must be yes or no");
  t.scsi = scsi == "yes";
  // Tests values, not presence: on an iSCSI target, fcId="0" or scsi="yes" equals the default and
  // passes, while any other value is refused.
  if (t.kind != "fc" && (t.fcId != 0 || !t.scsi)) Fail(n, "fcId and scsi belong to FC targets");
  t.sessionAtStart = session == "start";
  if (!t.startup.empty() && t.startup != "automatic" && t.startup != "manual")
    Fail(n, "target node must be automatic or manual");
  if (t.kind != "iscsi" && (t.sessionAtStart || !t.startup.empty() || !t.chapUser.empty() ||
                            !t.isnsServer.empty() || !t.iface.empty()))
    Fail(n, "sessions, node records, CHAP and iSNS belong to iSCSI targets");
  // A session at start takes its settings from the node record and the interface, so
  // session="start" without node or iface is refused.
  if (t.sessionAtStart && (t.startup.empty() || t.iface.empty()))
    Fail(n, "a target with a session at start needs its node record and iface");
  if (t.via.empty() || t.name.empty()) Fail(n, "<target> needs via and name");
  for (xmlNode* c : Children(n)) {
    if (Name(c) != "lun") Fail(c, "unexpected <" + Name(c) + "> in <target>");
    Elem l(c);
    Lun lun;
    lun.number = l.U32("number", 0);
    lun.vendor = l.Str("vendor");
    lun.product = l.Str("product");
    lun.revision = l.Str("revision");
    // Block counts may use the full 64 bits, unlike the other numbers of a lun.
    lun.blocks = l.Num("blocks", 0, UINT64_MAX);
    lun.blockSize = l.U32("blockSize", 512);
    lun.type = l.U32("type", 0);
    lun.qualifier = l.U32("qualifier", 0);
    lun.serial = l.Str("serial");
    l.Done();
    // The limits here and below come from the field widths: 5 bits hold 0 to 31, and 3 bits hold 0
    // to 7.
    if (lun.type > 31) Fail(c, "lun type is a 5-bit peripheral device type");
    if (lun.qualifier > 7) Fail(c, "lun qualifier is a 3-bit peripheral qualifier");
    if (lun.serial.size() > 255) Fail(c, "lun serial holds at most 255 characters");
    t.luns.push_back(lun);
  }
  h.targets.push_back(std::move(t));
}

void ReadScript(xmlNode* n, Host& h) {
  Elem s(n);
  s.Done();
  for (xmlNode* c : Children(n)) {
    Elem e(c);
    // HBA faults have their own call names and attributes, so they are handled before the shared
    // call and handle checks and leave through continue, with a Done of their own.
    if (Name(c) == "hba") {
      ScriptHbaFault f;
      f.call = e.Str("call");
      static const char* const kHbaCalls[] = {"inquiry", "reportluns", "readcapacity", "mapping",
                                              "discovered"};
      if (std::find(std::begin(kHbaCalls), std::end(kHbaCalls), f.call) == std::end(kHbaCalls))
        Fail(c, "unknown HBA call '" + f.call + "'");
      f.target = e.Str("target");
      // -1 means that no lun was given, which lun="0" must not be mistaken for. The signed 64-bit
      // type holds -1 beside every 32-bit number.
      f.lun = e.Get("lun") ? static_cast<int64_t>(e.U32("lun", 0)) : -1;
      f.times = e.U32("times", 1);
      f.status = e.U32("status", 0);
      f.senseKey = e.U32("senseKey", 0);
      f.ms = e.U32("ms", 0);
      f.missing = e.Str("missing", "no") == "yes";
      e.Done();
      h.scriptHbaFaults.push_back(f);
      continue;
    }
    const std::string call = e.Str("call");
    if (!IsKnownCall(call)) Fail(c, "unknown call '" + call + "'");
    // call and handle are common to answer, size and delay. Each branch then asks for its own
    // attributes.
    const uint32_t handle = e.U32("handle", 0);
    if (Name(c) == "answer") {
      ScriptAnswer a{call, handle, e.U32("times", 1), e.U32("code", 0), e.U32("after", 0)};
      h.scriptAnswers.push_back(a);
    } else if (Name(c) == "size") {
      auto size = e.Get("size");
      uint64_t v = 0;
      if (!size || !ParseNumber(*size, v) || v > UINT32_MAX) Fail(c, "<size> needs a size");
      h.scriptSizes.push_back({call, handle, static_cast<uint32_t>(v)});
    } else if (Name(c) == "delay") {
      auto ms = e.Get("ms");
      uint64_t v = 0;
      // Values from ScriptDelay::kHoldCall upwards are refused, so a file can't produce that value
      // by way of ms.
      if (!ms || !ParseNumber(*ms, v) || v >= ScriptDelay::kHoldCall) Fail(c, "<delay> needs ms");
      const std::string at = e.Str("at", "call");
      if (at != "call" && at != "write") Fail(c, "<delay> at is call or write, not '" + at + "'");
      h.scriptDelays.push_back(
          {call, handle, e.U32("times", 1), static_cast<uint32_t>(v), e.U32("after", 0), at == "write"});
    } else {
      Fail(c, "unexpected <" + Name(c) + "> in <script>");
    }
    // Comes after the branches because each reads different attributes: ms on a <size> is unread
    // at this point and therefore reported.
    e.Done();
  }
}

// k runs on over all adapters and ports and rises at each L2 function. The first L2 function gets
// base + 1 step + its kind, and its offload functions share that step and differ only by kind.
// Handles stay distinct only while kHandleStep is larger than the differences between kinds.
void NumberHandles(Host& h) {
  uint32_t k = 0;
  for (auto& a : h.adapters)
    for (auto& p : a.ports)
      for (auto& f : p.functions) {
        if (f.kind == FunctionKind::L2) ++k;
        f.handle = kHandleBase + kHandleStep * k + static_cast<uint32_t>(f.kind);
      }
}

Host ReadDoc(xmlDoc* doc, const std::string& baseDir) {
  // Entities could make a small file expand without bound; a host file needs none.
  if (doc->intSubset || doc->extSubset) throw HostXmlError("host.xml: a DTD is not allowed");
  xmlNode* root = xmlDocGetRootElement(doc);
  if (!root || Name(root) != "host") throw HostXmlError("host.xml: the root element must be <host>");
  Host h;
  // Set before any child is read, because ReadAdapter resolves image paths against it.
  h.baseDir = baseDir;
  Elem re(root);
  re.Done();
  for (xmlNode* c : Children(root)) {
    const std::string cn = Name(c);
    if (cn == "library") {
      Elem e(c);
      const std::string v = e.Str("version", "6.23.6");
      if (auto key = e.Get("accessKey")) h.accessKey = *key;
      e.Done();
      unsigned a = 0, b = 0, d = 0;
      char tail = 0;
      // The extra %c catches trailing text: "6.23.6" converts three items, "6.23.6x" converts four
      // and "6.23" only two, so just the first passes.
      if (std::sscanf(v.c_str(), "%u.%u.%u%c", &a, &b, &d, &tail) != 3)
        Fail(c, "library version must be major.minor.build");
      h.versionMajor = a;
      h.versionMinor = b;
      h.versionBuild = d;
    } else if (cn == "system") {
      ReadSystem(c, h);
    } else if (cn == "adapter") {
      ReadAdapter(c, h);
    } else if (cn == "target") {
      ReadTarget(c, h);
    } else if (cn == "script") {
      ReadScript(c, h);
    } else {
      Fail(c, "unexpected <" + cn + "> in <host>");
    }
  }
  // Must wait for the last adapter, since the count runs through the whole host and depends on the
  // final order of functions.
  NumberHandles(h);
  return h;
}

}  // namespace

Host ParseHostXmlText(const std::string& text, const std::string& baseDir) {
  // No network, no entity expansion, no DTD loading: a host file is data, nothing more. Short
  // texts live in their nodes (fewer allocations): the tree is only read, never changed.
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_COMPACT;
  // Tested before parsing, which also keeps the size within the int that xmlReadMemory takes.
  if (text.size() > (1u << 24)) throw HostXmlError("host.xml is larger than 16 MiB");
  std::unique_ptr<xmlDoc, DocFree> doc(
      xmlReadMemory(text.data(), static_cast<int>(text.size()), "host.xml", nullptr, options));
  if (!doc) {
    // The parser's own output is switched off by the options, so its last error is fetched here
    // and goes into the exception, without the line break at its end.
    const xmlError* err = xmlGetLastError();
    std::string msg = err && err->message ? err->message : "";
    while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' ')) msg.pop_back();
    throw HostXmlError("host.xml is not well-formed XML" + (msg.empty() ? "" : ": " + msg));
  }
  // The document stays owned here and is freed on return or throw.
  return ReadDoc(doc.get(), baseDir);
}

Host ParseHostXml(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw HostXmlError("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  // Image paths are relative to the file's directory: "conf/host.xml" gives "conf" and "host.xml"
  // gives ".". For "/host.xml" the part before the slash is empty, and the call below turns that
  // into "/".
  const size_t slash = path.rfind('/');
  const std::string base = slash == std::string::npos ? "." : path.substr(0, slash);
  Host h = ParseHostXmlText(s.str(), base.empty() ? "/" : base);
  h.path = path;
  return h;
}

}  // namespace hxsim
