// The iscsiadm that simulated runs start: a small program on the stand-ins' minimal runtime
// (../standin/bare) that answers the host listing, "iscsiadm -m host [-P level]", asked at every
// discovery, exactly as host_listing.cpp does in the full stand-in. Every other call, and a
// listing whose simulated sysfs is larger than its bounds, goes unchanged to the full stand-in
// (STANDIN_FULL_ISCSIADM) before anything is written or logged.
#include "sim/standin/bare/runtime.h"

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

// The first line of a file, trimmed (host_listing.cpp's ReadLine): the file is read straight
// into the arena and its line kept there, in place.
const char* ReadLine(int dir, const char* path, char** argv) {
  if (dir < 0) return "";
  char* text = arena + arenaUsed;
  const size_t room = sizeof arena - arenaUsed - 1;
  const long n = bare::ReadAt(dir, path, text, room);
  if (n < 0) return "";
  if (static_cast<size_t>(n) == room) HandOff(argv);  // may not fit
  size_t end = 0;
  while (end < static_cast<size_t>(n) && text[end] != '\n') ++end;
  size_t begin = 0;
  while (begin < end && Space(text[begin])) ++begin;
  const size_t line = end;
  while (end > begin && Space(text[end - 1])) --end;
  text[end] = 0;
  arenaUsed += line + 1;
  return text + begin;
}

// A number as text, without a whole Text for it.
struct Decimal {
  explicit Decimal(uint64_t value) {
    char* p = digits + sizeof digits - 1;
    *p = 0;
    do *--p = static_cast<char>('0' + value % 10);
    while ((value /= 10) != 0);
    text = p;
  }
  char digits[24];
  const char* text;
};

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

bool IsKey(const char* t, size_t length, const char* key) {
  return bare::Length(key) == length && bare::StartsWith(t, key);
}

// The first value of each key wanted from an iface record ("key = value" lines), "<empty>" when
// none; the record is read into the arena and the values kept there, in place.
void IfaceValues(int root, const char* ifaces, const char* name, Session& s, char** argv) {
  s.hwaddress = s.netdev = "<empty>";
  if (!*name || bare::Equal(name, "default") || bare::Contains(name, '/') || bare::Equal(name, ".") ||
      bare::Equal(name, ".."))
    return;
  Text path;
  path.Add(ifaces).Add("/").Add(name);
  if (path.overflowed()) HandOff(argv);
  char* t = arena + arenaUsed;
  const size_t room = sizeof arena - arenaUsed - 1;
  const long n = bare::ReadAt(root, path.c_str(), t, room);
  if (static_cast<size_t>(n) == room) HandOff(argv);
  const size_t size = n < 0 ? 0 : static_cast<size_t>(n);
  t[size] = 0;
  arenaUsed += size + 1;
  bool haveHw = false, haveNetdev = false;
  for (size_t start = 0; start < size;) {
    size_t end = start;
    while (end < size && t[end] != '\n') ++end;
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
    const bool hw = !haveHw && IsKey(t + b, ke - b, "iface.hwaddress");
    const bool netdev = !haveNetdev && IsKey(t + b, ke - b, "iface.net_ifacename");
    if (!hw && !netdev) continue;
    const char* value = "<empty>";
    if (vb < e) t[e] = 0, value = t + vb;
    if (hw) s.hwaddress = value, haveHw = true;
    if (netdev) s.netdev = value, haveNetdev = true;
  }
}

const char* Shown(const char* v) { return *v ? v : "<empty>"; }

void LogCall(const char* root, int argc, char** argv) {
  Text line;
  line.Add("iscsiadm");
  for (int i = 1; i < argc; ++i) line.Add(' ').Add(*argv[i] ? argv[i] : "''");
  bare::AppendCallLog(root, "iscsiadm", line);
}

void OutAddress(const char* address, const char* colonIn) {
  const bool v6 = bare::Contains(colonIn, ':');
  if (v6) bare::Out("[");
  bare::Out(address);
  if (v6) bare::Out("]");
}

void PrintSession(const Session& s) {
  const auto portal = [&](const char* label) {
    bare::Out(label);
    OutAddress(s.portalAddress, s.portalAddress);
    bare::Out(":");
    bare::Out(Decimal(static_cast<uint16_t>(s.port)).text);
    bare::Out(",");
    bare::Out(Decimal(static_cast<uint32_t>(s.tpgt)).text);
    bare::Out("\n");
  };
  bare::Out("\tTarget: ");
  bare::Out(s.target);
  bare::Out(" (non-flash)\n");
  portal("\t\tCurrent Portal: ");
  portal("\t\tPersistent Portal: ");
  bare::Out("\t\t\t**********\n\t\t\tInterface:\n\t\t\t**********\n");
  const Decimal sid(static_cast<unsigned>(s.sid));
  const char* const lines[][2] = {
      {"\t\t\tIface Name: ", s.iface},
      {"\t\t\tIface Transport: ", s.transport},
      {"\t\t\tIface Initiatorname: ", s.initiatorName},
      {"\t\t\tIface IPaddress: ", nullptr},
      {"\t\t\tIface HWaddress: ", s.hwaddress},
      {"\t\t\tIface Netdev: ", s.netdev},
      {"\t\t\tSID: ", sid.text},
      {"\t\t\tiSCSI Connection State: ", "LOGGED IN"},
      {"\t\t\tiSCSI Session State: ", "LOGGED_IN"},
      {"\t\t\tInternal iscsid Session State: ", "NO CHANGE"},
  };
  for (const auto& line : lines) {
    bare::Out(line[0]);
    if (line[1])
      bare::Out(line[1]);
    else
      OutAddress(s.initiatorAddress, s.initiatorAddress);
    bare::Out("\n");
  }
}

// "sys/class/iscsi_connection/connectionSID:0/FILE".
void ConnectionPath(Text& path, uint64_t sid, const char* file) {
  path.Clear();
  path.Add("sys/class/iscsi_connection/connection").AddNumber(sid).Add(":0/").Add(file);
}

}  // namespace

int BareMain(int argc, char** argv) {
  const char* root = bare::GetEnv("QVU_SYSROOT");
  if (!root || !*root || bare::Equal(root, "/") || bare::MayBeRefusedRoot(root)) HandOff(argv);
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

  // Everything is read before anything is logged or written, so a hand-off stays possible. Each
  // session and host folder is opened once and its files read relative to it: the class link
  // and the device path behind it are walked once, not once per file.
  const int rootFd = bare::OpenPathAt(kAtCwd, root);
  const int hostClass = bare::OpenDirAt(rootFd, "sys/class/iscsi_host");
  Numbered hostNames[kMaxObjects];
  const int hostCount = ListNumbered(hostClass, "host", hostNames, argv);
  static Host hosts[kMaxObjects];
  static Session sessions[kMaxObjects];
  int sessionCount = 0;
  if (hostCount > 0) {
    const int sessionClass = bare::OpenDirAt(rootFd, "sys/class/iscsi_session");
    Numbered sessionNames[kMaxObjects];
    sessionCount = ListNumbered(sessionClass, "session", sessionNames, argv);
    // Only sessions shown need their iface records, and so the folder they are in.
    const char* ifaces = nullptr;
    if (level >= 1 && sessionCount > 0)
      ifaces = bare::IdAt(rootFd, "etc/redhat-release").ok ? "var/lib/iscsi/ifaces" : "etc/iscsi/ifaces";
    Text conn;
    for (int i = 0; i < sessionCount; ++i) {
      Session& s = sessions[i];
      s.sid = sessionNames[i].number;
      const int dir = bare::OpenPathAt(sessionClass, sessionNames[i].name);
      const auto at = [&](const char* file) { return ReadLine(dir, file, argv); };
      s.target = at("targetname");
      s.iface = at("ifacename");
      s.transport = at("transport");
      s.initiatorAddress = at("initiator_address");
      ConnectionPath(conn, s.sid, "persistent_address");
      s.portalAddress = ReadLine(rootFd, conn.c_str(), argv);
      const char* tpgt = at("tpgt");
      ConnectionPath(conn, s.sid, "persistent_port");
      if (!LeadingNumber(tpgt, s.tpgt) || !LeadingNumber(ReadLine(rootFd, conn.c_str(), argv), s.port))
        HandOff(argv);  // the full stand-in's number error
      s.initiatorName = "";
      if (level >= 1) {
        s.initiatorName = at("initiatorname");
        s.host = bare::IdAt(dir, "device/..");
        IfaceValues(rootFd, ifaces, s.iface, s, argv);
      }
      bare::Close(dir);
    }
    for (int i = 0; i < hostCount; ++i) {
      Host& h = hosts[i];
      h.number = hostNames[i].number;
      const int dir = bare::OpenPathAt(hostClass, hostNames[i].name);
      const auto at = [&](const char* file) { return ReadLine(dir, file, argv); };
      h.transport = at(Text().Add("../../scsi_host/host").Add(Decimal(static_cast<uint32_t>(h.number)).text).Add("/proc_name").c_str());
      h.address = at("ipaddress");
      h.hw = at("hwaddress");
      h.netdev = at("netdev");
      h.iname = at("initiatorname");
      if (level >= 1) h.id = bare::IdAt(dir, "../..");
      bare::Close(dir);
    }
  }

  LogCall(root, argc, argv);
  if (hostCount == 0) {
    bare::Err("iscsiadm: No iSCSI hosts.\n");
    return 21;
  }
  for (int i = 0; i < hostCount; ++i) {
    const Host& h = hosts[i];
    const Decimal number(static_cast<uint32_t>(h.number));
    if (!*print) {
      const char* const parts[] = {h.transport, ": [", number.text, "] ", Shown(h.address), ",[", Shown(h.hw),
                                   "],", Shown(h.netdev), " ", Shown(h.iname), "\n"};
      for (const char* part : parts) bare::Out(part);
      continue;
    }
    const char* const parts[] = {"Host Number: ", number.text, "\n\tState: running\n\tTransport: ", h.transport,
                                 "\n\tInitiatorname: ", Shown(h.iname), "\n\tIPaddress: ", Shown(h.address),
                                 "\n\tHWaddress: ", Shown(h.hw), "\n\tNetdev: ", Shown(h.netdev), "\n"};
    for (const char* part : parts) bare::Out(part);
    if (level < 1) continue;
    bare::Out("\t*********\n\tSessions:\n\t*********\n");
    for (int j = 0; j < sessionCount; ++j)
      if (sessions[j].host == h.id) PrintSession(sessions[j]);
  }
  return 0;
}
