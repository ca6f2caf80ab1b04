/*
 * Turns module fields into "key=value" text and back, and looks a module up below the simulated
 * root. A lookup first checks the host setting and the name, then reads the file and parses it
 * whole; a failure at any step gives nullopt. The environment is read afresh on each call.
 */
#include "sim/standin/module_file.h"

#include <cstdio>
#include <cstdlib>

#include "platform/hxapi/src/file_util.h"

namespace standin {
namespace {

constexpr const char* kModuleDir = "/lib/modules/simulated/";

std::optional<std::string> ReadSmallFile(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "re");
  if (!f) return std::nullopt;
  std::string text;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
  std::fclose(f);
  return text;
}

}  // namespace

std::string ModuleFileText(const ModuleFields& fields) {
  std::string text;
  // Reading back the same fields needs names that are not empty and hold no '=', and no newline in
  // names or values.
  for (const auto& [name, value] : fields) text += name + "=" + value + "\n";
  return text;
}

std::optional<ModuleFields> ParseModuleFile(const std::string& text) {
  ModuleFields fields;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) return std::nullopt;  // written whole, or not by gen-root
    const std::string line = text.substr(start, end - start);
    // The first '=' splits the line, so "a=b=c" gives "a" and "b=c". Empty text never gets here
    // and yields an empty list, not nullopt.
    const size_t eq = line.find('=');
    if (eq == std::string::npos || eq == 0) return std::nullopt;
    fields.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    start = end + 1;
  }
  return fields;
}

std::string ModuleFile(const std::string& module) { return kModuleDir + module + ".ko"; }

bool ModulesNeedHostXml() {
  const char* hostXml = std::getenv("QVU_SIM_HOST");
  if (!hostXml || !*hostXml) return false;
  const char* root = std::getenv("QVU_SYSROOT");
  return !root || !*root || !hxsim::RootMadeFrom(root, hostXml);
}

bool ModuleLookupApplies(const std::string& module) {
  const char* hostXml = std::getenv("QVU_SIM_HOST");
  // Refusing '/' and a leading '.' keeps names like "../x" from leading out of kModuleDir.
  return hostXml && *hostXml && !module.empty() && module[0] != '.' && module.find('/') == std::string::npos;
}

std::optional<ModuleFields> FindModuleInRoot(const std::string& module) {
  const char* root = std::getenv("QVU_SYSROOT");
  if (!root || !ModuleLookupApplies(module)) return std::nullopt;
  const auto text = ReadSmallFile(std::string(root) + ModuleFile(module));
  return text ? ParseModuleFile(*text) : std::nullopt;
}

}  // namespace standin
