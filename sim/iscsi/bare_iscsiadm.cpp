// The iscsiadm that simulated runs start: a small program on the stand-ins' minimal runtime
// (../standin/bare) that answers the host listing, "iscsiadm -m host [-P level]", asked at every
// discovery, exactly as host_listing.cpp does in the full stand-in. Every other call, and a
// listing whose simulated sysfs is larger than its bounds, goes unchanged to the full stand-in
// (STANDIN_FULL_ISCSIADM) before anything is written or logged.
#include "../standin/bare/runtime.h"

namespace {

using bare::Text;

constexpr int kMaxObjects = 256;
constexpr int kAtCwd = -100;

[[noreturn]] void HandOff(char** argv) {
  bare::Exec(STANDIN_FULL_ISCSIADM, argv);
  bare::Err("iscsiadm: cannot start " STANDIN_FULL_ISCSIADM "\n");
  for (;;) bare::Syscall(60 /* exit */, 7);
}

// Short strings kept for the whole run; a run that needs more hands off.
char arena[1 << 20];
size_t arenaUsed = 0;
const char* Keep(const char* s, size_t n, char** argv) {
  if (n + 1 > sizeof arena - arenaUsed) HandOff(argv);
  char* kept = arena + arenaUsed;
  for (size_t i = 0; i < n; ++i) kept[i] = s[i];
  kept[n] = 0;
  arenaUsed += n + 1;
  return kept;
}

bool Space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The first line of a file, trimmed (host_listing.cpp's ReadLine).
const char* ReadLine(int dir, const Text& path, char** argv) {
  Text text;
  const int read = bare::ReadFileAt(dir, path.c_str(), text);
  if (read == 0) return "";
  const char* s = text.c_str();
  size_t end = 0;
  while (end < text.size() && s[end] != '\n') ++end;
  if (read < 0 && end == text.size()) HandOff(argv);  // the first line does not fit
  size_t begin = 0;
  while (begin < end && Space(s[begin])) ++begin;
  while (end > begin && Space(s[end - 1])) --end;
  return Keep(s + begin, end - begin, argv);
}

// The first line of NAME/FILE below a class directory.
const char* ReadAttribute(int classDir, const char* name, const char* file, char** argv) {
  Text path;
  path.Add(name).Add("/").Add(file);
  return ReadLine(classDir, path, argv);
}

struct Numbered {
  uint64_t number;
  const char* name;
};

// "PREFIX<decimal>" entries of a directory, by number then name.
int ListNumbered(int dir, const char* prefix, Numbered (&out)[kMaxObjects], char** argv) {
  int count = 0;
  const size_t len = bare::Length(prefix);
  if (dir < 0) return 0;
  bare::ForEachEntry(dir, [&](const char* name) {
    if (!bare::StartsWith(name, prefix) || !name[len]) return;
    uint64_t value = 0;
    for (const char* c = name + len; *c; ++c) {
      const uint64_t digit = static_cast<uint64_t>(*c - '0');
      if (*c < '0' || *c > '9' || value > (~uint64_t{0} - digit) / 10) return;
      value = value * 10 + digit;
    }
    if (count == kMaxObjects) HandOff(argv);
    out[count++] = {value, Keep(name, bare::Length(name), argv)};
  });
  for (int i = 1; i < count; ++i)
    for (int j = i; j > 0; --j) {
      const Numbered& a = out[j - 1];
      const Numbered& b = out[j];
      bool before = b.number < a.number;
      if (b.number == a.number) {
        const char* x = b.name;
        const char* y = a.name;
        while (*x && *x == *y) ++x, ++y;
        before = static_cast<unsigned char>(*x) < static_cast<unsigned char>(*y);
      }
      if (!before) break;
      const Numbered t = out[j];
      out[j] = out[j - 1];
      out[j - 1] = t;
    }
  return count;
}

// The leading digits of "0" + text, as strtoul reads them; false past 64 bits.
bool LeadingNumber(const char* text, uint64_t& value) {
  value = 0;
  for (const char* c = text; *c >= '0' && *c <= '9'; ++c) {
    const uint64_t digit = static_cast<uint64_t>(*c - '0');
    if (value > (~uint64_t{0} - digit) / 10) return false;
    value = value * 10 + digit;
  }
  return true;
}

struct Session {
  uint64_t sid;
  const char *target, *iface, *transport, *initiatorAddress, *initiatorName, *portalAddress;
  const char *hwaddress, *netdev;
  uint64_t port, tpgt;
  bare::FileId host;
};

struct Host {
  uint64_t number;
  const char *transport, *address, *hw, *netdev, *iname;
  bare::FileId id;
};

// The first value of KEY in an iface record ("key = value" lines), "<empty>" when none.
void IfaceValues(int root, const char* ifaces, const char* name, Session& s, char** argv) {
  s.hwaddress = s.netdev = "<empty>";
  if (!*name || bare::Equal(name, "default") || bare::Contains(name, '/') || bare::Equal(name, ".") ||
      bare::Equal(name, ".."))
    return;
  Text path, text;
  path.Add(ifaces).Add("/").Add(name);
  if (bare::ReadFileAt(root, path.c_str(), text) < 0) HandOff(argv);
  bool haveHw = false, haveNetdev = false;
  const char* t = text.c_str();
  for (size_t start = 0; start < text.size();) {
    size_t end = start;
    while (end < text.size() && t[end] != '\n') ++end;
    size_t b = start, e = end;
    start = end + 1;
    while (b < e && Space(t[b])) ++b;
    while (e > b && Space(t[e - 1])) --e;
    if (b == e || t[b] == '#') continue;
    size_t eq = b;
    while (eq < e && t[eq] != '=') ++eq;
    if (eq == e) continue;
    size_t ke = eq, vb = eq + 1;
    while (ke > b && Space(t[ke - 1])) --ke;
    while (vb < e && Space(t[vb])) ++vb;
    const char* key = Keep(t + b, ke - b, argv);
    const char* value = vb < e ? Keep(t + vb, e - vb, argv) : "<empty>";
    if (!haveHw && bare::Equal(key, "iface.hwaddress")) s.hwaddress = value, haveHw = true;
    if (!haveNetdev && bare::Equal(key, "iface.net_ifacename")) s.netdev = value, haveNetdev = true;
  }
}

const char* Shown(const char* v) { return *v ? v : "<empty>"; }

void LogCall(const char* root, int argc, char** argv) {
  Text line;
  line.Add("iscsiadm");
  for (int i = 1; i < argc; ++i) line.Add(' ').Add(*argv[i] ? argv[i] : "''");
  bare::AppendCallLog(root, "iscsiadm", line);
}

void PrintSession(const Session& s) {
  const bool v6 = bare::Contains(s.portalAddress, ':');
  Text portal, address;
  if (v6) portal.Add("[");
  portal.Add(s.portalAddress);
  if (v6) portal.Add("]");
  portal.Add(":").AddNumber(static_cast<uint16_t>(s.port)).Add(",").AddNumber(static_cast<uint32_t>(s.tpgt));
  if (bare::Contains(s.initiatorAddress, ':'))
    address.Add("[").Add(s.initiatorAddress).Add("]");
  else
    address.Add(s.initiatorAddress);
  Text out, sid;
  sid.AddNumber(static_cast<unsigned>(s.sid));
  out.Add("\tTarget: ").Add(s.target).Add(" (non-flash)\n");
  out.Add("\t\tCurrent Portal: ").Add(portal.c_str()).Add("\n");
  out.Add("\t\tPersistent Portal: ").Add(portal.c_str()).Add("\n");
  out.Add("\t\t\t**********\n\t\t\tInterface:\n\t\t\t**********\n");
  const char* const lines[][2] = {
      {"\t\t\tIface Name: ", s.iface},
      {"\t\t\tIface Transport: ", s.transport},
      {"\t\t\tIface Initiatorname: ", s.initiatorName},
      {"\t\t\tIface IPaddress: ", address.c_str()},
      {"\t\t\tIface HWaddress: ", s.hwaddress},
      {"\t\t\tIface Netdev: ", s.netdev},
      {"\t\t\tSID: ", sid.c_str()},
      {"\t\t\tiSCSI Connection State: ", "LOGGED IN"},
      {"\t\t\tiSCSI Session State: ", "LOGGED_IN"},
      {"\t\t\tInternal iscsid Session State: ", "NO CHANGE"},
  };
  for (const auto& line : lines) out.Add(line[0]).Add(line[1]).Add("\n");
  bare::Out(out);
}

// Unsigned decimal of the low 32 bits, as the full stand-in prints a host number.
Text Number32(uint64_t n) {
  Text t;
  t.AddNumber(static_cast<uint32_t>(n));
  return t;
}

}  // namespace

int BareMain(int argc, char** argv) {
  const char* root = bare::GetEnv("QVU_SYSROOT");
  if (!root || !*root || bare::Equal(root, "/")) HandOff(argv);
  // "-m host", then at most one "-P LEVEL" or "-PLEVEL", as the full stand-in reads them.
  const char* print = nullptr;
  if (argc < 3 || !bare::Equal(argv[1], "-m") || !bare::Equal(argv[2], "host")) HandOff(argv);
  if (argc == 4 && bare::StartsWith(argv[3], "-P") && argv[3][2])
    print = argv[3] + 2;
  else if (argc == 5 && bare::Equal(argv[3], "-P"))
    print = argv[4];
  else if (argc != 3)
    HandOff(argv);
  size_t total = bare::Length(root);
  for (int i = 0; i < argc; ++i) total += bare::Length(argv[i]) + 3;
  if (total > Text::kCapacity / 4) HandOff(argv);
  if (!print) print = "";
  int level = -1;
  if (*print) {  // atoi
    const char* p = print;
    while (Space(*p) || *p == '\f' || *p == '\v') ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    long value = 0;
    for (; *p >= '0' && *p <= '9' && value < (1L << 40); ++p) value = value * 10 + (*p - '0');
    if (value >= (1L << 31)) HandOff(argv);  // beyond int: the full stand-in's atoi decides
    level = static_cast<int>(negative ? -value : value);
  }

  // Everything is read before anything is logged or written, so a hand-off stays possible.
  const int rootFd = bare::OpenDirAt(kAtCwd, root);
  const int hostClass = bare::OpenDirAt(rootFd, "sys/class/iscsi_host");
  Numbered hostNames[kMaxObjects];
  const int hostCount = ListNumbered(hostClass, "host", hostNames, argv);
  static Host hosts[kMaxObjects];
  static Session sessions[kMaxObjects];
  int sessionCount = 0;
  bare::FileStat st;
  Text redhat;
  redhat.Add(root).Add("/etc/redhat-release");
  const char* ifaces = bare::Stat(redhat.c_str(), st) ? "var/lib/iscsi/ifaces" : "etc/iscsi/ifaces";
  if (hostCount > 0) {
    const int sessionClass = bare::OpenDirAt(rootFd, "sys/class/iscsi_session");
    Numbered sessionNames[kMaxObjects];
    sessionCount = ListNumbered(sessionClass, "session", sessionNames, argv);
    for (int i = 0; i < sessionCount; ++i) {
      Session& s = sessions[i];
      const char* name = sessionNames[i].name;
      s.sid = sessionNames[i].number;
      const auto at = [&](const char* file) { return ReadAttribute(sessionClass, name, file, argv); };
      s.target = at("targetname");
      s.iface = at("ifacename");
      s.transport = at("transport");
      s.initiatorAddress = at("initiator_address");
      Text conn;
      conn.Add("sys/class/iscsi_connection/connection").AddNumber(s.sid).Add(":0/");
      s.portalAddress = ReadLine(rootFd, Text(conn).Add("persistent_address"), argv);
      if (!LeadingNumber(at("tpgt"), s.tpgt) ||
          !LeadingNumber(ReadLine(rootFd, Text(conn).Add("persistent_port"), argv), s.port))
        HandOff(argv);  // the full stand-in's number error
      s.initiatorName = "";
      if (level >= 1) {
        s.initiatorName = at("initiatorname");
        s.host = bare::IdAt(sessionClass, Text().Add(name).Add("/device/..").c_str());
        IfaceValues(rootFd, ifaces, s.iface, s, argv);
      }
    }
    for (int i = 0; i < hostCount; ++i) {
      Host& h = hosts[i];
      const char* name = hostNames[i].name;
      h.number = hostNames[i].number;
      const auto at = [&](const char* file) { return ReadAttribute(hostClass, name, file, argv); };
      h.transport = ReadLine(hostClass,
                             Text().Add(name).Add("/../../scsi_host/host").Add(Number32(h.number).c_str()).Add("/proc_name"),
                             argv);
      h.address = at("ipaddress");
      h.hw = at("hwaddress");
      h.netdev = at("netdev");
      h.iname = at("initiatorname");
      if (level >= 1) h.id = bare::IdAt(hostClass, Text().Add(name).Add("/../..").c_str());
    }
  }

  LogCall(root, argc, argv);
  if (hostCount == 0) {
    bare::Err("iscsiadm: No iSCSI hosts.\n");
    return 21;
  }
  for (int i = 0; i < hostCount; ++i) {
    const Host& h = hosts[i];
    const Text number = Number32(h.number);
    Text out;
    if (!*print) {
      out.Add(h.transport).Add(": [").Add(number.c_str()).Add("] ").Add(Shown(h.address)).Add(",[").Add(Shown(h.hw));
      out.Add("],").Add(Shown(h.netdev)).Add(" ").Add(Shown(h.iname)).Add("\n");
      bare::Out(out);
      continue;
    }
    out.Add("Host Number: ").Add(number.c_str()).Add("\n\tState: running\n\tTransport: ").Add(h.transport);
    out.Add("\n\tInitiatorname: ").Add(Shown(h.iname)).Add("\n\tIPaddress: ").Add(Shown(h.address));
    out.Add("\n\tHWaddress: ").Add(Shown(h.hw)).Add("\n\tNetdev: ").Add(Shown(h.netdev)).Add("\n");
    bare::Out(out);
    if (level < 1) continue;
    bare::Out("\t*********\n\tSessions:\n\t*********\n");
    for (int j = 0; j < sessionCount; ++j)
      if (sessions[j].host == h.id) PrintSession(sessions[j]);
  }
  return 0;
}
