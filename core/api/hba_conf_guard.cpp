#include "core/api/hba_conf_guard.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "src/common/sysroot/qvu_sysroot.h"

namespace qvu {
namespace {

// The wrapper's own file: deliberately not below QVU_SYSROOT, since the wrapper reads this path.
constexpr const char* kWrapperConf = "/etc/hba.conf";

constexpr const char* kHowToRun =
    " Run qvucli through ./run.sh, or inside platform/hbaapi/with-hba-conf.sh, which gives the HBA "
    "API a private /etc/hba.conf naming the simulated vendor library.";

std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < line.size()) {
    const size_t start = line.find_first_not_of(" \t\r\v\f", at);
    if (start == std::string_view::npos) break;
    const size_t end = std::min(line.find_first_of(" \t\r\v\f", start), line.size());
    words.emplace_back(line.substr(start, end - start));
    at = end;
  }
  return words;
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
  int named = 0;
  while (!confText.empty()) {
    const size_t eol = confText.find('\n');
    const std::string_view line = confText.substr(0, eol);
    confText = eol == std::string_view::npos ? std::string_view() : confText.substr(eol + 1);
    // Comments only where the wrapper's are: a '#' in the first column.
    if (line.empty() || line.front() == '#') continue;
    const std::vector<std::string> words = Words(line);
    if (words.empty() || words.front() == "debuglevel") continue;
    // "NAME PATH": the library at PATH. Anything else is a line this reading cannot place.
    const std::string library = words.size() == 2 ? words[1] : std::string(line);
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
  std::ifstream in(kWrapperConf, std::ios::binary);
  if (!in) return Refusal(std::string(kWrapperConf) + " cannot be read");
  std::ostringstream text;
  text << in.rdbuf();
  return HbaConfFault(text.str(), vendorLib);
}

}  // namespace qvu
