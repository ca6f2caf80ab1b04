#include "e2e_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>

#include "cim_test_env.h"

namespace cimtest {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The servers StartCimServer started that have not been stopped: pid -> log.
std::mutex gServersMu;
std::map<pid_t, std::string> gServers;

// Waits at most `limit` for the child `pid` to end; false while it still runs. A pidfd wakes the
// wait the moment the child ends: polling would add its period to every one of the many runs.
bool WaitFor(pid_t pid, milliseconds limit, int& status) {
    const Clock::time_point end = Clock::now() + limit;
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    bool ended = false;
    for (;;) {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR)) {
            if (r < 0) status = -1;  // not ours to wait for: no exit status
            ended = true;
            break;
        }
        const long long left = std::chrono::duration_cast<milliseconds>(end - Clock::now()).count();
        if (left <= 0) break;
        if (pidfd >= 0) {
            pollfd p{pidfd, POLLIN, 0};
            poll(&p, 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
        } else {
            usleep(static_cast<useconds_t>(std::min<long long>(left, 5)) * 1000);
        }
    }
    if (pidfd >= 0) close(pidfd);
    return ended;
}

struct Run {
    Outcome outcome;
    bool finished = false;
    milliseconds ran{0};
    pid_t pid = -1;
};

// Runs the program as Exec does; one still running after `limit` is left running, for its caller
// to look at and kill.
Run Start(std::vector<std::string>& args, std::vector<std::string>& env, const std::string& input, milliseconds limit,
          const fs::path& outFile) {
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
    Run run;
    const Clock::time_point start = Clock::now();
    const int spawned = posix_spawn(&run.pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (in[0] >= 0) close(in[0]);
    int status = 0;
    run.finished = spawned != 0 || WaitFor(run.pid, limit, status);
    run.ran = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
    run.outcome.rc = spawned != 0 ? 127 : run.finished && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.outcome.out = fs::exists(outFile) ? ReadText(outFile) : "";
    return run;
}

fs::path OutFile() {
    static std::atomic<unsigned> calls{0};
    return fs::temp_directory_path() /
           ("qvu-cim-e2e-" + std::to_string(getpid()) + "-" + std::to_string(calls++) + ".out");
}

void KillAndReap(pid_t pid, bool group) {
    kill(group ? -pid : pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
}

// The stacks of every thread of a process, when gdb is there to read them.
std::string Threads(pid_t pid) {
    if (!fs::exists("/usr/bin/gdb")) return "(no /usr/bin/gdb to show the threads)\n";
    std::vector<std::string> args{"/usr/bin/gdb", "-batch", "-nx", "-p", std::to_string(pid), "-ex",
                                  "thread apply all bt"};
    std::vector<std::string> env{"PATH=/usr/bin:/bin"};
    const fs::path outFile = OutFile();
    Run run = Start(args, env, "", milliseconds(60000), outFile);
    if (!run.finished) KillAndReap(run.pid, false);
    fs::remove(outFile);
    return run.outcome.out;
}

std::string Tail(const std::string& text, size_t max) {
    return text.size() <= max ? text : "[... " + std::to_string(text.size() - max) + " bytes before]\n" + text.substr(text.size() - max);
}

std::string Seconds(milliseconds ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(ms.count()) / 1000);
    return text;
}

std::string ReportOn(pid_t pid, const std::string& log, bool threads) {
    std::string text = "--- cimserver " + std::to_string(pid) + ", log " + log + ":\n" + Tail(ReadText(log), 256 * 1024);
    if (threads) text += "--- its threads:\n" + Threads(pid);
    return text;
}

}  // namespace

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
                                      "--http-port", "0", "--passwd-file", dir + "/passwd", "--verbose", "--provider",
                                      build + "/lib/libVyxCmpiProvider.so"};
        std::vector<std::string> env{"PATH=" + source + "/sim/bin:/usr/bin:/bin", "QVU_SYSROOT=" + dir + "/root",
                                     "QVU_SIM_HOST=" + xml, "QVU_SIM_BIN=" + SimBinDirs(), "TZ=UTC"};
        ExecOrExit(args, env);
    }
    if (server > 0) {
        std::lock_guard<std::mutex> lock(gServersMu);
        gServers[server] = out;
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
    // A folder that could not be filled (a full disk, say) goes again at once.
    std::error_code e;
    fs::create_directories(name + "/root", e);
    fs::directory_iterator it;
    if (!e) it = fs::directory_iterator(build + "/sim/hosts/default/root", e);
    for (; !e && it != fs::directory_iterator(); it.increment(e))
        if (it->path().filename() != "dev")
            fs::copy(it->path(), name + "/root/" + it->path().filename().string(),
                     fs::copy_options::recursive | fs::copy_options::copy_symlinks, e);
    for (const std::string& user : users)
        if (!e && Exec({build + "/bin/cimserver", "--passwd-file", name + "/passwd", "--set-password", user,
                        "--hash-cost", "1"},
                       {}, "pw\n")
                          .rc != 0)
            e = std::make_error_code(std::errc::io_error);
    if (!e) return name;
    fs::remove_all(name, e);
    return "";
}

// Started by posix_spawn, not fork: copying the page tables of a large (sanitized) test process
// for every short-lived tool cost more than the tool itself.
Outcome Exec(std::vector<std::string> args, std::vector<std::string> env, const std::string& input, milliseconds limit) {
    const fs::path outFile = OutFile();
    Run run = Start(args, env, input, limit, outFile);
    if (!run.finished) {
        std::string command;
        for (const std::string& a : args) command += (command.empty() ? "" : " ") + a;
        // The stacks first: the hung program and its servers as they stand.
        const std::string threads = Threads(run.pid), servers = ServerReport(true);
        KillAndReap(run.pid, false);
        run.outcome.out = ReadText(outFile);
        ADD_FAILURE() << command << "\nstill running after " << Seconds(run.ran) << ": killed\n--- its output:\n"
                      << run.outcome.out << "--- its threads:\n" << threads << servers;
    }
    fs::remove(outFile);
    return run.outcome;
}

std::string ServerReport(bool threads) {
    std::map<pid_t, std::string> servers;
    {
        std::lock_guard<std::mutex> lock(gServersMu);
        servers = gServers;
    }
    std::string text;
    // A server stopped by other means is gone with its folder (and its pid may be another's now).
    for (const auto& [pid, log] : servers)
        if (fs::exists(log) && kill(pid, 0) == 0) text += ReportOn(pid, log, threads);
    return text;
}

void StopCimServer(pid_t server, milliseconds limit) {
    if (server <= 0) return;
    std::string log;
    {
        std::lock_guard<std::mutex> lock(gServersMu);
        log = gServers[server];
    }
    const Clock::time_point start = Clock::now();
    kill(-server, SIGTERM);
    int status = 0;
    if (!WaitFor(server, limit, status)) {
        const milliseconds ran = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
        const std::string report = ReportOn(server, log, true);
        KillAndReap(server, true);
        ADD_FAILURE() << "cimserver " << server << " still running " << Seconds(ran) << " after SIGTERM: killed\n"
                      << report;
    }
    std::lock_guard<std::mutex> lock(gServersMu);
    gServers.erase(server);
}

}  // namespace cimtest
