#pragma once
// The command-line grammar: turns the argument vector into one command code.
#include <string>

namespace qvucli {

// Port ids of the command, exactly as typed (never lower-cased).
extern std::string mac;
extern std::string portWWN;

}  // namespace qvucli

std::string toLowerCaseArgv(std::string word);
// Returns the command code 0 to 43 and sets mac or portWWN for port commands.
int checkCommand(int argc, char** argv);
