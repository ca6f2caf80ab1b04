/*
 * Turns the command line into the Options that main acts on, and finds the declaration directory
 * belonging to a provider library. ParseOptions looks each argument up in a table whose rows hold
 * a setter, and checks rules that span several options only after the last argument. Bad input
 * throws std::invalid_argument, which main prints together with the usage text.
 */
#include "platform/cimserver/server_options.h"

#include "platform/cimxml/cim_socket_path.h"

#include <cstdlib>
#include <stdexcept>

namespace cimserver {
namespace {

int ParseNumber(const std::string& text, int base, long max, const char* what) {
  char* end = nullptr;
  long v = strtol(text.c_str(), &end, base);
  // An empty text would otherwise pass as 0, and trailing characters such as "80x" leave *end set.
  // A number too large for long comes back as LONG_MAX, so the range check refuses it too.
  if (text.empty() || *end || v < 0 || v > max)
    throw std::invalid_argument(std::string("invalid ") + what + ": " + text);
  return static_cast<int>(v);
}

struct OptionRow {
  const char* name;
  bool takesValue;
  void (*apply)(Options&, const std::string&);
};

const OptionRow kOptions[] = {
    {"--provider", true, [](Options& o, const std::string& v) { o.providers.push_back(v); }},
    {"--socket", true, [](Options& o, const std::string& v) { o.socketPath = v; }},
    {"--socket-mode", true,
     [](Options& o, const std::string& v) {
       // Read as octal: "660" gives 0660, while "680" is refused at the 8.
       int mode = ParseNumber(v, 8, 0777, "socket mode");
       // Connecting needs write permission; execute bits mean nothing on a socket.
       if (mode & 0111) throw std::invalid_argument("socket mode must not have execute bits: " + v);
       o.socketMode = static_cast<mode_t>(mode);
     }},
    {"--http-port", true, [](Options& o, const std::string& v) { o.httpPort = ParseNumber(v, 10, 65535, "port"); }},
    {"--passwd-file", true, [](Options& o, const std::string& v) { o.passwdFile = v; }},
    {"--set-password", true, [](Options& o, const std::string& v) { o.setPasswordUser = v; }},
    // Test fixtures and simulated hosts make many logins: a cheaper hash keeps each one fast.
    {"--hash-cost", true, [](Options& o, const std::string& v) { o.hashCost = ParseNumber(v, 10, 11, "hash cost"); }},
    {"--foreground", false, [](Options& o, const std::string&) { o.foreground = true; }},
    {"--verbose", false, [](Options& o, const std::string&) { o.verbose = true; }},
    {"--help", false, [](Options& o, const std::string&) { o.help = true; }},
};

}  // namespace

Options ParseOptions(const std::vector<std::string>& args) {
  Options o;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::string value;
    bool inlineValue = false;
    // Only the first '=' splits, so "--socket=/a=b" gives the value "/a=b".
    if (size_t eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      inlineValue = true;
    }
    const OptionRow* row = nullptr;
    for (const auto& r : kOptions)
      if (name == r.name) row = &r;
    if (!row) throw std::invalid_argument("unknown option: " + args[i]);
    if (row->takesValue && !inlineValue) {
      if (i + 1 >= args.size()) throw std::invalid_argument(name + " needs a value");
      // Taken whatever it looks like: "--socket --verbose" sets the path to "--verbose".
      value = args[++i];
    } else if (!row->takesValue && inlineValue) {
      throw std::invalid_argument(name + " takes no value");
    }
    // A repeated option overwrites its earlier value, except --provider, which adds to the list in
    // command-line order.
    row->apply(o, value);
  }
  if (o.socketPath.empty()) o.socketPath = cimxml::CimSocketPath();
  // Returns before the checks below, so --help works beside an incomplete set of options.
  if (o.help) return o;
  if (!o.setPasswordUser.empty()) {
    if (o.passwdFile.empty()) throw std::invalid_argument("--set-password needs --passwd-file");
    return o;
  }
  if (o.httpPort >= 0 && o.passwdFile.empty())
    throw std::invalid_argument("--http-port needs --passwd-file (no built-in users)");
  return o;
}

const char* Usage() {
  return "usage: cimserver [--socket PATH] [--socket-mode MODE] [--provider LIB]...\n"
         "                 [--http-port N --passwd-file FILE] [--foreground] [--verbose]\n"
         "       cimserver --passwd-file FILE --set-password USER [--hash-cost N]\n"
         "                 (password on standard input; cost 1-11, default libcrypt's)\n";
}

// Cuts from the last ".so" in the file name: "/lib/libx.so.1" gives "/lib/libx.cim". A ".so" in a
// directory name is left alone: "/a.so.d/libx" gives "/a.so.d/libx.cim".
std::string DeclarationDirOf(const std::string& libraryPath) {
  std::string base = libraryPath;
  size_t slash = base.rfind('/');
  size_t dot = base.rfind(".so");
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) base.erase(dot);
  return base + ".cim";
}

}  // namespace cimserver
