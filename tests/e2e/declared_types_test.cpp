// Every row of the type table through the real server, as a standard CIM-XML client sends it:
// a property (ModifyInstance) or a method's parameter given in another CIM type than its class
// declares is taken as the declared type when the value fits (GetInstance shows it, the method
// answers as for the declared type), and refused with CIM error 4 naming it and the types when it
// does not, the instance left as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/declared_type_rows.h"
#include "tests/e2e/e2e_harness.h"

namespace declared_types {
namespace {

using declared_rows::Declaration;
using declared_rows::Row;

using declared_rows::kLocalNs;

// The largest value of each declared unsigned type.
const std::map<std::string, std::uint64_t> kHighest = {
    {"uint8", 255}, {"uint16", 65535}, {"uint32", 4294967295ull}, {"uint64", 18446744073709551615ull}};

// A value of the declared type `type` cannot hold, as a client would send it: its type and text.
std::pair<std::string, std::string> Unfit(const Declaration& d) {
  if (d.array) return {d.type, "1"};  // a scalar where an array is declared
  if (d.type == "uint64") return {"sint64", "-1"};
  if (const auto h = kHighest.find(d.type); h != kHighest.end()) return {"uint64", std::to_string(h->second + 1)};
  if (d.type == "boolean") return {"uint8", "1"};
  return {"boolean", "TRUE"};  // a string
}

// What the refusal of that value says.
std::string UnfitText(const Declaration& d, const char* what) {
  std::string declared = "a " + d.type + (d.array ? " array" : "");
  if (const auto h = kHighest.find(d.type); h != kHighest.end())
    declared += (d.array ? " (elements 0 to " : " (0 to ") + std::to_string(h->second) + ")";
  const std::string given = Unfit(d).first;
  return d.name + ": the " + what + " is " + declared + ", the value given (" + given + ") does not fit it";
}

class DeclaredTypes : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = std::make_unique<qvue2e::PrivateHost>(dir_, "default");
    ASSERT_TRUE(host_->server->ready()) << host_->server->log();
    for (const Declaration& d : declared_rows::ReadDeclarations(std::string(QVU_SOURCE_DIR) + "/provider/classes"))
      declared_[d.cls + "." + d.method + "." + d.name] = d;
  }

  std::string Post(const std::string& method, const std::string& body) {
    return qvutest::PostCimXml(host_->run.cimSocket, method, "root%2Fzezudevar", body);
  }
  std::string InstanceName(const std::string& cls) { return declared_rows::FirstInstanceOf(host_->run.cimSocket, cls); }
  // The instance a row is sent to. A class that lists none on the default host (a job before any
  // runs, a data area before one is made) is asked on a name of its own for a row held only to its
  // refusal: what is given is read before the instance is looked up.
  std::string InstanceOrNone(const Row& row) {
    const std::string name = InstanceName(row.cls);
    if (!name.empty() || row.fits) return name;
    std::string keys;
    for (const auto& [id, d] : declared_)
      if (d.cls == row.cls && d.method.empty() && d.key)
        keys += "<KEYBINDING NAME=\"" + d.name + "\"><KEYVALUE VALUETYPE=\"string\">none</KEYVALUE></KEYBINDING>";
    return "<INSTANCENAME CLASSNAME=\"" + std::string(row.cls) + "\">" + keys + "</INSTANCENAME>";
  }
  std::string GetInstance(const std::string& name) { return declared_rows::GetInstanceAnswer(host_->run.cimSocket, name); }
  // The value GetInstance shows for the property; "<none>" when it shows none.
  std::string Shown(const std::string& name, const std::string& property) {
    return declared_rows::ShownProperty(host_->run.cimSocket, name, property);
  }
  std::string Modify(const std::string& cls, const std::string& name, const std::string& property,
                     const std::string& type, const std::string& value, bool listed = false) {
    const std::string list = listed ? "<IPARAMVALUE NAME=\"PropertyList\"><VALUE.ARRAY><VALUE>" + property +
                                          "</VALUE></VALUE.ARRAY></IPARAMVALUE>"
                                    : "";
    return Post("ModifyInstance", "<IMETHODCALL NAME=\"ModifyInstance\">" + kLocalNs +
                                      "<IPARAMVALUE NAME=\"ModifiedInstance\"><VALUE.NAMEDINSTANCE>" + name +
                                      "<INSTANCE CLASSNAME=\"" + cls + "\"><PROPERTY NAME=\"" + property + "\" TYPE=\"" +
                                      type + "\"><VALUE>" + value + "</VALUE></PROPERTY></INSTANCE></VALUE.NAMEDINSTANCE>"
                                      "</IPARAMVALUE>" + list + "</IMETHODCALL>");
  }
  std::string Invoke(const std::string& name, const Row& row, const std::string& type, const std::string& value) {
    std::string with = row.with;
    for (size_t at; (at = with.find("typed<")) != std::string::npos;)
      with.replace(at, 5, "typed" + std::to_string(++calls_));
    return Post(row.method, "<METHODCALL NAME=\"" + std::string(row.method) + "\"><LOCALINSTANCEPATH>" + kLocalNs +
                                name + "</LOCALINSTANCEPATH><PARAMVALUE NAME=\"" + row.name + "\" PARAMTYPE=\"" + type +
                                "\"><VALUE>" + value + "</VALUE></PARAMVALUE>" + with + "</METHODCALL>");
  }
  static std::string ReturnValue(const std::string& answer) {
    std::smatch m;
    if (std::regex_search(answer, m, std::regex("<RETURNVALUE[^>]*><VALUE>([^<]*)</VALUE>"))) return m[1];
    if (std::regex_search(answer, m, std::regex("<ERROR CODE=\"([0-9]+)\""))) return "error " + std::string(m[1]);
    return answer;
  }

  const Declaration* Declared(const Row& row) {
    const auto it = declared_.find(std::string(row.cls) + "." + (row.method ? row.method : "") + "." + row.name);
    return it == declared_.end() ? nullptr : &it->second;
  }
  // The other types a fitting value is sent as: every integer type that holds it, and its text.
  static std::vector<std::string> OtherTypes(const Declaration& d, const std::string& value) {
    std::vector<std::string> types;
    const std::uint64_t n = std::stoull(value);
    for (const char* t : {"uint8", "uint16", "uint32", "uint64", "sint8", "sint16", "sint32", "sint64", "string"}) {
      const std::string type = t;
      if (type == d.type) continue;
      if ((type == "uint8" && n > 255) || (type == "sint8" && n > 127) || (type == "uint16" && n > 65535) ||
          (type == "sint16" && n > 32767))
        continue;
      types.push_back(type);
    }
    return types;
  }

  qvue2e::WorkDir dir_;
  std::unique_ptr<qvue2e::PrivateHost> host_;
  std::map<std::string, Declaration> declared_;
  int calls_ = 0;
};

// A property of another type: taken when it fits (with and without a PropertyList), refused by
// name when it does not, with the instance as it was.
TEST_F(DeclaredTypes, EverySettingPropertyIsReadAsItsDeclaredType) {
  for (const Row& row : declared_rows::kRows) {
    if (row.method) continue;
    SCOPED_TRACE(std::string(row.cls) + "." + row.name);
    const Declaration* d = Declared(row);
    ASSERT_NE(d, nullptr) << "the class declares no such property";
    const std::string name = InstanceOrNone(row);
    ASSERT_FALSE(name.empty()) << "the class lists no instance on the default host";

    const std::string before = GetInstance(name);
    const auto [unfitType, unfitValue] = Unfit(*d);
    for (bool listed : {false, true}) {
      const std::string refused = Modify(row.cls, name, row.name, unfitType, unfitValue, listed);
      EXPECT_NE(refused.find("<ERROR CODE=\"4\" DESCRIPTION=\"" + UnfitText(*d, "property") + "\""), std::string::npos)
          << refused;
      EXPECT_EQ(GetInstance(name), before);
    }
    if (!row.fits) continue;
    const std::string original = Shown(name, row.name);
    for (const std::string& type : OtherTypes(*d, row.fits)) {
      SCOPED_TRACE("given as " + type);
      for (bool listed : {false, true}) {
        const std::string back = Modify(row.cls, name, row.name, d->type, original);
        ASSERT_EQ(back.find("<ERROR"), std::string::npos) << back;
        const std::string taken = Modify(row.cls, name, row.name, type, row.fits, listed);
        EXPECT_EQ(taken.find("<ERROR"), std::string::npos) << taken;
        EXPECT_EQ(Shown(name, row.name), row.fits);
      }
    }
  }
}

// A method's parameter of another type: the method answers as for the declared type when the
// value fits, and the call is refused by name when it does not, before the method runs.
TEST_F(DeclaredTypes, EveryMethodParameterIsReadAsItsDeclaredType) {
  for (const Row& row : declared_rows::kRows) {
    if (!row.method) continue;
    SCOPED_TRACE(std::string(row.cls) + "." + row.method + "(" + row.name + ")");
    const Declaration* d = Declared(row);
    ASSERT_NE(d, nullptr) << "the method declares no such IN parameter";
    const std::string name = InstanceOrNone(row);
    ASSERT_FALSE(name.empty()) << "the class lists no instance on the default host";

    const auto [unfitType, unfitValue] = Unfit(*d);
    const std::string refused = Invoke(name, row, unfitType, unfitValue);
    EXPECT_NE(refused.find("<ERROR CODE=\"4\" DESCRIPTION=\"" + UnfitText(*d, "parameter") + "\""), std::string::npos)
        << refused;
    if (!row.fits) continue;
    const std::string declared = ReturnValue(Invoke(name, row, d->type, row.fits));
    EXPECT_EQ(declared, row.answers) << "the declared type's own answer";
    for (const std::string& type : OtherTypes(*d, row.fits)) {
      SCOPED_TRACE("given as " + type);
      EXPECT_EQ(ReturnValue(Invoke(name, row, type, row.fits)), declared);
    }
  }
}


// A created instance is read as its class declares it too: a job setting whose boolean comes as
// the text "true" or "false" is made with it; one whose boolean comes as a number is refused by
// name and not made.
TEST_F(DeclaredTypes, ACreatedInstanceIsReadAsItsDeclaredTypes) {
  const auto create = [&](const std::string& id, const std::string& type, const std::string& value) {
    return Post("CreateInstance", "<IMETHODCALL NAME=\"CreateInstance\">" + kLocalNs +
                                      "<IPARAMVALUE NAME=\"NewInstance\"><INSTANCE CLASSNAME=\"CIM_JobSettingData\">"
                                      "<PROPERTY NAME=\"InstanceID\" TYPE=\"string\"><VALUE>" + id + "</VALUE></PROPERTY>"
                                      "<PROPERTY NAME=\"DeleteOnCompletion\" TYPE=\"" + type + "\"><VALUE>" + value +
                                      "</VALUE></PROPERTY></INSTANCE></IPARAMVALUE></IMETHODCALL>");
  };
  const auto name = [](const std::string& id) {
    return "<INSTANCENAME CLASSNAME=\"CIM_JobSettingData\"><KEYBINDING NAME=\"InstanceID\"><KEYVALUE "
           "VALUETYPE=\"string\">" + id + "</KEYVALUE></KEYBINDING></INSTANCENAME>";
  };
  for (const char* value : {"false", "true"}) {
    const std::string id = std::string("QARN:TypedJobSetting_") + value;
    const std::string made = create(id, "string", value);
    EXPECT_EQ(made.find("<ERROR"), std::string::npos) << made;
    EXPECT_EQ(Shown(name(id), "DeleteOnCompletion"), std::string(value) == "true" ? "TRUE" : "FALSE");
  }
  const std::string refused = create("QARN:TypedJobSetting_number", "uint8", "2");
  EXPECT_NE(refused.find("<ERROR CODE=\"4\" DESCRIPTION=\"DeleteOnCompletion: the property is a boolean, the value "
                         "given (uint8) does not fit it\""),
            std::string::npos)
      << refused;
  EXPECT_NE(GetInstance(name("QARN:TypedJobSetting_number")).find("<ERROR CODE=\"6\""), std::string::npos);
}


// A change refused for a value outside its setting's domain says which setting and its bound,
// with CIM error 4, on the management classes as on the boot classes; the instance stays.
TEST_F(DeclaredTypes, ARefusedChangeNamesTheSettingAndItsBound) {
  const struct {
    const char* cls;
    const char* property;
    const char* type;
    std::string value;
    std::string why;
  } cases[] = {
      {"CIM_OOBAlertService", "RetryInterval", "uint16", "256",
       "RetryInterval: give a whole number from 0 to 255, not 256"},
      {"CIM_OOBAlertService", "DestinationAddress", "string", std::string(65, 'd'),
       "DestinationAddress: the property is a string, of at most 64 bytes; the value given (65 bytes) is outside it"},
      {"CIM_SNMPTrapTarget", "CommunityString", "string", std::string(20, 'c'),
       "CommunityString: the property is a string, of at most 19 bytes; the value given (20 bytes) is outside it"},
      {"CIM_Account", "EnabledState", "uint16", "3", "EnabledState: give 2 (enabled) or 6 (offline), not 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cls) + "." + c.property);
    const std::string name = InstanceName(c.cls);
    ASSERT_FALSE(name.empty()) << "the class lists no instance on the default host";
    const std::string before = GetInstance(name);
    const std::string refused = Modify(c.cls, name, c.property, c.type, c.value);
    EXPECT_NE(refused.find("<ERROR CODE=\"4\" DESCRIPTION=\"" + c.why + "\""), std::string::npos) << refused;
    EXPECT_EQ(GetInstance(name), before);
  }
}

}  // namespace
}  // namespace declared_types
