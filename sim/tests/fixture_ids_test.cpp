// No file of the tree describes a real maker's device or address: every PCI id, MAC address and
// WWN in fixtures, tests, benchmarks, simulated hosts, seeds and code is invented. The scan reads
// every file of the checkout, text and binary, and looks for these kinds of id:
// - vendor ids: a line that names one (vendor, subsystem, svid) as a 16-bit literal, or as the low
//   half of a 32-bit one (the PCI words put the vendor below the device: 0xDDDDVVVV), in decimal
//   after a vendor id's name (CIM answers), or alone in a sysfs file named vendor or
//   subsystem_vendor; the ids looked for are ones that PCI makers hold;
// - PCI ids inside base64 text (the PnP ids that ServiceAPI documents carry): "VEN_xxxx" decoded
//   from a base64 word, checked against the same list;
// - MAC addresses and WWNs, written with ':' or '-', as hex words (WWNs), or as byte arrays in
//   code: their maker part (the OUI) must be locally administered, or an invented prefix; an
//   all-zero value (none set) is left alone;
// - in binary files (images, boot blocks, fuzz seeds): the text they hold between their NUL bytes
//   as above, and the ids the tree's fixtures give, as bytes in each layout the tree's binary
//   formats use. Binary files are what fixtures produce: the device part of every MAC and WWN the
//   text gives (the bytes after the maker part), and every device id the text pairs with an
//   invented vendor, is looked for in them, and what stands beside it there (the maker part, the
//   vendor) must be invented too. A seed made from a fixture before its ids were invented keeps
//   the fixture's device part under the old maker part, and is found so.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <set>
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

// What the scan found, and the device parts of the invented ids the text gave, which the scan of
// binary files looks for.
struct Findings {
  std::vector<std::string> held;  // "where: what"
  std::set<uint32_t> macDevices;  // the three bytes after the maker part of a MAC or an NAA 1/2 WWN
  std::set<uint32_t> wwnDevices;  // the last four bytes of an NAA 5/6 WWN
  std::set<uint32_t> pciDevices;  // device ids the text pairs with an invented vendor (0xDDDDF1xx)
};

bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }
bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The bytes of a file, text or binary; false for one too large to be a fixture.
bool ReadFile(const fs::path& file, std::string& bytes) {
  std::error_code error;
  if (fs::file_size(file, error) > (4u << 20) || error) return false;
  std::ifstream in(file, std::ios::binary);
  bytes.assign(std::istreambuf_iterator<char>(in), {});
  return true;
}

// The held ids a line gives as vendor ids: "file:line: the line".
void HeldIdsOfLine(const std::string& where, const std::string& line, bool wholeFileIsAnId,
                   Findings& found) {
  const std::string lower = Lower(line);
  if (!wholeFileIsAnId && lower.find("vendor") == std::string::npos && lower.find("subsystem") == std::string::npos &&
      lower.find("svid") == std::string::npos)
    return;
  static const std::regex kHex("(^|[^0-9a-z_])0x([0-9a-f]{4}|[0-9a-f]{8})(?![0-9a-f])");
  for (auto m = std::sregex_iterator(lower.begin(), lower.end(), kHex); m != std::sregex_iterator(); ++m) {
    const std::string digits = (*m)[2];
    const uint32_t id = static_cast<uint32_t>(std::stoul(digits.substr(digits.size() - 4), nullptr, 16));
    if (Held(id)) found.held.push_back(where + ": " + line);
  }
  // CIM answers and their goldens give the ids in decimal: SubsystemVendorID=61862.
  static const std::regex kDecimal("(vendor_?id|svid)\\b[\"']?\\s*[=:]\\s*[\"']?([0-9]{1,5})(?![0-9a-fx])");
  for (auto m = std::sregex_iterator(lower.begin(), lower.end(), kDecimal); m != std::sregex_iterator(); ++m)
    if (Held(static_cast<uint32_t>(std::stoul((*m)[2])))) found.held.push_back(where + ": " + line);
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
void HeldPciIdsInBase64(const std::string& where, const std::string& line, Findings& found) {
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
      found.held.push_back(where + ": " + word + " is " + *text);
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

// A device part worth looking for in binary files: no zero or 0xFF byte, and not one byte
// repeated, so that it does not stand for padding or a count.
bool DistinctDevicePart(const std::string& hex) {
  std::set<std::string> bytes;
  for (size_t i = 0; i + 2 <= hex.size(); i += 2) {
    const std::string byte = hex.substr(i, 2);
    if (byte == "00" || byte == "ff") return false;
    bytes.insert(byte);
  }
  return bytes.size() > 1;
}

// An invented MAC's or WWN's device part, which binary files must carry under invented maker
// parts only: a MAC's last three bytes, an NAA 1 or 2 WWN's (a MAC after two bytes) the same, an
// NAA 5 or 6 WWN's last four.
void RememberDevicePart(const std::string& hex, Findings& found) {
  const bool wwn5 = hex.size() == 16 && (hex[0] == '5' || hex[0] == '6');
  const std::string device = hex.substr(hex.size() - (wwn5 ? 8 : 6));
  if (!DistinctDevicePart(device)) return;
  (wwn5 ? found.wwnDevices : found.macDevices).insert(static_cast<uint32_t>(std::stoul(device, nullptr, 16)));
}

void CheckMakerPart(const std::string& where, const std::string& hex, const std::string& as, bool eui,
                    Findings& found) {
  const std::string lower = Lower(hex);
  const std::optional<uint32_t> oui = MakerPart(lower, eui);
  if (!oui) return;
  if (RealMakerPart(*oui)) found.held.push_back(where + ": " + as);
  else if (!eui) RememberDevicePart(lower, found);
}

// The device ids of 32-bit PCI words with an invented vendor (0xDDDDF1xx): binary files must not
// pair them with a vendor that a maker holds.
void InventedPciWords(const std::string& line, Findings& found) {
  for (size_t at = line.find("0x"); at != std::string::npos; at = line.find("0x", at + 2)) {
    if (at > 0 && IsWordChar(line[at - 1])) continue;
    size_t end = at + 2;
    while (end < line.size() && IsHex(line[end])) ++end;
    const std::string digits = Lower(line.substr(at + 2, end - at - 2));
    if (digits.size() == 8 && digits.compare(4, 2, "f1") == 0)
      found.pciDevices.insert(static_cast<uint32_t>(std::stoul(digits.substr(0, 4), nullptr, 16)));
  }
}

// MAC addresses and WWNs of a line: 02:A7:C3:5A:31:11, 20-00-02-a7-c3-5a-31-12 (six or eight bytes,
// one separator throughout), or a WWN as one hex word (sysfs: 0x2000...), or an EUI-64 iSCSI name.
// Hand-made rather than a regular expression: the scan reads every line of the tree.
void HeldPrefixesOfLine(const std::string& where, const std::string& line, Findings& found) {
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
void HeldPrefixesInByteArrays(const std::string& file, const std::string& text, Findings& found) {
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

void ScanLine(const std::string& where, const std::string& line, bool sysfsIdFile, Findings& found) {
  HeldIdsOfLine(where, line, sysfsIdFile, found);
  HeldPciIdsInBase64(where, line, found);
  HeldPrefixesOfLine(where, line, found);
  if (line.find("0x") != std::string::npos || line.find("0X") != std::string::npos) InventedPciWords(Lower(line), found);
}

void ScanText(const std::string& file, const std::string& text, bool sysfsIdFile, Findings& found) {
  size_t number = 0;
  for (size_t start = 0; start < text.size();) {
    const size_t end = std::min(text.find('\n', start), text.size());
    ScanLine(file + ":" + std::to_string(++number), text.substr(start, end - start), sysfsIdFile, found);
    start = end + 1;
  }
  HeldPrefixesInByteArrays(file, text, found);
}

// Where a MAC address's six bytes lie in the tree's binary formats, byte k of the address at
// offset at[k] of a window: in order (NVRAM images, boot blocks, the hardware self-boot image, a
// software self-boot image in NVRAM), and as the software self-boot file (and the OTP chips' copy
// of it) splits it over two little-endian words: the first two bytes in the low half of the
// first word, the other four filling the second.
struct MacLayout {
  const char* name;
  size_t span;
  uint8_t at[6];
};
constexpr MacLayout kMacLayouts[] = {{"in order", 6, {0, 1, 2, 3, 4, 5}},
                                     {"split over two little-endian words", 8, {1, 0, 7, 6, 5, 4}}};

std::string HexBytes(const uint8_t* bytes, size_t n) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (size_t i = 0; i < n; ++i) text += std::string(i ? ":" : "") + kDigits[bytes[i] >> 4] + kDigits[bytes[i] & 15];
  return text;
}

// Binary words are full of zero high bytes: a maker part that begins with two of them is no
// address's, whatever bytes follow.
bool RealMakerPartInBytes(uint32_t oui) { return RealMakerPart(oui) && (oui >> 8) != 0; }

// The ids of the text's fixtures in a binary file, in each layout: a MAC's (or an NAA 1/2 WWN's)
// device part under a real maker part, an NAA 5/6 WWN's in order or as one little-endian word
// under a real maker's OUI, and a fixture's PCI device id beside a held vendor as the two
// halves of a 32-bit word in either byte order ("file at byte N: ...").
void HeldIdsInBytes(const std::string& file, const std::string& bytes, Findings& found) {
  const size_t n = bytes.size();
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
  const auto at = [&](size_t i) { return file + " at byte " + std::to_string(i) + ": "; };
  for (size_t i = 0; i < n; ++i) {
    for (const MacLayout& layout : kMacLayouts) {
      if (i + layout.span > n) continue;
      uint8_t mac[6];
      for (int k = 0; k < 6; ++k) mac[k] = byte(i + layout.at[k]);
      const uint32_t device = uint32_t{mac[3]} << 16 | uint32_t{mac[4]} << 8 | mac[5];
      const uint32_t oui = uint32_t{mac[0]} << 16 | uint32_t{mac[1]} << 8 | mac[2];
      if (found.macDevices.count(device) && RealMakerPartInBytes(oui))
        found.held.push_back(at(i) + "the MAC " + HexBytes(mac, 6) + ", " + layout.name);
    }
    if (i + 8 <= n) {
      for (const bool reversed : {false, true}) {
        uint8_t w[8];
        for (int k = 0; k < 8; ++k) w[k] = byte(i + (reversed ? 7 - k : k));
        if ((w[0] >> 4) != 5 && (w[0] >> 4) != 6) continue;
        const uint32_t device = uint32_t{w[4]} << 24 | uint32_t{w[5]} << 16 | uint32_t{w[6]} << 8 | w[7];
        const uint32_t oui = (uint32_t{w[0]} & 15) << 20 | uint32_t{w[1]} << 12 | uint32_t{w[2]} << 4 | w[3] >> 4;
        if (found.wwnDevices.count(device) && RealMakerPartInBytes(oui))
          found.held.push_back(at(i) + "the WWN " + HexBytes(w, 8) + (reversed ? ", as a little-endian word" : ""));
      }
    }
    if (i + 4 <= n) {
      const uint32_t le = uint32_t{byte(i + 3)} << 24 | uint32_t{byte(i + 2)} << 16 | uint32_t{byte(i + 1)} << 8 | byte(i);
      const uint32_t be = uint32_t{byte(i)} << 24 | uint32_t{byte(i + 1)} << 16 | uint32_t{byte(i + 2)} << 8 | byte(i + 3);
      for (const uint32_t word : {le, be}) {
        const uint32_t high = word >> 16, low = word & 0xFFFF;
        if ((Held(low) && found.pciDevices.count(high)) || (Held(high) && found.pciDevices.count(low))) {
          const uint8_t shown[4] = {static_cast<uint8_t>(word >> 24), static_cast<uint8_t>(word >> 16),
                                    static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)};
          found.held.push_back(at(i) + "the PCI ids " + HexBytes(shown, 4) + (word == le ? ", little-endian" : ", big-endian"));
        }
      }
    }
  }
}

// A binary file: the text between its NUL bytes line by line, then its bytes.
void ScanBinaryText(const std::string& file, std::string bytes, bool sysfsIdFile, Findings& found) {
  std::replace(bytes.begin(), bytes.end(), '\0', '\n');
  ScanText(file, bytes, sysfsIdFile, found);
}

TEST(HostsTest, EveryFileOfTheTreeUsesInventedIds) {
  const fs::path top = qvutest::SourceDir();
  Findings found;
  size_t scanned = 0;
  std::vector<std::pair<std::string, std::string>> binaries;
  for (auto it = fs::recursive_directory_iterator(top, fs::directory_options::skip_permission_denied);
       it != fs::recursive_directory_iterator(); ++it) {
    const fs::path& path = it->path();
    // Checkouts' records and build trees (a CMakeCache.txt at their top) hold no fixtures.
    if (it->is_directory() && (path.filename() == ".git" || fs::exists(path / "CMakeCache.txt"))) {
      it.disable_recursion_pending();
      continue;
    }
    const fs::path relative = path.lexically_relative(top);
    std::string bytes;
    if (!it->is_regular_file() || !ReadFile(path, bytes)) continue;
    ++scanned;
    const std::string name = path.filename().string();
    const bool sysfsId = name == "vendor" || name == "subsystem_vendor";
    if (bytes.find('\0') == std::string::npos) {
      ScanText(relative.string(), bytes, sysfsId, found);
    } else {
      ScanBinaryText(relative.string(), bytes, sysfsId, found);
      binaries.emplace_back(relative.string(), std::move(bytes));
    }
  }
  // The bytes once the text has given every fixture's ids.
  for (const auto& [file, bytes] : binaries) HeldIdsInBytes(file, bytes, found);
  EXPECT_GT(scanned, 1000u) << "the scan found too few files under " << top;
  EXPECT_GT(binaries.size(), 100u) << "the scan found too few binary files under " << top;
  EXPECT_GT(found.macDevices.size(), 10u);
  EXPECT_GT(found.wwnDevices.size(), 5u);
  EXPECT_GT(found.pciDevices.size(), 0u);
  std::string list;
  for (const std::string& f : found.held) list += "  " + f + "\n";
  EXPECT_TRUE(found.held.empty()) << "a real maker's id in the tree (use the invented vendor block 0xF1xx, and locally "
                                     "administered or invented MAC and WWN prefixes such as 02:A7:C3):\n"
                                  << list;
}

// The forms of the cases below that must be found are made here, from the held vendors and the
// invented prefix, so that no case names a real maker's device, address or vendor and device.
constexpr uint16_t kInventedDevice = 0x2791;  // the simulated hosts' 10 Gbit/s adapter

std::string Hex4(uint32_t v, bool upper = true) {
  char text[5];
  std::snprintf(text, sizeof text, upper ? "%04X" : "%04x", v & 0xFFFF);
  return text;
}

std::string Base64(const std::string& bytes) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t left = std::min<size_t>(3, bytes.size() - i);
    uint32_t bits = 0;
    for (size_t k = 0; k < 3; ++k) bits = bits << 8 | (k < left ? static_cast<uint8_t>(bytes[i + k]) : 0u);
    for (size_t k = 0; k < 4; ++k) out += k <= left ? kAlphabet[(bits >> (18 - 6 * k)) & 63] : '=';
  }
  return out;
}

std::string Replaced(std::string text, const std::string& mark, const std::string& by) {
  for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + by.size()))
    text.replace(at, mark.size(), by);
  return text;
}

// The invented prefix with its local bit cleared: a maker part of the globally administered
// kind, which the scan must take for a maker's (no maker's prefix is written here).
constexpr uint32_t kGlobalOui = kInventedOuis[0] & ~0x020000u;

// The scan itself: what it must find, and what it must leave alone.
TEST(HostsTest, IdScanFindsRealMakersIdsInEveryEncodingAndLeavesInventedOnes) {
  struct LineCase {
    std::string line;
    bool sysfsFile;
    bool held;
  };
  // "{V}": a held vendor in hex, "{D}": the same in decimal, "{P}": base64 of the PnP id of the
  // invented device under it; each such case is tried with every held vendor.
  const std::string dev = Hex4(kInventedDevice), devDecimal = std::to_string(kInventedDevice);
  const LineCase vendorCases[] = {
      {"PutLe(b, 8, 0x0E55{V}u);  // subsystem IDs", false, true},
      {"<adapter vendorId=\"0x{V}\" deviceId=\"0x" + dev + "\"/>", false, true},
      {"svid = 0X{V};", false, true},
      {"0x{V}", true, true},
      {"SystemVendorID={D},SystemDeviceID=" + devDecimal, false, true},
      {"\"subsystem_vendor_id\": {D}", false, true},
      // PnP ids in base64: PCI\VEN_{V}&DEV_ of the invented device
      {"<PhyPnpId>{P}</PhyPnpId>", false, true},
  };
  std::vector<LineCase> cases;
  for (const uint16_t vendor : kHeldIds)
    for (const LineCase& c : vendorCases) {
      std::string line = Replaced(c.line, "{V}", Hex4(vendor));
      line = Replaced(line, "{D}", std::to_string(vendor));
      line = Replaced(line, "{P}", Base64("PCI\\VEN_" + Hex4(vendor) + "&DEV_" + dev));
      cases.push_back({line, c.sysfsFile, c.held});
    }
  // "{G}": the globally administered form of the invented prefix, as "00:A7:C3" would be written
  // ("{G-}" with dashes, "{g}" as one lower-case hex word, "{B}" as three byte literals).
  const uint8_t g[3] = {static_cast<uint8_t>(kGlobalOui >> 16), static_cast<uint8_t>(kGlobalOui >> 8),
                        static_cast<uint8_t>(kGlobalOui)};
  const std::string colon = HexBytes(g, 3), word = Lower(Replaced(colon, ":", ""));
  char literals[64];
  std::snprintf(literals, sizeof literals, "0x%02X, 0x%02X, 0x%02X", g[0], g[1], g[2]);
  // An NAA 5 WWN puts the OUI right after its type nibble: 5GGGGGG0, then the vendor's part.
  char naa5[9];
  std::snprintf(naa5, sizeof naa5, "%08x", 0x50000000u | kGlobalOui << 4);
  const LineCase addressCases[] = {
      // MAC addresses
      {"chassisId=\"{G}:C2:8A:00\"", false, true},
      {"PermanentAddress=\"{G-}-A4-5B-C1\"", false, true},
      {"mac=\"02:A7:C3:5A:31:10\"", false, false},
      {"iface.hwaddress = 00:00:00:00:00:00", false, false},
      {"const uint8_t fcfMac[6] = {{B}, 0xA4, 0x5B, 0xC1};", false, true},
      {"const uint8_t fcfMac[6] = {0x02, 0xA7, 0xD0, 0xA4, 0x5B, 0xC1};", false, false},
      // WWNs: NAA 2 and 1 (an IEEE address after two bytes), NAA 5 (the OUI after the type)
      {"<target name=\"20:01:{G}:A4:5B:C1\"/>", false, true},
      {"fabric_name: 0x2001{g}a45bc1", false, true},
      {"PortWWN = \"{N}3BA01234\"", false, true},
      {"port_name 0x1000{g}a1b2c3", false, true},
      {"wwpn=\"20:00:02:A7:C3:5A:31:12\"", false, false},
      {"PortWWN = \"50:2A:7D:20:3B:A0:12:34\"", false, false},
      {"node_name 0x100002a7c35a3112", false, false},
      {"00:00:00:00:00:00:00:00", false, false},
      // EUI-64 iSCSI names: the OUI leads
      {"eui.02004567A425678D", false, false},
      {"eui.{g}67A425678D", false, true},
      // numbers that are neither
      {"crc 0x7C1E9D52B4A0 of the image", false, false},
      {"time 12:30:45", false, false},
      // vendor ids of the invented block, and numbers that are no vendor id
      {"SubsystemVendorID=61862,SubsystemID=4116", false, false},
      {"PutLe(b, 8, 0x0E55F1A6u);  // subsystem IDs", false, false},
      {"vendorId=\"0xF1A6\"", false, false},
      {"throw QVUException(0x1002);  // code, not an id", false, false},
      {"vendor-specific data at 0x10140", false, false},
      {"<PhyPnpId>UENJXFZFTl9GMUE2JkRFVl8yNzkx</PhyPnpId>", false, false},
      {"<PhyPnpId>NTowOjA6dnl4Mm5k</PhyPnpId>", false, false},
  };
  for (const LineCase& c : addressCases) {
    std::string line = Replaced(c.line, "{G}", colon);
    line = Replaced(line, "{G-}", Replaced(colon, ":", "-"));
    line = Replaced(line, "{g}", word);
    line = Replaced(line, "{B}", literals);
    line = Replaced(line, "{N}", naa5);
    cases.push_back({line, c.sysfsFile, c.held});
  }
  for (const LineCase& c : cases) {
    Findings found;
    ScanText("case", c.line, c.sysfsFile, found);
    EXPECT_EQ(!found.held.empty(), c.held) << c.line;
  }
}

// Binary files: a fixture's device parts and device id, as the text gave them, under a maker part
// or beside a vendor in each layout the tree's binary formats use; found under the globally
// administered form of the invented prefix or a held vendor, left alone under the invented ones.
TEST(HostsTest, IdScanReadsBinaryFilesInEveryLayout) {
  Findings text;
  ScanText("fixture", "uint8_t mac[6] = {0x0A, 0x5E, 0x11, 0xAA, 0xBB, 0xCC};\n"
                      "target=\"50:2A:7D:20:3B:A0:12:34\"\nPutLe(b, 8, 0x0E55F1A6u);  // subsystem IDs\n",
           false, text);
  ASSERT_TRUE(text.held.empty());
  ASSERT_EQ(text.macDevices, std::set<uint32_t>{0xAABBCC});
  ASSERT_EQ(text.wwnDevices, std::set<uint32_t>{0x3BA01234});
  ASSERT_EQ(text.pciDevices, std::set<uint32_t>{0x0E55});
  const uint32_t local = 0x0A5E11;
  // A MAC in order, and as the self-boot file splits it (word 0: 0xA5 magic, revision and the
  // first two bytes; word 1: the other four), each behind a lead byte as a seed has it.
  const auto inOrder = [](uint32_t oui) {
    return std::string{'\x03', static_cast<char>(oui >> 16), static_cast<char>(oui >> 8), static_cast<char>(oui),
                       '\xAA', '\xBB', '\xCC', '\0'};
  };
  const auto split = [](uint32_t oui, size_t lead) {
    std::string b(lead, '\x04');
    for (const uint32_t word : {0xA5220000u | (oui >> 8), (oui & 0xFF) << 24 | 0xAABBCCu})
      for (int k = 0; k < 4; ++k) b += static_cast<char>(word >> (8 * k));
    return b + std::string(1, '\0');
  };
  // An NAA 5 WWN in order and as one little-endian word.
  const auto wwn = [](uint32_t oui, bool reversed) {
    std::string w = {static_cast<char>(0x50 | oui >> 20), static_cast<char>(oui >> 12), static_cast<char>(oui >> 4),
                     static_cast<char>((oui & 15) << 4), '\x3B', '\xA0', '\x12', '\x34'};
    if (reversed) std::reverse(w.begin(), w.end());
    return std::string(1, '\0') + w;
  };
  // The PCI word of a fixture's device beside a vendor, in either byte order.
  const auto pci = [](uint16_t vendor, bool bigEndian) {
    const uint32_t word = 0x0E55u << 16 | vendor;
    std::string b(1, '\0');
    for (int k = 0; k < 4; ++k) b += static_cast<char>(word >> (8 * (bigEndian ? 3 - k : k)));
    return b;
  };
  struct ByteCase {
    std::string what, bytes;
    bool held;
  };
  std::vector<ByteCase> cases = {
      {"MAC in order", inOrder(kGlobalOui), true},
      {"MAC in order, invented", inOrder(local), false},
      {"MAC split, one lead byte", split(kGlobalOui, 1), true},
      {"MAC split, two lead bytes", split(kGlobalOui, 2), true},
      {"MAC split, invented", split(local, 1), false},
      {"MAC split, the invented prefix", split(kInventedOuis[0], 2), false},
      // two zero bytes lead: binary words' high halves, no maker part
      {"MAC under 00:00", inOrder(kGlobalOui & 0xFF), false},
      {"WWN in order", wwn(kGlobalOui, false), true},
      {"WWN little-endian", wwn(kGlobalOui, true), true},
      {"WWN invented", wwn(0x02A7D2, false), false},
      {"PCI ids, invented vendor", pci(0xF1A6, false), false},
      {"PCI ids, invented vendor, big-endian", pci(0xF1A6, true), false},
  };
  for (const uint16_t vendor : kHeldIds) {
    cases.push_back({"PCI ids of held vendor " + Hex4(vendor) + ", little-endian", pci(vendor, false), true});
    cases.push_back({"PCI ids of held vendor " + Hex4(vendor) + ", big-endian", pci(vendor, true), true});
  }
  for (const ByteCase& c : cases) {
    Findings found = text;
    HeldIdsInBytes("case", c.bytes, found);
    EXPECT_EQ(!found.held.empty(), c.held) << c.what;
  }
  // The text between a binary file's NUL bytes is read as text.
  Findings inText;
  ScanBinaryText("case", std::string("\x01\0", 2) + "svid = 0x" + Hex4(kHeldIds[0]) + std::string("\0\xFF", 2), false,
                 inText);
  EXPECT_FALSE(inText.held.empty());
}

}  // namespace
