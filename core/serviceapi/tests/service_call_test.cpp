// The ServiceAPI call over the real CIM client and server: a scripted QARN_APIService behind
// the server, and the failure paths without any server.
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/cimserver/cim_dispatcher.h"
#include "core/serviceapi/cim_session.h"
#include "platform/cimserver/class_repository.h"
#include "core/api/tests/core_test_support.h"
#include "platform/cimserver/http_server.h"
#include "core/serviceapi/ksx_cim_parser.h"
#include "core/serviceapi/wbem_interface.h"
#include "core/iscsi/tests/adapter_test_support.h"
#include "core/iscsi/zw_ois_adapter.h"
#include "core/api/qvu_localization.h"
#include "core/api/qvu_convert.h"
#include "core/api/qvu_log.h"

namespace {

using coretest::ReadFile;

// Answers ServiceAPI with a scripted return value and outputs; remembers what arrived and counts
// the look-ups of the service. Like the provider, it knows the service only under the host's
// current name.
class FakeServiceAPI : public cim::Operations {
 public:
  uint32_t returnValue = 0;
  std::vector<cim::ParamValue> outputs;
  bool fail = false;
  std::string hostName = "host-a";
  std::vector<cim::ParamValue> received;
  std::string method;
  int enumerations = 0;
  int invocations = 0;  // that reached the service
  // When set, answers each call that reached the service by its request number, in place of
  // returnValue and outputs.
  std::function<uint32_t(uint64_t number, std::vector<cim::ParamValue>& out)> answer;
  // What reads of a job give, one after the other; the last stays (a finished job stays readable).
  std::vector<cim::Instance> jobReads;
  std::vector<cim::ObjectPath> jobsRead;
  // Calls of the method "Hold" stay in the provider until Release(): their connections are busy.
  std::mutex holdMutex;
  std::condition_variable holdChanged;
  int holding = 0;
  bool released = false;

  void WaitHolding(int count) {
    std::unique_lock<std::mutex> lock(holdMutex);
    holdChanged.wait(lock, [&] { return holding >= count; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(holdMutex);
    released = true;
    holdChanged.notify_all();
  }

  std::vector<cim::ObjectPath> EnumerateInstanceNames(const cim::Context&, const std::string& ns,
                                                      const std::string& cls) override {
    if (cls != "QARN_APIService") return {};
    ++enumerations;
    cim::ObjectPath p;
    p.nameSpace = ns;
    p.className = cls;
    p.keys.push_back({"Name", cim::Value::FromString("APIService")});
    p.keys.push_back({"CreationClassName", cim::Value::FromString("QARN_APIService")});
    p.keys.push_back({"SystemName", cim::Value::FromString(hostName)});
    return {p};
  }
  cim::Value InvokeMethod(const cim::Context&, const cim::ObjectPath& path, const std::string& m,
                          const std::vector<cim::ParamValue>& in,
                          std::vector<cim::ParamValue>& out) override {
    const cim::KeyBinding* system = path.FindKey("SystemName");
    if (!system || system->value.elements.at(0).str != hostName)
      throw cim::Error(cim::kErrNotFound, "no such instance");
    if (m == "Hold") {
      std::unique_lock<std::mutex> lock(holdMutex);
      ++holding;
      holdChanged.notify_all();
      holdChanged.wait(lock, [&] { return released; });
      return cim::Value::FromUnsigned(cim::Type::Uint32, 0);
    }
    ++invocations;
    method = m;
    received = in;
    if (fail) throw cim::Error(cim::kErrFailed, "provider gone");
    if (answer) {
      uint64_t number = 0;
      for (const cim::ParamValue& p : in)
        if (p.name == "Number") number = p.value.elements.at(0).u;
      return cim::Value::FromUnsigned(cim::Type::Uint32, answer(number, out));
    }
    out = outputs;
    return cim::Value::FromUnsigned(cim::Type::Uint32, returnValue);
  }
  [[noreturn]] static void No() { throw cim::Error(cim::kErrNotSupported, "not here"); }
  std::vector<cim::Instance> EnumerateInstances(const cim::Context&, const std::string&,
                                                const std::string&, const cim::PropertyList&) override { No(); }
  cim::Instance GetInstance(const cim::Context&, const cim::ObjectPath& path, const cim::PropertyList&) override {
    if (path.className != "CIM_ConcreteJob" || jobReads.empty()) No();
    jobsRead.push_back(path);
    const cim::Instance read = jobReads.front();
    if (jobReads.size() > 1) jobReads.erase(jobReads.begin());
    return read;
  }
  cim::ObjectPath CreateInstance(const cim::Context&, const std::string&, const cim::Instance&) override { No(); }
  void ModifyInstance(const cim::Context&, const cim::ObjectPath&, const cim::Instance&,
                      const cim::PropertyList&) override { No(); }
  void DeleteInstance(const cim::Context&, const cim::ObjectPath&) override { No(); }
  std::vector<cim::Instance> ExecQuery(const cim::Context&, const std::string&, const std::string&,
                                       const std::string&) override { No(); }
  std::vector<cim::Instance> Associators(const cim::Context&, const cim::ObjectPath&, const std::string&,
                                         const std::string&, const std::string&, const std::string&,
                                         const cim::PropertyList&) override { No(); }
  std::vector<cim::ObjectPath> AssociatorNames(const cim::Context&, const cim::ObjectPath&,
                                               const std::string&, const std::string&,
                                               const std::string&, const std::string&) override { No(); }
  std::vector<cim::Instance> References(const cim::Context&, const cim::ObjectPath&, const std::string&,
                                        const std::string&, const cim::PropertyList&) override { No(); }
  std::vector<cim::ObjectPath> ReferenceNames(const cim::Context&, const cim::ObjectPath&,
                                              const std::string&, const std::string&) override { No(); }
};

class ServiceCallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Localization::Instance(L"en");
    socket_ = (work_.path() / "cim.socket").string();
    setenv("QVU_CIM_SOCKET", socket_.c_str(), 1);
  }
  void TearDown() override {
    ForgetCimServerSilenceForTests();  // each case has a server of its own, or none
    if (server_) server_->Stop();
    server_.reset();
    dispatcher_.reset();
    unsetenv("QVU_CIM_SOCKET");
    Localization::DeleteInstance();
    CloseLog();
  }
  void StartServer(size_t placesPerUser = 32) {
    dispatcher_ = std::make_unique<cimserver::Dispatcher>(provider_, classes_);
    cimserver::ServerConfig config;
    config.socketPath = socket_;
    config.maxConnectionsPerUser = placesPerUser;
    server_ = std::make_unique<cimserver::HttpServer>(config, *dispatcher_);
    server_->Start();
  }
  // Sends request 7 and captures what reaches standard output.
  int Send(KSXCIMParser& request, std::string& stdoutText) {
    request.SetNumber(API_HxapiGetAdapterInfoEx);
    request.SetRequestXML(request.BuildRequestDocument({{L"PhyPnpId", L"QQ=="}}));
    testing::internal::CaptureStdout();
    const int result = request.ExecKSXServiceAPI();
    stdoutText = testing::internal::GetCapturedStdout();
    return result;
  }

  // Sends request 7 answered with a small document; the call's result.
  int SendAnswered() {
    provider_.outputs = {{"RetVal", cim::Value::FromUnsigned(cim::Type::Uint32, 0), true},
                         {"ResponseXML", cim::Value::FromString("<a>1</a>"), true}};
    KSXCIMParser request;
    std::string out;
    const int result = Send(request, out);
    EXPECT_EQ(out, "");
    if (result == 0) {
      EXPECT_EQ(request.GetResponseXML(), L"<a>1</a>");
    }
    return result;
  }

  coretest::TempWorkDir work_;
  std::string socket_;
  FakeServiceAPI provider_;
  cimserver::ClassRepository classes_;
  std::unique_ptr<cimserver::Dispatcher> dispatcher_;
  std::unique_ptr<cimserver::HttpServer> server_;
};

TEST_F(ServiceCallTest, NoServerGivesTheFailureCodeAndEmptyResults) {
  KSXCIMParser request;
  std::string out;
  EXPECT_EQ(Send(request, out), 0x1003);  // nothing listens at the socket
  EXPECT_EQ(out, "");
  EXPECT_TRUE(request.GetAPIRetValue().empty());
  EXPECT_TRUE(request.GetRetVal().empty());
  EXPECT_TRUE(request.GetResponseXML().empty());
  EXPECT_NE(ReadFile("qvucore.log").find("CIMClient::connectLocal Failed - "), std::string::npos);
}

TEST_F(ServiceCallTest, SuccessCarriesTheDocumentsBothWays) {
  const std::string response =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><HxapiGetAdapterInfoEx_OUTPUT><x>Caf\xC3\xA9</x>"
      "</HxapiGetAdapterInfoEx_OUTPUT>";
  provider_.outputs = {{"RetVal", cim::Value::FromUnsigned(cim::Type::Uint32, 0), true},
                       {"ResponseXML", cim::Value::FromString(response), true}};
  StartServer();
  KSXCIMParser request;
  std::string out;
  EXPECT_EQ(Send(request, out), 0);
  EXPECT_EQ(out, "");
  EXPECT_EQ(request.GetAPIRetValue(), L"0");
  EXPECT_EQ(request.GetRetVal(), L"0");
  EXPECT_EQ(request.GetResponseXML(),
            L"<?xml version=\"1.0\" encoding=\"UTF-8\"?><HxapiGetAdapterInfoEx_OUTPUT><x>Caf\u00E9</x>"
            L"</HxapiGetAdapterInfoEx_OUTPUT>");

  ASSERT_EQ(provider_.received.size(), 2u);
  EXPECT_EQ(provider_.method, "ServiceAPI");
  EXPECT_EQ(provider_.received[0].name, "Number");
  EXPECT_EQ(provider_.received[0].value.type, cim::Type::Uint16);
  EXPECT_EQ(provider_.received[0].value.elements.at(0).u, 7u);
  EXPECT_EQ(provider_.received[1].name, "RequestXML");
  EXPECT_EQ(provider_.received[1].value.elements.at(0).str,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><HxapiGetAdapterInfoEx_INPUT><PhyPnpId>QQ=="
            "</PhyPnpId></HxapiGetAdapterInfoEx_INPUT>");
}

// A refusal is told as what the provider answered, for the request it answered: 2006 is a busy
// port for a request that changes it and nothing to report for one that reads it. Nothing is
// printed: the core is a library, its callers' standard output is theirs.
TEST_F(ServiceCallTest, ReturnValuesOtherThanZero) {
  StartServer();
  const struct {
    APINumber number;
    uint32_t value;
    const char* retVal;  // nullptr: no RetVal
    int result;
    const wchar_t* detail;
    const char* responseXML = nullptr;  // what the refusal names: the port's holder, a missing program
  } cases[] = {
      {API_HxapiSetIscsiCfg, 2, "2006", 0x1005, L"ServiceAPI request HxapiSetIscsiCfg (149) answered 2006: another request holds the port's lock (or the port is gone)."},
      {API_HxapiSetIscsiCfg, 2, "2006", 0x100B, L"ServiceAPI request HxapiSetIscsiCfg (149) answered 2006: a self test holds the port's lock.",
       "<XML_PORT_HELD><HeldBy>a self test</HeldBy></XML_PORT_HELD>"},
      {API_GetFCoEDeviceStats, 2, "2006", 0x1006, nullptr, "<XML_PORT_HELD><HeldBy>a self test</HeldBy></XML_PORT_HELD>"},
      {API_HxapiSetISCSIConfigExInfo, 2, "2006", 0x1005, nullptr},
      {API_GetFCoEDeviceStats, 2, "2006", 0x1006, L"ServiceAPI request GetFCoEDeviceStats (158) answered 2006: the provider has no object of the port to read it from."},
      {API_ReportISNSServerList, 2, "2006", 0x1006, nullptr},
      // A program of the host the provider runs was not there to start: told as that, naming it.
      {API_AddISNSServer, 2, "2056", 0x901D, L"ServiceAPI request AddISNSServer (57) answered 2056: iscsiadm is missing on the host.",
       "<XML_PROGRAM_MISSING><Program>iscsiadm</Program></XML_PROGRAM_MISSING>"},
      {API_GetiSCSITargetPortalAndLuns, 2, "2056", 0x901D,
       L"ServiceAPI request GetiSCSITargetPortalAndLuns (61) answered 2056: a program it runs is missing on the host."},
      // 2054 is a virtual port that exists already, on the request that makes them: no program.
      {static_cast<APINumber>(101), 2, "2054", 0x1008, L"ServiceAPI request CreateVirtualPort (101) answered 2 with code 2054."},
      {API_HxapiGetAdapterInfoEx, 2, "2042", 0x1008, L"ServiceAPI request HxapiGetAdapterInfoEx (7) answered 2 with code 2042."},
      {API_HxapiGetAdapterInfoEx, 2, nullptr, 0x1008, L"ServiceAPI request HxapiGetAdapterInfoEx (7) answered 2."},
      // The management library's own code, passed through: a refusal with its reason, on both boot
      // writers alike, never a held port.
      {API_HxapiSetIscsiCfg, 2, "12", 0x1008,
       L"ServiceAPI request HxapiSetIscsiCfg (149) answered 2 with code 12: the management library refused it (the "
       L"image could not be read or written)."},
      {API_HxapiSetFcoeCfg, 2, "12", 0x1008,
       L"ServiceAPI request HxapiSetFcoeCfg (151) answered 2 with code 12: the management library refused it (the "
       L"image could not be read or written)."},
      {API_HxapiSetFcoeCfg, 2, "99", 0x1008,
       L"ServiceAPI request HxapiSetFcoeCfg (151) answered 2 with code 99: the management library refused it."},
      {API_HxapiGetAdapterInfoEx, 4, nullptr, 0x1007, nullptr},
      // Taken as a job without naming it: whether it was done cannot be known, so it is no success.
      {API_HxapiGetAdapterInfoEx, 4096, nullptr, 0x1002,
       L"ServiceAPI request HxapiGetAdapterInfoEx (7) was started as a job, but the provider named no job."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.number) + " " + std::to_string(c.value));
    provider_.returnValue = c.value;
    provider_.outputs.clear();
    if (c.retVal) provider_.outputs = {{"RetVal", cim::Value::FromUnsigned(cim::Type::Uint32, std::stoul(c.retVal)), true}};
    if (c.responseXML) provider_.outputs.push_back({"ResponseXML", cim::Value::FromString(c.responseXML), true});
    KSXCIMParser request;
    request.SetNumber(c.number);
    request.SetRequestXML(request.BuildRequestDocument({{L"PhyPnpId", L"QQ=="}}));
    testing::internal::CaptureStdout();
    EXPECT_EQ(request.ExecKSXServiceAPI(), c.result);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(request.GetAPIRetValue(), std::to_wstring(c.value));
    EXPECT_TRUE(request.GetResponseXML().empty());
    if (c.detail) {
      EXPECT_NE(ReadFile("qvucore.log").find(QVU_ConvertToString(c.detail)), std::string::npos);
    }
  }
  EXPECT_NE(ReadFile("qvucore.log").find(
                "Execution of ServiceAPI method with HxapiGetAdapterInfoEx command Failed.(2)"),
            std::string::npos);

  // Zero without any output parameter is no answer at all.
  provider_.returnValue = 0;
  KSXCIMParser request;
  std::string out;
  EXPECT_EQ(Send(request, out), 0x1002);
}

// A request the provider runs as a job (DCBX's set, 130) is told as the job ended: its JobStatus
// is the answer of a completed job; a failed one is read as a synchronous refusal of its
// ErrorCode would be, with the job's document naming a missing program or a port's holder.
cim::Instance JobRead(uint16_t state, const char* status, uint16_t errorCode = 0, const char* description = "") {
  cim::Instance job;
  job.className = "CIM_ConcreteJob";
  job.properties.push_back({"JobState", cim::Value::FromUnsigned(cim::Type::Uint16, state), "", false});
  job.properties.push_back({"JobStatus", cim::Value::FromString(status), "", false});
  job.properties.push_back({"ErrorCode", cim::Value::FromUnsigned(cim::Type::Uint16, errorCode), "", false});
  job.properties.push_back({"ErrorDescription", cim::Value::FromString(description), "", false});
  return job;
}

// The provider takes the next request as its job `id`, whose end reads as `reads` in turn.
void TakeAsJob(FakeServiceAPI& provider, const char* id, std::vector<cim::Instance> reads) {
  cim::ObjectPath job;
  job.nameSpace = "root/qarn";
  job.className = "CIM_ConcreteJob";
  job.keys.push_back({"InstanceID", cim::Value::FromString(id)});
  provider.returnValue = 4096;
  provider.outputs = {{"Job", cim::Value::FromReference(job), true}};
  provider.jobReads = std::move(reads);
}

TEST_F(ServiceCallTest, ARequestRunAsAJobIsToldAsItsJobEnded) {
  StartServer();
  const char kDone[] = "<SetDCBXParams_OUTPUT/>";
  const struct {
    const char* name;
    std::vector<cim::Instance> reads;
    int result;
    const char* responseXML;
    const wchar_t* detail;
  } cases[] = {
      {"completed after running", {JobRead(4, ""), JobRead(4, ""), JobRead(7, kDone)}, 0, kDone, nullptr},
      {"the library refused", {JobRead(4, ""), JobRead(10, "", 2053, "ExecuteMethod() failed with error 2053")}, 0x1008,
       "", L"ServiceAPI request SetDCBXParams (130) answered 2 with code 2053."},
      {"the port busy", {JobRead(10, "", 2006, "failed")}, 0x1005, "",
       L"ServiceAPI request SetDCBXParams (130) answered 2006: another request holds the port's lock"},
      {"a program missing",
       {JobRead(10, "<XML_PROGRAM_MISSING><Program>lldptool</Program></XML_PROGRAM_MISSING>", 2056)}, 0x901D, "",
       L"ServiceAPI request SetDCBXParams (130) answered 2056: lldptool is missing on the host."},
      // What the failed change left and could not take back is said beside its refusal.
      {"a failed undo", {JobRead(10, "<XML_LEFT_BEHIND><Left>the record stays: /x/st_config</Left></XML_LEFT_BEHIND>", 2101)},
       0x1008, "",
       L"ServiceAPI request SetDCBXParams (130) answered 2 with code 2101. It could not take back all it did: the "
       L"record stays: /x/st_config."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TakeAsJob(provider_, "QARN:job-7", c.reads);
    provider_.jobsRead.clear();
    KSXCIMParser request;
    request.SetNumber(API_SetDCBXParams);
    request.SetRequestXML(request.BuildRequestDocument({{L"PhyPnpId", L"QQ=="}}, L"<Flag>12</Flag>"));
    EXPECT_EQ(request.ExecKSXServiceAPI(), c.result);
    EXPECT_EQ(request.GetResponseXML(), QVU_ConvertToWstring(c.responseXML));
    ASSERT_FALSE(provider_.jobsRead.empty());
    EXPECT_EQ(provider_.jobsRead.back().keys.at(0).value.elements.at(0).str, "QARN:job-7");
    if (c.detail) {
      EXPECT_NE(ReadFile("qvucore.log").find(QVU_ConvertToString(c.detail)), std::string::npos);
    }
  }
}

TEST_F(ServiceCallTest, CimErrorIsLoggedWithSecretsMasked) {
  provider_.fail = true;
  StartServer();
  KSXCIMParser request;
  request.SetNumber(API_HxapiSetIscsiCfg);
  request.SetRequestXML(request.BuildRequestDocument(
      {{L"PhyPnpId", L"QQ=="}}, L"<target1><chap_password>s3cret-value</chap_password></target1>"));
  testing::internal::CaptureStdout();
  EXPECT_EQ(request.ExecKSXServiceAPI(), 0x1008);  // the server answered: an error of its own
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  const std::string log = ReadFile("qvucore.log");
  EXPECT_NE(log.find("CIMClient::invokeMethod Failed - "), std::string::npos);
  EXPECT_NE(log.find("CIMClient::ExecKSXServiceAPI Failed - "), std::string::npos);
  EXPECT_NE(log.find("<chap_password>********</chap_password>"), std::string::npos);
  EXPECT_EQ(log.find("s3cret-value"), std::string::npos);
}

// Each call outside an entry call opens its own connection: only the first looks the service up.
// A renamed host's kept path is refused by the server without running the method; the call then
// looks the service up again and succeeds, and nothing of that is logged.
TEST_F(ServiceCallTest, ServicePathIsKeptAcrossConnectionsUntilTheHostIsRenamed) {
  StartServer();
  EXPECT_EQ(SendAnswered(), 0);
  EXPECT_EQ(SendAnswered(), 0);
  EXPECT_EQ(provider_.enumerations, 1);
  EXPECT_EQ(provider_.invocations, 2);

  provider_.hostName = "host-b";
  EXPECT_EQ(SendAnswered(), 0);
  EXPECT_EQ(provider_.enumerations, 2);
  EXPECT_EQ(provider_.invocations, 3);
  EXPECT_EQ(SendAnswered(), 0);
  EXPECT_EQ(provider_.enumerations, 2);
  EXPECT_EQ(ReadFile("qvucore.log").find("Failed"), std::string::npos);
}

// Other failures on a kept path are not retried and are logged as on a path just looked up; the
// next call looks the service up again.
TEST_F(ServiceCallTest, OtherFailuresOnAKeptPathAreNotRetried) {
  StartServer();
  EXPECT_EQ(SendAnswered(), 0);
  provider_.fail = true;
  EXPECT_EQ(SendAnswered(), 0x1008);  // the server's answer was a CIM error
  EXPECT_EQ(provider_.invocations, 2);
  const std::string log = ReadFile("qvucore.log");
  EXPECT_NE(log.find("CIMClient::invokeMethod Failed - "), std::string::npos);
  EXPECT_NE(log.find("RequestXML : "), std::string::npos);
  EXPECT_NE(log.find("CIMClient::ExecKSXServiceAPI Failed - "), std::string::npos);

  provider_.fail = false;
  EXPECT_EQ(SendAnswered(), 0);
  EXPECT_EQ(provider_.enumerations, 2);
}

// `call` on a connection of its own, once the server has a place for it: the server may still
// count a connection whose answer has just gone as busy, and turn a newcomer away meanwhile.
void OnceThereIsAPlace(const std::string& socket, const std::function<void(cimclient::Client&)>& call) {
  for (;;) {
    try {
      cimclient::Client client;
      client.ConnectLocal(socket);
      return call(client);
    } catch (const cimclient::ServerBusyError&) {
    }
  }
}

// The places of the user on the server (kPlaces) each taken by a call the provider holds: a
// newcomer closes the user's idle connection for it, and the server turns the user's next
// connection away (503).
constexpr size_t kPlaces = 2;
class HeldPlaces {
 public:
  HeldPlaces(FakeServiceAPI& provider, const std::string& socket) : provider_(provider) {
    for (size_t i = 0; i < kPlaces; ++i)
      threads_.emplace_back([&provider, socket] {
        OnceThereIsAPlace(socket, [&](cimclient::Client& client) {
          std::vector<cim::ParamValue> out;
          client.InvokeMethod("root/zezudevar", Service(provider), "Hold", {}, out);
        });
      });
    provider_.WaitHolding(kPlaces);
  }
  ~HeldPlaces() {
    provider_.Release();
    for (std::thread& thread : threads_) thread.join();
  }

 private:
  static cim::ObjectPath Service(const FakeServiceAPI& provider) {
    cim::ObjectPath service;
    service.nameSpace = "root/zezudevar";
    service.className = "QARN_APIService";
    service.keys.push_back({"SystemName", cim::Value::FromString(provider.hostName)});
    return service;
  }

  FakeServiceAPI& provider_;
  std::vector<std::thread> threads_;
};

// A request the busy server turns away is told as having changed nothing only when no change of
// the entry call went before it: after an answered change request, or a change the call made
// through the library, it names what made the change and the request turned away; the job of an
// accepted change whose end the server would not let be read may have made it.
TEST_F(ServiceCallTest, ARequestTurnedAwayAfterAChangeTellsTheChangeAsMade) {
  // Each case on a server of its own: one whose places were just let go may count them as busy.
  const auto restart = [&] {
    if (server_) server_->Stop();
    server_.reset();
    StartServer(kPlaces);
    ForgetCimServerSilenceForTests();
    provider_.released = false, provider_.holding = 0;
  };
  const auto send = [](APINumber number) {
    KSXCIMParser request;
    request.SetNumber(number);
    request.SetRequestXML(request.BuildRequestDocument({{L"PhyPnpId", L"QQ=="}}));
    return request.ExecKSXServiceAPI();
  };
  const struct {
    const char* name;
    std::function<void()> before;
    APINumber turnedAway;
    unsigned long code;
    std::wstring reason;
  } cases[] = {
      {"a refresh after a refresh", [&] { EXPECT_EQ(send(API_HxapiRefreshData), 0); }, API_HxapiRefreshData, 0x100A,
       L"The CIM server is busy: it turned the request away for load, and nothing was changed; try again in a "
       L"moment; the remaining requests were not sent."},
      {"a read after an answered write", [&] { EXPECT_EQ(send(API_HxapiSetISCSIConfigExInfo), 0); },
       API_HxapiGetISCSIConfigExInfo, 0x100C,
       L"The change was made by ServiceAPI request HxapiSetISCSIConfigExInfo (199). The CIM server was then busy "
       L"and turned ServiceAPI request HxapiGetISCSIConfigExInfo (198) away for load: neither it nor the requests "
       L"after it were done. Read the setting back; the change need not be made again."},
      {"a refresh after the library's write",
       [&] {
         EXPECT_EQ(send(API_HxapiRefreshData), 0);
         NoteCimCallChange(L"the library's write");
       },
       API_HxapiRefreshData, 0x100C,
       L"The change was made by the library's write. The CIM server was then busy and turned ServiceAPI request "
       L"HxapiRefreshData (156) away for load: neither it nor the requests after it were done. Read the setting "
       L"back; the change need not be made again."},
  };
  provider_.outputs = {{"RetVal", cim::Value::FromUnsigned(cim::Type::Uint32, 0), true},
                       {"ResponseXML", cim::Value::FromString("<a>1</a>"), true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    const CimSessionScope call;
    c.before();
    const HeldPlaces held(provider_, socket_);
    EXPECT_EQ(send(c.turnedAway), static_cast<int>(c.code));
    EXPECT_EQ(CimServerUnansweredCode(), c.code);
    EXPECT_EQ(CimServerUnansweredReason(), c.reason);
  }

  // Request 130 taken as a job, its end read once as running; the places taken before the next read.
  restart();
  TakeAsJob(provider_, "QARN:job-8", {JobRead(4, ""), JobRead(7, "<SetDCBXParams_OUTPUT/>")});
  std::unique_ptr<HeldPlaces> held;
  WBEMInterface::SetJobPollPauseForTests([&] {
    if (!held) held = std::make_unique<HeldPlaces>(provider_, socket_);
  });
  {
    const CimSessionScope call;
    EXPECT_EQ(send(API_SetDCBXParams), 0x100D);
    EXPECT_EQ(CimServerUnansweredReason(),
              L"The CIM server took ServiceAPI request SetDCBXParams (130) as its job QARN:job-8, then was busy and "
              L"turned away the reading of the job's end: the change may have been made; read the setting back "
              L"before you run the command again; the remaining requests were not sent.");
  }
  WBEMInterface::SetJobPollPauseForTests(nullptr);
  EXPECT_EQ(provider_.jobsRead.size(), 1u);
}

// A server gone after the entry call's change (killed, say) is told alike: the change as made,
// naming what made it and the request not answered, never that nothing was changed and the
// command may be run again; a job of an accepted change whose end could not be read for it may
// have made the change.
TEST_F(ServiceCallTest, ARequestUnansweredAfterAChangeTellsTheChangeAsMade) {
  const auto send = [](APINumber number) {
    KSXCIMParser request;
    request.SetNumber(number);
    request.SetRequestXML(request.BuildRequestDocument({{L"PhyPnpId", L"QQ=="}}));
    return request.ExecKSXServiceAPI();
  };
  const auto gone = [&] {
    server_->Stop();
    server_.reset();
  };
  const struct {
    const char* name;
    std::function<void()> change;
    std::wstring madeBy;
  } cases[] = {
      {"an answered write", [&] { EXPECT_EQ(send(API_HxapiSetISCSIConfigExInfo), 0); },
       L"ServiceAPI request HxapiSetISCSIConfigExInfo (199)"},
      {"the library's write", [&] { NoteCimCallChange(L"the library's write"); }, L"the library's write"},
  };
  provider_.outputs = {{"RetVal", cim::Value::FromUnsigned(cim::Type::Uint32, 0), true},
                       {"ResponseXML", cim::Value::FromString("<a>1</a>"), true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartServer();
    ForgetCimServerSilenceForTests();
    const CimSessionScope call;
    EXPECT_EQ(send(API_HxapiRefreshData), 0);  // the connection is open before the change
    c.change();
    gone();
    EXPECT_EQ(send(API_HxapiRefreshData), 0x100E);
    EXPECT_EQ(CimServerUnansweredCode(), 0x100Eu);
    const std::wstring reason = CimServerUnansweredReason();
    EXPECT_EQ(reason.rfind(L"The change was made by " + c.madeBy + L". Then ServiceAPI request HxapiRefreshData (156) "
                           L"was not answered (", 0), 0u) << reason;
    EXPECT_NE(reason.find(L"): neither it nor the requests after it were done. Read the setting back once the CIM "
                          L"server answers; the change need not be made again."), std::wstring::npos) << reason;
    EXPECT_EQ(send(API_HxapiRefreshData), 0x100E) << "the requests after it are not sent";
  }

  // A change sent whole and not answered in time: the server may still make it.
  StartServer();
  ForgetCimServerSilenceForTests();
  WBEMInterface::SetRequestTimeoutForTests(300);
  std::mutex held;
  held.lock();
  provider_.answer = [&](uint64_t, std::vector<cim::ParamValue>&) {
    const std::lock_guard<std::mutex> wait(held);  // until the caller has given up
    return 0u;
  };
  {
    const CimSessionScope call;
    EXPECT_EQ(send(API_HxapiSetIscsiCfg), 0x1002);
    EXPECT_EQ(CimServerUnansweredReason(),
              L"ServiceAPI request HxapiSetIscsiCfg (149) was sent, and the CIM server did not answer it in time: the "
              L"change may have been made; read the setting back before you run the command again; the remaining "
              L"requests were not sent.");
  }
  held.unlock();
  WBEMInterface::SetRequestTimeoutForTests(0);
  provider_.answer = nullptr;
  gone();

  // Request 130 taken as a job, the server gone before its end was read.
  StartServer();
  ForgetCimServerSilenceForTests();
  TakeAsJob(provider_, "QARN:job-9", {JobRead(4, ""), JobRead(7, "<SetDCBXParams_OUTPUT/>")});
  bool stopped = false;
  WBEMInterface::SetJobPollPauseForTests([&] {
    if (!stopped) gone(), stopped = true;
  });
  {
    const CimSessionScope call;
    EXPECT_EQ(send(API_SetDCBXParams), 0x1009);
    const std::wstring reason = CimServerUnansweredReason();
    EXPECT_EQ(reason.rfind(L"The CIM server took ServiceAPI request SetDCBXParams (130) as its job QARN:job-9, then did "
                           L"not answer the reading of the job's end (", 0), 0u) << reason;
    EXPECT_NE(reason.find(L"): the change may have been made; read the setting back before you run the command again"),
              std::wstring::npos) << reason;
  }
  WBEMInterface::SetJobPollPauseForTests(nullptr);
}

// Operation 3 of an offload port over the client and the server: its IPv4 entry written, the
// read of its IPv6 entry (the second request 198) refused by the provider. The operation fails and
// says that the IPv4 settings were applied and why the IPv6 settings were not, with what the
// provider answered; request 199 went once.
TEST_F(ServiceCallTest, TcpIpSettingsWhoseIpv6ReadFailsAfterTheIpv4WriteAreToldAsAppliedInPart) {
  work_.InstallLocalization("en");
  Localization::DeleteInstance();
  Localization::Instance(L"en");
  StartServer();
  const std::string entries =
      "<HxapiGetISCSIConfigExInfo_OUTPUT><ISCSICfgExInfo_OUTPUT><IFACES><IFACE_INFO><iFaceFileName>a"
      "</iFaceFileName><isDHCP>0</isDHCP><IPCategory>2</IPCategory><isIPv4>1</isIPv4><VLAN_ID>0</VLAN_ID>"
      "<IPv4Address>1.1.1.1</IPv4Address><IPv4SubnetMask>255.255.255.0</IPv4SubnetMask><DefaultGateway/>"
      "<IPv6Address/><prefixlen>0</prefixlen><ModifiedState>0</ModifiedState><MTU>1500</MTU></IFACE_INFO>"
      "<IFACE_INFO><iFaceFileName>b</iFaceFileName><isDHCP>0</isDHCP><IPCategory>1</IPCategory><isIPv4>0"
      "</isIPv4><VLAN_ID>0</VLAN_ID><IPv4Address>0.0.0.0</IPv4Address><IPv4SubnetMask>255.255.255.0"
      "</IPv4SubnetMask><DefaultGateway>::</DefaultGateway><IPv6Address>::</IPv6Address><prefixlen>0</prefixlen>"
      "<ModifiedState>0</ModifiedState><MTU>1500</MTU></IFACE_INFO></IFACES></ISCSICfgExInfo_OUTPUT>"
      "</HxapiGetISCSIConfigExInfo_OUTPUT>";
  int reads = 0, writes = 0;
  provider_.answer = [&](uint64_t number, std::vector<cim::ParamValue>& out) -> uint32_t {
    if (number == API_HxapiGetISCSIConfigExInfo && ++reads == 2) {
      out = {{"RetVal", cim::Value::FromUnsigned(cim::Type::Uint32, 2049), true}};
      return 1;
    }
    writes += number == API_HxapiSetISCSIConfigExInfo;
    out = {{"RetVal", cim::Value::FromUnsigned(cim::Type::Uint32, 0), true},
           {"ResponseXML", cim::Value::FromString(number == API_HxapiGetISCSIConfigExInfo
                                                      ? entries
                                                      : "<HxapiSetISCSIConfigExInfo_OUTPUT/>"),
            true}};
    return 0;
  };
  class Offload : public ZWOISAdapter {
   public:
    Offload() : ZWOISAdapter(L"zwois") { m_pnpId = L"UENJXzA1"; }
  } adapter;
  _iSCSITcpIPConfigDTO_ config;
  config.DHCPEnabled = "No", config.IPAddress = "10.1.1.9", config.SubnetMask = "255.255.255.0";
  config.Gateway = "10.1.1.1", config.VlanEnabled = "No", config.VlanID = "0";
  config.DHCPEnabledIpv6 = "No", config.StaticIpv6 = "2001:db8::9", config.StaticPrefixlen = "64";
  const CimSessionScope call;
  const auto [code, detail] = adaptertest::Answered([&] { return adapter.iSCSISetTcpIpConfiguration(&config, nullptr); });
  EXPECT_EQ(code, 0x9023u);
  EXPECT_EQ(detail,
            L"The IPv4 settings were applied; the IPv6 settings were not: reading the IPv6 entry failed: The CIM "
            L"provider could not carry out the request. ServiceAPI request HxapiGetISCSIConfigExInfo (198) answered 1 "
            L"with code 2049.");
  EXPECT_EQ(reads, 2);
  EXPECT_EQ(writes, 1);
}

// A server gone after its path was kept: the same failure code and log line as with no server at
// all; back on the same socket, it is reached on the kept path again, at once: a socket nothing
// listens at refuses at once, so it is no silence that would cost a time-out to ask again.
TEST_F(ServiceCallTest, UnreachableServerAfterTheServicePathWasKept) {
  StartServer();
  EXPECT_EQ(SendAnswered(), 0);
  server_->Stop();
  server_.reset();
  KSXCIMParser request;
  std::string out;
  EXPECT_EQ(Send(request, out), 0x1003);
  EXPECT_EQ(out, "");
  EXPECT_TRUE(request.GetAPIRetValue().empty());
  EXPECT_TRUE(request.GetResponseXML().empty());
  const std::string log = ReadFile("qvucore.log");
  const size_t line = log.find("CIMClient::connectLocal Failed - ");
  ASSERT_NE(line, std::string::npos);
  EXPECT_EQ(log.find("CIMClient::connectLocal Failed - ", line + 1), std::string::npos);

  StartServer();
  EXPECT_EQ(SendAnswered(), 0);
  EXPECT_EQ(provider_.enumerations, 1);
  EXPECT_EQ(provider_.invocations, 2);
}

}  // namespace
