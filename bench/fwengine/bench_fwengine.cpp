// The NVRAM layer on an 8 MiB simulated part: a region check, a compaction that moves every
// image, a full restore in 4 KiB writes and a boot-code upgrade that moves every image. Prints
// the management-library calls and bytes each one makes, and last the ratio of bytes
// transferred to the bytes the operation must touch (reads and writes of its regions and
// images): about 1 when nothing is read or written twice.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "src/common/text/help_option.h"
#include "src/common/chips/ChipRows.h"
#include "provider/firmware/kv1/nvram/Directory.h"
#include "provider/firmware/kv1/EngineCommands.h"
#include "provider/firmware/kv1/nvram/FlashGeometry.h"
#include "provider/firmware/Kv1Host.h"
#include "provider/firmware/kv1/nvram/NvramCore.h"
#include "provider/firmware/kv1/nvram/NvramUtil.h"
#include "provider/firmware/kv1/nvram/RegionCheck.h"
#include "provider/firmware/kv1/images/Signature.h"
#include "provider/firmware/tools/fwengine_host.h"
#include "hxapi_sim.h"
#include "provider/firmware/tools/kv1_image.h"

int UpgradeBootCode(unsigned char* image, unsigned size, int, unsigned flags);

namespace {

constexpr uint32_t kPart = 8u << 20;
constexpr uint32_t kBase = 0x28C;
constexpr uint32_t kBoot = 0x10000;
constexpr int kImages = 7;
constexpr uint32_t kImage = 0xF0000;
// Fits only once every image has moved down: after six moves the largest gap is 0x157D74.
constexpr uint32_t kRequest = 0x15C000;
constexpr uint8_t kTypes[kImages] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x09};  // all carry a CRC

struct Counts {
    unsigned long reads = 0, writes = 0, readBytes = 0, writeBytes = 0;
};
Counts gCounts;

uint32_t CountRead(uint32_t h, uint32_t off, uint32_t* buf, uint32_t n, char* key) {
    ++gCounts.reads;
    gCounts.readBytes += n * 4ul;
    return hx_read_fw(h, off, buf, n, key);
}
uint32_t CountWrite(uint32_t h, uint32_t off, uint32_t* buf, uint32_t n, char* key) {
    ++gCounts.writes;
    gCounts.writeBytes += n * 4ul;
    return hx_write_fw(h, off, buf, n, key);
}

// The part's chip checks its boot code's signature: a key made for this run signs it.
bool SignBootCode(kv1img::Image& img) {
    EVP_PKEY* key = EVP_RSA_gen(2048);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    BIO* bio = BIO_new(BIO_s_mem());
    constexpr uint32_t kTrailer = kSignatureBytes + 4;
    size_t sigLength = kSignatureBytes;
    bool ok = key && ctx && bio && EVP_DigestSignInit(ctx, nullptr, EVP_sha1(), nullptr, key) == 1 &&
              EVP_DigestSign(ctx, &img.b[kBase + kBoot - kTrailer], &sigLength, &img.b[kBase], kBoot - kTrailer) == 1 &&
              sigLength == kSignatureBytes && PEM_write_bio_PUBKEY(bio, key) == 1;
    if (ok) {
        char* pem = nullptr;
        const long n = BIO_get_mem_data(bio, &pem);
        SetBootCodePublicKey(std::string(pem, static_cast<size_t>(n)).c_str());
        img.Le(kBase + kBoot - 4, kv1img::Crc(&img.b[kBase], kBoot - 4));
    }
    BIO_free(bio);
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
    return ok;
}

kv1img::Image Part() {
    kv1img::Image img(kPart);
    img.BootCode(kBase, kBoot);
    if (!SignBootCode(img)) std::fprintf(stderr, "bench_fwengine: cannot sign the boot code\n");
    // Images one per MiB, each followed by a gap too small for the request.
    for (int i = 0; i < kImages; ++i) img.Put(i, kTypes[i], 0x100000u * (i + 1) + 0x8000, kImage);
    const uint32_t device = hxchip::ChipRowByName("Zarnik-A0")->deviceId;  // the restore matches it
    img.b[0xA0] = static_cast<uint8_t>(device >> 8);
    img.b[0xA1] = static_cast<uint8_t>(device);
    img.Seal(true);
    return img;
}

double Report(const char* what, double seconds, unsigned long mustTouch) {
    const unsigned long moved = gCounts.readBytes + gCounts.writeBytes;
    const double ratio = static_cast<double>(moved) / static_cast<double>(mustTouch);
    std::printf("%s: %.1f ms, %lu reads (%lu bytes), %lu writes (%lu bytes), must touch %lu bytes, ratio %.3f\n",
                what, seconds * 1e3, gCounts.reads, gCounts.readBytes, gCounts.writes, gCounts.writeBytes, mustTouch,
                ratio);
    gCounts = {};
    return ratio;
}

}  // namespace

_HX_ADAPTER_INFO_EX g_AdapterInfoEx;
_HX_QARN_ADAPTER_INFO_EX g_QarnAdapterInfoEx;

void Show(void*, Kv1Channel ch, unsigned, const char* text) {
    if (ch != Kv1Channel::Debug && std::getenv("BENCH_FWENGINE_TEXTS")) std::fputs(text, stderr);
}

int main(int argc, char** args) {
    if (qvu::AnswerHelp(argc, args, "usage: bench_fwengine\n")) return 0;
    Kv1SetSink(Show, nullptr);
    const kv1img::Image image = Part();
    FwEngineTarget t;
    char tmpl[] = "/tmp/bench-fwengine-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const std::string root = tmpl;
    t.nvramFile = root + "/part.nvram";
    t.chip = "Zarnik-A0";
    t.regs = {{kFlashCfg1, hxchip::StrapBits(5)}};  // probed: the 8 MiB part aliases at 0x800000
    if (FILE* f = std::fopen(t.nvramFile.c_str(), "wb")) {
        std::fwrite(image.b.data(), 1, image.b.size(), f);
        std::fclose(f);
    }
    std::string error;
    const std::string hostDir = MakeNvramHost(t, error);
    hxsim_set_state_dir((root + "/state").c_str());
    if (hostDir.empty() || hxsim_load_host(t.hostXml.c_str()) != 0) {
        std::fprintf(stderr, "bench_fwengine: no host: %s\n", error.c_str());
        return 1;
    }
    HxapiInitializeEx(0);
    gNicInfo.adapter_info.version = HX_ADAPTER_INFO_EX_VERSION;
    gNicInfo.qarn_info.version = HX_QARN_ADAPTER_INFO_EX_VERSION;
    HxapiGetPhyNic(t.handle, &gNicInfo.adapter_info);
    HxapiGetQARNNicInfoEx(t.handle, &gNicInfo.qarn_info);
    g_QarnNics = &gNicInfo;
    _KV1_NVM_INTERFACE_ table;
    kv1_nvm_interface(&table);
    table.read_fw = CountRead;
    table.write_fw = CountWrite;
    SObject scope(&table);
    SetSelectedNIC(0);
    if (!HasEEPROMInfo() || kv1::Nic().nvram_size != kPart) {
        std::fprintf(stderr, "bench_fwengine: part not recognised (size 0x%X)\n", kv1::Nic().nvram_size);
        return 1;
    }
    gCounts = {};
    using Clock = std::chrono::steady_clock;

    auto start = Clock::now();
    if (EpromChksum(0) != 1) {
        std::fprintf(stderr, "bench_fwengine: region check failed\n");
        return 1;
    }
    // Regions: header blocks, the boot code and every image, read once.
    const unsigned long regions = 20 + 96 + 140 + 140 + kBoot + static_cast<unsigned long>(kImages) * kImage;
    const double checkRatio = Report("region check", std::chrono::duration<double>(Clock::now() - start).count(), regions);

    std::vector<uint8_t> data(kRequest, 0x5A);
    const uint32_t crc = kv1img::Crc(data.data(), kRequest - 4);  // the image closes with its CRC word
    for (int i = 0; i < 4; ++i) data[kRequest - 4 + i] = static_cast<uint8_t>(crc >> (8 * i));
    start = Clock::now();
    if (FwKv1DirWrite(0x0B, data.data(), kRequest, 0, 0, 0, 1) != 0) {
        std::fprintf(stderr, "bench_fwengine: compaction failed\n");
        return 1;
    }
    // Every image read and written once, and the new image written.
    const unsigned long compaction = 2ul * kImages * kImage + kRequest;
    const double moveRatio = Report("compaction", std::chrono::duration<double>(Clock::now() - start).count(), compaction);

    // The restore after a failed update, in full mode: the whole part in 4 KiB writes, then the
    // header once more to name the iSCSI block written above.
    std::string dump = root + "/dump.bin";
    if (DumpNvramToFile(dump.data()) != 0) {
        std::fprintf(stderr, "bench_fwengine: dump failed\n");
        return 1;
    }
    gCounts = {};
    char word[] = "restorenvram", config[] = "config";
    char* argv[] = {word, dump.data(), config, nullptr};
    start = Clock::now();
    if (CmdRestoreNvram(3, argv) != 0 || gCounts.writes != kPart / 0x1000 + 1) {
        std::fprintf(stderr, "bench_fwengine: restore failed (%lu writes)\n", gCounts.writes);
        return 1;
    }
    const double restoreRatio = Report("restore", std::chrono::duration<double>(Clock::now() - start).count(), kPart);

    // A boot code one page larger than the room it has: every image moves behind it.
    const std::vector<uint8_t> before = image.b;
    DirCopy copy{};
    if (kv1::NvRead(kDirOffset, copy.bytes, 24) != 0) return 1;
    unsigned long images = 0;
    for (int i = 0; i < 8; ++i)
        if (copy.InUse(i)) images += copy.Length(i);
    constexpr uint32_t kNewBoot = kBoot + 0x1000;
    kv1img::Image file(kBase + kNewBoot);
    std::copy(before.begin(), before.begin() + kBase, file.b.begin());
    file.BootCode(kBase, kNewBoot, 3, 2);
    file.Seal(true);
    gCounts = {};
    start = Clock::now();
    if (UpgradeBootCode(file.b.data(), static_cast<unsigned>(file.b.size()), 1, 0) != 0 || EpromChksum(0) != 1) {
        std::fprintf(stderr, "bench_fwengine: boot-code upgrade failed\n");
        return 1;
    }
    const unsigned long regionCheck = 20 + 96 + 140 + 140 + kNewBoot + images;
    // Every image read and written once, the code and the header blocks written, then checked.
    const double bootRatio = Report("boot-code move", std::chrono::duration<double>(Clock::now() - start).count(),
                                    2 * images + kNewBoot + kBase + regionCheck);

    HxapiUninitialize();
    RemoveTree(hostDir);
    RemoveTree(root);
    std::printf("ratio = bytes read and written through the library / bytes the operation must touch\n");
    std::printf("fwengine ratio of bytes transferred to bytes touched: %.2f\n", std::max({checkRatio, moveRatio, restoreRatio, bootRatio}));
    return 0;
}
