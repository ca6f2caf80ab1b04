#include "core/api/hba_conf_guard.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "src/common/sysroot/host_file.h"
#include "src/common/sysroot/qvu_sysroot.h"

namespace qvu {
namespace {

// The wrapper's own file: deliberately not below QVU_SYSROOT, since the wrapper reads this path.
constexpr const char* kWrapperConf = "/etc/hba.conf";

constexpr const char* kHowToRun =
    " Run qvucli through ./run.sh, or inside platform/hbaapi/with-hba-conf.sh, which gives the HBA "
    "API a private /etc/hba.conf naming the simulated vendor library.";

// How the wrapper reads its file: fgets into a buffer of 512 bytes, so a piece of at most 511
// characters at a time, a longer line going on as a piece (a line) of its own; a piece that
// starts with '#' or is empty is skipped; the words of the others are split at blanks, tabs and
// line ends alone (a carriage return stays in the word), and the second word is dlopen()ed.
// Its record keeps a library name of 63 characters and a path of 255 at most.
constexpr size_t kWrapperPiece = 511;
constexpr size_t kWrapperNameMax = 63;
constexpr size_t kWrapperPathMax = 255;
constexpr size_t kConfLimit = 1u << 20;  // far beyond any configuration of a few libraries
constexpr const char* kWrapperBlanks = " \t";

std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < line.size()) {
    const size_t start = line.find_first_not_of(kWrapperBlanks, at);
    if (start == std::string_view::npos) break;
    const size_t end = std::min(line.find_first_of(kWrapperBlanks, start), line.size());
    words.emplace_back(line.substr(start, end - start));
    at = end;
  }
  return words;
}

// Why the guard cannot be sure it reads `confText` as the wrapper does: empty when it can.
std::string UnsureReading(std::string_view confText) {
  size_t lineNumber = 1;
  for (size_t at = 0; at < confText.size(); ++lineNumber) {
    const size_t eol = std::min(confText.find('\n', at), confText.size());
    const std::string_view line = confText.substr(at, eol - at);
    const std::string where = " (line " + std::to_string(lineNumber) + ")";
    if (line.size() > kWrapperPiece)
      return std::string(kWrapperConf) + " has a line of " + std::to_string(line.size()) +
             " characters" + where + ", longer than the " + std::to_string(kWrapperPiece) +
             " the HBA API reads at a time: it would read the rest, even of a comment, as a line of its own";
    if (line.find('\r') != std::string_view::npos)
      return std::string(kWrapperConf) + " has a carriage return" + where +
             " (a CR LF file?): the HBA API would take it as part of the library's path";
    if (line.find('\0') != std::string_view::npos)
      return std::string(kWrapperConf) + " has a NUL byte" + where + ": the HBA API would read the line only up to it";
    at = eol + 1;
  }
  return {};
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec) && !ec;
}

std::string Refusal(const std::string& why) {
  return "This is a simulated run, but " + why +
         ": the HBA API is not loaded, so that no HBA vendor library of this machine is." + kHowToRun;
}

}  // namespace

std::string HbaConfFault(std::string_view confText, const std::string& vendorLib) {
  if (const std::string unsure = UnsureReading(confText); !unsure.empty()) return Refusal(unsure);
  int named = 0;
  while (!confText.empty()) {
    const size_t eol = confText.find('\n');
    const std::string_view line = confText.substr(0, eol);
    confText = eol == std::string_view::npos ? std::string_view() : confText.substr(eol + 1);
    // Comments only where the wrapper's are: a '#' in the first column.
    if (line.empty() || line.front() == '#') continue;
    const std::vector<std::string> words = Words(line);
    if (words.empty() || words.front() == "debuglevel") continue;
    // "NAME PATH": the library at PATH. Anything else is a line this reading cannot place, and
    // so is a name or path longer than the wrapper's record keeps.
    const std::string library = words.size() == 2 ? words[1] : std::string(line);
    if (words.size() == 2 && (words[0].size() > kWrapperNameMax || library.size() > kWrapperPathMax))
      return Refusal(std::string(kWrapperConf) + " names a library (\"" + library + "\") whose name or path is longer than the " +
                     std::to_string(kWrapperNameMax) + " or " + std::to_string(kWrapperPathMax) +
                     " characters the HBA API keeps of them");
    if (words.size() != 2 || !SameFile(library, vendorLib))
      return Refusal(std::string(kWrapperConf) + " names the HBA vendor library \"" + library +
                     "\", not the simulated one (" + vendorLib + ")");
    ++named;
  }
  if (named == 0)
    return Refusal(std::string(kWrapperConf) + " names no HBA vendor library, not the simulated one (" +
                   vendorLib + ")");
  return {};
}

std::string SimulatedHbaFault() {
  if (!SimulatedRun()) return {};
  const char* vendorLib = std::getenv("QVU_HBA_VENDOR_LIB");
  if (!vendorLib || !*vendorLib) return Refusal("QVU_HBA_VENDOR_LIB names no simulated HBA vendor library");
  // Read as any host file is: a FIFO or device in its place is refused, never waited on.
  std::string text, reason;
  if (!ReadHostFile(kWrapperConf, text, &reason, kConfLimit))
    return Refusal("the HBA API's configuration cannot be read (" + reason + ")");
  return HbaConfFault(text, vendorLib);
}

}  // namespace qvu
