// The selected chip's self-boot II block against a self-boot file, and dumped as one.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "provider/firmware/kv1/nvram/ChipTests.h"
#include "provider/firmware/kv1/nvram/NvramCore.h"
#include "provider/firmware/kv1/nvram/NvramUtil.h"
#include "provider/firmware/selfboot/OtpConfig.h"
#include "provider/firmware/selfboot/OtpCpv.h"
#include "provider/firmware/selfboot/OtpImage.h"
#include "provider/firmware/selfboot/OtpPatch.h"
#include "provider/firmware/selfboot/OtpTranslate.h"

using namespace kv1;

namespace {

// The comparer's verdict on a word that differs (also its out byte).
constexpr int kImagesDiffer = 7;

// The block of the selected chip in its in-memory form, with the patch area it sorts into.
struct Record {
    // Must be set before the accessors below are used, because they choose the member by it and a
    // kind of None falls through to the zarnik one.
    OtpKind kind = OtpKind::None;
    selfboot_otp_t wenrow{};
    selfboot_oxb_otp_t oxbrel{};
    selfboot_zar_otp_t zarnik{};
    uint8_t* Bytes() {
        return kind == OtpKind::Wenrow ? reinterpret_cast<uint8_t*>(&wenrow)
               : kind == OtpKind::Oxbrel ? oxbrel.bytes : zarnik.bytes;
    }
    // The patch area lies behind the base words: 84 + 140 makes the 224 bytes of an Oxbrel block,
    // 96 + 144 the 240 of a Zarnik one.
    uint8_t* Area() {
        return kind == OtpKind::Wenrow ? reinterpret_cast<uint8_t*>(wenrow.patch)
               : kind == OtpKind::Oxbrel ? oxbrel.bytes + 84 : zarnik.bytes + 96;
    }
    unsigned AreaBytes() const {
        return kind == OtpKind::Wenrow ? util_get_OTP_max_patch_size() : kind == OtpKind::Oxbrel ? 140 : 144;
    }
    // The self-boot revision a file must carry to be compared with this kind of block.
    unsigned Revision() const { return kind == OtpKind::Wenrow ? 3 : kind == OtpKind::Oxbrel ? 5 : 7; }
};

// The minor revision of the record; false when a Wenrow block has none.
bool Minor(Record& r, uint16_t* minor) {
    *minor = 0;
    // Only the Wenrow search can come up empty; the other two layouts derive the number from their
    // first two words and report success.
    switch (r.kind) {
    case OtpKind::Wenrow: {
        uint16_t state = 0;
        return sb_otp_findCPV(&r.wenrow, minor, &state) != nullptr;
    }
    case OtpKind::Oxbrel: {
        uint32_t base[2];
        std::memcpy(base, r.oxbrel.bytes, sizeof base);
        oxb_otp_get_minorRev(base, minor, nullptr, nullptr);
        return true;
    }
    case OtpKind::Zarnik: {
        uint32_t base[2];
        std::memcpy(base, r.zarnik.bytes, sizeof base);
        zar_otp_get_minorRev(base, minor, nullptr, nullptr);
        return true;
    }
    case OtpKind::None: break;
    }
    return false;
}

// Active patches in number order back into the area; false when the chain cannot be sorted.
bool SortChain(Record& r) {
    uint32_t sorted = 0;
    // Takes ownership of the returned buffer. `sorted` is its size in bytes, hence the division by
    // 4 for the copy, which counts words.
    std::unique_ptr<uint8_t[]> s(sb2_sort_patch(r.Bytes(), &sorted));
    if (!s) return false;
    sb2_copy_patch_to_otp(r.Area(), r.AreaBytes(), s.get(), sorted / 4);
    return true;
}

// Turns the record into the image form that a self-boot file has, with its length in bytes. The
// chain should be sorted first, as both callers do.
void Build(Record& r, SbBuilt* out, uint32_t* bytes, uint16_t minor) {
    switch (r.kind) {
    case OtpKind::Wenrow: sb2_tosbr3(&r.wenrow, out, bytes, minor); break;
    case OtpKind::Oxbrel: sb2_tosbr5(&r.oxbrel, out, bytes, minor); break;
    case OtpKind::Zarnik: sb2_tosbr7(&r.zarnik, out, bytes, minor); break;
    case OtpKind::None: *bytes = 0; break;
    }
}

// The record from block bytes as they lie in OTP.
void Load(Record& r, const uint8_t* bytes, unsigned length) {
    // The kind comes from the selected chip, not from the bytes, and it decides which loader reads
    // them.
    r.kind = sb2_kind();
    if (r.kind == OtpKind::Wenrow) sb_otp_loadimage2structure(bytes, &r.wenrow, length);
    else if (r.kind == OtpKind::Oxbrel) oxb_otp_loadimage2structure(bytes, &r.oxbrel, length);
    else if (r.kind == OtpKind::Zarnik) zar_otp_loadimage2structure(bytes, &r.zarnik, length);
}

bool WriteAll(int fd, const uint8_t* p, size_t n) {
    while (n) {
        const ssize_t k = ::write(fd, p, n);
        // A short write goes round again with the rest. A result of 0 counts as failure, so the
        // loop cannot spin without progress.
        if (k <= 0) return false;
        p += k, n -= static_cast<size_t>(k);
    }
    return true;
}

// Clears the named half and keeps the other one.
void ClearHalf(uint32_t& w, bool high) { w &= high ? 0x0000FFFFu : 0xFFFF0000u; }

unsigned FormatWordOf(unsigned revision) { return revision == 3 ? 6 : revision == 5 ? 8 : 10; }

// Checks the file, then the block, then compares the two. A result of -1 means that the file is no
// OTP image, 0 that both agree, and other values are failures. The patch chain in `r` is sorted on
// the way, so the record can differ from what was passed in.
int Compare(int verbose, const char* path, Record& r, uint8_t keepMac, uint8_t keepCfg) {
    char* raw = nullptr;
    unsigned length = 0;
    if (!UtilReadFileMemAlloc(path, 0, 0, util_get_OTP_max_image_size(), &length, &raw, 0)) {
        Out(kOutError, "Can't read from file %s.", path);
        return 1;
    }
    // Copied into a vector so that the raw buffer can be released at once and the many returns
    // below need no cleanup.
    std::vector<uint8_t> file(raw, raw + length);
    FreeWrapper(raw);
    if (length < 4) return kBadFileFormat;
    // Rounded up to whole words with zero fill: a 10-byte file gives 3 words, the last one half
    // zero.
    std::vector<uint32_t> words((length + 3) / 4, 0);
    std::memcpy(words.data(), file.data(), length);
    const unsigned revision = sb_revision(words[0]);
    if (words[0] >> 24 != 0xB5) {
        Out(kOutError, "Error : This file has an invalid image for OTP device\n");
        return -1;
    }
    if (revision != 3 && revision != 5 && revision != 7) {
        Out(kOutError, "Error : This file is not for OTP device\n");
        return -1;
    }
    // The file is an OTP image, but for another kind of chip than the selected one.
    if (revision != r.Revision()) {
        Out(kOutError, "\nInternal Error @ sb2_patch_compare_to_file.\n");
        return 1;
    }
    // Only a Wenrow file has its own content verified here; for the other kinds the file is judged
    // by its header and the later comparison.
    if (r.kind == OtpKind::Wenrow) {
        auto parsed = std::make_unique<selfboot_r6_t>();
        int rc = sb_loadimage2structure(file.data(), length, parsed.get(), nullptr);
        if (rc == 0) rc = sb_verifyContent_buff(parsed.get(), 0, 0);
        Out(kOutPlain, "\n");
        if (rc) return rc;
    }
    uint32_t size = 0;
    const uint8_t verdict = r.kind == OtpKind::Wenrow ? sb_otp_VerifyContent(&r.wenrow, &size, 0)
                                                     : sb2_verifyBlock(r.Bytes(), &size, 1, 0);
    // A block that fails its own verification is not compared, and its verdict becomes the result.
    if (verdict) return verdict;
    if (verbose) {
        Out(kOutPlain, "\n");
        Out(kOutPlain, "\nComparing OTP to %s ", path);
    }
    uint16_t minor = 0;
    if (!Minor(r, &minor)) return kImagesDiffer;
    // Sorting has to come before the build, so that the order in which patches lie in the chip
    // does not show up as a difference.
    if (!SortChain(r)) return 1;
    SbBuilt built;
    uint32_t bytes = 0;
    Build(r, &built, &bytes, minor);
    // Never compared or blanked beyond what the file holds.
    if (length < bytes) {
        Out(kOutError, "The file holds %u bytes, the OTP image %u\n", length, static_cast<unsigned>(bytes));
        return kBadFileFormat;
    }
    uint8_t result = 0;
    return sb2_otp_selfboot_buffer_compare(0, built.word, words.data(), bytes / 4, keepMac, keepCfg, &result);
}

}  // namespace

void sb2_copy_patch_to_otp(uint8_t* area, unsigned areaBytes, const uint8_t* sorted, unsigned words) {
    // Clearing the whole area first keeps a shorter chain from leaving old patch words behind it;
    // a longer one is cut at the area's end.
    const unsigned bytes = 4 * words < areaBytes ? 4 * words : areaBytes;
    std::memset(area, 0, areaBytes);
    std::memcpy(area, sorted, bytes);
}

// Compares after blanking what may legitimately differ, so both buffers are changed. `result` is
// written only when a differing word is found, not on the early returns, so the caller should set
// it beforehand.
int sb2_otp_selfboot_buffer_compare(uint8_t, uint32_t* b, uint32_t* f, unsigned words, uint8_t keepMac,
                                    uint8_t keepCfg, uint8_t* result) {
    Dbg("OrigMac = %d, OrigCfg = %d\n", keepMac, keepCfg);
    const OtpKind kind = sb2_kind();
    if (!b || !f || kind == OtpKind::None) {
        Dbg("\nInternal Error @ sb2_otp_selfboot_buffer_compare\n");
        return 1;
    }
    const unsigned revision = kind == OtpKind::Wenrow ? 3 : kind == OtpKind::Oxbrel ? 5 : 7;
    const unsigned idWords = revision == 3 ? 6 : revision == 5 ? 8 : 10;
    if (words < idWords) return kImagesDiffer;  // a built image always holds its header
    bool changed = false;
    // Zeroing the same word on both sides takes it out of the comparison and records that the
    // images were altered.
    auto blankBoth = [&](unsigned i) { b[i] = 0, f[i] = 0, changed = true; };
    // Without keepCfg the identities are compared, but an empty half in the block matches a file
    // that spells out the default: the file's half is then cleared. Other differences remain and
    // are reported.
    if (!keepCfg) {
        uint16_t did = 0, ssid = 0;
        sb2_identity_defaults(&did, &ssid);
        struct Id {
            unsigned word;
            bool high;
            uint16_t own;
        };
        std::vector<Id> ids = {{3, true, did}, {2, true, ssid}, {2, false, kNicMakerVendorId}};
        if (revision == 5) {
            const uint16_t k[4] = {0x26BC, 0xA6BC, 0xA6BE, 0xA6BF};
            // Two identities share a word, high half first: i = 0 and 1 go to word 6, i = 2 and 3
            // to word 7.
            for (unsigned i = 0; i < 4; ++i) ids.push_back({6 + i / 2, i % 2 == 0, k[i]});
        } else if (revision == 7) {
            const uint16_t k[8] = {0x2640, 0x26BE, 0x26BF, 0x26B8, 0x2640, 0xA6BE, 0xA6BF, 0xA6B8};
            for (unsigned i = 0; i < 8; ++i) ids.push_back({6 + i / 2, i % 2 == 0, k[i]});
        }
        for (const Id& id : ids)
            if (Half(b[id.word], id.high) == 0 && Half(f[id.word], id.high) == id.own) {
                ClearHalf(f[id.word], id.high);
                changed = true;
            }
    } else {
        // With keepCfg the identity and configuration words are ignored whatever they hold. The
        // second loop adds words 6-7 for revision 5 and 6-9 for revision 7, and nothing for
        // revision 3.
        for (unsigned i : {2u, 3u, 5u}) blankBoth(i);
        for (unsigned i = 6; i < idWords; ++i) blankBoth(i);
    }
    // With keepMac the low half of word 0 and the whole of word 1 are left out.
    if (keepMac) {
        b[0] &= 0xFFFF0000u, f[0] &= 0xFFFF0000u;
        b[1] = 0, f[1] = 0;
        changed = true;
    }
    const unsigned fw = FormatWordOf(revision);
    if (fw < words) {
        // Bits 11-15 of the word behind the header are dropped from the file's side. Once
        // something was altered, the top byte of that word is ignored on both sides too, so this
        // has to follow the blanking above.
        if (f[fw] & 0xF800u) f[fw] &= ~0xF800u, changed = true;
        if (changed) b[fw] &= 0x00FFFFFFu, f[fw] &= 0x00FFFFFFu;
    }
    for (unsigned i = 0; i < words; ++i)
        if (b[i] != f[i]) {
            Out(kOutError, "Diffed at %d, src=0x%x, dest=0x%x\n", static_cast<int>(i), b[i], f[i]);
            *result = kImagesDiffer;
            return kImagesDiffer;
        }
    return 0;
}

// `image` is both input and output: after a comparison, passed or failed, it receives the record
// with its sorted patch chain. Only a file that is no OTP image leaves it untouched.
int sb2_patch_compare_to_file(int verbose, const char* path, uint8_t* image, uint8_t keepMac, uint8_t keepCfg) {
    Dbg("\nsb2_patch_compare_to_file:OrigMac=%d, OrigCfg=%d\n", keepMac, keepCfg);
    if (!sb_otp_isSelfbootIICapable()) {
        Out(kOutError, "Target device is not selfbootII capable.");
        return 1;
    }
    Record r;
    r.kind = sb2_kind();
    std::memcpy(r.Bytes(), image,
                r.kind == OtpKind::Wenrow ? sizeof r.wenrow : r.kind == OtpKind::Oxbrel ? 224u : 240u);
    const int rc = Compare(verbose, path, r, keepMac, keepCfg);
    if (rc == -1) return 1;  // a file that is no OTP image: refused without a verdict
    std::memcpy(image, r.Bytes(), r.kind == OtpKind::Wenrow ? sizeof r.wenrow : r.kind == OtpKind::Oxbrel ? 224u : 240u);
    if (rc == 0) Out(kOutSuccess, "Passed\n");
    else Out(kOutError, "Failed\n");
    return rc;
}

int sb2_otpdump(const char* path) {
    // A file already there is replaced, never written through (a link is removed, not followed).
    if (::unlink(path) != 0 && errno != ENOENT) return 1;
    // O_EXCL makes the open fail if something has appeared at the path since the unlink. The mode
    // lets only the owner read or write the dump.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        Out(kOutError, "Cannot open %s\n", path);
        return 1;
    }
    // Shared exit for failures while the descriptor is open: it reports, closes and removes the
    // partial file.
    auto fail = [&](const char* text) {
        Out(kOutError, "%s", text);
        ::close(fd);
        ::unlink(path);
        return 1;
    };
    std::unique_ptr<uint8_t[]> bytes(sb_otp_loadImage());
    if (!bytes) return fail("\nFailed to read image from OTP.\n");
    Record r;
    Load(r, bytes.get(), sb2_layout()->readBytes);
    uint16_t minor = 0;
    if (!Minor(r, &minor)) return fail("Failed to find the minor revision\n");
    if (!SortChain(r)) return fail("Failed to output to a file\n");
    SbBuilt built;
    uint32_t length = 0;
    Build(r, &built, &length, minor);
    // The sync forces write errors to surface while the file can still be removed and the failure
    // reported.
    if (!WriteAll(fd, reinterpret_cast<const uint8_t*>(built.word), length) || ::fsync(fd) != 0)
        return fail("Failed to output to a file\n");
    // Handled apart from `fail`, which would close the descriptor a second time.
    if (::close(fd) != 0) {
        ::unlink(path);
        Out(kOutError, "Failed to output to a file\n");
        return 1;
    }
    Out(kOutPlain, "Saving %d (0x%x) bytes OTP data to file %s\n", static_cast<int>(length),
        static_cast<unsigned>(length), path);
    return 0;
}

int util_update_gOTP(unsigned char, unsigned char) {
    // No built-in image exists to rebuild the cached copy from: it is refreshed from the chip.
    const OtpBlockLayout* l = sb2_layout();
    if (sb2_kind() != OtpKind::Wenrow || !l) return kOk;
    _NIC_INFO& n = Nic();
    const uint8_t inUse = n.otp_cache_in_use;
    // Switched off around the read so that it reaches the chip instead of the cached copy, and put
    // back before the result is looked at, so an error does not leave it off.
    n.otp_cache_in_use = 0;
    std::vector<uint32_t> words(l->readBytes / 4);
    const int rc = sb_otp_readBlock1(l->start, words.data(), static_cast<int>(words.size()));
    n.otp_cache_in_use = inUse;
    if (rc != kOk) return rc;
    // The cache is refreshed before the content is judged, so kOtpRead can come back with the new
    // bytes already in place. A block that would run past the cache is not copied.
    if (l->start + l->readBytes <= sizeof n.otp_cache) std::memcpy(n.otp_cache + l->start, words.data(), l->readBytes);
    selfboot_otp_t image;
    sb_otp_loadimage2structure(reinterpret_cast<const uint8_t*>(words.data()), &image, l->readBytes);
    uint32_t size = 0;
    const uint8_t verdict = sb_otp_VerifyContent(&image, &size, 0);
    // An empty block is a valid state and counts as success.
    return verdict == kOtpGood || verdict == kOtpEmpty ? kOk : kOtpRead;
}
