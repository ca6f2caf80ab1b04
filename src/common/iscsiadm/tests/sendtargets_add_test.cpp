// The send-targets add against a scripted iscsiadm: which runs it makes, and what it takes back,
// for a record that is there or not, CHAP keys equal or not, and a discovery that finds or fails;
// and the same add of an iSNS server's record, which only the iSNS part of the tree keeps.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "src/common/iscsiadm/sendtargets_add.h"

namespace {

using qvu::sendtargets::Answer;
using Words = std::vector<std::string>;

const std::string kPortal = "192.168.50.10:3260";
// The first run of every add: its answer decides whether the record exists. These word lists are
// also lookup keys in Script, so a changed word or order no longer matches and gets the default
// failure.
const Words kShow{"-m", "discoverydb", "-t", "st", "-p", kPortal, "-o", "show"};
// The run with "-S" prints the secrets unmasked. It is expected only where a record exists and the
// request brings CHAP keys, because those must be compared and perhaps given back.
const Words kShowSecrets{"-m", "discoverydb", "-t", "st", "-p", kPortal, "-o", "show", "-S"};
const Words kNew{"-m", "discoverydb", "-t", "st", "-p", kPortal, "-o", "new"};
const Words kDiscover{"-m", "discoverydb", "-D", "-t", "st", "-I", "i", "-p", kPortal, "-o", "new"};
// Read only while undoing a record the add created, to see whether a target was found through it
// in the meantime.
const Words kTree{"-m", "discovery", "-P", "1"};
const Words kDelete{"-m", "discoverydb", "-t", "st", "-p", kPortal, "-o", "delete"};
// Holds the same name and secret as `chap` in the tests below, so `chap` counts as equal and
// `other` as a change. Its authmethod is not among the requests' CHAP keys, so no undo writes it
// back.
const std::string kShown = "# BEGIN RECORD 2.1.8\ndiscovery.sendtargets.auth.authmethod = CHAP\n"
                           "discovery.sendtargets.auth.username = admin\ndiscovery.sendtargets.auth.password = "
                           "admin-secret\ndiscovery.sendtargets.auth.username_in = <empty>\n# END RECORD\n";

// All keys go into a single update run, in the order given: two keys add eight words after
// "update". The lookup compares whole lists, so AddPortal has to keep that order too.
Words Update(const std::vector<std::pair<std::string, std::string>>& keys) {
  Words words{"-m", "discoverydb", "-t", "st", "-p", kPortal, "-o", "update"};
  for (const auto& [key, value] : keys) words.insert(words.end(), {"-n", key, "-v", value});
  return words;
}

// Stands in for iscsiadm: answers come from a map by exact words, and each run is logged in order.
// A record is absent simply because its show run has no entry.
struct Script {
  std::map<Words, Answer> answers;  // any other run fails with "nothing found"
  std::vector<Words> calls;
  qvu::sendtargets::Iscsiadm Runner() {
    // The lambda keeps a pointer to this Script, so the Script must stay in place for as long as
    // the runner is used.
    return [this](const Words& words) {
      // Logged before the lookup, so a run without a scripted answer shows up in the comparison as
      // well.
      calls.push_back(words);
      const auto it = answers.find(words);
      return it == answers.end() ? Answer{false, 21, ""} : it->second;
    };
  }
};

TEST(SendTargetsAdd, MakesAndTakesBackOnlyWhatItChanged) {
  const std::string found = kPortal + ",1 iqn.2001-05.com.example:storage.array1\n";
  const std::string foundThrough = "SENDTARGETS:\nDiscoveryAddress: 192.168.50.10,3260\nTarget: iqn.x\n";
  const qvu::sendtargets::Keys chap{{"discovery.sendtargets.auth.username", "admin"},
                                    {"discovery.sendtargets.auth.password", "admin-secret"}};
  const qvu::sendtargets::Keys other{{"discovery.sendtargets.auth.username", "other"},
                                     {"discovery.sendtargets.auth.password", "other-secret"}};
  // Given as newRecordKeys. The first row passes it with an existing record and expects no update;
  // rows without a record expect it right after "-o new".
  const qvu::sendtargets::Keys none{{"discovery.sendtargets.auth.authmethod", "None"}};
  const struct {
    const char* what;
    bool exists;
    qvu::sendtargets::Keys chap, fresh;
    // The tree's answer matters only when a created record is being undone. Status 21 there means
    // nothing was found, so the deletion follows; a listing with a target under this portal keeps
    // the record.
    Answer discovery, tree;
    qvu::sendtargets::Outcome outcome;
    // The complete sequence of runs, so an extra, missing or reordered one fails the row. With
    // `other`, the update precedes the discovery and the old keys return after it.
    std::vector<Words> calls;
  } cases[] = {
      {"a record there, no CHAP given: untouched", true, {}, none, {true, 0, found}, {},
       qvu::sendtargets::Outcome::kFound, {kShow, kDiscover}},
      {"a record there with the same CHAP: untouched", true, chap, {}, {true, 0, found}, {},
       qvu::sendtargets::Outcome::kFound, {kShow, kShowSecrets, kDiscover}},
      {"other CHAP, the discovery fails: its keys go back", true, other, {}, {false, 24, ""}, {},
       qvu::sendtargets::Outcome::kFailed,
       {kShow, kShowSecrets, Update(other), kDiscover, Update(chap)}},
      {"no record, the discovery fails: the record made goes", false, {}, none, {false, 21, ""}, {false, 21, ""},
       qvu::sendtargets::Outcome::kFailed, {kShow, kNew, Update(none), kDiscover, kTree, kDelete}},
      {"no record, the discovery fails, another port's records found through it since: it stays", false, {},
       none, {false, 21, ""}, {true, 0, foundThrough}, qvu::sendtargets::Outcome::kFailed,
       {kShow, kNew, Update(none), kDiscover, kTree}},
      {"no record, an answer without a target is a failure", false, chap, {}, {true, 0, "\n"}, {false, 21, ""},
       qvu::sendtargets::Outcome::kFailed, {kShow, kNew, Update(chap), kDiscover, kTree, kDelete}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Script script;
    // The comma joins both assignments under the one condition: the plain and the "-S" show must
    // agree on whether the record exists.
    if (c.exists) script.answers[kShow] = {true, 0, kShown}, script.answers[kShowSecrets] = {true, 0, kShown};
    script.answers[kNew] = {true, 0, "New discovery record added.\n"};
    // Updates with any of the rows' key sets succeed, so a wrong update does not divert the add
    // but appears as an extra entry in the calls.
    for (const auto& keys : {c.chap, c.fresh, chap, other, none}) script.answers[Update(keys)] = {true, 0, ""};
    script.answers[kDiscover] = c.discovery;
    script.answers[kTree] = c.tree;
    script.answers[kDelete] = {true, 0, ""};
    qvu::sendtargets::AddRequest request;
    request.portal = kPortal, request.record = "192.168.50.10,3260", request.iface = "i";
    request.chap = c.chap, request.newRecordKeys = c.fresh;
    EXPECT_EQ(qvu::sendtargets::AddPortal(script.Runner(), request).outcome, c.outcome);
    EXPECT_EQ(script.calls, c.calls);
  }
}

// An undo step that fails leaves what the add made or changed, and the result names it and its
// file; an undo that leaves a record another port uses, as it should, names nothing.
TEST(SendTargetsAdd, AnUndoThatFailsNamesWhatStays) {
  const qvu::sendtargets::Keys chap{{"discovery.sendtargets.auth.username", "admin"},
                                    {"discovery.sendtargets.auth.password", "admin-secret"}};
  const qvu::sendtargets::Keys other{{"discovery.sendtargets.auth.username", "other"},
                                     {"discovery.sendtargets.auth.password", "other-secret"}};
  // Only the part below the records folder, which is what RecordFile gives when no such folder
  // holds the file.
  const std::string file = "send_targets/192.168.50.10,3260/st_config";
  const struct {
    const char* what;
    bool exists;
    // One answer serves either undo: the deletion when the add made the record, the update back to
    // `chap` when the record was there before.
    Answer tree, undo;  // the undo: the deletion, or the update that gives the keys back
    std::string left;
    // The status of the undo run that failed, or -1, an Answer's default, when none did. In the
    // unreadable tree's row the deletion would succeed, yet 6 is expected: the undo stops at the
    // tree.
    int status;
  } cases[] = {
      {"the record made cannot be deleted", false, {false, 21, ""}, {false, 6, ""},
       "the discovery record it made stays, with the CHAP keys it wrote: " + file, 6},
      {"the tree cannot be read", false, {false, 6, ""}, {true, 0, ""},
       "the discovery record it made stays, with the CHAP keys it wrote: " + file, 6},
      {"the keys cannot be given back", true, {}, {false, 6, ""},
       "the CHAP keys it changed on the discovery record stay: " + file, 6},
      {"the record made goes", false, {false, 21, ""}, {true, 0, ""}, "", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Script script;
    if (c.exists) script.answers[kShow] = {true, 0, kShown}, script.answers[kShowSecrets] = {true, 0, kShown};
    script.answers[kNew] = {true, 0, "New discovery record added.\n"};
    script.answers[Update(c.exists ? other : chap)] = {true, 0, ""};
    // For an existing record this is the undo's update and takes the row's answer. For a new one
    // it is the add's own first write, which must succeed for the discovery to be reached.
    script.answers[Update(chap)] = c.exists ? c.undo : Answer{true, 0, ""};
    // The discovery fails in every row, because only then does the undo run.
    script.answers[kDiscover] = {false, 6, ""};
    script.answers[kTree] = c.tree;
    script.answers[kDelete] = c.undo;
    qvu::sendtargets::AddRequest request;
    request.portal = kPortal, request.record = "192.168.50.10,3260", request.iface = "i";
    request.chap = c.exists ? other : chap;
    const qvu::sendtargets::AddResult added = qvu::sendtargets::AddPortal(script.Runner(), request);
    EXPECT_EQ(added.outcome, qvu::sendtargets::Outcome::kFailed);
    EXPECT_EQ(added.left, c.left);
    EXPECT_EQ(added.undo.status, c.status);
  }
}

// No CHAP or new-record keys are set here, so neither a "-S" show nor an update belongs to any
// sequence; what differs from a send-targets add is the "-t isns" word and the part of the tree
// that counts.
TEST(SendTargetsAdd, IsnsServerRecordMadeOnlyWhenAbsentAndTakenBackOnlyWhenUnused) {
  const std::string server = "192.168.50.5:3205";
  const Words show{"-m", "discoverydb", "-t", "isns", "-p", server, "-o", "show"};
  const Words made{"-m", "discoverydb", "-t", "isns", "-p", server, "-o", "new"};
  const Words discover{"-m", "discoverydb", "-D", "-t", "isns", "-I", "i", "-p", server, "-o", "new"};
  const Words remove{"-m", "discoverydb", "-t", "isns", "-p", server, "-o", "delete"};
  const std::string found = "[fd00:50::10]:3260,1 iqn.2001-05.com.example:storage.array2\n";
  // A send-targets portal of the same address and port is another record: it keeps nothing alive.
  const std::string throughPortal = "SENDTARGETS:\nDiscoveryAddress: 192.168.50.5,3205\nTarget: iqn.x\niSNS:\n"
                                    "DiscoveryAddress: 192.168.50.5,3205\nSTATIC:\n";
  // The target stands below the iSNS heading and this server's address, so the created record must
  // stay. In the listing above, the same address has a target only under SENDTARGETS, and the
  // record goes.
  const std::string throughServer = "SENDTARGETS:\niSNS:\nDiscoveryAddress: 192.168.50.5,3205\nTarget: iqn.x\n";
  const struct {
    const char* what;
    bool exists;
    // Left empty in rows that never read the tree: those where the record existed or the discovery
    // found something.
    Answer discovery, tree;
    qvu::sendtargets::Outcome outcome;
    std::vector<Words> calls;
  } cases[] = {
      {"a record there: only the discovery runs", true, {true, 0, found}, {}, qvu::sendtargets::Outcome::kFound,
       {show, discover}},
      {"a record there, the query fails: nothing is taken back", true, {false, 25, ""}, {},
       qvu::sendtargets::Outcome::kFailed, {show, discover}},
      {"no record, found: the record made stays", false, {true, 0, found}, {}, qvu::sendtargets::Outcome::kFound,
       {show, made, discover}},
      {"no record, the query fails: the record made goes", false, {false, 25, ""}, {true, 0, throughPortal},
       qvu::sendtargets::Outcome::kFailed, {show, made, discover, kTree, remove}},
      {"no record, the query fails, targets found through it since: it stays", false, {false, 25, ""},
       {true, 0, throughServer}, qvu::sendtargets::Outcome::kFailed, {show, made, discover, kTree}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Script script;
    if (c.exists) script.answers[show] = {true, 0, "# BEGIN RECORD 2.1.8\ndiscovery.type = isns\n# END RECORD\n"};
    script.answers[made] = {true, 0, "New discovery record for [192.168.50.5,3205] added.\n"};
    script.answers[discover] = c.discovery;
    script.answers[kTree] = c.tree;
    script.answers[remove] = {true, 0, ""};
    qvu::sendtargets::AddRequest request;
    request.portal = server, request.record = "192.168.50.5,3205", request.iface = "i";
    request.kind = qvu::sendtargets::Kind::kIsns;
    const auto added = qvu::sendtargets::AddPortal(script.Runner(), request);
    EXPECT_EQ(added.outcome, c.outcome);
    if (c.outcome == qvu::sendtargets::Outcome::kFailed) {
      // The failure reported stays the discovery's 25, even after the undo has made further runs
      // that answered 0.
      EXPECT_EQ(added.failed.status, 25);
    }
    EXPECT_EQ(script.calls, c.calls);
  }
}

}  // namespace
