// The real plug-in in the real cimserver, asked by the real wbemcli: it loads and serves
// CIM_ConcreteJob, and a job written by one server run is read back by the next one, even when
// the first was killed outright.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "persistence_obj.h"
#include "test_env.h"

namespace {

const std::string kServer = std::string(QVU_BINARY_DIR) + "/bin/cimserver";
const std::string kProvider = std::string(QVU_BINARY_DIR) + "/lib/libVyxCmpiProvider.so";
const std::string kNs = "root/zezudevar";

// Starts a program with the given environment; its standard output goes to a file.
pid_t Spawn(std::vector<std::string> args, std::vector<std::string> env, const std::string& outFile) {
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 1);
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(a.data());
        for (auto& e : env) envp.push_back(e.data());
        argv.push_back(nullptr);
        envp.push_back(nullptr);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    return pid;
}

int Wait(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

class CimserverEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/qvu-core-e2e-XXXXXX";
        dir_ = mkdtemp(tmpl);
        chmod(dir_.c_str(), 0711);
        testenv::WriteFile(dir_ + "/pw", "pw one\n");
        // The client's password, read by the server from standard input.
        pid_t pid = fork();
        if (pid == 0) {
            int in = open((dir_ + "/pw").c_str(), O_RDONLY);
            dup2(in, 0);
            execl(kServer.c_str(), kServer.c_str(), "--passwd-file", (dir_ + "/passwd").c_str(), "--set-password",
                  "alice", "--hash-cost", "1", static_cast<char*>(nullptr));
            _exit(127);
        }
        ASSERT_EQ(Wait(pid), 0);
    }
    void TearDown() override {
        if (server_ > 0) {
            kill(server_, SIGKILL);
            Wait(server_);
        }
        std::filesystem::remove_all(dir_);
    }
    void Start() {
        const std::string out = dir_ + "/server.out";
        std::filesystem::remove(out);  // never read the ready line of an earlier run
        server_ = Spawn({kServer, "--foreground", "--socket", dir_ + "/cim.socket", "--http-port", "0", "--passwd-file",
                         dir_ + "/passwd", "--provider", kProvider},
                        {"PATH=/usr/bin:/bin", "QVU_SYSROOT=" + dir_ + "/root"}, out);
        // The ready line names the loopback port.
        for (int i = 0; i < 600 && port_.empty(); ++i) {
            std::string text = std::filesystem::exists(out) ? testenv::ReadFile(out) : "";
            size_t at = text.find("127.0.0.1:");
            if (at != std::string::npos && text.find('\n', at) != std::string::npos)
                port_ = text.substr(at + 10, text.find('\n', at) - at - 10);
            else
                usleep(50000);
        }
        ASSERT_FALSE(port_.empty()) << testenv::ReadFile(out);
    }
    int Stop(int signal) {
        kill(server_, signal);
        int rc = Wait(server_);
        server_ = -1;
        port_.clear();
        return rc;
    }
    std::pair<int, std::string> Wbemcli(const std::string& op, const std::string& object, const std::string& extra = "") {
        const std::string out = dir_ + "/wbemcli.out";
        std::vector<std::string> args{"/usr/bin/wbemcli", op, "http://alice:pw one@localhost:" + port_ + "/" + object};
        if (!extra.empty()) args.push_back(extra);
        pid_t pid = Spawn(args, {"PATH=/usr/bin:/bin"}, out);
        int rc = Wait(pid);
        return {rc, testenv::ReadFile(out)};
    }

    std::string dir_, port_;
    pid_t server_ = -1;
};

TEST_F(CimserverEndToEnd, ServesJobsAcrossRuns) {
    if (access(kServer.c_str(), X_OK) != 0 || access("/usr/bin/wbemcli", X_OK) != 0) GTEST_SKIP() << "no server or client";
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
