#pragma once
// CIM_DiagnosticTest: one instance per self test and one per distinct flag set of the maker's PCI
// functions (a package). RunDiagnostic starts a run on a network controller as a job; the run
// itself (TestThread, RunTest, RunPackageTest) lives in diag_run.cpp.
#include <map>
#include <memory>

#include "provider/cim/diagnostics/diag_common.h"

class HxFunction;
class VyxAutoDataObjLock;
class VyxCIMConcreteJob;
class VyxCIMDiagSetting;

class VyxCIMDiagTest : public VyxCIMClassInstance {
public:
    // What RunDiagnostic hands to the job thread, which owns it from then on.
    struct TestParams {
        std::uint32_t muRecordCounter = 0;
        std::uint16_t muTestFlags = 0;
        QarnString mstrTestName;
        QarnString mstrElementClassName;
        QarnString mstrDeviceID;
        QarnString mstrDiagSettingID;
        QarnString mstrReserved;
        QarnString mstrJobID;
        std::uint16_t muPassCount = 0;
        std::uint16_t muFailCount = 0;
        std::map<QarnString, std::uint32_t> mErrorCounts;
        std::uint16_t muPairStatus[4] = {0, 0, 0, 0};
        float mfPairLength[4] = {0, 0, 0, 0};
        // The port lock RunDiagnostic tried for the run (null: the run tries it itself). Held
        // until the run ends; a refused one ends the run as busy without a thread.
        std::shared_ptr<VyxAutoDataObjLock> mPortLock;
    };

    VyxCIMDiagTest(const char* testName, std::uint16_t flags, bool isPackage);

    std::uint16_t GetTestFlags() const { return muTestFlags; }
    bool IsCompatibleToDevice(const char* deviceId);

    const char* GetMofClassName() override { return "CIM_DiagnosticTest"; }
    bool FillInstanceProperties(const char* nameSpace, const char** properties, CMPIInstance*& inst) override;
    CMPIStatus InvokeMethod(const CMPIContext* ctx, const char* method, const char* nameSpace,
                            const CMPIResult* result, const CMPIArgs* in, CMPIArgs* out) override;
    void PrintMemory(const char* indent) override;

    // The setting of that id, else the test's default; referenced (the caller releases it) or null.
    static VyxCIMDiagSetting* GetDiagnosticSettings(const QarnString& settingId, const QarnString& testName);

    // The job thread and its parts (diag_run.cpp).
    static void* TestThread(void* params);
    static unsigned RunTest(HxFunction& function, TestParams& params, std::uint16_t loops);
    static unsigned RunPackageTest(HxFunction& function, TestParams& params, std::uint16_t loops);
    static bool CheckTerminate(const char* jobId);
    static void UpdateConcreteJob(const char* jobId, std::uint16_t percent, const char* status);

    QarnString mstrTestName;
    std::uint16_t muTestFlags;
    bool mbIsPackage;

private:
    // Starts the job thread; false when the thread could not be started.
    static bool StartRun(TestParams* params);
};

// Replaces the start of the job thread (tests); null restores the data container's.
using DiagThreadStarter = bool (*)(const char* jobId, void* (*body)(void*), void* params);
void SetDiagThreadStarter(DiagThreadStarter starter);
