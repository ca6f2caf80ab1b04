#pragma once
// The simulated host's open-iscsi state and the kernel objects a login makes, shared by the
// iscsiadm stand-in and hxsim gen-root (which starts the host's sessions with the same code).
// Every path lives under the simulated root; nothing here touches the machine's own files.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <unordered_map>
#include <vector>

#include "platform/hxapi/src/host_model.h"

namespace simiscsi {

namespace fs = std::filesystem;

// Exit codes of open-iscsi 2.1.8 that the stand-in gives.
enum Exit : int {
  kOk = 0,
  kErrSessNotFound = 2,
  kErrIdbm = 6,
  kErrInval = 7,
  kErrTransportTimeout = 8,
  kErrSessExists = 15,
  kErrNoObjsFound = 21,
  kErrLoginAuthFailed = 24,
  kErrIsnsQuery = 25,
};

// One record file: "key = value" lines in file order. Keys are looked up through an index that
// follows `items` as it grows, so reading or merging a record costs time in proportion to its
// lines; a Record given other items is assigned whole (which resets the index).
struct Record {
  using Items = std::vector<std::pair<std::string, std::string>>;
  Record() = default;
  Record(Items lines) : items(std::move(lines)) {}  // NOLINT: implicit, as the brace lists read

  Items items;
  std::optional<std::string> Get(const std::string& key) const;
  void Set(const std::string& key, const std::string& value);

 private:
  const std::pair<std::string, std::string>* Find(const std::string& key) const;
  mutable std::unordered_map<std::string, size_t> index_;  // first place of each key
  mutable size_t indexed_ = 0;                              // items[0, indexed_) are in index_
};
// open-iscsi's records are a few kilobytes: one far larger is refused, not read.
inline constexpr size_t kMaxRecordBytes = 1u << 20;
// The record's "key = value" lines; comments and lines without "=" are skipped.
void ParseRecord(const std::string& text, Record& record);
// False when the file cannot be read, is not a regular file or is larger than kMaxRecordBytes
// (then saying so on standard error).
bool ReadRecord(const fs::path& path, Record& record);
// Replaces the file atomically, mode 0600, in 2.1.8's frame.
void WriteRecord(const fs::path& path, const Record& record);

// Some iface keys belong to one address family of the iface's own address (none is IPv4):
// iscsiadm refuses them on an iface of the other family and leaves them out when it writes one.
bool IsIfaceKeyOfOtherFamily(const Record& iface, const std::string& key);
// The iface's keys that its family holds.
Record IfaceKeysOfItsFamily(const Record& iface);

// Where the release file puts open-iscsi's records.
struct Layout {
  fs::path root;
  fs::path nodes, ifaces, sendTargets, isns, config;
};
Layout LayoutOf(const fs::path& root);

struct Portal {
  std::string address;  // without brackets
  uint16_t port = 3260;
  int32_t tpgt = 1;  // kNoTag: a record made without one (its file sits in the target's folder)
  bool ipv6() const { return address.find(':') != std::string::npos; }
  std::string Text() const;     // "a:p" or "[a6]:p"
  std::string DirName() const;  // "a,p,t"
};
// "a", "a:p", "[a6]", "[a6]:p", each optionally followed by ",tpgt"; the address must be an IP.
bool ParsePortal(const std::string& text, Portal& portal, uint16_t defaultPort = 3260);
constexpr uint16_t kIsnsPort = 3205;

struct Node {
  std::string target;
  Portal portal;
  std::string iface;
  fs::path path;  // the record file
  Record record;  // as it was read when listed
};
std::vector<Node> ListNodes(const Layout& layout);
// The node records of one target: its folder alone is read.
std::vector<Node> ListNodes(const Layout& layout, const std::string& target);

// A new node record for the target behind the portal through the iface (its keys copied).
Record NewNodeRecord(const std::string& target, const Portal& portal, const Record& iface,
                     const std::string& discoveryType);
fs::path NodePath(const Layout& layout, const std::string& target, const Portal& portal,
                  const std::string& iface);
// open-iscsi's portal group tag of a record made without one ("-m node -o new -p a:p").
constexpr int32_t kNoTag = -1;
// The portal's record file in the target's folder ("a,p"), there or not.
fs::path PortalRecordFile(const Layout& layout, const std::string& target, const Portal& portal);
// The record file of that node as open-iscsi 2.1.8 reads it before writing: the iface's file of
// the portal's folder ("a,p,t/iface"), else the portal's record file ("a,p"), whatever iface that
// one names; empty when there is neither.
fs::path HeldNodePath(const Layout& layout, const std::string& target, const Portal& portal,
                      const std::string& iface);
// Writes a node record where 2.1.8 puts it: without a tag, the portal's record file "a,p" in the
// target's folder (replacing the one there, whatever iface it named, and beside any folder of the
// portal); with one, the iface's file of the folder "a,p,t", the portal's record file removed.
// Answers the path written.
fs::path WriteNode(const Layout& layout, const std::string& target, const Portal& portal, const std::string& iface,
                   const Record& record);

// The send-targets record of a discovery portal and its link to a node found through it.
void RecordSendTargets(const Layout& layout, const Portal& discovery, const std::string& target,
                       const Portal& portal, const std::string& iface);

// A session the simulated kernel runs.
struct Session {
  unsigned sid = 0;
  std::string target, iface, transport;
  Portal portal;
  std::string initiatorAddress;
  fs::path classDir;  // sys/class/iscsi_session/sessionN (a link)
};
std::vector<Session> ListSessions(const fs::path& root);
// The sessions by number with their class folders, none of their files read, or only the ones
// whose number reads `sid`: a call that answers for one session, or names the sessions only,
// reads what it answers and no more.
std::vector<Session> SessionFolders(const fs::path& root, const std::string& sid = {});
// What of a listed session to read: its target and portal address and port (what a rescan
// names), those with its transport and portal group (a line of the session listing), or all.
enum class SessionPart { kName, kListing, kAll };
void ReadSession(const fs::path& root, Session& session, SessionPart part = SessionPart::kAll);

// Logs in as the kernel would: checks CHAP against the target's, creates the session, its
// connection, the LUNs under the offload function's SCSI host and their /dev nodes. Answers an
// exit code; `error` holds the initiator's reason on failure. Only a `multiple` login adds a
// session to a node that already has one.
int Login(const hxsim::Host& host, const Layout& layout, const Node& node, std::string& error,
          bool multiple = false);
bool HasSession(const fs::path& root, const Node& node);
// The session runs through that node record: same target, portal and iface.
bool IsSessionOf(const Session& session, const Node& node);
void Logout(const fs::path& root, const Session& session);

// One SCSI device under `parentRel` (relative to the root), with its class entries and /dev
// nodes: block (disk) or tape, and the generic node.
void CreateScsiDevice(const fs::path& root, const std::string& parentRel, uint32_t host, uint32_t channel,
                      uint32_t target, const hxsim::Lun& lun);

// Device numbers of simulated nodes: experimental majors only, so no node reaches a real device.
constexpr unsigned kDiskMajor = 240, kGenericMajor = 241, kTapeMajor = 242;
void MakeNode(const fs::path& path, bool block, unsigned major, unsigned minor);

// The SCSI host directory (relative to the root) of the offload function an iface uses.
std::optional<std::string> HostDirOfIface(const hxsim::Host& host, const fs::path& root, const Record& iface,
                                          uint32_t& hostNumber, const hxsim::Function*& function);

std::string ReadLine(const fs::path& path);
void WriteLine(const fs::path& path, const std::string& text);

}  // namespace simiscsi
