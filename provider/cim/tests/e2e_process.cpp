/*
 * Runs programs and CIM servers for the end-to-end tests on top of the shared fixture, and turns
 * what the fixture reports as text into failures of the running gtest test. MakeServerDir fills a
 * folder, StartCimServer starts a server on it and files the server object under its pid, and
 * StopCimServer takes it out again, so a test holds nothing but the pid. The table of servers is
 * shared between threads and guarded by one mutex.
 */
#include "provider/cim/tests/e2e_process.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include "src/common/testing/cim_server.h"
#include "src/common/testing/sim_host.h"

namespace cimtest {

namespace fs = std::filesystem;

namespace {

std::mutex gServersMu;
std::map<pid_t, std::unique_ptr<qvutest::CimServer>> gServers;

}  // namespace

Outcome Exec(std::vector<std::string> args, std::vector<std::string> env, const std::string& input,
             std::chrono::milliseconds limit) {
    qvutest::ChildProgram setup;
    setup.argv = std::move(args);
    setup.env = std::move(env);
    setup.input = input;
    setup.ownGroup = false;
    const qvutest::ChildOutcome run = qvutest::RunChild(std::move(setup), limit);
    if (!run.finished) ADD_FAILURE() << run.hang;
    // A program that could not be started reads as 127, the code a shell gives for a command it
    // cannot find.
    return {run.started ? run.exitCode : 127, run.output};
}

std::string MakeServerDir(const std::string& tmpl, const std::vector<std::string>& users) {
    std::string name = tmpl;
    // mkdtemp replaces the trailing XXXXXX in place, so it works on a copy of the template.
    if (!mkdtemp(name.data())) return "";
    // mkdtemp makes the folder 0700; with 0711 other users may pass through it to a name they
    // know, but not list it.
    chmod(name.c_str(), 0711);
    std::string error = qvutest::GenerateRoot(qvutest::HostXml("default"), name + "/root");
    for (const std::string& user : users)
        if (error.empty()) error = qvutest::SetPassword(name + "/passwd", user, "pw");
    if (error.empty()) return name;
    // A folder that could not be filled (a full disk, say) goes again at once.
    ADD_FAILURE() << error;
    std::error_code ignored;
    fs::remove_all(name, ignored);
    return "";
}

pid_t StartCimServer(const std::string& dir, const std::string& host, std::string& port, const std::string& hostXml) {
    qvutest::CimServerSetup setup;
    setup.socket = dir + "/cim.socket";
    setup.passwdFile = dir + "/passwd";
    setup.hostname = host;
    setup.options = {"--verbose"};
    setup.log = dir + "/server.out";
    setup.env = qvutest::HostEnvironment(hostXml.empty() ? qvutest::HostXml("default") : hostXml, dir + "/root");
    auto server = std::make_unique<qvutest::CimServer>(std::move(setup));
    port = server->port() > 0 ? std::to_string(server->port()) : "";
    const pid_t pid = server->pid();
    std::lock_guard<std::mutex> lock(gServersMu);
    gServers[pid] = std::move(server);
    return pid;
}

void StopCimServer(pid_t server, std::chrono::milliseconds limit) {
    std::unique_ptr<qvutest::CimServer> stopped;
    {
        std::lock_guard<std::mutex> lock(gServersMu);
        auto it = gServers.find(server);
        if (it == gServers.end()) return;
        stopped = std::move(it->second);
        gServers.erase(it);
    }
    // Stopped after the lock is released: this may take up to `limit`, and other threads would
    // wait for the table that long.
    stopped->Stop(SIGTERM, limit);
    if (!stopped->stopFailure().empty()) ADD_FAILURE() << stopped->stopFailure();
}

}  // namespace cimtest
