// The NVRAM configuration command: one option and its value checked into a request, then the
// legacy handler applies it. Of the legacy fields only the VPD ones are placed so far; the
// other options are refused by the handler with nothing written.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "provider/firmware/kv1/commands/CommandCommon.h"
#include "provider/firmware/kv1/nvram/ChipTests.h"
#include "provider/firmware/kv1/commands/DeviceState.h"
#include "provider/firmware/kv1/nvram/Directory.h"
#include "provider/firmware/kv1/EngineCommands.h"
#include "provider/firmware/kv1/nvram/NvramCore.h"
#include "provider/firmware/kv1/nvram/NvramUtil.h"
#include "provider/firmware/selfboot/SelfBoot.h"
#include "provider/firmware/kv1/vpd/Vpd.h"

using namespace kv1;

namespace {

// Takes one NVRAM option from the command line, checks its value and either shows or writes the
// setting. CmdNvmCfg drives it: the words select a row of the option table, ReadValue turns the
// value into a Request, and WriteNvmCfg hands that to the writer matching the NVRAM's layout. The
// legacy writer edits VPD by reading the whole area, changing one field of the parsed form and
// writing the area back. The writers report through a changed flag, which decides whether the
// success steps run, and the no-reset flag is shared state that lasts for one command.
enum : uint32_t {
    kNvmImac = 0x1, kNvmMac = 0x2, kNvmXrb = 0x4, kNvmAsf = 0x8, kNvmRzp = 0x20, kNvmWol = 0x40, kNvmAspm = 0x80, kNvmShow = 0x100,
    kNvmMgmt = 0x200, kNvmBootProtocol = 0x400, kNvmTph = 0x800, kNvmVpdV0 = 0x1000, kNvmSetMan = 0x2000, kNvmVpdYb = 0x8000,
};

struct NvmOption {
    const char* word;
    uint32_t bit;
};
constexpr NvmOption kOptions[] = {
    {"-imac", kNvmImac}, {"-mac", kNvmMac},   {"-xrb", kNvmXrb},   {"-asf", kNvmAsf},   {"-rzp", kNvmRzp},
    {"-wol", kNvmWol},   {"-aspm", kNvmAspm}, {"-show", kNvmShow}, {"-mgmt", kNvmMgmt}, {"-xrb_boot_protocol", kNvmBootProtocol},
    {"-tph", kNvmTph},   {"-vpdv0", kNvmVpdV0}, {"-setman", kNvmSetMan}, {"-vpdyb", kNvmVpdYb},
};

// The position gives the section bit: index 0 becomes 1, index 1 becomes 2 and index 2 becomes 4.
// ShowVpd and Update_nvmcfg test those numbers directly, so reordering this list changes what they
// show.
constexpr const char* kShowSections[] = {"xrb_boot_protocol", "vpdv0", "vpdyb"};

// Carries exactly one option; the fields that option does not use keep their zero or empty
// defaults.
struct Request {
    uint32_t option = 0;
    uint32_t value = 0;
    uint8_t mac[6] = {};
    std::string text;               // -vpdv0, -setman
    unsigned char yb[128] = {};     // -vpdyb: count byte, then the bytes
};

// Fills only the field that belongs to the option. A null v means the word was absent, and each
// case that takes a value tests for it before parsing. Options without a case, such as -imac, drop
// to the refusal at the end. A value accepted here can still be refused later by the writer, which
// knows the NVRAM layout.
int ReadValue(const NvmOption& o, const char* v, Request& rq) {
    auto missing = [](const char* text) {
        Out(kOutError, "%s", text);
        return kBadArgs;
    };
    switch (o.bit) {
    case kNvmMac: {
        if (!v) return missing("Missing MAC address.\r\n");
        // The checker gets a writable copy, so v stays intact for the scan below.
        std::string m = v;
        if (!IsValidMacAddr(m.data())) return kBadArgs;
        unsigned b[6];
        // Six pairs of hex digits without separators: "0A1B2C3D4E5F" gives 0x0A in mac[0] and 0x5F
        // in mac[5].
        std::sscanf(v, "%02x%02x%02x%02x%02x%02x", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]);
        for (int i = 0; i < 6; ++i) rq.mac[i] = static_cast<uint8_t>(b[i]);
        return kOk;
    }
    case kNvmXrb: case kNvmAsf: case kNvmRzp: case kNvmWol: case kNvmAspm: case kNvmMgmt:
        if (!v) return missing("Missing parameter - 0 to disable, 1 to enable.\r\n");
        if (!IsValidRange(v, 0, 1)) return kBadArgs;
        rq.value = static_cast<uint32_t>(std::strtoul(v, nullptr, 0));
        return kOk;
    case kNvmBootProtocol: {
        if (!v) return missing("Missing parameter - 0: PXE, 1:RPL, 2:BOOTP, 3:iSCSI, 7: None.\r\n");
        if (!InputAllDigits(v)) {
            Out(kOutError, "Parameter value \"%s\" has to be all decimal digit\r\n", v);
            return kBadArgs;
        }
        const unsigned long n = std::strtoul(v, nullptr, 10);
        // iSCSI is accepted only when the directory holds an entry of type 9. This reads the
        // device during parsing, which is why CmdNvmCfg runs UseNvramCheck before ReadValue.
        if (n == 3) {
            int index = 0;
            const int rc = FwKv1DirFind(0x09, &index);
            if (rc == kEntryNotFound) {
                Out(kOutError, "iSCSI firmware is not in NVRAM, can't set the xrb_boot_protocol to \"iSCSI\"\r\n");
                return kIscsiNotSupported;
            }
            if (rc != kOk) return rc;
        }
        // Leaves 0 to 3 and 7; 4, 5, 6 and everything from 8 up are refused.
        if (n > 3 && n != 7) return missing("Invalid parameter - 0: PXE, 1:RPL, 2:BOOTP, 3:iSCSI, 7: None.\r\n");
        rq.value = static_cast<uint32_t>(n);
        return kOk;
    }
    case kNvmTph:
        if (!v) return missing("Missing parameter - 0 to disable, 1 to enable.\r\n");
        if (!InputAllDigits(v)) {
            Out(kOutError, "Parameter value \"%s\" has to be all decimal digit\r\n", v);
            return kBadArgs;
        }
        rq.value = static_cast<uint32_t>(std::strtoul(v, nullptr, 10));
        return kOk;
    case kNvmVpdV0:
        if (!v) return missing("Missing V0 information.\r\n");
        rq.text = v;
        return kOk;
    case kNvmSetMan:
        if (!v) return missing("Missing parameter.\r\n");
        rq.text = v;
        return kOk;
    case kNvmVpdYb: {
        if (!v) return missing("Missing YB information.\r\n");
        // strtok_r cuts its input apart in place, so it works on a copy and the error message can
        // still quote the whole of v.
        std::string words = v;
        unsigned count = 0;
        for (char* save = nullptr, *t = strtok_r(words.data(), " \t\r\n", &save); t;
             t = strtok_r(nullptr, " \t\r\n", &save)) {
            unsigned x = 0;
            if (std::sscanf(t, "%x", &x) != 1) {
                Out(kOutError, "Invalid VPD YB information, '%s'.\r\n", v);
                return kBadArgs;
            }
            // Byte 0 is reserved for the count, so at most 127 values fit in the 128-byte array.
            // For example, "12 ab" yields yb = 2, 0x12, 0xAB.
            if (count < 127) rq.yb[1 + count++] = static_cast<unsigned char>(x);
        }
        rq.yb[0] = static_cast<unsigned char>(count);
        return kOk;
    }
    }
    Out(kOutError, "Feature not supported.\n");
    return kFeatureNotSupported;
}

// The area must hold kVpdBytes and be aligned to 4, as NvRead is given its length in 32-bit words.
int ReadVpd(unsigned char* area) {
    if (const uint32_t rc = NvRead(kVpdOffset, area, kVpdBytes / 4)) {
        Dbg("HxapiReadFirmware() failed %lu\r\n", static_cast<unsigned long>(rc));
        Out(kOutError, "Failed to read NVRAM!\r\n");
        return kNvramReadFailed;
    }
    return kOk;
}

// Section 0 prints both fields, 2 only V0 and 4 only YB.
int ShowVpd(unsigned section) {
    alignas(4) unsigned char area[kVpdBytes];
    if (const int rc = ReadVpd(area)) return rc;
    VpdInfo info;
    if (const int rc = get_vpd_info(&info, area, nullptr)) return rc;
    if (section == 0 || section == 2) Out(kOutReport, "VPD V0 : %s\r\n", info.v0);
    if (section == 0 || section == 4) {
        Out(kOutReport, "VPD YB :");
        for (unsigned i = 0; i < info.ybLength; ++i) Out(kOutReport, " %02X", info.yb[i]);
        Out(kOutReport, "\r\n");
    }
    return kOk;
}

}  // namespace

// The legacy handler: VPD V0 and YB are written into the area at 0x100 with a fresh RV checksum.
int Update_nvmcfg(const Request& rq, int* changed) {
    *changed = 0;
    // Showing returns before any write, so changed stays 0 and the caller skips its success steps.
    if (rq.option == kNvmShow) {
        if (rq.value == 1) return kFeatureNotSupported;
        return ShowVpd(rq.value);
    }
    if (rq.option != kNvmVpdV0 && rq.option != kNvmVpdYb) {
        Out(kOutError, "Feature not supported.\n");
        return kFeatureNotSupported;
    }
    // Must come before the memcpy into info.v0 below, which copies as many bytes as the text has.
    if (rq.option == kNvmVpdV0 && rq.text.size() > 16) {
        Out(kOutError, "VPD V0 string, \"%s\", should be 16 characters or less\n", rq.text.c_str());
        return kBadArgs;
    }
    alignas(4) unsigned char area[kVpdBytes];
    if (const int rc = ReadVpd(area)) return rc;
    VpdInfo info;
    // Parsing the current area first lets the field not being set go back with the value it had.
    if (const int rc = get_vpd_info(&info, area, nullptr)) return rc;
    if (rq.option == kNvmVpdV0) {
        // Clearing first keeps the tail of a longer old string from surviving behind a shorter new
        // one.
        std::memset(info.v0, 0, sizeof info.v0);
        std::memcpy(info.v0, rq.text.data(), rq.text.size());
    } else {
        info.ybLength = rq.yb[0];
        std::memcpy(info.yb, rq.yb + 1, rq.yb[0]);
    }
    if (set_vpd_info(&info, area) != 0) {
        if (rq.option == kNvmVpdYb)
            Out(kOutError, "VPD YB data length should be %d or less\n", static_cast<int>(rq.yb[0]) - 1);
        else
            Out(kOutError, "VPD V0 string, \"%s\", should be 16 characters or less\n", rq.text.c_str());
        return kBadArgs;
    }
    if (const uint32_t rc = NvWrite(kVpdOffset, area, kVpdBytes / 4)) {
        Dbg("HxapiWriteFirmware() failed %lu, offset %lu, len %lu\r\n", static_cast<unsigned long>(rc),
            static_cast<unsigned long>(kVpdOffset), static_cast<unsigned long>(kVpdBytes));
        UtilUpdateFWFail();
        return kUpdateFailed;
    }
    *changed = 1;
    return kOk;
}

namespace {

// The running interface follows the new setting; without its name the user is told how.
int SyncRunningWol(unsigned value) {
    unsigned char name[32] = {};
    // A missing table or callback counts as kNoCallback, so it takes the same path as a failed
    // lookup: the user gets the ethtool hint.
    const uint32_t rc = gpNvm && gpNvm->get_svc_name ? gpNvm->get_svc_name(Handle(), name, sizeof name) : uint32_t{kNoCallback};
    // Forces termination, so a name filling the whole buffer still ends inside it.
    name[sizeof name - 1] = 0;
    // An empty name with rc 0 falls through too: the hint is printed, but the function returns 0.
    if (rc == 0 && name[0]) return util_EthtoolSetWOL(name, value ? 1 : 0);
    Out(kOutPlain, "Sync of current WOL setting failed\n");
    Out(kOutPlain, value ? "Please use \"ethtool -s <ethx> wol g\" to enable current WOL setting\n"
                         : "Please use \"ethtool -s <ethx> wol d\" to disable current WOL setting\n");
    return static_cast<int>(rc);
}

// The command's words up to its option: the -show section, -noreset (interactive mode refuses
// it) and the option's row, with `at` on the option's word.
int ParseNvmCfgWords(int argc, char** argv, unsigned& section, const NvmOption*& option, int& at) {
    // Accepted shapes are "-show", "-show section", "option value" and "-noreset" followed by an
    // option and its value. Only "-show" can stand alone.
    if (argc == 2) {
        if (std::strcmp(argv[1], "-show") != 0) return ParamError();
    } else if (argc == 3 && std::strcmp(argv[1], "-show") == 0) {
        unsigned s = 0;
        for (unsigned i = 0; i < 3; ++i)
            if (std::strcmp(argv[2], kShowSections[i]) == 0) s = 1u << i;
        if (!s) return ParamError();
        section = s;
    } else if (argc != 3 && !(argc == 4 && std::strcmp(argv[1], "-noreset") == 0)) {
        return ParamError();
    }
    at = 1;
    if (std::strcmp(argv[1], "-noreset") == 0) {
        if (!(Flags() & kFlagNonInteractive)) {
            Out(kOutError, "The %s option is invalid in Interactive Mode\r\n", argv[1]);
            return kBadArgs;
        }
        g_bNoResetFlag = 1;
        UtilUpdateNoReset();
        // argv[at] still exists here, because the count check above lets a leading -noreset
        // through only with three or four words.
        ++at;
    }
    for (const NvmOption& o : kOptions)
        if (std::strcmp(argv[at], o.word) == 0) option = &o;
    // The caller initialises option to null, so null here means that no table row matched.
    if (!option) {
        Out(kOutError, "Unrecognized parameter: %s.\r\n", argv[at]);
        return kBadArgs;
    }
    return kOk;
}

// The request written by the writer of the NVRAM's form: hardware or software self-boot, or
// the legacy layout (with the driver suspended where it must be).
int WriteNvmCfg(const Request& rq, int& changed, bool& suspended) {
    // The self-boot writers receive just the option, value and MAC; text and yb are used by the
    // legacy handler alone.
    SbCfgRequest sb;
    sb.option = rq.option;
    sb.value = rq.value;
    std::memcpy(sb.mac, rq.mac, sizeof sb.mac);
    if (hw_sb_nvramIsSelfboot()) return hw_sb_nvmcfg(sb, &changed);
    if (Nic().use_nvram == 1 && sb_nvramIsSelfboot()) return sb_nvmcfg(sb, &changed);
    // Only the legacy path suspends the driver. The suspended flag goes back to the caller, which
    // has to resume it whatever the outcome.
    if (const int rc = SuspendDriverForWrite(suspended, "CmdNvmCfg: ")) return rc;
    return Update_nvmcfg(rq, &changed);
}

}  // namespace

int CmdNvmCfg(int argc, char** argv) {
    // Clears what an earlier run may have left, since an error return after -noreset was parsed
    // skips the reset at the end.
    g_bNoResetFlag = 0;
    Request rq;
    unsigned section = 0;
    const NvmOption* option = nullptr;
    int i = 1;
    if (const int rc = ParseNvmCfgWords(argc, argv, section, option, i)) return rc;
    rq.option = option->bit;
    if (const int rc = UseNvramCheck()) return rc;
    if (option->bit == kNvmShow) {
        rq.value = section;
    } else if (const int rc = ReadValue(*option, i + 1 < argc ? argv[i + 1] : nullptr, rq)) {
        return rc;
    }
    if (const int rc = CheckNicReady()) return rc;
    int changed = 0;
    bool suspended = false;
    int rc = WriteNvmCfg(rq, changed, suspended);
    // The running interface is touched only once NVRAM has taken the setting, and the result of
    // that sync then becomes the command's result.
    if (rc == kOk && changed && rq.option == kNvmWol) {
        Out(kOutPlain, "WOL setting in NVRAM was updated successfully\n");
        rc = SyncRunningWol(rq.value);
    }
    // Runs after failed writes as well, so no return may be added between WriteNvmCfg and this
    // call.
    ResumeSuspendedDriver(suspended);
    if (rc == kOk && changed) UtilUpdateFWPassed();
    g_bNoResetFlag = 0;
    Out(kOutPlain, "\r\n\r\n");
    return rc;
}
