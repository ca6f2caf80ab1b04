// No file of the tree describes a real maker's device or address: every PCI id, MAC address and
// WWN in fixtures, tests, benchmarks, simulated hosts and code is invented. The scan reads every
// text file of the checkout and looks for three kinds of id:
// - vendor ids: a line that names one (vendor, subsystem, svid) as a 16-bit literal, or as the low
//   half of a 32-bit one (the PCI words put the vendor below the device: 0xDDDDVVVV), in decimal
//   after a vendor id's name (CIM answers), or alone in a sysfs file named vendor or
//   subsystem_vendor; the ids looked for are ones that PCI makers hold;
// - PCI ids inside base64 text (the PnP ids that ServiceAPI documents carry): "VEN_xxxx" decoded
//   from a base64 word, checked against the same list;
// - MAC addresses and WWNs, written with ':' or '-', as hex words (WWNs), or as byte arrays in
//   code: their maker part (the OUI) must be locally administered, or an invented prefix; an
//   all-zero value (none set) is left alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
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

// Prefixes of our own that are not locally administered would go here; the adapters' 02:A7:C3
// and the fabric's 02:A7:Dx are locally administered already.
constexpr uint32_t kInventedOuis[] = {0x02A7C3};

bool Held(uint32_t id) { return std::find(std::begin(kHeldIds), std::end(kHeldIds), id) != std::end(kHeldIds); }

bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }
bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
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

// Standard base64 of a word, or nothing when it is not base64 (its length, a stray character).
std::optional<std::string> DecodeBase64(const std::string& word) {
  if (word.size() % 4 != 0) return std::nullopt;
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  for (size_t i = 0; i < word.size(); ++i) {
    const char c = word[i];
    int value;
    if (c >= 'A' && c <= 'Z') value = c - 'A';
    else if (c >= 'a' && c <= 'z') value = c - 'a' + 26;
    else if (c >= '0' && c <= '9') value = c - '0' + 52;
    else if (c == '+') value = 62;
    else if (c == '/') value = 63;
    else if (c == '=' && i + 2 >= word.size()) break;
    else return std::nullopt;
    bits = (bits << 6) | static_cast<uint32_t>(value);
    if ((count += 6) >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return out;
}

// A PnP id in base64 ("PCI\VEN_xxxx&DEV_yyyy" encoded) whose vendor a PCI maker holds.
void HeldPciIdsInBase64(const std::string& where, const std::string& line, std::vector<std::string>& found) {
  auto inWord = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/'; };
  for (size_t i = 0; i < line.size();) {
    size_t j = i;
    while (j < line.size() && inWord(line[j])) ++j;
    for (int pad = 0; pad < 2 && j < line.size() && line[j] == '='; ++pad) ++j;
    const std::string word = line.substr(i, j - i);
    i = j == i ? i + 1 : j;
    if (word.size() < 16) continue;
    const std::optional<std::string> text = DecodeBase64(word);
    const size_t at = text ? text->find("VEN_") : std::string::npos;
    if (at == std::string::npos || at + 8 > text->size()) continue;
    const std::string vendor = text->substr(at + 4, 4);
    if (std::all_of(vendor.begin(), vendor.end(), IsHex) && Held(static_cast<uint32_t>(std::stoul(vendor, nullptr, 16))))
      found.push_back(where + ": " + word + " is " + *text);
  }
}

// The maker part of a MAC (12 hex digits), a WWN (16) or an EUI-64 iSCSI name, where its NAA type
// carries one: NAA 1 and 2 hold an IEEE address after two bytes, NAA 5 and 6 the OUI right after
// the type.
std::optional<uint32_t> MakerPart(const std::string& hex, bool eui) {
  size_t at;
  if (hex.size() == 12 || eui) at = 0;
  else if (hex[0] == '1' || hex[0] == '2') at = 4;
  else if (hex[0] == '5' || hex[0] == '6') at = 1;
  else return std::nullopt;
  return static_cast<uint32_t>(std::stoul(hex.substr(at, 6), nullptr, 16));
}

// Only a maker part with both low bits of its first byte clear can be a maker's OUI: one with the
// local bit is administered locally, one with the group bit is no maker's; zero is the placeholder
// of tests that need a value and no maker.
bool RealMakerPart(uint32_t oui) {
  if (oui == 0 || ((oui >> 16) & 0x03) != 0) return false;
  return std::find(std::begin(kInventedOuis), std::end(kInventedOuis), oui) == std::end(kInventedOuis);
}

void CheckMakerPart(const std::string& where, const std::string& hex, const std::string& as, bool eui,
                    std::vector<std::string>& found) {
  const std::optional<uint32_t> oui = MakerPart(Lower(hex), eui);
  if (oui && RealMakerPart(*oui)) found.push_back(where + ": " + as);
}

// MAC addresses and WWNs of a line: 02:A7:C3:5A:31:11, 20-00-02-a7-c3-5a-31-12 (six or eight bytes,
// one separator throughout), or a WWN as one hex word (sysfs: 0x2000...), or an EUI-64 iSCSI name.
// Hand-made rather than a regular expression: the scan reads every line of the tree.
void HeldPrefixesOfLine(const std::string& where, const std::string& line, std::vector<std::string>& found) {
  const size_t n = line.size();
  for (size_t i = 0; i < n;) {
    if (!IsHex(line[i]) || (i > 0 && (IsHex(line[i - 1]) || line[i - 1] == ':' || line[i - 1] == '-'))) {
      ++i;
      continue;
    }
    // Separated bytes.
    if (i + 2 < n && IsHex(line[i + 1]) && (line[i + 2] == ':' || line[i + 2] == '-')) {
      const char sep = line[i + 2];
      std::string hex;
      size_t j = i;
      while (j + 1 < n && IsHex(line[j]) && IsHex(line[j + 1])) {
        hex += line.substr(j, 2);
        j += 2;
        if (j < n && line[j] == sep && j + 2 < n && IsHex(line[j + 1]) && IsHex(line[j + 2])) ++j;
        else break;
      }
      const bool endsClean = j >= n || (!IsHex(line[j]) && line[j] != ':' && line[j] != '-');
      if (endsClean && (hex.size() == 12 || hex.size() == 16)) CheckMakerPart(where, hex, line.substr(i, j - i), false, found);
      i = j + 1;
      continue;
    }
    // One word of sixteen hex digits, behind "0x" or "eui." or standing alone.
    size_t j = i;
    while (j < n && IsWordChar(line[j])) ++j;
    std::string word = line.substr(i, j - i);
    bool eui = false;
    if (word.size() == 18 && (word.rfind("0x", 0) == 0 || word.rfind("0X", 0) == 0)) word = word.substr(2);
    else if (i >= 4 && Lower(line.substr(i - 4, 4)) == "eui.") eui = true;
    else if (i > 0 && (IsWordChar(line[i - 1]) || line[i - 1] == '.')) word.clear();
    if (word.size() == 16 && std::all_of(word.begin(), word.end(), IsHex) && (j >= n || line[j] != '.'))
      CheckMakerPart(where, word, line.substr(i, j - i), eui, found);
    i = j;
  }
}

// Code gives them as byte arrays, {0x20, 0x00, 0x02, 0xA7, 0xC3, 0x5A, 0x31, 0x12}, at times over two
// lines: an array of six literals is a MAC, one of eight (or of six or seven and then a computed
// byte) a WWN. Read over the whole text; "file:line" names the line the array begins on.
void HeldPrefixesInByteArrays(const std::string& file, const std::string& text, std::vector<std::string>& found) {
  static const std::regex kArray("\\{\\s*((?:0[xX][0-9A-Fa-f]{2}\\s*,\\s*){5,7}0[xX][0-9A-Fa-f]{2})\\s*(\\}|,\\s*[^0\\s])");
  static const std::regex kByte("0[xX]([0-9A-Fa-f]{2})");
  if (text.find("0x") == std::string::npos && text.find("0X") == std::string::npos) return;
  for (auto m = std::sregex_iterator(text.begin(), text.end(), kArray); m != std::sregex_iterator(); ++m) {
    const std::string bytes = (*m)[1];
    std::string hex;
    for (auto b = std::sregex_iterator(bytes.begin(), bytes.end(), kByte); b != std::sregex_iterator(); ++b) hex += (*b)[1];
    const bool closed = (*m)[2].str() == "}";
    if (closed && hex.size() != 12 && hex.size() != 16) continue;
    if (!closed) hex.resize(16, '0');  // the WWN's leading bytes: they hold its maker part
    const auto line = 1 + std::count(text.begin(), text.begin() + m->position(), '\n');
    CheckMakerPart(file + ":" + std::to_string(line), hex, bytes, false, found);
  }
}

void ScanLine(const std::string& where, const std::string& line, bool sysfsIdFile, std::vector<std::string>& found) {
  HeldIdsOfLine(where, line, sysfsIdFile, found);
  HeldPciIdsInBase64(where, line, found);
  HeldPrefixesOfLine(where, line, found);
}

void ScanText(const std::string& file, const std::string& text, bool sysfsIdFile, std::vector<std::string>& found) {
  size_t number = 0;
  for (size_t start = 0; start < text.size();) {
    const size_t end = std::min(text.find('\n', start), text.size());
    ScanLine(file + ":" + std::to_string(++number), text.substr(start, end - start), sysfsIdFile, found);
    start = end + 1;
  }
  HeldPrefixesInByteArrays(file, text, found);
}

TEST(HostsTest, EveryFileOfTheTreeUsesInventedIds) {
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
    if (!it->is_regular_file() || relative == "sim/tests/fixture_ids_test.cpp" || !ReadText(path, text)) continue;
    ++scanned;
    const std::string name = path.filename().string();
    const bool sysfsId = name == "vendor" || name == "subsystem_vendor";
    ScanText(relative.string(), text, sysfsId, found);
  }
  EXPECT_GT(scanned, 1000u) << "the scan found too few files under " << top;
  std::string list;
  for (const std::string& f : found) list += "  " + f + "\n";
  EXPECT_TRUE(found.empty()) << "a real maker's id in the tree (use the invented vendor block 0xF1xx, and locally "
                                "administered or invented MAC and WWN prefixes such as 02:A7:C3):\n"
                             << list;
}

// The scan itself: what it must find, and what it must leave alone.
TEST(HostsTest, IdScanFindsRealMakersIdsInEveryEncodingAndLeavesInventedOnes) {
  struct LineCase {
    const char* line;
    bool sysfsFile;
    bool held;
  };
  const LineCase cases[] = {
      // vendor ids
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
      // PnP ids in base64: PCI\VEN_14E4&DEV_1680 against PCI\VEN_F1A6&DEV_2791
      {"<PhyPnpId>UENJXFZFTl8xNEU0JkRFVl8xNjgw</PhyPnpId>", false, true},
      {"<PhyPnpId>UENJXFZFTl9GMUE2JkRFVl8yNzkx</PhyPnpId>", false, false},
      {"<PhyPnpId>NTowOjA6dnl4Mm5k</PhyPnpId>", false, false},
      // MAC addresses
      {"chassisId=\"00:1B:54:C2:8A:00\"", false, true},
      {"PermanentAddress=\"00-0D-EC-A4-5B-C1\"", false, true},
      {"mac=\"02:A7:C3:5A:31:10\"", false, false},
      {"iface.hwaddress = 00:00:00:00:00:00", false, false},
      {"const uint8_t fcfMac[6] = {0x00, 0x0D, 0xEC, 0xA4, 0x5B, 0xC1};", false, true},
      {"const uint8_t fcfMac[6] = {0x02, 0xA7, 0xD0, 0xA4, 0x5B, 0xC1};", false, false},
      // WWNs: NAA 2 and 1 (an IEEE address after two bytes), NAA 5 (the OUI after the type)
      {"<target name=\"20:01:00:0D:EC:A4:5B:C1\"/>", false, true},
      {"fabric_name: 0x2001000deca45bc1", false, true},
      {"PortWWN = \"50:06:01:60:3B:A0:12:34\"", false, true},
      {"{0x50, 0x06, 0x01, 0x60, 0x3B, 0xA0, 0x12, 0x34}", false, true},
      {"port_name 0x10000000c9a1b2c3", false, true},
      {"wwpn=\"20:00:02:A7:C3:5A:31:12\"", false, false},
      {"PortWWN = \"50:2A:7D:20:3B:A0:12:34\"", false, false},
      {"node_name 0x100002a7c35a3112", false, false},
      {"00:00:00:00:00:00:00:00", false, false},
      // EUI-64 iSCSI names: the OUI leads
      {"eui.02004567A425678D", false, false},
      {"eui.00004567A425678D", false, true},
      // numbers that are neither
      {"crc 0x7C1E9D52B4A0 of the image", false, false},
      {"time 12:30:45", false, false},
  };
  for (const LineCase& c : cases) {
    std::vector<std::string> found;
    ScanText("case", c.line, c.sysfsFile, found);
    EXPECT_EQ(!found.empty(), c.held) << c.line;
  }
}

}  // namespace
