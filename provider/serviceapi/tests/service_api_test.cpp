// The outcome table of ServiceAPI, driven through the generated method entry point as the CIM
// server drives it: return value, and "RetVal", "ResponseXML" and "Job" present, null or absent.
#include "provider/core/concrete_job.h"
#include "provider/core/data_obj_lock.h"
#include "provider/serviceapi/tests/service_test_env.h"

namespace {

using namespace sapitest;

// A request whose three steps answer scripted codes; number 250 runs as a job, 251 does not.
struct Script {
    // Zero means the step succeeds. Any other value is the code that must turn up in "RetVal" or
    // in the job's error code.
    int parse = 0, execute = 0, output = 0;
    bool storeLockedDuringExecute = false;  // what the request saw while it ran
    bool storeLockedDuringOutput = false;
};
// Shared by the test and the scripted request, because the factory receives nothing but a number.
// A test sets it before the call and reads the lock flags after the request or its job has ended.
Script gScript;

class ScriptedImp : public XMLHxapiBaseClassImp {
public:
    using XMLHxapiBaseClassImp::XMLHxapiBaseClassImp;
    using XMLHxapiBaseClassImp::ParseInputXML;
    // Overriding one overload hides the base's others of the same name, which the using
    // declaration above keeps visible.
    int ParseInputXML(const char*) override { return gScript.parse; }
    int ExecuteMethod() override {
        // A device lock is refused while the whole store is locked.
        gScript.storeLockedDuringExecute = !VyxAutoDataObjLock("probe-device", 0).IsSuccessful();
        return gScript.execute;
    }
    int ConstructOutputXML(QarnStringT<char>& out) override {
        // The probe runs before the scripted code is looked at, so the flag is recorded even when
        // this step is told to fail.
        gScript.storeLockedDuringOutput = !VyxAutoDataObjLock("probe-device", 0).IsSuccessful();
        // On failure the output text is left as it was handed in.
        if (gScript.output == 0) out = "<?xml version=\"1.0\"?>\n<Scripted_OUTPUT>done</Scripted_OUTPUT>\n";
        return gScript.output;
    }
};

class ScriptedRequest : public XMLHxapiBaseClass {
public:
    // The implementation needs a pointer to its owner, so the base starts with none and the
    // scripted one is put in place here.
    explicit ScriptedRequest(bool async) : XMLHxapiBaseClass(nullptr), mAsync(async) { mpImp = new ScriptedImp(this); }
    bool IsAsync() override { return mAsync; }

private:
    bool mAsync;
};

// Returning null leaves the number to the regular requests, which is how the outcome table can mix
// real numbers such as 1 and 5 with the scripted 250 and 251.
XMLHxapiBaseClass* Scripted(std::uint32_t number) {
    if (number == 250 || number == 251) return new ScriptedRequest(number == 250);
    return nullptr;
}

class ServiceApiTest : public ServiceTest {
protected:
    // The override goes in after the base setup and is taken out again by the base class's
    // teardown.
    void SetUp() override {
        ServiceTest::SetUp();
        gScript = {};
        SetRequestFactoryOverride(Scripted);
    }
};

// An empty number or a null document means that the argument is not passed at all. The expected
// code is compared when "RetVal" should hold a value and is a filler otherwise.
struct OutcomeCase {
    const char* what;
    std::optional<NumberArg> number;
    const char* document;
    const char* principal;
    Script script;
    std::uint32_t ret;
    Arg retVal;
    std::uint32_t retValue;
    Arg response;
};

// Two kinds of failure are told apart. A missing or unknown number (return 2) and a refused caller
// (return 4) leave "RetVal" null, since no request ran. Once a request has run, "RetVal" carries
// its code, and a failing one still returns 2.
TEST_F(ServiceApiTest, OutcomeTable) {
    const OutcomeCase cases[] = {
        {"number missing", std::nullopt, "", "root", {}, 2, Arg::Null, 0, Arg::Null},
        // Read as the declared uint16 it fits: request 1, as given with its own type.
        {"number as uint32", NumberArg{1, CMPI_uint32}, "", "root", {}, 0, Arg::Value, 0, Arg::Value},
        {"number 0", NumberArg{0}, "", "root", {}, 2, Arg::Null, 0, Arg::Null},
        {"free number 22", NumberArg{22}, "", "root", {}, 2, Arg::Null, 0, Arg::Null},
        {"number 201", NumberArg{201}, "", "root", {}, 2, Arg::Null, 0, Arg::Null},
        {"number 65535", NumberArg{65535}, "", "root", {}, 2, Arg::Null, 0, Arg::Null},
        {"administrator request, non-root", NumberArg{21}, "", "nobody", {}, 4, Arg::Null, 0, Arg::Null},
        {"secret-bearing request, non-root", NumberArg{44}, "", "nobody", {}, 4, Arg::Null, 0, Arg::Null},
        {"async administrator request, non-root", NumberArg{75}, "", "nobody", {}, 4, Arg::Null, 0, Arg::Null},
        {"document does not parse", NumberArg{34}, "<HxapiGetTeamInfo2_INPUT>", "root", {}, 2, Arg::Value, 2042,
         Arg::Null},
        {"wrong root", NumberArg{5}, "<HxapiGetIscsiPnpId_INPUT/>", "root", {}, 2, Arg::Value, 2042, Arg::Null},
        {"storage request, empty document", NumberArg{157}, "", "root", {}, 2, Arg::Value, 2042, Arg::Null},
        {"unsupported", NumberArg{10}, nullptr, "nobody", {}, 2, Arg::Value, 200, Arg::Null},
        {"execute fails", NumberArg{251}, "", "root", {0, 2006, 0}, 2, Arg::Value, 2006, Arg::Null},
        {"output fails", NumberArg{251}, "", "root", {0, 0, 2005}, 2, Arg::Value, 2005, Arg::Null},
        {"async parse fails: answered at once", NumberArg{250}, "", "root", {2042, 0, 0}, 2, Arg::Value, 2042,
         Arg::Null},
        {"no document, no input needed", NumberArg{1}, nullptr, "nobody", {}, 0, Arg::Value, 0, Arg::Value},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gScript = c.script;
        const Outcome o = Call(c.number, c.document, c.principal);
        EXPECT_EQ(o.status, CMPI_RC_OK);
        EXPECT_EQ(o.ret, c.ret);
        EXPECT_EQ(o.retValKind, c.retVal);
        if (c.retVal == Arg::Value) {
            EXPECT_EQ(o.retVal, c.retValue);
        }
        EXPECT_EQ(o.responseKind, c.response);
        // This holds for number 250 as well: its document is parsed before a job is made, so a
        // parse failure is answered directly.
        EXPECT_EQ(o.jobKind, Arg::Absent);
    }
    EXPECT_EQ(VyxCIMDataContainer::GetContainer(false)->GetInstanceProvider("CIM_ConcreteJob")->GetCount(), 0u)
        << "no job for a request answered at once";
}

TEST_F(ServiceApiTest, SynchronousSuccessCarriesTheResponse) {
    gScript = {};
    const Outcome o = Call(251);
    EXPECT_EQ(o.ret, 0u);
    EXPECT_EQ(o.retValKind, Arg::Value);
    EXPECT_EQ(o.retVal, 0u);
    EXPECT_NE(o.response.find("<Scripted_OUTPUT>done</Scripted_OUTPUT>"), std::string::npos);
}

// A started job returns 4096 and leaves "RetVal" and "ResponseXML" absent, not null. The result is
// then read from the job: the response as its status text on success, or the failing step's code
// as its error code.
TEST_F(ServiceApiTest, AsynchronousRequestEndsInItsJob) {
    struct Case {
        const char* what;
        Script script;
        std::uint16_t state, errorCode;
        bool responseInStatus;
    } cases[] = {
        {"success", {}, JS_Completed, 0, true},
        {"execute fails", {0, 2006, 0}, JS_Exception, 2006, false},
        {"output fails", {0, 0, 2005}, JS_Exception, 2005, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gScript = c.script;
        const Outcome o = Call(NumberArg{250}, "", "nobody");
        EXPECT_EQ(o.ret, 4096u);
        EXPECT_EQ(o.retValKind, Arg::Absent);
        EXPECT_EQ(o.responseKind, Arg::Absent);
        ASSERT_EQ(o.jobKind, Arg::Value);
        // Searching backwards from position 0 can match nowhere but at the start, so this is a
        // prefix check.
        EXPECT_EQ(o.jobId.rfind("QARN:ConcreteJob_APIService_", 0), 0u) << o.jobId;
        // This waits for the job to end, so it has to come before the lock flags below are read.
        const JobView job = FinishedJob(o.jobId);
        EXPECT_EQ(job.state, c.state);
        EXPECT_EQ(job.errorCode, c.errorCode);
        EXPECT_EQ(job.status.find("<Scripted_OUTPUT>done</Scripted_OUTPUT>") != std::string::npos, c.responseInStatus)
            << job.status;
        // The work takes the locks it needs (a port's); the store is held only for the answer.
        EXPECT_FALSE(gScript.storeLockedDuringExecute) << "the job's work could take no device lock";
        // The output step is skipped when execution fails, so in the 2006 row its flag keeps the
        // initial false and is not checked.
        if (c.responseInStatus || c.errorCode == 2005) {
            EXPECT_TRUE(gScript.storeLockedDuringOutput);
        }
    }
}

// Letter case in the method name is ignored, but extra characters are not. An unknown name shows
// up in the CMPI status, not in the method's return value.
TEST_F(ServiceApiTest, MethodNameIsMatchedWhole) {
    EXPECT_EQ(Call(NumberArg{1}, nullptr, "root", "serviceapi").ret, 0u);
    EXPECT_EQ(Call(NumberArg{1}, nullptr, "root", "ServiceAPIx").status, CMPI_RC_ERR_METHOD_NOT_AVAILABLE);
}

}  // namespace
