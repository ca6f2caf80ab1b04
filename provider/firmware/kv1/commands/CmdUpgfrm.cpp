// The upgrade command: checks the words, the NIC and the file, dumps the NVRAM first, then
// hands the image to the programmer of its kind with the driver suspended where it must be.
#include <cstring>
#include <string>

#include "provider/firmware/kv1/commands/CommandCommon.h"
#include "provider/firmware/kv1/nvram/ChipTests.h"
#include "provider/firmware/kv1/commands/DeviceState.h"
#include "provider/firmware/kv1/nvram/Directory.h"
#include "provider/firmware/kv1/EngineCommands.h"
#include "provider/firmware/kv1/images/ImageWriters.h"
#include "provider/firmware/kv1/nvram/NvramCore.h"
#include "provider/firmware/kv1/nvram/NvramUtil.h"

using namespace kv1;

namespace {

constexpr size_t kPathBuffer = 512;  // the dump path with its ".MAC" suffix, and the image path
constexpr unsigned kMaxImage = 0x400000;

enum ImageKind { kImageBootCode = 0, kImageXrb = 1, kImageAsf = 2, kImageRzp = 4, kImageIscsi = 5, kImageMgmt = 6, kImageVpd = 7, kImageUser = 8, kImageJvq = 9, kImageMgmtIa = 10 };

// Several words may share a kind and differ only in flags, as the three "-ib" words do.
struct KindWord {
    const char* word;
    ImageKind kind;
    unsigned flags;
};
constexpr KindWord kKinds[] = {
    {"-bc", kImageBootCode, 0},   {"-xrb", kImageXrb, 0},     {"-asf", kImageAsf, 0},
    {"-rzp", kImageRzp, 0},       {"-ib", kImageIscsi, 0},    {"-ib_ipv6", kImageIscsi, kPrgIscsiIpv6},
    {"-ib_ipv4n6", kImageIscsi, kPrgIscsiIpv4n6},        {"-mgmt", kImageMgmt, 0},
    {"-vpd", kImageVpd, 0},       {"-usr", kImageUser, 0},    {"-jvq", kImageJvq, 0},
    {"-mgmt_ia", kImageMgmtIa, 0},
};

// Only the presence of the entry matters, so its index is dropped.
bool HasDirEntry(unsigned char type) {
    int index = 0;
    return FwKv1DirFind(type, &index) != kEntryNotFound;
}

// The route depends on the NIC: with an MPE the file goes to program_mpe_code under type 24 or 13,
// otherwise to the ASF programmer. `flags` reaches only the first and `force` only the second.
int ProgramManagement(ImageKind kind, const unsigned char* image, const char* path, int force, unsigned flags) {
    if (util_checkFileType(image) != 0 || (kind == kImageMgmtIa && !util_isQ862())) {
        Out(kOutError, "Feature is not supported for this device.\n");
        return kFeatureNotSupported;
    }
    if (util_hasMPE()) {
        const int rc = program_mpe_code(path, kind == kImageMgmtIa ? 24 : 13, 0, 0, flags);
        // Set whatever program_mpe_code answered; rc is handed on unchanged.
        if (util_isFendrak() || util_isLumbrek() || util_isGorrim()) Nic().mpe_restart = 1;
        return rc;
    }
    if (kind == kImageMgmtIa) {
        Out(kOutError, "Feature is not available to this device.\n");
        return kFeatureNotSupported;
    }
    return program_asf_code(path, 0, force);
}

// Runs the checks special to each kind and then calls its programmer, so a refusal comes before
// anything is written. Some programmers get the loaded image, others the file's path, which is why
// both are passed in.
int Program(ImageKind kind, unsigned char* image, unsigned size, const char* path, int checkDevice,
            int force, int cFlag, int pFlag, unsigned flags) {
    switch (kind) {
    case kImageBootCode:
        if (const int rc = util_check_if_all_ports_are_up()) {
            Out(kOutError, "Make sure all ports/interfaces of the NIC are up\n");
            return rc;
        }
        return ProgramBootCode(image, size, checkDevice, flags, 0);
    case kImageXrb:
        return ProgramPXECode(image, size, flags);
    case kImageRzp:
        if (!util_isQ386()) {
            Out(kOutError, "N/A to this device.\n");
            return kFeatureNotSupported;
        }
        return program_rzp_code(path, force);
    case kImageIscsi:
        // -p has effect only when the directory holds an entry of type 0x06; otherwise it is
        // dropped without a message.
        if (!HasDirEntry(0x06)) pFlag = 0;
        return program_iscsi_code(image, size, cFlag, pFlag, flags);
    case kImageVpd: {
        if (!util_isFendrak() && !util_isLumbrek() && !util_isGorrim() && !util_isZarnik()) {
            Out(kOutError, "Device does not support Extended VPD.\n");
            return kFeatureNotSupported;
        }
        if (!HasDirEntry(0x14)) {
            Out(kOutError, "Extended VPD is not existing for this device.\n");
            return kFeatureNotSupported;
        }
        // The identity fields must be read before the new VPD replaces them. They are put back
        // even when programming failed, and the programmer's result is still the one returned.
        KeptVpd kept;
        SaveVpdFields(kept);
        const int rc = EXTVPD_se_program(0, path);
        RestoreVpdFields(kept);
        return rc;
    }
    case kImageUser:
        if (!HasDirEntry(0x07)) {
            Out(kOutError, "User block is not existing for this device.\n");
            return kFeatureNotSupported;
        }
        return program_user_block(image, size);
    case kImageJvq:
        return fwkv1_program_jvq_code(image, size, flags);
    case kImageAsf:
    case kImageMgmt:
    case kImageMgmtIa:
        return ProgramManagement(kind, image, path, force, flags);
    }
    return kBadArgs;
}

// The command's words: options, kind, image and dump paths. Reading them sets the no-reset flag
// (cleared first), and the NIC must have NVRAM before the paths are read.
struct UpgradeRequest {
    const KindWord* kind = nullptr;
    unsigned flags = 0;
    int force = 0, cFlag = 0, pFlag = 0, checkDevice = 1;
    const char* imagePath = nullptr;
    std::string dump;
};

// The words have a fixed order: [-noreset] [-F] kind [-c] [-p] image [dump [dev]]. "-F -ib -c
// new.bin old.bin" parses, while "-F -noreset" ends as an invalid firmware type, because after -F
// the next word must be a kind.
int ParseUpgradeWords(int argc, char** argv, UpgradeRequest& rq) {
    if (argc <= 2) return ParamError();
    g_bNoResetFlag = 0;
    // argv[0] is the command name, and its "prg" spelling adds a flag for the programmers.
    rq.flags = std::strcmp(argv[0], "prg") == 0 ? kPrgCommand : 0;
    int i = 1;
    if (std::strcmp(argv[i], "-noreset") == 0) {
        if (!(Flags() & kFlagNonInteractive)) {
            Out(kOutError, "The %s option is invalid in Interactive Mode\r\n", argv[i]);
            return kBadArgs;
        }
        if (util_isCustodra()) {
            Out(kOutError, "The %s option is invalid for this device\r\n", argv[i]);
            return kBadArgs;
        }
        g_bNoResetFlag = 1;
        UtilUpdateNoReset();
        ++i;
    }
    if (i < argc && std::strcmp(argv[i], "-F") == 0) {
        rq.flags |= kPrgForce;
        rq.force = 1;
        ++i;
    }
    for (const KindWord& k : kKinds)
        if (i < argc && std::strcmp(argv[i], k.word) == 0) {
            rq.kind = &k;
            break;
        }
    if (!rq.kind) {
        Out(kOutError, "Invalid firmware type.\r\n");
        return kBadArgs;
    }
    // Added to the flags collected so far, so that kPrgCommand and kPrgForce survive.
    rq.flags |= rq.kind->flags;
    ++i;
    if (i == argc) return ParamError();
    if (i < argc && std::strcmp(argv[i], "-c") == 0) rq.cFlag = 1, ++i;
    if (i < argc && std::strcmp(argv[i], "-p") == 0) rq.pFlag = 1, ++i;
    if ((rq.cFlag || rq.pFlag) && rq.kind->kind != kImageIscsi) {
        Out(kOutError, "Invalid option");
        return kBadArgs;
    }
    if (const int rc = UseNvramCheck()) return rc;
    if (i >= argc) return ParamError();
    rq.imagePath = argv[i++];
    // "dev" is recognised only after a dump path. It turns off checkDevice, which Program hands to
    // the boot code programmer alone.
    if (i < argc) {
        rq.dump = argv[i++];
        if (i < argc && std::strcmp(argv[i], "dev") == 0) rq.checkDevice = 0;
    }
    // Paths are held in fixed buffers by the engine's callers; longer ones are refused whole
    // rather than cut to a different file name.
    if (std::strlen(rq.imagePath) >= kPathBuffer || rq.dump.size() >= kPathBuffer) return ParamError();
    return kOk;
}

}  // namespace

// Everything that can fail without touching the NVRAM comes first: words, file, NIC state, dump
// name. The image buffer belongs to this function from the read on, so every return after it must
// free the buffer, and a suspended driver must be resumed on success and failure alike.
int CmdUpgfrm(int argc, char** argv) {
    UpgradeRequest rq;
    if (const int rc = ParseUpgradeWords(argc, argv, rq)) return rc;

    unsigned size = 0;
    char* buffer = nullptr;
    if (!UtilReadFileMemAlloc(rq.imagePath, 0, 0, kMaxImage, &size, &buffer, 0)) {
        Out(kOutError, "Failed to read file (%s) into memory!\r\n", rq.imagePath);
        return kReadImageFile;
    }
    auto* image = reinterpret_cast<unsigned char*>(buffer);
    // Each check runs only while rc is still kOk, so the first failure is the one returned,
    // through the single exit below.
    int rc = CheckNicReady();
    // ASF images are exempt from the boot code refusal.
    if (rc == kOk && rq.kind->kind != kImageAsf && isBadQuorvelBootCode()) rc = IncompatibleBootCode();
    if (rc == kOk && !rq.dump.empty() && gpNvm->m_global_vars.g_bAppendMACAtEnd &&
        *gpNvm->m_global_vars.g_bAppendMACAtEnd) {
        // "old.bin" on a NIC with MAC 001122AABBCC becomes "old.bin.001122AABBCC". The suffix adds
        // 13 characters after the parser's length check, so the length is tested again.
        rq.dump += '.';
        rq.dump += Nic().adapter_info.info.permanent_mac_addr;
        if (rq.dump.size() >= kPathBuffer) rc = ParamError();
    }
    if (rc != kOk) {
        FreeWrapper(buffer);
        return rc;
    }

    bool suspended = false;
    // On failure `suspended` is still false, so there is no driver to resume on this path.
    if (const int s = SuspendDriverForWrite(suspended)) {
        FreeWrapper(buffer);
        return s;
    }
    // A failed dump keeps rc nonzero and programming is skipped, so the NVRAM is not overwritten
    // without the copy that was asked for.
    if (!rq.dump.empty()) rc = DumpNvramToFile(rq.dump.data());
    if (rc == kOk) {
        // Programming changes the NVRAM, so information cached from before it must not be taken as
        // current.
        Nic().nvram_info_cached = 0;
        rc = Program(rq.kind->kind, image, size, rq.imagePath, rq.checkDevice, rq.force, rq.cFlag, rq.pFlag, rq.flags);
        g_bNoResetFlag = 0;
    }
    FreeWrapper(buffer);
    ResumeSuspendedDriver(suspended);
    if (rc == kOk) return kOk;
    // When some updates passed and others failed, the caller gets kUpdateFailed in place of the
    // specific code.
    return Nic().update_passed && Nic().update_failed ? kUpdateFailed : rc;
}
