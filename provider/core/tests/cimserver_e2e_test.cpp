// The real plug-in in the real cimserver, asked by the real wbemcli: it loads and serves
// CIM_ConcreteJob, and a job written by one server run is read back by the next one, even when
// the first was killed outright.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "src/common/testing/child_process.h"
#include "src/common/testing/cim_server.h"
#include "provider/core/persistence_obj.h"
#include "src/common/testing/temp_dir.h"
#include "provider/core/tests/test_env.h"

namespace {

const std::string kNs = "root/zezudevar";

class CimserverEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        chmod(dir_.c_str(), 0711);
        // The client's password, read by the server from standard input.
        ASSERT_EQ(qvutest::SetPassword(dir_ + "/passwd", "alice", "pw one"), "");
    }
    void Start() {
        qvutest::CimServerSetup setup;
        setup.socket = dir_ + "/cim.socket";
        setup.passwdFile = dir_ + "/passwd";
        setup.env = {"PATH=/usr/bin:/bin", "QVU_SYSROOT=" + dir_ + "/root"};
        setup.log = dir_ + "/server.out";
        server_ = std::make_unique<qvutest::CimServer>(setup);
        // The ready line names the loopback port.
        port_ = server_->port() > 0 ? std::to_string(server_->port()) : "";
        ASSERT_FALSE(port_.empty()) << server_->log();
    }
    int Stop(int signal) {
        const int rc = server_->Stop(signal);
        EXPECT_EQ(server_->stopFailure(), "");
        server_.reset();
        port_.clear();
        return rc;
    }
    std::pair<int, std::string> Wbemcli(const std::string& op, const std::string& object, const std::string& extra = "") {
        qvutest::ChildProgram setup;
        setup.argv = {"/usr/bin/wbemcli", op, "http://alice:pw one@localhost:" + port_ + "/" + object};
        if (!extra.empty()) setup.argv.push_back(extra);
        setup.env = {"PATH=/usr/bin:/bin"};
        setup.mergeStderr = false;
        const qvutest::ChildOutcome run = qvutest::RunChild(setup);
        EXPECT_TRUE(run.finished) << run.hang;
        return {run.exitCode, run.output};
    }

    const qvutest::TempDir folder_{"qvu-core-e2e"};
    const std::string dir_ = folder_.path();
    std::string port_;
    std::unique_ptr<qvutest::CimServer> server_;
};

TEST_F(CimserverEndToEnd, ServesJobsAcrossRuns) {
    Start();
    EXPECT_EQ(Wbemcli("ein", kNs + ":CIM_ConcreteJob"), std::make_pair(0, std::string()));  // empty, not an error
    EXPECT_EQ(Stop(SIGTERM), 0);  // every MI cleaned up, clean exit

    // A diagnostic job that was running when an earlier provider went away.
    const auto store = std::filesystem::path(dir_) / "root/QARN/Ethernet";
    testenv::WriteFile(store / "CIM_ConcreteJob/Dig000F4240-00000000", testenv::Golden("job_running.bin"));
    const std::string id = "QARN:ConcreteJob_Diag_000F4240-00000000";
    {
        QarnString payload;
        VyxCIMPersistenceObj::WriteProperty(&payload, QarnString("CIM_ConcreteJob/Dig000F4240-00000000"));
        setenv("QVU_SYSROOT", (dir_ + "/root").c_str(), 1);
        VyxCIMPersistenceObj::WriteToKeyFile(payload, "CIM_ConcreteJob.bin");
        unsetenv("QVU_SYSROOT");
    }
    // alice administers the simulated host: only an administrator may ask a job to change state.
    testenv::WriteFile(std::filesystem::path(dir_) / "root/etc/group", "root:x:0:alice\n");
    const std::string path = kNs + ":CIM_ConcreteJob.InstanceID=\"" + id + "\"";
    std::string first;
    for (int run = 0; run < 2; ++run) {
        Start();
        auto [rc, names] = Wbemcli("ein", kNs + ":CIM_ConcreteJob");
        EXPECT_EQ(rc, 0) << run;
        EXPECT_NE(names.find("CIM_ConcreteJob.InstanceID=\"" + id + "\""), std::string::npos) << names;
        auto [grc, answer] = Wbemcli("gi", path);
        const std::string job = answer.substr(answer.find(' ') + 1);  // without the server's address
        EXPECT_EQ(grc, 0) << run;
        for (const char* want : {"JobState=10", "ErrorCode=57", "JobStatus=\"Job was terminated unexpectedly.\""})
            EXPECT_NE(job.find(want), std::string::npos) << run << ": " << want << " in " << job;
        if (run == 0) {
            first = job;
            Stop(SIGKILL);  // no cleanup at all: the job file must already be on disk
        } else {
            EXPECT_EQ(job, first);  // read back as written, not terminated again
            // The method, with parameters typed by the server from the shipped declaration.
            const std::pair<const char*, const char*> calls[] = {
                {"RequestStateChange.RequestedState=4", "RequestStateChange: 2"},  // already ended
                {"RequestStateChange.RequestedState=2", "RequestStateChange: 4097"},
                {"RequestStateChange", "RequestStateChange: 5"},
            };
            for (auto [call, answer] : calls) {
                auto [crc, out] = Wbemcli("cm", path, call);
                EXPECT_EQ(crc, 0) << call;
                EXPECT_NE(out.find(answer), std::string::npos) << call << ": " << out;
            }
            EXPECT_EQ(Stop(SIGTERM), 0);
        }
    }
}

}  // namespace
