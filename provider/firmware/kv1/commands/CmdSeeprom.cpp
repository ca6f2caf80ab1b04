// Raw NVRAM access by byte range: read as a table, fill with a value, program an ASF image,
// verify the region checksums.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "provider/firmware/kv1/commands/CommandCommon.h"
#include "provider/firmware/kv1/commands/DeviceState.h"
#include "provider/firmware/kv1/EngineCommands.h"
#include "provider/firmware/kv1/images/ImageWriters.h"
#include "provider/firmware/kv1/nvram/NvramCore.h"
#include "provider/firmware/kv1/nvram/NvramUtil.h"
#include "provider/firmware/kv1/nvram/RegionCheck.h"

using namespace kv1;

namespace {

// A hexadecimal number at `text`: digits only (no sign, no blank), within 32 bits; `end` after it.
bool HexAt(const char* text, uint64_t& value, const char** end) {
    // strtoull on its own would skip blanks and take a sign, so the first character is tested
    // beforehand; the cast keeps a negative char out of isxdigit. A 0x prefix still passes, since
    // it begins with the digit 0.
    if (!std::isxdigit(static_cast<unsigned char>(*text))) return false;
    char* stop = nullptr;
    const unsigned long long v = std::strtoull(text, &stop, 16);
    // Also catches input too long for 64 bits, for which strtoull returns its maximum value.
    if (v > 0xFFFFFFFFull) return false;
    value = v;
    *end = stop;
    return true;
}

bool HexWord(const char* text, uint32_t& value) {
    uint64_t v = 0;
    const char* end = nullptr;
    // The whole word must be the number: text left after the digits, as in "12G", fails it.
    if (!HexAt(text, v, &end) || *end) return false;
    value = static_cast<uint32_t>(v);
    return true;
}

// The NVRAM size, stored in the record; 0 after its text.
unsigned NvramSize() {
    const unsigned size = GetSeepromSize(0);
    if (size == 0 && !StopRequested()) Out(kOutError, "Failed to get NVRAM size!\r\n");
    // Stored even when 0, so a failed query replaces an earlier size; callers test the returned
    // value for 0.
    Nic().nvram_size = size;
    return size;
}

// The checks the two range commands share before they allocate: OTP, driver, size, range, mode.
int RangeChecks(unsigned offset, unsigned count, bool traceSize) {
    if (const int rc = NvramNicChecks()) return rc;
    const unsigned size = NvramSize();
    if (size == 0) return kNoNvramSize;
    if (traceSize) Dbg("NVRAM size %u KB\r\n", size / 1024);
    // Written with a subtraction because offset + count could wrap in 32 bits; testing count first
    // keeps size - count from going below zero. With size 0x1000 and count 0x10, offset 0xFF0
    // passes and 0xFF4 does not.
    if (count > size || offset > size - count) {
        Out(kOutError, "Request address range is larger than NVRAM size(%08X)\r\n", size);
        return kBadArgs;
    }
    return util_showNVRAMmode();
}

// Parses the range at argv[1]; 0 with the index after it, or 2.
int ParseRange(int argc, char** argv, unsigned& offset, unsigned& count, int& next) {
    next = cmd_se_helper(1, argc, argv, &offset, &count);
    if (next < 0) return ParamError();
    // Rounding leaves a count of 0 only when 0 was typed with an offset that is a multiple of 4.
    return count == 0 ? kBadArgs : kOk;
}

}  // namespace

// Accepts an offset alone, an offset and a count, or an offset and an inclusive end after '-',
// with the dash joined to either number or standing apart. Returns the index of the first unused
// argument, or -1 with both outputs untouched.
int cmd_se_helper(int index, int argc, char** argv, unsigned* offset, unsigned* count) {
    uint64_t first = 0, n = 1;
    const char* rest = nullptr;
    if (index >= argc || !HexAt(argv[index], first, &rest)) return -1;
    ++index;
    bool haveRest = *rest != 0;
    // The word after a bare offset is always taken as the count or range end, so a command with
    // further arguments must be given one of them first.
    if (!haveRest && index < argc) rest = argv[index++], haveRest = true;
    if (haveRest) {
        bool rangeEnd = false;
        if (*rest == '-') {
            rangeEnd = true;
            if (!*++rest) {
                if (index < argc) rest = argv[index++];
                else rest = nullptr;
            }
        } else if (rest != argv[index - 1]) {
            return -1;  // the offset word goes on with something other than a range end
        }
        if (rest) {
            uint64_t v = 0;
            const char* end = nullptr;
            if (!HexAt(rest, v, &end) || *end) return -1;
            // The end is inclusive: 10-1F gives 0x10 bytes. An end below the start counts as one
            // byte.
            n = !rangeEnd ? v : (v < first ? 1 : v - first + 1);
        }
    }
    // Widens the range to whole 4-byte words; the count must grow before the offset is lowered.
    // Offset 0x12 with count 3 becomes 5 bytes from 0x10, then 8, covering 0x10 to 0x17.
    n += first % 4;
    first -= first % 4;
    n = (n + 3) & ~uint64_t{3};
    // The 64-bit sum makes this test possible: 0-FFFFFFFF yields 0x100000000, which would become 0
    // as an unsigned.
    if (n > 0xFFFFFFFFull) return -1;
    *offset = static_cast<unsigned>(first);
    *count = static_cast<unsigned>(n);
    return index;
}

int CmdSeRead(int argc, char** argv) {
    if (argc <= 1) return ParamError();
    unsigned offset = 0, count = 0;
    int next = 0;
    if (const int rc = ParseRange(argc, argv, offset, count, next)) return rc;
    if (const int rc = RangeChecks(offset, count, true)) return rc;
    char* buffer = AllocWrapper(count);
    if (!buffer) {
        Log(kNoMemory, 0, "CmdSeRead: pBuf allocation failed!\n");
        return kNoMemory;
    }
    int rc = kOk;
    // The length is passed in 4-byte words, which divides evenly because the helper rounded count.
    if (const uint32_t st = NvRead(offset, buffer, count / 4)) {
        Dbg("CmdSeRead() HxapiReadFirmware() failed %lu\r\n", static_cast<unsigned long>(st));
        Out(kOutError, "Failed to read NVRAM!\r\n");
        rc = kNvramReadFailed;
    } else {
        util_print_tabular(offset, offset + count - 1, buffer);
    }
    FreeWrapper(buffer);
    return rc;
}

int CmdSeWrite(int argc, char** argv) {
    if (argc <= 2) return ParamError();
    unsigned offset = 0, count = 0;
    int next = 0;
    if (const int rc = ParseRange(argc, argv, offset, count, next)) return rc;
    // With only two words typed, the second was consumed as the count and no fill value remains.
    if (next >= argc) return kBadArgs;
    if (const int rc = UseNvramCheck()) return rc;
    uint32_t value = 0;
    if (!HexWord(argv[next], value)) return ParamError();
    if (const int rc = RangeChecks(offset, count, false)) return rc;
    char* buffer = AllocWrapper(count);
    if (!buffer) {
        Log(kNoMemory, 0, "CmdSeWrite: pBuf allocation failed!\n");
        return kNoMemory;
    }
    int rc = kOk;
    // Tested once the buffer exists, so this refusal must also run down to FreeWrapper rather than
    // return.
    if (isBadQuorvelBootCode()) {
        rc = IncompatibleBootCode();
    } else {
        // Fills whole words, so a one-byte request at 0x12 writes 0x10 to 0x13; the range printed
        // below is the widened one.
        for (unsigned i = 0; i < count; i += 4) PutBe32(reinterpret_cast<uint8_t*>(buffer) + i, value);
        Out(kOutPlain, "Write data 0x%X to offset 0x%X", value, offset);
        Out(kOutPlain, "-0x%X", offset + count - 1);
        Out(kOutPlain, "\r\n");
        if (const uint32_t st = NvWrite(offset, buffer, count / 4)) {
            Dbg("CmdSeWrite() HxapiWriteFirmware() failed %lu\r\n", static_cast<unsigned long>(st));
            UtilUpdateFWFail();
            rc = kUpdateFailed;
        }
    }
    FreeWrapper(buffer);
    return rc;
}

int CmdSePrg(int argc, char** argv) {
    if (argc <= 2) return ParamError();
    if (std::strcmp(argv[1], "-a") != 0) {
        Out(kOutError, "Invalid option!\r\n");
        return kBadArgs;
    }
    if (const int rc = UseNvramCheck()) return rc;
    if (!HasEEPROMInfo()) return NvramInfoFailed();
    if (isBadQuorvelBootCode()) return IncompatibleBootCode();
    // The optional third argument names a dump file, written before programming so that a failed
    // dump stops the command with the image not yet applied.
    if (argc > 3)
        if (const int rc = DumpNvramToFile(argv[3])) return rc;
    return program_asf_code(argv[2], 0, 1);
}

int CmdSeChkSum(int argc, char**) {
    if (argc >= 2) return ParamError();
    // Answered before the driver check, and as success, since there is no NVRAM checksum to
    // verify.
    if (Nic().use_nvram != 1) {
        Out(kOutPlain, "N/A to the device using OTP.\n");
        return kOk;
    }
    if (const int rc = IsValidDriverUp(&Nic().adapter_info)) return rc;
    // An NVRAM that could not be read (4) is not a check that passed.
    const int rc = EpromChksum(1);
    // Only 1 means the checksums passed; a read failure keeps its own code and any other result
    // becomes kNvramChecksum.
    return rc == 1 ? kOk : rc == kNvramReadFailed ? rc : kNvramChecksum;
}
