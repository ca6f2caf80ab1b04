// The stand-ins a command starts in a row, on the minimal runtime: modprobe, chkconfig, service
// and modinfo answering from the simulated root's files, as the full stand-ins (../modinfo.cpp,
// ../modprobe.cpp, ../services.cpp) do, to the byte. Every other tool, and a module lookup that
// must read host.xml itself, is handed to the full program (STANDIN_FULL_TOOLS) with the same
// arguments before anything is written.
#include "sim/standin/bare/runtime.h"

namespace {

using bare::Text;

[[noreturn]] void HandOff(char** argv) {
  bare::Exec(STANDIN_FULL_TOOLS, argv);
  bare::Err("stand-in: cannot start " STANDIN_FULL_TOOLS "\n");
  for (;;) bare::Syscall(60 /* exit */, 1);
}

// What module_file.cpp's ModulesNeedHostXml answers.
bool ModulesNeedHostXml() {
  const char* hostXml = bare::GetEnv("QVU_SIM_HOST");
  if (!hostXml || !*hostXml) return false;
  const char* root = bare::GetEnv("QVU_SYSROOT");
  if (!root || !*root) return true;
  Text marker, text;
  marker.Add(root).Add("/.hxsim-root");
  // "generated from HOST.XML\n", and made after host.xml last changed.
  bare::FileStat made, source;
  if (bare::ReadFile(marker.c_str(), text, &made) != 1) return true;
  const char* t = text.c_str();
  constexpr char kPrefix[] = "generated from ";
  if (!bare::StartsWith(t, kPrefix) || !bare::StartsWith(t += sizeof kPrefix - 1, hostXml) ||
      !bare::Equal(t + bare::Length(hostXml), "\n"))
    return true;
  if (!bare::Stat(hostXml, source)) return true;
  return !(source.mtimeSec < made.mtimeSec ||
           (source.mtimeSec == made.mtimeSec && source.mtimeNsec <= made.mtimeNsec));
}

// One "key=value" line of a module file, pointing into the file's text.
struct Field {
  const char* name;
  size_t nameLength;
  const char* value;
  size_t valueLength;
};
constexpr int kMaxFields = 64;

// The fields of MODULE from the root's module file, as ParseModuleFile (../module_file.cpp) reads
// them: their count; -1: the host does not use it, or it is no module file; kTooLong: the
// file does not fit a text (the full program answers then).
constexpr int kTooLong = -2;
int FindModule(const char* module, Text& file, Field (&fields)[kMaxFields]) {
  const char* hostXml = bare::GetEnv("QVU_SIM_HOST");
  const char* root = bare::GetEnv("QVU_SYSROOT");
  if (!hostXml || !*hostXml || !*module || module[0] == '.' || bare::Contains(module, '/') || !root) return -1;
  Text path;
  path.Add(root).Add("/lib/modules/simulated/").Add(module).Add(".ko");
  const int read = bare::ReadFile(path.c_str(), file);
  if (read < 0) return kTooLong;
  if (read == 0) return -1;
  const char* text = file.c_str();
  const size_t size = file.size();
  int count = 0;
  for (size_t start = 0; start < size;) {
    size_t end = start;
    while (end < size && text[end] != '\n') ++end;
    if (end == size) return -1;
    size_t eq = start;
    while (eq < end && text[eq] != '=') ++eq;
    if (eq == end || eq == start) return -1;
    if (count == kMaxFields) return kTooLong;
    fields[count++] = {text + start, eq - start, text + eq + 1, end - eq - 1};
    start = end + 1;
  }
  return count;
}

int Modprobe(int argc, char** argv) {
  bool quiet = false;
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; ++i)
    if (bare::Equal(argv[i], "-q") || bare::Equal(argv[i], "--quiet")) quiet = true;
  if (i >= argc) {
    bare::Err("modprobe: ERROR: missing module name.\n");
    return 1;
  }
  Text file;
  Field fields[kMaxFields];
  const int count = FindModule(argv[i], file, fields);
  if (count == kTooLong) HandOff(argv);
  if (count >= 0) return 0;
  if (!quiet) bare::Err(Text().Add("modprobe: FATAL: Module ").Add(argv[i]).Add(" not found.\n").c_str());
  return 1;
}

int Modinfo(int argc, char** argv) {
  const char* field = "";
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; ++i) {
    if ((bare::Equal(argv[i], "-F") || bare::Equal(argv[i], "--field")) && i + 1 < argc)
      field = argv[++i];
    else if (bare::StartsWith(argv[i], "--field="))
      field = argv[i] + 8;
  }
  if (i >= argc) {
    bare::Err("modinfo: ERROR: missing module or filename.\n");
    return 1;
  }
  // A file too long for a text goes to the full program before anything is written. With one
  // module (what a command asks) the answer's own read tells it; with several, a first pass does.
  const bool several = argc - i > 1;
  for (int m = i; several && m < argc; ++m) {
    Text file;
    Field fields[kMaxFields];
    if (FindModule(argv[m], file, fields) == kTooLong) HandOff(argv);
  }
  int status = 0;
  for (; i < argc; ++i) {
    Text file, filename;
    Field fields[kMaxFields];
    const int count = FindModule(argv[i], file, fields);
    if (count == kTooLong && !several) HandOff(argv);
    if (count < 0) {
      bare::Err(Text().Add("modinfo: ERROR: Module ").Add(argv[i]).Add(" not found.\n").c_str());
      status = 1;
      continue;
    }
    filename.Add("/lib/modules/simulated/").Add(argv[i]).Add(".ko");
    const auto show = [&](const char* name, size_t nameLength, const char* value, size_t valueLength) {
      if (!*field) {
        bare::Out(name, nameLength);
        bare::Out(":");
        for (size_t pad = nameLength + 1; pad < 16; ++pad) bare::Out(" ");
        bare::Out(value, valueLength);
        bare::Out("\n");
      } else if (bare::Length(field) == nameLength && bare::StartsWith(name, field)) {
        bare::Out(value, valueLength);
        bare::Out("\n");
      }
    };
    show("filename", 8, filename.c_str(), filename.size());
    for (int f = 0; f < count; ++f) show(fields[f].name, fields[f].nameLength, fields[f].value, fields[f].valueLength);
  }
  return status;
}

bool KnownService(const char* name) {
  const char* root = bare::GetEnv("QVU_SYSROOT");
  Text script;
  script.Add(root ? root : "").Add("/etc/init.d/").Add(name);
  bare::FileStat st;
  return !bare::Contains(name, '/') && !script.overflowed() && bare::Stat(script.c_str(), st) && st.regular;
}

int Chkconfig(int argc, char** argv) {
  int i = 1;
  if (i < argc && bare::Equal(argv[i], "--level")) i += 2;
  if (i >= argc || argv[i][0] == '-') {
    bare::Err("usage: chkconfig [--level <levels>] <name> <on|off|reset>\n");
    return 2;
  }
  if (!KnownService(argv[i])) {
    bare::Err(Text().Add("error reading information on service ").Add(argv[i]).Add(": No such file or directory\n").c_str());
    return 1;
  }
  return 0;
}

// call_log.cpp's LogCall.
void LogCall(const char* tool, int argc, char** argv) {
  const char* root = bare::GetEnv("QVU_SYSROOT");
  if (!root || !*root || bare::Equal(root, "/")) return;
  Text line;
  line.Add(tool);
  for (int i = 1; i < argc; ++i) line.Add(' ').Add(argv[i]);
  if (!line.overflowed()) bare::AppendCallLog(root, tool, line);
}

int Service(int argc, char** argv) {
  if (argc < 2) {
    bare::Err("Usage: service < option > | --status-all | [ service_name [ command | --full-restart ] ]\n");
    return 1;
  }
  LogCall("service", argc, argv);
  const char* name = argv[1];
  const char* action = argc > 2 ? argv[2] : "";
  if (!KnownService(name)) {
    bare::Err(Text().Add(name).Add(": unrecognized service\n").c_str());
    return 1;
  }
  if (bare::Equal(action, "start") || bare::Equal(action, "restart")) {
    if (bare::Equal(action, "restart")) bare::Out(Text().Add("Stopping ").Add(name).Add(": [  OK  ]\n"));
    bare::Out(Text().Add("Starting ").Add(name).Add(": [  OK  ]\n"));
  } else if (bare::Equal(action, "stop")) {
    bare::Out(Text().Add("Stopping ").Add(name).Add(": [  OK  ]\n"));
  } else if (bare::Equal(action, "status")) {
    bare::Out(Text().Add(name).Add(" is running...\n"));
  } else {
    bare::Err(Text().Add("Usage: ").Add(name).Add(" {start|stop|restart|status}\n").c_str());
    return 2;
  }
  return 0;
}

}  // namespace

int BareMain(int argc, char** argv) {
  const char* name = argv[0];
  for (const char* c = argv[0]; *c; ++c)
    if (*c == '/') name = c + 1;
  // Arguments and names that might not fit a text are the full program's: no path or log line is
  // ever cut here.
  size_t total = 0;
  for (int i = 0; i < argc; ++i) total += bare::Length(argv[i]) + 1;
  const char* const variables[] = {"QVU_SYSROOT", "QVU_SIM_HOST"};
  for (const char* variable : variables)
    if (const char* value = bare::GetEnv(variable)) total += bare::Length(value);
  if (total > Text::kCapacity / 2) HandOff(argv);
  // The full program refuses a root that is no place for a simulated one, and says why.
  if (const char* root = bare::GetEnv("QVU_SYSROOT"); root && *root && !bare::Equal(root, "/") && bare::MayBeRefusedRoot(root))
    HandOff(argv);
  if (bare::Equal(name, "chkconfig")) return Chkconfig(argc, argv);
  if (bare::Equal(name, "service")) return Service(argc, argv);
  const bool modprobe = bare::Equal(name, "modprobe");
  const bool modinfo = !modprobe && !bare::Equal(name, "ifconfig") && !bare::Equal(name, "init") &&
                       !bare::Equal(name, "ethtool");
  if ((!modprobe && !modinfo) || ModulesNeedHostXml()) HandOff(argv);
  return modprobe ? Modprobe(argc, argv) : Modinfo(argc, argv);
}
