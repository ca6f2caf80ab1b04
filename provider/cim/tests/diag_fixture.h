// Fixture of the diagnostics tests: a simulated host over a private root whose persistence
// directory is the test's own, a settable clock, and helpers that call the classes' methods as a
// CIM server would.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "provider/cim/tests/cim_test_env.h"
#include "provider/core/cmpi_util.h"

namespace diagtest {

// The diagnostic test most of these tests run: the controllers' EEPROM check.
inline constexpr const char* kEEPROM = "QARN:TestEEPROM";

extern std::atomic<std::uint64_t> gNow;  // microseconds, the provider's clock in these tests

struct Call {
    CMPIrc rc = CMPI_RC_OK;
    std::uint32_t ret = ~0u;  // ~0: no return value
    CMPIArgs* out = nullptr;
};

class DiagTest : public cimtest::CimTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Serves sim/hosts/<name> with a private root: the host's view linked in, QARN/ its own.
    void UseDiagHost(const std::string& name);
    // Stops the provider and starts it again over the same files.
    void Restart();
    // Runs job threads at once on the caller's thread (true) or on their own threads (false).
    void RunInline(bool inlineRuns);

    std::string Controller(const std::string& prefix);  // the first network controller whose id starts so
    CMPIObjectPath* ControllerPath(const std::string& id, const char* cls = "QARN_NetworkController");
    CMPIArgs* Args();
    Call Invoke(const char* cls, const std::string& key, const char* method, const CMPIArgs* in,
                const std::string& principal = "root");
    // RunDiagnostic of a test on a controller; answers the call and the job's InstanceID ("" without one).
    Call Run(const std::string& test, const std::string& device, const std::string& settingId = "",
             std::string* jobId = nullptr, const std::string& principal = "root");
    // Waits until the job's thread has ended (a no-op for inline runs).
    void Join(const std::string& jobId);
    // The instance of a class filled as a client reads it; null when there is none or it is not presented.
    CMPIInstance* Read(const char* cls, const std::string& key);
    std::uint64_t LogCount(const std::string& test);
    // Names of the files under the persistence directory.
    std::vector<std::string> Files();
    // Waits, making no call, until the provider's remover has removed every file housekeeping dropped.
    void WaitUntilDroppedFilesGone();
    std::string PersistDir() const { return root_ + "/QARN/Ethernet"; }
    // Creates a diagnostic setting; the CMPI status of the create.
    CMPIrc CreateSetting(const std::string& id, const std::vector<std::pair<const char*, CMPIData>>& props,
                         const std::string& principal = "root");

    std::string root_;
    std::string host_;
};

CMPIData U16(std::uint16_t v);
CMPIData U32(std::uint32_t v);
CMPIData Str(const char* text);
CMPIData U16s(const std::vector<std::uint16_t>& values);
CMPIData Strs(const std::vector<std::string>& values);

}  // namespace diagtest
