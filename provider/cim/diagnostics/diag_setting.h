#pragma once
// QARN_DiagnosticSetting: how a diagnostic run loops, what it logs and keeps, and which sub-tests
// of a package it runs. Runs read a copy taken under the setting's lock, so a modify request never
// rebuilds a list while a run reads it.
#include <mutex>
#include <vector>

#include "provider/cim/diagnostics/diag_common.h"

class VyxCIMDiagSetting : public VyxCIMClassInstance {
public:
    // Everything a run and a setting record take of a setting.
    struct Values {
        bool haltOnError = true;
        bool quickMode = false;
        std::uint32_t resultPersistence = 300;
        std::uint32_t loopCount = 1;
        std::uint32_t blinkDuration = 0;  // 0 reads as 5
        QarnString networkTestAddr;
        std::vector<QarnString> testsToRun;
        std::vector<std::uint16_t> logOptions{2, 4, 5, 6, 7, 8, 9};
        std::vector<std::uint16_t> logStorage{2, 4};
    };

    VyxCIMDiagSetting(const char* settingId, bool isDefault);

    static bool IsSupportedLogOptions(std::uint16_t value);
    static bool IsSupportedLogStorage(std::uint16_t value);
    // What every setting presents and no modify writes: the runs' one verbosity (Standard) and
    // the one locale of their records.
    static constexpr std::uint16_t kVerbosityLevel = 3;
    static constexpr const char* kLocale = "en_US";
    // The largest loop count a run can carry out (it counts loops in 16 bits).
    static constexpr std::uint32_t kMaxLoopCount = 0xFFFF;

    Values GetValues();
    std::uint32_t GetLoopCount() { return GetValues().loopCount; }
    std::uint32_t GetBlinkDuration();
    std::uint32_t GetResultPersistence() { return GetValues().resultPersistence; }
    bool IsDefault() const { return m_bIsDefault; }

    const char* GetMofClassName() override { return "QARN_DiagnosticSetting"; }
    bool FillInstanceProperties(const char* nameSpace, const char** properties, CMPIInstance*& inst) override;
    bool DeleteInstance() override { return !m_bIsDefault; }
    CMPIStatus ModifyInstance(const CMPIInstance* inst, const char** properties) override;
    void PrintMemory(const char* indent) override;

private:
    std::mutex mMutex;  // guards mValues
    QarnString m_strInstanceID;
    Values mValues;
    bool m_bIsDefault;
};
