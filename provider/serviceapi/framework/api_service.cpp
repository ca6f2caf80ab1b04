#include "provider/serviceapi/framework/api_service.h"

#include <strings.h>

#include "provider/core/support/QarnDebug.h"
#include "provider/core/collection_registry.h"
#include "provider/core/concrete_job.h"
#include "provider/core/data_container.h"
#include "provider/core/data_obj_lock.h"
#include "provider/serviceapi/framework/host_writes.h"
#include "provider/serviceapi/framework/request_base.h"
#include "provider/serviceapi/framework/request_shapes.h"
#include "provider/model/storage/storage_tool.h"
#include "src/common/iscsiadm/left_behind.h"
#include "src/common/process/missing_program.h"

namespace {

constexpr std::uint32_t kOk = 0;
constexpr std::uint32_t kFailed = 2;
constexpr std::uint32_t kAccessDenied = 4;
constexpr std::uint32_t kJobStarted = 4096;

// "RetVal" and "ResponseXML" of a request that produced no response.
std::uint32_t NoResponse(CMPIArgs* out, std::uint32_t answer) {
    VyxCmpiProviderUtil::SetMethodParam(out, "ResponseXML");
    VyxCmpiProviderUtil::SetMethodParam(out, "RetVal");
    return answer;
}

std::uint32_t Failed(CMPIArgs* out, int code) {
    // A request that failed where a program of the host it runs was not there to start says that,
    // naming it: whatever the request made of the program's silence is no refusal.
    const std::string missing = hxmodel::TakeMissingProgram();
    if (!missing.empty()) {
        const QarnString named((missingprogram::kOpen + missing + missingprogram::kClose).c_str());
        VyxCmpiProviderUtil::SetMethodParam(out, "ResponseXML", named);
        VyxCmpiProviderUtil::SetMethodParam(out, "RetVal", missingprogram::kRequestResult);
        return kFailed;
    }
    // A change whose undo failed names what it left, beside the request's code.
    if (const std::string left = hxmodel::TakeLeftBehind(); !left.empty()) {
        const QarnString named((leftbehind::kOpen + left + leftbehind::kClose).c_str());
        VyxCmpiProviderUtil::SetMethodParam(out, "ResponseXML", named);
        VyxCmpiProviderUtil::SetMethodParam(out, "RetVal", static_cast<std::uint32_t>(code));
        return kFailed;
    }
    // A port held by a named holder (a self test) says so: its 2006 is then no missing object.
    const QarnString holder = TakeRefusingHolder();
    if (code == RR_ObjectMissing && !holder.IsEmpty()) {
        QarnString held("<XML_PORT_HELD><HeldBy>");
        held += holder;
        held += "</HeldBy></XML_PORT_HELD>";
        VyxCmpiProviderUtil::SetMethodParam(out, "ResponseXML", held);
        VyxCmpiProviderUtil::SetMethodParam(out, "RetVal", static_cast<std::uint32_t>(code));
        return kFailed;
    }
    // A document refused for one setting names it, so that the core tells it as its own.
    const std::string refused = TakeRefusedSetting();
    if (code == RR_InvalidDocument && !refused.empty()) {
        VyxCmpiProviderUtil::SetMethodParam(out, "ResponseXML", QarnString(refused.c_str()));
        VyxCmpiProviderUtil::SetMethodParam(out, "RetVal", static_cast<std::uint32_t>(code));
        return kFailed;
    }
    VyxCmpiProviderUtil::SetMethodParam(out, "ResponseXML");
    VyxCmpiProviderUtil::SetMethodParam(out, "RetVal", static_cast<std::uint32_t>(code));
    return kFailed;
}

}  // namespace

bool RegisterAPIServiceCollection() {
    return VyxRegisterCollection("QARN_APIService", []() -> VyxCIMClassInstances* { return new VyxCIMAPIServices; });
}

namespace {
const bool kRegistered = RegisterAPIServiceCollection();
}

VyxCIMAPIService::VyxCIMAPIService() : VyxCIMClassInstance(mName) {
    AddKey("CreationClassName", "QARN_APIService");
    AddKey("Name", mName);
    AddKey("SystemCreationClassName", "CIM_ComputerSystem");
    AddKey("SystemName", VyxCmpiProviderUtil::CSName());
}

bool VyxCIMAPIService::FillInstanceProperties(const char*, const char** properties, CMPIInstance*& inst) {
    FillInstanceKeys(inst);
    if (IsPropertyInFilter("Caption", properties)) VyxCmpiProviderUtil::SetInstanceProperty(inst, "Caption", GetMofClassName());
    if (IsPropertyInFilter("Description", properties)) {
        VyxCmpiProviderUtil::SetInstanceProperty(inst, "Description", GetMofClassName());
    }
    if (IsPropertyInFilter("ElementName", properties)) VyxCmpiProviderUtil::SetInstanceProperty(inst, "ElementName", "API Service");
    return true;
}

void VyxCIMAPIService::PrintMemory(const char* indent) {
    QarnDebug::Print(1, "%sVyxCIMAPIService %s at %p", indent, mName.c_str(), static_cast<void*>(this));
    VyxCIMClassInstance::PrintMemory(indent);
}

CMPIStatus VyxCIMAPIService::InvokeMethod(const CMPIContext* ctx, const char* method, const char* nameSpace,
                                          const CMPIResult* result, const CMPIArgs* in, CMPIArgs* out) {
    if (!method || strcasecmp(method, "ServiceAPI") != 0) return {CMPI_RC_ERR_METHOD_NOT_AVAILABLE, nullptr};
    CMPIValue value;
    value.uint32 = ServiceAPI(ctx, nameSpace, in, out);
    result->ft->returnData(result, &value, CMPI_uint32);
    return {CMPI_RC_OK, nullptr};
}

std::uint32_t VyxCIMAPIService::ServiceAPI(const CMPIContext* ctx, const char* nameSpace, const CMPIArgs* in,
                                           CMPIArgs* out) {
    std::uint16_t number = 0;
    if (!VyxCmpiProviderUtil::GetMethodParam(in, "Number", number)) {
        QarnDebug::Print(4, "VyxCIMAPIService::ServiceAPI() failed to get API number");
        return NoResponse(out, kFailed);
    }
    QarnString document;
    VyxCmpiProviderUtil::GetMethodParam(in, "RequestXML", document);  // missing: an empty document
    QarnDebug::Print(1, "VyxCIMAPIService::ServiceAPI(%u)", number);

    std::unique_ptr<XMLHxapiBaseClass> request(XMLHxapiBaseClass::CreateObject(number));
    if (!request) {
        QarnDebug::Print(4, "VyxCIMAPIService::ServiceAPI(%u) failed to create object", number);
        return NoResponse(out, kFailed);
    }
    const bool admin = IsAdmin(ctx);
    if (request->IsAdminRequired() && !admin) {
        QarnDebug::Print(4, "VyxCIMAPIService::ServiceAPI(%u) access denied", number);
        return NoResponse(out, kAccessDenied);
    }
    request->SetAdmin(admin);
    hxmodel::TakeMissingProgram();  // what an earlier request of this thread left
    hxmodel::TakeLeftBehind();
    if (int rc = request->ParseInputXML(document.c_str())) {
        QarnDebug::Print(4, "VyxCIMAPIService::ServiceAPI(%u) ParseInputXML() failed with error %u", number, rc);
        return Failed(out, rc);
    }

    if (!request->IsAsync()) {
        TakeRefusingHolder();  // what an earlier request of this thread left
        TakeRefusedSetting();
        const int executed = request->ExecuteMethod();
        // Success or not: a request that failed part way may have written part of its change.
        MarkWrittenBy(number);
        if (int rc = executed) {
            QarnDebug::Print(4, "VyxCIMAPIService::ServiceAPI(%u) ExecuteMethod() failed with error %u", number, rc);
            return Failed(out, rc);
        }
        QarnString response;
        if (int rc = request->ConstructOutputXML(response)) {
            QarnDebug::Print(4, "VyxCIMAPIService::ServiceAPI(%u) ConstructOutputXML() failed with error %u", number,
                             rc);
            return Failed(out, rc);
        }
        VyxCmpiProviderUtil::SetMethodParam(out, "RetVal", static_cast<std::uint32_t>(0));
        VyxCmpiProviderUtil::SetMethodParam(out, "ResponseXML", response);
        return kOk;
    }

    VyxCIMDataContainer* container = VyxCIMDataContainer::GetContainer(false);
    if (!container) return kFailed;
    auto arg = std::make_unique<ServiceAPIThreadArg>();
    arg->request = std::move(request);
    arg->number = number;
    VyxCIMClassInstance* job =
        VyxCIMConcreteJob::CreateConcreteJob(GetKeyString(), GetMofClassName(), nullptr, nullptr, JT_ServiceAPI, arg->jobId);
    if (!job) return kFailed;
    InstanceRef jobRef(job);
    const QarnString jobId = arg->jobId;
    if (!container->CreateJobThread(jobId.c_str(), ServiceAPIThread, arg.get())) {
        auto* concrete = static_cast<VyxCIMConcreteJob*>(job);
        concrete->SetJobStatus("Failed to create thread for APIService.");
        concrete->SetJobState(JS_Exception, ES_NoError);
        concrete->Serialize();
        return kFailed;
    }
    arg.release();  // the thread owns the request and the record from here on
    QarnDebug::Print(1, "    Returning ConcreteJob %s", job->GetKeyString());
    CMPIObjectPath* path = nullptr;
    const std::map<QarnString, QarnString> keys{{QarnString("InstanceID"), QarnString(job->GetKeyString())}};
    if (!VyxCmpiProviderUtil::MakeObjectPath(nameSpace, "CIM_ConcreteJob", keys, path) || !path) return kFailed;
    VyxCmpiProviderUtil::SetMethodParam(out, "Job", path);
    return kJobStarted;
}

void* VyxCIMAPIService::ServiceAPIThread(void* argument) {
    std::unique_ptr<ServiceAPIThreadArg> arg(static_cast<ServiceAPIThreadArg*>(argument));
    VyxCIMDataContainer* container = VyxCIMDataContainer::GetContainer(false);
    VyxCIMClassInstances* jobs = container ? container->GetInstanceProvider("CIM_ConcreteJob") : nullptr;
    InstanceRef jobRef(jobs ? jobs->GetInstance(arg->jobId.c_str()) : nullptr);
    auto* job = dynamic_cast<VyxCIMConcreteJob*>(jobRef.get());
    if (job) {
        job->SetJobState(JS_Running, ES_NoError);
        job->Serialize();
    }
    // The request takes the locks its work needs (a port's, or the whole store's); only then is
    // the whole store asked for once, and held while the answer is formed.
    int rc = arg->request->ExecuteMethod();
    // Before the job's end shows: a client that saw it end finds the change at its next call,
    // whole or the part a failed request wrote.
    MarkWrittenBy(arg->number);
    QarnString response, failure;
    {
        VyxAutoDataObjLock storeLock("", 0);
        if (rc != 0) {
            failure.Format("VyxCIMAPIService::ServiceAPIThread() ExecuteMethod() failed with error %u", rc);
        } else if (const int d = arg->request->ConstructOutputXML(response)) {
            failure.Format("VyxCIMAPIService::ServiceAPIThread() ConstructOutputXML() failed with error %u", d);
            rc = d;
        }
        arg->request.reset();
    }
    // The end shows only once the store and the request are let go: the rebuild the mark asked
    // for defers while a data-object lock is held, and the next call after the end must run it.
    if (rc == 0 && job) {
        job->SetJobStatus(response.c_str());
        job->SetJobState(JS_Completed, 0, "");
    }
    if (rc != 0) {
        QarnDebug::Print(4, "%s", failure.c_str());
        if (job) job->SetJobState(JS_Exception, static_cast<unsigned>(rc), failure.c_str());
    }
    if (job) job->Serialize();
    if (container) container->DeleteJobThread(arg->jobId.c_str(), true);
    return nullptr;
}

bool VyxCIMAPIServices::EnumNonSerializableInstances(std::vector<VyxCIMClassInstance*>& instances) {
    (void)kRegistered;
    instances.push_back(new VyxCIMAPIService);
    return true;
}
