// cim_test_server: the tests' CIM server (cim_server.h) for tests written as scripts, so that they
// start, watch and stop the build's cimserver as every other test does. It prints the server's
// ready line, serves until its standard input ends (the script closed it, or ended), then stops
// the server: status 0 after a clean stop, 1 when the server did not start or stop cleanly.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "src/common/testing/cim_server.h"
#include "src/common/text/help_option.h"

namespace {

const char kUsage[] =
    "usage: cim_test_server --socket PATH [--provider LIB] [--log FILE] [--env NAME=VALUE]...\n"
    "                       [--passwd-file FILE [--user NAME=PASSWORD]...] [-- SERVER-OPTION...]\n"
    "Starts the build's cimserver as the tests do, prints its ready line, and stops it when\n"
    "standard input ends. The environment of the server is exactly the --env values.\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (qvu::AnswerHelp(argc, argv, kUsage)) return 0;
  qvutest::CimServerSetup setup;
  std::vector<std::pair<std::string, std::string>> users;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--") {
      setup.options.assign(argv + i + 1, argv + argc);
      break;
    }
    if (i + 1 >= argc) return Usage();
    const std::string value = argv[++i];
    if (option == "--socket") {
      setup.socket = value;
    } else if (option == "--provider") {
      setup.provider = value;
    } else if (option == "--log") {
      setup.log = value;
    } else if (option == "--env") {
      setup.env.push_back(value);
    } else if (option == "--passwd-file") {
      setup.passwdFile = value;
    } else if (option == "--user") {
      const auto eq = value.find('=');
      if (eq == std::string::npos || eq == 0) return Usage();
      users.emplace_back(value.substr(0, eq), value.substr(eq + 1));
    } else {
      return Usage();
    }
  }
  if (setup.socket.empty() || (!users.empty() && setup.passwdFile.empty())) return Usage();
  for (const auto& [user, password] : users) {
    const std::string error = qvutest::SetPassword(setup.passwdFile, user, password);
    if (!error.empty()) {
      std::fprintf(stderr, "cim_test_server: %s\n", error.c_str());
      return 1;
    }
  }

  qvutest::CimServer server(setup);
  if (!server.ready()) {
    std::fprintf(stderr, "cim_test_server: cimserver did not start\n%s", server.log().c_str());
    return 1;
  }
  std::printf("%s\n", server.readyLine().c_str());
  std::fflush(stdout);
  for (std::string line; std::getline(std::cin, line);) {
  }
  const int code = server.Stop();
  if (!server.stopFailure().empty()) {
    std::fprintf(stderr, "cim_test_server: %s\n", server.stopFailure().c_str());
    return 1;
  }
  return code == 0 ? 0 : 1;
}
