#pragma once
// Command line of the cimserver program.
#include <sys/types.h>

#include <string>
#include <vector>

namespace cimserver {

struct Options {
  std::vector<std::string> providers;
  std::string socketPath;  // default: cimxml::CimSocketPath()
  mode_t socketMode = 0660;
  int httpPort = -1;
  std::string passwdFile;
  std::string setPasswordUser;  // --set-password: write the file and exit
  int hashCost = 0;             // --hash-cost: yescrypt cost of the new hash, 0 = libcrypt's default
  bool foreground = false;
  bool verbose = false;
  bool help = false;
};

// Throws std::invalid_argument with a message for the user.
Options ParseOptions(const std::vector<std::string>& args);
const char* Usage();

// DIR/libX.so -> DIR/libX.cim: where a provider's class declarations live.
std::string DeclarationDirOf(const std::string& libraryPath);

}  // namespace cimserver
