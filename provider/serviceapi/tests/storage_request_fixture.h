// The fixture of the requests over the storage model: a fresh copy of the default host's files
// with the stand-in programs first, jobs followed to their end, the stand-in iscsiadm's call
// log, the refresh mark, and xmllint and Debian's iscsiadm as oracles.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/e2e/real_iscsiadm.h"
#include "provider/serviceapi/tests/request_test_helpers.h"
#include "src/common/testing/run_checked.h"
#include "src/common/testing/sim_host.h"

namespace sapitest {

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class StorageRequestsTest : public RequestsTest {
protected:
    void SetUp() override {
        RequestsTest::SetUp();
        // The host is built again over the default host's files, with the stand-ins first.
        VyxCIMDataContainer::DestroyContainer();
        DestroyHxHost();
        ASSERT_EQ(qvutest::GenerateRoot(std::getenv("QVU_SIM_HOST"), root_.string()), "");
        setenv("QVU_SIM_BIN", qvutest::SimBinDirs().c_str(), 1);
        ASSERT_NE(VyxCIMDataContainer::GetContainer(true), nullptr);
    }
    void TearDown() override {
        RequestsTest::TearDown();
        DestroyHxHost();
        unsetenv("QVU_SIM_BIN");
    }
    std::string Calls() { return ReadFile(root_ / "var/log/hxsim/iscsiadm.calls"); }
    // A target that no node record names yet: a discovery of its portal adds its record, found
    // through that portal (a discovery leaves a record that is already there as it is).
    void ForgetRecordsOf(const std::string& target) { std::filesystem::remove_all(root_ / "var/lib/iscsi/nodes" / target); }
    // The commands that change something (the model's own reads between requests left out).
    std::string Changes() {
        std::istringstream in(Calls());
        std::string out;
        for (std::string line; std::getline(in, line);)
            if (line.find(" -o ") != std::string::npos || line.find("--login") != std::string::npos ||
                line.find("-m discovery") != std::string::npos || line.find(" -u") != std::string::npos)
                out += line + "\n";
        return out;
    }
    // The device that Device() names: the iSCSI function of eth4 unless a test says otherwise.
    std::string device_ = "5:0:0:vyx2i_eth4";
    Outcome Device(std::uint16_t number, const std::string& root, const std::string& more = "",
                   const char* element = "PnpId") {
        const std::string body = std::string("<") + element + ">" + Base64(device_) + "</" + element + ">" + more;
        return Call(number, Doc(root, body).c_str());
    }
    // A job followed to its end, and on until its thread has left (the model refreshes only
    // when no job thread runs).
    JobView RunJob(std::uint16_t number, const std::string& document) {
        const Outcome o = Call(number, document.c_str());
        EXPECT_EQ(o.jobKind, Arg::Value) << number << ": " << o.retVal;
        if (o.jobKind != Arg::Value) return {};
        const JobView job = FinishedJob(o.jobId);
        VyxCIMDataContainerImp* container = VyxCIMDataContainer::GetContainer(false)->GetImp();
        for (long i = 0; i < 100000000L && container->GetJobThreadCount() != 0; ++i) std::this_thread::yield();
        return job;
    }
    void ExpectWellFormed(const std::string& document) {
        const auto path = root_ / "response.xml";
        std::ofstream(path) << document;
        EXPECT_TRUE(qvutest::Succeeds({"xmllint", "--noout", path.string()})) << document;
    }
    // Debian's iscsiadm in a private mount namespace over the simulated records: what it prints.
    std::string RealIscsiadm(const std::string& args) { return qvue2e::RealIscsiadm(root_.string(), args); }
    bool RefreshMarked() {
        hxsim_log_clear();
        Call(2);
        return !LoggedHandles("HxapiRefreshData").empty();
    }
};

}  // namespace sapitest
