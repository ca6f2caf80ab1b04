/*
 * Runs the CIM-XML writer and reader against each other, against xmllint and against fixed texts.
 * Two builders supply sample requests and responses; the round-trip tests write each one, read it
 * and write it again, expecting the same bytes. Other tests look inside the decoded values, at
 * escaping, embedded instances and class declarations, and one compares whole documents with the
 * files under testdata. Two tests pick a sample by its index, so the order in which the builders
 * push them matters. The machine needs xmllint and a writable /tmp.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/cimxml/cim_xml_decode.h"
#include "platform/cimxml/cim_xml_encode.h"
#include "platform/cimxml/tests/cim_xml_samples.h"
#include "src/common/process/run_program.h"
#include "src/common/testing/run_checked.h"

namespace {

using cimxml::IParam;
using cimxml::Request;
using cimxml::Response;
using cimxml::ReturnKind;
using cimxml_test::ElementPath;
using cimxml_test::RichInstance;

// xmllint is the independent judge of well-formedness.
void ExpectXmllintAccepts(const std::string& xml) {
  // mkstemp writes the final name over the six X characters, so this has to be a writable array
  // and not a pointer to a literal.
  char path[] = "/tmp/cimxml_lint_XXXXXX";
  int fd = mkstemp(path);
  // A failed ASSERT returns from this helper only; the calling test is marked as failed but goes
  // on.
  ASSERT_GE(fd, 0);
  FILE* f = fdopen(fd, "w");
  fwrite(xml.data(), 1, xml.size(), f);
  // Flushes the text and also closes `fd`, which fdopen took over. It has to come before xmllint
  // runs, or the tool could read a file that is still short.
  fclose(f);
  qvu::RunOptions merged;
  // xmllint reports its complaints on stderr; merged, they show up in `lint.output` when the check
  // below fails.
  merged.mergeStderr = true;
  const qvu::ProcessResult lint = qvutest::RunMachineTool({"xmllint", "--noout", path}, merged);
  unlink(path);
  EXPECT_TRUE(lint.ok()) << xml << lint.output;
}

// Writes a request and reads it back under the default limits. ReadRequest reports refusal by
// throwing, so a sample that cannot be read ends the calling test with that exception.
Request Rt(const Request& r) {
  Request back;
  cimxml::ReadRequest(cimxml::WriteRequest(r), cimxml::Limits(), back);
  return back;
}

// Sets only the name and the kind. The caller fills the member that goes with the kind: `text`,
// `list`, `instance`, or `path` with `instance`; a Null parameter needs nothing more.
IParam Param(const char* name, IParam::Kind kind) {
  IParam p;
  p.name = name;
  p.kind = kind;
  return p;
}

// The position of each request counts: DecodedValuesKeepTypesTextAndStructure takes index 3, the
// ServiceAPI call, and then addresses its parameters by index as well. New samples belong at the
// end.
std::vector<Request> SampleRequests() {
  std::vector<Request> out;
  Request enumerate;
  enumerate.method = "EnumerateInstances";
  enumerate.nameSpace = "root/zezudevar";
  IParam cls = Param("ClassName", IParam::Kind::ClassName);
  cls.text = "QVU_TestElement";
  enumerate.iparams.push_back(cls);
  IParam props = Param("PropertyList", IParam::Kind::ValueArray);
  props.list = {"InstanceID", "Flag"};
  enumerate.iparams.push_back(props);
  IParam deep = Param("DeepInheritance", IParam::Kind::Value);
  deep.text = "TRUE";
  enumerate.iparams.push_back(deep);
  enumerate.iparams.push_back(Param("Nothing", IParam::Kind::Null));
  out.push_back(enumerate);

  Request create;
  create.method = "CreateInstance";
  create.nameSpace = "root/PG_InterOp";
  IParam inst = Param("NewInstance", IParam::Kind::Instance);
  inst.instance = RichInstance();
  create.iparams.push_back(inst);
  out.push_back(create);

  Request modify;
  modify.method = "ModifyInstance";
  modify.nameSpace = "root/zezudevar";
  IParam named = Param("ModifiedInstance", IParam::Kind::NamedInstance);
  named.path = ElementPath("id-1");
  // A named instance carries a bare instance name with no namespace in it; the request's own
  // `nameSpace` says where it lives.
  named.path.nameSpace.clear();
  named.instance = RichInstance();
  modify.iparams.push_back(named);
  out.push_back(modify);

  Request invoke;
  invoke.intrinsic = false;
  invoke.messageId = "77";
  invoke.method = "ServiceAPI";
  invoke.nameSpace = "root/zezudevar";
  invoke.target = ElementPath("svc");
  invoke.target.className = "QARN_APIService";
  // These keys join the ones ElementPath gave, so that a number, a boolean and a reference each
  // have to keep their type as a key.
  invoke.target.keys.push_back({"Port", cimxml_test::Scalar(cim::Type::Uint16, "7")});
  invoke.target.keys.push_back({"On", cimxml_test::Scalar(cim::Type::Boolean, "FALSE")});
  invoke.target.keys.push_back({"Ref", cim::Value::FromReference(ElementPath("r"))});
  invoke.params.push_back({"Number", cimxml_test::Scalar(cim::Type::Uint16, "12"), true});
  // The value is markup itself. It has to travel escaped and come back as this very string, not as
  // elements.
  invoke.params.push_back({"RequestXML", cim::Value::FromString("<Req_INPUT><a>1</a></Req_INPUT>"), true});
  invoke.params.push_back({"Job", cim::Value::FromReference(ElementPath("job")), true});
  invoke.params.push_back({"Inner", cim::Value::FromInstance(RichInstance()), true});
  // The last member is the `typed` flag. False sends the parameter without a type, so the reader
  // cannot know more than that it is text.
  invoke.params.push_back({"Untyped", cim::Value::FromString("5"), false});
  invoke.params.push_back({"Absent", cim::Value::Null(cim::Type::Uint32), true});
  out.push_back(invoke);

  Request staticCall = invoke;
  // Without keys the target names a class and no instance, which is how a static method is called.
  // The parameters go too, so a call with none is covered.
  staticCall.target.keys.clear();
  staticCall.params.clear();
  out.push_back(staticCall);
  return out;
}

// GoldenDocuments takes the first response by index, so changing or moving it also changes what
// instance_names_response.xml has to hold.
std::vector<Response> SampleResponses() {
  std::vector<Response> out;
  Response names;
  names.method = "EnumerateInstanceNames";
  names.kind = ReturnKind::InstanceNames;
  names.paths = {ElementPath("a"), ElementPath("b")};
  for (auto& p : names.paths) p.nameSpace.clear();
  out.push_back(names);

  Response named;
  named.method = "EnumerateInstances";
  named.kind = ReturnKind::NamedInstances;
  named.instances = {RichInstance()};
  named.instances[0].path = ElementPath("id-1");
  named.instances[0].path.nameSpace.clear();
  out.push_back(named);

  Response withPath = named;
  withPath.method = "Associators";
  withPath.kind = ReturnKind::ObjectsWithPath;
  // The path is built afresh because the copy taken from `named` had its namespace cleared, while
  // this kind sends the full path with host and namespace.
  withPath.instances[0].path = ElementPath("id-1");
  withPath.instances[0].path.host = "localhost";
  out.push_back(withPath);

  Response refs;
  refs.method = "ReferenceNames";
  refs.kind = ReturnKind::ObjectPaths;
  refs.paths = {ElementPath("x")};
  refs.paths[0].host = "localhost";
  out.push_back(refs);

  Response classNames;
  classNames.method = "EnumerateClassNames";
  classNames.kind = ReturnKind::ClassNames;
  classNames.classNames = {"QVU_TestElement", "QVU_TestAssoc"};
  out.push_back(classNames);

  Response error;
  error.method = "GetInstance";
  error.isError = true;
  error.errorCode = cim::kErrNotFound;
  // The description travels in an XML attribute, so its quotes and angle brackets must be escaped
  // or the document would break.
  error.errorDescription = "no instance \"x\" <here>";
  out.push_back(error);

  Response method;
  method.intrinsic = false;
  method.method = "ServiceAPI";
  method.returnValue = cim::Value::FromUnsigned(cim::Type::Uint32, 4096);
  method.outParams.push_back({"RetVal", cim::Value::FromUnsigned(cim::Type::Uint32, 0), true});
  method.outParams.push_back({"ResponseXML", cim::Value::FromString("<?xml version=\"1.0\"?><X_OUTPUT/>"), true});
  method.outParams.push_back({"Job", cim::Value::FromReference(ElementPath("job-1")), true});
  // A null output is not sent, so it is gone after reading. The second writing still gives the
  // same bytes, as the first left it out too.
  method.outParams.push_back({"Nothing", cim::Value::Null(cim::Type::Uint32), true});
  out.push_back(method);
  return out;
}

TEST(CimXmlCodec, RequestsSurviveARoundTripByteForByte) {
  for (const Request& r : SampleRequests()) {
    SCOPED_TRACE(r.method);
    std::string xml = cimxml::WriteRequest(r);
    ExpectXmllintAccepts(xml);
    Request back = Rt(r);
    EXPECT_EQ(cimxml::WriteRequest(back), xml);
    // Equal bytes alone would not show a member that the writer ignores or that the reader puts in
    // the wrong place, so the main ones are compared directly as well.
    EXPECT_EQ(back.intrinsic, r.intrinsic);
    EXPECT_EQ(back.nameSpace, r.nameSpace);
    EXPECT_EQ(back.messageId, r.messageId);
  }
}

TEST(CimXmlCodec, ResponsesSurviveARoundTripByteForByte) {
  for (const Response& r : SampleResponses()) {
    SCOPED_TRACE(r.method);
    std::string xml = cimxml::WriteResponse(r);
    ExpectXmllintAccepts(xml);
    Response back = cimxml::ReadResponse(xml, cimxml::Limits());
    EXPECT_EQ(cimxml::WriteResponse(back), xml);
    EXPECT_EQ(back.kind, r.kind);
    EXPECT_EQ(back.isError, r.isError);
    EXPECT_EQ(back.errorCode, r.errorCode);
    EXPECT_EQ(back.errorDescription, r.errorDescription);
  }
}

TEST(CimXmlCodec, DecodedValuesKeepTypesTextAndStructure) {
  // Index 3 is the call with parameters; index 4 is its static copy, whose parameters were
  // cleared.
  Request invoke = SampleRequests()[3];
  Request back = Rt(invoke);
  // Stops the test on a wrong count, since the lines below index up to `params[5]`.
  ASSERT_EQ(back.params.size(), invoke.params.size());
  EXPECT_EQ(back.params[0].value.type, cim::Type::Uint16);
  EXPECT_EQ(back.params[0].value.elements.at(0).u, 12u);
  EXPECT_EQ(back.params[1].value.elements.at(0).str, "<Req_INPUT><a>1</a></Req_INPUT>");
  ASSERT_EQ(back.params[2].value.type, cim::Type::Reference);
  EXPECT_EQ(back.params[2].value.elements.at(0).ref->FindKey("InstanceID")->value.elements.at(0).str, "job");
  EXPECT_EQ(back.params[2].value.elements.at(0).ref->nameSpace, "root/zezudevar");
  // Index 4 is "Untyped", sent without a type, and index 5 is "Absent", a null that must come back
  // as null.
  EXPECT_FALSE(back.params[4].typed);
  EXPECT_TRUE(back.params[5].value.isNull);
  EXPECT_EQ(back.target.FindKey("Port")->value.type, cim::Type::Uint16);
  EXPECT_EQ(back.target.FindKey("On")->value.type, cim::Type::Boolean);

  ASSERT_EQ(back.params[3].value.type, cim::Type::Instance);
  // Refers into `back`, which lives until the end of the test. The expected side comes from a
  // second call of RichInstance.
  const cim::Instance& inst = *back.params[3].value.elements.at(0).inst;
  const cim::Instance want = RichInstance();
  ASSERT_EQ(inst.properties.size(), want.properties.size());
  // Properties are paired by position, so this also fails if their order changes. Only type and
  // shape are compared here; selected contents are checked after the loop.
  for (size_t i = 0; i < want.properties.size(); ++i) {
    SCOPED_TRACE(want.properties[i].name);
    const cim::Value& a = inst.properties[i].value;
    const cim::Value& b = want.properties[i].value;
    EXPECT_EQ(a.type, b.type);
    EXPECT_EQ(a.isArray, b.isArray);
    EXPECT_EQ(a.isNull, b.isNull);
    EXPECT_EQ(a.elements.size(), b.elements.size());
  }
  // An XML parser turns a bare CR LF into LF, so the carriage return survives only when written as
  // a character reference. The literal "&amp;" shows that the text is unescaped just once.
  EXPECT_EQ(inst.FindProperty("Text")->value.elements.at(0).str, "line1\r\nline2\t<x>&amp;'q'");
  // The largest uint64, 2^64 - 1: a detour through a signed integer or a double would lose it.
  EXPECT_EQ(inst.FindProperty("Big")->value.elements.at(0).u, 18446744073709551615ull);
  const auto& embedded = *inst.FindProperty("Embedded")->value.elements.at(0).inst;
  // This text is escaped twice on its way, once inside the embedded instance's own document and
  // again when that document becomes the text of a VALUE, and so has to be unescaped twice.
  EXPECT_EQ(embedded.FindProperty("Note")->value.elements.at(0).str, "a <b> & \"c\"");
}

// Plain texts take a sized path, texts with control bytes or UTF-8 the byte-by-byte one: both
// escape alike, whatever comes before in the output.
TEST(CimXmlCodec, EscapingOfEachKindOfText) {
  const struct {
    std::string text, escaped;
  } cases[] = {
      {"", ""},
      {"<a x=\"1\">'&'</a>", "&lt;a x=&quot;1&quot;&gt;&apos;&amp;&apos;&lt;/a&gt;"},
      {"tab\tnl\ncr\r", "tab&#9;nl&#10;cr&#13;"},
      {"<\xC3\xA9>", "&lt;\xC3\xA9&gt;"},
      {"<b>\x01", "&lt;b&gt;\xEF\xBF\xBD"},
      {"&\xff\t", "&amp;\xEF\xBF\xBD&#9;"},
  };
  for (const auto& c : cases) {
    // Starting from a filled string shows that AppendEscaped adds to the output and leaves what is
    // there alone. In the rows, the bytes EF BF BD are U+FFFD, which stands in for a control byte
    // or a broken sequence that XML cannot carry.
    std::string out = "kept";
    cimxml::AppendEscaped(out, c.text);
    EXPECT_EQ(out, "kept" + c.escaped) << c.text;
  }
}

// Long texts go sixteen bytes at a time into a buffer grown as it fills: references, control
// bytes and UTF-8 sequences (valid, cut short, or split over two blocks) at every position of a
// block escape as the same text handed over in short pieces. Pieces are cut before ASCII bytes
// only, so no cut splits a sequence.
TEST(CimXmlCodec, LongTextsEscapeAsTheirPieces) {
  const std::string units[] = {"<tag>", "&lt;", "\"", "'", "\t", "\n", "\r", "\x01", "\xC3\xA9",
                               "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xC3", "\xE2\x82", "\xff", "plain text"};
  std::string text;
  // A fixed seed gives the same text on every run, so a failure can be repeated. The unsigned
  // arithmetic wraps by definition, and the shifts below take higher bits because the low bits of
  // such a generator repeat quickly.
  unsigned seed = 7;
  for (int i = 0; i < 6000; ++i) {
    seed = seed * 1103515245u + 12345u;
    // Even rounds add 0 to 39 plain letters and odd rounds add one unit, which moves the units
    // over all offsets of a sixteen-byte block.
    text += i % 2 ? units[(seed >> 16) % std::size(units)] : std::string((seed >> 20) % 40, 'x');
  }
  std::string pieces = "kept";
  for (size_t from = 0; from < text.size();) {
    // Each piece takes at least one byte, so the loop always moves on, and then every following
    // byte with the high bit set. For "<" followed by C3 A9 the piece is all three bytes.
    size_t to = from + 1;
    while (to < text.size() && static_cast<unsigned char>(text[to]) >= 0x80) ++to;
    cimxml::AppendEscaped(pieces, std::string_view(text).substr(from, to - from));
    from = to;
  }
  std::string whole = "kept";
  cimxml::AppendEscaped(whole, text);
  // Both sides come from AppendEscaped, so this proves only that long and short inputs agree; the
  // fixed expectations are in the test before.
  EXPECT_EQ(whole, pieces);
}

// What DSP0201 writes for embedded instances and nulls, in the forms every client reads: marked
// scalars and parameters, arrays marked unless asked not to, null outputs not sent; and the
// nested instances some provider texts carry as elements read as the instances they are.
TEST(CimXmlCodec, EmbeddedInstancesAndNullOutputs) {
  cim::Instance setting;
  setting.className = "T_Setting";
  setting.properties.push_back({"Value", cim::Value::FromUnsigned(cim::Type::Uint32, 9000), "", false});
  // `setting` as it looks inside a VALUE: its own XML escaped once. The checks below look for this
  // text.
  const std::string text = "&lt;INSTANCE CLASSNAME=&quot;T_Setting&quot;&gt;&lt;PROPERTY NAME=&quot;Value&quot; "
                           "TYPE=&quot;uint32&quot;&gt;&lt;VALUE&gt;9000&lt;/VALUE&gt;&lt;/PROPERTY&gt;&lt;/INSTANCE&gt;";
  cim::Value many = cim::Value::FromInstance(setting);
  // FromInstance gives a scalar, which is made an array by hand. Pushing back an element of the
  // same vector is allowed, as the library copies it before the old storage goes.
  many.isArray = true;
  many.elements.push_back(many.elements[0]);

  Response refused;
  refused.intrinsic = false;
  refused.method = "ServiceAPI";
  refused.returnValue = cim::Value::FromUnsigned(cim::Type::Uint32, 4);
  refused.outParams = {{"RetVal", cim::Value::Null(cim::Type::Uint32), true},
                       {"ResponseXML", cim::Value::Null(cim::Type::String), true},
                       {"Current", cim::Value::FromInstance(setting), true},
                       {"All", many, true}};
  const std::string answer = cimxml::WriteResponse(refused);
  ExpectXmllintAccepts(answer);
  // RetVal and ResponseXML are null, so the expected text goes straight from RETURNVALUE to
  // "Current".
  EXPECT_NE(answer.find("<METHODRESPONSE NAME=\"ServiceAPI\"><RETURNVALUE PARAMTYPE=\"uint32\"><VALUE>4</VALUE></RETURNVALUE>"
                        "<PARAMVALUE NAME=\"Current\" PARAMTYPE=\"string\" EmbeddedObject=\"instance\"><VALUE>" + text +
                        "</VALUE></PARAMVALUE><PARAMVALUE NAME=\"All\" PARAMTYPE=\"string\" EmbeddedObject=\"instance\">"
                        "<VALUE.ARRAY><VALUE>" + text + "</VALUE><VALUE>" + text + "</VALUE></VALUE.ARRAY></PARAMVALUE>"
                        "</METHODRESPONSE>"),
            std::string::npos)
      << answer;

  Response got;
  got.kind = ReturnKind::Instance;
  cim::Instance inst;
  inst.className = "T_Settings";
  inst.properties = {{"One", cim::Value::FromInstance(setting), "", false}, {"All", many, "", false}};
  got.instances = {inst};
  for (bool mark : {true, false}) {
    // The switch covers arrays only: the scalar "One" is expected with its EmbeddedObject mark in
    // both rounds.
    got.markEmbeddedArrays = mark;
    const std::string xml = cimxml::WriteResponse(got);
    EXPECT_NE(xml.find("<PROPERTY NAME=\"One\" TYPE=\"string\" EmbeddedObject=\"instance\"><VALUE>" + text), std::string::npos) << xml;
    EXPECT_NE(xml.find(std::string("<PROPERTY.ARRAY NAME=\"All\" TYPE=\"string\"") +
                       (mark ? " EmbeddedObject=\"instance\"" : "") + "><VALUE.ARRAY><VALUE>" + text),
              std::string::npos)
        << xml;
    const Response back = cimxml::ReadResponse(xml, cimxml::Limits());
    const cim::Value& all = back.instances.at(0).FindProperty("All")->value;
    // Unmarked, the texts are strings; marked, instances.
    EXPECT_EQ(all.type, mark ? cim::Type::Instance : cim::Type::String);
  }

  // Here the inner INSTANCE is a real element within VALUE, not escaped text, and the array
  // carries no EmbeddedObject mark. The reader still has to give it the type Instance.
  const cim::Instance nested = cimxml::ReadInstanceText(
      "<INSTANCE CLASSNAME=\"T_Config\"><PROPERTY.ARRAY NAME=\"Table\" TYPE=\"string\"><VALUE.ARRAY><VALUE>"
      "<INSTANCE CLASSNAME=\"T_Setting\"><PROPERTY NAME=\"Value\" TYPE=\"uint32\"><VALUE>9000</VALUE></PROPERTY>"
      "</INSTANCE></VALUE></VALUE.ARRAY></PROPERTY.ARRAY></INSTANCE>",
      cimxml::Limits());
  const cim::Value& table = nested.FindProperty("Table")->value;
  // Checked with ASSERT because the lines below follow `inst`, which belongs to an element of type
  // Instance.
  ASSERT_EQ(table.type, cim::Type::Instance);
  ASSERT_EQ(table.elements.size(), 1u);
  EXPECT_EQ(table.elements[0].inst->FindProperty("Value")->value.elements.at(0).u, 9000u);
  // Written again, the instance takes the usual form, marked and escaped, and not the nested one
  // it was read from.
  EXPECT_NE(cimxml::InstanceText(nested).find("EmbeddedObject=\"instance\"><VALUE.ARRAY><VALUE>&lt;INSTANCE"), std::string::npos);
}

TEST(CimXmlCodec, TextThatXmlCannotCarryIsReplacedNotWrittenRaw) {
  cim::Instance i;
  i.className = "C";
  // The literal is split because a hex escape takes in every hex digit that follows: "\x01b" would
  // be a single escape. The six bytes are a, 01, b, FF, c and a C3 whose second byte is missing.
  i.properties.push_back({"Bad", cim::Value::FromString(std::string("a\x01" "b\xff" "c\xC3", 6)), "", false});
  std::string xml = cimxml::InstanceText(i);
  ExpectXmllintAccepts(xml);
  cim::Instance back = cimxml::ReadInstanceText(xml, cimxml::Limits());
  // Each of the three bad bytes became one U+FFFD, so the result is 12 bytes long and the original
  // bytes cannot be recovered from it.
  EXPECT_EQ(back.properties.at(0).value.elements.at(0).str, "a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c\xEF\xBF\xBD");
}

// Byte-exact documents as the server and client write them.
TEST(CimXmlCodec, GoldenDocuments) {
  Request invoke;
  invoke.intrinsic = false;
  // The message ids are set here and below so that the documents come out the same on every run.
  invoke.messageId = "1001";
  invoke.method = "ServiceAPI";
  invoke.nameSpace = "root/zezudevar";
  invoke.target.className = "QARN_APIService";
  invoke.target.keys = {{"CreationClassName", cim::Value::FromString("QARN_APIService")},
                        {"Name", cim::Value::FromString("APIService")}};
  invoke.params = {{"Number", cim::Value::FromUnsigned(cim::Type::Uint16, 89), true},
                   {"RequestXML", cim::Value::FromString("<HxapiGetFCoEPnpId_INPUT/>"), true}};
  Response answer;
  answer.messageId = "1001";
  answer.intrinsic = false;
  answer.method = "ServiceAPI";
  answer.returnValue = cim::Value::FromUnsigned(cim::Type::Uint32, 0);
  answer.outParams = {{"RetVal", cim::Value::FromUnsigned(cim::Type::Uint32, 0), true},
                      {"ResponseXML", cim::Value::FromString("<HxapiGetFCoEPnpId_OUTPUT/>"), true}};
  Response names = SampleResponses()[0];
  names.messageId = "1002";

  const std::pair<const char*, std::string> golden[] = {
      {"invoke_request.xml", cimxml::WriteRequest(invoke)},
      {"invoke_response.xml", cimxml::WriteResponse(answer)},
      {"instance_names_response.xml", cimxml::WriteResponse(names)},
  };
  for (const auto& [file, text] : golden) {
    std::string path = std::string(QVU_SOURCE_DIR) + "/platform/cimxml/tests/testdata/" + file;
    // With the variable set, even to an empty value, the file is rewritten first and then compared
    // with the same text, so such a run shows no difference; the changed files have to be looked
    // at instead. The temporary stream closes at the end of the statement, before the file is
    // read.
    if (getenv("QVU_UPDATE_GOLDEN")) std::ofstream(path, std::ios::binary) << text;
    std::ifstream in(path, std::ios::binary);
    std::stringstream want;
    // A missing file leaves `want` empty, so the comparison fails instead of passing unnoticed.
    want << in.rdbuf();
    EXPECT_EQ(text, want.str()) << file;
  }
}

TEST(CimXmlCodec, ClassDeclarationsAreFoundInsideAnyWrapper) {
  // The class lies under four nested elements inside CIM's envelope or its groups; further down
  // the text from WriteClass is read without this wrapping.
  const char* xml = R"(<?xml version="1.0"?>
<CIM CIMVERSION="2.0" DTDVERSION="2.0"><DECLARATION><DECLGROUP><VALUE.OBJECT>
<CLASS NAME="QVU_TestService" SUPERCLASS="CIM_Service">
 <QUALIFIER NAME="Description" TYPE="string"><VALUE>svc</VALUE></QUALIFIER>
 <PROPERTY NAME="Name" TYPE="string"><QUALIFIER NAME="Key" TYPE="boolean"><VALUE>TRUE</VALUE></QUALIFIER></PROPERTY>
 <PROPERTY.ARRAY NAME="Codes" TYPE="uint16"/>
 <PROPERTY.REFERENCE NAME="Owner" REFERENCECLASS="QVU_TestElement"/>
 <METHOD NAME="Echo" TYPE="uint32">
  <PARAMETER NAME="In" TYPE="string"><QUALIFIER NAME="In" TYPE="boolean"><VALUE>true</VALUE></QUALIFIER></PARAMETER>
  <PARAMETER NAME="Number" TYPE="uint16"/>
  <PARAMETER.ARRAY NAME="List" TYPE="sint32"/>
  <PARAMETER.REFERENCE NAME="Job" REFERENCECLASS="CIM_ConcreteJob"><QUALIFIER NAME="In" TYPE="boolean"><VALUE>false</VALUE></QUALIFIER><QUALIFIER NAME="Out" TYPE="boolean"><VALUE>true</VALUE></QUALIFIER></PARAMETER.REFERENCE>
 </METHOD>
</CLASS></VALUE.OBJECT></DECLGROUP></DECLARATION></CIM>)";
  auto decls = cimxml::ReadClassDeclarations(xml, cimxml::Limits());
  ASSERT_EQ(decls.size(), 1u);
  const auto& c = decls[0];
  EXPECT_EQ(c.superClass, "CIM_Service");
  // Lookups ignore case: "name" finds "Name" and, below, "echo" finds "Echo". A property is a key
  // through its Key qualifier, which "Codes" lacks.
  EXPECT_TRUE(c.FindProperty("name")->IsKey());
  EXPECT_FALSE(c.FindProperty("Codes")->IsKey());
  EXPECT_TRUE(c.FindProperty("Codes")->isArray);
  EXPECT_EQ(c.FindProperty("Owner")->type, cim::Type::Reference);
  EXPECT_EQ(c.FindProperty("Owner")->referenceClass, "QVU_TestElement");
  const auto* m = c.FindMethod("echo");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->FindParameter("Number")->type, cim::Type::Uint16);
  EXPECT_TRUE(m->FindParameter("List")->isArray);
  EXPECT_TRUE(m->FindParameter("In")->IsIn());
  // The value of a qualifier counts, not its presence: "Job" has an In qualifier, but it says
  // false.
  EXPECT_FALSE(m->FindParameter("Job")->IsIn());
  EXPECT_TRUE(m->FindParameter("Job")->IsOut());

  // Writing and reading it again changes nothing.
  std::string once;
  cimxml::WriteClass(once, c);
  ExpectXmllintAccepts(once);
  std::string twice;
  // Compares two writings and not the source, whose wrappers and spacing the writer does not keep.
  // If the class were lost on the way, `at(0)` would throw and fail the test.
  cimxml::WriteClass(twice, cimxml::ReadClassDeclarations(once, cimxml::Limits()).at(0));
  EXPECT_EQ(once, twice);
}

}  // namespace
