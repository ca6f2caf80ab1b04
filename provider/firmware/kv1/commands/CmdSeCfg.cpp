// The interactive editor of a legacy NVRAM's board configuration (its first 512 bytes): three
// pages of fields, "n=value" edits on a working copy, written back in one piece on "save".
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "provider/firmware/kv1/images/AsfTable.h"
#include "provider/firmware/kv1/nvram/ChipTests.h"
#include "provider/firmware/kv1/commands/CommandCommon.h"
#include "provider/firmware/kv1/commands/DeviceState.h"
#include "provider/firmware/kv1/nvram/Directory.h"
#include "provider/firmware/kv1/EngineCommands.h"
#include "provider/firmware/kv1/Kv1Interface.h"
#include "provider/firmware/kv1/nvram/NvramCore.h"
#include "provider/firmware/kv1/nvram/NvramUtil.h"
#include "provider/firmware/kv1/images/Rzp.h"
#include "provider/firmware/kv1/commands/SeCfgValues.h"
#include "provider/firmware/kv1/vpd/Vpd.h"

using namespace kv1;

namespace {

// Lets a user change board settings held in the first 512 bytes of NVRAM, working on an in-memory
// copy until a save. CmdSeCfg checks the NIC, fills an Editor from the record's cached header,
// shows three pages and then reads lines in a loop. Each "number=value" line goes through
// EditField, which sends it to a table-driven bit field, a text field or a numeric field with its
// own rule. The edits share the Editor's decoded words, raw bytes, VPD texts and an optional
// firmware table. Save must put these back together before it computes the checksum and writes.
// Cancelling, or an error code returned during editing, drops the edits.
constexpr unsigned kCopyBytes = 0x200;
// Words read for the firmware table: 138 * 4 = 552 bytes, which is also the size of Editor's table
// buffer and so the largest table LoadTable can accept as good.
constexpr unsigned kTableWords = 138;
// Byte offsets in the copy, indexed by port: port 0 has its feature word at 0xC4 and its
// configuration word at 0xC8, port 1 at 0xD4 and 0xD8. The shared word exists once for both ports.
constexpr unsigned kFeature[2] = {0xC4, 0xD4}, kConfig[2] = {0xC8, 0xD8}, kShared = 0xDC;
constexpr const char* kInvalidOption = "Invalid option entered";

// Which of the five configuration words a field lives in.
enum class SettingWord { FeaturePort, Feature0, ConfigPort, Config0, Shared, ConfigBoth };
// How a bit field takes its value: 1 enable / 2 disable, 0 or 1, or 0..max.
enum class SettingKind { Enable, YesNo, Range };

// One row describes a field completely, so adding a plain bit field needs a row here and a display
// line, but no new case in the editing code. EditField searches these rows first, so a number
// listed here does not reach the text or numeric handlers.
struct BitField {
    int number;
    SettingWord word;
    unsigned shift, width;
    SettingKind kind;
    unsigned maximum;      // accepted values (Range), the range shown otherwise
    unsigned shownRange;   // "Range is 0..%d"
    // Asked again at edit time, not just at display time, because a user can type a number that
    // the pages did not show.
    bool (*applies)();     // null: every NIC
};

// Fields that are nothing but bits of a configuration word; the rest have their own rules.
const BitField kBitFields[] = {
    {18, SettingWord::Config0, 0, 2, SettingKind::Range, 1, 1, util_isQ362},
    {19, SettingWord::Feature0, 6, 1, SettingKind::Enable, 2, 2, nullptr},
    {26, SettingWord::FeaturePort, 20, 2, SettingKind::Range, 3, 2, nullptr},
    {27, SettingWord::FeaturePort, 14, 2, SettingKind::Range, 3, 3, nullptr},
    {28, SettingWord::FeaturePort, 16, 4, SettingKind::Range, 15, 15, nullptr},
    {29, SettingWord::Feature0, 8, 4, SettingKind::Range, 8, 8, nullptr},
    {33, SettingWord::Config0, 12, 1, SettingKind::YesNo, 1, 1, nullptr},
    {35, SettingWord::Shared, 2, 1, SettingKind::YesNo, 1, 1, nullptr},
    {36, SettingWord::Config0, 13, 1, SettingKind::YesNo, 1, 1, nullptr},
    {37, SettingWord::Config0, 14, 1, SettingKind::YesNo, 1, 1, nullptr},
    {38, SettingWord::Shared, 3, 1, SettingKind::YesNo, 1, 1, nullptr},
    {39, SettingWord::FeaturePort, 12, 1, SettingKind::YesNo, 1, 1, nullptr},
    {40, SettingWord::FeaturePort, 13, 1, SettingKind::YesNo, 1, 1, nullptr},
    {41, SettingWord::Config0, 17, 1, SettingKind::YesNo, 1, 1, util_isQ689_only},
    {44, SettingWord::ConfigBoth, 18, 1, SettingKind::YesNo, 1, 1, util_isQ213},
};

// These three predicates decide both whether a field is displayed and whether an edit of it is
// refused at once, so the pages and the editor agree. SmbusShown also decides whether the firmware
// table is loaded at the start.
bool HotPlugShown() { return util_isQ0xxCx() || util_isPomvar(); }
bool SmbusShown() { return util_hasASF() || util_hasIPMI(); }
bool SecondSmbusShown() { return util_isDualPorts() && util_hasIPMI(); }

// Working state of one editor run. The feature, configuration and shared words are decoded from
// the copy at the start and put back by Save, so between those points the decoded members are the
// ones that count: a direct change to their bytes in the copy would be overwritten. The other
// numeric fields are edited in the copy itself.
struct Editor {
    uint8_t copy[kCopyBytes] = {};
    uint32_t feature[2] = {}, config[2] = {}, shared = 0;
    // VPD texts decoded from the copy's VPD area; the area is rebuilt from them as a whole when
    // saving.
    VpdInfo vpd{};
    // 0 for the primary device, 1 for the secondary. It selects the feature and configuration word
    // and the MAC address being edited, and port ^ 1 gives the other port's word.
    unsigned port = 0;
    // hasTable means the firmware table was read, tableGood that its size and CRC also hold. Both
    // are needed before an SMBus address can be edited or the table written back. The changed flag
    // only controls the reboot message after a save.
    bool hasTable = false, tableGood = false, changed = false;
    std::vector<uint8_t> table = std::vector<uint8_t>(kTableWords * 4, 0);

    // Returns a reference, so that SetBits can change the selected word in place. ConfigBoth
    // resolves to the primary port's word here; the second copy is handled by SetBits.
    uint32_t& WordOf(SettingWord w) {
        switch (w) {
        case SettingWord::FeaturePort: return feature[port];
        case SettingWord::Feature0: return feature[0];
        case SettingWord::ConfigPort: return config[port];
        case SettingWord::Config0:
        case SettingWord::ConfigBoth: return config[0];
        case SettingWord::Shared: break;
        }
        return shared;
    }
    unsigned Bits(SettingWord w, unsigned shift, unsigned width) { return (WordOf(w) >> shift) & ((1u << width) - 1); }
    void SetBits(SettingWord w, unsigned shift, unsigned width, unsigned value) {
        // Bits outside the field are kept, and a value too wide for it is cut by the mask, so
        // callers check the range first. For field 28 with value 10, shift 16 and width 4 give
        // mask 0xF0000, and the word receives 0xA0000.
        const uint32_t mask = ((1u << width) - 1) << shift;
        auto put = [&](uint32_t& word) { word = (word & ~mask) | ((value << shift) & mask); };
        put(WordOf(w));
        // A ConfigBoth field has to read the same in both ports' configuration words, so the same
        // bits go into the second one as well.
        if (w == SettingWord::ConfigBoth) put(config[1]);
    }
    bool Bit(uint32_t word, unsigned bit) const { return (word >> bit) & 1; }
    // Looks at the two low mode bits alone, so modes 3 and 7 of field 25 both count as TT mode.
    bool TtMode() const { return ((config[0] >> 10) & 3) == 3; }
    // The mode is split over two words: bits 10 and 11 of the primary configuration word give its
    // low two bits, bit 0 of the shared word gives the third. Low bits 3 with the shared bit set
    // read as 3 | 4 = 7. EditDualMac splits it the same way.
    unsigned DualMacMode() const { return ((config[0] >> 10) & 3) | (shared & 1) << 2; }
    // The copy holds 16-bit values most significant byte first, whatever the host's byte order:
    // bytes 12 34 read as 0x1234.
    unsigned Be16At(unsigned at) const { return unsigned{copy[at]} << 8 | copy[at + 1]; }
    void PutBe16At(unsigned at, unsigned v) {
        copy[at] = static_cast<uint8_t>(v >> 8);
        copy[at + 1] = static_cast<uint8_t>(v);
    }
};

int PauseWith(unsigned flags, const char* text) {
    // With no wait callback there is nothing to pause for, and kOk lets the editor go on. A
    // nonzero answer from the callback is passed up and ends the command.
    if (!gpNvm || !gpNvm->disp_wait) return kOk;
    // The text goes in as an argument of "%s", so a percent sign in a message is not taken as a
    // format directive.
    return gpNvm->disp_wait(flags, "%s", text);
}
int Invalid() { return PauseWith(0x10100, kInvalidOption); }

// The console question; non-interactive runs take it as answered 'Y'.
int AskYesNo(bool& yes, const char* prompt) {
    // Set before anything can return, so `yes` is also true when the prompt itself fails. Callers
    // must look at the return code before they use the answer.
    yes = true;
    if (Flags() & kFlagNonInteractive) return kOk;
    char answer = 0;
    if (const int rc = YesNo(&answer, 0x10700, prompt)) return rc;
    yes = std::toupper(static_cast<unsigned char>(answer)) == 'Y';
    return kOk;
}

// A whole number in the base, nothing else on the line.
bool Number(const std::string& text, int base, unsigned long& out) {
    // Blanks around the number are accepted, while an empty text fails. A sign or an "0x" prefix
    // fails the digit test below, so hexadecimal fields are typed as bare digits.
    size_t i = text.find_first_not_of(" \t");
    size_t j = text.find_last_not_of(" \t\r\n");
    if (i == std::string::npos) return false;
    const std::string s = text.substr(i, j - i + 1);
    for (char c : s)
        if (!(base == 16 ? std::isxdigit(static_cast<unsigned char>(c)) : std::isdigit(static_cast<unsigned char>(c))))
            return false;
    // Eight digits keep the result within 32 bits in both bases (at most 99999999 or FFFFFFFF), so
    // strtoul cannot overflow even where unsigned long is 32 bits wide.
    if (s.size() > 8) return false;
    out = std::strtoul(s.c_str(), nullptr, base);
    return true;
}

const char* const kSpeedNames[] = {"Auto", "10HD", "10FD", "100HD", "100FD", "1000HD", "1000FD", "Auto"};
const char* const kVoltNames[] = {"1.3V", "1.8V", "Unknown", "Unknown"};
const char* const kOldLedNames[] = {"Unspecified", "Triple Link", "Link/Speed", "Unknown"};
const char* const kLedNames[] = {"Mac Mode",         "Phy Mode1",           "Phy Mode2", "Shared Traffic/Link LED",
                                 "Nolder Mac Mode", "Wireless Compo Mode", "Unknown"};

void ShowFirstPage(Editor& e) {
    // The NVRAM keeps each MAC address in an 8-byte field, at 0x7C and 0xCC; the six address bytes
    // start two bytes into it.
    const uint8_t* mac = e.copy + (e.port ? 0xCE : 0x7E);
    Out(kOutPlain, " 1. MAC Address                                  : ");
    Out(kOutPlain, "%02x:%02x:%02x:%02x:%02x:%02x\r\n", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    const uint8_t* p = e.copy + 0xBC;
    Out(kOutPlain, " 2. Power Dissipated (D3:D2:D1:D0)               : %d:%d:%d:%d\r\n", p[0], p[1], p[2], p[3]);
    p = e.copy + 0xC0;
    Out(kOutPlain, " 3. Power Consumed (D3:D2:D1:D0)                 : %d:%d:%d:%d\r\n", p[0], p[1], p[2], p[3]);
    Out(kOutPlain, " 4. Vendor ID                                    : %04X\r\n", e.Be16At(0xA2));
    Out(kOutPlain, " 5. Vendor Device ID                             : %04X\r\n", e.Be16At(0xA0));
    Out(kOutPlain, " 6. Subsystem Vendor ID                          : %04X\r\n", e.Be16At(0xA6));
    Out(kOutPlain, " 7. Subsystem Device ID                          : %04X\r\n", e.Be16At(0xA4));
    const uint32_t f = e.feature[e.port];
    Out(kOutPlain, " 8. PXE (does not apply to PXE in system ROM)\r\n");
    Out(kOutPlain, "                     { Enable(1), Disable(2) }   : %s\r\n", enableStr(e.Bit(f, 1)));
    // The speed field is four bits wide but only eight names exist. The modulo keeps the index
    // inside the array for stored values 8 to 15.
    const char* speed = kSpeedNames[((f >> 2) & 0xF) % 8];
    if (Nic().qarn_info.info.media_type == 4) {
        Out(kOutPlain, " 9. PXE Link Speed { Auto(0),1000FD(6) }     : %s\r\n", speed);
    } else {
        Out(kOutPlain, " 9. PXE Link Speed { Auto(0),10HD(1),10FD(2)\r\n");
        Out(kOutPlain, "                     100HD(3),100FD(4) }     : %s\r\n", speed);
    }
    Out(kOutPlain, "10. Magic Packet WoL { Enable(1), Disable(2) }   : %s\r\n", enableStr(e.Bit(f, 0)));
    Out(kOutPlain, "11. Product Name : %s\r\n", e.vpd.name);
    Out(kOutPlain, "12. Part Number                                  : %s\r\n", e.vpd.part);
    Out(kOutPlain, "13. Engineering Change                           : %s\r\n", e.vpd.ec);
    Out(kOutPlain, "14. Serial Number                                : %s\r\n", e.vpd.serial);
    Out(kOutPlain, "15. Manufacturing ID                             : %s\r\n", e.vpd.maker);
    Out(kOutPlain, "16. Asset Tag                                    : %s\r\n", e.vpd.asset);
    // Control characters, including the zero byte left by a one-letter revision, are shown as a
    // space so that they do not disturb the console.
    auto shown = [](uint8_t c) { return c < 0x20 ? ' ' : static_cast<char>(c); };
    Out(kOutPlain, "17. Part Revision                                : %c%c\r\n", shown(e.copy[0x94]), shown(e.copy[0x95]));
    if (util_isQ362())
        Out(kOutPlain, "18. Voltage  { 1.3V(0), 1.8V(1) }                : %s\r\n", kVoltNames[e.config[0] & 3]);
    Out(kOutPlain, "19. Force PCI Mode { Enable(1),Disable(2) }      : %s\r\n", enableStr(e.Bit(e.feature[0], 6)));
    const uint32_t c = e.config[e.port];
    if (!util_isQ846_or_later()) {
        Out(kOutPlain, "21. Led Mode { TripleLink(1), Link/Speed(2) }    : %s\r\n", kOldLedNames[(c >> 2) & 3]);
        return;
    }
    // Two bit pairs hold the LED mode. When bits 15 and 16 are nonzero they win and select names 3
    // to 5, as 1 + 2, 2 + 2 or 3 + 2; otherwise bits 2 and 3 select the name. EditLed writes the
    // matching pattern.
    const unsigned high = (c >> 15) & 3;
    const char* led = kLedNames[high ? high + 2 : (c >> 2) & 3];
    if (util_isQ0xx()) {
        Out(kOutPlain, "21. Led Mode { Mac (0), Phy1 (1), Phy2 (2),\r\n");
        Out(kOutPlain, "               Nolder Mac (3), SharedTraffic (4),\r\n");
        Out(kOutPlain, "               Wireless Combo (5) }              : %s\r\n", led);
    } else {
        Out(kOutPlain, "21. Led Mode {Mac Mode(0) Phy Mode1 (1), Phy Mode2 (2)}\r\n");
        Out(kOutPlain, "                                                 : %s\r\n", led);
    }
}

void ShowSecondPage(Editor& e) {
    const uint32_t f = e.feature[e.port], c0 = e.config[0];
    // Bit 6 tells whether a fixed retry count is in force, and bits 7 to 9 hold that count. With
    // bit 6 clear the stored count is ignored and 8, meaning auto, is shown.
    Out(kOutPlain, "23. Max PCI Retry {0-7, 8=auto}                  : %d\r\n", e.Bit(c0, 6) ? (c0 >> 7) & 7 : 8u);
    Out(kOutPlain, "24. Advanced Firmware Feature (ASF/IPMI/RZP) \r\n");
    Out(kOutPlain, "                       { Enable(1), Disable(2) } : %s\r\n", enableStr(e.Bit(f, 7)));
    Out(kOutPlain, "25. Dual MAC mode {Normal(0), MAC_B only(1), MAC_A only(2),\n\r\n");
    Out(kOutPlain, "     XBAR(3), swap(4), swapXBAR(7) Q213 B0 only} : %d\r\n", e.DualMacMode());
    Out(kOutPlain, "26. XRB Boot Protocol {PXE(0), RPL(1), BOOTP(2)} : %d\r\n", (f >> 20) & 3);
    Out(kOutPlain, "27. XRB Bootstrap Type {Auto(0), BBS(1), Int18(2), \r\n");
    Out(kOutPlain, "                                 Int19(3)}       : %d\r\n", (f >> 14) & 3);
    Out(kOutPlain, "28. XRB Delay Time (0-15)                        : %d\r\n", (f >> 16) & 0xF);
    Out(kOutPlain, "29. Expansion ROM size (does not apply to PXE in system ROM)\r\n");
    Out(kOutPlain, "    { 64k(0), 128k(1), 256k(2), 512k(3), 1M(4),   \r\n");
    Out(kOutPlain, "                   2M(5),4M(6), 8M(7), 16M(8) }  : %d\r\n", (e.feature[0] >> 8) & 0xF);
    Out(kOutPlain, "30. Design Type: {NIC(0), LOM(1)}                : %s\r\n", e.Bit(e.feature[0], 22) ? "LOM" : "NIC");
    Out(kOutPlain, "31. Read only VPD Vendor Specific Data (V0)      : %s\r\n", e.vpd.v0);
    Out(kOutPlain, "32. Read/Write VPD Vendor Specific Data (V1)     : %s\r\n", e.vpd.v1);
    Out(kOutPlain, "33. Reversed Nway {No(0), Yes(1)}                : %s\r\n", yesStr(e.Bit(c0, 12)));
    Out(kOutPlain, "34. Limit WoL Speed to 10 {No(0), Yes(1)}        : %s\r\n", yesStr(e.Bit(f, 25)));
    Out(kOutPlain, "35. Fiber WoL Capable {No(0), Yes(1)}            : %s\r\n", yesStr(e.Bit(e.shared, 2)));
    Out(kOutPlain, "36. Clock-Run Setting {Disable(0), Enable(1)}    : %s\r\n", enableStr(e.Bit(c0, 13)));
    Out(kOutPlain, "37. Enable PHY Auto Powerdown {No(0), Yes(1)}    : %s\r\n", yesStr(e.Bit(c0, 14)));
    Out(kOutPlain, "38. Disable PowerSaving capability {No(0),Yes(1)}: %s\r\n", yesStr(e.Bit(e.shared, 3)));
    Out(kOutPlain, "39. Hide XRB Setup Prompt {Disable(0), Enable(1)}: %s\r\n", enableStr(e.Bit(f, 12)));
    Out(kOutPlain, "40. XRB Setup Hot Key {Ctrl-S(0), Ctrl-B(1)}     : %d\r\n", (f >> 13) & 1);
}

void ShowLastPage(Editor& e) {
    if (util_isQ689_only()) {
        Out(kOutPlain, "41. Capacitive Coupling (Q689 only)\r\n");
        Out(kOutPlain, "            {Disable(0), Enable(1)}              : %s\r\n", enableStr(e.Bit(e.config[0], 17)));
    }
    if (util_isQ213()) {
        Out(kOutPlain, "42. SERDES TX Drvr Pre-Emp - Primary (Q213 only) : %04x\r\n", e.Be16At(0xEC));
        Out(kOutPlain, "43. SERDES TX Drvr Pre-Emp - Second  (Q213 only) : %04x\r\n", e.Be16At(0xEE));
        Out(kOutPlain, "44. SERDES TX Drvr Pre-Emp - ENABLE  (Q213 only)\r\n");
        Out(kOutPlain, "            {Disable(0), Enable(1)}              : %s\r\n", enableStr(e.Bit(e.config[0], 18)));
    }
    if (HotPlugShown()) {
        static const unsigned kAt[] = {0xE0, 0xE4, 0xF4, 0xF8};
        for (unsigned i = 0; i < 4; ++i)
            Out(kOutPlain, "%u. Encoded Hot Plug Power Value %u & %u For NIC   : %08X\r\n", 46 + i, 2 * i + 1, 2 * i + 2,
                Be32(e.copy + kAt[i]));
        // Three bits of the shared word: 0 is shown as unsupported, 1 and 2 as disabled, and 3 to
        // 7 as enabled.
        const unsigned hot = (e.shared >> 4) & 7;
        Out(kOutPlain, "50. Hot Plug Power {Disable(0), Enable(1)}       : %s\r\n",
            hot == 0 ? "Unsupported" : hot <= 2 ? "Disable" : "Enable");
    }
    if (SmbusShown()) Out(kOutPlain, "51. Pri. Port SMB Address (ASF/IPMI)             : %02X\r\n", e.copy[0xAB]);
    // Displaying this page also changes the copy: where the second address does not apply, its
    // byte is zeroed, and a later save writes that zero. ShowAll runs before the first prompt, so
    // this has happened before any save.
    if (SecondSmbusShown()) Out(kOutPlain, "52. Sec. Port SMB Address (IPMI)                 : %02X\r\n", e.copy[0xAA]);
    else e.copy[0xAA] = 0;
}

int ShowAll(Editor& e) {
    Out(kOutPlain, "\r\n");
    ShowFirstPage(e);
    // A nonzero result stops the display and is returned, and CmdSeCfg then ends without saving.
    if (const int rc = PauseWith(0x10700, "Press any key to continue... (paused)")) return rc;
    ShowSecondPage(e);
    if (const int rc = PauseWith(0x10700, "Press any key to continue... (paused)")) return rc;
    ShowLastPage(e);
    return kOk;
}

// The questions a secondary port's PXE, WoL or advanced-firmware enable asks in TT mode.
int TtQuestion(Editor& e, bool& yes, const char* prompt) {
    // Outside TT mode, or on the primary port, no question is needed and the enable goes ahead.
    // Callers therefore treat `yes` as permission, not as proof that the user was asked.
    yes = true;
    if (!e.TtMode() || e.port != 1) return kOk;
    return AskYesNo(yes, prompt);
}

// The Wake-on-LAN rule after a change: `undo` puts the change back when it is refused.
template <class Undo>
int WolRule(Editor& e, Undo undo) {
    // The check reads the feature words as they stand, so the caller makes its change first and
    // hands over a way to reverse it. If the check itself fails the change stays in the words, but
    // the error ends the editor and nothing is written.
    int refuse = 0;
    if (const int rc = illegalWoLSetting(&refuse, e.feature)) return rc;
    if (refuse) undo();
    return kOk;
}

int EditBitField(Editor& e, const BitField& b, unsigned long v) {
    // Refused before the value is looked at, so that a setting for other chips cannot be put into
    // this NIC's words.
    if (b.applies && !b.applies()) return PauseWith(0, kInvalidOption);
    unsigned value = 0;
    switch (b.kind) {
    case SettingKind::Enable:
        // The typed values are 1 and 2 but the stored bit is 1 or 0: 2 becomes 0 through the
        // comparison below. For this kind `maximum` takes no part in the check.
        if (v != 1 && v != 2) return show_Range(0, b.shownRange);
        value = v == 1;
        break;
    case SettingKind::YesNo:
    case SettingKind::Range:
        if (v > b.maximum) return show_Range(0, b.shownRange);
        value = static_cast<unsigned>(v);
        break;
    }
    e.SetBits(b.word, b.shift, b.width, value);
    return kOk;
}

// The start of an enable field of the port's feature word: 2 clears `bit`, 1 asks the TT-mode
// question; `go` is set when the caller is to go on towards setting the bit.
int EnableStart(Editor& e, unsigned long v, uint32_t bit, const char* ttPrompt, bool& go) {
    // Stays false after a bad value and after a disable, which is finished here. Callers thus need
    // two tests: the return code first, then whether to go on and set the bit.
    go = false;
    if (v != 1 && v != 2) return show_Range(0, 2);
    if (v == 2) {
        e.feature[e.port] &= ~bit;
        return kOk;
    }
    return TtQuestion(e, go, ttPrompt);
}
constexpr const char* kTtPxe = "TTMode: PXE should not be enabled on secondary port, enable anyway?(y/n)";

int EditPxe(Editor& e, unsigned long v) {
    bool yes = false;
    if (const int rc = EnableStart(e, v, 0x2u, kTtPxe, yes)) return rc;
    if (!yes) return kOk;
    int index = 0;
    // Looks for a PXE image before enabling it. A missing image only leads to a question, while
    // any other lookup failure is returned and ends the editor without saving.
    const int found = FwKv1DirFind(0, &index);
    if (found == kEntryNotFound) {
        if (const int rc = AskYesNo(yes, "Cannot find PXE image in directory, enable anyway?(y/n)")) return rc;
        if (!yes) return kOk;
    } else if (found != kOk) {
        Out(kOutError, "Find PXE image failed!\r\n");
        return found;
    }
    e.feature[e.port] |= 0x2u;
    return kOk;
}

int EditSpeed(Editor& e, unsigned long v) {
    unsigned speed = static_cast<unsigned>(v);
    if (Nic().qarn_info.info.media_type == 4) {
        // With this media type just two speeds are possible. Another value is turned into one of
        // them by the question: yes stores 0 (auto), no stores 6 (1000FD). A non-interactive run
        // counts as yes and so stores auto.
        if (v != 0 && v != 6) {
            bool yes = true;
            if (const int rc = AskYesNo(yes, "Speed of target can only be auto or 1000FD. Select auto, enter Y.")) return rc;
            speed = yes ? 0 : 6;
        }
    } else if (v > 4) {
        return show_Range(0, 4);
    }
    e.SetBits(SettingWord::FeaturePort, 2, 4, speed);
    return kOk;
}

int EditWol(Editor& e, unsigned long v) {
    bool yes = false;
    if (const int rc =
            EnableStart(e, v, 0x1u, "TTMode: Wol should not be enabled on secondary port, enable anyway?(y/n)", yes))
        return rc;
    if (!yes) return kOk;
    // The bit is set before the rule is checked because WolRule judges the words with the change
    // already in them. The lambda clears it again on refusal.
    e.feature[e.port] |= 0x1u;
    return WolRule(e, [&] { e.feature[e.port] &= ~0x1u; });
}

int EditAdvanced(Editor& e, unsigned long v) {
    bool yes = false;
    if (const int rc = EnableStart(e, v, 0x80u, kTtPxe, yes)) return rc;
    if (!yes) return kOk;
    const bool asf = util_hasASF();
    if (!asf && !util_hasIPMI() && !util_hasRZP()) {
        if (const int rc = AskYesNo(yes, "Cannot find Advanced Firmware Feature images in directory, enable anyway?(y/n)"))
            return rc;
        if (!yes) return kOk;
    }
    // ASF may be enabled on one port at a time. Taking it for this port clears the other port's
    // bit in the working copy, so one save writes both changes. A refusal leaves both words
    // untouched.
    uint32_t& other = e.feature[e.port ^ 1];
    if (asf && (other & 0x80u)) {
        char prompt[96];
        std::snprintf(prompt, sizeof prompt, "%s device ASF is enabled. Disable that device and enable this?",
                      e.port == 1 ? "Primary" : "Secondary");
        if (const int rc = AskYesNo(yes, prompt)) return rc;
        if (!yes) return kOk;
        other &= ~0x80u;
    }
    e.feature[e.port] |= 0x80u;
    return kOk;
}

int EditDualMac(Editor& e, unsigned long v) {
    // On a single-port NIC the edit is dropped without a message, because the mode describes how
    // two ports are joined.
    int dual = 0;
    if (const int rc = IsDualPort(&dual)) return rc;
    if (!dual) return kOk;
    const auto& a = Nic().adapter_info;
    if (v > 4 && !(v == 7 && (a.upper_misc_host_ctrl_reg == 0x2100 || util_isQ386())))
        return PauseWith(0x10100, "Range is 0..4 or 7 (B0 only)");
    if (v == 3) {
        uint32_t& other = e.feature[e.port ^ 1];
        // The mask 0x83 gathers the bits set by the advanced-firmware (0x80), PXE (0x02) and WoL
        // (0x01) edits. If one of them is on, the user must agree to clear all three; declining
        // leaves the mode as it was.
        if (other & 0x83u) {
            bool yes = true;
            if (const int rc = AskYesNo(yes, "WoL/PXE/ASF cannot be enabled in secondary port in TTMode, disable it?(y/n)"))
                return rc;
            if (!yes) return kOk;
            other &= ~0x83u;
        }
    }
    // Splits the mode in the way DualMacMode joins it. Mode 4 stores 0 in bits 10 and 11 and 1 in
    // the shared bit; mode 2 stores 2 and 0. Both writes are needed, since a stale shared bit
    // would turn mode 2 into 6.
    e.SetBits(SettingWord::Config0, 10, 2, static_cast<unsigned>(v & 3));
    e.SetBits(SettingWord::Shared, 0, 1, static_cast<unsigned>(v >> 2) & 1);
    e.changed = true;
    return kOk;
}

int EditLed(Editor& e, unsigned long v) {
    if (util_isQ846_or_later() && util_isQ0xx()) {
        if (v > 5) return show_Range(0, 5);
        // Indexed by the typed mode, giving the value for bits 15 and 16. Modes 0 to 2 use the low
        // pair and need zero here, since a nonzero high pair takes precedence when shown. Mode 3
        // stores 2, which the first page looks up as 2 + 2 = 4, the Nolder Mac name.
        static const unsigned kHigh[] = {0, 0, 0, 2, 1, 3};
        e.SetBits(SettingWord::ConfigPort, 2, 2, v <= 2 ? static_cast<unsigned>(v) : 0);
        e.SetBits(SettingWord::ConfigPort, 15, 2, kHigh[v]);
    } else if (util_isQ846_or_later()) {
        if (v > 2) return show_Range(0, 2);
        e.SetBits(SettingWord::ConfigPort, 2, 2, static_cast<unsigned>(v));
    } else {
        if (v != 1 && v != 2) return show_Range(0, 2);
        e.SetBits(SettingWord::ConfigPort, 2, 2, static_cast<unsigned>(v));
    }
    return kOk;
}

int EditSmbus(Editor& e, int number, unsigned long v) {
    const bool ipmiOnly = util_hasIPMI() && !util_hasASF();
    // Both SMBus fields need a loaded and intact table, even though only field 51 writes into it.
    // The two cases have separate messages because a damaged table calls for reprogramming the
    // firmware.
    if (!e.hasTable)
        return PauseWith(0, ipmiOnly ? "IPMI firmware is not loaded in NVRAM. Hit any key to continue."
                                 : "ASF/IPMI firmware is not loaded in NVRAM. Hit any key to continue.");
    if (!e.tableGood)
        return PauseWith(0, ipmiOnly ? "IPMI CFG CHKSUM ERROR: Please reprogram IPMI firmware. Hit any key to continue."
                                 : "ASF/IPMI CFG CHKSUM ERROR: Please reprogram ASF/IPMI firmware. Hit any key to "
                                   "continue.");
    // An SMBus address takes the upper seven bits of its byte and the lowest bit is the read/write
    // flag, so odd values are refused: 64 hexadecimal passes, 65 does not.
    if ((v & 1) || v > 0xFF) return PauseWith(0, "Invalid SMBUS address. Hit any key to continue.");
    if (number == 51) {
        // The primary address lives in two places, the board configuration and the firmware table.
        // They are changed together so that a save keeps them equal; the secondary address is kept
        // in the configuration alone.
        e.copy[0xAB] = static_cast<uint8_t>(v);
        e.table[asf::kSmbusAddr] = static_cast<uint8_t>(v);
    } else {
        e.copy[0xAA] = static_cast<uint8_t>(v);
    }
    return kOk;
}

// A VPD text of at most `capacity` characters; a longer one is ignored.
void EditText(char* field, size_t capacity, const std::string& value) {
    // The size test comes before the clearing, so an oversized text leaves the old one intact. The
    // field must have room for capacity + 1 bytes, because a text of full length still needs its
    // closing zero.
    if (value.size() > capacity) return;
    std::memset(field, 0, capacity + 1);
    std::memcpy(field, value.data(), value.size());
}

// Fields whose numbers are typed and shown in hexadecimal. For field 6 the input 10 means 0x10,
// while for field 28 it means ten.
bool HexField(int n) { return (n >= 4 && n <= 7) || n == 42 || n == 43 || (n >= 46 && n <= 49) || n == 51 || n == 52; }

// Fields whose value is text: addresses, VPD texts, the two-letter code.
bool TextField(int n) { return (n >= 1 && n <= 3) || (n >= 11 && n <= 17) || n == 31 || n == 32; }

int EditTextField(Editor& e, int n, const std::string& value) {
    switch (n) {
    case 1: {
        unsigned m[6];
        // Catches anything typed after the last byte. With trailing characters sscanf converts
        // seven items instead of six and the line is refused.
        char tail = 0;
        if (std::sscanf(value.c_str(), "%x:%x:%x:%x:%x:%x%c", &m[0], &m[1], &m[2], &m[3], &m[4], &m[5], &tail) != 6)
            return Invalid();
        for (unsigned i = 0; i < 6; ++i) {
            if (m[i] > 0xFF) return Invalid();
            e.copy[(e.port ? 0xCE : 0x7E) + i] = static_cast<uint8_t>(m[i]);
        }
        return kOk;
    }
    case 2:
    case 3: {
        int d[4];
        char tail = 0;
        if (std::sscanf(value.c_str(), "%d:%d:%d:%d%c", &d[0], &d[1], &d[2], &d[3], &tail) != 4) return Invalid();
        // All four numbers are checked before the first is stored, so a refused line leaves the
        // field as it was.
        for (int x : d)
            if (x < 0 || x > 0xFF) return Invalid();
        for (unsigned i = 0; i < 4; ++i) e.copy[(n == 2 ? 0xBC : 0xC0) + i] = static_cast<uint8_t>(d[i]);
        return kOk;
    }
    case 11: EditText(e.vpd.name, 48, value); return kOk;
    case 12:
        // The part number is kept both in the VPD and in the header bytes at 0x84, so an overlong
        // text must be turned away before either is touched; otherwise the two would disagree.
        if (value.size() > 16) return kOk;
        EditText(e.vpd.part, 16, value);
        std::memset(e.copy + 0x84, 0, 16);
        // The header's field has 16 bytes and keeps its last one zero. A 16-character part number
        // is thus whole in the VPD but cut to 15 characters here.
        std::memcpy(e.copy + 0x84, value.data(), value.size() < 15 ? value.size() : 15);
        return kOk;
    case 13: EditText(e.vpd.ec, 10, value); return kOk;
    case 14: EditText(e.vpd.serial, 16, value); return kOk;
    case 15: EditText(e.vpd.maker, 4, value); return kOk;
    case 16: EditText(e.vpd.asset, 16, value); return kOk;
    case 31: EditText(e.vpd.v0, 16, value); return kOk;
    case 32: EditText(e.vpd.v1, 16, value); return kOk;
    case 17:
        if (value.empty() || value.size() > 2) return kOk;
        e.copy[0x94] = static_cast<uint8_t>(value[0]);
        // A one-letter revision clears the second byte, so no letter of the previous revision
        // remains beside it.
        e.copy[0x95] = value.size() > 1 ? static_cast<uint8_t>(value[1]) : 0;
        return kOk;
    default: return Invalid();
    }
}

// Fields whose value is a number, parsed in the field's base.
int EditNumberField(Editor& e, int n, unsigned long v) {
    switch (n) {
    case 4: case 5: case 6: case 7: {
        if (v > 0xFFFF) return show_Range(0, 0xFFFF);
        static const unsigned kAt[] = {0xA2, 0xA0, 0xA6, 0xA4};
        const unsigned at = kAt[n - 4];
        // The reboot message is wanted only for a real change, so retyping the present ID does not
        // set the flag. The comparison has to come before the new value is stored.
        if (e.Be16At(at) != v) e.changed = true;
        e.PutBe16At(at, static_cast<unsigned>(v));
        return kOk;
    }
    case 8: return EditPxe(e, v);
    case 9: return EditSpeed(e, v);
    case 10: return EditWol(e, v);
    case 21: return EditLed(e, v);
    case 23:
        if (v > 8) return show_Range(0, 8);
        // Eight means auto: it clears the fixed-count bit and leaves the old count in place,
        // unused. A value of 5 sets bit 6 and puts 5 into bits 7 to 9, which gives 0x2C0.
        e.SetBits(SettingWord::Config0, 6, 1, v < 8);
        if (v < 8) e.SetBits(SettingWord::Config0, 7, 3, static_cast<unsigned>(v));
        return kOk;
    case 24: return EditAdvanced(e, v);
    case 25: return EditDualMac(e, v);
    case 30: {
        // Any number other than 1 selects NIC. Only the step to NIC is checked against the
        // Wake-on-LAN rule, and a refusal restores LOM.
        const bool lom = v == 1;
        e.SetBits(SettingWord::Feature0, 22, 1, lom);
        if (lom) return kOk;
        return WolRule(e, [&] { e.SetBits(SettingWord::Feature0, 22, 1, 1); });
    }
    case 34:
        if (v > 1) return show_Range(0, 1);
        e.SetBits(SettingWord::FeaturePort, 25, 1, static_cast<unsigned>(v));
        // Setting the speed limit needs no check. Removing it may break the Wake-on-LAN rule, in
        // which case the limit is put back.
        if (v) return kOk;
        return WolRule(e, [&] { e.SetBits(SettingWord::FeaturePort, 25, 1, 1); });
    case 42:
    case 43:
        if (!util_isQ213()) return PauseWith(0, kInvalidOption);
        if (v > 0xFFFF) return show_Range(0, 0x7FFF);
        // Fifteen bits are stored, so the top bit of the typed value is dropped: 9234 hexadecimal
        // becomes 0x1234.
        e.PutBe16At(n == 42 ? 0xEC : 0xEE, static_cast<unsigned>(v) & 0x7FFF);
        return kOk;
    case 46: case 47: case 48: case 49: case 50:
        // The hot-plug power encoding is not known here: these values are shown, never changed.
        return PauseWith(HotPlugShown() ? 0x10100 : 0, kInvalidOption);
    case 51:
        if (!SmbusShown()) return PauseWith(0, kInvalidOption);
        return EditSmbus(e, n, v);
    case 52:
        if (!SecondSmbusShown()) return PauseWith(0, kInvalidOption);
        return EditSmbus(e, n, v);
    default: return Invalid();
    }
}

int EditField(Editor& e, int n, const std::string& value) {
    for (const BitField& b : kBitFields)
        if (b.number == n) {
            unsigned long v = 0;
            return Number(value, 10, v) ? EditBitField(e, b, v) : Invalid();
        }
    // Texts are handed on before any number parsing, with their blanks kept. Numbers with no
    // handler, such as 20, 22 or 45, pass the parse below and are refused by EditNumberField's
    // default case.
    if (TextField(n)) return EditTextField(e, n, value);
    unsigned long v = 0;
    if (!Number(value, HexField(n) ? 16 : 10, v)) return Invalid();
    return EditNumberField(e, n, v);
}

int LoadTable(Editor& e) {
    unsigned entry[3];
    int index = 0;
    // The third word of the directory entry is the table's NVRAM offset, used for the read below.
    // A missing entry is an error here, so on a NIC with SMBus fields the editor does not start
    // without the table.
    if (const int rc = FwKv1DirFindEx(asf::kTypeCfg, entry, &index)) {
        Out(kOutError, "Find ASFCFG failed!\r\n");
        return rc;
    }
    alignas(4) uint8_t directory[24 * 4];
    uint32_t rc = NvRead(0x14, directory, 24);
    if (rc == 0) rc = NvRead(entry[2], e.table.data(), kTableWords);
    if (rc) {
        Out(kOutError, "Failed to read NVRAM!\r\n");
        Dbg("CmdSeCfg() HxapiReadFirmware() failed %lu\r\n", static_cast<unsigned long>(rc));
        return kNvramReadFailed;
    }
    e.hasTable = true;
    // A size beyond the words read counts as a damaged table and is never read past.
    const int size = asf_table_size(e.table.data());
    // The table's last four bytes hold, least significant first, the CRC of everything before
    // them. The size limits are tested first, because the CRC position and length are computed
    // from the size. A table that fails is no error: the editor runs on, but fields 51 and 52 are
    // refused and the table is not written back.
    e.tableGood = size >= 8 && static_cast<unsigned>(size) <= e.table.size() &&
                  Le32(e.table.data() + size - 4) == Crc32(e.table.data(), static_cast<size_t>(size) - 4);
    return kOk;
}

int Save(Editor& e) {
    // The decoded words go back into the copy before the checksum is made and the bytes are
    // written; an edit held only in the members would otherwise be lost.
    for (unsigned p = 0; p < 2; ++p) {
        PutBe32(e.copy + kFeature[p], e.feature[p]);
        PutBe32(e.copy + kConfig[p], e.config[p]);
    }
    PutBe32(e.copy + kShared, e.shared);
    uint8_t area[kVpdBytes];
    // The VPD area is built in a separate buffer, so a failure leaves the copy's area unchanged
    // and returns before anything has been written to NVRAM.
    if (const int rc = set_vpd_info(&e.vpd, area)) return rc;
    std::memcpy(e.copy + kVpdOffset, area, kVpdBytes);
    // Must follow every change to the bytes between kMfgOffset and kMfgCrcOffset. A field stored
    // after this point would leave a header whose checksum no longer matches.
    PutLe32(e.copy + kMfgCrcOffset, Crc32(e.copy + kMfgOffset, kMfgCrcOffset - kMfgOffset));
    Out(kOutPlain, "\r\nUpdating NVRAM ... \r\n");
    // The count is in 32-bit words: 0x200 / 4 = 128. A failed write marks the NIC as failed, and
    // the cached header below keeps its old content.
    if (const uint32_t rc = NvWrite(0, e.copy, kCopyBytes / 4)) {
        Dbg("HxapiWriteFirmware() failed %u, offset %u, len %u\r\n", static_cast<unsigned>(rc), 0u, kCopyBytes);
        UtilUpdateFWFail();
        return kUpdateFailed;
    }
    // CmdSeCfg fills its copy from this cached header, so it has to follow what is now in NVRAM.
    // It is updated only after the write has succeeded.
    std::memcpy(Nic().nvram_header, e.copy, kCopyBytes);
    UtilUpdateFWPassed();
    // The table is a second, separate write. If it fails, the new header is already in NVRAM and
    // the command still returns the error. A good table is written on each save, even when its
    // address was not edited.
    if (e.hasTable && e.tableGood) {
        const int size = asf_table_size(e.table.data());
        // An edited address byte no longer matches the CRC that LoadTable verifies, so the table
        // is sealed again before it is written.
        asf::SealTable(e.table.data(), static_cast<unsigned>(size));
        if (const int rc = FwKv1DirWrite(asf::kTypeCfg, e.table.data(), static_cast<unsigned>(size), 0, 0, 0, 1)) {
            Out(kOutError, "Write ASFCFG failed!\r\n");
            return rc;
        }
    }
    if (!(Flags() & kFlagNonInteractive) && e.changed) Out(kOutPrompt, "This change requires system reboot.\r\n");
    return kOk;
}

}  // namespace

// Runs the editor and takes no arguments. All checks of the NIC and its boot code come before the
// header is copied, because the copy is only meaningful for a NIC whose header reads. It returns
// kOk after a cancel, Save's result after a save, or the first error met.
int CmdSeCfg(int argc, char**) {
    if (argc >= 2) return ParamError();
    if (const int rc = NvramNicChecks()) return rc;
    if (!HasEEPROMInfo()) return NvramInfoFailed();
    if (isBadQuorvelBootCode()) return IncompatibleBootCode();

    // Lives on the stack for one run, so every return other than the one through Save discards the
    // edits and leaves NVRAM as it was.
    Editor e;
    std::memcpy(e.copy, Nic().nvram_header, kCopyBytes);
    e.port = util_isSecondaryDevice() ? 1 : 0;
    // Both ports' words are loaded whichever port is edited, since some edits change the other
    // port's word and Save writes back both.
    for (unsigned p = 0; p < 2; ++p) {
        e.feature[p] = Be32(e.copy + kFeature[p]);
        e.config[p] = Be32(e.copy + kConfig[p]);
    }
    e.shared = Be32(e.copy + kShared);
    if (const int rc = get_vpd_info(&e.vpd, e.copy + kVpdOffset, nullptr)) return rc;
    if (SmbusShown())
        if (const int rc = LoadTable(e)) return rc;

    if (const int rc = ShowAll(e)) return rc;
    for (;;) {
        Out(kOutSuccess, "\r\nEnter your choice (option=paramter/save/cancel) -> ");
        if (!gpNvm || !gpNvm->get_user_input) return kFeatureNotSupported;
        char buffer[260] = {};
        // The callback receives the buffer and may set the pointer to the line it wants used, so
        // the text is taken from the pointer, and a null one counts as an empty line.
        char* line = buffer;
        if (const int rc = gpNvm->get_user_input(buffer, &line)) return rc;
        std::string text = line ? line : "";
        while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
        // The words must match exactly, in lower case and without blanks around them. Anything
        // else has to start with a field number.
        if (text == "save") return Save(e);
        if (text == "cancel" || text == "q") {
            Out(kOutPlain, "\r\nExit...without saving... \r\n");
            return kOk;
        }
        const size_t eq = text.find('=');
        unsigned long number = 0;
        // Without an equals sign `eq` is npos and substr yields the whole line, so a bare "0"
        // parses and shows the pages again. A bare number other than 0 is refused below as having
        // no value.
        if (!Number(text.substr(0, eq), 10, number)) {
            if (const int rc = Invalid()) return rc;
            continue;
        }
        int rc;
        if (number == 0) rc = ShowAll(e);
        else if (eq == std::string::npos) rc = Invalid();
        else rc = EditField(e, static_cast<int>(number), text.substr(eq + 1));
        // A refused value normally comes back as kOk after its message, and the loop asks again. A
        // nonzero code means that a callback or an NVRAM access failed, and it ends the run with
        // the edits dropped.
        if (rc) return rc;
    }
}
