// The two provider requests that the adapter layers read at discovery: one NIC configuration
// parameter (42) and the 10G controllers' firmware record (18), through the in-process broker
// against the simulated management library of the default host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "provider/core/support/QarnSleep.h"
#include "hxapi.h"
#include "hxapi_sim.h"
#include "provider/serviceapi/tests/service_test_env.h"

namespace {

using sapitest::Base64;

// Counts calls of the sleep hook, not time slept. It is at namespace scope so that the hook's
// lambda can reach it without a capture.
unsigned gSleeps = 0;

// The first function of the first adapter of `nicType`; on the default host type 5 has
// SpeedDuplex 12 and JumboPacket, type 2 the text parameter NetworkAddress.
std::uint32_t FirstHandleOfType(std::uint32_t nicType) {
  std::uint32_t count = 0;
  EXPECT_EQ(HxapiGetNumPhyNicEx(&count), 0u);
  std::vector<std::uint32_t> handles(count);
  EXPECT_EQ(HxapiGetAllPhyNicHandles(handles.data(), count), 0u);
  for (std::uint32_t h : handles) {
    // A fresh record for each handle, so that a failed read can't leave the previous adapter's
    // type to be compared.
    HX_ADAPTER_INFO_EX r{};
    r.version = 11;
    if (HxapiGetPhyNic(h, &r) == 0 && r.info.nic_type == nicType) return h;
  }
  return 0;
}

// The element by which the requests name a NIC: bus, device and function in decimal and the
// service name, joined by colons, then Base64 encoded. Bus 5, device 0, function 0 and service
// "svc" give "5:0:0:svc" before encoding.
std::string PnpElement(std::uint32_t handle) {
  HX_ADAPTER_INFO_EX r{};
  r.version = 11;
  char service[HX_SERVICE_NAME_SIZE] = {};
  EXPECT_EQ(HxapiGetPhyNic(handle, &r), 0u);
  EXPECT_EQ(HxapiGetServiceName(handle, service, sizeof service), 0u);
  const std::string pnp = std::to_string(r.bus_no) + ":" + std::to_string(r.device_no) + ":" +
                          std::to_string(r.function_no) + ":" + service;
  return "<PhyPnpId>" + Base64(pnp) + "</PhyPnpId>";
}

std::string Doc(const std::string& root, const std::string& body) {
  return "<?xml version=\"1.0\"?><" + root + ">" + body + "</" + root + ">";
}

// Counts the log entries of one library function by exact name, whatever their handle or result,
// so a call answered busy counts like one that succeeded.
unsigned LoggedCalls(const char* name) {
  unsigned n = 0;
  for (std::uint32_t i = 0; i < hxsim_log_count(); ++i) {
    char call[64] = {};
    std::uint32_t handle = 0, result = 0;
    if (hxsim_log_entry(i, call, sizeof call, &handle, &result) == 0 && std::string(call) == name) ++n;
  }
  return n;
}

// Puts a counting hook on the provider's sleeps, so that a case can check how often a request
// paused between attempts.
class NicDetailRequests : public sapitest::ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    gSleeps = 0;
    QarnSetSleepHook([](unsigned) { ++gSleeps; });
  }
  void TearDown() override {
    // The hook is global to the process: left in place, it would go on counting for tests that run
    // after this one.
    QarnSetSleepHook(nullptr);
    ServiceTest::TearDown();
  }
};

TEST_F(NicDetailRequests, ParameterAndFirmwareRecord) {
  const std::uint32_t handle = FirstHandleOfType(5);
  ASSERT_NE(handle, 0u);
  const std::string pnp = PnpElement(handle);
  // `type` is a whole OutputType element or an empty string, which lets a case leave the element
  // out altogether.
  const auto param = [&](const std::string& name, const std::string& type) {
    return Doc("HxapiGetQarnNicParamInfo_INPUT",
               pnp + "<ParamName>" + name + "</ParamName>" + type);
  };
  const std::uint32_t textHandle = FirstHandleOfType(2);
  ASSERT_NE(textHandle, 0u);
  const std::string textParam = Doc("HxapiGetQarnNicParamInfo_INPUT",
                                    PnpElement(textHandle) + "<ParamName>NetworkAddress</ParamName>"
                                                             "<OutputType>1</OutputType>");
  // `calls` and `sleeps` pin down the retries: two busy answers cost two sleeps and a third call
  // that succeeds, while an endless busy stops after 200 calls and returns the library's 63. Zero
  // calls, as for the wrong root, means the document was refused before the library was asked.
  struct Case {
    const char* what;
    std::uint16_t number;
    std::string document;
    std::uint32_t busy;  // scripted busy answers (code 63) before the real one
    std::uint32_t retVal;
    std::vector<std::string> present, absent;
    unsigned calls, sleeps;
  } cases[] = {
      {"value only", 42, param("SpeedDuplex", "<OutputType>0</OutputType>"), 0, 0,
       {"<Name>SpeedDuplex</Name><Value>12</Value>"}, {"<Param>", "<Enum>"}, 2, 0},
      {"no output type reads the value only", 42, param("JumboPacket", ""), 0, 0,
       {"<Value>9000</Value>"}, {"<Param>"}, 2, 0},
      {"full description of a numeric parameter: no enumeration", 42,
       param("JumboPacket", "<OutputType>-1</OutputType>"), 0, 0, {"<Value>9000</Value>", "<Value>word</Value>"},
       {"<Enum>"}, 2, 0},
      {"an empty attribute value does not end the list", 42, textParam, 0, 0,
       {"<Value>02A7C31016FF</Value>", "<Name>Default</Name>", "<Name>LimitText</Name>", "<Name>UpperCase</Name>"},
       {"<Enum>"}, 2, 0},
      {"unknown parameter: the library's code", 42, param("NoSuchParam", ""), 0, HXAPI_INVALID_PARAMETER, {}, {}, 1, 0},
      {"wrong root", 42, Doc("HxapiGetQARNNicParamInfo_INPUT", pnp), 0, 2042, {}, {}, 0, 0},
      {"firmware record", 18, Doc("HxapiGetQ293FwInfo_INPUT", pnp), 0, 0, {"<HxFwInfoQ293_OUTPUT>"}, {}, 1, 0},
      {"firmware record after two busy answers", 18, Doc("HxapiGetQ293FwInfo_INPUT", pnp), 2, 0,
       {"<HxFwInfoQ293_OUTPUT>"}, {}, 3, 2},
      {"firmware record, always busy", 18, Doc("HxapiGetQ293FwInfo_INPUT", pnp), 1000, 63, {}, {}, 200, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share the log and the counter, so both start at zero here; otherwise one case's
    // calls would add to the next one's.
    hxsim_log_clear();
    gSleeps = 0;
    const char* call = c.number == 18 ? "HxapiGetQ293FwInfo" : "HxapiGetQarnNicParamInfo";
    if (c.busy) hxsim_script_answer(call, 0, c.busy, 63);
    const sapitest::Outcome o = Call(c.number, c.document.c_str());
    // Drops the scripted answers not used up: the always busy case takes 200 of its 1000, and the
    // rest would meet a later call of the same function.
    hxsim_script_answer(call, 0, 0, 0);
    EXPECT_EQ(o.retVal, c.retVal) << o.response;
    for (const std::string& text : c.present) EXPECT_NE(o.response.find(text), std::string::npos) << o.response;
    for (const std::string& text : c.absent) EXPECT_EQ(o.response.find(text), std::string::npos) << o.response;
    // A failed request must hand back its code alone, with no partial document.
    if (c.retVal != 0) {
      EXPECT_TRUE(o.response.empty()) << o.response;
    }
    EXPECT_EQ(LoggedCalls(call), c.calls);
    EXPECT_EQ(gSleeps, c.sleeps);
  }
}

}  // namespace
