// The engine's small commands: Wake-on-LAN in the NVRAM, the OTP check answer, the NIC list and
// selection, the log file, the utility's version line.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "provider/firmware/kv1/nvram/ChipTests.h"
#include "provider/firmware/kv1/commands/CommandCommon.h"
#include "provider/firmware/kv1/commands/DeviceState.h"
#include "provider/firmware/kv1/nvram/Directory.h"
#include "provider/firmware/kv1/EngineCommands.h"
#include "provider/firmware/kv1/Kv1Interface.h"
#include "provider/firmware/kv1/nvram/NvramCore.h"
#include "provider/firmware/kv1/nvram/NvramUtil.h"
#include "provider/firmware/kv1/commands/SelfBootCalls.h"

using namespace kv1;

namespace {
// The manufacturing block's size words (KB, big-endian): TPM area, then the whole NVRAM.
constexpr unsigned kTpmSizeOffset = 0xF0, kNvramSizeOffset = 0xF2;
}  // namespace

// Read-modify-write of the whole manufacturing block: only the masked bits of the selected port's
// word change, but the block's CRC must follow. `value` is a switch and not a field value: any
// nonzero value sets every bit of the mask, 0 clears them. With mask 1, a word of 0x12 becomes
// 0x13 for value 1 and stays 0x12 for value 0.
int Update_fcfg(unsigned value, unsigned mask, const char* name) {
    alignas(4) uint8_t block[kMfgWords * 4];
    if (const uint32_t rc = NvRead(kMfgOffset, block, kMfgWords)) {
        Out(kOutError, "Failed to read NVRAM!\r\n");
        Dbg("Update_fcfg(%s) HxapiReadFirmware() failed %lu\r\n", name, static_cast<unsigned long>(rc));
        return kNvramReadFailed;
    }
    // The k...Offset constants are NVRAM addresses, so kMfgOffset is subtracted to index into the
    // local copy.
    uint8_t* word = block + ((util_isSecondaryDevice() ? kFeaturePort1 : kFeaturePort0) - kMfgOffset);
    const uint32_t old = Be32(word);
    PutBe32(word, value ? old | mask : old & ~mask);
    // The CRC covers the bytes before its own field, so it is computed after the word is changed.
    // It is stored little-endian, unlike the big-endian feature word.
    PutLe32(block + (kMfgCrcOffset - kMfgOffset), Crc32(block, kMfgCrcOffset - kMfgOffset));
    if (const uint32_t rc = NvWrite(kMfgOffset, block, kMfgWords)) {
        Dbg("Update_fcfg(%s) HxapiWriteFirmware() failed %lu\r\n", name, static_cast<unsigned long>(rc));
        UtilUpdateFWFail();
        return kUpdateFailed;
    }
    return kOk;
}

// With a null `region` the NVRAM's own block is patched and always written. With a `region`, which
// must hold a whole manufacturing block, the caller's buffer is patched in place and goes to the
// NVRAM only when `write` is nonzero. NICs without NVRAM and both self-boot forms answer kOk with
// nothing changed.
int nvSizeBurn(void* region, int size, int tpmSize, int write) {
    if (Nic().use_nvram != 1 || hw_sb_nvramIsSelfboot() || sb_nvramIsSelfboot()) return kOk;
    // Without the caller's block the NVRAM's own is read, changed and written back.
    alignas(4) uint8_t own[kMfgWords * 4];
    uint8_t* block = region ? static_cast<uint8_t*>(region) : own;
    if (!region && NvRead(kMfgOffset, own, kMfgWords) != 0) {
        Out(kOutError, "Failed to read NVRAM!\r\n");
        return -1;
    }
    // `size` is in bytes and is divided down below, while `tpmSize` is stored as given. A negative
    // size takes the NIC's own nvram_size, a negative TPM size counts as 0. 524288 bytes give 512
    // KB, stored as 0x02 0x00.
    const unsigned bytes = size < 0 ? Nic().nvram_size : static_cast<unsigned>(size);
    const unsigned tpm = tpmSize < 0 ? 0u : static_cast<unsigned>(tpmSize);
    auto put16 = [&](unsigned at, unsigned v) {
        block[at - kMfgOffset] = static_cast<uint8_t>(v >> 8);
        block[at - kMfgOffset + 1] = static_cast<uint8_t>(v);
    };
    put16(kTpmSizeOffset, tpm);
    put16(kNvramSizeOffset, bytes / 1024);
    PutLe32(block + (kMfgCrcOffset - kMfgOffset), Crc32(block, kMfgCrcOffset - kMfgOffset));
    // `write` matters only with a caller's block; a block read here would be lost if it were not
    // written back.
    if (!write && region) return kOk;
    if (const uint32_t rc = NvWrite(kMfgOffset, block, kMfgWords)) {
        Dbg("nvSizeBurn() HxapiWriteFirmware() failed %lu\r\n", static_cast<unsigned long>(rc));
        Out(kOutError, "Failed to write NVRAM!\r\n");
        return -1;
    }
    return kOk;
}

// argv[0] is the option itself here, whereas CmdDev and CmdLog take their first parameter from
// argv[1].
int CmdWol(int argc, char** argv) {
    if (argc != 2) return ParamError();
    if (const int rc = NvramNicChecks()) return rc;
    if (std::strcmp(argv[0], "-w") != 0 || (std::strcmp(argv[1], "0") != 0 && std::strcmp(argv[1], "1") != 0)) {
        Out(kOutError, "Invalid option!\r\n");
        return kBadArgs;
    }
    const unsigned value = argv[1][0] == '1';
    int rc;
    // The setting lives in a different place in each NVRAM layout, so the self-boot forms have
    // their own writers. Only the legacy layout has the manufacturing block that Update_fcfg
    // rewrites, with Wake-on-LAN in bit 0.
    if (hw_sb_nvramIsSelfboot()) rc = hw_sb_setWol(value);
    else if (sb_nvramIsSelfboot()) rc = sb_setWol(value);
    else rc = Update_fcfg(value, 1, "WOL");
    if (rc != kOk) return rc;
    Out(kOutPlain, "WOL setting is applied\r\n");
    UtilUpdateFWPassed();
    return kOk;
}

// Accepts one word, or "-mac" followed by one word, then answers from the device's state without
// reading OTP. "-mac" alone moves i to 2 with argc 2 and is a parameter error; two words without
// "-mac" are too many.
int CmdOtpChk(int argc, char** argv) {
    if (argc > 3 || argc < 2) return ParamError();
    int i = 1;
    if (std::strcmp(argv[i], "-mac") == 0) ++i;
    if (i >= argc) return ParamError();
    if (i + 1 < argc) {
        Out(kOutError, "Too many command parameters!\r\n");
        return kBadArgs;
    }
    if (!util_isOTPSupported()) {
        Out(kOutPlain, "Not applicable to this device\n");
        return kNotApplicable;
    }
    if (Nic().use_nvram == 1) {
        Out(kOutPlain, "Device is not using OTP.\n");
        return kNotApplicable;
    }
    Out(kOutPlain, "Can't access OTP of the NIC\n");
    return kOtpRead;
}

// The list is printed with or without a number. A number first changes the selection, and
// g_uCurSel is read after that, so the highlighted row is the new choice.
int CmdDev(int argc, char** argv) {
    if (argc > 2) return ParamError();
    const unsigned count = *gpNvm->m_global_vars.g_nQarnNics;
    if (argc == 2) {
        // The digit test runs first, so that atoi later sees neither a sign nor letters.
        if (!InputAllDigits(argv[1]) || !IsValidRange(argv[1], 0, static_cast<int>(count) - 1)) return kBadArgs;
        if (const int rc = SetSelectedNIC(static_cast<unsigned>(std::atoi(argv[1])))) return rc;
    }
    Out(kOutPlain, "C Brd      MAC      Drv                     Name\r\n");
    Out(kOutPlain, "- ---- ------------ --- ------------------------------------------------------\r\n");
    const unsigned selected = *gpNvm->m_global_vars.g_uCurSel;
    for (unsigned i = 0; i < count; ++i) {
        const _HX_ADAPTER_INFO_EX& a = gpNvm->nics[i].adapter_info;
        // The highlight needs the colour callback; without it the rows print plain. The colour is
        // set just before the row and put back right after it, so that it does not spill into
        // later output.
        const bool mark = i == selected && gpNvm->set_cursor_color;
        if (mark) gpNvm->set_cursor_color(0x10700);
        // The precisions are the array sizes, so printing stops at the end of each array even if
        // its text fills it without a terminator.
        Out(kOutPlain, "%01u %04lX %-12.*s %-3s %.*s\r\n", i, static_cast<unsigned long>(a.device_id),
            static_cast<int>(sizeof a.info.permanent_mac_addr), a.info.permanent_mac_addr,
            a.info.driver_loaded ? "Yes" : "No", static_cast<int>(sizeof a.info.title), a.info.title);
        if (mark) gpNvm->set_cursor_color(0x700);
    }
    return kOk;
}

// The log descriptor is shared through the global table, and -1 means that no log is open. A file
// name starts a new log, no name closes the current one. A file that cannot be created is
// reported, yet the command still answers kOk.
int CmdLog(int argc, char** argv) {
    int* handle = gpNvm ? gpNvm->m_global_vars.g_hLogFile : nullptr;
    if (!handle) return kOk;
    if (argc >= 2) {
        // The log may carry what the commands print: a new file of its owner only, never a file
        // or a link that was already there.
        const int fd = ::open(argv[1], O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            const int e = errno;
            Dbg("open() %s failed %d (%s)\n", argv[1], e, std::strerror(e));
            Out(kOutError, "Failed to create file %s\n", argv[1]);
            return kOk;
        }
        // The old log is closed only once the new file is open, so a failed open leaves logging as
        // it was.
        if (*handle != -1) ::close(*handle);
        *handle = fd;
    } else if (*handle != -1) {
        ::close(*handle);
        *handle = -1;
    }
    return kOk;
}

int CmdVersion(int argc) {
    if (argc >= 2) return ParamError();
    Out(kOutPlain, "%s %s\r\n", "Talvenor Network Controller Firmware Upgrade Utility for Linux", "v2.0.13");
    return kOk;
}
