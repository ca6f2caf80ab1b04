// What a filter object answers about NICs: the device test of each kind, the lists, whether a
// dump belongs to a NIC and holds the same images, and whether a file is a downgrade.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "provider/firmware/kv1/nvram/ChipTests.h"
#include "provider/firmware/kv1/commands/DeviceState.h"
#include "provider/firmware/kv1/nvram/Directory.h"
#include "provider/firmware/kv1/EngineCommands.h"
#include "provider/firmware/kv1/filter/FilterDevices.h"
#include "provider/firmware/kv1/nvram/FlashGeometry.h"
#include "provider/firmware/kv1/images/ImageCommon.h"
#include "provider/firmware/kv1/Kv1Codes.h"
#include "provider/firmware/kv1/nvram/NvramUtil.h"
#include "provider/firmware/kv1/images/Rzp.h"
#include "provider/firmware/selfboot/SelfBoot.h"
#include "hxapi_ids.h"

using namespace kv1;

// Decides which NICs a loaded firmware file fits, whether a dump matches the NIC it would go to,
// and whether a file is no newer than what the NIC holds. A list function checks the object's kind
// and hands a device test to List, which runs it for each index; most tests run inside OnNic,
// which selects the NIC first. Helpers that call Nic() read that selection, so they must not run
// before it is made. Version questions go through one rule table in isDowngrade. Failure codes
// land in the object's single error field, where a later one replaces an earlier one.
bool isOtherBootCodeDowngrade(unsigned nic, unsigned file);
bool mpe_firmware_header_check(unsigned char imageType, unsigned char chipKind);

namespace {

unsigned NicCount() { return *gpNvm->m_global_vars.g_nQarnNics; }
bool SelfBootNvram() { return (Nic().selfboot & 1) != 0; }
// The common gate for tests that need an image directory in NVRAM: NVRAM in use, not the Pelk
// chip, and no self-boot format.
bool NvramEngineUsable() { return Nic().use_nvram == 1 && !util_isPelk() && !SelfBootNvram(); }
// Down means both that no driver is loaded and that the device is not in D0. A NIC without a
// driver but in D0 still counts as usable, and the power state is queried only when no driver is
// loaded.
bool InterfaceDown() {
    return Nic().adapter_info.info.driver_loaded == 0 && !IsDeviceInD0State(&Nic().adapter_info);
}
// Media of a management file (byte 11) against the NIC's medium.
bool MediaFits(unsigned media) {
    const bool medium4 = Nic().qarn_info.info.media_type == 4;
    // Value 0 is refused on medium 4 and value 1 on the others. A different value, such as 2, fits
    // both.
    return !((media == 0 && medium4) || (media == 1 && !medium4));
}

// A file directory entry in use with the type; its offset and SRAM address.
bool FileEntry(const uint8_t* b, unsigned n, unsigned type, uint32_t* offset = nullptr, uint32_t* sram = nullptr) {
    // The directory is eight entries of 12 bytes, so 96 bytes must follow its start before an
    // entry is read.
    if (n < kDirOffset + 96) return false;
    for (int i = 0; i < 8; ++i) {
        const uint8_t* e = b + kDirOffset + 12 * i;
        const uint32_t word = Be32(e + 4);
        // The word holds the type in its top byte and a 22-bit count below: 0x09000100 is type 9
        // with 0x100. A zero count marks an unused entry. The first match wins, and its offset is
        // not compared with n, so callers must bound it.
        if ((word & 0x3FFFFF) == 0 || (word >> 24) >= 0x19 || (word >> 24) != type) continue;
        if (offset) *offset = Be32(e + 8);
        if (sram) *sram = Be32(e);
        return true;
    }
    return false;
}

// True when d.e.f is lower than or equal to a.b.c, comparing from the left: 1.9.9 against 2.0.0 is
// true, and 2.1.0 against 2.0.9 is false.
bool VersionLE(unsigned d, unsigned e, unsigned f, unsigned a, unsigned b, unsigned c) {
    return d < a || (d == a && (e < b || (e == b && f <= c)));
}

}  // namespace

template <class Test>
bool FilterDevices::OnNic(unsigned i, int indexCode, int interfaceCode, Test test) {
    // The index is checked before the selection, because the selected NIC is what Nic() then
    // reads.
    if (i >= NicCount()) return Fail(indexCode);
    ChangeCurSel sel(i);
    if (interfaceCode && InterfaceDown()) return Fail(interfaceCode);
    // sel lives until the test has returned, so the whole test sees NIC i. A false result carries
    // a code only if the test called Fail.
    return test();
}

template <class Test>
bool FilterDevices::List(std::vector<unsigned>& d, Test test) {
    // Indices come out in ascending order. The result is true even when no NIC fits, and the code
    // of the last refused NIC then stays in mErrorCode.
    d.clear();
    for (unsigned i = 0; i < NicCount(); ++i)
        if (test(i)) d.push_back(i);
    return true;
}

// The leading :: picks the free function; without it the member would call itself without end.
bool FilterDevices::isOtherBootCodeDowngrade(unsigned nic, unsigned file) { return ::isOtherBootCodeDowngrade(nic, file); }

bool FilterDevices::isSelfBootDowngrade(const uint8_t* nic, const uint8_t* file) {
    // Byte 1 packs the major number in its low three bits and the build in the upper five; byte 0
    // is the middle number. NIC {2, 0x19} is 1.2 build 3 and file {2, 0x21} is 1.2 build 4, so
    // that is no downgrade. Equal versions count as one.
    const unsigned nMaj = nic[1] & 7, fMaj = file[1] & 7, nBuild = nic[1] >> 3, fBuild = file[1] >> 3;
    return nMaj > fMaj || (nMaj == fMaj && (nic[0] > file[0] || (nic[0] == file[0] && nBuild >= fBuild)));
}

// Fits a boot code image to NIC i according to the form found by isValidBootCodeFile, then
// optionally asks whether it is a downgrade. The form branches refuse without setting a code of
// their own.
bool FilterDevices::isBootCodeValidForDevice(const uint8_t* b, unsigned n, eFwFileType kind, eBootCodeType form,
                                             unsigned i, bool downgradeStep) {
    return OnNic(i, 6, 6, [&] {
        switch (form) {
        case kHwSelfBoot: {
            // The image may be smaller than the NVRAM but not larger, and must be long enough for
            // its header before that is copied.
            if (!util_isPelk() || Nic().nvram_size < n || n < 32) return false;
            uint32_t head[kHwSbHeaderWords];
            // Copied because the words are swapped in place and the file bytes are const.
            std::memcpy(head, b, sizeof head);
            swap_buffer(head, kHwSbHeaderWords);
            if (hw_sb_verifyContent_ChRev(head, 0) != 0 || util_validateFileDeviceId(nullptr, nullptr, head) != 0)
                return false;
            break;
        }
        case kSwSelfBoot: {
            if (b[0] == 0xA5 || !sb_isSelfbootCapable() || Nic().nvram_size < n) return false;
            auto image = std::make_unique<selfboot_r6_t>();
            // The order matters: the load fills the structure that the ID and chip revision checks
            // read, and || stops at the first failure, so these never see an unloaded image. The
            // NIC must also hold self-boot NVRAM already.
            if (sb_loadimage2structure(b, n, image.get(), nullptr) != 0 ||
                util_validateFileDeviceId(nullptr, image.get(), nullptr) != 0 || sb_verifyContent_ChRev(image.get(), 0) != 0 ||
                !sb_nvramIsSelfboot())
                return false;
            break;
        }
        case kSelfBootII:
            return false;  // the OTP form is checked by its own writer
        case kOther:
            if (SelfBootNvram() || Nic().use_nvram != 1) return false;
            // The device ID lies at 0xA0 and ends at 0xA2, hence the minimum length.
            if (n < 0xA2 || util_validateFileDeviceId(b, nullptr, nullptr) != 0) return false;
            break;
        default:
            return false;
        }
        // A dump or the force flag ends the test here, without the versions being read.
        if (!downgradeStep || kind == kDump || g_bForceFlag) return true;
        bool downgrade = false;
        // A version that cannot be read counts as no fit.
        if (!isBootCodeDowngrade(downgrade)) return false;
        // For both self-boot forms an equal version is a downgrade too, so putting the same
        // version on again needs the force flag.
        if (downgrade) {
            Out(kOutError, "For %s:\nThis is a \"Bootcode Downgrade\", please use '-F' option\n\n",
                Nic().adapter_info.info.title);
            return false;
        }
        return true;
    });
}

bool FilterDevices::isPXEValidForDevice(const uint8_t*, unsigned, eXRBType form, unsigned i) {
    // An image that passed the format check without a known form is refused before a NIC is
    // selected, and no code is set.
    if (form == kXrbUnknown) return false;
    return OnNic(i, 6, 41, [&] {
        if (!NvramEngineUsable()) return Fail(kNoDirectory);
        // Mode 3 or the Q386 chip counts as PCI Express. Images of the two bus forms must match
        // that; CLP and iPXE images fit either bus.
        const bool pcie = Nic().qarn_info.info.mode == 3 || util_isQ386();
        if (form == kXrbPciE && !pcie) return Fail(kFeatureNotSupported);
        if (form == kXrbPci && pcie) return Fail(kFeatureNotSupported);
        return true;
    });
}

bool FilterDevices::isASFValidForDevice(const uint8_t* b, unsigned n, unsigned i) {
    return OnNic(i, 6, 41, [&] {
        if (!asf_supported()) return Fail(kAsfNotInNic);
        // Twelve bytes cover the fields read below: byte 9, the device kind in byte 10 and the
        // medium in byte 11.
        if (n < 12) return Fail(kBadAsfImage);
        if (!MediaFits(b[11])) return Fail(kUnknownMedium);
        const unsigned kind = b[10];
        const _HX_ADAPTER_INFO_EX* self = &Nic().adapter_info;
        // The first chip test that holds sets the expected kind, so the order of the chain is part
        // of the rule. A chip that none of them names leaves 0, and then just kind 0 fits.
        unsigned want = 0;
        if (util_isQ386()) want = 4;
        else if (util_isQ284ME(self) || util_isQ348(self)) want = 6;
        else if (util_isWenrow()) want = 8;
        else if (util_isOxbrel()) want = 9;
        else if (util_isOxbrelC0()) want = 10;
        else if (util_isKelvane() || util_isPomvar()) {
            Dbg("isASFValidForDevice: device = 0x%x\n", kind);
            if (kind == 2) return false;
            want = 5;
        } else if (util_isQ0xx()) {
            // This family takes kind 2. Q268 accepts it whatever byte 9 says, while the others
            // refuse values 2 and 3 there, which AsfNicVersion reads as IPMI.
            if (kind != 2) return Fail(kDeviceMismatch);
            if (util_isQ268()) return true;
            return b[9] == 2 || b[9] == 3 ? Fail(kIpmiMismatch) : true;
        } else if (util_isQ689()) want = 1;
        return kind == want ? true : Fail(kDeviceMismatch);
    });
}

bool FilterDevices::isRZPValidForDevice(const uint8_t* b, unsigned n, unsigned i) {
    // Does the work of OnNic by hand because the support test comes before the interface test: an
    // unsupported NIC reports kRzpNotSupported even when its interface is down.
    if (i >= NicCount()) return Fail(6);
    ChangeCurSel sel(i);
    if (!rzp_supported()) return Fail(kRzpNotSupported);
    if (InterfaceDown()) return Fail(kInterfaceDown);
    if (n < 12 || !MediaFits(b[11])) return Fail(kUnknownMedium);
    return true;
}

bool FilterDevices::isISCSIValidForDevice(const uint8_t*, unsigned, unsigned i) {
    // The answer rests on the NIC alone; the image's bytes play no part.
    return OnNic(i, 6, 41, [&] { return NvramEngineUsable() ? true : Fail(kIscsiNotSupported); });
}

bool FilterDevices::isJVQValidForDevice(const uint8_t*, unsigned, unsigned i) {
    return OnNic(i, 6, 41, [&] {
        // Together the two tests equal NvramEngineUsable; they are split to give each reason its
        // own message.
        if (util_isPelk()) {
            Out(kOutError, "JVQ is not supported for KSXQ527 NIC.\n");
            return Fail(kJvqNotSupported);
        }
        if (Nic().use_nvram != 1 || SelfBootNvram()) {
            Out(kOutError, "JVQ is not supported for Selfboot devices.\n");
            return Fail(kJvqNotSupported);
        }
        return true;
    });
}

bool FilterDevices::isMGMTValidForDevice(const uint8_t* b, unsigned n, unsigned i) {
    return OnNic(i, 6, 41, [&] {
        // The length test must stay ahead of the reads of bytes 5 and 6. A mismatch sets no code.
        return util_hasMPE() && n >= 8 && std::memcmp(b, "KSX\x1A", 4) == 0 && mpe_firmware_header_check(b[5], b[6]);
    });
}

bool FilterDevices::isValidForQarnDevice(eFwFileType, unsigned i) {
    // Interface code 0 skips the interface check, so NICs that are down can be listed as well. The
    // VPD and user tests do the same.
    return OnNic(i, 7, 0, [&] {
        Dbg("isValidForQarnDevice: nic_type = 0x%x\n", Nic().adapter_info.info.nic_type);
        return Nic().adapter_info.info.nic_type == 2;
    });
}

bool FilterDevices::isValidForVPDDevice(eFwFileType, unsigned i) {
    // Four chip families take this kind; no file content is involved.
    return OnNic(i, 7, 0, [] { return util_isFendrak() || util_isLumbrek() || util_isGorrim() || util_isZarnik(); });
}

// Accepts each index below the NIC count, so the list for this kind names all NICs.
bool FilterDevices::isValidForUSERDevice(eFwFileType, unsigned i) { return OnNic(i, 7, 0, [] { return true; }); }

// Public entry for one NIC: refuses objects of other kinds before the full test runs.
bool FilterDevices::isDumpValidForDevice(unsigned i) {
    if (mFwFileType != kDump) return Fail(kBadFirmwareFile);
    return isDumpValidForDevice(kDump, i);
}

// Reads the form again, compares PCI IDs if g_bIdMatchFlag is set, then compares image directories
// for the legacy form or runs the boot code test for the self-boot forms.
bool FilterDevices::isDumpValidForDevice(eFwFileType kind, unsigned i) {
    if (!mBuffer || mSize == 0) return Fail(kBadFirmwareFile);
    if (i >= NicCount()) return Fail(7);
    ChangeCurSel sel(i);
    const uint8_t* b = mBuffer;
    const unsigned n = mSize;
    eBootCodeType form = kInvalid;
    // The form is worked out with NIC i selected, since the accepted marks depend on that NIC's
    // use_nvram. mBootCodeType was set under whichever NIC was selected at construction.
    if (!isValidBootCodeFile(b, n, kind, form)) return Fail(kBadBootCodeFile);
    if (g_bIdMatchFlag) {
        const HX_QARN_ADAPTER_INFO& q = Nic().qarn_info.info;
        unsigned vendor = 0, device = 0, subVendor = 0, sub = 0;
        bool tablesAgree = true, block = false;
        // This form stores its IDs as big-endian words from 0x18 to 0x1F, so 0x20 bytes must be
        // present.
        if (n >= 0x20 && b[2] == 0xAB && b[3] == 0xCD) {
            vendor = Be16(b + 0x1A), device = Be16(b + 0x18), subVendor = Be16(b + 0x1E), sub = Be16(b + 0x1C);
        } else if (n >= 4 && (b[0] == 0xA5 || b[3] == 0xA5)) {
            if (b[3] != 0xA5 || n < 0x10) {
                Out(kOutError, "Invalid nvram image file.\n");
                return Fail(kBadMagic);
            }
            // This form is given the fixed vendor ID rather than one read from the file, and its
            // other IDs are little-endian.
            vendor = HX_PCI_VENDOR_NIC_MAKER, device = Le16(b + 0x0E), subVendor = Le16(b + 0x08), sub = Le16(b + 0x0A);
        } else {
            // The length covers the IDs from 0xA0 and the subsystem ID tables at 0x22C and 0x234
            // that are compared below.
            if (n < 0x288 || Be32(b) != kLegacyMagic) {
                Out(kOutError, "Invalid nvram image file.\n");
                return Fail(kBadMagic);
            }
            vendor = Be16(b + 0xA2), device = Be16(b + 0xA0), subVendor = Be16(b + 0xA6), sub = Be16(b + 0xA4);
            block = util_image_support_multi_SDID(b);
            // File and NIC must agree on whether they use per-port subsystem IDs; otherwise the
            // tables could not be compared.
            if (util_device_support_multi_SDID() != block) return Fail(kDeviceMismatch);
        }
        if (block) {
            alignas(4) uint8_t nv[140];
            // Reads 35 words, which fill the 140 bytes, so NVRAM address x is found at nv[x -
            // 0x200].
            if (const uint32_t rc = NvRead(0x200, nv, 35)) {
                Out(kOutError, "Failed to read NVRAM!\r\n");
                Dbg("UpgradeBootCode() HxapiReadFirmware() failed %lu\r\n", static_cast<unsigned long>(rc));
                return Fail(kNvramReadFailed);
            }
            // Number of two-byte entries to compare in each table. For k = 1 these are the ones at
            // 0x22E and 0x236.
            const unsigned count = util_isLumbrek() ? 4 : util_isZarnik() ? 1 : 2;
            for (unsigned k = 0; k < count; ++k)
                for (unsigned base : {0x22Cu, 0x234u})
                    if (std::memcmp(nv + base - 0x200 + 2 * k, b + base + 2 * k, 2) != 0) tablesAgree = false;
            // The file's main subsystem ID may belong to another port. The entry for this port is
            // then used: port 2 with media type 1 reads 0x22C + 4 = 0x230. It comes from the NIC's
            // table, so the result holds only together with tablesAgree.
            if (sub != q.subsystem_id) {
                const unsigned port = Nic().qarn_info.port_id & 3;
                sub = Be16(nv + (q.media_type == 1 ? 0x22C : 0x234) - 0x200 + 2 * port);
            }
        }
        if (!tablesAgree || vendor != q.vendor_id || device != q.device_id || subVendor != q.subsystem_vendor_id ||
            sub != q.subsystem_id)
            return Fail(kDeviceMismatch);
    }
    switch (form) {
    case kInvalid: return Fail(kBadBootCodeFile);
    case kOther:
        if (n < 0xA2 || util_validateFileDeviceId(b, nullptr, nullptr) != 0) return Fail(kDeviceMismatch);
        if (InterfaceDown()) return Fail(kInterfaceDown);
        // A legacy dump must have exactly the NVRAM's size; a smaller one is refused too.
        if (n != GetSeepromSize(0)) return Fail(kWrongImageSize);
        return doImagesMatch(b, n, form, 0);
    // Although the downgrade step is requested, kind kDump makes the boot code test skip it, so an
    // older dump can be put back.
    default: return isBootCodeValidForDevice(b, n, kind, form, i, true);
    }
}

// The return value says whether the lookup could run; the finding is in state: 3 in both, 1 in
// NVRAM only, 2 in the file only, 4 in neither. On false, state keeps its former value and must
// not be read.
bool FilterDevices::isImageThere(const uint8_t* b, unsigned n, eBootCodeType form, unsigned& state, unsigned type) {
    static constexpr unsigned kTypes[] = {0, 1, 2, 3, 4, 5, 6, 9, 11, 12, 13, 14, 17, 18};
    bool known = false;
    for (unsigned t : kTypes) known = known || t == type;
    if (form != kOther || !known || n < 4 || Be32(b) != kLegacyMagic) return false;
    int index = 0;
    const bool inNvram = FwKv1DirFind(static_cast<unsigned char>(type), &index) == kOk;
    const bool inFile = FileEntry(b, n, type);
    state = inNvram && inFile ? 3 : inNvram ? 1 : inFile ? 2 : 4;
    return true;
}

namespace {
// A directory type with the message for its mismatch; a null text keeps the check silent.
struct TypeCheck {
    unsigned type;
    const char* text;
};
}  // namespace

// Compares, type by type, which images the NVRAM and the file hold. Groups run in order and the
// first group with a mismatch ends it, so one code is reported. Bit 0 of flags leaves out the MPE
// group.
bool FilterDevices::doImagesMatch(const uint8_t* b, unsigned n, eBootCodeType form, unsigned flags) {
    if (n < 4 || Be32(b) != kLegacyMagic) return false;
    unsigned state = 0;
    // Images that must be in both or in neither; `failed` marks a lookup that could not run.
    auto pair = [&](const TypeCheck& c, int code, bool star) {
        const bool ran = isImageThere(b, n, form, state, c.type);
        // Present on both sides or absent on both sides is a match; the contents are not compared.
        if (ran && (state == 3 || state == 4)) return true;
        // A leading star tells a lookup that could not run from a real mismatch.
        if (c.text) Out(kOutError, "%s%s", star && !ran ? "*" : "", c.text);
        return Fail(code);
    };
    if (!pair({0, nullptr}, 81, false)) return false;
    // iSCSI: a boot image only in the file may be added on devices that take a first one.
    {
        const bool ran = isImageThere(b, n, form, state, 9);
        // State 2 is the exception to the pair rule, and so this type is not checked with pair.
        // The configuration types after it get no such allowance.
        if (!ran || !(state == 3 || state == 4 || (state == 2 && util_canIbAddedForThisDevice()))) {
            Out(kOutError, "%smismatched ISCSI_BOOT\n", ran ? "" : "*");
            return Fail(kIscsiMismatch);
        }
        for (const TypeCheck& c : {TypeCheck{5, "mismatched ISCSI_CFG\n"}, TypeCheck{11, "mismatched ISCSI_CFG1\n"},
                                   TypeCheck{6, "mismatched ISCSI_CFG_PRG\n"}})
            if (!pair(c, 84, true)) return false;
    }
    // ASF, IPMI and management-port firmware.
    {
        if (form != kOther) return Fail(kAsfNotInBootCode);
        const bool nicAsf = util_hasASF(), nicIpmi = util_hasIPMI(), nicRzp = util_hasRZP();
        Dbg("bDeviceSupportsAsf = 0x%x\n", nicAsf);
        bool match = true, fileAsf = false, fileIpmi = false, fileRzp = false;
        const bool cfgRan = isImageThere(b, n, form, state, 4);
        // Saved at once because the next lookup writes to the same variable.
        const unsigned cfgState = state;
        const bool initRan = isImageThere(b, n, form, state, 1);
        const unsigned initState = state;
        if (!cfgRan || !(cfgState == 3 || cfgState == 4)) {
            if (cfgRan) Out(kOutError, "Mismatched ASF_CFG\n");
            // Fail returns false, so this clears match and records the code in one step. The
            // function goes on, so that the type mismatches below are printed as well.
            match = Fail(kAsfMismatch);
        } else if (!initRan || !(initState == 3 || initState == 4)) {
            if (initRan) Out(kOutError, "Mismatched ASF_INIT\n");
            match = Fail(kAsfMismatch);
        } else if (initState == 3) {
            // Only images held on both sides have a version text to compare.
            char text[16] = {};
            if (GetAsfTypeVersion(b, n, text)) {
                // The text's beginning names the firmware type, and at most one flag is set. The
                // two IPMI names are matched with case, the others without.
                if (std::strncmp(text, "ASFIPMI", 7) == 0 || std::strncmp(text, "IPMILITE", 8) == 0) fileIpmi = true;
                else if (strncasecmp(text, "QARN ASF", 8) == 0) fileAsf = true;
                else if (strncasecmp(text, "RZP", 3) == 0) fileRzp = true;
            }
            Dbg("bImageSupportsAsf = 0x%x\n", fileAsf);
        }
        if (initRan && initState == 3) {
            // Each type is compared with what the NIC supports and each difference is printed. If
            // several differ, the code of the last one stays.
            if (fileIpmi != nicIpmi) Out(kOutError, "Mismatched IPMI\n"), match = Fail(kIpmiMismatch);
            if (fileAsf != nicAsf) Out(kOutError, "Mismatched ASF\n"), match = Fail(kAsfMismatch);
            if (fileRzp != nicRzp) Out(kOutError, "Mismatched RZP\n"), match = Fail(kRzpMismatch);
        }
        if (!match) return false;
    }
    for (const TypeCheck& c : {TypeCheck{2, "mismatched ASF_CPUA\n"}, TypeCheck{3, "mismatched ASF_CPUB\n"}})
        if (!pair(c, 85, true)) return false;
    // The dump test passes 0, so the MPE types are compared there.
    if (!(flags & 1))
        for (const TypeCheck& c : {TypeCheck{13, "Mismatched MPE_CODE\n"}, TypeCheck{14, "Mismatched MPE_UPDATE\n"},
                                   TypeCheck{12, "Mismatched MPE_CFG\n"}, TypeCheck{17, "Mismatched MPE_DATA\n"},
                                   TypeCheck{18, "Mismatched MPE_WEB_DATA\n"}})
            if (!pair(c, 80, true)) return false;
    return true;
}

// Finds the version text of the type 1 image and copies it. The caller's buffer must hold 16
// bytes.
bool FilterDevices::GetAsfTypeVersion(const uint8_t* b, unsigned n, char* text) {
    if (!text) return Fail(kNoVersionInfo);
    if (n < 4 || Be32(b) != kLegacyMagic) return Fail(kBadFileFormat);
    uint32_t o = 0, sram = 0;
    // The offset comes from the file, so the three words read from it are bounded first.
    if (!FileEntry(b, n, 1, &o, &sram) || uint64_t{o} + 12 > n) return Fail(kNoVersionInfo);
    const uint32_t w1 = Be32(b + o + 4), w2 = Be32(b + o + 8);
    uint64_t at = o;
    // On Q689 the third word is a load address: offset 0x1000, address 0x10120 and SRAM base
    // 0x10000 give 0x1120. Elsewhere its low 16 bits are added if the image starts with this
    // pattern; failing that, the text is taken from the image start.
    if (util_isQ689()) at = uint64_t{o} + w2 - sram;
    else if ((b[o] >> 2) == 3 && w1 == 0) at = uint64_t{o} + (w2 & 0xFFFF);
    // Brings a difference that went below zero back into 32 bits; the loop then compares it with
    // n. A position past the end gives an empty text and still returns true.
    at &= 0xFFFFFFFFull;
    unsigned k = 0;
    while (k < 15 && at + k < n && b[at + k]) text[k] = static_cast<char>(b[at + k]), ++k;
    text[k] = 0;
    return true;
}

// The downgrade rules: for each kind, how the file's version and the NIC's are read and how they
// compare. A reader answers false after Fail(code); the NIC side is read second unless the row
// says otherwise (the codes of a file and a NIC that both fail follow that order).
namespace {

bool TripleNotNewer(const FilterDevices::Version& nic, const FilterDevices::Version& file) {
    // The file goes in first, so true means that the file is older than or equal to the NIC's
    // version.
    return VersionLE(file.v[0], file.v[1], file.v[2], nic.v[0], nic.v[1], nic.v[2]);
}
// Both option-ROM images (x86, EFI) no newer than the NIC's.
bool EachNotNewer(const FilterDevices::Version& nic, const FilterDevices::Version& file) {
    // One newer image is enough to make the file no downgrade: NIC {5, 3} against file {5, 4}
    // gives false.
    return nic.v[0] >= file.v[0] && nic.v[1] >= file.v[1];
}
// What the numbers mean depends on the form the file was read in, and BootCodeNicVersion fills the
// NIC's side to suit.
bool BootCodeNotNewer(const FilterDevices::Version& nic, const FilterDevices::Version& file) {
    switch (file.form) {
    case kHwSelfBoot: return nic.v[0] >= file.v[0];
    case kSwSelfBoot: {
        const uint8_t n[2] = {static_cast<uint8_t>(nic.v[0]), static_cast<uint8_t>(nic.v[1])};
        const uint8_t f[2] = {static_cast<uint8_t>(file.v[0]), static_cast<uint8_t>(file.v[1])};
        return FilterDevices::isSelfBootDowngrade(n, f);
    }
    default: return isOtherBootCodeDowngrade(nic.v[0], file.v[0]);
    }
}

}  // namespace

// Boot code must read the file first, since its NIC reader uses the form and offset found there.
// ASF must too, because its NIC reader looks at file byte 9 after the file reader has checked the
// length. A kind without a row ends in kBadFileFormat.
const FilterDevices::DowngradeRule FilterDevices::kDowngradeRules[] = {
    {kBootCode, &FilterDevices::BootCodeFileVersion, &FilterDevices::BootCodeNicVersion, BootCodeNotNewer, false,
     nullptr},
    {kXrb, &FilterDevices::PxeFileVersion, &FilterDevices::PxeNicVersion, EachNotNewer, true, nullptr},
    {kIscsi, &FilterDevices::IscsiFileVersion, &FilterDevices::IscsiNicVersion, TripleNotNewer, true, nullptr},
    {kJvq, &FilterDevices::JvqFileVersion, &FilterDevices::JvqNicVersion, TripleNotNewer, true,
     "Upgrading JVQ from v%d.%d.%d to v%d.%d.%d\n"},
    {kRzp, &FilterDevices::RzpFileVersion, &FilterDevices::RzpNicVersion, TripleNotNewer, false, nullptr},
    {kAsf, &FilterDevices::AsfFileVersion, &FilterDevices::AsfNicVersion, TripleNotNewer, false, nullptr},
};

bool FilterDevices::isDowngrade(eFwFileType kind, bool& downgrade) {
    for (const DowngradeRule& r : kDowngradeRules) {
        if (r.kind != kind) continue;
        Version file, nic;
        // Either order stops at the first reader that fails, whose code is the one kept. downgrade
        // is then left as the caller set it.
        if (r.nicFirst ? !(this->*r.nicVersion)(nic, file) || !(this->*r.fileVersion)(file)
                       : !(this->*r.fileVersion)(file) || !(this->*r.nicVersion)(nic, file))
            return false;
        // Printed before the comparison, with the NIC's version first, and whatever the outcome.
        if (r.report)
            Out(kOutPlain, r.report, nic.v[0], nic.v[1], nic.v[2], file.v[0], file.v[1], file.v[2]);
        downgrade = r.notNewer(nic, file);
        return true;
    }
    return Fail(kBadFileFormat);
}

bool FilterDevices::isBootCodeDowngrade(bool& downgrade) { return isDowngrade(kBootCode, downgrade); }
bool FilterDevices::isPXEVersionDowngrade(bool& downgrade) { return isDowngrade(kXrb, downgrade); }
bool FilterDevices::isISCSIDowngrade(bool& downgrade) { return isDowngrade(kIscsi, downgrade); }
bool FilterDevices::isJVQDowngrade(bool& downgrade) { return isDowngrade(kJvq, downgrade); }
bool FilterDevices::isRZPVersionDowngrade(bool& downgrade) { return isDowngrade(kRzp, downgrade); }
bool FilterDevices::isASFVersionDowngrade(bool& downgrade) { return isDowngrade(kAsf, downgrade); }

// Fills v according to the form: a version number for the hardware and legacy forms, and two
// version bytes plus their offset for the software form.
bool FilterDevices::BootCodeFileVersion(Version& file) {
    if (!isValidBootCodeFile(mBuffer, mSize, mFwFileType, file.form)) return Fail(kBadBootCodeFile);
    switch (file.form) {
    case kHwSelfBoot: {
        uint32_t head[kHwSbHeaderWords];
        std::memcpy(head, mBuffer, sizeof head);
        swap_buffer(head, kHwSbHeaderWords);
        // Bits 22 to 26 are the version and the top five bits a number that the NIC must share:
        // 0x08C00000 gives version 3 and number 1.
        file.v[0] = head[1] >> 22 & 0x1F;
        file.v[1] = head[1] >> 27;
        return true;
    }
    case kSwSelfBoot: {
        if (mBuffer[0] == 0xA5) return Fail(kNotSelfBoot);
        // The version's position depends on the format revision; offset 0 means that none is known
        // for it. v[2] carries the offset over to the NIC reader and is not a version number.
        const unsigned at = sb_configBytes(sb_revision(Le32(mBuffer)));
        if (!at || mSize < at + 4) return Fail(kBadBootCodeFile);
        file.v[0] = mBuffer[at], file.v[1] = mBuffer[at + 1], file.v[2] = at;
        return true;
    }
    case kOther:
        if (mSize < 0x98) return Fail(kBadBootCodeFile);
        // Taken as one little-endian word, just as the NIC's is: bytes 1 and 2 give 0x0201.
        file.v[0] = Le16(mBuffer + 0x96);
        return true;
    default: return Fail(kBadBootCodeFile);
    }
}

// Needs a Version already filled by BootCodeFileVersion, since form, v[1] and v[2] steer the read.
bool FilterDevices::BootCodeNicVersion(Version& nic, const Version& file) {
    switch (file.form) {
    case kHwSelfBoot: {
        uint32_t words[32];
        // A different number in the top five bits is an error rather than a comparison, because
        // the versions would not be on the same scale.
        if (hw_sb_loadNvram(words, 32) != kOk || (words[1] >> 27) != file.v[1]) return Fail(kBadBootCodeFile);
        nic.v[0] = words[1] >> 22 & 0x1F;
        return true;
    }
    case kSwSelfBoot: {
        const unsigned at = file.v[2];
        uint32_t words[20] = {};
        // Reads just far enough to include the version word: offset 0x2C is word 11, so 12 words
        // are read.
        if (sb_loadNvram(words, at / 4 + 1, nullptr) != kOk || !sb_isFormat1(words[0])) return Fail(kBadBootCodeFile);
        uint8_t revision[4];
        // A byte copy keeps the NVRAM order, so these bytes line up with the two taken directly
        // from the file.
        std::memcpy(revision, &words[at / 4], 4);
        nic.v[0] = revision[0], nic.v[1] = revision[1];
        return true;
    }
    default:
        if (!HasEEPROMInfo()) return Fail(kNvramReadFailed);
        nic.v[0] = Le16(Nic().nvram_header + 0x96);
        return true;
    }
}

bool FilterDevices::PxeNicVersion(Version& nic, const Version&) {
    if (!NvramEngineUsable()) return Fail(kNoDirectory);
    unsigned x86 = 0, efi = 0;
    if (GetPXEVer(&x86, &efi) != kOk) return Fail(kNoVersionInfo);
    // Just the low 24 bits of each level are compared; the file side is masked in the same way.
    nic.v[0] = x86 & 0xFFFFFF, nic.v[1] = efi & 0xFFFFFF;
    return true;
}

bool FilterDevices::PxeFileVersion(Version& file) {
    eXRBType form = kXrbUnknown;
    unsigned version = 0, x86 = 0, efi = 0;
    // Both checks are needed: the first can accept an image without walking the ROM chain, and the
    // second supplies the two levels. Local variables keep the form and version stored by Validate
    // unchanged.
    if (!isValidXRBFile(mBuffer, mSize, form, version) || !valid_xrb_hdr(mBuffer, mSize, &x86, &efi))
        return Fail(kBadXrbImage);
    file.v[0] = x86 & 0xFFFFFF, file.v[1] = efi & 0xFFFFFF;
    return true;
}

bool FilterDevices::GetCurrentISCSIVersion(unsigned& a, unsigned& b, unsigned& c) {
    if (!NvramEngineUsable()) return Fail(kFeatureNotSupported);
    if (!HasEEPROMInfo()) return false;
    uint32_t o = 0;
    // The NVRAM header is searched with the same directory reader as a file; its size is given as
    // 0x200 bytes.
    if (!FileEntry(Nic().nvram_header, 0x200, 9, &o)) return false;
    alignas(4) uint8_t head[16];
    if (NvRead(o, head, 4) != 0) return false;
    alignas(4) uint8_t text[12] = {};
    // The offset in the header need not be a multiple of four, hence the unaligned read. Two words
    // give 8 characters, the length of "v2.10.12"; the next line ends the text there.
    if (ReadFirmwareUnAligned(reinterpret_cast<unsigned*>(text), o + Le16(head + 4), 2) != kOk) return false;
    text[8] = 0;
    return std::sscanf(reinterpret_cast<const char*>(text), "v%u.%u.%u", &a, &b, &c) == 3;
}

bool FilterDevices::IscsiNicVersion(Version& nic, const Version&) {
    // Fail runs if the read was false, and its code replaces the one GetCurrentISCSIVersion may
    // have set. The three similar readers work alike.
    return GetCurrentISCSIVersion(nic.v[0], nic.v[1], nic.v[2]) || Fail(kNoVersionInfo);
}
bool FilterDevices::IscsiFileVersion(Version& file) {
    return GetISCSIVersion(mBuffer, mSize, file.v[0], file.v[1], file.v[2]) || Fail(kNoVersionInfo);
}

bool FilterDevices::GetCurrentJVQVersion(unsigned& a, unsigned& b, unsigned& c) {
    if (!NvramEngineUsable()) return Fail(kFeatureNotSupported);
    a = b = c = 0;
    DirEntry e;
    // An entry of length 0 counts as no JVQ image, and the version is then reported as missing
    // rather than as 0.0.0.
    if (FindEntry(0x88, e) != kOk || e.Length() == 0) return false;
    alignas(4) uint8_t head[20];
    // Five words cover bytes 16 to 18, which hold the version here; in a file the same numbers are
    // at 36 to 38.
    if (NvRead(e.offset, head, 5) != 0) return false;
    a = head[16], b = head[17], c = head[18];
    return true;
}

bool FilterDevices::JvqNicVersion(Version& nic, const Version&) {
    return GetCurrentJVQVersion(nic.v[0], nic.v[1], nic.v[2]) || Fail(kNoVersionInfo);
}
bool FilterDevices::JvqFileVersion(Version& file) {
    return GetJVQVersion(mBuffer, mSize, file.v[0], file.v[1], file.v[2]) || Fail(kNoVersionInfo);
}

// "%d.%02d" of a management file's version text (major, minor; no third number).
void FilterDevices::MgmtFileVersion(Version& file) {
    int major = 0, minor = 0;
    // Callers must have checked for at least 12 bytes, or the unsigned subtraction would wrap. At
    // most 16 characters are scanned.
    ScanMajorMinor(reinterpret_cast<const char*>(mBuffer + 12), std::min(mSize - 12, 16u), major, minor);
    file.v[0] = static_cast<unsigned>(major), file.v[1] = static_cast<unsigned>(minor);
}

bool FilterDevices::RzpFileVersion(Version& file) {
    // The NIC is asked first, so one without RZP support reports that even when the file is bad.
    if (!rzp_supported()) return Fail(kRzpNotSupported);
    if (mSize < 12 || std::memcmp(mBuffer, "RZP\x1A", 4) != 0) return Fail(kBadRzpImage);
    MgmtFileVersion(file);
    return true;
}

bool FilterDevices::RzpNicVersion(Version& nic, const Version&) {
    int major = 0, minor = 0, undetermined = 0;
    if (rzp_GetNvramVersion(&major, &minor, &undetermined) != kOk) return Fail(kNoVersionInfo);
    // A version that was found but could not be settled gets its own code and is not compared.
    if (undetermined) return Fail(kNoRzpConfig);
    nic.v[0] = static_cast<unsigned>(major), nic.v[1] = static_cast<unsigned>(minor);
    return true;
}

bool FilterDevices::AsfFileVersion(Version& file) {
    // NIC conditions are checked in the file reader because it runs first for this kind; their
    // codes therefore come before those about the file.
    if (!NvramEngineUsable()) return Fail(kAsfNotInNic);
    if (InterfaceDown()) return Fail(kInterfaceDown);
    if (mSize < 12 || std::memcmp(mBuffer, "ASF\x1A", 4) != 0) return Fail(kBadAsfImage);
    MgmtFileVersion(file);
    return true;
}

bool FilterDevices::AsfNicVersion(Version& nic, const Version&) {
    int ok = 0;
    asf_GetCfgVersion(&ok);
    // Success is taken from the output value. No code is set here, and none for a failed version
    // read below.
    if (!ok) return false;
    int major = 0, minor = 0, ipmi = 0, notFound = 1;
    if (asf_GetNvramVersion(&major, &minor, &ipmi, &notFound) != 0) {
        Out(kOutPlain, "\r\n");
        return false;
    }
    if (notFound) return Fail(kNoVersionInfo);
    const bool fileIpmi = mBuffer[9] == 2 || mBuffer[9] == 3;
    // IPMI and plain ASF firmware are not compared with each other; a difference in type is an
    // error.
    if ((ipmi != 0) != fileIpmi) return Fail(kDirMismatch);
    nic.v[0] = static_cast<unsigned>(major), nic.v[1] = static_cast<unsigned>(minor);
    return true;
}

bool FilterDevices::getBCSupportedDevList(std::vector<unsigned>& d) {
    if (mFwFileType != kBootCode) return Fail(kBadFileFormat);
    if (mBootCodeType == kInvalid) return Fail(kBadBootCodeFile);
    // Passes true for the downgrade step, so a NIC whose boot code is not older than the file is
    // left out unless the force flag is set.
    return List(d, [&](unsigned i) { return isBootCodeValidForDevice(mBuffer, mSize, mFwFileType, mBootCodeType, i, true); });
}
bool FilterDevices::getXRBSupportedDevList(std::vector<unsigned>& d) {
    // An image whose form stayed unknown fails here, where the device test would just have
    // produced an empty list.
    if (mFwFileType != kXrb || mXrbType == kXrbUnknown) return Fail(kBadFileFormat);
    return List(d, [&](unsigned i) { return isPXEValidForDevice(mBuffer, mSize, mXrbType, i); });
}
bool FilterDevices::getASFSupportedDevList(std::vector<unsigned>& d) {
    if (mFwFileType != kAsf) return Fail(kBadAsfImage);
    return List(d, [&](unsigned i) { return isASFValidForDevice(mBuffer, mSize, i); });
}
bool FilterDevices::getMGMTSupportedDevList(std::vector<unsigned>& d) {
    if (mFwFileType != kMgmt) return Fail(kBadRzpImage);
    return List(d, [&](unsigned i) { return isMGMTValidForDevice(mBuffer, mSize, i); });
}
bool FilterDevices::getRZPSupportedDevList(std::vector<unsigned>& d) {
    if (mFwFileType != kRzp) return Fail(kBadRzpImage);
    return List(d, [&](unsigned i) { return isRZPValidForDevice(mBuffer, mSize, i); });
}
bool FilterDevices::getISCSISupportedDevList(std::vector<unsigned>& d) {
    if (mFwFileType != kIscsi) return Fail(kBadIscsiImage);
    return List(d, [&](unsigned i) { return isISCSIValidForDevice(mBuffer, mSize, i); });
}
bool FilterDevices::getDumpSupportedDevList(std::vector<unsigned>& d) {
    if (mFwFileType != kDump) return Fail(kBadFirmwareFile);
    // Calls the overload that takes a kind, as the object's kind has been checked above.
    return List(d, [&](unsigned i) { return isDumpValidForDevice(kDump, i); });
}
bool FilterDevices::getQarnSupportedDevList(std::vector<unsigned>& d) {
    // This kind, VPD and user data have no file format check in Validate, so the lists depend on
    // the NICs alone.
    if (mFwFileType != kQarn) return Fail(kBadFirmwareFile);
    return List(d, [&](unsigned i) { return isValidForQarnDevice(kQarn, i); });
}
bool FilterDevices::getVPDSupportedDevList(std::vector<unsigned>& d) {
    if (mFwFileType != kVpd) return Fail(kBadFirmwareFile);
    return List(d, [&](unsigned i) { return isValidForVPDDevice(kVpd, i); });
}
bool FilterDevices::getUSERSupportedDevList(std::vector<unsigned>& d) {
    if (mFwFileType != kUser) return Fail(kBadFirmwareFile);
    return List(d, [&](unsigned i) { return isValidForUSERDevice(kUser, i); });
}
bool FilterDevices::getJVQSupportedDevList(std::vector<unsigned>& d) {
    if (mFwFileType != kJvq) return Fail(kBadJvqImage);
    // The device test prints a message for each NIC it refuses for lack of support, so building
    // this list can write several lines.
    return List(d, [&](unsigned i) { return isJVQValidForDevice(mBuffer, mSize, i); });
}
