/*
 * Runs command-line tools for tests and reduces the outcome to one number. The XML check writes
 * its documents to files, passes them all to a single xmllint run through the general runner, and
 * removes the folder afterwards.
 */
#include "provider/serviceapi/xml/tests/run_tool.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>

#include "src/common/testing/run_checked.h"

namespace qvu::serviceapi::test {

int RunTool(const std::vector<std::string>& args, const std::string& stdoutPath) {
    // Without a file for it the output is only for the log, with the tool's messages.
    const qvu::ProcessResult r = qvutest::RunToEnd(args, qvutest::Options(stdoutPath.empty()));
    if (!stdoutPath.empty())
        std::ofstream(stdoutPath, std::ios::binary | std::ios::trunc) << r.output;
    if (!r.ok()) std::cerr << qvutest::Describe(args, r) << "\n";
    // An exit status counts only if the tool started and ended within the time and output limits;
    // a nonzero one is returned as it is.
    return r.started && !r.timedOut && !r.outputTooLarge ? r.exitStatus : -1;
}

bool XmllintAccepts(const std::vector<std::string>& documents) {
    // The process id keeps test processes running at the same time out of each other's folder.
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
