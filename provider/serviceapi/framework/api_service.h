// QARN_APIService: the one instance through whose ServiceAPI method the core library has
// management-API requests executed inside the provider, synchronously or as jobs.
#pragma once

#include <cstdint>
#include <memory>

#include "provider/core/class_instances.h"
#include "provider/serviceapi/framework/request_base.h"

class VyxCIMAPIService : public VyxCIMClassInstance {
public:
    VyxCIMAPIService();
    ~VyxCIMAPIService() override = default;
    const char* GetMofClassName() override { return "QARN_APIService"; }
    bool FillInstanceProperties(const char* nameSpace, const char** properties, CMPIInstance*& inst) override;
    CMPIStatus InvokeMethod(const CMPIContext* ctx, const char* method, const char* nameSpace,
                            const CMPIResult* result, const CMPIArgs* in, CMPIArgs* out) override;
    void PrintMemory(const char* indent) override;

    // The method's return value: 0, 2, 4 or 4096; the outputs as the protocol gives them.
    std::uint32_t ServiceAPI(const CMPIContext* ctx, const char* nameSpace, const CMPIArgs* in, CMPIArgs* out);
    static void* ServiceAPIThread(void* argument);

private:
    QarnString mName{"APIService"};
};

// Hands an asynchronous request to its job thread, which frees it.
struct ServiceAPIThreadArg {
    QarnString jobId;
    std::unique_ptr<XMLHxapiBaseClass> request;
    std::uint32_t number = 0;  // what the request asks of the model once it ran (MarkWrittenBy)
};

// Rebuilt by every enumeration and never stored (no collection file); clients can neither
// change nor delete the instance.
class VyxCIMAPIServices : public VyxCIMProviderOwnedInstances {
public:
    const char* GetMofClassName() override { return "QARN_APIService"; }
    bool EnumNonSerializableInstances(std::vector<VyxCIMClassInstance*>& instances) override;
};

// Registers the collection with the data container; the plug-in does it at load, tests call it.
bool RegisterAPIServiceCollection();
