/*
 * Drives a running CIM-XML server from outside, over its Unix socket and its loopback TCP port,
 * and checks answers, log lines, thread count and the socket file. Calls go in by two routes:
 * cimclient::Client shows what a user of the library sees, and hand-built HTTP text, sent with
 * Exchange or SendRaw, covers requests that are broken, partial or need exact headers. Both end at
 * the fake operations in ops_, whose Last() gives the latest call, so it has to be read before the
 * next call replaces it. Tests that need other limits or time-outs change a Config() before they
 * hand it to StartServer.
 */
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <thread>

#include "platform/cimclient/cim_client.h"
#include "platform/cimxml/cim_xml_decode.h"
#include "src/common/process/run_program.h"
#include "platform/cimserver/tests/server_fixture.h"

namespace cimserver_test {
namespace {


// CIM errors also travel in an HTTP 200 answer, so the status check holds for calls that are meant
// to fail; the caller looks at isError afterwards. Both checks are EXPECTs, so the body is still
// parsed after a mismatch.
cimxml::Response Decode(const Answer& a) {
  EXPECT_EQ(a.status, 200) << a.body;
  // A missing header compares as an empty string and fails the check, where dereferencing the null
  // result of Find would crash the test.
  EXPECT_EQ(a.head.Find("CIMOperation") ? *a.head.Find("CIMOperation") : "", "MethodResponse");
  return cimxml::ReadResponse(a.body, cimxml::Limits());
}

TEST_F(ServerFixture, ClientLibraryCallsReachOperationsWithThePeerAsPrincipal) {
  StartServer();
  cimclient::Client client;
  client.ConnectLocal(SocketPath());
  auto names = client.EnumerateInstanceNames("root/zezudevar", "T_Base");
  // An ASSERT, because the next lines index names[1]; the same holds for the size checks further
  // down that come before an index.
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[1].FindKey("Id")->value.elements.at(0).str, "b");
  EXPECT_EQ(names[1].FindKey("Slot")->value.elements.at(0).u, 3u);
  // No credentials are sent over the Unix socket. Client and server run in one process here, so
  // the peer's uid is this process's own.
  EXPECT_EQ(ops_.Last().principal, cimserver::UserNameOf(getuid()));

  // The instance came without a path: the server built it from the declared keys.
  auto instances = client.EnumerateInstances("root/zezudevar", "T_Base");
  ASSERT_EQ(instances.size(), 1u);
  EXPECT_EQ(instances[0].path.keys.size(), 2u);
  EXPECT_EQ(instances[0].path.nameSpace, "root/zezudevar");

  // Keys and parameters sent without a type are typed from the declarations.
  cim::ObjectPath target;
  target.className = "T_Service";
  target.keys = {{"Name", cim::Value::FromString("svc")}};
  // All three values leave as strings. The declaration of Run turns "12" into the Uint16 12,
  // "<x/>" shows that markup in a value survives the trip through XML, and "Other" has no
  // declaration to take a type from.
  std::vector<cim::ParamValue> in = {{"Number", cim::Value::FromString("12"), false},
                                     {"Text", cim::Value::FromString("<x/>"), false},
                                     {"Other", cim::Value::FromString("7"), false}};
  std::vector<cim::ParamValue> out;
  cim::Value rv = client.InvokeMethod("root/zezudevar", target, "Run", in, out);
  EXPECT_EQ(rv.type, cim::Type::Uint32);
  EXPECT_EQ(rv.elements.at(0).u, 4096u);
  // A copy, so the checks below do not depend on what a later call leaves in ops_.
  auto seen = ops_.Last();
  ASSERT_EQ(seen.params.size(), 3u);
  EXPECT_EQ(seen.params[0].value.type, cim::Type::Uint16);
  EXPECT_EQ(seen.params[0].value.elements.at(0).u, 12u);
  EXPECT_EQ(seen.params[1].value.elements.at(0).str, "<x/>");
  EXPECT_FALSE(seen.params[2].typed);  // undeclared: left as sent
  EXPECT_EQ(seen.path.nameSpace, "root/zezudevar");
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1].value.type, cim::Type::Reference);
  EXPECT_EQ(out[1].value.elements.at(0).ref->FindKey("Id")->value.elements.at(0).str, "job");

  cim::ObjectPath base;
  base.className = "T_Base";
  // Slot is given as a Uint64 but reaches the operations as a Uint8: the declared type of the key
  // decides, not the one the caller picked.
  base.keys = {{"Id", cim::Value::FromString("a")}, {"Slot", cim::Value::FromUnsigned(cim::Type::Uint64, 3)}};
  EXPECT_EQ(client.GetInstance("root/zezudevar", base).FindProperty("Id")->value.elements.at(0).str, "a");
  EXPECT_EQ(ops_.Last().path.FindKey("Slot")->value.type, cim::Type::Uint8);
  // The namespace is matched without regard to case, and the operations see it in the spelling
  // "root/zezudevar", not in the caller's.
  EXPECT_EQ(client.Associators("ROOT/zezudevar", base, "T_Assoc").size(), 1u);
  EXPECT_EQ(ops_.Last().path.nameSpace, "root/zezudevar");
  EXPECT_EQ(ops_.Last().text, "T_Assoc");
  EXPECT_TRUE(client.ExecQuery("root/zezudevar", "WQL", "SELECT * FROM T_Base").empty());
}

// First come calls that the server answers with a CIM error, which must leave the connection
// usable, then failures of the connection itself, which are reported with other exception types.
TEST_F(ServerFixture, ClientReportsCimErrorsConnectionFailuresAndTimeOuts) {
  StartServer();
  cimclient::Client client;
  client.ConnectLocal(SocketPath());
  struct {
    std::function<void()> call;
    int code;
  } cases[] = {
      {[&] { client.EnumerateInstanceNames("root/other", "T_Base"); }, cim::kErrInvalidNamespace},
      {[&] { client.EnumerateInstanceNames("root/zezudevar", "Nope"); }, cim::kErrInvalidClass},
      {[&] {
         cim::ObjectPath p;
         p.className = "T_Base";
         // Names no instance the server has: Id is unknown, and Slot, the other key of T_Base, is
         // left out.
         p.keys = {{"Id", cim::Value::FromString("zz")}};
         client.GetInstance("root/zezudevar", p);
       },
       cim::kErrNotFound},
      {[&] {
         std::vector<cim::ParamValue> out;
         cim::ObjectPath p;
         p.className = "T_Service";
         // Number is declared Uint16, which ends at 65535, so 70000 cannot be typed and the call
         // is refused as a bad parameter.
         client.InvokeMethod("root/zezudevar", p, "Run", {{"Number", cim::Value::FromString("70000"), false}}, out);
       },
       cim::kErrInvalidParameter},
      {[&] {
         std::vector<cim::ParamValue> out;
         cim::ObjectPath p;
         p.className = "T_Service";
         client.InvokeMethod("root/zezudevar", p, "Missing", {}, out);
       },
       cim::kErrMethodNotAvailable},
      {[&] {
         std::vector<cim::ParamValue> out;
         cim::ObjectPath p;
         p.className = "T_Service";
         // A failure inside the called method comes back as an ordinary CIM error; the later row
         // and the IsConnected check show that the server and the connection outlive it.
         client.InvokeMethod("root/zezudevar", p, "Crash", {}, out);
       },
       cim::kErrFailed},
      {[&] { client.ExecQuery("root/zezudevar", "CQL", "x"); }, cim::kErrQueryLanguageNotSupported},
  };
  for (auto& c : cases) {
    try {
      c.call();
      // Without this a call that wrongly succeeds would pass unnoticed, as the code is compared
      // only in the catch block.
      ADD_FAILURE() << "no error for code " << c.code;
    } catch (const cim::Error& e) {
      EXPECT_EQ(e.code(), c.code) << e.what();
    }
    EXPECT_TRUE(client.IsConnected());  // a CIM error keeps the connection
  }

  // A client that was never connected has no address to open, so its call fails at once with
  // ConnectionError.
  cimclient::Client lost;
  EXPECT_THROW(lost.EnumerateInstanceNames("root/zezudevar", "T_Base"), cimclient::ConnectionError);
  EXPECT_THROW(lost.ConnectLocal(dir_ + "/no.socket"), cimclient::ConnectionError);

  // A call that outlives the time-out ends with TimeoutError and drops the connection.
  client.SetTimeout(50);
  std::vector<cim::ParamValue> out;
  cim::ObjectPath p;
  p.className = "T_Service";
  // Block does not return before ops_.Release() below, so the time-out is reached however fast the
  // server is. The connection has to go with it: a late answer left on it would be read as the
  // answer to the next request.
  EXPECT_THROW(client.InvokeMethod("root/zezudevar", p, "Block", {}, out), cimclient::TimeoutError);
  EXPECT_FALSE(client.IsConnected());
  // Nothing is retried or reopened behind the caller's back after a failed call.
  EXPECT_THROW(client.EnumerateInstanceNames("root/zezudevar", "T_Base"), cimclient::ConnectionError);
  // Lets the call still held in the server return; stopping the server waits for calls in
  // progress.
  ops_.Release();
}

// Counterpart to the rule that a failed call is not retried: here the last call had succeeded and
// the connection ended between calls, so the client may open a new one by itself.
TEST_F(ServerFixture, ClientReopensAConnectionTheServerClosedWhileIdle) {
  StartServer();
  cimclient::Client client;
  client.ConnectLocal(SocketPath());
  EXPECT_EQ(client.EnumerateInstanceNames("root/zezudevar", "T_Base").size(), 2u);
  server_->Stop();  // ends the idle connection
  StartServer();
  // Same client object and no second ConnectLocal: the call has to notice that the old connection
  // is gone and reach the new server at the same socket path.
  EXPECT_EQ(client.EnumerateInstanceNames("root/zezudevar", "T_Base").size(), 2u);
}

TEST_F(ServerFixture, IntrinsicOperationsAndTheirErrors) {
  StartServer();
  // A complete key for T_Base, with both Id and Slot. The rows about missing, repeated or surplus
  // keys write out their own variants of it.
  const std::string instanceName =
      R"(<INSTANCENAME CLASSNAME="T_Base"><KEYBINDING NAME="Id"><KEYVALUE>a</KEYVALUE></KEYBINDING><KEYBINDING NAME="Slot"><KEYVALUE VALUETYPE="numeric">3</KEYVALUE></KEYBINDING></INSTANCENAME>)";
  const std::string instance = R"(<INSTANCE CLASSNAME="T_Base"><PROPERTY NAME="Id" TYPE="string"><VALUE>n</VALUE></PROPERTY></INSTANCE>)";
  // The rows pin down which error belongs to which mistake. An unknown class is NotFound for
  // GetClass but InvalidClass for an enumeration. Wrong sets of keys are NotFound: one missing,
  // one too many, or "Id" and "id" together, since key names ignore case. A key value that does
  // not fit its type is InvalidParameter: 999 is beyond the 255 of a Uint8 Slot. An empty result
  // has no element to show its kind, so it reads back as Nothing.
  struct {
    const char* what;
    std::string method;
    std::string params;
    std::string ns;
    int code;  // 0: success
    cimxml::ReturnKind kind;
  } cases[] = {
      {"get class", "GetClass", R"(<IPARAMVALUE NAME="ClassName"><CLASSNAME NAME="t_child"/></IPARAMVALUE>)",
       "root/zezudevar", 0, cimxml::ReturnKind::Classes},
      {"class names", "EnumerateClassNames", R"(<IPARAMVALUE NAME="DeepInheritance"><VALUE>TRUE</VALUE></IPARAMVALUE>)",
       "root/zezudevar", 0, cimxml::ReturnKind::ClassNames},
      {"classes", "EnumerateClasses", kClassName, "root/zezudevar", 0, cimxml::ReturnKind::Classes},
      {"enumerate", "EnumerateInstances", kClassName, "root/zezudevar", 0, cimxml::ReturnKind::NamedInstances},
      {"namespace case", "EnumerateInstanceNames", kClassName, "ROOT/ZEZUDEVAR", 0, cimxml::ReturnKind::InstanceNames},
      {"create", "CreateInstance", "<IPARAMVALUE NAME=\"NewInstance\">" + instance + "</IPARAMVALUE>",
       "root/zezudevar", 0, cimxml::ReturnKind::InstanceNames},  // one INSTANCENAME reads back as a list
      {"modify", "ModifyInstance",
       "<IPARAMVALUE NAME=\"ModifiedInstance\"><VALUE.NAMEDINSTANCE>" + instanceName + instance +
           "</VALUE.NAMEDINSTANCE></IPARAMVALUE>",
       "root/zezudevar", 0, cimxml::ReturnKind::Nothing},
      {"delete", "DeleteInstance", "<IPARAMVALUE NAME=\"InstanceName\">" + instanceName + "</IPARAMVALUE>",
       "root/zezudevar", 0, cimxml::ReturnKind::Nothing},
      {"assoc names", "AssociatorNames", "<IPARAMVALUE NAME=\"ObjectName\">" + instanceName + "</IPARAMVALUE>",
       "root/zezudevar", 0, cimxml::ReturnKind::ObjectPaths},
      {"references", "References", "<IPARAMVALUE NAME=\"ObjectName\">" + instanceName + "</IPARAMVALUE>",
       "root/zezudevar", 0, cimxml::ReturnKind::Nothing},
      {"unknown namespace", "GetClass", kClassName, "root/cimv2", cim::kErrInvalidNamespace, {}},
      {"unknown class", "GetClass", R"(<IPARAMVALUE NAME="ClassName"><CLASSNAME NAME="X"/></IPARAMVALUE>)",
       "root/zezudevar", cim::kErrNotFound, {}},
      {"enumerating an unknown class", "EnumerateInstanceNames",
       R"(<IPARAMVALUE NAME="ClassName"><CLASSNAME NAME="X"/></IPARAMVALUE>)", "root/zezudevar",
       cim::kErrInvalidClass, {}},
      {"unknown operation", "CreateClass", "", "root/zezudevar", cim::kErrNotSupported, {}},
      {"unknown operation with a class", "CreateClass",
       R"(<IPARAMVALUE NAME="NewClass"><CLASS NAME="T_New"><PROPERTY NAME="A" TYPE="string"/></CLASS></IPARAMVALUE>)",
       "root/zezudevar", cim::kErrNotSupported, {}},
      {"a key that is not one", "GetInstance",
       R"(<IPARAMVALUE NAME="InstanceName"><INSTANCENAME CLASSNAME="T_Base"><KEYBINDING NAME="Id"><KEYVALUE>a</KEYVALUE></KEYBINDING><KEYBINDING NAME="Slot"><KEYVALUE VALUETYPE="numeric">3</KEYVALUE></KEYBINDING><KEYBINDING NAME="Level"><KEYVALUE VALUETYPE="numeric">1</KEYVALUE></KEYBINDING></INSTANCENAME></IPARAMVALUE>)",
       "root/zezudevar", cim::kErrNotFound, {}},
      {"a key missing", "GetInstance",
       R"(<IPARAMVALUE NAME="InstanceName"><INSTANCENAME CLASSNAME="T_Base"><KEYBINDING NAME="Id"><KEYVALUE>a</KEYVALUE></KEYBINDING></INSTANCENAME></IPARAMVALUE>)",
       "root/zezudevar", cim::kErrNotFound, {}},
      {"a key given twice", "DeleteInstance",
       R"(<IPARAMVALUE NAME="InstanceName"><INSTANCENAME CLASSNAME="T_Base"><KEYBINDING NAME="Id"><KEYVALUE>a</KEYVALUE></KEYBINDING><KEYBINDING NAME="id"><KEYVALUE>b</KEYVALUE></KEYBINDING></INSTANCENAME></IPARAMVALUE>)",
       "root/zezudevar", cim::kErrNotFound, {}},
      {"interop holds the profile classes", "EnumerateInstances",
       R"(<IPARAMVALUE NAME="ClassName"><CLASSNAME NAME="CIM_RegisteredProfile"/></IPARAMVALUE>)", "root/PG_InterOp",
       0, cimxml::ReturnKind::Nothing},  // none served by the fake
      {"and no other class", "EnumerateInstances", kClassName, "root/PG_InterOp", cim::kErrInvalidClass, {}},
      {"nor its declaration", "GetClass", kClassName, "root/PG_InterOp", cim::kErrNotFound, {}},
      {"nor its instances", "GetInstance", "<IPARAMVALUE NAME=\"InstanceName\">" + instanceName + "</IPARAMVALUE>",
       "root/PG_InterOp", cim::kErrInvalidClass, {}},
      {"missing parameter", "GetInstance", "", "root/zezudevar", cim::kErrInvalidParameter, {}},
      {"parameter of wrong form", "GetInstance", R"(<IPARAMVALUE NAME="InstanceName"><VALUE>x</VALUE></IPARAMVALUE>)",
       "root/zezudevar", cim::kErrInvalidParameter, {}},
      {"bad flag", "GetClass", kClassName + R"(<IPARAMVALUE NAME="IncludeQualifiers"><VALUE>maybe</VALUE></IPARAMVALUE>)",
       "root/zezudevar", cim::kErrInvalidParameter, {}},
      {"key of wrong type", "GetInstance",
       R"(<IPARAMVALUE NAME="InstanceName"><INSTANCENAME CLASSNAME="T_Base"><KEYBINDING NAME="Id"><KEYVALUE>a</KEYVALUE></KEYBINDING><KEYBINDING NAME="Slot"><KEYVALUE VALUETYPE="numeric">999</KEYVALUE></KEYBINDING></INSTANCENAME></IPARAMVALUE>)",
       "root/zezudevar", cim::kErrInvalidParameter, {}},
      {"class-level associators", "Associators",
       R"(<IPARAMVALUE NAME="ObjectName"><CLASSNAME NAME="T_Base"/></IPARAMVALUE>)", "root/zezudevar",
       cim::kErrNotSupported, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    cimxml::Response r = Decode(Exchange(CimPost(IntrinsicXml(c.method, c.params, c.ns))));
    // The answer repeats the message id of its request, which is the same for the whole table.
    EXPECT_EQ(r.messageId, "5");
    // Success is folded to 0, so one comparison catches an unexpected error, a missing error and a
    // wrong code.
    EXPECT_EQ(r.isError ? r.errorCode : 0, c.code) << r.errorDescription;
    // The kind means something only for a success; error rows leave it at its default value.
    if (!c.code) {
      EXPECT_EQ(r.kind, c.kind);
    }
  }
  cimxml::Response cls = Decode(Exchange(CimPost(IntrinsicXml(
      "GetClass", R"(<IPARAMVALUE NAME="ClassName"><CLASSNAME NAME="T_Service"/></IPARAMVALUE>)"))));
  ASSERT_EQ(cls.classes.size(), 1u);
  // The same declaration by which the server types the "Number" argument of an InvokeMethod call.
  EXPECT_EQ(cls.classes[0].FindMethod("Run")->FindParameter("Number")->type, cim::Type::Uint16);
  // Without DeepInheritance the list holds just the classes directly below the named one, not
  // those further down.
  cimxml::Response names = Decode(Exchange(CimPost(IntrinsicXml("EnumerateClassNames", kClassName))));
  EXPECT_EQ(names.classNames, std::vector<std::string>{"T_Child"});
  // The interop namespace shows the profile classes and the declarations above them.
  const std::string deep = R"(<IPARAMVALUE NAME="DeepInheritance"><VALUE>TRUE</VALUE></IPARAMVALUE>)";
  cimxml::Response interop = Decode(Exchange(CimPost(IntrinsicXml("EnumerateClassNames", deep, "root/PG_InterOp"))));
  EXPECT_EQ(interop.classNames, (std::vector<std::string>{"CIM_ManagedElement", "CIM_RegisteredProfile", "T_Profile"}));
  // With neither a class nor the flag, only classes without a parent are listed: one of the three
  // names above.
  cimxml::Response roots = Decode(Exchange(CimPost(IntrinsicXml("EnumerateClassNames", "", "root/PG_InterOp"))));
  EXPECT_EQ(roots.classNames, std::vector<std::string>{"CIM_ManagedElement"});

  // A declared class that no provider serves has no instances; an undeclared one is invalid.
  cimclient::Client client;
  client.ConnectLocal(SocketPath());
  EXPECT_TRUE(client.EnumerateInstances("root/zezudevar", "T_Service").empty());
  EXPECT_TRUE(client.EnumerateInstanceNames("root/zezudevar", "T_Service").empty());
  // An empty list and an error must stay distinct, so a plain return from the call counts as a
  // failure here.
  try {
    client.EnumerateInstances("root/zezudevar", "T_Nothing");
    ADD_FAILURE() << "an undeclared class enumerated";
  } catch (const cim::Error& e) {
    EXPECT_EQ(e.code(), cim::kErrInvalidClass);
  }
}

TEST_F(ServerFixture, BadHttpGetsAnHttpErrorAndTheServerKeepsServing) {
  cimserver::ServerConfig config = Config();
  // Limits are lowered so that small requests can break them: a header of 2000 bytes passes 1024,
  // and a declared length of 5000 passes 4096. The valid requests of this test have to stay below
  // both.
  config.httpLimits.maxBody = 4096;
  config.httpLimits.maxHeadBytes = 1024;
  StartServer(std::move(config));
  // The chunked row sends this text in two chunks, the second being its last ten bytes, hence the
  // size "a". The first size is the rest in hexadecimal: a text of 500 bytes would give 490,
  // written "1ea". The server has to join them again to get well-formed XML.
  const std::string xml = IntrinsicXml("EnumerateInstanceNames", kClassName);
  // The 413 row sends no body at all, so the answer has to come from the Content-Length alone.
  struct {
    const char* what;
    std::string raw;
    int status;
  } cases[] = {
      {"garbage", "\x01\x02 nonsense\r\n\r\n", 400},
      {"GET", "GET / HTTP/1.1\r\n\r\n", 405},
      {"extension method", "M-POST /cimom HTTP/1.1\r\nContent-Length: 0\r\n\r\n", 501},
      {"oversized head", "POST / HTTP/1.1\r\nX: " + std::string(2000, 'x') + "\r\n\r\n", 431},
      {"oversized body", "POST / HTTP/1.1\r\nContent-Length: 5000\r\n\r\n", 413},
      {"no CIMOperation", "POST / HTTP/1.1\r\nContent-Length: 2\r\n\r\nhi", 400},
      {"not XML", CimPost("<CIM"), 400},
      {"not a CIM message", CimPost("<HTML/>"), 400},
      {"HTTP/2", "POST / HTTP/2\r\n\r\n", 505},
      {"chunked", "POST /cimom HTTP/1.1\r\nCIMOperation: MethodCall\r\nTransfer-Encoding: chunked\r\n\r\n" +
                      [&] { char n[16]; snprintf(n, sizeof n, "%zx", xml.size() - 10); return std::string(n); }() +
                      "\r\n" + xml.substr(0, xml.size() - 10) + "\r\na\r\n" + xml.substr(xml.size() - 10) + "\r\n0\r\n\r\n",
       200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Answer a = Exchange(c.raw);
    EXPECT_EQ(a.status, c.status);
    // The text of the row decides: only 400 rows with "CIM" in their name must carry the CIMError
    // header, which are "no CIMOperation" and "not a CIM message". Renaming a row can switch this
    // check on or off.
    if (c.status == 400 && std::string(c.what).find("CIM") != std::string::npos) {
      EXPECT_TRUE(a.head.Find("CIMError"));
    }
  }
  // A truncated body just ends with the connection: nothing to answer, nothing broken.
  int fd = ConnectUnix(SocketPath());
  SendRaw(fd, CimPost(xml).substr(0, 150));
  // Ends only the sending side, so the server sees the end of the request while an answer could
  // still be read. Status 0 stands for a connection that closed without one.
  shutdown(fd, SHUT_WR);
  EXPECT_EQ(ReadAnswer(fd).status, 0);
  close(fd);
  EXPECT_EQ(Exchange(CimPost(xml)).status, 200);
}

// All requests share one socket, so each answer must be read to its exact end; a leftover byte
// would spoil the reading of the next one.
TEST_F(ServerFixture, KeepAliveAndExpectContinueOnOneConnection) {
  StartServer();
  const std::string xml = IntrinsicXml("EnumerateInstanceNames", kClassName);
  int fd = ConnectUnix(SocketPath());
  for (int i = 0; i < 3; ++i) {
    SendRaw(fd, CimPost(xml));
    EXPECT_EQ(ReadAnswer(fd).status, 200);
  }
  std::string request = CimPost(xml, "Expect: 100-continue\r\n");
  // The 4 takes in the blank line that ends the head, so the first part sent is a complete head
  // and the second is exactly the body.
  size_t headEnd = request.find("\r\n\r\n") + 4;
  SendRaw(fd, request.substr(0, headEnd));
  // Nothing of the body is sent until the server has invited it with 100; the final 200 then
  // follows on the same socket.
  EXPECT_EQ(ReadAnswer(fd, true).status, 100);
  SendRaw(fd, request.substr(headEnd));
  Answer last = ReadAnswer(fd);
  EXPECT_EQ(last.status, 200);
  EXPECT_TRUE(last.head.KeepAlive());
  SendRaw(fd, CimPost(xml, "Connection: close\r\n"));
  Answer closing = ReadAnswer(fd);
  EXPECT_FALSE(closing.head.KeepAlive());
  char c;
  // recv returns 0 only at an orderly end of the stream. An open connection would block here, and
  // leftover bytes would return 1.
  EXPECT_EQ(recv(fd, &c, 1, 0), 0);  // the server closed it
  close(fd);
}

TEST_F(ServerFixture, TcpNeedsBasicAuthenticationAndTheUserIsThePrincipal) {
  StartServer();
  const std::string xml = IntrinsicXml("EnumerateInstanceNames", kClassName);
  const auto basic = Basic;
  // The strings with a NUL need their length given, as building them from a plain literal would
  // stop at the NUL. "alice:correct horse" is 19 characters, so 20 takes in the NUL, 24 adds
  // "junk" and 25 adds "other".
  struct {
    const char* what;
    std::string header;
    int status;
  } cases[] = {
      {"none", "", 401},
      {"wrong password", basic("alice:wrong"), 401},
      {"unknown user", basic("mallory:correct horse"), 401},
      {"not base64", "Authorization: Basic !!!!\r\n", 401},
      {"other scheme", "Authorization: Bearer abc\r\n", 401},
      // The hashes read a password up to a NUL byte: what follows must count, fresh and warm.
      {"right password, NUL, more (fresh)", basic(std::string("alice:correct horse\0junk", 24)), 401},
      {"right", basic("alice:correct horse"), 200},
      {"right password, NUL, more (warm)", basic(std::string("alice:correct horse\0other", 25)), 401},
      {"right password, NUL (warm)", basic(std::string("alice:correct horse\0", 20)), 401},
  };
  // The order of the rows matters: the fresh NUL row must run before the right password has been
  // accepted, and the warm ones after it. Every row opens its own connection, so nothing carries
  // over within one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int fd = ConnectTcp(server_->HttpPort());
    ASSERT_GE(fd, 0);
    SendRaw(fd, CimPost(xml, c.header));
    Answer a = ReadAnswer(fd);
    close(fd);
    EXPECT_EQ(a.status, c.status);
    if (c.status == 401) {
      EXPECT_TRUE(a.head.Find("WWW-Authenticate"));
    }
  }
  // The rows after the accepted one were refused before reaching the operations, so the last call
  // is still alice's. The principal is the login name, not the uid of this process as on the Unix
  // socket.
  EXPECT_EQ(ops_.Last().principal, "alice");
}

// Guessing passwords over loopback is slowed down: after a wrong password each next check of the
// local user's waits a pause, right or wrong, until the user was quiet for a pause; the same
// credentials are hashed once per connection.
TEST_F(ServerFixture, TcpLoginsAreThrottledAndHashedOncePerConnection) {
  cimserver::ServerConfig config = Config();
  // A pause of a minute costs no real time: the test moves loginClockMs_ by hand, and the waits
  // asked for are collected in loginDelays_.
  config.failedLoginDelayMs = 60000;
  StartServer(std::move(config));
  const std::string xml = IntrinsicXml("EnumerateInstanceNames", kClassName);
  const auto request = [&](int fd, const std::string& header) {
    SendRaw(fd, CimPost(xml, header));
    return ReadAnswer(fd).status;
  };
  int fd = ConnectTcp(server_->HttpPort());
  EXPECT_EQ(request(fd, Basic("alice:correct horse")), 200);
  EXPECT_EQ(request(fd, Basic("alice:correct horse")), 200);
  EXPECT_EQ(request(fd, Basic("alice:correct horse")), 200);
  // Three requests with the same credentials on one connection cost one check. The wrong guess
  // below comes on a new connection and brings the count to 2.
  EXPECT_EQ(server_->PasswordChecks(), 1u);
  EXPECT_TRUE(loginDelays_.empty());
  close(fd);

  // A pause after the last right check (a wrong answer sooner than that waits it out).
  loginClockMs_ += 60000;
  fd = ConnectTcp(server_->HttpPort());
  EXPECT_EQ(request(fd, Basic("alice:guess")), 401);
  EXPECT_EQ(server_->PasswordChecks(), 2u);
  close(fd);
  // Copies the list under its mutex, because the server's threads add to it while the test runs.
  const auto delays = [&] {
    std::lock_guard<std::mutex> lock(loginDelaysMu_);
    return loginDelays_;
  };
  EXPECT_TRUE(delays().empty()) << "the first failure itself is not delayed";
  // The same local user's next checks wait a pause each, right or wrong; once the user was quiet
  // for a pause after its turn, its right password goes at once again.
  for (const char* credentials : {"alice:correct horse", "alice:another guess", "alice:correct horse"}) {
    fd = ConnectTcp(server_->HttpPort());
    // Index 6 is the first character after "alice:", so 'c' marks the right password and the 'a'
    // of "another guess" the wrong one. The wait changes only when the answer comes, not what it
    // is.
    EXPECT_EQ(request(fd, Basic(credentials)), credentials[6] == 'c' ? 200 : 401) << credentials;
    close(fd);
  }
  // One full pause for each of the three checks; the right password does not get past the wait
  // while the user is held back.
  EXPECT_EQ(delays(), std::vector<int>(3, 60000));
  // Two pauses: one for the turn of the last check to pass, and one in which the user stays quiet.
  loginClockMs_ += 2 * 60000;
  fd = ConnectTcp(server_->HttpPort());
  EXPECT_EQ(request(fd, Basic("alice:correct horse")), 200);
  close(fd);
  EXPECT_EQ(delays().size(), 3u) << "the quiet user waited";
}

// A password whose hash cannot be computed (libcrypt without the memory it needs: here a hash
// whose settings ask more than any machine has) is neither right nor wrong: the login is told
// the server is busy (503, why), never 401, and no answer is counted.
TEST_F(ServerFixture, ALoginWhoseHashCannotBeComputedIsToldBusyNotRefused) {
  std::string text;
  {
    // The block closes the file before it is opened again for writing below.
    std::ifstream in(passwd_);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const size_t settings = text.find("alice:$y$j9T$");
  ASSERT_NE(settings, std::string::npos) << text;
  // Offset 10 is the 9 of "j9T": "alice:" takes offsets 0 to 5 and "$y$j" takes 6 to 9. Only this
  // one character changes, so the entry keeps its length and form and still reads as a hash.
  text[settings + 10] = 'b';  // 2^40 blocks of 4 KiB
  {
    // Leaving the block flushes and closes the file, so the server started below finds the changed
    // entry complete.
    std::ofstream out(passwd_, std::ios::trunc);
    out << text;
  }
  StartServer();
  const int fd = ConnectTcp(server_->HttpPort());
  ASSERT_GE(fd, 0);
  SendRaw(fd, CimPost(IntrinsicXml("EnumerateInstanceNames", kClassName), Basic("alice:correct horse")));
  const Answer a = ReadAnswer(fd);
  close(fd);
  EXPECT_EQ(a.status, 503);
  EXPECT_EQ(a.body, "the server could not check the password now; try again in a moment\n");
  // Only checks that came to a verdict count, so this attempt leaves the number at zero.
  EXPECT_EQ(server_->PasswordChecks(), 0u);
}

// A loopback connection that does not log in is closed after a short time, not the idle time of
// a logged-in one.
TEST_F(ServerFixture, IdleUnauthenticatedTcpConnectionIsClosed) {
  cimserver::ServerConfig config = Config();
  config.unauthenticatedTimeoutMs = 100;
  StartServer(std::move(config));
  // The second text is a head without its closing blank line: bytes that trickle in without
  // completing a request must not keep the connection open either.
  for (const std::string sent : {"", "POST /cimom HTTP/1.1\r\nHost: x\r\n"}) {
    int fd = ConnectTcp(server_->HttpPort());
    ASSERT_GE(fd, 0);
    if (!sent.empty()) SendRaw(fd, sent);
    pollfd p{fd, POLLIN, 0};
    // Waits at most ten seconds, far beyond the 100 ms allowed. The socket becomes readable when
    // the server answers or closes.
    ASSERT_EQ(poll(&p, 1, 10000), 1) << "still open: " << sent;
    char buffer[512];
    // Reads past an answer, if there is one, up to the end of the stream. A server that left the
    // connection open would hold the test here.
    while (read(fd, buffer, sizeof buffer) > 0) {
    }
    close(fd);
  }
}

// Anyone on the host can open loopback connections without a password; they must not use up the
// slots of the local socket, which the management tools depend on.
TEST_F(ServerFixture, TcpPeersCannotTakeTheLocalSocketsConnections) {
  cimserver::ServerConfig config = Config();
  config.maxConnections = 2;
  config.unauthenticatedTimeoutMs = 200;
  // Ten minutes, so the two half-sent requests below keep their places for the whole test, while
  // the extra connections without a login are dropped after 200 ms.
  config.stalledRequestMs = 600000;
  StartServer(std::move(config));
  // Two logged-in requests whose bodies have not all come (nor stalled): busy, so nothing makes
  // room.
  const std::string head = CimPost(std::string(100, 'x'), Basic("alice:correct horse"));
  int idle[2] = {ConnectTcp(server_->HttpPort()), ConnectTcp(server_->HttpPort())};
  ASSERT_GE(idle[0], 0);
  ASSERT_GE(idle[1], 0);
  // Holds back the last 50 of the 100 body bytes. The login in the head is already valid, so these
  // connections count as logged in and busy.
  for (int fd : idle) SendRaw(fd, head.substr(0, head.size() - 50));
  // The server has taken both (a third TCP connection is turned away) ...
  Answer turnedAway;
  // The server takes connections in its own time, so an early extra one may still get a place. It
  // sends no login, ends without a 503 after the short time-out, and the next try follows.
  for (int tries = 0; tries < 50 && turnedAway.status != 503; ++tries) {
    int extra = ConnectTcp(server_->HttpPort());
    turnedAway = ReadAnswer(extra);
    close(extra);
  }
  EXPECT_EQ(turnedAway.status, 503);
  // ... and local callers are still served.
  cimclient::Client client;
  client.ConnectLocal(SocketPath());
  EXPECT_EQ(client.EnumerateInstanceNames("root/zezudevar", "T_Base").size(), 2u);
  for (int fd : idle) close(fd);
}

// A peer without valid credentials is answered from the head alone: the server neither invites
// nor buffers a body for it.
TEST_F(ServerFixture, UnauthenticatedTcpRequestIsRefusedBeforeItsBody) {
  StartServer();
  int fd = ConnectTcp(server_->HttpPort());
  ASSERT_GE(fd, 0);
  // Promises ten million bytes and sends none of them. A server that waited for the body would not
  // answer, and one that invited it would show 100 in place of the 401.
  SendRaw(fd, "POST /cimom HTTP/1.1\r\nHost: localhost\r\nCIMOperation: MethodCall\r\n"
              "Expect: 100-continue\r\nContent-Length: 10000000\r\n\r\n");
  Answer a = ReadAnswer(fd, true);
  EXPECT_EQ(a.status, 401);
  EXPECT_TRUE(a.head.Find("WWW-Authenticate"));
  EXPECT_FALSE(a.head.KeepAlive());  // the unread body ends the connection
  close(fd);
}

// Names from the request reach the log; a line break in one must not forge a log line (say, a
// call by another principal).
TEST_F(ServerFixture, RequestTextCannotForgeLogLines) {
  cimserver::ServerConfig config = Config();
  config.verbose = true;
  StartServer(std::move(config));
  testing::internal::CaptureStderr();
  // In XML, &#10; and &#13; stand for line feed and carriage return, so the method name and the
  // namespace reach the server with real line breaks. What follows the first break is shaped like
  // a log line for a call by root.
  Answer a = Exchange(CimPost(IntrinsicXml("Nope&#10;cimserver: uid 0 root GetClass root/x -> ok", kClassName,
                                           "root&#13;&#10;forged")));
  server_->Stop();  // every line of the connection is written
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(a.status, 200);
  // Shows that the name was logged at all; otherwise the loop below would also pass on an empty
  // log.
  EXPECT_NE(log.find("Nope"), std::string::npos) << log;
  // Every line is the server's own: the prefix, then the number of its connection.
  std::istringstream lines(log);
  // rfind with position 0 tests whether the line starts with the prefix. The forged text begins
  // "cimserver: uid 0", without the connection number, so it would fail as a line of its own.
  for (std::string line; std::getline(lines, line);)
    EXPECT_EQ(line.rfind("cimserver: #1 ", 0), 0u) << line;
  // getline splits at line feeds only, so a bare carriage return needs its own check.
  EXPECT_EQ(log.find('\r'), std::string::npos) << log;
}

// The verbose log tells for each connection when it opened, which request it is in and when and
// why it ended, so that a client left waiting shows where.
TEST_F(ServerFixture, VerboseLogFollowsEachConnection) {
  cimserver::ServerConfig config = Config();
  config.verbose = true;
  // The two time-outs under test are short, while the idle time stays at ten seconds so that it
  // cannot end a connection first and log another reason.
  config.readTimeoutMs = 200;
  config.unauthenticatedTimeoutMs = 200;
  config.idleTimeoutMs = 10000;
  StartServer(std::move(config));
  const std::string post = CimPost(IntrinsicXml("EnumerateInstanceNames", kClassName),
                                   "CIMMethod: EnumerateInstanceNames\r\nCIMObject: root%2Fzezudevar\r\n");
  // The connections are opened in this order, one at a time, so row i is connection number i + 1
  // in the log. Reordering the rows also breaks the two checks at the end that name #1 and #2.
  struct {
    const char* what;
    bool tcp;
    std::string sent;
    int requests;  // sent one after the other, each answered; or sent once, then the server ends it
    bool clientCloses;
    const char* why;
  } cases[] = {
      {"two requests, then the peer closes", false, post, 2, true, "peer closed"},
      {"a request that stops half way", false, post.substr(0, post.size() - 5), 1, false,
       "request not complete in time"},
      {"a loopback peer that never logs in", true, "", 0, false, "no login in time"},
  };
  testing::internal::CaptureStderr();
  for (const auto& c : cases) {
    int fd = c.tcp ? ConnectTcp(server_->HttpPort()) : ConnectUnix(SocketPath());
    ASSERT_GE(fd, 0);
    if (c.clientCloses) {
      for (int i = 0; i < c.requests; ++i) {
        SendRaw(fd, c.sent);
        EXPECT_EQ(ReadAnswer(fd).status, 200);
      }
    } else {
      if (!c.sent.empty()) SendRaw(fd, c.sent);
      // Passes over whatever the server answers before it gives up; status 0 means that the
      // connection has ended, which is what writes the closing line.
      while (ReadAnswer(fd).status != 0) {
      }
    }
    close(fd);
  }
  server_->Stop();  // every line is written
  const std::string log = testing::internal::GetCapturedStderr();
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    const std::string peer = "cimserver: #" + std::to_string(i + 1) +
                             (cases[i].tcp ? R"( tcp 127\.0\.0\.1:\d+)" : "") + " uid " + std::to_string(getuid());
    EXPECT_TRUE(std::regex_search(log, std::regex(peer + " connected\n"))) << log;
    // A request that stopped half way counts as one, and a peer that sent nothing as none. The
    // duration varies, so any number is accepted for it.
    EXPECT_TRUE(std::regex_search(log, std::regex(peer + " closed after " + std::to_string(cases[i].requests) +
                                                  R"( request\(s\) in \d+ ms: )" + cases[i].why + "\n")))
        << log;
  }
  // Requests are numbered within their connection. The CIMObject value appears as it was sent,
  // with %2F not turned back into a slash.
  EXPECT_NE(log.find("#1 uid " + std::to_string(getuid()) +
                     " request 2: POST /cimom CIMMethod=EnumerateInstanceNames CIMObject=root%2Fzezudevar\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("#2 uid " + std::to_string(getuid()) + " request timed out\n"), std::string::npos) << log;
}

TEST_F(ServerFixture, AStalledClientDoesNotBlockOthers) {
  StartServer();
  int stalled = ConnectUnix(SocketPath());
  // Declares 100 body bytes and sends 4, so the server keeps waiting for the rest while the
  // clients below are served.
  SendRaw(stalled, "POST /cimom HTTP/1.1\r\nContent-Length: 100\r\n\r\n<CIM");
  for (int i = 0; i < 4; ++i) {
    // Joined at once, so the four clients come one after another, each while the stalled request
    // is still open.
    std::thread([&] {
      cimclient::Client c;
      c.ConnectLocal(SocketPath());
      EXPECT_EQ(c.EnumerateInstanceNames("root/zezudevar", "T_Base").size(), 2u);
    }).join();
  }
  close(stalled);
}

// On Linux /proc/self/task has one entry per thread of the process. Test and server share the
// process, so the server's threads are counted too.
size_t ThreadsOfThisProcess() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// A thread waits ready for the next connection; serving one after another neither piles up
// waiting threads nor keeps a connection's thread once it ends.
TEST_F(ServerFixture, OneSpareThreadWaitsHoweverManyConnectionsCameBefore) {
  StartServer();
  // Taken once the server is up, so the count includes the thread that waits for the first
  // connection.
  const size_t before = ThreadsOfThisProcess();
  for (int i = 0; i < 10; ++i) {
    cimclient::Client client;
    client.ConnectLocal(SocketPath());
    EXPECT_EQ(client.EnumerateInstanceNames("root/zezudevar", "T_Base").size(), 2u) << i;
  }
  // A connection's thread may end a little after its client is gone, so the count gets up to 300
  // waits of 10 ms, three seconds, to fall back.
  for (int waited = 0; ThreadsOfThisProcess() > before && waited < 300; ++waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Equal, not just at most: fewer threads would mean that none waits for the next connection.
  EXPECT_EQ(ThreadsOfThisProcess(), before);
}

TEST_F(ServerFixture, StopFinishesCallsInProgressAndRemovesTheSocket) {
  StartServer();
  cim::Value result;
  std::thread caller([&] {
    cimclient::Client c;
    c.ConnectLocal(SocketPath());
    std::vector<cim::ParamValue> out;
    cim::ObjectPath p;
    p.className = "T_Service";
    // Written on the caller's thread and read only after caller.join(), so it needs no lock.
    result = c.InvokeMethod("root/zezudevar", p, "Block", {}, out);
  });
  int idle = ConnectUnix(SocketPath());  // an idle keep-alive connection must not hold up the stop
  // Makes sure that the call has reached the server and is held there; otherwise the stop could
  // come before it and there would be nothing to finish.
  ops_.WaitUntilBlocked();
  // Stop waits for the held call, so it runs on a thread of its own and leaves this one free to
  // release that call.
  std::thread stopper([&] { server_->Stop(); });
  ops_.Release();
  caller.join();
  stopper.join();
  // The caller got its complete answer although the server was being stopped.
  EXPECT_EQ(result.elements.at(0).u, 4096u);
  EXPECT_FALSE(std::filesystem::exists(SocketPath()));
  EXPECT_LT(ConnectUnix(SocketPath()), 0);
  close(idle);
}

TEST_F(ServerFixture, StartRefusesUnsafeOrConflictingSetups) {
  StartServer();
  struct stat st{};
  ASSERT_EQ(stat(SocketPath().c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions: read and write for owner and
  // group, nothing for others.
  EXPECT_EQ(st.st_mode & 0777, 0660u);

  // Each refused setup differs from a working one in a single respect, so that the exception has
  // one cause. The server is built outside EXPECT_THROW: the refusal must come from Start.
  auto refused = [&](cimserver::ServerConfig c) {
    cimserver::HttpServer s(std::move(c), *dispatcher_);
    EXPECT_THROW(s.Start(), std::runtime_error);
  };
  refused(Config());  // a live server owns the socket

  cimserver::ServerConfig noPasswords = Config();
  // A socket path of its own, so that the live server is not the reason; what remains is a TCP
  // port without passwords to check logins against.
  noPasswords.socketPath = dir_ + "/other.socket";
  noPasswords.passwords.reset();
  refused(noPasswords);

  cimserver::ServerConfig regularFile = Config();
  // Points the socket path at the password file, a regular file that Start must neither replace
  // nor remove. The port of -1 keeps a clash over TCP from being the cause.
  regularFile.socketPath = dir_ + "/passwd";
  regularFile.httpPort = -1;
  refused(regularFile);
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/passwd"));  // never deleted

  // A stale socket of a dead server is replaced.
  server_->Stop();
  // Binding creates the socket file, and closing the descriptor does not remove it. That leaves a
  // socket nobody listens on, as a server that died would, and Start has to tell it from the live
  // one refused above.
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  // The structure is zeroed and at most its size less one is copied, so the path stays terminated.
  strncpy(a.sun_path, SocketPath().c_str(), sizeof a.sun_path - 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  close(fd);
  StartServer();
  EXPECT_EQ(Exchange(CimPost(IntrinsicXml("EnumerateInstanceNames", kClassName))).status, 200);
}

}  // namespace
}  // namespace cimserver_test
