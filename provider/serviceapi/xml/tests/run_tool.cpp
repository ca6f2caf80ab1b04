#include "run_tool.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

extern char** environ;

namespace qvu::serviceapi::test {

int RunTool(const std::vector<std::string>& args, const std::string& stdoutPath) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!stdoutPath.empty())
        posix_spawn_file_actions_addopen(&actions, 1, stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid;
    int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool XmllintAccepts(const std::vector<std::string>& documents) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("qvu_xmllint_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::vector<std::string> args = {"xmllint", "--noout"};
    for (size_t i = 0; i < documents.size(); ++i) {
        const std::string file = (dir / (std::to_string(i) + ".xml")).string();
        std::ofstream(file) << documents[i];
        args.push_back(file);
    }
    const int rc = RunTool(args);
    std::filesystem::remove_all(dir);
    return rc == 0;
}

}  // namespace qvu::serviceapi::test
