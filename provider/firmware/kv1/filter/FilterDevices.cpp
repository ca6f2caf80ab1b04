// The filter object: construction over a file or a buffer, the format check of each kind, the
// version texts, and the dispatch into the per-kind device tests and lists.
#include "provider/firmware/kv1/filter/FilterDevices.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "src/common/chips/ChipRows.h"
#include "provider/firmware/kv1/EngineCommands.h"
#include "provider/firmware/kv1/nvram/FlashGeometry.h"
#include "provider/firmware/kv1/images/ImageCommon.h"
#include "provider/firmware/kv1/Kv1Codes.h"
#include "provider/firmware/kv1/nvram/NvramUtil.h"
#include "provider/firmware/selfboot/SelfBoot.h"

using namespace kv1;

namespace {

// Loads a firmware file, or copies a caller's buffer, and tests it against the format that its
// kind calls for. Both constructors end in Validate, which stores the boot code form, the XRB form
// and the XRB version that the version text and the device tests read later. Checks report failure
// through Fail, so mErrorCode holds the last code set, not a history. Results depend on the
// selected NIC as well as on the bytes, because the boot code check reads Nic(). The Filter
// functions at the end build a temporary object per call and ask isValid before anything else.
constexpr const char* kSupportedModels[] = {"Q194", "Q407", "Q268", "Q392", "Q148", "Q923",
                                            "Q269", "Q632", "Q839", "Q986", "Q314"};
constexpr uint32_t kLastEarlyChip = 0xC;
constexpr unsigned kMaxFile = 0x400000;

// Tests pointer and length before comparing, so a null or short buffer is a plain mismatch. memcmp
// is used because the magics are raw bytes that end in 0x1A, not C strings.
bool Magic4(const uint8_t* b, unsigned n, const char* m) { return b && n >= 4 && std::memcmp(b, m, 4) == 0; }

// A NUL-terminated text at `at`, ending at the file's end; false when `at` lies outside.
bool CopyText(const uint8_t* b, unsigned n, uint64_t at, char* out, unsigned capacity) {
    // The offset is 64 bits wide so that sums of 32-bit file fields arrive here without having
    // wrapped. An offset equal to the size is already outside, which also covers an empty file.
    if (at >= n || capacity == 0) return false;
    // One place is kept for the NUL: a capacity of 32 takes at most 31 characters and cuts the
    // rest.
    unsigned k = 0;
    while (at + k < n && b[at + k] && k + 1 < capacity) out[k] = static_cast<char>(b[at + k]), ++k;
    out[k] = 0;
    return true;
}

// All three numbers must be read. "v2.7" yields two and fails, though a and b have been
// overwritten by then; text after the third number is ignored.
bool ScanVersion(const char* text, unsigned& a, unsigned& b, unsigned& c) {
    return std::sscanf(text, "v%u.%u.%u", &a, &b, &c) == 3;
}

}  // namespace

// The early exits leave mBuffer null and mSize 0. Their order matters: the kind is tested first,
// and the name's length is known before it is copied into the member.
FilterDevices::FilterDevices(const char* fileName, eFwFileType kind)
    : mFileName{}, mIsValid(true), mBuffer(nullptr), mSize(0), mBootCodeType(kInvalid), mXrbType(kXrbUnknown),
      mFwFileType(kind), mXrbVersion(0), mErrorCode(0), mFromBuffer(false) {
    if (kind == kUnknown) {
        mIsValid = Fail(kBadImageFormat);
        return;
    }
    if (!fileName) {
        mIsValid = Fail(kNoFile);
        return;
    }
    // Longer names would name a different file once cut: refused whole.
    if (std::strlen(fileName) >= sizeof mFileName) {
        mIsValid = Fail(kBadArgs);
        return;
    }
    // The length test above leaves names of at most 511 characters, which fit the 512-byte member
    // with their NUL.
    std::strcpy(mFileName, fileName);
    char* buffer = nullptr;
    if (!UtilReadFileMemAlloc(fileName, 0, 0, kMaxFile, &mSize, &buffer, 0)) {
        // Drops whatever size the reader may have stored, so that a failed object pairs a null
        // buffer with size 0.
        mSize = 0;
        mIsValid = Fail(kReadImageFile);
        return;
    }
    // From here the object owns the reader's memory and gives it back in the destructor.
    mBuffer = reinterpret_cast<uint8_t*>(buffer);
    mIsValid = Validate();
}

// Works on its own copy, so the caller may release the buffer once this returns. mFromBuffer tells
// Validate that there is no file on disk to look for.
FilterDevices::FilterDevices(const char* buffer, unsigned size, eFwFileType kind)
    : mFileName{}, mIsValid(true), mBuffer(nullptr), mSize(0), mBootCodeType(kInvalid), mXrbType(kXrbUnknown),
      mFwFileType(kind), mXrbVersion(0), mErrorCode(0), mFromBuffer(true) {
    if (kind == kUnknown) {
        mIsValid = Fail(kBadImageFormat);
        return;
    }
    // Size 0 still asks for one byte, so a null result means out of memory and not empty input.
    // Empty input goes on to Validate, where the kinds with a format check refuse it.
    mBuffer = reinterpret_cast<uint8_t*>(AllocWrapper(size ? size : 1));
    if (!mBuffer) {
        mIsValid = Fail(kNoMemory);
        return;
    }
    // memcpy needs valid pointers even for zero bytes, so an empty input may come with a null
    // buffer.
    if (size) std::memcpy(mBuffer, buffer, size);
    mSize = size;
    mIsValid = Validate();
}

// Frees the one buffer the object owns, whether the file reader or AllocWrapper supplied it. The
// deleted copy operations keep two objects from freeing the same memory.
FilterDevices::~FilterDevices() {
    mFwFileType = kUnknown;
    std::memset(mFileName, 0, sizeof mFileName);
    FreeWrapper(reinterpret_cast<char*>(mBuffer));
    mBuffer = nullptr;
    mSize = 0;
}

bool FilterDevices::isDeviceSupported(_HX_ADAPTER_INFO_EX& adapter) {
    // Drops the low 12 bits to get the chip code: 0xC123 gives 0xC and is accepted at once, while
    // 0xD000 gives 0xD and has to be found through the model list.
    const uint32_t code = adapter.upper_misc_host_ctrl_reg >> 12;
    if (code <= kLastEarlyChip) return true;
    for (const char* model : kSupportedModels) {
        const hxchip::ChipRow* row = hxchip::ChipRowByName(model);
        // A model without a row is skipped, so a gap in the chip table does not end the search.
        if (row && row->code == code) return true;
    }
    return false;
}

// Runs the check for the object's kind and, on failure, replaces the code that check had set with
// the number given beside it. Six kinds share 68, so a caller cannot tell them apart by the code.
bool FilterDevices::Validate() {
    struct stat st;
    // A file object also needs its path to be present on disk at this point, although the contents
    // were read before.
    if (!mFromBuffer && (!mFileName[0] || ::stat(mFileName, &st) != 0)) return Fail(kNoFile);
    const uint8_t* b = mBuffer;
    const unsigned n = mSize;
    bool ok = true;
    int code = 0;
    switch (mFwFileType) {
    case kBootCode: ok = isValidBootCodeFile(b, n, mFwFileType, mBootCodeType), code = 75; break;
    case kXrb: ok = isValidXRBFile(b, n, mXrbType, mXrbVersion), code = 69; break;
    case kAsf: ok = isValidASFFile(b, n), code = 36; break;
    case kMgmt: ok = isValidMGMTFile(b, n), code = 68; break;
    case kRzp: ok = isValidRZPFile(b, n), code = 68; break;
    case kIscsi: ok = isValidISCSIFile(b, n), code = 67; break;
    case kDump: ok = isValidDumpFile(b, n, mBootCodeType), code = 77; break;
    case kJvq: ok = isValidJVQFile(b, n), code = 121; break;
    case kIpmi: ok = isValidIPMIFile(b, n), code = 68; break;
    case kNcsi: ok = isValidNCSIFile(b, n), code = 68; break;
    case kDash: ok = isValidDASHFile(b, n), code = 68; break;
    case kSmash: ok = isValidSMASHFile(b, n), code = 68; break;
    case kUnknown: return false;
    default: return true;  // kQarn, kVpd, kUser: no file format
    }
    return ok ? true : Fail(code);
}

bool FilterDevices::isValidBootCodeFile(const uint8_t* b, unsigned n, eFwFileType, eBootCodeType& form) {
    form = kInvalid;
    if (!b || n == 0) return Fail(kBadBootCodeFile);
    // These two bytes are tested first, so they decide the form before the 0xA5, 0xB5 and legacy
    // marks are looked at.
    if (n >= 4 && b[2] == 0xAB && b[3] == 0xCD) {
        constexpr unsigned kHead = 544;
        if (n < kHead) return Fail(kBadBootCodeFile);
        uint32_t copy[kHead / 4];
        // The words are swapped in place, so this works on a copy; the caller's bytes are const
        // and are needed unswapped later.
        std::memcpy(copy, b, kHead);
        swap_buffer(copy, kHead / 4);
        if (hw_sb_verifyContent_buff(copy, 1, 1) != 0) return Fail(kBadBootCodeFile);
        form = kHwSelfBoot;
        return true;
    }
    // The marks accepted below depend on the selected NIC: the same bytes can pass with one NIC
    // selected and fail with another.
    const bool usesNvram = Nic().use_nvram == 1;
    if (n >= 4 && ((usesNvram && b[0] == 0xA5) || b[3] == 0xA5)) {
        // Refused without setting a code here; Validate and the dump check supply theirs.
        if (b[0] == 0xA5) return false;
        // At least one of the top three bits of byte 2 must be set: 0x20 passes and 0x1F does not.
        if ((b[2] & 0xE0) == 0) return Fail(kBadBootCodeFile);
        form = kSwSelfBoot;
        return true;
    }
    if (n >= 4 && !usesNvram && b[3] == 0xB5) {
        form = kSelfBootII;
        return true;
    }
    // The magic alone settles this form, so later readers must check the length for the fields
    // they use, such as 0x98 bytes for the version.
    if (n >= 4 && Be32(b) == kLegacyMagic) {
        form = kOther;
        return true;
    }
    return Fail(kBadBootCodeFile);
}

bool FilterDevices::isValidDumpFile(const uint8_t* b, unsigned n, eBootCodeType& form) {
    form = kInvalid;
    if (b && n && isValidBootCodeFile(b, n, kDump, form)) return true;
    return Fail(kBadFirmwareFile);
}

// Looks at image headers at 0 and 0x8000. An iPXE name or a vendor block together with a PCI
// structure settles the answer in the loop; otherwise valid_xrb_hdr decides. The form can still be
// kXrbUnknown on success, and isPXEValidForDevice then refuses the image.
bool FilterDevices::isValidXRBFile(const uint8_t* b, unsigned n, eXRBType& form, unsigned& version) {
    form = kXrbUnknown;
    if (!b || n == 0) return Fail(kBadXrbImage);
    const bool clp = n >= 43 && std::memcmp(b + 35, "CLP HDR ", 8) == 0;
    if (!clp && n >= 43 && std::memcmp(b + 35, "ISBT    ", 8) == 0) {
        Out(kOutError, "Invalid PXE image!\r\n");
        return Fail(kBadXrbImage);
    }
    for (unsigned w = 0; w < 2; ++w) {
        const uint64_t o = w * 0x8000ull;
        if (o + 32 > n) return Fail(kBadXrbImage);
        // The first image must carry the signature; at 0x8000 its absence just ends the loop.
        if (b[o] != 0x55 || b[o + 1] != 0xAA) {
            if (w == 0) return Fail(kBadXrbImage);
            break;
        }
        // The length byte counts 512-byte blocks: 0x40 stands for 0x8000 bytes, which must lie
        // inside the file.
        if (o + uint64_t{b[o + 2]} * 512 > n) return Fail(kBadXrbImage);
        if (clp) form = kXrbClp;
        const unsigned vd = Le16(b + o + 8), pcir = Le16(b + o + 0x18);
        const bool pcirIn = pcir && o + pcir + 0x16 <= n;
        if (vd == 0) {
            // With no vendor block, the Plug and Play header at the pointer in 0x1A leads to the
            // product name. Both pointers count from the image start and are bounded before use.
            const unsigned pnp = Le16(b + o + 0x1A);
            if (pnp && o + pnp + 0x12 <= n) {
                const unsigned name = Le16(b + o + pnp + 0x10);
                if (name && o + name + 4 <= n && std::memcmp(b + o + name, "iPXE", 4) == 0) {
                    form = kXrbIpxe;
                    version = pcirIn ? Le16(b + o + pcir + 0x12) : 0;
                    return true;
                }
            }
        } else {
            if (o + vd + 0x20 > n) return Fail(kBadXrbImage);
            const unsigned flags = Le16(b + o + vd);
            version = Le32(b + o + vd + 0x1C);
            Dbg("***** vendordata_ptr->PxeVersion = 0x%x, version = 0x%x\n", version, version);
            // Bit 0x0800 with 0x1000 marks the PCI Express form. Without 0x1000 the form is
            // recorded as PCI and the file is refused.
            if (flags & 0x0800) {
                if (flags & 0x1000) {
                    form = kXrbPciE;
                } else {
                    form = kXrbPci;
                    return false;
                }
            }
        }
        // With both structures present the answer is final here, and the second image is not
        // looked at.
        if (pcir && vd) {
            const unsigned flags = Le16(b + o + vd);
            return pcirIn && (flags & 0x0800) && form == kXrbPciE && Le16(b + o + pcir + 6) == 0x2677;
        }
    }
    if (valid_xrb_hdr(b, n, nullptr, nullptr)) return true;
    return Fail(kBadXrbImage);
}

bool FilterDevices::isValidISCSIFile(const uint8_t* b, unsigned n) {
    if (!b || n == 0) return Fail(kBadIscsiImage);
    // This mark is enough by itself: the segments are not walked.
    if (n >= 4 && b[2] == 'i' && b[3] == 'b') return true;
    if (n >= 12 && Le32(b + 4) == 2 && !(b[8] == 0 && b[9] == 0 && b[10] == 0x69 && b[11] == 0x62)) return false;
    SegmentWalk walk(b, n);
    Segment s;
    while (walk.next(s))
        if (!s.HeaderHolds()) return Fail(kBadIscsiImage);
    // The loop ends both at the end of the chain and at a break in it, so broken() has to be asked
    // afterwards.
    return walk.broken() ? Fail(kBadIscsiImage) : true;
}

bool FilterDevices::isValidJVQFile(const uint8_t* b, unsigned n) {
    if (!b || n == 0) return Fail(kBadJvqImage);
    SegmentWalk walk(b, n);
    Segment s;
    while (walk.next(s))
        if (s.magic != kSegMagic || s.version != 2 || !s.Tag(0, 'j', 'v', 'q')) return Fail(kBadJvqImage);
    return walk.broken() ? Fail(kBadJvqImage) : true;
}

bool FilterDevices::isValidASFFile(const uint8_t* b, unsigned n) {
    return Magic4(b, n, "ASF\x1A") ? true : Fail(kBadAsfImage);
}
// An IPMI file is an ASF file whose text at byte 12 starts with ASFIPMI, hence 12 + 7 = 19 bytes.
// Such a file also passes the plain ASF check.
bool FilterDevices::isValidIPMIFile(const uint8_t* b, unsigned n) {
    if (!b || n == 0) return Fail(kBadRzpImage);
    return Magic4(b, n, "ASF\x1A") && n >= 19 && std::memcmp(b + 12, "ASFIPMI", 7) == 0;
}
bool FilterDevices::isValidMGMTFile(const uint8_t* b, unsigned n) {
    if (!b || n == 0) return Fail(kBadRzpImage);
    return Magic4(b, n, "KSX\x1A");
}
// This kind and the next two share the KSX magic and differ in byte 5: 7, 6 or 13. The length test
// comes before that byte is read.
bool FilterDevices::isValidNCSIFile(const uint8_t* b, unsigned n) { return isValidMGMTFile(b, n) && n > 5 && b[5] == 7; }
bool FilterDevices::isValidDASHFile(const uint8_t* b, unsigned n) { return isValidMGMTFile(b, n) && n > 5 && b[5] == 6; }
bool FilterDevices::isValidSMASHFile(const uint8_t* b, unsigned n) { return isValidMGMTFile(b, n) && n > 5 && b[5] == 13; }
bool FilterDevices::isValidRZPFile(const uint8_t* b, unsigned n) {
    return Magic4(b, n, "RZP\x1A") ? true : Fail(kBadRzpImage);
}

bool FilterDevices::GetISCSIVersion(const uint8_t* b, unsigned n, unsigned& major, unsigned& minor, unsigned& build) {
    if (!isValidISCSIFile(b, n)) return false;
    SegmentWalk walk(b, n);
    Segment s;
    while (walk.next(s)) {
        // The headers are tested again because the short path in isValidISCSIFile accepts a file
        // without walking it.
        if (!s.HeaderHolds() || !s.Tag(0, 0, 0x69, 0x62)) continue;
        if (s.length < 6) return false;
        // The 16-bit field at data bytes 4 and 5 counts from the end of the segment header. The
        // first matching segment decides; later ones are not tried.
        const uint64_t at = uint64_t{s.at} + kSegHeader + Le16(s.data + 4);
        char text[32];
        return CopyText(b, n, at, text, sizeof text) && ScanVersion(text, major, minor, build);
    }
    return false;
}

bool FilterDevices::GetJVQVersion(const uint8_t* b, unsigned n, unsigned& major, unsigned& minor, unsigned& build) {
    major = minor = build = 0;
    if (!isValidJVQFile(b, n) || n < 39 || Le32(b) != kSegMagic || !(b[9] == 'j' && b[10] == 'v' && b[11] == 'q'))
        return false;
    major = b[36], minor = b[37], build = b[38];
    return true;
}

bool FilterDevices::getFwFileVerStr(char* version, unsigned capacity) {
    if (!version || capacity == 0) return false;
    const uint8_t* b = mBuffer;
    const unsigned n = mSize;
    switch (mFwFileType) {
    case kBootCode: {
        if (n < 0x98) return false;
        const uint32_t p = Be32(b + 0x0C);
        // When the pointed-to code has this shape, its third word is the text's load address.
        // Subtracting the base at 0x04 turns it into a file offset: p 0x200, address 0x3010 and
        // base 0x3000 give 0x210.
        if (uint64_t{p} + 12 <= n && (b[p] >> 2) == 3 && Be32(b + p + 4) == 0) {
            const uint64_t at = uint64_t{p} + Be32(b + p + 8) - Be32(b + 0x04);
            return CopyText(b, n, at & 0xFFFFFFFFull, version, capacity);
        }
        std::snprintf(version, capacity, "v%u.%u", b[0x96], b[0x97]);
        return true;
    }
    case kXrb: {
        const unsigned v = mXrbVersion;
        // iPXE packs its major number in bits 12 to 15, with bit 7 adding 16: 0x1285 reads as
        // v17.2.5. Other images use one byte per number: 0x010203 reads as v1.2.3.
        if (mXrbType == kXrbIpxe)
            std::snprintf(version, capacity, "iPXE v%u.%u.%u", ((v >> 12) & 0xF) + ((v & 0x80) ? 16 : 0), (v >> 8) & 0xF,
                          v & 0x7F);
        else
            std::snprintf(version, capacity, "v%u.%u.%u", (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
        return true;
    }
    case kAsf:
    case kRzp:
    case kIpmi: return CopyText(b, n, 12, version, capacity);
    case kNcsi:
    case kDash:
    case kSmash: return CopyText(b, n, 8, version, capacity);
    case kIscsi: {
        unsigned a = 0, c = 0, d = 0;
        if (!GetISCSIVersion(b, n, a, c, d)) return false;
        std::snprintf(version, capacity, "v%u.%u.%u", a, c, d);
        return true;
    }
    default: return false;
    }
}

// The argument is ignored: the kind given at construction decides. Boot code is tested without the
// downgrade step here, unlike in getDevices.
bool FilterDevices::isFwValidForCurrentDevice(eFwFileType) {
    const unsigned s = *gpNvm->m_global_vars.g_uCurSel;
    switch (mFwFileType) {
    case kBootCode: return isBootCodeValidForDevice(mBuffer, mSize, mFwFileType, mBootCodeType, s, false);
    case kXrb: return isPXEValidForDevice(mBuffer, mSize, mXrbType, s);
    case kAsf:
    case kIpmi: return isASFValidForDevice(mBuffer, mSize, s);
    case kRzp: return isRZPValidForDevice(mBuffer, mSize, s);
    case kIscsi: return isISCSIValidForDevice(mBuffer, mSize, s);
    case kDump: return isDumpValidForDevice(s);
    case kJvq: return isJVQValidForDevice(mBuffer, mSize, s);
    case kNcsi:
    case kDash:
    case kSmash: return isMGMTValidForDevice(mBuffer, mSize, s);
    default: return false;
    }
}

bool FilterDevices::getDevices(std::vector<unsigned>& devices) {
    if (!isValid()) return false;
    // One NIC whose NVRAM information cannot be had fails the whole request, before the caller's
    // list is touched.
    const unsigned count = *gpNvm->m_global_vars.g_nQarnNics;
    for (unsigned i = 0; i < count; ++i) {
        ChangeCurSel sel(i);
        if (!HasEEPROMInfo()) return Fail(kNoNvramSize);
    }
    devices.clear();
    switch (mFwFileType) {
    case kBootCode: return getBCSupportedDevList(devices);
    case kXrb: return getXRBSupportedDevList(devices);
    case kAsf: return getASFSupportedDevList(devices);
    case kMgmt: return getMGMTSupportedDevList(devices);
    case kRzp: return getRZPSupportedDevList(devices);
    case kIscsi: return getISCSISupportedDevList(devices);
    case kDump: return getDumpSupportedDevList(devices);
    case kQarn: return getQarnSupportedDevList(devices);
    case kVpd: return getVPDSupportedDevList(devices);
    case kUser: return getUSERSupportedDevList(devices);
    case kJvq: return getJVQSupportedDevList(devices);
    default: return false;
    }
}

// The facade's entries.
bool FilterIsDeviceSupported(_HX_ADAPTER_INFO_EX& adapter) { return FilterDevices::isDeviceSupported(adapter); }

bool FilterIsValidFwFile(char* file, unsigned type) {
    FilterDevices f(file, static_cast<eFwFileType>(type));
    return f.isValid() && f.isFwValidForCurrentDevice(static_cast<eFwFileType>(type));
}

// The caller's buffer must hold kFwVersionText (64) bytes, since that default capacity is what
// gets passed on.
bool FilterGetFwFileVerStr(char* file, unsigned type, char* version) {
    FilterDevices f(file, static_cast<eFwFileType>(type));
    return f.isValid() && f.getFwFileVerStr(version);
}

// Gives 1 when the list was built, even if it is empty, and 0 on failure.
int FilterGetDevices(char* file, unsigned type, std::vector<unsigned>& devices) {
    FilterDevices f(file, static_cast<eFwFileType>(type));
    return f.isValid() && f.getDevices(devices);
}
