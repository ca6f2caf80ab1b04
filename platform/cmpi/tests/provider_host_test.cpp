// The provider host driving the test provider in-process: every operation, the conversions both
// ways, error codes, the caller's principal, lazy MIs and their cleanup.
#include "platform/cmpi/host/provider_host.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

// The same path goes to dlopen in ProviderCounts and to the host's Load, so both work on one
// loaded copy of the library and the counters read here are the ones the host's calls change.
const std::string kLibrary = std::string(QVU_BINARY_DIR) + "/lib/libQvuTestProvider.so";
const std::string kNs = "root/qvu";

// Factory and cleanup calls the test provider has seen, from its own counters. Holding our own
// handle keeps the library (and its counters) loaded across hosts.
struct Counts {
  int factories = 0, cleanups = 0;
};
// The totals run on across tests because the library stays loaded for the whole process. A caller
// takes a snapshot first and checks differences from it, not absolute numbers.
Counts ProviderCounts() {
  static void* handle = dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
  using Fn = void (*)(int*, int*);
  // The symbol is looked up through the handle because RTLD_LOCAL keeps it out of the global
  // scope. Both statics are set on the first call only, the handle before the lookup that needs
  // it.
  static Fn fn = reinterpret_cast<Fn>(dlsym(handle, "QvuTestProvider_Counts"));
  Counts c;
  fn(&c.factories, &c.cleanups);
  return c;
}

cim::Context As(const std::string& principal) { return cim::Context{principal}; }

cim::ObjectPath Path(const std::string& cls, const std::string& key, const std::string& value) {
  cim::ObjectPath p;
  p.nameSpace = kNs;
  p.className = cls;
  p.keys.push_back({key, cim::Value::FromString(value)});
  return p;
}

// A missing key and a null key both give an empty string, so a wrong path shows up as a failed
// comparison in the caller. A non-null value with no elements would make at(0) throw.
std::string KeyText(const cim::ObjectPath& p, const std::string& key) {
  const cim::KeyBinding* k = p.FindKey(key);
  return k && !k->value.isNull ? k->value.elements.at(0).str : "";
}

// Sorting frees the tests from the order in which the provider returns its objects. Duplicates are
// kept, so an object returned twice still fails a comparison.
std::vector<std::string> Ids(const std::vector<cim::ObjectPath>& paths) {
  std::vector<std::string> ids;
  for (const auto& p : paths) ids.push_back(KeyText(p, "InstanceID"));
  std::sort(ids.begin(), ids.end());
  return ids;
}

// The ids come from the paths, not the properties, so this also works on results whose property
// list leaves out InstanceID.
std::vector<std::string> Ids(const std::vector<cim::Instance>& insts) {
  std::vector<cim::ObjectPath> paths;
  for (const auto& i : insts) paths.push_back(i.path);
  return Ids(paths);
}

// Returns 0 when fn finishes without throwing, which the principal test compares with cim::kOk.
// Exceptions other than cim::Error pass through and fail the test that called it.
int ErrorCode(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const cim::Error& e) {
    return e.code();
  }
  return 0;
}

// The result refers into inst, so the instance must outlive it; callers that keep the reference
// take it from a named instance or container. A missing property throws, which ends the test with
// the property's name in the message.
const cim::Value& Prop(const cim::Instance& inst, const std::string& name) {
  const cim::Property* p = inst.FindProperty(name);
  if (p == nullptr) throw std::runtime_error("no property " + name);
  return p->value;
}

// Each test gets its own host with the library already loaded, so a resolver set in one test is
// gone in the next.
class ProviderHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ProviderCounts();  // load the counters before the host does
    host.Load(kLibrary);
  }
  cmpihost::ProviderHost host;
  cim::Context root = As("root");
};

TEST_F(ProviderHostTest, FindsServedClassesByFactorySymbols) {
  std::vector<std::string> served = host.ServedClasses();
  std::sort(served.begin(), served.end());
  EXPECT_EQ(served, (std::vector<std::string>{"QVU_TestAssoc", "QVU_TestElement",
                                              "QVU_TestService", "QVU_TestSubElement"}));
}

TEST_F(ProviderHostTest, LoadFailuresAreErrors) {
  cmpihost::ProviderHost other;
  EXPECT_EQ(ErrorCode([&] { other.Load("/nonexistent/libX.so"); }), cim::kErrFailed);
  // This file exists but is not a shared library, so it tests a different failure from the missing
  // path above.
  const std::string notElf =
      std::string(QVU_SOURCE_DIR) + "/platform/cmpi/tests/test_provider/classes/QVU_TestAssoc.xml";
  EXPECT_EQ(ErrorCode([&] { other.Load(notElf); }), cim::kErrFailed);
  // Here the library itself can be opened, and the load fails because a listed class is not
  // served. The failed load must leave no classes behind, or the next load of the same library
  // would be refused as a duplicate.
  EXPECT_EQ(ErrorCode([&] { other.Load(kLibrary, {"QVU_Unknown"}); }), cim::kErrFailed);
  other.Load(kLibrary, {"QVU_TestElement"});  // a listed class that is served is fine
  // The list is a check on what must be served, not a filter: one class was listed, yet all four
  // are served.
  EXPECT_EQ(other.ServedClasses().size(), 4u);
  // A class cannot be served twice.
  EXPECT_EQ(ErrorCode([&] { other.Load(kLibrary); }), cim::kErrFailed);
}

TEST_F(ProviderHostTest, EnumeratesNamesAndInstancesWithAllTypes) {
  EXPECT_EQ(Ids(host.EnumerateInstanceNames(root, kNs, "QVU_TestElement")),
            (std::vector<std::string>{"elem-1", "elem-2", "elem-3"}));
  // The class name is given in lower case on purpose. Lookup ignores case, while the instances
  // come back with the spelling QVU_TestElement, as checked below.
  const auto insts = host.EnumerateInstances(root, kNs, "qvu_testelement", std::nullopt);
  ASSERT_EQ(insts.size(), 3u);
  // The element is picked by its key because the order of the results is not part of what is
  // tested. The reference stays valid as long as insts does.
  const cim::Instance& e = *std::find_if(insts.begin(), insts.end(), [](const cim::Instance& i) {
    return KeyText(i.path, "InstanceID") == "elem-2";
  });
  EXPECT_EQ(e.className, "QVU_TestElement");
  EXPECT_EQ(e.path.nameSpace, kNs);
  EXPECT_EQ(Prop(e, "ElementName").elements.at(0).str, "Second");
  // Types are checked along with values because a scalar keeps unsigned, signed, real, boolean and
  // string data in separate members, and the type tells which one to read.
  EXPECT_EQ(Prop(e, "Count").type, cim::Type::Uint32);
  EXPECT_EQ(Prop(e, "Count").elements.at(0).u, 2u);
  EXPECT_EQ(Prop(e, "Small").type, cim::Type::Uint8);
  EXPECT_EQ(Prop(e, "Signed").type, cim::Type::Sint64);
  EXPECT_EQ(Prop(e, "Signed").elements.at(0).s, -2000);
  // 0.5 has an exact binary form, so plain equality is enough here.
  EXPECT_EQ(Prop(e, "Ratio").elements.at(0).r, 0.5);
  EXPECT_EQ(Prop(e, "Enabled").type, cim::Type::Boolean);
  EXPECT_FALSE(Prop(e, "Enabled").elements.at(0).b);
  const cim::Value& tags = Prop(e, "Tags");
  // Being an array is a flag beside the type: the type of Tags is String, the type of its
  // elements, and isArray tells it from a single string.
  EXPECT_TRUE(tags.isArray);
  EXPECT_EQ(tags.type, cim::Type::String);
  ASSERT_EQ(tags.elements.size(), 2u);
  EXPECT_EQ(tags.elements[1].str, "elem-2");
  const cim::Value& levels = Prop(e, "Levels");
  EXPECT_EQ(levels.type, cim::Type::Uint16);
  // A fatal check, because the next line indexes the third element without a bounds check.
  ASSERT_EQ(levels.elements.size(), 3u);
  EXPECT_EQ(levels.elements[2].u, 4u);
  EXPECT_EQ(Prop(e, "Created").type, cim::Type::DateTime);
  // Date and time travel as CIM text: 2 January 2024, 03:04:05, no microseconds, and an offset of
  // zero minutes from UTC.
  EXPECT_EQ(Prop(e, "Created").elements.at(0).str, "20240102030405.000000+000");
}

TEST_F(ProviderHostTest, PropertyListLimitsReturnedProperties) {
  // The requested name is in lower case, yet it selects Count, and the result carries the
  // provider's spelling.
  const auto insts = host.EnumerateInstances(root, kNs, "QVU_TestElement",
                                             std::vector<std::string>{"count"});
  ASSERT_EQ(insts.size(), 3u);
  for (const auto& i : insts) {
    ASSERT_EQ(i.properties.size(), 1u);
    EXPECT_EQ(i.properties[0].name, "Count");
    EXPECT_EQ(KeyText(i.path, "InstanceID").substr(0, 5), "elem-");  // the path keeps its keys
  }
  // An empty list asks for no properties at all, unlike std::nullopt, which asks for all of them.
  const auto none = host.GetInstance(root, Path("QVU_TestElement", "InstanceID", "elem-1"),
                                     std::vector<std::string>{});
  EXPECT_TRUE(none.properties.empty());
}

TEST_F(ProviderHostTest, DeepEnumerationFollowsTheResolver) {
  // Without a resolver only the exact class is enumerated.
  EXPECT_EQ(host.EnumerateInstanceNames(root, kNs, "QVU_TestElement").size(), 3u);
  // The resolver names the subclasses of a class. QVU_TestElement gets one, so its enumeration
  // grows from 3 names to 3 + 1 = 4; other classes get none. The check inside runs whenever the
  // host calls the resolver.
  host.SetClassResolver([](const std::string& ns, const std::string& cls) {
    EXPECT_EQ(ns, kNs);
    return cls == "QVU_TestElement" ? std::vector<std::string>{"QVU_TestSubElement"}
                                    : std::vector<std::string>{};
  });
  const auto names = host.EnumerateInstanceNames(root, kNs, "QVU_TestElement");
  EXPECT_EQ(Ids(names), (std::vector<std::string>{"elem-1", "elem-2", "elem-3", "sub-1"}));
  // Asking for the subclass gives its own single instance and none of the parent's three.
  const auto subs = host.EnumerateInstances(root, kNs, "QVU_TestSubElement", std::nullopt);
  ASSERT_EQ(subs.size(), 1u);
  EXPECT_EQ(subs[0].className, "QVU_TestSubElement");
  EXPECT_EQ(Prop(subs[0], "Extra").elements.at(0).str, "sub");
}

TEST_F(ProviderHostTest, ErrorCodesOfUnservedClassesAndMissingInstances) {
  // Each call runs later, in the loop below, and must end in exactly the given code. The lambdas
  // use the fixture's host and root, and the label is printed when a case fails.
  const struct {
    const char* what;
    std::function<void()> call;
    int code;
  } cases[] = {
      {"enumerate unknown class",
       [&] { host.EnumerateInstanceNames(root, kNs, "QVU_Nope"); }, cim::kErrInvalidClass},
      {"get unknown class",
       [&] { host.GetInstance(root, Path("QVU_Nope", "Id", "x"), std::nullopt); },
       cim::kErrInvalidClass},
      {"get missing instance",
       [&] { host.GetInstance(root, Path("QVU_TestElement", "InstanceID", "x"), std::nullopt); },
       cim::kErrNotFound},
      {"delete missing instance",
       [&] { host.DeleteInstance(root, Path("QVU_TestElement", "InstanceID", "x")); },
       cim::kErrNotFound},
      {"create on a class that refuses it",
       [&] {
         cim::Instance i;
         // The instance has a class name and no properties, so the refusal does not hang on any
         // property value.
         i.className = "QVU_TestService";
         host.CreateInstance(root, kNs, i);
       },
       cim::kErrNotSupported},
      {"method on a class without a method provider",
       [&] {
         std::vector<cim::ParamValue> out;
         host.InvokeMethod(root, Path("QVU_TestElement", "InstanceID", "elem-1"), "Echo", {},
                           out);
       },
       cim::kErrNotSupported},
      {"unknown method",
       [&] {
         std::vector<cim::ParamValue> out;
         // This class does have a method provider, so an unknown method gives its own code,
         // distinct from the one for a class without methods in the case above.
         host.InvokeMethod(root, Path("QVU_TestService", "Name", "svc"), "Nope", {}, out);
       },
       cim::kErrMethodNotAvailable},
      {"query in another language",
       [&] { host.ExecQuery(root, kNs, "CQL", "SELECT * FROM QVU_TestElement"); },
       cim::kErrQueryLanguageNotSupported},
      {"invalid query",
       [&] { host.ExecQuery(root, kNs, "WQL", "SELECT * FROM"); }, cim::kErrInvalidQuery},
      {"query on unknown class",
       [&] { host.ExecQuery(root, kNs, "WQL", "SELECT * FROM QVU_Nope"); },
       cim::kErrInvalidClass},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorCode(c.call), c.code) << c.what;

  try {
    // That this call throws is already covered by the table; here only the message text matters.
    host.GetInstance(root, Path("QVU_TestElement", "InstanceID", "x"), std::nullopt);
  } catch (const cim::Error& e) {
    EXPECT_STREQ(e.what(), "no such element");  // the provider's message is kept
  }
}

TEST_F(ProviderHostTest, CreateModifyDeleteRoundTrip) {
  cim::Instance inst;
  inst.className = "QVU_TestElement";
  inst.properties.push_back({"InstanceID", cim::Value::FromString("new-1"), "", false});
  inst.properties.push_back({"ElementName", cim::Value::FromString("Fresh"), "", false});
  inst.properties.push_back({"Count", cim::Value::FromUnsigned(cim::Type::Uint32, 42), "", false});
  // FromString makes a string value, so the type has to be changed in two places: on the value and
  // on its one element.
  cim::Value created = cim::Value::FromString("20250101000000.000000+000");
  created.type = created.elements[0].type = cim::Type::DateTime;
  inst.properties.push_back({"Created", created, "", false});
  // Starts as a null array of Uint16 and becomes a real value once isNull is cleared and elements
  // are added. Each scalar carries its own type, which must agree with that of the array.
  cim::Value levels = cim::Value::Null(cim::Type::Uint16, true);
  levels.isNull = false;
  for (uint64_t v : {1, 2}) {
    cim::Scalar s;
    s.type = cim::Type::Uint16;
    s.u = v;
    levels.elements.push_back(s);
  }
  inst.properties.push_back({"Levels", levels, "", false});

  // No path is set on the instance. The namespace comes from the argument and the key from the
  // InstanceID property, and the returned path is used for the calls that follow.
  const cim::ObjectPath path = host.CreateInstance(root, kNs, inst);
  EXPECT_EQ(path.className, "QVU_TestElement");
  EXPECT_EQ(path.nameSpace, kNs);
  EXPECT_EQ(KeyText(path, "InstanceID"), "new-1");
  // The same instance again has the same InstanceID, so the second create is refused.
  EXPECT_EQ(ErrorCode([&] { host.CreateInstance(root, kNs, inst); }), cim::kErrAlreadyExists);

  cim::Instance got = host.GetInstance(root, path, std::nullopt);
  EXPECT_EQ(Prop(got, "Count").elements.at(0).u, 42u);
  EXPECT_EQ(Prop(got, "Created").elements.at(0).str, "20250101000000.000000+000");
  EXPECT_EQ(Prop(got, "Levels").elements.size(), 2u);

  // Only listed properties change.
  cim::Instance change;
  change.className = "QVU_TestElement";
  change.properties.push_back({"ElementName", cim::Value::FromString("Renamed"), "", false});
  change.properties.push_back({"Count", cim::Value::FromUnsigned(cim::Type::Uint32, 7), "", false});
  // The change holds both a new name and Count = 7, but the list names only ElementName, so Count
  // must still read 42 afterwards.
  host.ModifyInstance(root, path, change, std::vector<std::string>{"ElementName"});
  got = host.GetInstance(root, path, std::nullopt);
  EXPECT_EQ(Prop(got, "ElementName").elements.at(0).str, "Renamed");
  EXPECT_EQ(Prop(got, "Count").elements.at(0).u, 42u);
  // An explicit null is a value to store: it clears ElementName, whereas leaving a property out of
  // the list keeps the old one.
  change.properties[0].value = cim::Value::Null(cim::Type::String);
  // Without a list every property in the change applies, so this time Count does go from 42 to 7.
  host.ModifyInstance(root, path, change, std::nullopt);
  got = host.GetInstance(root, path, std::nullopt);
  EXPECT_TRUE(Prop(got, "ElementName").isNull);
  EXPECT_EQ(Prop(got, "Count").elements.at(0).u, 7u);

  host.DeleteInstance(root, path);
  EXPECT_EQ(ErrorCode([&] { host.GetInstance(root, path, std::nullopt); }), cim::kErrNotFound);
}

TEST_F(ProviderHostTest, ValuesTheTargetTypeCannotHoldAreInvalidParameters) {
  const struct {
    cim::Value value;
  } cases[] = {
      {cim::Value::FromUnsigned(cim::Type::Uint8, 256)},
      {cim::Value::FromSigned(cim::Type::Sint8, -129)},
      {[] {
         // The value claims to be a date while its text is not one, so only parsing the text can
         // reveal the error.
         cim::Value v = cim::Value::FromString("not a date");
         v.type = v.elements[0].type = cim::Type::DateTime;
         return v;
       }()},
  };
  for (const auto& c : cases) {
    cim::Instance inst;
    inst.className = "QVU_TestElement";
    inst.properties.push_back({"InstanceID", cim::Value::FromString("bad"), "", false});
    inst.properties.push_back({"Small", c.value, "", false});
    EXPECT_EQ(ErrorCode([&] { host.CreateInstance(root, kNs, inst); }),
              cim::kErrInvalidParameter);
  }
  // The refused creates must leave nothing behind, so no instance with the key "bad" can be found.
  EXPECT_EQ(ErrorCode([&] {
              host.GetInstance(root, Path("QVU_TestElement", "InstanceID", "bad"), std::nullopt);
            }),
            cim::kErrNotFound);
}

TEST_F(ProviderHostTest, ExecQueryFiltersOrDelegates) {
  // Elements leave queries to the host, which filters and projects.
  auto found = host.ExecQuery(root, kNs, "WQL",
                              "SELECT ElementName FROM QVU_TestElement WHERE Count >= 2");
  // The filter reads Count although only ElementName is selected, so filtering has to see the full
  // instance before the properties are cut down. The ids still work because the path keeps its
  // key.
  EXPECT_EQ(Ids(found), (std::vector<std::string>{"elem-2", "elem-3"}));
  for (const auto& i : found) {
    ASSERT_EQ(i.properties.size(), 1u);
    EXPECT_EQ(i.properties[0].name, "ElementName");
  }
  found = host.ExecQuery(root, kNs, "WQL",
                         "SELECT * FROM QVU_TestElement WHERE Enabled = TRUE AND NOT Count = 3");
  // elem-2 drops out because its Enabled is false, and elem-3 fails the condition as well, which
  // leaves elem-1.
  EXPECT_EQ(Ids(found), (std::vector<std::string>{"elem-1"}));
  EXPECT_GT(found.at(0).properties.size(), 5u);

  // The service answers queries itself; its answer carries a mark.
  found = host.ExecQuery(root, kNs, "WQL", "SELECT * FROM QVU_TestService WHERE Name = 'svc'");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(Prop(found[0], "AnsweredBy").elements.at(0).str, "provider");
  // A query that matches nothing gives an empty result, not an error.
  EXPECT_TRUE(
      host.ExecQuery(root, kNs, "WQL", "SELECT * FROM QVU_TestService WHERE Name = 'x'").empty());
}

TEST_F(ProviderHostTest, AssociationTraversal) {
  const cim::ObjectPath e1 = Path("QVU_TestElement", "InstanceID", "elem-1");
  const cim::ObjectPath e2 = Path("QVU_TestElement", "InstanceID", "elem-2");
  const struct {
    const char* what;
    cim::ObjectPath source;
    // The role is the end of the association the source object must hold, and the result role is
    // the end of the object found. elem-1 is the Antecedent of links to elem-2 and elem-3, so seen
    // from elem-2 the result role Antecedent leads back to elem-1.
    std::string assocClass, resultClass, role, resultRole;
    std::vector<std::string> expected;
  } cases[] = {
      {"all providers", e1, "", "", "", "", {"elem-2", "elem-3"}},
      {"named association", e1, "QVU_TestAssoc", "", "", "", {"elem-2", "elem-3"}},
      {"unserved association", e1, "QVU_Other", "", "", "", {}},
      {"role matches", e1, "", "", "Antecedent", "", {"elem-2", "elem-3"}},
      {"role does not match", e1, "", "", "Dependent", "", {}},
      {"from the other end", e2, "", "", "", "Antecedent", {"elem-1"}},
      {"result class", e2, "", "QVU_TestElement", "", "", {"elem-1"}},
      {"other result class", e2, "", "QVU_TestService", "", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Names and full instances are asked for with the same filters and must agree. An association
    // class that is not served gives an empty list, unlike enumeration, which reports an invalid
    // class.
    EXPECT_EQ(Ids(host.AssociatorNames(root, c.source, c.assocClass, c.resultClass, c.role,
                                       c.resultRole)),
              c.expected);
    const auto insts = host.Associators(root, c.source, c.assocClass, c.resultClass, c.role,
                                        c.resultRole, std::nullopt);
    EXPECT_EQ(Ids(insts), c.expected);
  }

  // elem-1 has two links, so two association instances come back, where the calls above gave the
  // elements at the far ends.
  const auto refs = host.References(root, e1, "", "", std::nullopt);
  ASSERT_EQ(refs.size(), 2u);
  const cim::Value& dependent = Prop(refs[0], "Dependent");
  EXPECT_EQ(dependent.type, cim::Type::Reference);
  // The referenced path is held through a pointer, so it is checked before the next line follows
  // it.
  ASSERT_TRUE(dependent.elements.at(0).ref);
  EXPECT_EQ(dependent.elements[0].ref->className, "QVU_TestElement");
  const auto refNames = host.ReferenceNames(root, e2, "QVU_TestAssoc", "Dependent");
  ASSERT_EQ(refNames.size(), 1u);
  EXPECT_EQ(refNames[0].className, "QVU_TestAssoc");
  const cim::KeyBinding* antecedent = refNames[0].FindKey("Antecedent");
  ASSERT_NE(antecedent, nullptr);
  // The keys of an association are themselves object paths, so the id sits one level down:
  // association path, key Antecedent, then the InstanceID of the path it holds.
  EXPECT_EQ(KeyText(*antecedent->value.elements.at(0).ref, "InstanceID"), "elem-1");
  EXPECT_TRUE(host.ReferenceNames(root, e2, "", "Antecedent").empty());

  // A reference key in a path given to the provider reaches it intact.
  const cim::Instance link = host.GetInstance(root, refNames[0], std::nullopt);
  EXPECT_EQ(KeyText(*Prop(link, "Dependent").elements.at(0).ref, "InstanceID"), "elem-2");
}

TEST_F(ProviderHostTest, MethodsTakeAndGiveParameters) {
  const cim::ObjectPath svc = Path("QVU_TestService", "Name", "svc");
  std::vector<cim::ParamValue> out;
  cim::Value ret = host.InvokeMethod(
      root, svc, "Echo",
      {{"In", cim::Value::FromString("hello"), true},
       {"Number", cim::Value::FromUnsigned(cim::Type::Uint16, 21), true}},
      out);
  EXPECT_EQ(ret.type, cim::Type::Uint32);
  // Echo returns Number, 21, and gives it back doubled, 42, as an output. The outputs are read by
  // position, so their order is checked too.
  EXPECT_EQ(ret.elements.at(0).u, 21u);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].name, "Out");
  EXPECT_EQ(out[0].value.type, cim::Type::String);
  EXPECT_EQ(out[0].value.elements.at(0).str, "hello");
  EXPECT_EQ(out[1].name, "Doubled");
  EXPECT_EQ(out[1].value.elements.at(0).u, 42u);

  // A parameter of the wrong type is the provider's invalid parameter.
  EXPECT_EQ(ErrorCode([&] {
              // The text "21" is not turned into a number on the way; a string stays a string and
              // the provider refuses it.
              host.InvokeMethod(root, svc, "Echo",
                                {{"In", cim::Value::FromString("x"), true},
                                 {"Number", cim::Value::FromString("21"), true}},
                                out);
            }),
            cim::kErrInvalidParameter);

  // The "Job" reference and an embedded instance come back as such; a null output stays null.
  ret = host.InvokeMethod(root, svc, "StartJob", {}, out);
  EXPECT_EQ(ret.elements.at(0).u, 4096u);
  // The vector was already used by the calls above, so exactly three entries also shows that a
  // call replaces old outputs and does not add to them.
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].name, "Job");
  EXPECT_EQ(out[0].value.type, cim::Type::Reference);
  EXPECT_EQ(out[0].value.elements.at(0).ref->nameSpace, kNs);
  EXPECT_EQ(KeyText(*out[0].value.elements.at(0).ref, "InstanceID"), "elem-1");
  EXPECT_EQ(out[1].value.type, cim::Type::Instance);
  // This refers into out and must not be used after out is passed to another call.
  const cim::Instance& detail = *out[1].value.elements.at(0).inst;
  EXPECT_EQ(detail.className, "QVU_TestElement");
  // Count is Uint16 here but Uint32 in the enumerated elements, so the type has to be taken from
  // the value in hand, not assumed from the property's name.
  EXPECT_EQ(Prop(detail, "Count").type, cim::Type::Uint16);
  // A null array keeps its array flag, so it can still be told from a null single value.
  EXPECT_TRUE(Prop(detail, "Levels").isNull);
  EXPECT_TRUE(Prop(detail, "Levels").isArray);
  // A null output still takes its place in the list as the third entry.
  EXPECT_TRUE(out[2].value.isNull);
}

TEST_F(ProviderHostTest, PrincipalReachesTheProvider) {
  const cim::ObjectPath svc = Path("QVU_TestService", "Name", "svc");
  // Only the exact text "root" is let in: "Root" differs in case and is denied, as is a caller
  // with no name.
  const struct {
    std::string principal;
    int code;
  } cases[] = {{"root", cim::kOk}, {"alice", cim::kErrAccessDenied}, {"", cim::kErrAccessDenied},
               {"Root", cim::kErrAccessDenied}};
  for (const auto& c : cases) {
    std::vector<cim::ParamValue> out;
    EXPECT_EQ(ErrorCode([&] { host.InvokeMethod(As(c.principal), svc, "Secret", {}, out); }),
              c.code)
        << c.principal;
    if (c.code == cim::kOk) {
      ASSERT_EQ(out.size(), 1u);
      // The method hands the principal back, which shows that the name itself reached the provider
      // and not just a yes or no.
      EXPECT_EQ(out[0].value.elements.at(0).str, "root");
    }
  }
}

TEST(ProviderHostLifecycle, MIsAreMadeLazilyAndCleanedUpOnce) {
  const Counts start = ProviderCounts();
  {
    cmpihost::ProviderHost host;
    host.Load(kLibrary);
    EXPECT_EQ(ProviderCounts().factories, start.factories);  // loading creates no MI
    cim::Context ctx{"root"};
    host.EnumerateInstanceNames(ctx, kNs, "QVU_TestElement");
    host.EnumerateInstanceNames(ctx, kNs, "QVU_TestElement");
    // Two enumerations raise the count by one: the first makes the instance MI and the second uses
    // it again.
    EXPECT_EQ(ProviderCounts().factories, start.factories + 1);
    std::vector<cim::ParamValue> out;
    host.InvokeMethod(ctx, Path("QVU_TestService", "Name", "svc"), "Secret", {}, out);
    EXPECT_EQ(ProviderCounts().factories, start.factories + 2);  // the method MI only
    host.AssociatorNames(ctx, Path("QVU_TestElement", "InstanceID", "elem-1"), "", "", "", "");
    // The association MI is the third, made only when the first traversal needs it.
    EXPECT_EQ(ProviderCounts().factories, start.factories + 3);
    // No MI is cleaned up between calls; all three live until the host shuts down.
    EXPECT_EQ(ProviderCounts().cleanups, start.cleanups);
    host.Shutdown();
    EXPECT_EQ(ProviderCounts().cleanups, start.cleanups + 3);
    host.Shutdown();  // a second shutdown (and the destructor) cleans nothing again
    // After shutdown a call fails and does not bring the MIs back to life.
    EXPECT_EQ(ErrorCode([&] { host.EnumerateInstanceNames(ctx, kNs, "QVU_TestElement"); }),
              cim::kErrFailed);
  }
  // Read after the host's destructor has run, so a repeated cleanup there would show up as a
  // higher count.
  EXPECT_EQ(ProviderCounts().cleanups, start.cleanups + 3);
}

TEST(ProviderHostLifecycle, ConcurrentCallsShareOneMIAndState) {
  const Counts start = ProviderCounts();
  {
    cmpihost::ProviderHost host;
    host.Load(kLibrary);
    constexpr int kThreads = 8;
    // A starting gate: each thread adds one and then spins until all 8 have arrived, so the first
    // calls, which create the MIs, are likely to overlap.
    std::atomic<int> ready{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      // The loop variable t is captured by value because it changes while the threads run. The
      // rest is shared by reference and outlives the threads, since they are joined in this scope.
      threads.emplace_back([&, t] {
        cim::Context ctx{t % 2 ? "root" : "user"};
        ++ready;
        while (ready < kThreads) std::this_thread::yield();
        // An exception that leaves a thread function ends the whole process, so it is caught here
        // and counted. It also stops this thread's remaining rounds.
        try {
          for (int i = 0; i < 50; ++i) {
            // Other threads create and delete elements at the same time, so more than 3 is normal;
            // fewer would mean that one of the standing elements was missed.
            if (host.EnumerateInstanceNames(ctx, kNs, "QVU_TestElement").size() < 3) ++failures;
            // The id joins thread and round, such as "t3-17", so no two creates collide and an
            // "already exists" error cannot come from the test itself.
            const std::string id = "t" + std::to_string(t) + "-" + std::to_string(i);
            cim::Instance inst;
            inst.className = "QVU_TestElement";
            inst.properties.push_back({"InstanceID", cim::Value::FromString(id), "", false});
            const cim::ObjectPath p = host.CreateInstance(ctx, kNs, inst);
            host.GetInstance(ctx, p, std::nullopt);
            host.DeleteInstance(ctx, p);
            std::vector<cim::ParamValue> out;
            host.InvokeMethod(ctx, Path("QVU_TestService", "Name", "svc"), "Echo",
                              {{"In", cim::Value::FromString(id), true},
                               {"Number", cim::Value::FromUnsigned(cim::Type::Uint16, 1), true}},
                              out);
            // The echoed text must be this thread's own id; another one would mean that concurrent
            // calls had mixed up their parameters.
            if (out.at(0).value.elements.at(0).str != id) ++failures;
          }
        } catch (const std::exception&) {
          ++failures;
        }
      });
    }
    // Joining comes before the checks so that the counts are final, and before the host goes out
    // of scope while threads could still call it.
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(ProviderCounts().factories, start.factories + 2);  // one instance MI, one method MI
    // All 8 * 50 = 400 created elements have been deleted again, which leaves the three from the
    // start.
    EXPECT_EQ(host.EnumerateInstanceNames(cim::Context{"root"}, kNs, "QVU_TestElement").size(),
              3u);
  }
  // Shutdown is never called here, so these two cleanups come from the host's destructor.
  EXPECT_EQ(ProviderCounts().cleanups, start.cleanups + 2);
}

}  // namespace
