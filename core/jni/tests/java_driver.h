#pragma once
// How the chain tests run the Java driver (java/BridgeDriver.java) against libqvucore and read
// what it observed.
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace qvujni {

// java with the build's options and environment, the core to load, the class path and the driver.
inline std::vector<std::string> JavaArgv(const std::string& classPath, const std::string& core) {
  std::vector<std::string> argv;
  for (const char* e : {QVU_JAVA_ENV}) {
    if (argv.empty() && *e) argv.push_back("/usr/bin/env");
    if (*e) argv.push_back(e);
  }
  for (const char* a : {QVU_JAVA_ARGV}) argv.push_back(a);
  argv.insert(argv.end(), {"-Dqvu.core=" + core, "-cp", classPath, "BridgeDriver"});
  return argv;
}

// The driver's "obs NAME=VALUE" lines.
inline std::map<std::string, std::string> Observed(const std::string& output) {
  std::map<std::string, std::string> seen;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("obs ", 0) == 0) {
      const auto eq = line.find('=');
      seen[line.substr(4, eq - 4)] = line.substr(eq + 1);
    }
  return seen;
}

}  // namespace qvujni
