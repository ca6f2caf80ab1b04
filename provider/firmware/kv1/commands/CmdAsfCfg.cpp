// The interactive editor of the ASF configuration table: load (or default) and check the
// table, one sub-menu per part of it, save to NVRAM with the manufacturing block's SMBus
// address, or save to a file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
#include "provider/firmware/kv1/images/ImageCommon.h"
#include "provider/firmware/kv1/Kv1Interface.h"
#include "provider/firmware/kv1/nvram/NvramUtil.h"
#include "provider/firmware/kv1/nvram/RegionCheck.h"
#include "provider/firmware/kv1/images/Rzp.h"

using namespace kv1;
using namespace asf;

namespace {

// Size of the zeroed buffer that holds the table while it is edited. LoadTable caps its read at
// this many bytes, and the sub-menus write at fixed offsets into the buffer whatever the length of
// the stored image, so it must stay larger than the highest offset used.
constexpr unsigned kWorkBytes = 16384;
constexpr const char* kExitNoSave = "\r\nExit...without saving... \r\n";

// One line of input; the callback's status (60 without it).
int ReadLine(std::string& out) {
    if (!gpNvm || !gpNvm->get_user_input) return kFeatureNotSupported;
    char buffer[260] = {};
    // Starts at the buffer, so a callback that leaves the pointer alone still yields the text it
    // stored there. A null pointer afterwards gives an empty string, and on a failed read the
    // caller's string keeps its old text.
    char* line = buffer;
    if (const int rc = gpNvm->get_user_input(buffer, &line)) return rc;
    out = line ? line : "";
    return kOk;
}

// "n" or "n=value": the decimal option number (-1 when the line does not start with one).
struct Option {
    // Stays -1 for text that is not an option, which no menu here uses as a choice, so such a line
    // falls through to the menu's refusal or redisplay.
    int number = -1;
    bool hasValue = false;
    std::string value;
};
// The option number is read as decimal and the text after the first '=' is kept raw, because its
// base depends on the field. "4=0x1E" gives number 4 and value "0x1E"; "2=" gives a value that is
// present but empty, which Value turns into 0; "x=5" stays at -1 without a value.
Option Parse(const std::string& line) {
    Option o;
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || !std::isdigit(static_cast<unsigned char>(line[i]))) return o;
    o.number = static_cast<int>(std::strtoul(line.c_str() + i, nullptr, 10));
    const size_t eq = line.find('=');
    if (eq != std::string::npos) {
        o.hasValue = true;
        o.value = line.substr(eq + 1);
    }
    return o;
}
// Base 0 lets the text choose its own base: "10" is 10, "0x10" is 16 and "010" is 8. Text without
// digits gives 0. Callers that want plain hexadecimal or decimal pass 16 or 10.
unsigned long Value(const Option& o, int base = 0) { return std::strtoul(o.value.c_str(), nullptr, base); }

// A sub-menu's prompt and the option line answering it; the input's status.
int Ask(const char* prompt, Option& o) {
    // The prompt goes through "%s" so that a percent sign in it would not be taken as a
    // conversion.
    Out(kOutPlain, "%s", prompt);
    std::string line;
    if (const int rc = ReadLine(line)) return rc;
    o = Parse(line);
    return kOk;
}

// Up to `count` blank-separated hexadecimal bytes into `out`; the bytes not given stay.
void HexBytes(const std::string& text, uint8_t* out, unsigned count) {
    const char* p = text.c_str();
    for (unsigned i = 0; i < count; ++i) {
        char* end = nullptr;
        // strtoul skips the blanks and leaves `end` at `p` when no number follows, which ends the
        // loop. "12 34" with a count of 4 sets out[0] to 0x12 and out[1] to 0x34 and leaves out[2]
        // and out[3] as they were. A number wider than a byte keeps its low eight bits.
        const unsigned long v = std::strtoul(p, &end, 16);
        if (end == p) break;
        out[i] = static_cast<uint8_t>(v);
        p = end;
    }
}

// Without the callback there is no pause and the caller goes on. A nonzero status from it is
// handed up like failed input and ends the editor.
int Wait(const char* text) {
    if (!gpNvm || !gpNvm->disp_wait) return kOk;
    return gpNvm->disp_wait(0, "%s", text);
}

const char* OnOff(bool on) { return on ? "Enabled" : "Disabled"; }

// With a value its low bit decides, so "1=1" sets the bit and "1=0" clears it; a bare "1" flips
// it. The other bits of the byte are kept, as several settings share it.
void ToggleOrSet(uint8_t& byte, uint8_t bit, const Option& o) {
    const bool on = o.hasValue ? (Value(o) & 1) != 0 : !(byte & bit);
    byte = static_cast<uint8_t>(on ? byte | bit : byte & ~bit);
}

}  // namespace

// The low three bits of the byte pick the speed name; 5 to 7 have none and print nothing for it.
// Bit 0x20 means half duplex, 0x40 no pause and 0x80 forced mode. For example 0x82 prints "Speed
// 100 full Forced, Pause Capable".
void prAsfSpeed(uint8_t speed) {
    static const char* const kSpeeds[] = {"Speed 10/100", "Speed 10", "Speed 100", "Speed 1000", "All Speed"};
    if ((speed & 7) < 5) Out(kOutPlain, "%s", kSpeeds[speed & 7]);
    Out(kOutPlain, " %s", speed & 0x20 ? "half" : "full");
    Out(kOutPlain, " %s", speed & 0x80 ? "Forced" : "Auto");
    Out(kOutPlain, ", %sPause Capable\n", speed & 0x40 ? "not " : "");
}

// Edits a copy of the current byte and stores it through `out` when the user picks 0. If input
// fails, the status is returned and the table's byte is untouched.
int getAsfSpeed(uint8_t* out, uint8_t current) {
    uint8_t speed = current;
    for (;;) {
        Out(kOutPlain, "\r\nCurrent setting: ");
        prAsfSpeed(speed);
        Out(kOutPlain, "\r\n0. Return to previous menu\r\n1. Speed 10/100 (default)\r\n2. Speed ALL\r\n"
                       "3. Speed 10\r\n4. Speed 100\r\n5. Speed 1000\r\n6. Duplex\r\n7. Auto Mode\r\n"
                       "8. Pause Capability\r\n");
        char key = 0;
        if (const int rc = YesNo(&key, 0, "\r\nEnter your choice: ")) return rc;
        // The menu's order differs from the stored codes: keys 1 to 5 stand for codes 0, 4, 1, 2
        // and 3. Key 2, "Speed ALL", therefore stores 4, the index of "All Speed" in prAsfSpeed.
        static const uint8_t kSpeedBits[] = {0, 4, 1, 2, 3};
        if (key == '0') {
            *out = speed;
            return kOk;
        } else if (key >= '1' && key <= '5') {
            // Replaces the three speed bits and keeps duplex, pause and forced mode: key 5 turns
            // 0xA0 into 0xA3.
            speed = static_cast<uint8_t>((speed & ~7) | kSpeedBits[key - '1']);
        } else if (key == '6') {
            speed ^= 0x20;
        } else if (key == '8') {
            speed ^= 0x40;
        } else if (key == '7') {
            speed ^= 0x80;
            // Forced mode needs one definite speed, and codes 0 (10/100) and 4 (all) name several.
            // Switching to forced with either of them stores 0x82, forced 100 full duplex, which
            // also resets the duplex and pause bits: 0x20 becomes 0xA0 and then 0x82.
            if ((speed & 0x80) && ((speed & 7) == 0 || (speed & 7) == 4)) speed = 0x82;
        } else {
            Dbg("Invalid input\r\n");
        }
    }
}

namespace {

// Prints straight from the table bytes, so the offsets here must match those ApplyMiscChoice
// writes. The numbers at the left of the rows are the option numbers it switches on.
void ShowMiscMenu(const uint8_t* t, unsigned version) {
    const uint8_t cfg = t[kConfigData];
    auto ip = [&](int n, const char* label, unsigned at) {
        Out(kOutPlain, "%d.  %s: %d.%d.%d.%d\r\n", n, label, t[at], t[at + 1], t[at + 2], t[at + 3]);
    };
    Out(kOutPlain, "\r\n0.  Return to previous menu\r\n");
    Out(kOutPlain, "1.  Receive RMCP Packets......: %s\r\n", OnOff(cfg & 0x04));
    Out(kOutPlain, "2.  Transmit PET Packets......: %s\r\n", OnOff(cfg & 0x08));
    Out(kOutPlain, "3.  Transmit PET Heartbeats...: %s\r\n", OnOff(cfg & 0x02));
    Out(kOutPlain, "4.  PET Heartbeat Interval....: %u seconds\r\n", Be16(t + kHeartBeat));
    Out(kOutPlain, "5.  PET Retransmit Interval...: %u seconds\r\n", t[kReTransmit]);
    ip(6, "NIC (client) IP Address...", 216);
    ip(7, "Management Console Address", 220);
    ip(8, "Gateway IP Address........", 224);
    ip(9, "Subnet Mask...............", 228);
    Out(kOutPlain, "10. Link Speed................: ");
    prAsfSpeed(t[213]);
    Out(kOutPlain, "11. UuidGuid..................: ");
    for (unsigned i = 0; i < 16; ++i) Out(kOutPlain, "%02x ", t[192 + i]);
    Out(kOutPlain, "\r\n");
    Out(kOutPlain, "12. SMBus Legacy Poll Interval: %u seconds\r\n", t[kLegacyPoll]);
    Out(kOutPlain, "13. Delay First Legacy poll...: %u seconds\r\n", t[212]);
    Out(kOutPlain, "14. NIC SMBus Addr (Pri Port).: 0x%02X\r\n", t[kSmbusAddr]);
    Out(kOutPlain, "15. WoL on ASF traffic........: %s\r\n", OnOff(cfg & 0x10));
    // Tables below version 5 have no community name, so the row is left blank for them and
    // ApplyMiscChoice refuses option 16.
    Out(kOutPlain, "16. SNMP Community Name.......: %s\r\n",
        version >= 5 ? reinterpret_cast<const char*>(t + kCommunity) : "");
}

// One answer of the settings menu applied to the table (and the manufacturing block for the
// SMBus address). `applied` stays false for an answer refused or without effect.
int ApplyMiscChoice(const Option& o, uint8_t* t, uint8_t* mfg, int dualPort, bool& applied) {
    applied = false;
    uint8_t& cfg = t[kConfigData];
    const unsigned version = t[kVersion];
    // A bare option number counts as the value 0: "4" alone sets the heartbeat interval to 0, "12"
    // and "13" alone clear their fields, and "5" alone is refused because its range starts at 1.
    const unsigned long v = o.hasValue ? Value(o) : 0;
    switch (o.number) {
    case 1: ToggleOrSet(cfg, 0x04, o); break;
    case 2: ToggleOrSet(cfg, 0x08, o); break;
    case 3: ToggleOrSet(cfg, 0x02, o); break;
    case 15: ToggleOrSet(cfg, 0x10, o); break;
    case 4:
        if (v > 600) {
            Out(kOutPlain, "\r\nIllegal range!\r\n");
            return kOk;
        }
        // The interval is stored high byte first, as Be16 reads it back: 600 is 0x0258 and is
        // stored as 02 58.
        t[kHeartBeat] = static_cast<uint8_t>(v >> 8), t[kHeartBeat + 1] = static_cast<uint8_t>(v);
        break;
    case 5:
        if (v < 1 || v > 29) {
            Out(kOutPlain, "\r\nIllegal range!\r\n");
            return kOk;
        }
        t[kReTransmit] = static_cast<uint8_t>(v);
        break;
    case 6: case 7: case 8: case 9: {
        if (!o.hasValue) return kOk;
        int b[4];
        // The four addresses lie one after another from byte 216, so option 7 writes at 216 + 4 *
        // 1 = 220. Just the parts sscanf could read are stored: "7=10.1" changes bytes 220 and 221
        // and keeps 222 and 223.
        const int n = std::sscanf(o.value.c_str(), "%d.%d.%d.%d", &b[0], &b[1], &b[2], &b[3]);
        for (int i = 0; i < n; ++i) t[216 + 4 * (o.number - 6) + i] = static_cast<uint8_t>(b[i]);
        break;
    }
    case 10:
        // A value given on the line is stored as the raw speed byte; without one the speed menu
        // edits the byte in place.
        if (o.hasValue) t[213] = static_cast<uint8_t>(v);
        else if (const int rc = getAsfSpeed(&t[213], t[213])) return rc;
        break;
    case 11:
        if (!o.hasValue) return kOk;
        HexBytes(o.value, t + 192, 16);
        break;
    case 12: t[kLegacyPoll] = static_cast<uint8_t>(v); break;
    case 13: t[212] = static_cast<uint8_t>(v); break;
    case 14: {
        // Read as hexadecimal with or without a prefix, unlike the other numbers in this menu, so
        // "14=64" means 0x64. Without a value the address becomes 0.
        const unsigned addr = o.hasValue ? static_cast<unsigned>(std::strtoul(o.value.c_str(), nullptr, 16)) & 0xFF : 0;
        // An odd address is refused, as the low bit of the byte is not part of an SMBus device
        // address. The status of the pause is returned with `applied` still false, so a refusal
        // alone does not mark the table as changed.
        if (addr & 1) return Wait("Invalid SMBUS address. Hit any key to continue.");
        t[kSmbusAddr] = static_cast<uint8_t>(addr);
        // The manufacturing block carries the same address and must follow the table. Its buffer
        // starts at NVRAM offset kMfgOffset, hence the subtraction. SaveTableToNvram later writes
        // this buffer back with a new checksum, so nothing reaches the NIC yet.
        mfg[0xAB - kMfgOffset] = static_cast<uint8_t>(addr);
        if (!dualPort) mfg[0xAA - kMfgOffset] = 0;
        break;
    }
    case 16: {
        if (version < 5) {
            Dbg("Invalid input!\r\n");
            return kOk;
        }
        // The name ends at the first blank; without one, find_first_of gives npos and substr takes
        // the whole text. An empty result falls back to the default name below.
        std::string name = o.value.substr(0, o.value.find_first_of(" \t"));
        if (name.size() > 19) {
            Out(kOutReport, "Community Name too long, max=20\r\n");
            return kOk;
        }
        if (name.empty()) name = DefaultCommunity();
        char* community = reinterpret_cast<char*>(t + kCommunity);
        // Clearing the whole field first leaves no tail of a longer earlier name behind the new
        // one.
        std::memset(community, 0, kCommunityBytes);
        std::memcpy(community, name.data(), name.size());
        break;
    }
    default: return kOk;
    }
    applied = true;
    return kOk;
}

}  // namespace

int cfg_asfmisc(int* changed, uint8_t* t, uint8_t* mfg, int dualPort) {
    *changed = 0;
    // Read once, since none of the choices in this menu alters the version byte.
    const unsigned version = t[kVersion];
    for (;;) {
        // A version 5 or 6 table without a community name gets the default one.
        char* community = reinterpret_cast<char*>(t + kCommunity);
        if (version >= 5 && community[0] == 0) {
            std::strcpy(community, DefaultCommunity());
            *changed = 1;
        }
        ShowMiscMenu(t, version);
        Option o;
        if (const int rc = Ask("\r\nEnter your choice (option=hexnum) -> ", o)) return rc;
        if (o.number == 0) return kOk;
        bool applied = false;
        // Refused answers come back as kOk and the menu is shown again. A nonzero status comes
        // from failed input or a failed pause and makes CmdAsfCfg leave without saving.
        if (const int rc = ApplyMiscChoice(o, t, mfg, dualPort, applied)) return rc;
        if (applied) *changed = 1;
    }
}

namespace {

// A sub-menu of numbered byte fields: each option stores the value's low byte (or the parsed
// bytes) in its field. Used by the entry editors and the small records.
int cfg_asfinfo(int* changed, uint8_t* info) {
    *changed = 0;
    for (;;) {
        Out(kOutPlain, "\r\n0. Return to previous menu\r\n");
        Out(kOutPlain, "1. MinWatchdogResetValue: %d\r\n", info[0]);
        Out(kOutPlain, "2. MinPollingInterval...: %d\r\n", info[1]);
        Out(kOutPlain, "3. SystemID.............: 0x%04x (%d)\r\n", Be16(info + 2), Be16(info + 2));
        Out(kOutPlain, "4. IANAManufacturerID...: 0x%02x%02x%02x%02x\r\n", info[4], info[5], info[6], info[7]);
        Option o;
        if (const int rc = Ask("\r\nEnter your choice (option=hexnum) -> ", o)) return rc;
        if (o.number == 0) return kOk;
        // A number without '=' is no edit here, so the menu is just shown again and no field is
        // cleared by accident.
        if (!o.hasValue || o.number < 1 || o.number > 4) continue;
        const unsigned long v = Value(o);
        // Options 1 and 2 are the single bytes 0 and 1. The two wider fields are stored high byte
        // first, to match the display: "3=0x1234" puts 0x12 in info[2] and 0x34 in info[3].
        if (o.number <= 2) info[o.number - 1] = static_cast<uint8_t>(v);
        else if (o.number == 3) info[2] = static_cast<uint8_t>(v >> 8), info[3] = static_cast<uint8_t>(v);
        else PutBe32(info + 4, static_cast<uint32_t>(v));
        *changed = 1;
    }
}

// Shared editor for one array entry, in which option n is byte n - 1 and takes the value's low
// eight bits. It sets *changed but does not clear it, so the caller has to start it at 0, as
// ListRecord does.
int EditEntry(int* changed, uint8_t* entry, const char* title, int number, const char* const* labels,
              unsigned count, const char* (*nameOf)(unsigned)) {
    for (;;) {
        Out(kOutPlain, title, number);
        Out(kOutPlain, "\r\n 0. Return to previous menu\r\n");
        for (unsigned k = 0; k < count; ++k) {
            // Labels are format strings, and the arguments must fit them. With a name function the
            // first row's second argument is a string and its label needs %s; the other rows pass
            // the byte twice, for %x and %d.
            if (k == 0 && nameOf) Out(kOutPlain, labels[k], entry[k], nameOf(entry[k]));
            else Out(kOutPlain, labels[k], entry[k], entry[k]);
        }
        Option o;
        if (const int rc = Ask("\r\nEnter your choice -> ", o)) return rc;
        if (o.number == 0) return kOk;
        if (!o.hasValue || o.number < 1 || o.number > static_cast<int>(count)) continue;
        entry[o.number - 1] = static_cast<uint8_t>(Value(o));
        *changed = 1;
    }
}

// The rows follow the byte order of the 12-byte entry, and the number printed in a row must be its
// index plus 1, because EditEntry derives the byte from the number typed.
const char* const kAlertLabels[] = {
    " 1. DeviceAddress..: 0x%02x (%d)\r\n", " 2. Command........: 0x%02x (%d)\r\n",
    " 3. DataMask.......: 0x%02x (%d)\r\n", " 4. CompareValue...: 0x%02x (%d)\r\n",
    " 5. EventSensorType: 0x%02x (%d)\r\n", " 6. EventType......: 0x%02x (%d)\r\n",
    " 7. EventOffset....: 0x%02x (%d)\r\n", " 8. EventSourceType: 0x%02x (%d)\r\n",
    " 9. EventSeverity..: 0x%02x (%d)\r\n", "10. SensorNumber...: 0x%02x (%d)\r\n",
    "11. Entity.........: 0x%02x (%d)\r\n", "12. EntityInstance.: 0x%02x (%d)\r\n"};
const char* const kControlLabels[] = {" 1. Function.....: 0x%02x (%s)\r\n", " 2. DeviceAddress: 0x%02x (%d)\r\n",
                                      " 3. Command......: 0x%02x (%d)\r\n", " 4. DataValue....: 0x%02x (%d)\r\n"};

// The function byte comes from the table and can hold values beyond the four known codes, so the
// range is tested before indexing.
const char* FunctionName(unsigned f) {
    static const char* const kNames[] = {"Reset", "PowerDown", "PowerUp", "PowerReset"};
    return f < 4 ? kNames[f] : "??????????";
}

int cfg_editAlertData(int* changed, uint8_t* entry, int n) {
    return EditEntry(changed, entry, "\r\nASF Alert Data Element Entry %d\r\n", n, kAlertLabels, 12, nullptr);
}
int cfg_editControlData(int* changed, uint8_t* entry, int n) {
    return EditEntry(changed, entry, "\r\nASF Remote Control Data Element Entry %d\r\n", n, kControlLabels, 4,
                     FunctionName);
}

// The alert (count limit 8, 12-byte entries) and remote-control (8, 4-byte entries) records.
struct ListMenu {
    // Offsets count from the start of the record passed in. CmdAsfCfg passes table byte 16 for
    // alerts, so the count is byte 18 and the eight 12-byte entries fill 20 to 115. Controls start
    // at 116 with their count, and eight 4-byte entries fill 120 to 151. In both cases the next
    // record follows at once, so the limit of 8 cannot be raised without moving it.
    unsigned countAt, entriesAt, entryBytes;
    const char* countLine;
    const char* editLine;
    const char* noEntries;
    int (*edit)(int*, uint8_t*, int);
    void (*show)(const uint8_t* record, unsigned count);
};

void ShowAlerts(const uint8_t* r, unsigned count) {
    Out(kOutPlain, "    # Addr Cmmd Mask CmpV EvSnsTp EvTp EvOfst EvSrcTp EvSev Sns# Ety EInst\r\n");
    Out(kOutPlain, "   -- ---- ---- ---- ---- ------- ---- ------ ------- ----- ---- --- -----\r\n");
    for (unsigned i = 0; i < count; ++i) {
        // The start and stride repeat kAlertMenu's entriesAt and entryBytes (4 and 12) and must
        // change together with them.
        const uint8_t* e = r + 4 + 12 * i;
        Out(kOutPlain, "  %2d.  %02X   %02X   %02X    %02X    %02X    %02X     %02X    %02X      %02X   %02X   %02X   %02X\r\n",
            i, e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7], e[8], e[9], e[10], e[11]);
    }
}
void ShowControls(const uint8_t* r, unsigned count) {
    Out(kOutPlain, "\r\n   Entry  Function         DevAddr Command DataValue\r\n");
    Out(kOutPlain, "   -----  ---------------  ------- ------- ---------\r\n");
    for (unsigned i = 0; i < count; ++i) {
        // Same start and stride as in kControlMenu, 4 and 4.
        const uint8_t* e = r + 4 + 4 * i;
        Out(kOutPlain, "    %2d.   %02X (%-10s)    %02X      %02X       %02X\r\n", i, e[0], FunctionName(e[0]), e[1], e[2],
            e[3]);
    }
}

const ListMenu kAlertMenu{2, 4, 12, "1. Number of Alert: %d\r\n", "2. Edit each Alert\r\n",
                          "Please enter the number of alert first\r\n", cfg_editAlertData, ShowAlerts};
const ListMenu kControlMenu{0, 4, 4, "1. Number of Control: %d\r\n",
                            "2. Edit Each Control (e.g. '2=n', where 'n' is the entry number)\r\n",
                            "Please configure the total number of controls first\r\n", cfg_editControlData,
                            ShowControls};

// Runs both array menus from their ListMenu description: option 1 sets the number of entries,
// option 2 opens one entry by its zero-based index. Lowering the count does not clear the entries
// beyond it, so raising it again brings their old bytes back.
int ListRecord(int* changed, uint8_t* r, const ListMenu& m) {
    *changed = 0;
    for (;;) {
        const unsigned count = std::min<unsigned>(r[m.countAt], 8);  // a stored count above 8 shows 8
        Out(kOutPlain, "\r\n0. Return to previous menu\r\n");
        Out(kOutPlain, m.countLine, r[m.countAt]);
        Out(kOutPlain, "%s", m.editLine);
        if (count) m.show(r, count);
        Option o;
        if (const int rc = Ask("\r\nEnter your choice -> ", o)) return rc;
        if (o.number == 0) return kOk;
        if (!o.hasValue) continue;
        const unsigned long v = Value(o);
        if (o.number == 1) {
            if (v > 8) {
                Out(kOutPlain, "The max number is %d\r\n", 8);
                continue;
            }
            r[m.countAt] = static_cast<uint8_t>(v);
            *changed = 1;
        } else if (o.number == 2) {
            if (r[m.countAt] == 0) {
                Out(kOutPlain, "%s", m.noEntries);
            } else if (v >= count || v > 7) {
                Out(kOutPlain, "Current max is %d. The valid value is 0..%d\r\n", count, count - 1);
            } else {
                // The entry editor gets its own flag, which is merged into *changed before the
                // status is looked at. An edit made before input failed is thus still reported,
                // and earlier changes to the list are not lost.
                int entryChanged = 0;
                const int rc = m.edit(&entryChanged, r + m.entriesAt + m.entryBytes * v, static_cast<int>(v));
                *changed |= entryChanged;
                if (rc) return rc;
            }
        }
    }
}

int cfg_asfalert(int* changed, uint8_t* r) { return ListRecord(changed, r, kAlertMenu); }
int cfg_asfrctl(int* changed, uint8_t* r) { return ListRecord(changed, r, kControlMenu); }

// Editor of the record at table byte 152 in version 4 and 5 tables. Version 6 keeps a different
// record there, which cfg_asfcaps edits.
int cfg_asfrmcp(int* changed, uint8_t* r) {
    *changed = 0;
    for (;;) {
        Out(kOutPlain, "\r\n0. Return to previous menu\r\n");
        Out(kOutPlain, "1. RemoteControlCapabilities..: %02x %02x %02x %02x %02x %02x %02x\r\n", r[0], r[1], r[2],
            r[3], r[4], r[5], r[6]);
        Out(kOutPlain, "2. RMCPCompletionCode.........: 0x%02x (%d)\r\n", r[7], r[7]);
        Out(kOutPlain, "3. RMCPIANA...................: %02x %02x %02x %02x\r\n", r[8], r[9], r[10], r[11]);
        Out(kOutPlain, "4. RMCPSpecialCommand.........: 0x%02x (%d)\r\n", r[12], r[12]);
        Out(kOutPlain, "5. RMCPSpecialCommandParameter: %02x %02x\r\n", r[13], r[14]);
        Out(kOutPlain, "6. RMCPBootOptions............: %02x %02x\r\n", r[15], r[16]);
        Out(kOutPlain, "7. RMCPOEMParameters..........: %02x %02x\r\n", r[17], r[18]);
        Option o;
        if (const int rc = Ask("\r\nEnter your choice (option=hexnum [hexnum...]) -> ", o)) return rc;
        if (o.number == 0) return kOk;
        if (!o.hasValue) continue;
        // Offset and length of the field behind each option. Together they cover bytes 0 to 18
        // without a gap, so with the record at 152 the last byte is 170, below the SMBus address
        // record at 172.
        static const struct {
            unsigned at, count;
        } kFields[] = {{0, 7}, {7, 1}, {8, 4}, {12, 1}, {13, 2}, {15, 2}, {17, 2}};
        if (o.number < 1 || o.number > 7) continue;
        // Even the single-byte fields are read as hexadecimal here: "2=10" stores 0x10 and shows
        // as 16. Naming fewer bytes than the field holds leaves the rest of it alone.
        HexBytes(o.value, r + kFields[o.number - 1].at, kFields[o.number - 1].count);
        *changed = 1;
    }
}

// Version 6 counterpart of cfg_asfrmcp for the same table offset. Bytes 0 to 3 hold the firmware
// capabilities, 4 and 5 the special commands and 6 the system capabilities.
int cfg_asfcaps(int* changed, uint8_t* r) {
    *changed = 0;
    for (;;) {
        uint8_t& sys = r[6];  // table byte 158
        Out(kOutPlain, "\r\n0. Return to previous menu\r\n");
        Out(kOutPlain, "1. System Capabilities..: %02x\r\n", sys);
        if (sys) {
            std::string names;
            static const struct {
                uint8_t secure, plain;
                const char* secureName;
                const char* plainName;
            } kBits[] = {{0x08, 0x80, "SecureReset ", "Reset "}, {0x04, 0x40, "SecurePowerUp ", "PowerUp "},
                         {0x02, 0x20, "SecurePowerDown ", "PowerDown "}, {0x01, 0x10, "SecurePowerReset ", "PowerReset"}};
            // The secure form of an action takes the place of the plain one. With 0x88, bit 0x08
            // adds "SecureReset " and clears 0x80, so the second pass does not list "Reset " as
            // well. The secure pass therefore has to run first.
            for (const auto& b : kBits)
                if (sys & b.secure) names += b.secureName, sys = static_cast<uint8_t>(sys & ~b.plain);
            for (const auto& b : kBits)
                if (sys & b.plain) names += b.plainName;
            Out(kOutPlain, "   %s\r\n", names.empty() ? "none" : names.c_str());
        }
        Out(kOutPlain, "2. Special Commands.....: %02x %02x\r\n", r[4], r[5]);
        Out(kOutPlain, "3. Firmware Capabilities: %02x %02x %02x %02x\r\n", r[0], r[1], r[2], r[3]);
        Option o;
        if (const int rc = Ask("\r\nEnter your choice (option=hexnum [hexnum...]) -> ", o)) return rc;
        if (o.number == 0) return kOk;
        if (!o.hasValue) continue;
        // Options 2 and 3 go through HexBytes, so this one is read in base 16 too: "1=f0" and
        // "1=0xf0" mean the same.
        if (o.number == 1) sys = static_cast<uint8_t>(Value(o, 16));
        else if (o.number == 2) HexBytes(o.value, r + 4, 2);
        else if (o.number == 3) HexBytes(o.value, r, 4);
        else continue;
        *changed = 1;
    }
}

// Edits the 16-byte record at table byte 172: one SEEPROM address, one device count and 14 address
// slots.
int cfg_asfaddr(int* changed, uint8_t* r) {
    *changed = 0;
    for (;;) {
        Out(kOutPlain, "\r\n0. Return to previous menu\r\n");
        Out(kOutPlain, "1. SEEPROMAddress.....: 0x%02x (%d)\r\n", r[0], r[0]);
        Out(kOutPlain, "2. NumberOfDevices....: %d\r\n", r[1]);
        Out(kOutPlain, "3. FixedSMBusAddresses:");
        // The stored count may exceed the 14 slots, so the listing is capped to stay inside the
        // record.
        for (unsigned i = 0; i < std::min<unsigned>(r[1], 14); ++i) Out(kOutPlain, "%02x ", r[2 + i]);
        Out(kOutPlain, "\r\n");
        Option o;
        if (const int rc = Ask("\r\nEnter your choice (option=hexnum [hexnum...]) -> ", o)) return rc;
        if (o.number == 0) return kOk;
        if (!o.hasValue) continue;
        if (o.number == 1) {
            r[0] = static_cast<uint8_t>(Value(o, 16));
        } else if (o.number == 2) {
            // The count is read as decimal, while the two address options take hexadecimal: "2=10"
            // means ten devices.
            const unsigned long n = Value(o, 10);
            if (n > 14) {
                Out(kOutPlain, "The max number for fixed SMBus address devices is %d\r\n", 14);
                continue;
            }
            r[1] = static_cast<uint8_t>(n);
        } else if (o.number == 3) {
            // Offers all 14 slots whatever the count says. The count is not adjusted, so addresses
            // beyond it are stored but not listed until option 2 raises it.
            HexBytes(o.value, r + 2, 14);
        } else {
            continue;
        }
        *changed = 1;
    }
}

// Gives the printable start of a key for display and stops at the first byte outside 32 to 127, so
// a binary key may show as empty text while KeyHex still shows it in full. Both trust `length`,
// which is why cfg_asf20 limits the stored lengths before showing them.
std::string KeyText(const uint8_t* key, unsigned length) {
    std::string s;
    for (unsigned i = 0; i < length && key[i] >= 32 && key[i] <= 127; ++i) s += static_cast<char>(key[i]);
    return s;
}
std::string KeyHex(const uint8_t* key, unsigned length) {
    std::string s;
    char b[4];
    for (unsigned i = 0; i < length; ++i) std::snprintf(b, sizeof b, "%02x", key[i]), s += b;
    return s;
}
// Names the four right bits: 3, for example, has bits 2 and 1 set and gives "Reset PowerUp ". Zero
// gives "none".
std::string Rights(uint32_t r) {
    std::string s;
    if (r & 2) s += "Reset ";
    if (r & 1) s += "PowerUp ";
    if (r & 8) s += "PowerDown";
    if (r & 4) s += "PowerReset";
    return s.empty() ? "none" : s;
}

namespace {

// Key length words and their 20 bytes: generation, operator and administrator keys.
constexpr unsigned kAsf20Keys[] = {464, 488, 512};

void ShowAsf20Menu(const uint8_t* t) {
    const uint8_t bits = t[191];
    Out(kOutPlain, "\r\n0.  Return to previous menu\r\n");
    Out(kOutPlain, "1.  Secure RMCP.....................: %s\r\n", bits & 0x40 ? "Enabled" : "Disabled");
    // This bit has the opposite sense to the one above: set means that ASF 1.0 compatibility is
    // off.
    Out(kOutPlain, "2.  ASF 1.0 Compatibility...........: %s\r\n", bits & 0x80 ? "Disabled" : "Enabled");
    static const char* const kNames[] = {"Generation Key..................", "Operator Auth Key...............",
                                         "Administrator Auth Key.........."};
    // Each key takes two rows, its text and its hexadecimal form: key 0 has rows 3 and 4, key 1
    // rows 5 and 6, key 2 rows 7 and 8. The cases in cfg_asf20 undo this arithmetic.
    for (unsigned k = 0; k < 3; ++k) {
        const uint8_t* key = t + kAsf20Keys[k] + 4;
        const unsigned length = Be32(t + kAsf20Keys[k]);
        Out(kOutPlain, "%u.  %s: \"%s\"\r\n", 3 + 2 * k, kNames[k], KeyText(key, length).c_str());
        Out(kOutPlain, "%u.                               hex: %s\r\n", 4 + 2 * k, KeyHex(key, length).c_str());
    }
    Out(kOutPlain, "9.  Operator Rights.................: 0x%x (%s)\r\n", Be32(t + 536), Rights(Be32(t + 536)).c_str());
    Out(kOutPlain, "10. Administrator Rights............: 0x%x (%s)\r\n", Be32(t + 540),
        Rights(Be32(t + 540)).c_str());
    Out(kOutPlain, "11. Session Inactivity Timeout......: %u (seconds)\r\n", Be32(t + kSessionTimeout));
}

}  // namespace

int cfg_asf20(int* changed, uint8_t* t) {
    *changed = 0;
    bool repaired = false;
    // A key has 20 bytes after its length word, and the three groups of 24 bytes run from 464 to
    // 535, right up to the rights at 536. A larger stored length would make the display read into
    // the neighbouring fields, so it is cut to 20 before the menu is first shown.
    for (unsigned at : kAsf20Keys)
        if (Be32(t + at) > 20) PutBe32(t + at, 20), repaired = true;
    if (repaired) {
        Out(kOutPlain, "\r\n!!! Key size(s) repaired (corrupted configuration table?) !!!\r\n");
        *changed = 1;
    }
    for (;;) {
        uint8_t& bits = t[191];
        ShowAsf20Menu(t);
        Option o;
        if (const int rc = Ask("\r\nEnter your choice (option=hexnum) -> ", o)) return rc;
        // As in the settings menu a bare option counts as 0, so "1" alone turns secure RMCP off.
        // The key options test for a value themselves, so a bare number does not erase a key.
        const unsigned long v = o.hasValue ? Value(o) : 0;
        switch (o.number) {
        case 0: return kOk;
        case 1: bits = static_cast<uint8_t>(v ? bits | 0x40 : bits & ~0x40); break;
        // Inverted on purpose of the stored bit: 0 sets 0x80, which disables compatibility, and a
        // nonzero value clears it.
        case 2: bits = static_cast<uint8_t>(v == 0 ? bits | 0x80 : bits & ~0x80); break;
        case 3: case 5: case 7: {
            if (!o.hasValue) continue;
            const std::string text = o.value.substr(0, 20);
            // Options 3, 5 and 7 map to keys 0, 1 and 2. The length word is written first, then
            // the 20 bytes are cleared so that a shorter key leaves nothing of the old one behind
            // it.
            uint8_t* at = t + kAsf20Keys[(o.number - 3) / 2];
            PutBe32(at, static_cast<uint32_t>(text.size()));
            std::memset(at + 4, 0, 20);
            std::memcpy(at + 4, text.data(), text.size());
            break;
        }
        case 4: case 6: case 8: {
            if (!o.hasValue) continue;
            // Two digits make one byte, so 40 digits fill the 20-byte key. "6=0a0b0c" selects key
            // 1 at 488, stores the length 3 there and puts 0a 0b 0c at 492 to 494.
            const std::string text = o.value.substr(0, 40);
            uint8_t* at = t + kAsf20Keys[(o.number - 4) / 2];
            PutBe32(at, static_cast<uint32_t>(text.size() / 2));
            std::memset(at + 4, 0, 20);
            for (size_t i = 0; i < text.size(); i += 2)
                at[4 + i / 2] = static_cast<uint8_t>(std::strtoul(text.substr(i, 2).c_str(), nullptr, 16));
            break;
        }
        // Just the four bits that Rights can name are kept.
        case 9: PutBe32(t + 536, static_cast<uint32_t>(v & 0xF)); break;
        case 10: PutBe32(t + 540, static_cast<uint32_t>(v & 0xF)); break;
        case 11: PutBe32(t + kSessionTimeout, static_cast<uint32_t>(v)); break;
        // This `continue` goes to the next round of the menu loop, past the line that marks the
        // table as changed.
        default: Dbg("Invalid input\r\n"); continue;
        }
        *changed = 1;
    }
}

constexpr unsigned kSmbEntries = 50;

// The list has no stored count. It ends at the first entry whose address byte is 0 or after 50
// entries, so a zero address in the middle would hide the entries behind it.
unsigned SmbCount(const uint8_t* list) {
    unsigned n = 0;
    while (n < kSmbEntries && list[4 * n] != 0) ++n;
    return n;
}

}  // namespace

int showSmbInitData(const uint8_t* list) {
    Out(kOutPlain, "Seq Adr Idx And Or\r\n--- --- --- --- ---\r\n");
    const unsigned n = SmbCount(list);
    for (unsigned i = 0; i < n; ++i) {
        // Pauses before rows 15, 30 and 45, so that a full list of 50 comes in screens of 15 rows.
        if (i == 15 || i == 30 || i == 45)
            if (const int rc = Wait("Press any key to continue...")) return rc;
        const uint8_t* e = list + 4 * i;
        Out(kOutPlain, "%2d.  %02X  %02X  %02X  %02X\r\n", i, e[0], e[1], e[2], e[3]);
    }
    if (!n) Out(kOutPlain, "** No entry defined **\r\n");
    return kOk;
}

int cfg_smbInitData(int* changed, uint8_t* list) {
    *changed = 0;
    for (;;) {
        if (const int rc = showSmbInitData(list)) return rc;
        Out(kOutPlain, "\r\nr)eturn, a)dd (a=xx xx xx xx), i)nsert (i=dd xx xx xx xx), d)elete (d=dd)\r\n -> ");
        std::string line;
        if (const int rc = ReadLine(line)) return rc;
        const size_t eq = line.find('=');
        const char c = line.empty() ? 0 : line[0];
        // Has to come before the test for '=', since returning is the one command that takes no
        // parameter.
        if (c == 'r') return kOk;
        if (eq == std::string::npos) {
            Dbg("parameter is requred or invalid format\r\n");
            continue;
        }
        const char* value = line.c_str() + eq + 1;
        const unsigned n = SmbCount(list);
        // The bytes start at 0, so the ones left out are stored as 0: "a=a0 1" appends A0 01 00
        // 00.
        unsigned seq = 0, b[4] = {};
        if (c == 'a' || c == 'i') {
            const bool insert = c == 'i';
            const int got = insert ? std::sscanf(value, "%u %02x %2x %02x %02x", &seq, &b[0], &b[1], &b[2], &b[3])
                                   : std::sscanf(value, "%02x %2x %02x %02x", &b[0], &b[1], &b[2], &b[3]);
            if (got <= 0) continue;
            // A zero address marks the end of the list for SmbCount and cannot be stored as an
            // entry. This also stops an insert that gives a position but no bytes.
            if (b[0] == 0) {
                Out(kOutError, "Invalid smbus address\r\n");
                continue;
            }
            // Insertion goes in front of an existing entry, so the position must be below the
            // current count; adding at the end is the job of 'a'.
            if (insert && (seq > kSmbEntries - 1 || seq >= n)) {
                Out(kOutError, "Invalid sequence\r\n");
                continue;
            }
            if (n == kSmbEntries) {
                Out(kOutError, "No more room to insert data\r\n");
                continue;
            }
            const unsigned at = insert ? seq : n;
            // Opens a gap by moving the entries from `at` one place up. With 3 entries and an
            // insert at 1, entries 1 and 2 (8 bytes) move to 2 and 3. An append moves nothing. The
            // test for a full list above keeps the last entry within the 50 places.
            std::memmove(list + 4 * (at + 1), list + 4 * at, 4 * (n - at));
            for (unsigned k = 0; k < 4; ++k) list[4 * at + k] = static_cast<uint8_t>(b[k]);
            *changed = 1;
        } else if (c == 'd') {
            if (std::sscanf(value, "%u", &seq) != 1) continue;
            if (seq >= n) {
                Out(kOutError, "Invalid sequence\r\n");
                continue;
            }
            // Closes the gap and then clears the place that was last, which puts the end mark
            // back. Deleting entry 0 of 3 moves 8 bytes down and zeroes place 2; without that the
            // last entry would appear twice.
            std::memmove(list + 4 * seq, list + 4 * (seq + 1), 4 * (n - seq - 1));
            std::memset(list + 4 * (n - 1), 0, 4);
            *changed = 1;
        } else {
            Dbg("Invalid input\r\n");
        }
    }
}

namespace {

// Common end of the failed reads during start-up: the user gets a short message, the debug log the
// library's code, and the caller a status of the engine's own.
int StartFailed(uint32_t rc) {
    Out(kOutError, "Failed to read NVRAM!\r\n");
    Dbg("CmdAsfCfg() HxapiReadFirmware() failed %lu\r\n", static_cast<unsigned long>(rc));
    return kNvramReadFailed;
}

unsigned TableSize(const uint8_t* t) { return static_cast<unsigned>(asf_table_size(t)); }

// The file of "Save to file": the byte count (4 bytes, little-endian) and the table, 0600,
// replaced atomically and never through a link at its path.
bool SaveToFile(const std::string& path, const uint8_t* t, unsigned size) {
    // The temporary file lies beside its target, because rename cannot replace a file across file
    // systems.
    const std::string temp = path + ".tmp-XXXXXX";
    // mkstemp writes the chosen name into its argument, so it needs a writable, zero-terminated
    // copy.
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back(0);
    const int fd = mkstemp(name.data());
    if (fd < 0) return false;
    uint8_t count[4];
    PutLe32(count, size);
    // The data is flushed before the rename, so the target name does not come to point at contents
    // that are still unwritten. A short write counts as a failure as well.
    bool ok = fchmod(fd, 0600) == 0 && write(fd, count, 4) == 4 &&
              write(fd, t, size) == static_cast<ssize_t>(size) && fsync(fd) == 0;
    // close stands first in the expression so that the descriptor is released even when a write
    // has failed, and its own failure still counts.
    ok = close(fd) == 0 && ok;
    ok = ok && rename(name.data(), path.c_str()) == 0;
    if (!ok) unlink(name.data());
    return ok;
}

// Where the stored table is and which version a new one takes. Without any ASF image the user
// is asked whether to go on.
struct TableSource {
    DirEntry cfg;
    bool present = false;
    // Matters when no table is stored: LoadTable then builds a default one of this version. It
    // stays 6 unless FindTable finds an init image and takes the version from findasfcfgtablever.
    int version = 6;
};

// Looks for the configuration entry first and for the init image when there is none. Finding
// neither is not an error in itself: the user, or non-interactive mode, may go on to a default
// table of version 6.
int FindTable(TableSource& src) {
    int rc = FindEntry(kTypeCfg, src.cfg);
    src.present = rc == kOk;
    if (rc != kOk && rc != kEntryNotFound) {
        Out(kOutError, "Find ASF image failed!\r\n");
        return rc;
    }
    if (src.present) {
        alignas(4) uint8_t head[4];
        // Reads one 32-bit word, enough to tell a real table from an entry that begins with
        // "UCFG", which holds no table to edit.
        if (const uint32_t r = NvRead(src.cfg.offset, head, 1)) return StartFailed(r);
        if (std::memcmp(head, "UCFG", 4) == 0) {
            Out(kOutError, "ERROR: ASF Config Table is not loaded in NVRAM\r\n");
            return kNoMgmtFirmware;
        }
        return kOk;
    }
    DirEntry init;
    rc = FindEntry(kTypeInit, init);
    if (rc == kEntryNotFound) {
        if (!(Flags() & kFlagNonInteractive)) {
            char answer = 0;
            if ((rc = YesNo(&answer, 0, "WARNING: ASF firmware is not loaded in NVRAM. ABORT? Y/N"))) return rc;
            if (answer == 'Y') return kNoMgmtFirmware;
        }
        return kOk;
    }
    if (rc != kOk) {
        Out(kOutError, "Find ASF init image failed!\r\n");
        return rc;
    }
    src.version = findasfcfgtablever();
    // DefaultTable is asked for versions 5 and 6 alone in this command, so an answer of 4 or less
    // gives nothing to build from.
    if (src.version <= 4) {
        Out(kOutError, "Can not determine which version of ASFCFG to configure\r\n");
        return kNvramReadFailed;
    }
    return kOk;
}

// The table to edit, into `work`: the stored one, or a default one when none is stored or the
// user has a damaged one re-initialized. `changed` tells whether it already differs from NVRAM.
int LoadTable(const TableSource& src, std::vector<uint8_t>& work, bool& changed) {
    uint8_t* t = work.data();
    // A table built from defaults differs from NVRAM before the first edit, so "Save and Exit"
    // must write it even if the user changes nothing. The flag is cleared further down once a
    // stored table has been read.
    changed = true;
    if (!src.present) {
        DefaultTable(src.version == 5 ? 5 : 6, t);
        return kOk;
    }
    Out(kOutPlain, "loading data from NVRAM\r\n");
    // A stored image beyond the working buffer is read only as far as the buffer goes and
    // counts as a damaged table.
    const uint32_t length = std::min(src.cfg.Length(), kWorkBytes);
    bool crcBad = src.cfg.Length() > kWorkBytes;
    // NvRead counts 32-bit words, hence the division by 4.
    if (const uint32_t r = NvRead(src.cfg.offset, t, length / 4)) return StartFailed(r);
    changed = false;
    // The version decides the layout, so it is checked before the table's size is worked out from
    // it.
    const unsigned v = t[kVersion];
    if (v < 4 || v > 6) {
        Out(kOutError, "Unsupport ASF version %u!\r\n", v);
        Dbg("CmdAsfCfg() HxapiReadFirmware() failed %lu\r\n", 0ul);
        return kNvramReadFailed;
    }
    const unsigned size = TableSize(t);
    // The size must leave room for the checksum and lie within the bytes read. Otherwise size - 4
    // could wrap or the checksum would cover bytes that did not come from NVRAM.
    if (size < 8 || size > length) {
        crcBad = true;  // a version 6 size beyond the image is never read past
    } else {
        // The last four bytes hold the CRC of everything before them, low byte first. For a size
        // of 100 the CRC covers bytes 0 to 95 and is compared with bytes 96 to 99.
        const uint32_t stored = Le32(t + size - 4), calculated = Crc32(t, size - 4);
        Dbg("Version %u Checksum: %08X\r\n", v, stored);
        Dbg("Calculated Checksum: %08X\r\n", calculated);
        crcBad = crcBad || stored != calculated;
    }
    if (!crcBad) return kOk;
    Dbg("ASF Block Checksum Error!\r\n");
    // Preset to yes, so non-interactive mode re-initializes a damaged table without asking.
    char answer = 'Y';
    if (!(Flags() & kFlagNonInteractive))
        if (const int rc = YesNo(&answer, kOutError, "Checksum Error, Do you want to re-initialize?(y/n)")) return rc;
    if (answer == 'Y') {
        // The buffer is cleared first so that nothing of the damaged table remains where the
        // default one writes nothing. The version stays that of the stored table.
        std::fill(work.begin(), work.end(), 0);
        DefaultTable(v, t);
        changed = true;
    } else if (size < 8 || size > length) {
        // Kept as loaded, the table cannot be saved beyond the bytes read.
        Out(kOutError, "ASF Block Checksum Error!\r\n");
        return kNvramReadFailed;
    }
    // Also reached when the user declines and the size is plausible. The table then counts as
    // unchanged, so "Save and Exit" writes nothing unless something is edited or an element length
    // is corrected.
    return kOk;
}

// Array element lengths are fixed; a table that says otherwise is mended (and so changed).
void FixElementLengths(uint8_t* t, bool& changed) {
    // The lengths 12 and 4 are the strides the alert and control menus use. An empty array is left
    // alone, and `changed` is set but not cleared here, so an earlier mark survives.
    if (t[kAlertCount] && t[kAlertLength] != 12) {
        Out(kOutPrompt, "AlertArrayElementLength must be %d per spec, updating\r\n", 12);
        t[kAlertLength] = 12;
        changed = true;
    }
    if (t[kControlCount] && t[kControlLength] != 4) {
        Out(kOutPrompt, "RCtlArrayElementLength must be %d per spec, updating\r\n", 4);
        t[kControlLength] = 4;
        changed = true;
    }
}

void ShowMenu(const std::string& fileName, bool asf20) {
    Out(kOutPlain, "\r\n");
    Out(kOutPlain, "0.  Save to file %s\r\n", fileName.c_str());
    Out(kOutPlain, "1.  ASF Settings\r\n2.  ASF Alert Info\r\n3.  ASF Alert Data for Legacy Sensors\r\n"
                   "4.  ASF Remote Control Data\r\n5.  ASF Capabilities Supported\r\n6.  ASF SMBus Addresses\r\n");
    // The same condition makes CmdAsfCfg ignore choice 7 when the row reads "Reserved".
    Out(kOutPlain, "%s", asf20 ? "7.  ASF 2.0 (Secure RMCP)\r\n" : "7.  Reserved\r\n");
    Out(kOutPlain, "8.  Smbus Init Data\r\n9.  Save and Exit\r\n10. Exit without Saving\r\n\r\nEnter your choice -> ");
}

// "Save to file": the name is asked for the first time only. kCloseEvent when the console closed.
int SaveTableToFile(std::string& fileName, uint8_t* t) {
    if (fileName.empty()) {
        Out(kOutPlain, "Enter filename -> ");
        if (ReadLine(fileName)) {
            Out(kOutPlain, "%s", kExitNoSave);
            return kCloseEvent;
        }
        // The name lives in the caller, so the menu can show it and later saves reuse it. An empty
        // name writes nothing and is asked for again next time.
        fileName = fileName.substr(0, 80);
    }
    const unsigned size = TableSize(t);
    SealTable(t, size);
    // A failed write is reported but still ends in kOk, so the editor goes on with the edits
    // intact. Saving to a file does not clear the changed mark either, since NVRAM still holds the
    // old table.
    if (!fileName.empty() && !SaveToFile(fileName, t, size))
        Out(kOutError, "Failed to write file (%s)!\r\n", fileName.c_str());
    return kOk;
}

// "Save and Exit": the sealed table into its directory entry, then the manufacturing block
// with its checksum.
int SaveTableToNvram(uint8_t* t, uint8_t* mfg, unsigned version) {
    const unsigned size = TableSize(t);
    Out(kOutPlain, "Calculating checksum (%u bytes)...\r\n", size - 4);
    SealTable(t, size);
    Out(kOutPlain, "Saving ASF configuration table (version %d) to NVRAM...\r\n", version);
    // The table goes first. If this write fails, the manufacturing block is not touched and keeps
    // the SMBus address it had.
    if (const int rc = FwKv1DirWrite(kTypeCfg, t, size, 0, 0, 0, 1)) {
        Out(kOutError, "Write ASFCFG failed!\r\n");
        return rc;
    }
    // Computed at this point because option 14 of the settings menu may have altered the block
    // since it was read. The CRC covers the bytes in front of its own place.
    PutLe32(mfg + (kMfgCrcOffset - kMfgOffset), Crc32(mfg, kMfgCrcOffset - kMfgOffset));
    if (const uint32_t w = NvWrite(kMfgOffset, mfg, kMfgWords)) {
        Dbg("HxapiWriteFirmware() failed %lu, offset %lu, len %lu\r\n", static_cast<unsigned long>(w), 116ul, 140ul);
        UtilUpdateFWFail();
        return kUpdateFailed;
    }
    UtilUpdateFWPassed();
    Out(kOutPlain, "done\r\n");
    return kOk;
}

}  // namespace

// Checks the NIC, reads the manufacturing block, finds and loads the table, and then runs the main
// menu on the copy in memory. Edits reach NVRAM through choice 9 alone; the other ways out drop
// them. The sub-menus get pointers into the same buffer, so the offsets in the switch define where
// their records lie.
int CmdAsfCfg(int argc, char**) {
    if (argc > 1) return ParamError();
    if (const int rc = NvramNicChecks()) return rc;
    if (!HasEEPROMInfo()) return NvramInfoFailed();
    if (!asf_supported()) {
        Out(kOutError, "Cannot supported ASF on this chip\r\n");
        return kAsfNotInNic;
    }
    if (!FwKv1DirValidBootCode()) {
        Out(kOutError, "Directory is not supported by bootcode\r\n");
        return kAsfNotInBootCode;
    }
    // Read before the menu starts, because the settings menu changes the SMBus address in this
    // copy and the save writes the block back as a whole.
    alignas(4) uint8_t mfg[kMfgWords * 4];
    if (const uint32_t rc = NvRead(kMfgOffset, mfg, kMfgWords)) return StartFailed(rc);
    TableSource src;
    if (const int rc = FindTable(src)) return rc;
    std::vector<uint8_t> work(kWorkBytes, 0);
    uint8_t* t = work.data();
    bool changedMark = true;
    if (const int rc = LoadTable(src, work, changedMark)) return rc;
    FixElementLengths(t, changedMark);

    std::string fileName;
    // Taken after loading, so it also holds for a default or re-initialized table. It selects the
    // record editors and offsets below.
    const unsigned v = t[kVersion];
    // The ASF 2.0 fields are offered on the chips this test accepts and for version 6 tables.
    const bool asf20 = util_isQ0xx() && v > 5;
    for (;;) {
        ShowMenu(fileName, asf20);
        std::string line;
        if (ReadLine(line)) {
            Out(kOutPlain, "%s", kExitNoSave);
            return kCloseEvent;
        }
        const Option o = Parse(line);
        int changed = 0, status = kOk;
        switch (o.number) {
        case 0:
            if (const int rc = SaveTableToFile(fileName, t)) return rc;
            // Skips the status and change handling after the switch; a file save leaves the
            // changed mark as it is.
            continue;
        case 1: status = cfg_asfmisc(&changed, t, mfg, util_isDualPorts() ? 1 : 0); break;
        case 2: status = cfg_asfinfo(&changed, t + 4); break;
        case 3: status = cfg_asfalert(&changed, t + 16); break;
        case 4: status = cfg_asfrctl(&changed, t + 116); break;
        // The bytes at 152 have two layouts: capabilities in version 6, RMCP data in versions 4
        // and 5.
        case 5: status = v == 6 ? cfg_asfcaps(&changed, t + 152) : cfg_asfrmcp(&changed, t + 152); break;
        case 6: status = cfg_asfaddr(&changed, t + 172); break;
        case 7:
            if (!asf20) continue;
            status = cfg_asf20(&changed, t);
            break;
        // Version 4 keeps this list at an offset of its own.
        case 8: status = cfg_smbInitData(&changed, t + (v == 4 ? kSmbInitV4 : kSmbInit)); break;
        // An unchanged table is not written again, which spares the NVRAM a needless write.
        case 9: return changedMark ? SaveTableToNvram(t, mfg, v) : kOk;
        case 10: {
            // The question is asked just when there is something to lose and someone to answer it.
            // An answer other than 'Y' returns to the menu.
            if (!changedMark || (Flags() & kFlagNonInteractive)) return kOk;
            char answer = 0;
            if (const int rc = YesNo(&answer, kOutPrompt, "Data Changed!, Do you want to exit without saving data?(y/n)"))
                return rc;
            if (answer == 'Y') return kOk;
            continue;
        }
        default: continue;
        }
        // A sub-menu reports failed input this way, and the edits made so far are given up along
        // with it.
        if (status) {
            Out(kOutPlain, "%s", kExitNoSave);
            return status;
        }
        // `changed` starts at 0 for each choice, so the mark is accumulated here; a later visit
        // without edits must not reset it.
        changedMark = changedMark || changed;
    }
}
