#pragma once
// Shared test environment of the core tests: a private persistence root (QVU_SYSROOT), a test
// clock, a sleep that only advances that clock, and a data container torn down after each test.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "provider/core/support/QarnSleep.h"
#include "provider/core/support/QarnTimer.h"
#include "provider/core/data_container.h"
#include "provider/core/host_seam.h"
#include "provider/core/persistence_obj.h"

namespace testenv {

inline std::atomic<std::uint64_t> gNow{1000000000000ull};  // 1,000,000 s after the epoch
inline std::atomic<unsigned> gSleeps{0};

inline std::uint64_t Clock() { return gNow.load(); }
inline void Sleep(unsigned ms) {
    ++gSleeps;
    gNow += ms * 1000ull;
}

inline std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::filesystem::path& p, const std::string& bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

inline std::string Golden(const char* name) {
    return ReadFile(std::filesystem::path(QVU_SOURCE_DIR) / "provider/core/tests/testdata" / name);
}

// The provider's log lines (failed writes, key files rebuilt) caught from CatchLog, which starts
// with none, until ReleaseLog.
inline std::mutex& LogMutex() {
    static std::mutex m;
    return m;
}
inline std::vector<std::string>& LogStore() {
    static std::vector<std::string> lines;
    return lines;
}
inline void CatchLog() {
    {
        std::lock_guard<std::mutex> lock(LogMutex());
        LogStore().clear();
    }
    VyxCIMPersistenceObj::SetLogSink([](const char* line) {
        std::lock_guard<std::mutex> lock(LogMutex());
        LogStore().emplace_back(line);
    });
}
inline void ReleaseLog() { VyxCIMPersistenceObj::SetLogSink(nullptr); }
inline std::vector<std::string> LoggedLines() {
    std::lock_guard<std::mutex> lock(LogMutex());
    return LogStore();
}

class CoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/qvu-core-XXXXXX";
        root_ = mkdtemp(tmpl);
        setenv("QVU_SYSROOT", root_.c_str(), 1);
        gNow = 1000000000000ull;
        gSleeps = 0;
        QarnTimer::SetTimeStampHook(Clock);
        QarnSetSleepHook(Sleep);
    }
    void TearDown() override {
        VyxCIMDataContainer::DestroyContainer();
        VyxSetHostOps(nullptr);
        QarnTimer::SetTimeStampHook(nullptr);
        QarnSetSleepHook(nullptr);
        std::filesystem::remove_all(root_);
        unsetenv("QVU_SYSROOT");
    }
    // The persistence root of this test.
    std::filesystem::path Store() const { return root_ / "QARN/Ethernet"; }

    std::filesystem::path root_;
};

}  // namespace testenv
