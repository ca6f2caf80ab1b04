#pragma once
// Adding a send-targets discovery portal without harm to what open-iscsi already holds, shared by
// the core and the provider. The discovery record and the node records found through it belong to
// every port of the host: "discoverydb -o new" over an existing record resets it (CHAP keys
// included) to the configuration's defaults, and a discovery without an operation rewrites the
// node records it finds and deletes those it no longer finds, logging out their sessions. So the
// record is created only when there is none, the discovery adds new node records alone ("-o new"),
// and a failed add takes back only what it created or changed. An iSNS server's discovery record
// and what it announced are kept the same way: the kind of record is the only difference.
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qvu::sendtargets {

// One iscsiadm run as its caller judges it: `ok` by the caller's own failure rule.
struct Answer {
  bool ok = false;
  int status = -1;
  std::string output;
};
// Runs iscsiadm with these words (the program's name left out).
using Iscsiadm = std::function<Answer(const std::vector<std::string>& words)>;
using Keys = std::vector<std::pair<std::string, std::string>>;

// The discovery record an add keeps: a send-targets portal's or an iSNS server's.
enum class Kind { kSendTargets, kIsns };

struct AddRequest {
  std::string portal;  // "address:port", an IPv6 address in brackets
  std::string record;  // "address,port" as the discovery tree names it, no brackets
  std::string iface;
  Kind kind = Kind::kSendTargets;
  Keys chap;           // the caller's discovery CHAP keys: the record holds them afterwards
  Keys newRecordKeys;  // written only on a record this add creates (a method of "None", say)
  // The usage text of an iscsiadm that keeps no discovery records, when the caller checks for one.
  std::string usage;
};

enum class Outcome {
  kFound,           // the discovery answered targets; their new records were added
  kFailed,          // nothing this add created or changed is left
  kNoRecordsKept,   // this iscsiadm printed its usage for "discoverydb": nothing was changed
};

struct AddResult {
  Outcome outcome = Outcome::kFailed;
  Answer failed;      // the run that failed (the discovery's, or a record step's)
  Answer discovery;   // the discovery's answer: "address:port,tpgt target" lines when found
  // What a failed add made or changed and could not take back, and where it is ("the discovery
  // record it made stays, with the CHAP keys it wrote: /etc/iscsi/send_targets/..."); empty when
  // nothing is left. `undo` is the run of the undo that failed.
  std::string left;
  Answer undo;
};

AddResult AddPortal(const Iscsiadm& iscsiadm, const AddRequest& request);

// The words of a discovery that adds new node records and leaves existing ones as they are.
std::vector<std::string> DiscoveryWords(const std::string& portal, const std::string& iface,
                                        Kind kind = Kind::kSendTargets);

// The "key = value" pairs of a record as "-o show -S" prints it, "<empty>" read as empty.
Keys ShownKeys(const std::string& shown);

// Whether a node record (of any port) found through the discovery record `record` is left. A
// tree that cannot be read counts as one: the answer guards a deletion that would take them all.
bool AnythingFoundThrough(const Iscsiadm& iscsiadm, const std::string& record, Kind kind = Kind::kSendTargets);
// Deletes the discovery record of `portal` (`record` as the tree names it) when nothing found
// through it is left; otherwise it stays for the ports that still use it. Not ok: the tree could
// not be read, or the deletion failed (that run); the record stays either way.
Answer DeleteUnusedRecord(const Iscsiadm& iscsiadm, const std::string& portal, const std::string& record,
                          Kind kind = Kind::kSendTargets);

// Where open-iscsi keeps the discovery record `record` ("address,port"): its file under the
// records folder that holds it (/etc/iscsi, or /var/lib/iscsi where the distribution keeps them
// there), read through the system root; the file below the folder when neither holds it.
std::string RecordFile(const std::string& record, Kind kind = Kind::kSendTargets);
// The same for any file below open-iscsi's records folder ("ifaces/NAME").
std::string OpenIscsiFile(const std::string& file);

}  // namespace qvu::sendtargets
