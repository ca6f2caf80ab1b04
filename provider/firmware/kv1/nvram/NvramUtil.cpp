/*
 * Selects a NIC, works out where its boot code lives and how large that store is, and moves its
 * contents to files or the console. SetSelectedNIC comes first: it opens diagnostic access and
 * sets use_nvram, which later sends the size, header and dump functions to NVRAM or to the OTP
 * block. Size and header are cached in the selected record, so the first successful lookup serves
 * later calls. OTP words have their own accessors, some of which work on a cached copy in the
 * record. The remaining functions are file, text and checksum helpers.
 */
#include "provider/firmware/kv1/nvram/NvramUtil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "provider/firmware/kv1/nvram/ChipTests.h"
#include "provider/firmware/kv1/nvram/FlashGeometry.h"
#include "provider/firmware/kv1/nvram/NvramCore.h"
#include "provider/firmware/selfboot/OtpLayout.h"
#include "provider/firmware/selfboot/OtpTranslate.h"
#include "provider/firmware/selfboot/SelfBoot.h"
#include "src/common/process/run_program.h"
#include "src/common/sysroot/host_file.h"

using namespace kv1;

// UtilUpdateNoReset copies this into the port records; a later change does not reach them until it
// runs again.
int g_bNoResetFlag = 0;
int g_bIdMatchFlag = 0;
int g_bForceFlag = 0;
int g_bIdMatch1Flag = 0;

namespace {

// HasEEPROMInfo compares nvram_info_cached with exactly this value, so another nonzero value does
// not count as cached.
constexpr uint32_t kInfoCached = 11;
// Must stay a multiple of 4, because the reads are counted in words and the dump buffer holds
// kChunk / 4 of them.
constexpr unsigned kChunk = 4096;  // bytes per NVRAM read of the whole-part loops

unsigned NicCount() { return *gpNvm->m_global_vars.g_nQarnNics; }
// Returns a reference, so assigning to it switches the record that Nic() and Handle() resolve to.
unsigned& CurSel() { return *gpNvm->m_global_vars.g_uCurSel; }

// The other port records of the selected NIC's device.
template <class F>
void ForDevice(F f) {
    // Ports of one device share bus and device number, so those two are compared. The selected
    // record itself is visited too.
    const auto& self = Nic().adapter_info;
    for (unsigned i = 0; i < NicCount(); ++i) {
        auto& other = gpNvm->nics[i];
        if (&other == &Nic() || (other.adapter_info.bus_no == self.bus_no &&
                                 other.adapter_info.device_no == self.device_no))
            f(other);
    }
}

// Why a dump file could not be made: a dump never goes over a path that exists.
int DumpFileRefused(const char* path, int error) {
    if (error == EEXIST)
        Out(kOutError, "The file %s already exists: the NVRAM is dumped into a new file only.\r\n", path);
    else
        Out(kOutError, "Failed to create NVRAM image file %s: %s\r\n", path, std::strerror(error));
    return kCreateImageFile;
}

}  // namespace

// Makes the record at index current and opens diagnostic access to it, closing that of the
// previous one first. Returns kAdapterNotFound for an index out of range and kLockFailed when
// access cannot be opened; in the latter case the selection has already moved to index.
int SetSelectedNIC(unsigned index) {
    if (!gpNvm || !gpNvm->nics || index >= NicCount()) return kAdapterNotFound;
    _NIC_INFO& next = gpNvm->nics[index];
    if (CurSel() == index && next.in_diag) return kOk;
    // A stored selection that is out of range falls back to the new record, so prev equals next
    // and nothing is closed.
    _NIC_INFO& prev = gpNvm->nics[CurSel() < NicCount() ? CurSel() : index];
    if (&prev != &next && prev.in_diag && gpNvm->uninit_diag) {
        gpNvm->uninit_diag(prev.adapter_info.info.handle);
        prev.in_diag = 0;
    }
    // Must come before InitDiag, which takes its handle from the current selection.
    CurSel() = index;
    if (!next.in_diag) {
        if (InitDiag() != 0) return kLockFailed;
        next.in_diag = 1;
    }
    // Only an OTP-capable chip strapped with code 0 runs without NVRAM.
    next.use_nvram = 1;
    unsigned reg = 0;
    if (util_isOTPSupported() && GetFlashCFG1(&reg) && tessmorNvEnc(reg) == 0) next.use_nvram = 0;
    return kOk;
}

// Marks each port of the device, since they share the updated part; UtilUpdateFWFail marks the
// selected record only.
void UtilUpdateFWPassed() {
    ForDevice([](_NIC_INFO& n) { n.update_passed = 1; });
}

void UtilUpdateFWFail() {
    Out(kOutError,
        "Failed to write NVRAM!\r\nPlease use 'restorenvram' command to restore the original NVRAM "
        "content!\r\n");
    Nic().update_failed = 1;
}

void UtilUpdateNoReset() {
    ForDevice([](_NIC_INFO& n) { n.no_reset = static_cast<uint32_t>(g_bNoResetFlag); });
}

// Sums the bytes modulo 256. With negate set, it returns the byte that brings the total to zero: a
// sum of 0x1F0 is cut to 0xF0 and gives 0x10. The final mask turns the 0x100 of a zero sum back
// into 0.
unsigned util_2s_complement(const unsigned char* data, unsigned length, unsigned char negate) {
    unsigned sum = 0;
    for (unsigned i = 0; i < length; ++i) sum += data[i];
    sum &= 0xFF;
    return negate ? (0x100 - sum) & 0xFF : sum;
}

// The memory is zeroed, and a size of 0 still asks for one byte, so null means that the allocation
// failed.
char* AllocWrapper(unsigned size) { return static_cast<char*>(std::calloc(size ? size : 1, 1)); }
void FreeWrapper(char* buffer) { std::free(buffer); }

FILE* OpenRegularFile(const char* path) { return path ? qvu::OpenHostStream(path) : nullptr; }

// Reads the file from offset to its end into a new buffer, which the caller releases with
// FreeWrapper. Returns 1 on success; on 0 the buffer pointer is null and fileSize is left as it
// was. The maximum applies to the bytes after offset, not to the whole file.
int UtilReadFileMemAlloc(const char* path, unsigned offset, unsigned minimum, unsigned maximum,
                         unsigned* fileSize, char** buffer, int swap) {
    *buffer = nullptr;
    FILE* f = OpenRegularFile(path);
    if (!f) return 0;
    struct stat st {};
    if (fstat(fileno(f), &st) != 0 || st.st_size < static_cast<off_t>(offset)) {
        std::fclose(f);
        return 0;
    }
    const unsigned long size = static_cast<unsigned long>(st.st_size) - offset;
    if (size > maximum) {
        Out(kOutError, "File size %lu is too big, max is %lu!\r\n", size, static_cast<unsigned long>(maximum));
        std::fclose(f);
        return 0;
    }
    const unsigned n = static_cast<unsigned>(size);
    // A file shorter than minimum is accepted: the buffer still has minimum bytes plus 100, and
    // those past the data stay zero. fileSize reports only the bytes read.
    char* b = AllocWrapper((n > minimum ? n : minimum) + 100);
    const bool ok = b && std::fseek(f, static_cast<long>(offset), SEEK_SET) == 0 &&
                    std::fread(b, 1, n, f) == n;
    std::fclose(f);
    if (!ok) {
        FreeWrapper(b);
        return 0;
    }
    // Reverses the bytes of each whole word, so 11 22 33 44 becomes 44 33 22 11. One to three
    // bytes left at the end keep their order.
    if (swap)
        for (unsigned i = 0; i + 4 <= n; i += 4) {
            std::swap(b[i], b[i + 3]);
            std::swap(b[i + 1], b[i + 2]);
        }
    *fileSize = n;
    *buffer = b;
    return 1;
}

// Puts the byte count in front of the data as a little-endian word: a count of 0x1234 is written
// as 34 12 00 00. A reader must skip these four bytes to reach the data.
int util_writeBin(const char* path, void* buffer, unsigned count) {
    FILE* f = std::fopen(path, "wb");
    if (!f) {
        Out(kOutError, "Failed to open file %s\r\n", path);
        return 1;
    }
    uint8_t len[4];
    PutLe32(len, count);
    std::fwrite(len, 1, 4, f);
    std::fwrite(buffer, 1, count, f);
    std::fclose(f);
    Out(kOutPlain, "Data saved to file %s\r\n", path);
    return 0;
}

int DumpNvramToFile(char* path) {
    if (Nic().use_nvram == 0 && sb_otp_isSelfbootIICapable()) {
        // The boot code lives in OTP: its dump is the block as a self-boot file. The same rule
        // as below: never over a path that exists.
        struct stat st {};
        if (::lstat(path, &st) == 0) return DumpFileRefused(path, EEXIST);
        return sb2_otpdump(path) == 0 ? kOk : kWriteImageFile;
    }
    const unsigned size = GetSeepromSize(0);
    // The reads count in words, so a size that is not a multiple of 4 could not be dumped whole.
    if (size == 0 || size % 4) return kNoNvramSize;
    // The dump holds CHAP secrets and management keys: a new file only its owner may read,
    // never one that already exists or a link planted in its place.
    struct stat st {};
    if (::lstat(path, &st) == 0) return DumpFileRefused(path, EEXIST);
    // It is written beside its place and named only once it is whole and on disk: a process that
    // ends part-way leaves no dump that could later be restored as the NIC's NVRAM. A part file
    // left by such a process is not a dump; it is replaced.
    const std::string part = std::string(path) + ".part";
    ::unlink(part.c_str());
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return DumpFileRefused(path, errno);
    // A software self-boot NVRAM is dumped as its file is laid out (each word least significant
    // byte first), the form the file checks and the restore take; the other forms as stored.
    const bool swSelfBoot = sb_nvramIsSelfboot() != 0;
    std::vector<uint32_t> chunk(kChunk / 4);
    int rc = kOk;
    for (unsigned off = 0; off < size && rc == kOk; off += kChunk) {
        // The last piece may be shorter than a chunk: a size of 0x1800 gives one read of 4096
        // bytes and one of 2048.
        const unsigned n = size - off < kChunk ? size - off : kChunk;
        if (NvRead(off, chunk.data(), n / 4) != 0) {
            rc = kNvramReadFailed;
            break;
        }
        if (swSelfBoot) swap_buffer(chunk.data(), n / 4);
        // A short write counts as a failure too, and the loop condition then ends the dump.
        if (::write(fd, chunk.data(), n) != static_cast<ssize_t>(n)) rc = kWriteImageFile;
    }
    if (rc == kOk && ::fsync(fd) != 0) rc = kWriteImageFile;
    // The descriptor is closed whatever happened before, but its result counts only while no error
    // is held, so the first cause is the one returned.
    if (::close(fd) != 0 && rc == kOk) rc = kWriteImageFile;
    // link() never replaces: a file that appeared at the path meanwhile is kept and refused.
    if (rc == kOk && ::link(part.c_str(), path) != 0) rc = DumpFileRefused(path, errno);
    ::unlink(part.c_str());  // a partial dump must never be restored
    return rc;
}

int util_EthtoolSetWOL(unsigned char* name, unsigned enable) {
    const std::string iface(reinterpret_cast<const char*>(name));
    qvu::RunOptions options;
    // Bounds the wait to ten seconds and the kept output to 64 KiB, so a hanging ethtool cannot
    // hold up the caller for long.
    options.timeoutMs = 10000;
    options.outputCap = 64 << 10;
    const qvu::ProcessResult r = qvu::RunProgram({"ethtool", "-s", iface, "wol", enable ? "g" : "d"}, options);
    if (r.ok()) return kOk;
    // Told as what it is: the interface was not asked, so it refused nothing.
    if (r.missing)
        Out(kOutError, "Sync of current WOL setting failed: ethtool is missing on this host; install it to set the "
                       "running interface's WOL setting\n");
    Dbg("util_EthtoolSetWOL: ethtool -s %s failed (%d)\n", iface.c_str(), r.exitStatus);
    return kUpdateFailed;
}

// Loads and checks the NVRAM header once per record; returns 1 when it is usable and 0 otherwise.
// A failure leaves the cache mark unset, so the next call reads the part again.
int HasEEPROMInfo() {
    _NIC_INFO& n = Nic();
    if (n.nvram_info_cached == kInfoCached) return 1;
    if (n.use_nvram == 0 && util_get_OTP_max_image_size() != 0) {
        // Without NVRAM the boot code lives in the OTP block; there is no header to read.
        n.nvram_info_cached = kInfoCached;
        n.nvram_size = GetSeepromSize(0);
        return 1;
    }
    alignas(4) uint8_t hdr[0x200];
    if (NvRead(0, hdr, sizeof hdr / 4) != 0) return 0;
    if (hw_sb_nvramIsSelfboot() || sb_nvramIsSelfboot()) {
        // A self-boot image has no bootstrap or manufacturing block to check here; its writers
        // verify it.
        std::memcpy(n.nvram_header, hdr, sizeof hdr);
        n.selfboot |= 1;
        n.nvram_info_cached = kInfoCached;
        n.nvram_size = GetSeepromSize(0);
        return 1;
    }
    if (Be32(hdr) != kLegacyMagic) return 0;
    // Two blocks carry their own checksum: bytes 0x00-0x0F have it at 0x10, and the 136 bytes
    // 0x74-0xFB have it at 0xFC. Both are stored least significant byte first, unlike the magic.
    // The header is copied into the record only after both match.
    if (Crc32(hdr, 16) != Le32(hdr + 0x10) || Crc32(hdr + 0x74, 136) != Le32(hdr + 0xFC)) return 0;
    std::memcpy(n.nvram_header, hdr, sizeof hdr);
    n.nvram_info_cached = kInfoCached;
    n.nvram_size = GetSeepromSize(0);
    return 1;
}

namespace {
// Declared early because GetSeepromSize needs it before its definition further down.
void OtpBlock(unsigned& first, unsigned& end);
}  // namespace

// Returns the size in bytes, or 0 when the configuration register cannot be read. A size already
// in the record wins, so nvram_size must be cleared to force a new lookup.
unsigned GetSeepromSize(int) {
    _NIC_INFO& n = Nic();
    if (n.nvram_size) return n.nvram_size;
    // A NIC without NVRAM keeps its image in OTP: its size is where the family's block ends.
    if (n.use_nvram == 0 && util_get_OTP_max_image_size() != 0) {
        unsigned first = 0, end = 0;
        OtpBlock(first, end);
        return first + util_get_OTP_max_image_size();
    }
    unsigned reg = 0;
    if (!GetFlashCFG1(&reg)) return 0;
    // A successful decode stores the size in the record itself; -1 means that the strap gave none,
    // and the size in qarn_info is taken instead.
    if (GetRawNvmSeepromSize(reg) == -1) n.nvram_size = n.qarn_info.nvram_size;
    return n.nvram_size;
}

// Picks the strap decoder of the selected chip and records its result. When no decoder fits or the
// decoder answers -1, the record keeps its old size and -1 is returned.
int GetRawNvmSeepromSize(unsigned reg) {
    using hxchip::Family;
    const Family f = SelectedFamily();
    int size = -1;
    // This predicate is asked before the family comparisons, so a chip that satisfies it gets this
    // decoder whatever its family value.
    if (util_isQ218()) size = nvram_size_tessmor(reg);
    else if (f == Family::Fendrak) size = nvram_size_fendrak(reg);
    else if (f == Family::Lumbrek) size = nvram_size_lumbrek(reg);
    else if (f == Family::Gorrim) size = nvram_size_gorrim(reg);
    else if (f == Family::Zarnik) size = util_isAx() ? nvram_size_zarnik(reg) : util_isBx() ? nvram_size_zarnik_B0(reg) : -1;
    else if (f == Family::Draveth) size = nvram_size_draveth(reg);
    else if (f == Family::Kelvane) size = nvram_size_kelvane(reg);
    else if (f == Family::Oxbrel || f == Family::OxbrelC0) size = nvram_size_oxbrel(reg);
    else if (util_isPomvar()) size = nvram_size_pomvar(reg);
    else if (util_isQ386()) size = nvram_size_quorvel(reg);
    if (size != -1) Nic().nvram_size = static_cast<uint32_t>(size);
    return size;
}

// Reports through enabled whether lockout is on. When the result is not kOk, enabled has not been
// written, so callers must look at the result first.
int util_nvLockout(int* enabled) {
    using hxchip::Family;
    unsigned reg = 0;
    if (!GetFlashCFG1(&reg)) return kRegisterRead;
    if (util_isQ218A0()) {
        // This revision is answered from the strap code, not from the register's lockout bit:
        // codes 24 to 26 report lockout off, and other codes are not supported.
        const unsigned code = tessmorNvEnc(reg);
        if (code != 24 && code != 25 && code != 26) return kNotSupported;
        *enabled = 0;
        return kOk;
    }
    const Family f = SelectedFamily();
    const bool lockoutFamily = util_isQ218() || f == Family::Kelvane || f == Family::Draveth ||
                               f == Family::Fendrak || f == Family::Lumbrek || f == Family::Gorrim ||
                               f == Family::Oxbrel || f == Family::OxbrelC0 || f == Family::Zarnik;
    *enabled = lockoutFamily ? static_cast<int>(reg >> 27 & 1) : 0;
    return kOk;
}

unsigned util_nvBoundary(unsigned code) {
    uint32_t v = 0;
    if (RegRead(kLockoutBoundary, &v) != 0) return 0;
    // For these strap codes the register value is translated to a logical address and rounded down
    // to 1 KB, so a translated 0x12345 becomes 0x12000. Other codes get the value as read. A
    // failed register read has already returned 0.
    if (code == 11 || (code >= 28 && code <= 30)) return FlashPhysicalToLogicalAddress(v) & ~1023u;
    return v;
}

int util_showNVRAMmode() {
    // Starts as 1 so that chips which skip the query below are reported as legacy.
    int old = 1;
    if (util_isQ846_or_later()) {
        if (!FlashOldMethod(&old)) return kRegisterRead;
        if (!old) {
            nvram_showMode();
            return kOk;
        }
    }
    Out(kOutPlain, "Current Mode: Legacy SEEPROM - %u Kbytes\r\n", Nic().nvram_size / 1024);
    return kOk;
}

// Reads words from an offset that need not be word-aligned, by reading the enclosing aligned words
// and copying from inside them. For offset 0x102 and 2 words it reads 3 words from 0x100 and
// copies 8 bytes starting at byte 2. An aligned offset needs no extra word. On a failed read the
// buffer is left untouched.
int ReadFirmwareUnAligned(unsigned* buffer, unsigned offset, unsigned words) {
    const unsigned start = offset & ~3u;
    const unsigned skip = offset - start;
    std::vector<uint32_t> tmp(words + 1);
    if (NvRead(start, tmp.data(), words + (skip ? 1 : 0)) != 0) return kNvramReadFailed;
    std::memcpy(buffer, reinterpret_cast<uint8_t*>(tmp.data()) + skip, size_t{words} * 4);
    return kOk;
}

int util_isLegacyBootCode() {
    alignas(4) uint8_t w[4];
    if (NvRead(0, w, 1) != 0) {
        Out(kOutError, "Failed to read NVRAM!\r\n");
        return kNvramReadFailed;
    }
    return Be32(w) == kLegacyMagic ? 1 : 0;
}

unsigned util_imageBootStart(const unsigned char* image) {
    const unsigned word = Be32(image + 0xC);
    int paged = 0;
    // When the page type cannot be determined, the word is returned as it stands, just as on a
    // part without such pages.
    if (!IsATBufferedFlash(&paged) || !paged) return word;
    // Instead of translating the word back, it is compared with the page forms of the two possible
    // starts. For 0x28C that is 652 = 2 x 264 + 124, so 2 x 512 + 124 = 0x47C; a word of 0x47C
    // therefore returns 0x28C.
    for (const unsigned start : {0x200u, 0x28Cu})
        if (word == FlashLogicalToPhysicalAddress(start)) return start;
    return word;
}

// A boot start of 0x200 leaves no room for the second manufacturing block; one further on, such as
// 0x28C, does.
bool util_image_support_multi_SDID(const unsigned char* image) { return util_imageBootStart(image) != 0x200; }

// The position in each table is the type number, counted from 0 and from 0x80, so an entry put in
// the middle would rename those after it. Type 0x82 gives "iSCSI CFG 2". The range checks must
// follow the table lengths, 25 and 9. The strings are static and must not be freed.
const char* UtilCodeImageStr(unsigned char type) {
    static const char* const kPrimary[] = {
        "PXE", "Advanced Fw Init", "Advanced Fw CPUA", "Advanced Fw CPUB", "Advanced Fw CFG",
        "iSCSI CFG", "iSCSI CFG Prog", "UserBlock", "TPM", "iSCSI Boot", "ASF Mailbox",
        "iSCSI CFG 1", "MPE Config", "MPE Firmware[*]", "MPE FwUpdate", "EXT CFG", "EXT DIR",
        "MPE OM Data", "MPE Web Data", "MPE Patch Seq0", "Extended VPD", "MPE Patch Seq1",
        "MPE Patch Seq2", "MPE Patch Seq3", "MPE Firmware[ ]"};
    static const char* const kExtended[] = {
        "MPE Audit Log", "MPE Event Log", "iSCSI CFG 2", "iSCSI CFG 3", "MPE WORKAROUND4",
        "MPE WORKAROUND5", "MPE WORKAROUND6", "MPE WORKAROUND7", "JVQ"};
    if (type <= 0x18) return kPrimary[type];
    if (type >= 0x80 && type <= 0x88) return kExtended[type - 0x80];
    return "Unknown entry";
}

const char* util_code_image_str(unsigned char type) { return UtilCodeImageStr(type); }

// Prints the fields as host numbers, so the header must already be in host byte order.
void pr_img_hdr(const FWIMG_HDR* h) {
    Dbg("magic   = 0x%08x\r\n", h->magic);
    Dbg("Version = %d.%d\r\n", static_cast<int>(h->major), static_cast<int>(h->minor));
    Dbg("Start   = 0x%08x\r\n", h->start);
    Dbg("Text    = 0x%08x (offset = 0x%x len = 0x%x)\r\n", h->text.addr, h->text.offset, h->text.len);
    Dbg("RO Data = 0x%08x (offset = 0x%x len = 0x%x)\r\n", h->rodata.addr, h->rodata.offset, h->rodata.len);
    Dbg("Data    = 0x%08x (offset = 0x%x len = 0x%x)\r\n", h->data.addr, h->data.offset, h->data.len);
}

// ---- OTP word access ------------------------------------------------------------------------

namespace {

constexpr uint32_t kRegionOtp = 2;

// The selected chip's OTP block [first, end) in bytes; empty on chips without one.
void OtpBlock(unsigned& first, unsigned& end) {
    const OtpBlockLayout* layout = sb2_layout();
    first = layout ? layout->start : 0;
    end = layout ? layout->windowEnd : 0;
}

}  // namespace

// The sizes come from the family's block layout; 0 on chips without OTP.
unsigned util_get_OTP_max_patch_size() {
    const OtpBlockLayout* layout = sb2_layout();
    return layout ? layout->patchBytes : 0;
}

unsigned util_get_OTP_max_image_size() {
    const OtpBlockLayout* layout = sb2_layout();
    return layout ? layout->baseBytes + layout->patchBytes : 0;
}

int util_OTP_read32(unsigned address, uint32_t* value) {
    // Starting from kNoCallback sends a missing callback down the same path as a failed read.
    uint32_t rc = kNoCallback;
    if (gpNvm && gpNvm->read_fw2) {
        rc = gpNvm->read_fw2(Handle(), address, value, 1, AccessKey(), kRegionOtp);
    }
    if (rc == 0) return kOk;
    Out(kOutError, "Failed to read data.\r\n");
    Dbg("util_OTP_read32: read at 0x%x failed %lu\r\n", address, static_cast<unsigned long>(rc));
    return kOtpRead;
}

// Reads one word per call, at byte addresses 4 apart, and stops at the first failure; the words
// before it have then been filled. A count of 0 succeeds without a read.
int util_OTP_readblock(unsigned address, uint32_t* words, int count) {
    for (int i = 0; i < count; ++i) {
        uint32_t rc = kNoCallback;
        if (gpNvm && gpNvm->read_fw2) {
                rc = gpNvm->read_fw2(Handle(), address + 4u * static_cast<unsigned>(i), &words[i], 1,
                                 AccessKey(), kRegionOtp);
        }
        if (rc != 0) {
            Out(kOutError, "Failed to read data from OTP.\r\n");
            return kOtpRead;
        }
    }
    return kOk;
}

int util_OTP_write32(unsigned address, uint32_t value) {
    unsigned first, end;
    OtpBlock(first, end);
    // Both bounds are byte addresses, and the whole word must fit below end. On a chip without a
    // block both are 0, so a write at address 0 is refused because 4 > 0.
    if (address < first || address + 4 > end) return kOtpWrite;
    uint32_t rc = kNoCallback;
    if (gpNvm && gpNvm->write_fw2) {
        rc = gpNvm->write_fw2(Handle(), address, &value, 1, AccessKey(), kRegionOtp);
    }
    if (rc == 0) return kOk;
    Out(kOutError, "Failed to write data.\r\n");
    Dbg("util_OTP_write32: write at 0x%x failed %lu\r\n", address, static_cast<unsigned long>(rc));
    return kOtpWrite;
}

// Answers from the record's cached copy without touching the device. The address is rounded down
// to its word, and words beyond the cache read as 0, still with kOk.
int util_gOTP_read32(unsigned address, uint32_t* value) {
    const unsigned a = address & ~3u;
    if (a + 4 <= sizeof Nic().otp_cache) std::memcpy(value, Nic().otp_cache + a, 4);
    else *value = 0;
    return kOk;
}

int util_gOTP_write32(unsigned address, uint32_t value) {
    const int rc = util_OTP_write32(address, value);
    if (rc == kOk && util_isWenrow() && address >= 20 && address < 72) {
        uint32_t cached;
        std::memcpy(&cached, Nic().otp_cache + (address & ~3u), 4);
        // OTP bits can go from 0 to 1 but not back, so the new value is merged into the cached
        // one, not put in its place: 0x0F cached and 0x30 written give 0x3F. This follows only a
        // successful write on this chip, for addresses 20 to 71.
        cached |= value;
        std::memcpy(Nic().otp_cache + (address & ~3u), &cached, 4);
    }
    return rc;
}

// True when no bit that is already set would have to be cleared: 5 to 7 passes, while 5 to 6 fails
// because bit 0 would drop.
bool util_OTP_is0to1(unsigned oldValue, unsigned newValue) { return (oldValue & newValue) == oldValue; }
int util_OTP_setbit(unsigned short) { return 0; }

// ---- text helpers ---------------------------------------------------------------------------

bool InputAllDigits(const char* text) {
    if (!text || !*text) return false;
    for (const char* p = text; *p; ++p)
        if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    return true;
}

// Accepts bare digits only: separators, as in 00:11:22:33:44:55, make the text longer than 12
// characters and so fail.
bool IsValidMacAddr(char* text) {
    bool ok = text && std::strlen(text) == 12;
    for (size_t i = 0; ok && i < 12; ++i) ok = std::isxdigit(static_cast<unsigned char>(text[i])) != 0;
    if (!ok) Out(kOutError, "Invalid MAC address: it must be 12 hexadecimal digits.\r\n");
    return ok;
}

bool IsValidRange(const char* text, int low, int high) {
    // atoi stops at the first character that is no digit, so "12abc" is judged as 12 and "abc" as
    // 0. InputAllDigits is the check for stray characters.
    const int v = std::atoi(text ? text : "");
    if (v >= low && v <= high) return true;
    Out(kOutError, "%d is out of valid range (%d - %d).", v, low, high);
    return false;
}

// Moves the caller's pointer past blanks and tabs and returns the character it stops at, which is
// 0 at the end of the text.
char skipSpaces(char** text) {
    while (**text == ' ' || **text == '\t') ++*text;
    return **text;
}

// Prints addresses first to last, both included, as big-endian words, eight to a line. The buffer
// starts at the word that holds first and must reach through the word that holds last.
void util_print_tabular(unsigned first, unsigned last, char* buffer) {
    const auto* b = reinterpret_cast<const uint8_t*>(buffer);
    // Lines start at multiples of 32, so words ahead of the data are shown as zero. For 0x24 to
    // 0x47 the first line starts at 0x20 with a zero, then takes the buffer from its start for
    // 0x24; the second line shows 0x40 and 0x44.
    for (unsigned line = first & ~31u; line <= last; line += 32) {
        Out(kOutPlain, "%06X:", line);
        for (unsigned w = line; w < line + 32 && w <= last; w += 4)
            Out(kOutPlain, " %08X", w >= (first & ~3u) ? Be32(b + (w - (first & ~3u))) : 0u);
        Out(kOutPlain, "\r\n");
    }
}

void test_showDot() {}
