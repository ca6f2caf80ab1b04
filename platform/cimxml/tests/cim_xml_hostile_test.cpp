/*
 * Feeds broken, oversized, too deeply nested and wrongly typed requests to ReadRequest and checks
 * how each is turned down. Small helpers build the documents from strings, and a table pairs each
 * with its outcome. MalformedMessage is expected where the text cannot be taken as a request at
 * all, and a cim::Error with a code where the call is recognised but its content is wrong; a few
 * rows must pass. After a cim::Error the request must already hold its method name. The last test
 * covers accepted input whose keys and parameters carry no type.
 */
#include <gtest/gtest.h>

#include "platform/cimxml/cim_xml_decode.h"

namespace {

// Wraps `inner` in the envelope of a simple request. The text goes in as it is, without escaping
// or checking, so a caller can make the document as wrong as the case needs.
std::string Call(const std::string& inner) {
  return R"(<?xml version="1.0"?><CIM CIMVERSION="2.0" DTDVERSION="2.0"><MESSAGE ID="9" PROTOCOLVERSION="1.0"><SIMPLEREQ>)" +
         inner + "</SIMPLEREQ></MESSAGE></CIM>";
}

// The namespace root/zezudevar as path elements. The "missing namespace" row is a call that leaves
// it out.
const std::string kNs = R"(<LOCALNAMESPACEPATH><NAMESPACE NAME="root"/><NAMESPACE NAME="zezudevar"/></LOCALNAMESPACEPATH>)";

// Opens `depth` elements and closes them all again. The result is balanced, so a refusal cannot
// come from unclosed tags.
std::string Nested(int depth) {
  std::string s;
  for (int i = 0; i < depth; ++i) s += "<VALUE.ARRAY>";
  for (int i = 0; i < depth; ++i) s += "</VALUE.ARRAY>";
  return s;
}

// Ampersands are escaped as well, so text that is already escaped gains another layer: "&lt;"
// becomes "&amp;lt;". Apostrophes and ">" stay as they are, since the element text built here does
// not need them escaped.
std::string Escape(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    if (c == '<') escaped += "&lt;";
    else if (c == '&') escaped += "&amp;";
    else if (c == '"') escaped += "&quot;";
    else escaped += c;
  }
  return escaped;
}

// An instance as escaped VALUE text, each level holding the previous one embedded.
std::string EmbeddedChain(int levels) {
  // With 0 levels this is just the empty instance, escaped once. Each round escapes the whole
  // previous text again, so the innermost one carries a layer per level; 12 levels still come to
  // only some kilobytes, far below the byte limit of the test, so it is the depth that gets
  // refused.
  std::string inst = R"(<INSTANCE CLASSNAME="C"/>)";
  for (int i = 0; i < levels; ++i)
    inst = R"(<INSTANCE CLASSNAME="C"><PROPERTY NAME="E" TYPE="string" EmbeddedObject="instance"><VALUE>)" +
           Escape(inst) + "</VALUE></PROPERTY></INSTANCE>";
  // One more layer, because the caller puts the result straight into the VALUE of a parameter.
  return Escape(inst);
}

enum class Outcome { Malformed, CimError, Ok };

struct HostileCase {
  const char* what;
  std::string doc;
  Outcome outcome;
  int code;  // for CimError
};

TEST(CimXmlHostile, EveryBadRequestGetsAnErrorNeverACrash) {
  // Each entity level multiplies by ten: `a` is 10 letters and `b` is 100. That is small, so the
  // byte limit is not what turns this document down.
  const std::string billion =
      R"(<?xml version="1.0"?><!DOCTYPE CIM [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">]><CIM>&b;</CIM>)";
  // Some rows work as pairs around a rule: 3 embedded levels pass and 12 do not, "0x4" passes and
  // "4 " does not. The "truncated" row cuts after 120 characters, in the middle of the IMETHODCALL
  // tag. In "parameter given twice" the names are "N" and "n", so names that differ only in case
  // count as the same.
  const HostileCase cases[] = {
      {"empty", "", Outcome::Malformed, 0},
      {"not xml", "hello", Outcome::Malformed, 0},
      {"truncated", Call("<IMETHODCALL NAME=\"GetClass\">" + kNs).substr(0, 120), Outcome::Malformed, 0},
      {"wrong root", "<HTML/>", Outcome::Malformed, 0},
      {"no method name", Call("<IMETHODCALL>" + kNs + "</IMETHODCALL>"), Outcome::Malformed, 0},
      {"multi request", R"(<CIM><MESSAGE ID="1"><MULTIREQ/></MESSAGE></CIM>)", Outcome::Malformed, 0},
      {"entity expansion", billion, Outcome::Malformed, 0},
      {"deep nesting", Call("<IMETHODCALL NAME=\"X\">" + kNs + "<IPARAMVALUE NAME=\"P\">" + Nested(100) +
                            "</IPARAMVALUE></IMETHODCALL>"),
       Outcome::Malformed, 0},
      {"very deep nesting", Call(Nested(5000)), Outcome::Malformed, 0},
      {"missing namespace", Call("<IMETHODCALL NAME=\"GetClass\"></IMETHODCALL>"), Outcome::CimError,
       cim::kErrInvalidParameter},
      {"wrong key type", Call("<METHODCALL NAME=\"M\"><LOCALINSTANCEPATH>" + kNs +
                              R"(<INSTANCENAME CLASSNAME="C"><KEYBINDING NAME="K"><KEYVALUE VALUETYPE="numeric" TYPE="uint8">300</KEYVALUE></KEYBINDING></INSTANCENAME></LOCALINSTANCEPATH></METHODCALL>)"),
       Outcome::CimError, cim::kErrTypeMismatch},
      {"wrong param type", Call("<METHODCALL NAME=\"M\"><LOCALCLASSPATH>" + kNs +
                                R"(<CLASSNAME NAME="C"/></LOCALCLASSPATH><PARAMVALUE NAME="N" PARAMTYPE="uint16"><VALUE>x</VALUE></PARAMVALUE></METHODCALL>)"),
       Outcome::CimError, cim::kErrTypeMismatch},
      {"unknown type name", Call("<METHODCALL NAME=\"M\"><LOCALCLASSPATH>" + kNs +
                                 R"(<CLASSNAME NAME="C"/></LOCALCLASSPATH><PARAMVALUE NAME="N" PARAMTYPE="uint128"><VALUE>1</VALUE></PARAMVALUE></METHODCALL>)"),
       Outcome::CimError, cim::kErrInvalidParameter},
      {"array for scalar", Call("<METHODCALL NAME=\"M\"><LOCALCLASSPATH>" + kNs +
                                R"(<CLASSNAME NAME="C"/></LOCALCLASSPATH><PARAMVALUE NAME="N" PARAMTYPE="uint16"><VALUE.REFERENCE/></PARAMVALUE></METHODCALL>)"),
       Outcome::CimError, cim::kErrTypeMismatch},
      {"empty reference", Call("<METHODCALL NAME=\"M\"><LOCALCLASSPATH>" + kNs +
                               R"(<CLASSNAME NAME="C"/></LOCALCLASSPATH><PARAMVALUE NAME="R" PARAMTYPE="reference"><VALUE.REFERENCE/></PARAMVALUE></METHODCALL>)"),
       Outcome::CimError, cim::kErrInvalidParameter},
      {"embedded garbage", Call("<METHODCALL NAME=\"M\"><LOCALCLASSPATH>" + kNs +
                                R"(<CLASSNAME NAME="C"/></LOCALCLASSPATH><PARAMVALUE NAME="I" PARAMTYPE="string" EmbeddedObject="instance"><VALUE>&lt;INSTANCE</VALUE></PARAMVALUE></METHODCALL>)"),
       Outcome::CimError, cim::kErrInvalidParameter},
      {"embedding within limit", Call("<METHODCALL NAME=\"M\"><LOCALCLASSPATH>" + kNs +
                                      R"(<CLASSNAME NAME="C"/></LOCALCLASSPATH><PARAMVALUE NAME="I" PARAMTYPE="string" EmbeddedObject="instance"><VALUE>)" +
                                      EmbeddedChain(3) +
                                      "</VALUE></PARAMVALUE></METHODCALL>"),
       Outcome::Ok, 0},
      {"embedding too deep", Call("<METHODCALL NAME=\"M\"><LOCALCLASSPATH>" + kNs +
                                  R"(<CLASSNAME NAME="C"/></LOCALCLASSPATH><PARAMVALUE NAME="I" PARAMTYPE="string" EmbeddedObject="instance"><VALUE>)" +
                                  EmbeddedChain(12) +
                                  "</VALUE></PARAMVALUE></METHODCALL>"),
       Outcome::CimError, cim::kErrInvalidParameter},
      // A name given twice has no one value, whichever a reader took: refused before it is read.
      {"parameter given twice", Call("<METHODCALL NAME=\"M\"><LOCALCLASSPATH>" + kNs +
                                     R"(<CLASSNAME NAME="C"/></LOCALCLASSPATH><PARAMVALUE NAME="N"><VALUE>1</VALUE></PARAMVALUE><PARAMVALUE NAME="n"><VALUE>2</VALUE></PARAMVALUE></METHODCALL>)"),
       Outcome::CimError, cim::kErrInvalidParameter},
      {"intrinsic parameter given twice", Call("<IMETHODCALL NAME=\"GetClass\">" + kNs +
                                               R"(<IPARAMVALUE NAME="ClassName"><CLASSNAME NAME="C"/></IPARAMVALUE><IPARAMVALUE NAME="ClassName"><CLASSNAME NAME="D"/></IPARAMVALUE></IMETHODCALL>)"),
       Outcome::CimError, cim::kErrInvalidParameter},
      {"property given twice", Call("<IMETHODCALL NAME=\"CreateInstance\">" + kNs +
                                    R"(<IPARAMVALUE NAME="NewInstance"><INSTANCE CLASSNAME="C"><PROPERTY NAME="P" TYPE="uint16"><VALUE>2</VALUE></PROPERTY><PROPERTY NAME="P" TYPE="uint16"><VALUE>6</VALUE></PROPERTY></INSTANCE></IPARAMVALUE></IMETHODCALL>)"),
       Outcome::CimError, cim::kErrInvalidParameter},
      {"embedded property given twice", Call("<METHODCALL NAME=\"M\"><LOCALCLASSPATH>" + kNs +
                                             R"(<CLASSNAME NAME="C"/></LOCALCLASSPATH><PARAMVALUE NAME="I" PARAMTYPE="string" EmbeddedObject="instance"><VALUE>&lt;INSTANCE CLASSNAME="E"&gt;&lt;PROPERTY NAME="EnabledState" TYPE="uint16"&gt;&lt;VALUE&gt;2&lt;/VALUE&gt;&lt;/PROPERTY&gt;&lt;PROPERTY NAME="EnabledState" TYPE="uint16"&gt;&lt;VALUE&gt;6&lt;/VALUE&gt;&lt;/PROPERTY&gt;&lt;/INSTANCE&gt;</VALUE></PARAMVALUE></METHODCALL>)"),
       Outcome::CimError, cim::kErrInvalidParameter},
      {"number with a blank", Call("<METHODCALL NAME=\"M\"><LOCALCLASSPATH>" + kNs +
                                   R"(<CLASSNAME NAME="C"/></LOCALCLASSPATH><PARAMVALUE NAME="N" PARAMTYPE="uint8"><VALUE>4 </VALUE></PARAMVALUE></METHODCALL>)"),
       Outcome::CimError, cim::kErrTypeMismatch},
      {"hexadecimal number", Call("<METHODCALL NAME=\"M\"><LOCALCLASSPATH>" + kNs +
                                  R"(<CLASSNAME NAME="C"/></LOCALCLASSPATH><PARAMVALUE NAME="N" PARAMTYPE="uint8"><VALUE>0x4</VALUE></PARAMVALUE></METHODCALL>)"),
       Outcome::Ok, 0},
      {"oversized", Call("<IMETHODCALL NAME=\"X\">" + kNs + "<IPARAMVALUE NAME=\"P\"><VALUE>" +
                         std::string(2u << 20, 'a') + "</VALUE></IPARAMVALUE></IMETHODCALL>"),
       Outcome::Malformed, 0},
  };
  cimxml::Limits limits;
  // Lowered to 1 MiB so that the "oversized" row, with 2 MiB of letters, is over it while the
  // other rows stay far below.
  limits.maxBytes = 1u << 20;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh request for each row; a reused one could still hold the method name of an earlier
    // row and satisfy the check on `method` below.
    cimxml::Request r;
    try {
      cimxml::ReadRequest(c.doc, limits, r);
      // Reached only when nothing was thrown, so a row that expects a refusal fails here.
      EXPECT_EQ(c.outcome, Outcome::Ok);
    } catch (const cimxml::MalformedMessage&) {
      EXPECT_EQ(c.outcome, Outcome::Malformed);
    } catch (const cim::Error& e) {
      EXPECT_EQ(c.outcome, Outcome::CimError) << e.what();
      EXPECT_EQ(e.code(), c.code) << e.what();
      // A name given twice is refused as that, and a number that is none names its parameter.
      const std::string what = c.what, text = e.what();
      // The extra checks are chosen by the row's name. Renaming a row can switch its check off
      // without any failure to show it.
      if (what.find("twice") != std::string::npos) {
        EXPECT_NE(text.find(": given more than once"), std::string::npos) << text;
      }
      if (what == "number with a blank") {
        // rfind with position 0 can match only at the start, so this asks that the message begin
        // with the parameter's name, "N".
        EXPECT_EQ(text.rfind("N: ", 0), 0u) << text;
      }
      // The request is an out-parameter, so what was read before the exception is still there; a
      // returned value would have been lost.
      EXPECT_FALSE(r.method.empty());  // the error can still be answered to the right call
    }
  }
}

TEST(CimXmlHostile, UntypedKeysAndParamsAreKeptForTheServerToType) {
  cimxml::Request r;
  cimxml::ReadRequest(Call("<METHODCALL NAME=\"M\"><LOCALINSTANCEPATH>" + kNs +
                           R"(<INSTANCENAME CLASSNAME="C"><KEYBINDING NAME="N"><KEYVALUE VALUETYPE="numeric">-3</KEYVALUE></KEYBINDING>)"
                           R"(<KEYBINDING NAME="B"><KEYVALUE VALUETYPE="boolean">true</KEYVALUE></KEYBINDING>)"
                           R"(<KEYBINDING NAME="S"><KEYVALUE>x</KEYVALUE></KEYBINDING></INSTANCENAME></LOCALINSTANCEPATH>)"
                           R"(<PARAMVALUE NAME="P"><VALUE>12</VALUE></PARAMVALUE><PARAMVALUE NAME="A"><VALUE.ARRAY><VALUE>1</VALUE></VALUE.ARRAY></PARAMVALUE></METHODCALL>)"),
                      cimxml::Limits(), r);
  // Without a TYPE the numeric key gets its type from the text: -3 has a sign, so it is Sint64 and
  // its value is in `s`.
  EXPECT_EQ(r.target.FindKey("N")->value.type, cim::Type::Sint64);
  EXPECT_EQ(r.target.FindKey("N")->value.elements.at(0).s, -3);
  EXPECT_EQ(r.target.FindKey("B")->value.type, cim::Type::Boolean);
  // This key has no VALUETYPE either, and is then a string.
  EXPECT_EQ(r.target.FindKey("S")->value.type, cim::Type::String);
  ASSERT_EQ(r.params.size(), 2u);
  EXPECT_FALSE(r.params[0].typed);
  // The text stays "12" and is not turned into a number. With `typed` false, the value can be
  // converted by Retype once the declared type is known.
  EXPECT_EQ(r.params[0].value.elements.at(0).str, "12");
  EXPECT_FALSE(r.params[1].typed);
  // Being an array follows from the VALUE.ARRAY element, so it is known even when the type is not.
  EXPECT_TRUE(r.params[1].value.isArray);
}

}  // namespace
