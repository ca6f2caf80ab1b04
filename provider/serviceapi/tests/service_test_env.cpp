/*
 * Gives each service test its own temporary system root and a freshly reset simulated library, and
 * drives the provider through its CMPI method table. A call packs its arguments as a CIM client
 * would, invokes the method, and sorts every output argument into absent, null or holding a value.
 * When the answer is a job, its id is taken from the returned reference and can then be polled
 * until the job ends. The container is shared by the whole process, so setup and teardown must run
 * as a pair.
 */
#include "provider/serviceapi/tests/service_test_env.h"

#include <chrono>
#include <thread>

#include "provider/serviceapi/xml/base64.h"
#include "provider/core/cmpi_util.h"
#include "provider/core/concrete_job.h"

extern "C" {
CMPIMethodMI* QARN_APIServiceProvider_Create_MethodMI(const CMPIBroker*, const CMPIContext*, CMPIStatus*);
}

namespace sapitest {

void ServiceTest::SetUp() {
    // The template must be a writable array, because mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/qvu-sapi-XXXXXX";
    root_ = mkdtemp(tmpl);
    // The root and the library's state directory are set before the container is created, so that
    // it starts from this test's directory.
    setenv("QVU_SYSROOT", root_.c_str(), 1);
    hxsim_set_state_dir((root_ / "hxsim").c_str());
    hxsim_reset();
    ASSERT_TRUE(RegisterAPIServiceCollection());
    ASSERT_NE(VyxCIMDataContainer::GetContainer(true), nullptr);
}

void ServiceTest::TearDown() {
    SetRequestFactoryOverride(nullptr);
    // The container goes before the directory is removed and the variable unset, so it is not left
    // alive without its root.
    VyxCIMDataContainer::DestroyContainer();
    std::filesystem::remove_all(root_);
    unsetenv("QVU_SYSROOT");
}

namespace {

// A failed lookup means the argument was not set at all. Null can be expressed in two ways, by the
// type or by a state flag, and both are accepted.
Arg Kind(const CMPIArgs* out, const char* name, CMPIData& data) {
    CMPIStatus rc{CMPI_RC_OK, nullptr};
    data = out->ft->getArg(out, name, &rc);
    if (rc.rc != CMPI_RC_OK) return Arg::Absent;
    return data.type == CMPI_null || (data.state & CMPI_nullValue) ? Arg::Null : Arg::Value;
}

// Strings may arrive as plain characters or as CMPI string objects. A null of either kind, or any
// other type, gives an empty text.
std::string Text(const CMPIData& d) {
    if (d.type == CMPI_chars) return d.value.chars ? d.value.chars : "";
    if (d.type == CMPI_string) return CmpiText(d.value.string) ? CmpiText(d.value.string) : "";
    return {};
}

}  // namespace

Outcome ServiceTest::Call(std::optional<NumberArg> number, const char* document, const std::string& principal,
                          const char* method) {
    const CMPIBroker* b = cmpibroker::Broker();
    CMPIArgs* in = b->eft->newArgs(b, nullptr);
    if (number) {
        CMPIValue v{};
        // The value is stored in the union member that matches the type passed along with it, so a
        // test can send the number as a uint32 too.
        if (number->type == CMPI_uint16) v.uint16 = static_cast<std::uint16_t>(number->value);
        else v.uint32 = number->value;
        in->ft->addArg(in, "Number", &v, number->type);
    }
    // A null document omits the argument, while an empty string is sent as an empty document.
    if (document) {
        CMPIValue v{};
        v.string = b->eft->newString(b, document, nullptr);
        in->ft->addArg(in, "RequestXML", &v, CMPI_string);
    }
    CMPIArgs* out = b->eft->newArgs(b, nullptr);
    CMPIObjectPath* path = b->eft->newObjectPath(b, "root/zezudevar", "QARN_APIService", nullptr);
    const QarnString host = VyxCmpiProviderUtil::CSName();
    path->ft->addKey(path, "CreationClassName", CharsValue("QARN_APIService"), CMPI_chars);
    path->ft->addKey(path, "Name", CharsValue("APIService"), CMPI_chars);
    path->ft->addKey(path, "SystemCreationClassName", CharsValue("CIM_ComputerSystem"), CMPI_chars);
    path->ft->addKey(path, "SystemName", CharsValue(host.c_str()), CMPI_chars);

    CMPIMethodMI* mi = QARN_APIServiceProvider_Create_MethodMI(b, nullptr, nullptr);
    cmpibroker::ResultSink sink;
    const CMPIContext* ctx = cmpibroker::NewCallContext(principal, "root/zezudevar");
    Outcome o;
    o.status = mi->ft->invokeMethod(mi, ctx, sink.cmpi(), path, method, in, out).rc;
    // The method's return value is delivered through the result sink, separately from the CMPI
    // status. Without a uint32 item the outcome keeps its default.
    for (const auto& item : sink.items()) {
        if (item.data().type == CMPI_uint32) o.ret = item.data().value.uint32;
    }
    CMPIData d{};
    o.retValKind = Kind(out, "RetVal", d);
    if (o.retValKind == Arg::Value) o.retVal = d.value.uint32;
    o.responseKind = Kind(out, "ResponseXML", d);
    if (o.responseKind == Arg::Value) o.response = Text(d);
    o.jobKind = Kind(out, "Job", d);
    // The job comes back as an object path, so its id is read from the "InstanceID" key.
    if (o.jobKind == Arg::Value && d.type == CMPI_ref) {
        CMPIStatus rc{CMPI_RC_OK, nullptr};
        CMPIData key = d.value.ref->ft->getKey(d.value.ref, "InstanceID", &rc);
        o.jobId = Text(key);
    }
    return o;
}

std::string Base64(const std::string& text) {
    return qvu::serviceapi::base64_encode(reinterpret_cast<const unsigned char*>(text.data()),
                                          static_cast<std::uint32_t>(text.size()));
}

std::string Decode(const std::string& base64) {
    std::string out;
    qvu::serviceapi::base64_decode(base64, out);
    return out;
}

ServiceTest::JobView ServiceTest::FinishedJob(const std::string& id) {
    VyxCIMClassInstances* jobs = VyxCIMDataContainer::GetContainer(false)->GetInstanceProvider("CIM_ConcreteJob");
    // 3,000 rounds of 10 ms make about 30 seconds. The job is looked up anew in each round, and
    // one that cannot be found ends the wait at once.
    for (int i = 0; i < 3000; ++i) {  // a hang guard, not a time limit under test
        InstanceRef ref(jobs->GetInstance(id.c_str()));
        auto* job = dynamic_cast<VyxCIMConcreteJob*>(ref.get());
        if (!job) break;
        if (job->GetJobState() == JS_Completed || job->GetJobState() == JS_Exception) {
            const CMPIBroker* b = cmpibroker::Broker();
            CMPIInstance* inst =
                b->eft->newInstance(b, b->eft->newObjectPath(b, "root/zezudevar", "CIM_ConcreteJob", nullptr), nullptr);
            // The state, code and status are read from a filled CIM instance, so the test sees
            // what a client would.
            job->FillInstanceProperties("root/zezudevar", nullptr, inst);
            JobView view;
            view.state = inst->ft->getProperty(inst, "JobState", nullptr).value.uint16;
            view.errorCode = inst->ft->getProperty(inst, "ErrorCode", nullptr).value.uint16;
            view.status = Text(inst->ft->getProperty(inst, "JobStatus", nullptr));
            return view;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Both a vanished job and an expired wait end here. The failure is recorded and an empty view
    // returned, so the caller's own checks still run.
    ADD_FAILURE() << "job " << id << " did not finish";
    return {};
}

}  // namespace sapitest
