/*
 * Builds iscsiadm command lines, runs them and cuts their output into values. Calls go from
 * Iscsiadm, which puts the program name in front, through Run to qvu::RunProgram. PortNodeRecords
 * sits on top: it asks each iface of a port in turn and merges the answers into one result. The
 * text helpers keep no state and answer an empty string where a line does not have the expected
 * shape.
 */
#include "core/iscsi/open_iscsi_commands.h"

#include <algorithm>
#include <cctype>

#include "core/api/qvu_convert.h"
#include "core/api/qvu_exception.h"
#include "src/common/text/iscsiadm_complaints.h"

namespace openiscsi {

qvu::ProcessResult Run(const std::vector<std::string>& argv, bool withErrors) {
  qvu::RunOptions options;
  options.mergeStderr = withErrors;
  return qvu::RunProgram(argv, options);
}

qvu::ProcessResult Iscsiadm(const std::vector<std::string>& args, bool withErrors) {
  std::vector<std::string> argv{kIscsiadm};
  argv.insert(argv.end(), args.begin(), args.end());
  qvu::ProcessResult run = Run(argv, withErrors);
  // Without iscsiadm every answer would read as its refusal (or as no records at all): the
  // operation ends here, told as the program missing, before it has changed anything.
  if (run.missing) throw QVUException(QVU_ERR_PROGRAM_MISSING, QVU_ConvertToWstring(kIscsiadm));
  return run;
}

std::string LowerCase(std::string text) {
  // The lambda takes unsigned char because std::tolower is undefined for the negative values a
  // plain char can hold.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string IfaceName(const std::string& mac) { return "vyx2i." + LowerCase(mac) + "_0"; }

// The order matters: with no records under either iface, PortNodeRecords answers with the failure
// of the first name, "_0".
std::vector<std::string> IfaceNames(const std::string& mac) {
  const std::string base = "vyx2i." + LowerCase(mac);
  return {base + "_0", base + "_1"};
}

qvu::ProcessResult PortNodeRecords(const std::string& mac, const std::string& target) {
  qvu::ProcessResult listing;
  std::vector<qvu::ProcessResult> failed;
  for (const std::string& iface : IfaceNames(mac)) {
    std::vector<std::string> args{"-m", "node"};
    if (!target.empty()) args.insert(args.end(), {"-T", target});
    args.insert(args.end(), {"-I", iface});
    qvu::ProcessResult run = Iscsiadm(args, true);
    if (!run.ok()) {
      failed.push_back(std::move(run));
      continue;
    }
    listing.output += run.output;
    // One iface with records makes the whole listing a success, even when the other one failed.
    listing.started = true, listing.exitStatus = 0;
  }
  // Without any record the first iface's answer stands. What iscsiadm said of records is kept
  // for the records of this port (and the target asked for) alone, once each.
  const bool found = listing.ok();
  // listing may be moved from here, which is why found is taken before and only answer is used
  // after.
  qvu::ProcessResult answer = found || failed.empty() ? std::move(listing) : failed.front();
  std::string said;
  for (const qvu::ProcessResult& run : failed) said += run.output;
  // Without records, answer is a copy of failed.front(), whose output is already in said; adding
  // it again would double its text.
  if (found) said += answer.output;
  // Complaints are all taken out first; the loop below puts back, after the records, those that
  // concern this port.
  answer.output = qvu::WithoutIscsiadmComplaints(answer.output);
  const std::vector<std::string> ifaces = IfaceNames(mac);
  for (const std::string& line : qvu::IscsiadmComplaints(said)) {
    const qvu::NamedRecord record = qvu::RecordNamedIn(line);
    // A complaint that names no iface is kept, since it cannot be ruled out as this port's; one
    // without a target is treated alike.
    const bool ours = record.iface.empty() || std::find(ifaces.begin(), ifaces.end(), record.iface) != ifaces.end();
    if (ours && (target.empty() || record.target.empty() || record.target == target)) answer.output += line + "\n";
  }
  return answer;
}


bool IsUnsetValue(const std::string& value) { return value.empty() || value == "<empty>"; }

std::string After(const std::string& line, char separator, size_t skip) {
  const size_t at = line.find(separator);
  // For "a = b" with skip 1, at is 2 and the result starts at index 4, "b"; "a =" has size 3, less
  // than 4, and gives an empty string.
  if (at == std::string::npos || at + 1 + skip > line.size()) return {};
  return line.substr(at + 1 + skip);
}

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::string KeyValue(const std::string& line) { return Trimmed(After(line, '=')); }

// Splitting at the first colon keeps the colons inside a name: "Target: iqn.x:disk1 (non-flash)"
// gives "iqn.x:disk1".
std::string SessionTarget(const std::string& line) {
  std::string name = Trimmed(After(line, ':'));
  const std::string mark = " (non-flash)";
  if (name.size() >= mark.size() && name.compare(name.size() - mark.size(), mark.size(), mark) == 0)
    name.resize(name.size() - mark.size());
  return name;
}

// Nine digits at most keep the value within a 32-bit int; signs, blanks and empty text are
// refused.
bool IsDecimal(const std::string& text) {
  return !text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace openiscsi
