/*
 * Builds ready-made CIM values in memory for codec tests. Scalar and Array turn literal text into
 * typed values through cimxml::ScalarFromText, so the samples hold only if that parser accepts
 * each literal. RichInstance combines them with ElementPath and a small inner instance into one
 * object that carries all the cases at once.
 */
#pragma once
// Values that exercise every corner of the codec: each type, arrays, references, an embedded
// instance, and text that needs escaping.
#include "platform/cimxml/cim_message.h"
#include "platform/cimxml/cim_value_text.h"

namespace cimxml_test {

inline cim::Value Scalar(cim::Type t, const char* text) {
  cim::Value v = cim::Value::Null(t);
  v.isNull = false;
  v.elements.push_back(cimxml::ScalarFromText(t, text));
  return v;
}

inline cim::Value Array(cim::Type t, std::initializer_list<const char*> texts) {
  cim::Value v = cim::Value::Null(t, true);
  // Cleared before the loop, so an empty list gives an array that is present but has no elements.
  // NoItems below relies on this to differ from the null Missing.
  v.isNull = false;
  for (const char* s : texts) v.elements.push_back(cimxml::ScalarFromText(t, s));
  return v;
}

inline cim::ObjectPath ElementPath(const char* id) {
  cim::ObjectPath p;
  p.nameSpace = "root/zezudevar";
  p.className = "QVU_TestElement";
  p.keys.push_back({"InstanceID", cim::Value::FromString(id)});
  return p;
}

inline cim::Instance RichInstance() {
  cim::Instance inner;
  inner.className = "QVU_Inner";
  inner.properties.push_back({"Note", cim::Value::FromString("a <b> & \"c\""), "", false});

  cim::Instance i;
  i.className = "QVU_TestElement";
  auto add = [&](const char* name, cim::Value v) { i.properties.push_back({name, std::move(v), "", false}); };
  add("InstanceID", cim::Value::FromString("id-1"));
  add("Flag", Scalar(cim::Type::Boolean, "TRUE"));
  add("Small", Scalar(cim::Type::Uint8, "200"));
  add("Neg", Scalar(cim::Type::Sint8, "-5"));
  add("Port", Scalar(cim::Type::Uint16, "65535"));
  add("Delta", Scalar(cim::Type::Sint16, "-300"));
  // 4000000000 is above 2147483647, so a detour through a signed 32-bit integer would change it.
  add("Count", Scalar(cim::Type::Uint32, "4000000000"));
  add("Offset", Scalar(cim::Type::Sint32, "-2000000000"));
  // The largest 64-bit value, 2^64 - 1; a double cannot hold it exactly, so it must stay an
  // integer all the way.
  add("Big", Scalar(cim::Type::Uint64, "18446744073709551615"));
  add("Diff", Scalar(cim::Type::Sint64, "-9223372036854775808"));
  add("Ratio", Scalar(cim::Type::Real32, "0.25"));
  add("Precise", Scalar(cim::Type::Real64, "3.1415926535897931"));
  // Two UTF-8 bytes that form one character, U+00E9.
  add("Letter", Scalar(cim::Type::Char16, "\xC3\xA9"));
  add("When", Scalar(cim::Type::DateTime, "20240131235959.000000+060"));
  // XML readers turn a literal CR LF into LF, so the CR survives only as a character reference.
  // The "&amp;" is plain text here, and its ampersand needs escaping again.
  add("Text", cim::Value::FromString("line1\r\nline2\t<x>&amp;'q'"));
  add("Empty", cim::Value::FromString(""));
  add("Missing", cim::Value::Null(cim::Type::Uint32));
  add("Bytes", Array(cim::Type::Uint8, {"0", "255"}));
  add("Names", Array(cim::Type::String, {"a", "b&c"}));
  add("NoItems", Array(cim::Type::Uint16, {}));
  add("Owner", cim::Value::FromReference(ElementPath("owner \"1\"")));
  add("Embedded", cim::Value::FromInstance(inner));
  return i;
}

}  // namespace cimxml_test
