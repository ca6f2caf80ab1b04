#include "src/common/iscsiadm/sendtargets_add.h"

#include <sstream>
#include <sys/stat.h>

#include "src/common/sysroot/qvu_sysroot.h"
#include "src/common/text/iscsiadm_trees.h"

namespace qvu::sendtargets {

namespace {

// iscsiadm's exit status for "no records, targets, sessions or portals found".
constexpr int kNothingFound = 21;

std::vector<std::string> With(std::vector<std::string> words, const std::vector<std::string>& more) {
  words.insert(words.end(), more.begin(), more.end());
  return words;
}

std::string ValueOf(const Keys& keys, const std::string& name) {
  for (const auto& [key, value] : keys)
    if (key == name) return value;
  return {};
}

// One update of the record with every pair; none is no run at all.
Answer Update(const Iscsiadm& iscsiadm, const std::vector<std::string>& record, const Keys& keys) {
  if (keys.empty()) return Answer{true, 0, {}};
  std::vector<std::string> words = With(record, {"-o", "update"});
  for (const auto& [key, value] : keys) words.insert(words.end(), {"-n", key, "-v", value});
  return iscsiadm(words);
}

// The record's type as "-t" takes it, and its section of "-m discovery -P 1".
const char* TypeWord(Kind kind) { return kind == Kind::kIsns ? "isns" : "st"; }
const char* TreeSection(Kind kind) { return kind == Kind::kIsns ? "iSNS:" : "SENDTARGETS:"; }

bool AnswersTargets(const Answer& discovery) {
  return discovery.ok && discovery.output.find_first_not_of(" \t\r\n") != std::string::npos;
}

}  // namespace

std::vector<std::string> DiscoveryWords(const std::string& portal, const std::string& iface, Kind kind) {
  return {"-m", "discoverydb", "-D", "-t", TypeWord(kind), "-I", iface, "-p", portal, "-o", "new"};
}

Keys ShownKeys(const std::string& shown) {
  Keys keys;
  std::istringstream lines(shown);
  for (std::string line; std::getline(lines, line);) {
    const auto equals = line.find(" = ");
    if (line.empty() || line[0] == '#' || equals == std::string::npos) continue;
    std::string value = iscsiadmtree::Trimmed(line.substr(equals + 3));
    if (value == "<empty>") value.clear();
    keys.emplace_back(iscsiadmtree::Trimmed(line.substr(0, equals)), value);
  }
  return keys;
}

bool AnythingFoundThrough(const Iscsiadm& iscsiadm, const std::string& record, Kind kind) {
  const Answer tree = iscsiadm({"-m", "discovery", "-P", "1"});
  if (!tree.ok) return tree.status != kNothingFound;
  return DiscoveryTreeListsTargets(tree.output, record, TreeSection(kind));
}

Answer DeleteUnusedRecord(const Iscsiadm& iscsiadm, const std::string& portal, const std::string& record, Kind kind) {
  const Answer tree = iscsiadm({"-m", "discovery", "-P", "1"});
  if (!tree.ok && tree.status != kNothingFound) return tree;
  if (tree.ok && DiscoveryTreeListsTargets(tree.output, record, TreeSection(kind))) return Answer{true, 0, {}};
  return iscsiadm({"-m", "discoverydb", "-t", TypeWord(kind), "-p", portal, "-o", "delete"});
}

std::string OpenIscsiFile(const std::string& file) {
  for (const char* folder : {"/etc/iscsi/", "/var/lib/iscsi/"}) {
    struct stat seen {};
    if (::stat(qvu::SysPath(folder + file).c_str(), &seen) == 0) return folder + file;
  }
  return file;
}

std::string RecordFile(const std::string& record, Kind kind) {
  return OpenIscsiFile(kind == Kind::kIsns ? "isns/" + record + "/isns_config"
                                           : "send_targets/" + record + "/st_config");
}

AddResult AddPortal(const Iscsiadm& iscsiadm, const AddRequest& request) {
  const std::vector<std::string> record{"-m", "discoverydb", "-t", TypeWord(request.kind), "-p", request.portal};
  AddResult result;
  const Answer existing = iscsiadm(With(record, {"-o", "show"}));
  if (!request.usage.empty() && existing.output == request.usage) {
    result.outcome = Outcome::kNoRecordsKept;
    return result;
  }
  const bool created = !existing.ok;
  Keys before, written, previous;
  if (!created && !request.chap.empty()) {
    // -S: the secrets as they stand, so that a key this add changes can be given back.
    const Answer shown = iscsiadm(With(record, {"-o", "show", "-S"}));
    if (!shown.ok) {
      result.failed = shown;
      return result;
    }
    before = ShownKeys(shown.output);
  }
  if (created) {
    const Answer made = iscsiadm(With(record, {"-o", "new"}));
    if (!request.usage.empty() && made.output == request.usage) {
      result.outcome = Outcome::kNoRecordsKept;
      return result;
    }
    if (!made.ok) {
      result.failed = made;
      if (const Answer undo = DeleteUnusedRecord(iscsiadm, request.portal, request.record, request.kind); !undo.ok) {
        result.undo = undo;
        result.left = "the discovery record it made stays: " + RecordFile(request.record, request.kind);
      }
      return result;
    }
    written = request.newRecordKeys;
    for (const auto& key : request.chap) {
      bool replaced = false;
      for (auto& w : written)
        if (w.first == key.first) w.second = key.second, replaced = true;
      if (!replaced) written.push_back(key);
    }
  } else {
    // A record that exists keeps every key the caller does not change; an equal value is not
    // written at all, so the record stays as it was.
    for (const auto& [key, value] : request.chap) {
      const std::string old = ValueOf(before, key);
      if (old == value) continue;
      written.emplace_back(key, value);
      previous.emplace_back(key, old);
    }
  }
  // What goes back; a step of it that fails leaves the record as it is, and says so.
  const auto undo = [&] {
    const Answer back = created ? DeleteUnusedRecord(iscsiadm, request.portal, request.record, request.kind)
                                : Update(iscsiadm, record, previous);
    if (back.ok) return;
    result.undo = back;
    const std::string file = RecordFile(request.record, request.kind);
    result.left = !created              ? "the CHAP keys it changed on the discovery record stay: " + file
                  : !request.chap.empty() ? "the discovery record it made stays, with the CHAP keys it wrote: " + file
                                          : "the discovery record it made stays: " + file;
  };
  if (const Answer keys = Update(iscsiadm, record, written); !keys.ok) {
    result.failed = keys;
    undo();
    return result;
  }
  result.discovery = iscsiadm(DiscoveryWords(request.portal, request.iface, request.kind));
  if (AnswersTargets(result.discovery)) {
    result.outcome = Outcome::kFound;
    return result;
  }
  // A failed discovery added no node record: what goes back is the record this add created (when
  // nothing was found through it since) or the keys it changed on one that was there.
  result.failed = result.discovery;
  undo();
  return result;
}

}  // namespace qvu::sendtargets
