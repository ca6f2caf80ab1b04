// The ids that guard the simulated hosts (0xF1xx vendor ids, hosts_test.cpp) hold for every fixture
// and test file of the tree too: no test describes a real maker's device. A vendor id stands in a
// line that names it (vendor, subsystem, svid) as a 16-bit literal, or as the low half of a 32-bit
// one (the PCI words put the vendor below the device: 0xDDDDVVVV), in decimal after a vendor id's
// name (CIM answers), or alone in a sysfs file named vendor or subsystem_vendor; the ids looked for
// are ones that PCI makers hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "src/common/testing/sim_host.h"

namespace fs = std::filesystem;

namespace {

// Held by PCI makers (among the best known of the registry's); none is in the invented block.
constexpr uint16_t kHeldIds[] = {
    0x1000, 0x1002, 0x1014, 0x1022, 0x1028, 0x102B, 0x103C, 0x1043, 0x104C, 0x1077, 0x108E,
    0x10B5, 0x10DE, 0x10DF, 0x10EC, 0x1106, 0x1137, 0x1166, 0x1179, 0x117C, 0x11AB, 0x1344,
    0x1374, 0x1395, 0x13C1, 0x1425, 0x144D, 0x14E4, 0x1590, 0x15AD, 0x15B3, 0x15D9, 0x1734,
    0x177D, 0x17AA, 0x18D4, 0x1924, 0x1957, 0x19A2, 0x19E5, 0x19EE, 0x1AE0, 0x1AF4, 0x1B4B,
    0x1BB1, 0x1C5C, 0x1D0F, 0x1D6A, 0x1DD8, 0x1FC9, 0x8086, 0x9005,
};

bool Held(uint32_t id) { return std::find(std::begin(kHeldIds), std::end(kHeldIds), id) != std::end(kHeldIds); }

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Folders whose files are fixtures or test data.
bool InTestFolder(const fs::path& relative) {
  for (const fs::path& part : relative.parent_path())
    if (part == "tests" || part == "testdata" || part == "fuzz" || part == "hosts") return true;
  return false;
}

// The text of a file that holds text, or nothing (binary files: images and recorded bytes).
bool ReadText(const fs::path& file, std::string& text) {
  std::error_code error;
  if (fs::file_size(file, error) > (4u << 20) || error) return false;
  std::ifstream in(file, std::ios::binary);
  text.assign(std::istreambuf_iterator<char>(in), {});
  return text.find('\0') == std::string::npos;
}

// The held ids a line gives as vendor ids: "file:line: the line".
void HeldIdsOfLine(const std::string& where, const std::string& line, bool wholeFileIsAnId,
                   std::vector<std::string>& found) {
  const std::string lower = Lower(line);
  if (!wholeFileIsAnId && lower.find("vendor") == std::string::npos && lower.find("subsystem") == std::string::npos &&
      lower.find("svid") == std::string::npos)
    return;
  static const std::regex kHex("(^|[^0-9a-z_])0x([0-9a-f]{4}|[0-9a-f]{8})(?![0-9a-f])");
  for (auto m = std::sregex_iterator(lower.begin(), lower.end(), kHex); m != std::sregex_iterator(); ++m) {
    const std::string digits = (*m)[2];
    const uint32_t id = static_cast<uint32_t>(std::stoul(digits.substr(digits.size() - 4), nullptr, 16));
    if (Held(id)) found.push_back(where + ": " + line);
  }
  // CIM answers and their goldens give the ids in decimal: SubsystemVendorID=61862.
  static const std::regex kDecimal("(vendor_?id|svid)\\b[\"']?\\s*[=:]\\s*[\"']?([0-9]{1,5})(?![0-9a-fx])");
  for (auto m = std::sregex_iterator(lower.begin(), lower.end(), kDecimal); m != std::sregex_iterator(); ++m)
    if (Held(static_cast<uint32_t>(std::stoul((*m)[2])))) found.push_back(where + ": " + line);
}

TEST(HostsTest, FixturesAndTestDataUseInventedVendorIds) {
  const fs::path top = qvutest::SourceDir();
  std::vector<std::string> found;
  size_t scanned = 0;
  for (auto it = fs::recursive_directory_iterator(top, fs::directory_options::skip_permission_denied);
       it != fs::recursive_directory_iterator(); ++it) {
    const fs::path& path = it->path();
    // Checkouts' records and build trees (a CMakeCache.txt at their top) hold no fixtures.
    if (it->is_directory() && (path.filename() == ".git" || fs::exists(path / "CMakeCache.txt"))) {
      it.disable_recursion_pending();
      continue;
    }
    const fs::path relative = path.lexically_relative(top);
    std::string text;
    if (!it->is_regular_file() || !InTestFolder(relative) ||
        relative == "sim/tests/fixture_ids_test.cpp" || !ReadText(path, text))
      continue;
    ++scanned;
    const std::string name = path.filename().string();
    const bool sysfsId = name == "vendor" || name == "subsystem_vendor";
    size_t number = 0;
    for (size_t start = 0; start < text.size();) {
      const size_t end = std::min(text.find('\n', start), text.size());
      HeldIdsOfLine(relative.string() + ":" + std::to_string(++number), text.substr(start, end - start), sysfsId, found);
      start = end + 1;
    }
  }
  EXPECT_GT(scanned, 100u) << "the scan found no fixtures under " << top;
  std::string list;
  for (const std::string& f : found) list += "  " + f + "\n";
  EXPECT_TRUE(found.empty()) << "a real PCI maker's vendor id in the tree's fixtures (use the invented block 0xF1xx):\n"
                             << list;
}

// The scan itself: what it must find, and what it must leave alone.
TEST(HostsTest, VendorIdScanFindsHeldIdsAndLeavesOtherNumbers) {
  struct LineCase {
    const char* line;
    bool sysfsFile;
    bool held;
  };
  const LineCase cases[] = {
      {"PutLe(b, 8, 0x0E551014u);  // subsystem IDs", false, true},
      {"<adapter vendorId=\"0x8086\" deviceId=\"0x1572\"/>", false, true},
      {"svid = 0X14E4;", false, true},
      {"0x1077", true, true},
      {"SystemVendorID=32902,SystemDeviceID=10145", false, true},
      {"\"subsystem_vendor_id\": 5348", false, true},
      {"SubsystemVendorID=61862,SubsystemID=4116", false, false},
      {"PutLe(b, 8, 0x0E55F1A6u);  // subsystem IDs", false, false},
      {"vendorId=\"0xF1A6\"", false, false},
      {"throw QVUException(0x1002);  // code, not an id", false, false},
      {"vendor-specific data at 0x10140", false, false},
  };
  for (const LineCase& c : cases) {
    std::vector<std::string> found;
    HeldIdsOfLine("case", c.line, c.sysfsFile, found);
    EXPECT_EQ(!found.empty(), c.held) << c.line;
  }
}

}  // namespace
