#include "e2e_process.h"

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "cim_test_env.h"

namespace cimtest {

namespace fs = std::filesystem;

void ExecOrExit(std::vector<std::string>& args, std::vector<std::string>& env) {
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    for (auto& e : env) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
}

int StartCimServer(const std::string& dir, const std::string& host, std::string& port, const std::string& hostXml) {
    const std::string build = QVU_BINARY_DIR, source = QVU_SOURCE_DIR;
    const std::string out = dir + "/server.out";
    const std::string xml = hostXml.empty() ? source + "/sim/hosts/default/host.xml" : hostXml;
    fs::remove(out);
    port.clear();
    const pid_t server = fork();
    if (server == 0) {
        const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 1);
        dup2(fd, 2);
        setpgid(0, 0);
        if (unshare(CLONE_NEWUTS) != 0 || sethostname(host.data(), host.size()) != 0) _exit(126);
        std::vector<std::string> args{build + "/bin/cimserver", "--foreground", "--socket", dir + "/cim.socket",
                                      "--http-port", "0", "--passwd-file", dir + "/passwd", "--provider",
                                      build + "/lib/libVyxCmpiProvider.so"};
        std::vector<std::string> env{"PATH=" + source + "/sim/bin:/usr/bin:/bin", "QVU_SYSROOT=" + dir + "/root",
                                     "QVU_SIM_HOST=" + xml, "QVU_SIM_BIN=" + SimBinDirs(), "TZ=UTC"};
        ExecOrExit(args, env);
    }
    // The server prints its address once it listens; a sanitizer build on busy cores needs time.
    for (int i = 0; i < 3000 && port.empty() && server > 0; ++i) {
        const std::string text = fs::exists(out) ? ReadText(out) : "";
        const size_t at = text.find("127.0.0.1:");
        if (at != std::string::npos && text.find('\n', at) != std::string::npos)
            port = text.substr(at + 10, text.find('\n', at) - at - 10);
        else
            usleep(20000);
    }
    return server;
}

std::string MakeServerDir(const std::string& tmpl, const std::vector<std::string>& users) {
    std::string name = tmpl;
    if (!mkdtemp(name.data())) return "";
    chmod(name.c_str(), 0711);
    const std::string build = QVU_BINARY_DIR;
    fs::create_directories(name + "/root");
    for (const auto& e : fs::directory_iterator(build + "/sim/hosts/default/root"))
        if (e.path().filename() != "dev")
            fs::copy(e.path(), name + "/root/" + e.path().filename().string(),
                     fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    for (const std::string& user : users)
        if (Exec({build + "/bin/cimserver", "--passwd-file", name + "/passwd", "--set-password", user,
                  "--hash-cost", "1"},
                 {}, "pw\n")
                .rc != 0)
            return "";
    return name;
}

// Started by posix_spawn, not fork: copying the page tables of a large (sanitized) test process
// for every short-lived tool cost more than the tool itself.
Outcome Exec(std::vector<std::string> args, std::vector<std::string> env, const std::string& input) {
    static std::atomic<unsigned> calls{0};
    const fs::path outFile = fs::temp_directory_path() /
                             ("qvu-cim-e2e-" + std::to_string(getpid()) + "-" + std::to_string(calls++) + ".out");
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    for (auto& e : env) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // The input waits in a pipe (it fits its buffer); the descriptors close on exec everywhere
    // but as the child's standard input.
    int in[2] = {-1, -1};
    if (!input.empty() && pipe2(in, O_CLOEXEC) == 0) {
        (void)!write(in[1], input.data(), input.size());
        close(in[1]);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    }
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (in[0] >= 0) close(in[0]);
    int status = 0;
    if (spawned == 0) waitpid(pid, &status, 0);
    Outcome r{spawned != 0 ? 127 : WIFEXITED(status) ? WEXITSTATUS(status) : -1, fs::exists(outFile) ? ReadText(outFile) : ""};
    fs::remove(outFile);
    return r;
}

}  // namespace cimtest
