// No road left out, and none taking what it cannot hold: for every property a class declares
// writable (its Write qualifier), every IN parameter of every method and every property of every
// instance such a value embeds (the EmbeddedInstance qualifier's class, nested ones too), the walk
// derives values outside the declared domain from the declaration itself (a text that is no number,
// an empty text, a number with a blank before or after it, one past the type's width, a negative
// for an unsigned field, a value outside its ValueMap or its MinValue/MaxValue, a text beyond its
// MaxLen, an array element outside its map, a value of another kind), sends each
// through the real server as a standard CIM-XML client writes it (ModifyInstance, CreateInstance,
// InvokeMethod, an embedded instance as an escaped string marked EmbeddedObject="instance"), and
// holds each to a refusal naming the setting (CIM error 4) with nothing changed, read back by
// GetInstance and EnumerateInstanceNames. Nothing is listed: a field declared later is walked as its
// declaration says, and one whose writer takes a value outside that domain fails here. A text
// field declares its domain too (MaxLen, a ValueMap, a Form, or AnyValue with why it takes any
// text), and so does a number (a ValueMap, MinValue or MaxValue, or AnyValue with why it takes any
// number of its width): one that declares none fails the walk by name, as its writer has no
// domain to hold.
// Besides, a writable property left out of a ModifyInstance whose PropertyList names it keeps what
// is stored; a property, parameter or embedded field given twice, or one its class or method does
// not declare, is refused naming it; GetClass shows every declared number bound; and a writable
// number given the lowest or highest value its declaration admits is not refused for its domain.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/declared_type_rows.h"
#include "tests/e2e/e2e_harness.h"

namespace declared_roads_walk {
namespace {

using declared_rows::Declaration;
using declared_rows::Escaped;
using declared_rows::kLocalNs;

// A value a field cannot hold, as a client writes it: its CIM type, its text(s), and what it is.
struct Unfit {
  std::string type;
  std::vector<std::string> values;  // one for a scalar; the elements of an array
  bool array = false;
  std::string what;
};

const std::map<std::string, std::uint64_t> kHighest = {
    {"uint8", 255}, {"uint16", 65535}, {"uint32", 4294967295ull}, {"uint64", 18446744073709551615ull}};

// The range a ValueMap entry admits within [0, highest]: "7", "0x8000", "4..9", "32768..", "..".
bool EntryRange(const std::string& entry, std::uint64_t highest, std::uint64_t& low, std::uint64_t& high) {
  const auto number = [](const std::string& text, std::uint64_t& out) {
    if (text.empty()) return false;
    size_t used = 0;
    out = std::stoull(text, &used, 0);
    return used == text.size();
  };
  const size_t dots = entry.find("..");
  if (dots == std::string::npos) return number(entry, low) && ((high = low), true);
  low = 0;
  high = highest;
  return (dots == 0 || number(entry.substr(0, dots), low)) &&
         (dots + 2 == entry.size() || number(entry.substr(dots + 2), high));
}

// The smallest value within the width that a bounding map lists in none of its entries; none when
// the map admits every value (it lists ".." or covers the width).
bool OutsideMap(const Declaration& d, std::uint64_t highest, std::uint64_t& outside) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
  for (const std::string& e : d.valueMap) {
    std::uint64_t low = 0, high = 0;
    if (e == ".." || !EntryRange(e, highest, low, high)) return false;
    ranges.emplace_back(low, high);
  }
  if (ranges.empty()) return false;
  std::sort(ranges.begin(), ranges.end());
  std::uint64_t next = 0;
  for (const auto& [low, high] : ranges) {
    if (low > next) break;
    if (high >= next) {
      if (high == highest) return false;
      next = high + 1;
    }
  }
  outside = next;
  return true;
}

// The smallest value within the width that the declared domain admits: the lowest a bounding
// map lists, else MinValue, else 0.
std::uint64_t LowestInDomain(const Declaration& d, std::uint64_t highest) {
  std::uint64_t lowest = highest;
  bool bounded = !d.valueMap.empty();
  for (const std::string& e : d.valueMap) {
    std::uint64_t low = 0, high = 0;
    if (e == ".." || !EntryRange(e, highest, low, high)) bounded = false;
    else lowest = std::min(lowest, low);
  }
  if (!bounded) lowest = 0;
  if (!d.minValue.empty()) lowest = std::max<std::uint64_t>(lowest, std::stoull(d.minValue, nullptr, 0));
  return lowest;
}

// Texts outside each declared Form (provider/core/declared_value.cpp's forms), each with what it is.
const std::map<std::string, std::vector<std::pair<std::string, std::string>>> kMalformed = {
    {"IPv4Address", {{"192.0.2.256", "an IPv4 address with an octet past 255"}, {"192.0.2", "three octets"},
                     {"fe80::1", "an IPv6 address"}}},
    {"IPv6Address", {{"fe80::1::2", "an IPv6 address with two ::"}, {"192.0.2.1", "an IPv4 address"}}},
    {"IPAddress", {{"192.0.2.1.5", "five octets"}, {"fe80:::1", "a malformed IPv6 address"}}},
};

// Every value outside the field's declared domain the walk derives from its declaration. Empty
// for a field the walk cannot reach by a value (a reference, a datetime) or one the declaration
// says takes any value; `undeclared` set for a field that declares no domain at all.
std::vector<Unfit> UnfitValues(const Declaration& d, bool& undeclared) {
  undeclared = false;
  std::vector<Unfit> out;
  const auto add = [&](const std::string& type, const std::string& value, const std::string& what) {
    if (d.array) {
      // An element outside the domain beside one the walk does not vary.
      out.push_back({type, {value}, true, "an array element " + what});
    } else {
      out.push_back({type, {value}, false, what});
    }
  };
  if (const auto h = kHighest.find(d.type); h != kHighest.end()) {
    add("string", "abc", "a text that is no number");
    add("string", "", "an empty text");
    // A number with a blank around it is no number of CIM-XML (a hexadecimal 0x form is), even
    // where the number itself would fit.
    const std::string lowest = std::to_string(LowestInDomain(d, h->second));
    add(d.type, " " + lowest, "a number with a blank before it");
    add(d.type, lowest + " ", "a number with a blank after it");
    add("sint64", "-1", "a negative number");
    if (d.type == "uint64")
      add("string", "18446744073709551616", "one past the width");
    else
      add("uint64", std::to_string(h->second + 1), "one past the width");
    std::uint64_t outside = 0;
    if (OutsideMap(d, h->second, outside)) add(d.type, std::to_string(outside), "a value outside the ValueMap");
    if (!d.maxValue.empty() && std::stoull(d.maxValue, nullptr, 0) < h->second)
      add(d.type, std::to_string(std::stoull(d.maxValue, nullptr, 0) + 1), "one past MaxValue");
    if (!d.minValue.empty() && std::stoull(d.minValue, nullptr, 0) > 0)
      add(d.type, std::to_string(std::stoull(d.minValue, nullptr, 0) - 1), "one below MinValue");
    if (!d.array) out.push_back({d.type, {"1", "2"}, true, "an array where one value is declared"});
    if (d.valueMap.empty() && d.minValue.empty() && d.maxValue.empty() && d.anyValue.empty()) undeclared = true;
    return out;
  }
  if (d.type == "boolean") {
    add("string", "abc", "a text that is no boolean");
    add("string", "", "an empty text");
    add("uint8", "2", "a number");
    return out;
  }
  if (d.type == "string" && !d.embedded) {
    if (!d.maxLen.empty()) add("string", std::string(std::stoull(d.maxLen) + 1, 'x'), "one past MaxLen");
    if (!d.valueMap.empty() && std::find(d.valueMap.begin(), d.valueMap.end(), "..") == d.valueMap.end())
      add("string", "no such entry", "a text outside the ValueMap");
    if (!d.form.empty()) {
      const auto form = kMalformed.find(d.form);
      if (form == kMalformed.end()) {
        ADD_FAILURE() << d.cls << "." << d.name << " declares the form " << d.form << ", which no writer checks";
      } else {
        for (const auto& [value, what] : form->second) add("string", value, what);
      }
    }
    if (out.empty() && d.anyValue.empty()) undeclared = true;
    // Every text is one line unless it says why it takes any text.
    if (d.anyValue.empty()) {
      add("string", "a\nb", "a line break");
      add("string", "a\tb", "a tab");
    }
    if (!d.array) out.push_back({"boolean", {"true"}, false, "a value of another kind"});
    return out;
  }
  return out;  // references, datetimes: an object path or a time, refused as not found or handed on
}

// The PROPERTY element of `name` holding `u`.
std::string PropertyXml(const std::string& name, const Unfit& u) {
  if (!u.array)
    return "<PROPERTY NAME=\"" + name + "\" TYPE=\"" + u.type + "\"><VALUE>" + Escaped(u.values[0]) + "</VALUE></PROPERTY>";
  std::string out = "<PROPERTY.ARRAY NAME=\"" + name + "\" TYPE=\"" + u.type + "\"><VALUE.ARRAY>";
  for (const std::string& v : u.values) out += "<VALUE>" + Escaped(v) + "</VALUE>";
  return out + "</VALUE.ARRAY></PROPERTY.ARRAY>";
}

// One value outside the domain of a field of an embedded instance, and the instance text (as the
// argument carries it) that holds it, each embedding level wrapped around it.
struct Embedded {
  std::string path;  // "ConfigToBeApplied.iSCSIFileInfo.IPv6Address.PrefixLength"
  std::string field;  // the field's own name
  std::string cls;    // the class declaring it
  Unfit unfit;
  std::string text;   // the outermost instance's CIM-XML
};

class DeclaredRoadsWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const Declaration& d : declared_rows::ReadDeclarations(std::string(QVU_SOURCE_DIR) + "/provider/classes")) {
      declarations_.push_back(d);
      if (d.method.empty()) properties_[d.cls].push_back(d);
    }
    // Which class each declares itself a subclass of: an embedded value may be of any subclass of
    // the class its parameter names.
    for (const auto& f : std::filesystem::directory_iterator(std::string(QVU_SOURCE_DIR) + "/provider/classes")) {
      std::ifstream in(f.path());
      std::string head;
      std::getline(in, head);
      std::getline(in, head);
      std::smatch m;
      if (std::regex_search(head, m, std::regex("<CLASS NAME=\"(\\w+)\" SUPERCLASS=\"(\\w+)\""))) subclasses_[m[2]].push_back(m[1]);
    }
  }
  // `cls` and every class below it.
  std::vector<std::string> WithSubclasses(const std::string& cls) {
    std::vector<std::string> out = {cls};
    for (size_t i = 0; i < out.size(); ++i)
      for (const std::string& sub : subclasses_[out[i]]) out.push_back(sub);
    return out;
  }
  void Serve() {
    host_ = std::make_unique<qvue2e::PrivateHost>(dir_, "default");
    ASSERT_TRUE(host_->server->ready()) << host_->server->log();
  }
  std::string Post(const std::string& method, const std::string& body) {
    return qvutest::PostCimXml(host_->run.cimSocket, method, "root%2Fzezudevar", body);
  }
  std::string Names(const std::string& cls) { return declared_rows::InstanceNamesAnswer(host_->run.cimSocket, cls); }
  // The instance a value is sent to: the class's first on the default host, or (a class that lists
  // none: a job before any runs) a name of its own, as what is given is read before the instance
  // is looked up.
  std::string Target(const std::string& cls) {
    const std::string name = declared_rows::FirstInstanceOf(host_->run.cimSocket, cls);
    return name.empty() ? "<INSTANCENAME CLASSNAME=\"" + cls + "\">" + Keys(cls, "KEYBINDING") + "</INSTANCENAME>" : name;
  }
  // The class's keys, each "walk", as KEYBINDINGs or as PROPERTYs.
  std::string Keys(const std::string& cls, const std::string& form) {
    std::string keys;
    for (const Declaration& d : properties_[cls]) {
      if (!d.key) continue;
      if (form == "KEYBINDING")
        keys += "<KEYBINDING NAME=\"" + d.name + "\"><KEYVALUE VALUETYPE=\"string\">walk</KEYVALUE></KEYBINDING>";
      else if (d.type == "string")
        keys += "<PROPERTY NAME=\"" + d.name + "\" TYPE=\"string\"><VALUE>walk</VALUE></PROPERTY>";
    }
    return keys;
  }

  // Every value outside the domain of every field of embedded class `cls`, each in an instance
  // text of `cls` (nested instances wrapped in theirs); `seen` stops a class embedding itself.
  void EmbeddedValues(const std::string& declared, const std::string& path, std::set<std::string> seen,
                      std::vector<Embedded>& out) {
    for (const std::string& cls : WithSubclasses(declared)) EmbeddedClassValues(cls, path, seen, out);
  }
  void EmbeddedClassValues(const std::string& cls, const std::string& path, std::set<std::string> seen,
                           std::vector<Embedded>& out) {
    if (properties_.find(cls) == properties_.end()) {
      ADD_FAILURE() << path << " embeds " << cls << ", which no class file declares";
      return;
    }
    if (!seen.insert(cls).second) return;
    for (const Declaration& d : properties_[cls]) {
      const std::string at = path + "." + d.name;
      std::vector<Embedded> inner;
      if (d.embedded) {
        EmbeddedValues(d.embeddedClass, at, seen, inner);
      } else {
        bool undeclared = false;
        for (const Unfit& u : UnfitValues(d, undeclared)) inner.push_back({at, d.name, cls, u, ""});
        if (undeclared) undeclared_.insert(cls + "." + d.name);
      }
      for (Embedded& e : inner) {
        const std::string property =
            d.embedded ? (d.array ? "<PROPERTY.ARRAY NAME=\"" + d.name + "\" TYPE=\"string\" EmbeddedObject=\"instance\">"
                                        "<VALUE.ARRAY><VALUE>" + Escaped(e.text) + "</VALUE></VALUE.ARRAY></PROPERTY.ARRAY>"
                                  : "<PROPERTY NAME=\"" + d.name + "\" TYPE=\"string\" EmbeddedObject=\"instance\"><VALUE>" +
                                        Escaped(e.text) + "</VALUE></PROPERTY>")
                       : PropertyXml(d.name, e.unfit);
        e.text = "<INSTANCE CLASSNAME=\"" + cls + "\">" + property + "</INSTANCE>";
        out.push_back(e);
      }
    }
  }

  // What the server holds that a refused value could have changed: the target's GetInstance and
  // the names of the classes it could have made instances of.
  std::string Held(const std::string& target, const std::vector<std::string>& classes) {
    std::string held = declared_rows::GetInstanceAnswer(host_->run.cimSocket, target);
    for (const std::string& cls : classes) held += Names(cls);
    return held;
  }

  // The answer refuses the value by name: CIM error 4 (the provider's refusal of a value outside
  // the domain) or 13 (the server's of a text that is no value of the declared type, as it types an
  // untyped value from the declaration), whose text starts with the field's name and names the
  // embedded field where there is one.
  static void ExpectRefusedByName(const std::string& answer, const std::string& name, const std::string& inner = "") {
    std::smatch m;
    const bool refused = std::regex_search(answer, m, std::regex("<ERROR CODE=\"(?:4|13)\" DESCRIPTION=\"([^\"]*)\""));
    EXPECT_TRUE(refused) << answer;
    if (!refused) return;
    const std::string text = m[1];
    EXPECT_EQ(text.rfind(name + ":", 0), 0u) << text;
    if (!inner.empty()) {
      EXPECT_NE(text.find(inner), std::string::npos) << text;
    }
  }

  qvue2e::WorkDir dir_;
  std::unique_ptr<qvue2e::PrivateHost> host_;
  std::vector<Declaration> declarations_;
  std::map<std::string, std::vector<Declaration>> properties_;
  std::set<std::string> undeclared_;  // class.field, or class.method.parameter
  std::map<std::string, std::vector<std::string>> subclasses_;
};

// A text or number field whose declaration bounds nothing beyond its type (no MaxLen, ValueMap or
// Form of a text, no ValueMap, MinValue or MaxValue of a number, nor AnyValue) has no domain for
// its writer to hold it to: each such field fails the walk by name.
void ExpectEveryFieldDeclaresItsDomain(const std::set<std::string>& met) {
  for (const std::string& field : met)
    ADD_FAILURE() << field << " is a value a client writes, and declares no domain to hold it to (MaxLen, ValueMap"
                  << " or Form of a text; ValueMap, MinValue or MaxValue of a number), nor AnyValue saying why it"
                  << " takes any value of its type";
}

// A writable property: each value outside its domain, given by ModifyInstance (with and without a
// PropertyList naming it) and by CreateInstance, is refused naming it, and the instance and the
// class's names are as they were.
TEST_F(DeclaredRoadsWalk, EveryWritablePropertyRefusesEachValueOutsideItsDeclaredDomain) {
  Serve();
  size_t sent = 0, properties = 0;
  for (const Declaration& d : declarations_) {
    if (!d.method.empty() || !d.writable) continue;
    ++properties;
    const std::string target = Target(d.cls);
    std::vector<std::pair<std::string, Embedded>> values;  // the PROPERTY element, and the embedded field
    if (d.embedded) {
      std::vector<Embedded> embedded;
      EmbeddedValues(d.embeddedClass, d.name, {}, embedded);
      for (const Embedded& e : embedded)
        values.push_back({"<PROPERTY NAME=\"" + d.name + "\" TYPE=\"string\" EmbeddedObject=\"instance\"><VALUE>" +
                              Escaped(e.text) + "</VALUE></PROPERTY>",
                          e});
    } else {
      bool undeclared = false;
      for (const Unfit& u : UnfitValues(d, undeclared)) values.push_back({PropertyXml(d.name, u), {d.name, d.name, d.cls, u, ""}});
      if (undeclared) undeclared_.insert(d.cls + "." + d.name);
    }
    for (const auto& [property, e] : values) {
      SCOPED_TRACE(d.cls + "." + e.path + " given " + e.unfit.what + " (" + e.unfit.type + " " + e.unfit.values[0] + ")");
      const std::string held = Held(target, {d.cls});
      for (bool listed : {false, true}) {
        const std::string list =
            listed ? "<IPARAMVALUE NAME=\"PropertyList\"><VALUE.ARRAY><VALUE>" + d.name + "</VALUE></VALUE.ARRAY></IPARAMVALUE>"
                   : "";
        ExpectRefusedByName(Post("ModifyInstance", "<IMETHODCALL NAME=\"ModifyInstance\">" + kLocalNs +
                                                       "<IPARAMVALUE NAME=\"ModifiedInstance\"><VALUE.NAMEDINSTANCE>" +
                                                       target + "<INSTANCE CLASSNAME=\"" + d.cls + "\">" + property +
                                                       "</INSTANCE></VALUE.NAMEDINSTANCE></IPARAMVALUE>" + list +
                                                       "</IMETHODCALL>"),
                            d.name, d.embedded ? e.field : "");
      }
      ExpectRefusedByName(Post("CreateInstance", "<IMETHODCALL NAME=\"CreateInstance\">" + kLocalNs +
                                                     "<IPARAMVALUE NAME=\"NewInstance\"><INSTANCE CLASSNAME=\"" + d.cls +
                                                     "\">" + Keys(d.cls, "PROPERTY") + property +
                                                     "</INSTANCE></IPARAMVALUE></IMETHODCALL>"),
                          d.name, d.embedded ? e.field : "");
      EXPECT_EQ(Held(target, {d.cls}), held);
      sent += 3;
    }
  }
  ExpectEveryFieldDeclaresItsDomain(undeclared_);
  // The walk reads the declarations it is meant to: the settings' writable properties.
  EXPECT_GT(properties, 100u);
  EXPECT_GT(sent, 600u);
}

// An IN parameter: each value outside its domain, and each value outside the domain of a field of
// an instance it embeds (nested ones too), is refused naming the parameter (and the embedded field),
// before the method runs: the target instance, the embedded class's instances and the jobs are as
// they were.
TEST_F(DeclaredRoadsWalk, EveryInParameterRefusesEachValueOutsideItsDeclaredDomain) {
  Serve();
  size_t sent = 0, parameters = 0, embeddedSent = 0;
  for (const Declaration& d : declarations_) {
    if (d.method.empty()) continue;
    ++parameters;
    const std::string target = Target(d.cls);
    std::vector<std::pair<std::string, Embedded>> values;  // the PARAMVALUE element, and the embedded field
    if (d.embedded) {
      std::vector<Embedded> embedded;
      EmbeddedValues(d.embeddedClass, d.name, {}, embedded);
      for (const Embedded& e : embedded) {
        const std::string value = "<VALUE>" + Escaped(e.text) + "</VALUE>";
        values.push_back({"<PARAMVALUE NAME=\"" + d.name + "\" PARAMTYPE=\"string\" EmbeddedObject=\"instance\">" +
                              (d.array ? "<VALUE.ARRAY>" + value + "</VALUE.ARRAY>" : value) + "</PARAMVALUE>",
                          e});
      }
    } else {
      bool undeclared = false;
      for (const Unfit& u : UnfitValues(d, undeclared)) {
        std::string value;
        for (const std::string& v : u.values) value += "<VALUE>" + Escaped(v) + "</VALUE>";
        values.push_back({"<PARAMVALUE NAME=\"" + d.name + "\" PARAMTYPE=\"" + u.type + "\">" +
                              (u.array ? "<VALUE.ARRAY>" + value + "</VALUE.ARRAY>" : value) + "</PARAMVALUE>",
                          {d.name, d.name, d.cls, u, ""}});
      }
      if (undeclared) undeclared_.insert(d.cls + "." + d.method + "." + d.name);
    }
    for (const auto& [param, e] : values) {
      SCOPED_TRACE(d.cls + "." + d.method + "(" + e.path + ") given " + e.unfit.what + " (" + e.unfit.type + " " +
                   e.unfit.values[0] + ")");
      const std::vector<std::string> made = {d.embedded ? d.embeddedClass : d.cls, "CIM_ConcreteJob"};
      const std::string held = Held(target, made);
      ExpectRefusedByName(Post(d.method, "<METHODCALL NAME=\"" + d.method + "\"><LOCALINSTANCEPATH>" + kLocalNs + target +
                                             "</LOCALINSTANCEPATH>" + param + "</METHODCALL>"),
                          d.name, d.embedded ? e.field + " of the embedded " + e.cls : "");
      EXPECT_EQ(Held(target, made), held);
      ++sent;
      if (d.embedded) ++embeddedSent;
    }
  }
  ExpectEveryFieldDeclaresItsDomain(undeclared_);
  EXPECT_GT(parameters, 100u);
  EXPECT_GT(sent, 300u);
  EXPECT_GT(embeddedSent, 100u);
}

// A writable number's own bounds are inside its domain: the lowest and the highest value its
// declaration admits (MinValue and MaxValue, a bounding ValueMap's ends), each given alone by a
// ModifyInstance whose PropertyList names it, are never refused as outside the domain (the write
// may still answer for another reason: a controller that does not carry the setting, say).
TEST_F(DeclaredRoadsWalk, EveryWritableNumberTakesTheBoundsItsDeclarationAdmits) {
  Serve();
  size_t sent = 0;
  for (const Declaration& d : declarations_) {
    const auto h = kHighest.find(d.type);
    if (!d.method.empty() || !d.writable || d.array || d.embedded || h == kHighest.end()) continue;
    if (d.valueMap.empty() && d.minValue.empty() && d.maxValue.empty()) continue;
    std::uint64_t highest = d.maxValue.empty() ? h->second : std::stoull(d.maxValue, nullptr, 0);
    if (!d.valueMap.empty()) {
      std::uint64_t top = 0, low = 0, high = 0;
      bool bounded = true;
      for (const std::string& e : d.valueMap) {
        if (e == ".." || !EntryRange(e, h->second, low, high)) bounded = false;
        else top = std::max(top, high);
      }
      if (bounded) highest = std::min(highest, top);
    }
    const std::string target = Target(d.cls);
    for (const std::uint64_t v : {LowestInDomain(d, h->second), highest}) {
      SCOPED_TRACE(d.cls + "." + d.name + " given " + std::to_string(v));
      const std::string answer = Post(
          "ModifyInstance", "<IMETHODCALL NAME=\"ModifyInstance\">" + kLocalNs +
                                "<IPARAMVALUE NAME=\"ModifiedInstance\"><VALUE.NAMEDINSTANCE>" + target +
                                "<INSTANCE CLASSNAME=\"" + d.cls + "\">" + PropertyXml(d.name, {d.type, {std::to_string(v)}, false, "a bound"}) +
                                "</INSTANCE></VALUE.NAMEDINSTANCE></IPARAMVALUE><IPARAMVALUE NAME=\"PropertyList\">"
                                "<VALUE.ARRAY><VALUE>" + d.name + "</VALUE></VALUE.ARRAY></IPARAMVALUE></IMETHODCALL>");
      std::smatch m;
      if (std::regex_search(answer, m, std::regex("<ERROR CODE=\"(?:4|13)\" DESCRIPTION=\"([^\"]*)\""))) {
        const std::string text = m[1];
        EXPECT_EQ(text.find("give a whole number from"), std::string::npos) << text;
        EXPECT_EQ(text.find("is outside it"), std::string::npos) << text;
      }
      ++sent;
    }
  }
  EXPECT_GT(sent, 40u);
}

// The answer refuses `name` for being given more than once, naming `inner` (an embedded field) too.
void ExpectRefusedAsRepeated(const std::string& answer, const std::string& name, const std::string& inner = "") {
  std::smatch m;
  const bool refused = std::regex_search(answer, m, std::regex("<ERROR CODE=\"4\" DESCRIPTION=\"([^\"]*)\""));
  EXPECT_TRUE(refused) << answer;
  if (!refused) return;
  const std::string text = m[1];
  EXPECT_EQ(text.rfind(name + ":", 0), 0u) << text;
  EXPECT_NE(text.find("more than once"), std::string::npos) << text;
  if (!inner.empty()) {
    EXPECT_NE(text.find(inner), std::string::npos) << text;
  }
}

// The PROPERTY (or PROPERTY.ARRAY) element of `name` in an instance answer, whole; empty when
// the answer shows none.
std::string PropertyElement(const std::string& answer, const std::string& name) {
  for (const std::string element : {"PROPERTY", "PROPERTY.ARRAY"}) {
    const std::string open = "<" + element + " NAME=\"" + name + "\"", close = "</" + element + ">";
    const size_t at = answer.find(open);
    if (at == std::string::npos) continue;
    const size_t end = answer.find(close, at);
    if (end != std::string::npos) return answer.substr(at, end + close.size() - at);
  }
  return "";
}

const std::string kUnknown = "NoSuchSettingOfTheWalk";

// What a client leaves out, misspells or repeats is never taken as a value: a writable property
// left out of a ModifyInstance whose PropertyList names it keeps what is stored; a property the
// class does not declare, or one given twice, is refused naming it, by ModifyInstance and
// CreateInstance alike; so is an IN parameter the method does not declare or one given twice,
// and in an instance a parameter or property embeds, a field its class does not declare or one
// given twice.
TEST_F(DeclaredRoadsWalk, WhatIsLeftOutKeepsAndWhatIsUnknownOrRepeatedIsRefused) {
  Serve();
  std::set<std::string> classes;
  size_t leftOut = 0, repeated = 0;
  const auto modify = [&](const std::string& target, const std::string& cls, const std::string& properties,
                          const std::string& list) {
    return Post("ModifyInstance", "<IMETHODCALL NAME=\"ModifyInstance\">" + kLocalNs +
                                      "<IPARAMVALUE NAME=\"ModifiedInstance\"><VALUE.NAMEDINSTANCE>" + target +
                                      "<INSTANCE CLASSNAME=\"" + cls + "\">" + properties +
                                      "</INSTANCE></VALUE.NAMEDINSTANCE></IPARAMVALUE>" + list + "</IMETHODCALL>");
  };
  const auto create = [&](const std::string& cls, const std::string& properties) {
    return Post("CreateInstance", "<IMETHODCALL NAME=\"CreateInstance\">" + kLocalNs +
                                      "<IPARAMVALUE NAME=\"NewInstance\"><INSTANCE CLASSNAME=\"" + cls + "\">" +
                                      Keys(cls, "PROPERTY") + properties + "</INSTANCE></IPARAMVALUE></IMETHODCALL>");
  };
  const auto listing = [](const std::string& name) {
    return "<IPARAMVALUE NAME=\"PropertyList\"><VALUE.ARRAY><VALUE>" + name + "</VALUE></VALUE.ARRAY></IPARAMVALUE>";
  };
  for (const Declaration& d : declarations_) {
    if (!d.method.empty() || !d.writable) continue;
    const std::string target = Target(d.cls);
    const std::string held = Held(target, {d.cls});
    {
      SCOPED_TRACE(d.cls + "." + d.name + " left out of a ModifyInstance whose PropertyList names it");
      modify(target, d.cls, "", listing(d.name));
      EXPECT_EQ(Held(target, {d.cls}), held);
      ++leftOut;
    }
    {
      SCOPED_TRACE(d.cls + "." + d.name + " given twice");
      // The value the instance shows (so either one alone would be taken), else one the walk
      // derives: the repetition is refused before the value is read.
      std::string property = PropertyElement(declared_rows::GetInstanceAnswer(host_->run.cimSocket, target), d.name);
      if (property.empty()) {
        bool undeclared = false;
        const std::vector<Unfit> unfit = UnfitValues(d, undeclared);
        property = unfit.empty() ? "<PROPERTY NAME=\"" + d.name + "\" TYPE=\"string\"><VALUE>x</VALUE></PROPERTY>"
                                 : PropertyXml(d.name, unfit[0]);
      }
      ExpectRefusedAsRepeated(modify(target, d.cls, property + property, ""), d.name);
      ExpectRefusedAsRepeated(modify(target, d.cls, property + property, listing(d.name)), d.name);
      ExpectRefusedAsRepeated(create(d.cls, property + property), d.name);
      EXPECT_EQ(Held(target, {d.cls}), held);
      ++repeated;
    }
    if (!classes.insert(d.cls).second) continue;
    SCOPED_TRACE(d.cls + " given a property it does not declare");
    const std::string unknown = "<PROPERTY NAME=\"" + kUnknown + "\" TYPE=\"string\"><VALUE>1</VALUE></PROPERTY>";
    ExpectRefusedByName(modify(target, d.cls, unknown, ""), kUnknown);
    ExpectRefusedByName(create(d.cls, unknown), kUnknown);
    EXPECT_EQ(Held(target, {d.cls}), held);
  }

  std::set<std::string> methods;
  size_t embeddedFields = 0;
  for (const Declaration& d : declarations_) {
    if (d.method.empty()) continue;
    const std::string target = Target(d.cls);
    const std::vector<std::string> made = {d.embedded ? d.embeddedClass : d.cls, "CIM_ConcreteJob"};
    const auto invoke = [&](const std::string& params) {
      return Post(d.method, "<METHODCALL NAME=\"" + d.method + "\"><LOCALINSTANCEPATH>" + kLocalNs + target +
                                "</LOCALINSTANCEPATH>" + params + "</METHODCALL>");
    };
    const std::string held = Held(target, made);
    {
      SCOPED_TRACE(d.cls + "." + d.method + "(" + d.name + ") given twice");
      const std::string param = "<PARAMVALUE NAME=\"" + d.name + "\" PARAMTYPE=\"string\"><VALUE>abc</VALUE></PARAMVALUE>";
      ExpectRefusedAsRepeated(invoke(param + param), d.name);
    }
    if (methods.insert(d.cls + "." + d.method).second) {
      SCOPED_TRACE(d.cls + "." + d.method + " given a parameter it does not declare");
      ExpectRefusedByName(invoke("<PARAMVALUE NAME=\"" + kUnknown + "\" PARAMTYPE=\"string\"><VALUE>1</VALUE></PARAMVALUE>"),
                          kUnknown);
    }
    if (d.embedded) {
      // Each field of the embedded class given twice, and a field it does not declare, each in an
      // instance of the class and of every class below it.
      for (const std::string& cls : WithSubclasses(d.embeddedClass)) {
        std::vector<std::pair<std::string, std::string>> fields;  // the field named, the instance's properties
        for (const Declaration& f : properties_[cls]) {
          const std::string one = "<PROPERTY" + std::string(f.array ? ".ARRAY" : "") + " NAME=\"" + f.name +
                                  "\" TYPE=\"string\">" + (f.array ? "<VALUE.ARRAY><VALUE>1</VALUE></VALUE.ARRAY>"
                                                                    : "<VALUE>1</VALUE>") +
                                  "</PROPERTY" + (f.array ? ".ARRAY" : "") + ">";
          fields.push_back({f.name, one + one});
        }
        fields.push_back({kUnknown, "<PROPERTY NAME=\"" + kUnknown + "\" TYPE=\"string\"><VALUE>1</VALUE></PROPERTY>"});
        for (const auto& [field, properties] : fields) {
          SCOPED_TRACE(d.cls + "." + d.method + "(" + d.name + ") embedding " + cls + " with " +
                       (field == kUnknown ? "a field it does not declare" : field + " given twice"));
          const std::string text = "<INSTANCE CLASSNAME=\"" + cls + "\">" + properties + "</INSTANCE>";
          const std::string value = "<VALUE>" + Escaped(text) + "</VALUE>";
          for (bool marked : {true, false}) {
            const std::string answer =
                invoke("<PARAMVALUE NAME=\"" + d.name + "\" PARAMTYPE=\"string\"" +
                       (marked ? " EmbeddedObject=\"instance\"" : "") + ">" +
                       (d.array ? "<VALUE.ARRAY>" + value + "</VALUE.ARRAY>" : value) + "</PARAMVALUE>");
            if (field == kUnknown)
              ExpectRefusedByName(answer, d.name, kUnknown);
            else
              ExpectRefusedAsRepeated(answer, d.name, field);
          }
          ++embeddedFields;
        }
      }
    }
    EXPECT_EQ(Held(target, made), held);
  }
  EXPECT_GT(leftOut, 100u);
  EXPECT_GT(repeated, 100u);
  EXPECT_GT(methods.size(), 30u);
  EXPECT_GT(embeddedFields, 30u);
}

// A client that sends back what it read (pywbem's ModifyInstance of a GetInstance answer) sends
// only properties the class declares: none of them is refused as one the class does not declare.
TEST_F(DeclaredRoadsWalk, AnInstanceSentBackAsReadHoldsNoPropertyItsClassDoesNotDeclare) {
  Serve();
  std::set<std::string> classes;
  for (const Declaration& d : declarations_)
    if (d.method.empty() && d.writable) classes.insert(d.cls);
  size_t sent = 0;
  for (const std::string& cls : classes) {
    const std::string target = declared_rows::FirstInstanceOf(host_->run.cimSocket, cls);
    if (target.empty()) continue;
    const std::string answer = declared_rows::GetInstanceAnswer(host_->run.cimSocket, target);
    const size_t at = answer.find("<INSTANCE "), end = answer.rfind("</INSTANCE>");
    ASSERT_NE(at, std::string::npos) << answer;
    const std::string instance = answer.substr(at, end + 11 - at);
    const std::string modified =
        Post("ModifyInstance", "<IMETHODCALL NAME=\"ModifyInstance\">" + kLocalNs +
                                   "<IPARAMVALUE NAME=\"ModifiedInstance\"><VALUE.NAMEDINSTANCE>" + target + instance +
                                   "</VALUE.NAMEDINSTANCE></IPARAMVALUE></IMETHODCALL>");
    EXPECT_EQ(modified.find("declares no such property"), std::string::npos) << cls << ": " << modified;
    ++sent;
  }
  EXPECT_GT(sent, 15u);
}

// What a client reads of a class (GetClass, which the server answers from the class files) holds
// every bound the walk and the provider hold a value to: a number's MinValue and MaxValue, as
// declared, on the property itself.
TEST_F(DeclaredRoadsWalk, GetClassShowsEveryDeclaredNumberBound) {
  Serve();
  size_t bounds = 0;
  std::map<std::string, std::string> classes;
  for (const Declaration& d : declarations_) {
    if (!d.method.empty() || (d.minValue.empty() && d.maxValue.empty())) continue;
    SCOPED_TRACE(d.cls + "." + d.name);
    std::string& answer = classes[d.cls];
    if (answer.empty())
      answer = Post("GetClass", "<IMETHODCALL NAME=\"GetClass\">" + kLocalNs + "<IPARAMVALUE NAME=\"ClassName\"><CLASSNAME NAME=\"" +
                                    d.cls + "\"/></IPARAMVALUE><IPARAMVALUE NAME=\"LocalOnly\"><VALUE>FALSE</VALUE></IPARAMVALUE></IMETHODCALL>");
    const std::string property = PropertyElement(answer, d.name);
    ASSERT_FALSE(property.empty()) << answer;
    for (const auto& [qualifier, value] : {std::pair{"MinValue", d.minValue}, std::pair{"MaxValue", d.maxValue}}) {
      if (value.empty()) continue;
      EXPECT_TRUE(std::regex_search(property, std::regex("<QUALIFIER NAME=\"" + std::string(qualifier) +
                                                         "\"[^>]*>\\s*<VALUE>" + value + "</VALUE>")))
          << property;
      ++bounds;
    }
  }
  EXPECT_GE(bounds, 26u);
}

// Classes that take a ModifyInstance without declaring what they take, each with why (none
// today: every class that takes one declares its writable properties).
struct UndeclaredModify {
  const char* cls;
  const char* why;
};
const std::vector<UndeclaredModify> kUndeclaredModify = {};

// A class whose ModifyInstance does anything but refuse it as not supported (CIM error 7) takes
// settings, and so declares them writable: otherwise the walk above would not see its roads.
// Each class of the default host is asked on its first instance with an empty PropertyList,
// which modifies nothing.
TEST_F(DeclaredRoadsWalk, EveryClassThatTakesAModifyDeclaresWhatItTakes) {
  qvue2e::WorkDir dir;
  qvue2e::PrivateHost host(dir, "default");
  ASSERT_TRUE(host.server->ready()) << host.server->log();
  const std::string ns = declared_rows::kLocalNs;
  const auto post = [&](const std::string& method, const std::string& body) {
    return qvutest::PostCimXml(host.run.cimSocket, method, "root%2Fzezudevar", body);
  };
  std::set<std::string> writes, exempt;
  for (const Declaration& d : declared_rows::ReadDeclarations(std::string(QVU_SOURCE_DIR) + "/provider/classes"))
    if (d.method.empty() && d.writable) writes.insert(d.cls);
  for (const auto& u : kUndeclaredModify) exempt.insert(u.cls);

  // The classes the provider serves: the rows of its class table.
  std::vector<std::string> served;
  {
    std::ifstream table(std::string(QVU_SOURCE_DIR) + "/provider/core/class_table.h");
    const std::regex row("X\\((\\w+), \\w+, (I|IM|IA)\\)");
    for (std::string line; std::getline(table, line);)
      if (std::smatch m; std::regex_search(line, m, row)) served.push_back(m[1]);
  }
  size_t asked = 0, modifiable = 0;
  for (const std::string& cls : served) {
    const std::string name = declared_rows::FirstInstanceOf(host.run.cimSocket, cls);
    if (name.empty()) continue;
    ++asked;
    const std::string answer =
        post("ModifyInstance", "<IMETHODCALL NAME=\"ModifyInstance\">" + ns +
                                   "<IPARAMVALUE NAME=\"ModifiedInstance\"><VALUE.NAMEDINSTANCE>" + name +
                                   "<INSTANCE CLASSNAME=\"" + cls + "\"></INSTANCE></VALUE.NAMEDINSTANCE></IPARAMVALUE>"
                                   "<IPARAMVALUE NAME=\"PropertyList\"><VALUE.ARRAY></VALUE.ARRAY></IPARAMVALUE></IMETHODCALL>");
    if (answer.find("<ERROR CODE=\"7\"") != std::string::npos) continue;
    ++modifiable;
    if (exempt.count(cls)) continue;
    EXPECT_TRUE(writes.count(cls)) << cls << " takes a ModifyInstance but declares no property writable: " << answer;
  }
  EXPECT_GT(served.size(), 100u);
  EXPECT_GT(asked, 60u);
  EXPECT_GT(modifiable, 15u);
  for (const auto& u : kUndeclaredModify) EXPECT_FALSE(writes.count(u.cls)) << u.cls << " declares its writes now";
}


// A port's own static address is a unicast one on the CIM roads too: the boot setting data's
// static initiator address (DHCP off on this port's block) refuses the unspecified, loopback,
// broadcast and multicast addresses naming IPAddress, the block as it was; a unicast address is
// taken. The iface addresses of SetGeneralConfiguration are walked with their entries
// (SettingDomains.StaticIpv6AddressIsUnicastOnEveryRoad, TcpIpAddressesAndVlanKeepOneDomainOnEveryRoad).
TEST_F(DeclaredRoadsWalk, EveryStaticAddressRefusesTheAddressesNoPortHolds) {
  Serve();
  const std::string cls = "QARN_iSCSIBootSettingData", id = "ISCSIBootSettingData:5:0:1:vyx2i_eth5";
  const std::string target = "<INSTANCENAME CLASSNAME=\"" + cls + "\"><KEYBINDING NAME=\"InstanceID\"><KEYVALUE "
                             "VALUETYPE=\"string\">" + id + "</KEYVALUE></KEYBINDING></INSTANCENAME>";
  const auto modify = [&](const std::string& address) {
    return qvutest::ModifyInstanceXml(host_->run.cimSocket, cls, id, qvutest::CimProperty("IPAddress", "string", address));
  };
  for (const std::string address : {"0.0.0.0", "127.0.0.1", "255.255.255.255", "224.0.0.1"}) {
    SCOPED_TRACE(address);
    const std::string held = Held(target, {cls});
    ExpectRefusedByName(modify(address), "IPAddress");
    EXPECT_EQ(Held(target, {cls}), held);
  }
  const std::string taken = modify("192.168.50.48");
  EXPECT_EQ(taken.find("<ERROR"), std::string::npos) << taken;
  EXPECT_NE(Held(target, {cls}).find("192.168.50.48"), std::string::npos);
}

}  // namespace
}  // namespace declared_roads_walk
