// No road left out: every property a class declares writable (its Write qualifier) and every IN
// parameter of every method the provider's classes declare has a row in the type table that
// declared_types_test.cpp sends through the server, or a mark here that it takes no setting. A
// property or parameter added later fails here until it is held to its declared type.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/declared_type_rows.h"
#include "tests/e2e/e2e_harness.h"

namespace declared_roads_walk {
namespace {

using declared_rows::Declaration;

// Properties and parameters that carry no setting of their own, each with why (none today: every
// declared one has its row).
struct NoSetting {
  const char* cls;
  const char* method;  // "" for a property
  const char* name;
  const char* why;
};
const std::vector<NoSetting> kNoSetting = {};

// Kinds of parameters that name an object or carry a document, not a value a type bounds:
// references (an object path, resolved or refused as not found), datetimes (the time-out of a
// state change, handed on as given) and embedded instances (read, and refused with the reason,
// by the method's embedded-argument reader).
bool NamesAnObjectOrADocument(const Declaration& d) {
  return d.type == "reference" || d.type == "datetime" || d.embedded;
}

TEST(DeclaredRoadsWalk, EveryWritablePropertyAndInParameterHasARow) {
  std::set<std::string> rows, marks;
  for (const declared_rows::Row& r : declared_rows::kRows)
    rows.insert(std::string(r.cls) + "." + (r.method ? r.method : "") + "." + r.name);
  for (const auto& m : kNoSetting) marks.insert(std::string(m.cls) + "." + m.method + "." + m.name);

  size_t writable = 0, parameters = 0;
  std::set<std::string> declared;
  for (const Declaration& d : declared_rows::ReadDeclarations(std::string(QVU_SOURCE_DIR) + "/provider/classes")) {
    const std::string key = d.cls + "." + d.method + "." + d.name;
    declared.insert(key);
    if (d.method.empty() && !d.writable) continue;
    (d.method.empty() ? writable : parameters) += 1;
    if (rows.count(key) || marks.count(key)) continue;
    // A writable property is a setting whatever its type: it needs its row.
    if (!d.method.empty() && NamesAnObjectOrADocument(d)) continue;
    ADD_FAILURE() << key << " (" << d.type << (d.array ? " array" : "")
                  << ") has no row in the type table and no mark that it takes no setting";
  }
  // Every row and mark names what the declarations hold, so none is left over a renamed road.
  for (const std::string& key : rows) EXPECT_TRUE(declared.count(key)) << key << ": no such declaration";
  for (const std::string& key : marks) EXPECT_TRUE(declared.count(key)) << key << ": no such declaration";
  // The walk reads the declarations it is meant to: the management settings' writable properties
  // and the methods' parameters.
  EXPECT_GT(writable, 20u);
  EXPECT_GT(parameters, 100u);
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
TEST(DeclaredRoadsWalk, EveryClassThatTakesAModifyDeclaresWhatItTakes) {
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

}  // namespace
}  // namespace declared_roads_walk
