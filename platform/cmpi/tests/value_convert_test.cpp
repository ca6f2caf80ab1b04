// Values cross between the CIM model and the provider interface unchanged, for every type.
#include "platform/cmpi/host/value_convert.h"

#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/cmpi/broker/cmpi_broker.h"
#include "platform/cmpi/host/elf_symbols.h"

namespace {

cim::Scalar S(cim::Type t) {
  cim::Scalar s;
  s.type = t;
  return s;
}

// Stamps the type t on every element, so the helpers below can use one wide type each: Of(Uint8,
// {U(255)}) yields a uint8 scalar although U makes a uint64. An empty list with array set is an
// empty array, which is not the same as null.
cim::Value Of(cim::Type t, std::vector<cim::Scalar> elements, bool array = false) {
  cim::Value v = cim::Value::Null(t, array);
  v.isNull = false;
  for (auto& e : elements) e.type = t;
  v.elements = std::move(elements);
  return v;
}

cim::Scalar U(uint64_t u) { cim::Scalar s = S(cim::Type::Uint64); s.u = u; return s; }
cim::Scalar I(int64_t i) { cim::Scalar s = S(cim::Type::Sint64); s.s = i; return s; }
cim::Scalar R(double r) { cim::Scalar s = S(cim::Type::Real64); s.r = r; return s; }
cim::Scalar B(bool b) { cim::Scalar s = S(cim::Type::Boolean); s.b = b; return s; }
cim::Scalar T(std::string t) { cim::Scalar s = S(cim::Type::String); s.str = std::move(t); return s; }

// One string key and one numeric key. The quote inside the string would expose a conversion that
// goes through the textual form of a path without escaping it.
cim::ObjectPath SamplePath() {
  cim::ObjectPath p;
  p.nameSpace = "root/qvu";
  p.className = "QVU_A";
  p.keys.push_back({"Id", cim::Value::FromString("a\"1")});
  p.keys.push_back({"N", cim::Value::FromUnsigned(cim::Type::Uint16, 9)});
  return p;
}

cim::Scalar Ref() {
  cim::Scalar s = S(cim::Type::Reference);
  s.ref = std::make_shared<cim::ObjectPath>(SamplePath());
  return s;
}

cim::Scalar Embedded() {
  cim::Scalar s = S(cim::Type::Instance);
  auto inst = std::make_shared<cim::Instance>();
  inst->className = "QVU_A";
  inst->path = SamplePath();
  inst->properties.push_back({"Id", cim::Value::FromString("a\"1"), "", false});
  // A reference inside the embedded instance makes the conversion go through three levels:
  // instance, property, path.
  inst->properties.push_back({"Nested", Of(cim::Type::Reference, {Ref()}), "", false});
  s.inst = inst;
  return s;
}

// Declared ahead because the two comparisons call each other: a value may hold a path, and a
// path's keys are values.
void ExpectSame(const cim::Value& a, const cim::Value& b);

void ExpectSamePath(const cim::ObjectPath& a, const cim::ObjectPath& b) {
  EXPECT_EQ(a.nameSpace, b.nameSpace);
  EXPECT_EQ(a.className, b.className);
  // ASSERT stops this function when the sizes differ, which keeps the loop from indexing past the
  // shorter list. Keys are compared in order, so the conversion must preserve it.
  ASSERT_EQ(a.keys.size(), b.keys.size());
  for (size_t i = 0; i < a.keys.size(); ++i) {
    EXPECT_EQ(a.keys[i].name, b.keys[i].name);
    ExpectSame(a.keys[i].value, b.keys[i].value);
  }
}

void ExpectSame(const cim::Value& a, const cim::Value& b) {
  EXPECT_EQ(a.type, b.type);
  EXPECT_EQ(a.isNull, b.isNull);
  EXPECT_EQ(a.isArray, b.isArray);
  ASSERT_EQ(a.elements.size(), b.elements.size());
  for (size_t i = 0; i < a.elements.size(); ++i) {
    const cim::Scalar& x = a.elements[i];
    const cim::Scalar& y = b.elements[i];
    // Every field is compared whatever the type, so a value left in a field that the type does not
    // use counts as a difference too.
    EXPECT_EQ(x.type, y.type);
    EXPECT_EQ(x.b, y.b);
    EXPECT_EQ(x.u, y.u);
    EXPECT_EQ(x.s, y.s);
    EXPECT_EQ(x.r, y.r);
    EXPECT_EQ(x.str, y.str);
    // Both pointers must be set or both empty; this has to hold before either is dereferenced.
    ASSERT_EQ(!x.ref, !y.ref);
    if (x.ref) ExpectSamePath(*x.ref, *y.ref);
    ASSERT_EQ(!x.inst, !y.inst);
    if (x.inst) {
      EXPECT_EQ(x.inst->className, y.inst->className);
      ExpectSamePath(x.inst->path, y.inst->path);
      ASSERT_EQ(x.inst->properties.size(), y.inst->properties.size());
      for (size_t k = 0; k < x.inst->properties.size(); ++k)
        ExpectSame(x.inst->properties[k].value, y.inst->properties[k].value);
    }
  }
}

TEST(ValueConvert, RoundTripsEveryType) {
  const cim::Type dt = cim::Type::DateTime;
  // Both datetime forms are covered: a point in time with a negative UTC offset, and an interval,
  // which has a colon in place of the sign.
  cim::Scalar when = S(dt), span = S(dt);
  when.str = "20240102030405.123456-300";
  span.str = "00000001020304.000005:000";
  // Integers sit at the limits of their types, where a wrong width or sign would show. The real32
  // values, such as 1.5, are exact in a float, so plain equality works. Nulls must keep their
  // declared type, and arrays must map to the array form of the CMPI type.
  const struct {
    const char* what;
    cim::Value value;
    CMPIType cmpiType;
  } cases[] = {
      {"boolean", Of(cim::Type::Boolean, {B(true)}), CMPI_boolean},
      {"uint8", Of(cim::Type::Uint8, {U(255)}), CMPI_uint8},
      {"uint16", Of(cim::Type::Uint16, {U(65535)}), CMPI_uint16},
      {"uint32", Of(cim::Type::Uint32, {U(4294967295u)}), CMPI_uint32},
      {"uint64", Of(cim::Type::Uint64, {U(~0ull)}), CMPI_uint64},
      {"sint8", Of(cim::Type::Sint8, {I(-128)}), CMPI_sint8},
      {"sint16", Of(cim::Type::Sint16, {I(-32768)}), CMPI_sint16},
      {"sint32", Of(cim::Type::Sint32, {I(-2147483647 - 1)}), CMPI_sint32},
      {"sint64", Of(cim::Type::Sint64, {I(INT64_MIN)}), CMPI_sint64},
      {"real32", Of(cim::Type::Real32, {R(1.5)}), CMPI_real32},
      {"real64", Of(cim::Type::Real64, {R(-2.25e300)}), CMPI_real64},
      {"char16", Of(cim::Type::Char16, {U(0x263A)}), CMPI_char16},
      {"string", Of(cim::Type::String, {T("h\xc3\xa9llo")}), CMPI_string},
      {"empty string", Of(cim::Type::String, {T("")}), CMPI_string},
      {"datetime", Of(dt, {when}), CMPI_dateTime},
      {"interval", Of(dt, {span}), CMPI_dateTime},
      {"reference", Of(cim::Type::Reference, {Ref()}), CMPI_ref},
      {"embedded instance", Of(cim::Type::Instance, {Embedded()}), CMPI_instance},
      {"null uint32", cim::Value::Null(cim::Type::Uint32), CMPI_uint32},
      {"null reference", cim::Value::Null(cim::Type::Reference), CMPI_ref},
      {"uint8 array", Of(cim::Type::Uint8, {U(0), U(1), U(255)}, true), CMPI_uint8A},
      {"empty array", Of(cim::Type::Uint32, {}, true), CMPI_uint32A},
      {"string array", Of(cim::Type::String, {T("a"), T("")}, true), CMPI_stringA},
      {"real32 array", Of(cim::Type::Real32, {R(0.5), R(-4)}, true), CMPI_real32A},
      {"reference array", Of(cim::Type::Reference, {Ref(), Ref()}, true), CMPI_refA},
      {"instance array", Of(cim::Type::Instance, {Embedded()}, true), CMPI_instanceA},
      {"datetime array", Of(dt, {when, span}, true), CMPI_dateTimeA},
      {"null array", cim::Value::Null(cim::Type::String, true), CMPI_stringA},
  };
  // The scope covers the whole loop, so it is still open when each result is read back and
  // compared.
  cmpibroker::CallScope scope;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Kept in a named variable because v.pointer() is handed to setProperty further down.
    const cmpihost::CmpiValue v = cmpihost::ToCmpi(c.value);
    EXPECT_EQ(v.type, c.cmpiType);
    EXPECT_EQ(v.isNull, c.value.isNull);
    // Through an instance property, as providers see values.
    CMPIObjectPath* op = cmpihost::ToCmpiPath(SamplePath(), "");
    CMPIInstance* inst = cmpibroker::Broker()->eft->newInstance(cmpibroker::Broker(), op, nullptr);
    ASSERT_NE(inst, nullptr);
    // An ASSERT here ends the whole test, so the cases after a failing one do not run;
    // SCOPED_TRACE names the case.
    ASSERT_EQ(inst->ft->setProperty(inst, "P", v.pointer(), v.type).rc, CMPI_RC_OK);
    const CMPIData d = inst->ft->getProperty(inst, "P", nullptr);
    ExpectSame(cmpihost::ToCim(d), c.value);
  }
}

// Covers forms a provider may hand over but ToCmpi is not expected to choose above: a plain char
// pointer, which must arrive as a CIM string, and a null with no type, where only the nullness is
// checked.
TEST(ValueConvert, ChosenCmpiFormsReadBackAsText) {
  cmpibroker::CallScope scope;
  CMPIData chars{CMPI_chars, CMPI_goodValue, {}};
  // The cast is needed because the union member is a non-const char pointer.
  chars.value.chars = const_cast<char*>("abc");
  const cim::Value v = cmpihost::ToCim(chars);
  EXPECT_EQ(v.type, cim::Type::String);
  EXPECT_EQ(v.elements.at(0).str, "abc");
  CMPIData nothing{CMPI_null, CMPI_nullValue, {}};
  EXPECT_TRUE(cmpihost::ToCim(nothing).isNull);
}

TEST(ElfSymbols, FindsFactoriesAndSurvivesDamagedImages) {
  std::ifstream in(std::string(QVU_BINARY_DIR) + "/lib/libQvuTestProvider.so", std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const std::string image = bytes.str();
  // A library that could not be opened leaves the string empty, so the test stops here instead of
  // parsing nothing.
  ASSERT_GT(image.size(), 1000u);
  const auto names = cmpihost::ExportedFunctions(image);
  ASSERT_TRUE(names);
  // Reading from a file and parsing bytes already in memory must give the same list.
  EXPECT_EQ(cmpihost::ExportedFunctionsOfFile(std::string(QVU_BINARY_DIR) + "/lib/libQvuTestProvider.so"), names);
  EXPECT_NE(std::find(names->begin(), names->end(), "QVU_TestAssocProvider_Create_AssociationMI"),
            names->end());
  EXPECT_EQ(std::find(names->begin(), names->end(), "dlopen"), names->end());  // not defined here

  EXPECT_FALSE(cmpihost::ExportedFunctions(""));
  // The literal is split because E is a hex digit: written in one piece, the escape would swallow
  // it. The result is the four magic bytes with no header behind them.
  EXPECT_FALSE(cmpihost::ExportedFunctions("\x7f" "ELF"));
  EXPECT_FALSE(cmpihost::ExportedFunctions(std::string(4096, 'x')));
  // Every truncation either fails or lists only real names: never reads past the end.
  for (size_t cut = 0; cut < image.size(); cut += image.size() / 97 + 1) {
    // The step gives about 97 cuts whatever the file size, and the added 1 keeps it above zero. An
    // image of 97000 bytes is cut every 1001 bytes, from 0 to 96096.
    const auto part = cmpihost::ExportedFunctions(std::string_view(image).substr(0, cut));
    if (part) {
      EXPECT_LE(part->size(), names->size());
    }
  }
  // Damaged headers and section tables: each byte in turn set to 0xff.
  Elf64_Ehdr eh;
  // Copied out because the string's bytes need not be aligned for the struct. It is read from the
  // intact image, so the section table position used below is the real one.
  memcpy(&eh, image.data(), sizeof eh);
  std::vector<size_t> offsets;
  for (size_t i = 0; i < sizeof eh; ++i) offsets.push_back(i);
  // Adds the section table's bytes to those of the header. With 30 sections of 64 bytes that is
  // 1920 more offsets. The check against the image size keeps every offset inside the string.
  for (size_t i = eh.e_shoff; i < image.size() && i < eh.e_shoff + eh.e_shnum * sizeof(Elf64_Shdr);
       ++i)
    offsets.push_back(i);
  // One copy, damaged and mended in place: a copy per byte costs more than the scans together.
  std::string damaged = image;
  for (size_t at : offsets) {
    const char was = damaged[at];
    damaged[at] = '\xff';
    // The result does not matter, as some damage leaves the names readable; the call only has to
    // return without crashing.
    cmpihost::ExportedFunctions(damaged);
    // Mended before the next round, so each scan sees exactly one damaged byte.
    damaged[at] = was;
  }
  EXPECT_FALSE(cmpihost::ExportedFunctionsOfFile("/nonexistent/lib.so"));
  EXPECT_FALSE(cmpihost::ExportedFunctionsOfFile(QVU_BINARY_DIR));  // a directory maps nothing
}

}  // namespace
