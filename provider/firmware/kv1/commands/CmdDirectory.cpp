// The directory commands: show or delete an entry by name, dump the NVRAM, erase entries by
// index (with the feature enables of what was erased), program an image in "prg" mode.
#include <strings.h>

#include <cstring>
#include <string>

#include "provider/firmware/kv1/nvram/ChipTests.h"
#include "provider/firmware/kv1/commands/CommandCommon.h"
#include "provider/firmware/kv1/commands/DeviceState.h"
#include "provider/firmware/kv1/nvram/Directory.h"
#include "provider/firmware/kv1/EngineCommands.h"
#include "provider/firmware/kv1/images/ImageWriters.h"
#include "provider/firmware/kv1/nvram/NvramCore.h"
#include "provider/firmware/kv1/nvram/NvramUtil.h"
#include "provider/firmware/kv1/commands/SelfBootCalls.h"

using namespace kv1;

namespace {

struct DirName {
    const char* name;
    unsigned type;
};
constexpr DirName kDirNames[] = {
    {"XRB", 0},          {"ASFINIT", 1},       {"ASFCPUA", 2},      {"ASFCPUB", 3},      {"ASFCFG", 4},
    {"ISCSICFG", 5},     {"ISCSIPRG", 6},      {"ISCSIBOOT", 9},    {"ISCSICFG1", 11},   {"MPECFG", 12},
    {"MPECODE", 13},     {"MPECODENA", 24},    {"MPEUPDATE", 14},   {"EXTDIR", 16},      {"MPEDATA", 17},
    {"MPEWEBDATA", 18},  {"MPEWORKAROUND", 19}, {"EXTVPD", 20},     {"MPEAUDITLOG", 128}, {"MPEEVENTLOG", 129},
    {"ISCSICFG2", 130},  {"ISCSICFG3", 131},   {"JVQ", 136},
};
static_assert(sizeof kDirNames / sizeof kDirNames[0] == 23, "directory name table");

// Port feature words of the manufacturing block.
constexpr uint32_t kFeaturePxe = 0x2, kFeatureAsf = 0x80;

}  // namespace

int CmdDir(int argc, char** argv) {
    unsigned type = 0;
    const bool del = argc == 3;
    if (argc == 2 || argc > 3) return ParamError();
    if (del) {
        if (strcasecmp(argv[1], "-delete") != 0) return ParamError();
        bool found = false;
        for (unsigned i = 0; i < sizeof kDirNames / sizeof kDirNames[0] && !found; ++i) {
            Dbg("uIdx = %d, name = %s, type = %d\n", static_cast<int>(i), kDirNames[i].name,
                static_cast<int>(kDirNames[i].type));
            if (strcasecmp(argv[2], kDirNames[i].name) == 0) found = true, type = kDirNames[i].type;
        }
        if (!found) return ParamError();
    }
    if (const int rc = NvramNicChecks()) return rc;
    if (!HasEEPROMInfo()) return NvramInfoFailed();
    return del ? util_delete_dir(type) : util_show_dir(1, nullptr, 0, nullptr);
}

int CmdDumpNvram(int argc, char** argv) {
    if (argc <= 1) return ParamError();
    if (const int rc = NvramNicChecks()) return rc;
    const unsigned size = GetSeepromSize(0);
    if (size == 0) {
        if (!StopRequested()) Out(kOutError, "Failed to get NVRAM size!\r\n");
        return kNoNvramSize;
    }
    Nic().nvram_size = size;
    return DumpNvramToFile(argv[1]);
}

namespace {

// The feature words while entries are erased; what is cleared lands in NVRAM even when the
// command ends early, so no enable outlives its image.
struct FeatureWords {
    uint32_t port[2];
    uint32_t read[2];
    bool Changed() const { return port[0] != read[0] || port[1] != read[1]; }

    void Clear(uint32_t bit) {
        port[0] &= ~bit;
        if (util_isDualPorts()) port[1] &= ~bit;
    }
    bool Has(uint32_t bit) const { return (port[0] & bit) || (util_isDualPorts() && (port[1] & bit)); }

    // Writes the changed words into the block as it is now in NVRAM (the erasures have moved
    // its directory checksum byte since it was first read), with a fresh CRC.
    int Store() const {
        if (!Changed()) return kOk;
        alignas(4) uint8_t block[kMfgWords * 4];
        uint32_t rc = NvRead(kMfgOffset, block, kMfgWords);
        if (rc == 0) {
            PutBe32(block + (kFeaturePort0 - kMfgOffset), port[0]);
            PutBe32(block + (kFeaturePort1 - kMfgOffset), port[1]);
            PutLe32(block + (kMfgCrcOffset - kMfgOffset), Crc32(block, kMfgCrcOffset - kMfgOffset));
            rc = NvWrite(kMfgOffset, block, kMfgWords);
        }
        if (rc != 0) {
            Dbg("CmdErase() HxapiWriteFirmware() failed %lu, offset %lu, len %lu\r\n", static_cast<unsigned long>(rc),
                116ul, 140ul);
            return kUpdateFailed;
        }
        UtilUpdateFWPassed();
        return kOk;
    }
};

// Asks the question in interactive mode: 0 to go on, -1 for a plain refusal, else the prompt's
// own result.
int Confirm(const char* prompt) {
    if (Flags() & kFlagNonInteractive) return 0;
    char answer = 0;
    const int rc = YesNo(&answer, kOutPlain, prompt);
    if (rc != 0) return rc;
    return answer == 'Y' ? 0 : -1;
}

// One entry: the question of its kind, the erase, the TPM size. kOk to go on with the next index;
// `end` set when the command ends here with the returned code.
int EraseEntry(int index, bool single, FeatureWords& words, bool& end) {
    alignas(4) uint8_t e[12];
    if (const uint32_t rc = NvRead(kDirOffset + 12u * static_cast<unsigned>(index), e, 3)) {
        Dbg("CmdErase() HxapiReadFirmware() failed %lu\r\n", static_cast<unsigned long>(rc));
        Out(kOutError, "Failed to read NVRAM!\r\n");
        return kOk;
    }
    const unsigned type = Be32(e + 4) >> 24;
    const uint32_t length = Be32(e + 4) & 0x3FFFFF;
    uint32_t clear = 0;
    // A refusal ends the command with 0, a failed prompt with its result.
    int refused = kOk;
    auto ask = [&](const char* prompt) {
        const int rc = Confirm(prompt);
        if (rc == 0) return true;
        end = true;
        refused = rc > 0 ? rc : kOk;
        return false;
    };
    if (type == 0 && words.Has(kFeaturePxe)) {
        if (!ask("PXE firmware is enabled. Erase PXE Block? Y/N")) return refused;
        clear = kFeaturePxe;
    } else if (type >= 1 && type <= 4 && words.Has(kFeatureAsf)) {
        if (!ask("Advanced Firmware is enabled. Erase Advanced Firmware Block? Y/N")) return refused;
        clear = kFeatureAsf;
    } else if (type == kTypeTpm) {
        if (!ask("Erase Keepwise Block? Y/N") || !ask("Are you sure?")) return refused;
    }
    // An empty slot reads as type 0 whatever image it once held: its enables stay.
    if (length == 0) {
        if (single) {
            Out(kOutPlain, "Entry %d is already empty\r\n", index);
            end = true;
        }
        return kOk;
    }
    Out(kOutPlain, "Erase entry %d...\r\n", index);
    const int rc = FwKv1DirErase(static_cast<unsigned char>(type), 1);
    if (rc != kOk && rc != kEntryNotFound) {
        Out(kOutError, "Directory erase failed!\r\n");
        end = true;
        return rc;
    }
    words.Clear(clear);
    if (type == kTypeTpm && nvSizeBurn(nullptr, -1, -1, 0) == -1) {
        Out(kOutError, "Update NVRAM size failed!\r\n");
        end = true;
        return kUpdateFailed;
    }
    return kOk;
}

}  // namespace

int CmdErase(int argc, char** argv) {
    if (argc <= 1) return ParamError();
    if (const int rc = UseNvramCheck()) return rc;
    if (util_isPelk() || sb_nvramIsSelfboot()) {
        Out(kOutError, "N/A to this device.\n");
        return kFeatureNotSupported;
    }
    if (const int rc = IsValidDriverUp(&Nic().adapter_info)) return rc;
    if (!HasEEPROMInfo()) return NvramInfoFailed();
    int first = 0, last = 7;
    const bool all = strcasecmp(argv[1], "all") == 0;
    if (all) {
        char* none[] = {nullptr};
        if (const int rc = CmdDir(1, none)) return rc;
        if (!(Flags() & kFlagNonInteractive)) {
            char answer = 0;
            const int rc = YesNo(&answer, kOutPrompt, "Erase all NVRAM directory entries? (y/n)");
            if (rc != 0) return rc;
            if (answer != 'Y') return kOk;
        }
    } else {
        // A word that is no decimal number names no entry (it must not fall back to entry 0).
        if (!InputAllDigits(argv[1]) || !IsValidRange(argv[1], 0, 7)) return kBadArgs;
        first = last = std::atoi(argv[1]);
    }
    alignas(4) uint8_t block[kMfgWords * 4];
    if (const uint32_t rc = NvRead(kMfgOffset, block, kMfgWords)) {
        Out(kOutError, "Failed to read NVRAM!\r\n");
        Dbg("CmdErase() HxapiReadFirmware() failed %lu\r\n", static_cast<unsigned long>(rc));
        return kNvramReadFailed;
    }
    FeatureWords words{};
    words.port[0] = words.read[0] = Be32(block + (kFeaturePort0 - kMfgOffset));
    words.port[1] = words.read[1] = Be32(block + (kFeaturePort1 - kMfgOffset));
    if (!FwKv1DirValidBootCode()) {
        Out(kOutError, "Directory is not supported by bootcode\r\n");
        return kNoDirectory;
    }
    if (isBadQuorvelBootCode()) return IncompatibleBootCode();
    for (int i = first; i <= last; ++i) {
        bool end = false;
        const int rc = EraseEntry(i, !all, words, end);
        if (end) {
            const int stored = words.Store();
            return rc != kOk ? rc : stored;
        }
    }
    return words.Store();
}

namespace {

// What nvmprg was asked to add: the kind of file, its path and the iSCSI image's -c and -p.
struct NvmPrgRequest {
    enum Kind { kNone, kXrbFile, kIbFile, kJvqFile } kind = kNone;
    const char* file = nullptr;
    int cFlag = 0, pFlag = 0;
};

int ParseNvmPrgWords(int argc, char** argv, NvmPrgRequest& rq) {
    for (int i = 1; i < argc; ++i) {
        const char* w = argv[i];
        if (!std::strcmp(w, "-bc") || !std::strcmp(w, "-asf") || !std::strcmp(w, "-rzp")) {
            Out(kOutPlain, "Feature not supported on this platform!\r\n");
            return kPlatformNotSupported;
        }
        NvmPrgRequest::Kind k = NvmPrgRequest::kNone;
        if (!std::strcmp(w, "-xrb")) k = NvmPrgRequest::kXrbFile;
        else if (!std::strcmp(w, "-ib")) k = NvmPrgRequest::kIbFile;
        else if (!std::strcmp(w, "-jvq")) k = NvmPrgRequest::kJvqFile;
        if (k == NvmPrgRequest::kNone) {
            Out(kOutError, "Unrecognized parameter: %s.\r\n", w);
            return kBadArgs;
        }
        if (rq.kind != NvmPrgRequest::kNone) return ParamError();
        if (i + 1 >= argc) {
            Out(kOutError, "Missing File Name.\r\n");
            return kBadArgs;
        }
        rq.kind = k;
        rq.file = argv[++i];
        if (k != NvmPrgRequest::kIbFile) continue;
        if (i + 1 < argc && !std::strcmp(argv[i + 1], "-c")) {
            rq.cFlag = 1, ++i;
            if (i + 1 < argc && !std::strcmp(argv[i + 1], "-p")) rq.pFlag = 1, ++i;
        }
        if (i + 1 < argc) {
            Out(kOutError, "Unexpected/Unknown parameter: %s!\r\n", argv[i + 1]);
            return kBadArgs;
        }
    }
    return kOk;
}

// The file read into memory handed to the programmer of its kind.
int ProgramNvmPrgFile(const NvmPrgRequest& rq, unsigned char* image, unsigned size) {
    constexpr unsigned kPrgFlags = 0x11;
    if (rq.kind == NvmPrgRequest::kIbFile) {
        if (const int rc = IsISCSIBootOnlyFile(image, size)) return rc;
        const unsigned nvramSize = GetSeepromSize(1);
        if (nvramSize == 0) {
            if (!StopRequested()) Out(kOutError, "Failed to get NVRAM size!\r\n");
            return kNoNvramSize;
        }
        Nic().nvram_size = nvramSize;
        return program_iscsi_code(image, size, rq.cFlag, rq.pFlag, kPrgFlags);
    }
    if (!HasEEPROMInfo()) return NvramInfoFailed();
    return rq.kind == NvmPrgRequest::kXrbFile ? ProgramPXECode(image, size, kPrgFlags)
                                              : fwkv1_program_jvq_code(image, size, kPrgFlags);
}

}  // namespace

int CmdNvmPrg(int argc, char** argv) {
    if (argc <= 2) return ParamError();
    NvmPrgRequest rq;
    if (const int rc = ParseNvmPrgWords(argc, argv, rq)) return rc;
    if (const int rc = UseNvramCheck()) return rc;
    if (rq.kind == NvmPrgRequest::kNone) {
        Out(kOutError, "CmdNvmPrg: Feature not supported.\r\n");
        return kFeatureNotSupported;
    }
    if (const int rc = IsValidDriverUp(&Nic().adapter_info)) return rc;
    if (rq.kind == NvmPrgRequest::kIbFile && !util_canIbAddedForThisDevice()) {
        Out(kOutError, "Feature not supported.\n");
        return kFeatureNotSupported;
    }
    char* buffer = nullptr;
    unsigned size = 0;
    if (!UtilReadFileMemAlloc(rq.file, 0, 0, 0x40000, &size, &buffer, 0)) {
        Out(kOutError, "Failed to read file (%s) into memory!\r\n", rq.file);
        return kReadImageFile;
    }
    const int rc = ProgramNvmPrgFile(rq, reinterpret_cast<unsigned char*>(buffer), size);
    FreeWrapper(buffer);
    Out(kOutPlain, "\n");
    return rc;
}
