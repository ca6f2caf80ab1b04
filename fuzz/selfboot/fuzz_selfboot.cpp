// Self-boot files and NVRAM contents from outside: software self-boot files through the parser,
// the checks and the upgrade over a sound self-boot NVRAM; hardware self-boot files through the
// Pelk writer; NVRAM contents through the loader, the size walk and the configuration edits;
// OTP images through the descriptor walks and checks.
// Nothing may read or write outside the buffers or the part.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "provider/firmware/kv1/EngineCommands.h"
#include "provider/firmware/kv1/FwUpgKv1Facade.h"
#include "provider/firmware/kv1/images/ImageWriters.h"
#include "provider/firmware/kv1/nvram/NvramUtil.h"
#include "provider/firmware/selfboot/OtpConfig.h"
#include "provider/firmware/selfboot/OtpCpv.h"
#include "provider/firmware/selfboot/OtpImage.h"
#include "provider/firmware/selfboot/OtpPatch.h"
#include "provider/firmware/selfboot/OtpTranslate.h"
#include "provider/firmware/selfboot/SelfBoot.h"
#include "provider/firmware/tools/kv1_memory_nic.h"
#include "provider/firmware/tests/selfboot_fixture.h"

namespace {

using kv1mem::gPart;

template <class Use>
void OnNic(const std::vector<uint8_t>& part, const char* chip, Use use) {
    gPart = part;
    gPart.resize(0x4000, 0xFF);
    kv1mem::MemoryNic nic(chip);
    SObject scope(&nic.table);
    SetSelectedNIC(0);
    HasEEPROMInfo();
    use();
}

void SwFile(const uint8_t* data, size_t size) {
    // An exact-size copy: a read past the file is a fault.
    std::vector<uint8_t> file(data, data + size);
    sbfix::Sb nic;
    nic.deviceId = 0x1641;
    nic.sections = 0x83;
    OnNic(sbfix::ToNvram(nic.Bytes()), "Q392", [&] {
        auto image = std::make_unique<selfboot_r6_t>();
        if (sb_loadimage2structure(file.data(), static_cast<unsigned>(size), image.get(), nullptr) == 0) {
            sb_verifyContent_buff(image.get(), 1, 1);
            sb_verifyContent_ChRev(image.get(), 0);
            sb_patchSize(image.get());
        }
        ProgramBootCode(file.data(), static_cast<unsigned>(size), 1, kPrgForce | kPrgCommand, 0);
    });
}

void SwRevisionZeroNvram(const uint8_t* data, size_t size) {
    std::vector<uint8_t> file(data, data + size);
    sbfix::Sb nic;
    nic.rev = 0;
    nic.flag6 = true;
    nic.deviceId = 0x1641;
    OnNic(sbfix::ToNvram(nic.Bytes()), "Q392",
          [&] { ProgramBootCode(file.data(), static_cast<unsigned>(size), 0, kPrgForce | kPrgCfgFromImage, 0); });
}

void HwFile(const uint8_t* data, size_t size) {
    std::vector<uint8_t> file(data, data + size);
    OnNic(sbfix::Hw::Nvram(sbfix::Hw{}.Words()), "Q613",
          [&] { ProgramBootCode(file.data(), static_cast<unsigned>(size), 1, kPrgForce, 0); });
}

void NvramContent(const uint8_t* data, size_t size, const char* chip) {
    std::vector<uint8_t> part(data, data + size);
    OnNic(part, chip, [&] {
        auto image = std::make_unique<selfboot_r6_t>();
        sb_loadImage(image.get(), 3);
        sb_NVRAM_data_size();
        hw_sb_verifyEepromContent(1);
        SbCfgRequest rq;
        rq.option = size & 1 ? 0x2 : 0x40;
        rq.value = 1;
        int changed = 0;
        sb_nvmcfg(rq, &changed);
        hw_sb_nvmcfg(rq, &changed);
    });
}

// An OTP image of a family as it lies in memory, through the chain walks, the ordered
// extraction and the descriptor checks.
void OtpImage(const uint8_t* data, size_t size) {
    static const char* const kChips[] = {"Wenrow-A1", "Wenrow-A0", "Oxbrel-A0", "Zarnik-A0"};
    if (size < 1) return;
    const char* chip = kChips[data[0] % 4];
    std::vector<uint8_t> image(240, 0);
    std::memcpy(image.data(), data + 1, size - 1 < image.size() ? size - 1 : image.size());
    OnNic({}, chip, [&] {
        uint16_t bytes = 0, count = 0;
        sb_otp_patchSize(image.data(), &bytes, &count);
        oxb_otp_patchSize(image.data(), &bytes, &count);
        zar_otp_patchSize(image.data(), &bytes, &count);
        uint32_t sorted = 0;
        delete[] sb2_sort_patch(image.data(), &sorted);
        for (size_t at = 0; at + 4 <= image.size(); at += 4) {
            const unsigned avail = static_cast<unsigned>((image.size() - at) / 4);
            auto* cpd = reinterpret_cast<uint32_t*>(image.data() + at);
            char text[8];
            uint8_t code = 0, toa = 0;
            sb2_patch_ECC_check_result(cpd, text, &code, avail);
            sb_otp_1_bit_correct(cpd, avail);
            sb2_get_patch_TOA(*cpd, &toa);
        }
        // the block's verdict, records and minor revision as the editors and the dump read them
        uint32_t used = 0;
        sb2_verifyBlock(image.data(), &used, 1, 0);
        sb2_verifyBlock(image.data(), &used, 0, 1);
        selfboot_otp_t wenrow;
        sb_otp_loadimage2structure(image.data(), &wenrow, 172);
        sb2_config sb2{};
        sb2_getCfg(&wenrow, &sb2);
        uint16_t minor = 0, state = 0;
        sb_otp_findCPV(&wenrow, &minor, &state);
        sb_otp_insertCPV(&wenrow, data[0] & 0xF, 0, &state);
        auto* base = reinterpret_cast<uint32_t*>(image.data());
        oxb_config cfg{};
        zar_getCfg(base, &cfg);
        zar_saveCfg(base, &cfg);
        oxb_otp_get_minorRev(base, &minor, nullptr, nullptr);
        oxb_otp_store_minorRev(base, data[0] & 0xF);
        // the block as a self-boot file, and that file against the same bytes read as one
        SbBuilt built;
        uint32_t length = 0;
        selfboot_oxb_otp_t oxb;
        selfboot_zar_otp_t zar;
        std::memcpy(oxb.bytes, image.data(), sizeof oxb.bytes);
        std::memcpy(zar.bytes, image.data(), sizeof zar.bytes);
        if (sb2_kind() == OtpKind::Wenrow) sb2_tosbr3(&wenrow, &built, &length, minor);
        else if (sb2_kind() == OtpKind::Oxbrel) sb2_tosbr5(&oxb, &built, &length, minor);
        else sb2_tosbr7(&zar, &built, &length, minor);
        std::vector<uint32_t> other(length / 4, 0);
        std::memcpy(other.data(), image.data(), std::min<size_t>(length, image.size()));
        uint8_t result = 0;
        sb2_otp_selfboot_buffer_compare(0, built.word, other.data(), length / 4, data[0] & 1, data[0] & 2, &result);
    });
    // the same bytes as a self-boot file translated for the chip's family
    std::vector<uint8_t> file(data + 1, data + size);
    OnNic({}, chip, [&] {
        auto parsed = std::make_unique<selfboot_r6_t>();
        if (sb_loadimage2structure(file.data(), static_cast<unsigned>(file.size()), parsed.get(), nullptr) != 0) return;
        uint32_t count = 0;
        selfboot_otp_t wenrow;
        selfboot_oxb_otp_t oxb;
        selfboot_zar_otp_t zar;
        sb_otp_translateImage(parsed.get(), &wenrow, &count, data[0] & 1);
        oxb_otp_translateImage(1, parsed.get(), &oxb, &count);
        zar_otp_translateImage(1, parsed.get(), &zar, &count);
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 0x4000) return 0;
    switch (data[0] % 6) {
    case 0: SwFile(data + 1, size - 1); break;
    case 1: SwRevisionZeroNvram(data + 1, size - 1); break;
    case 2: HwFile(data + 1, size - 1); break;
    case 3: NvramContent(data + 1, size - 1, "Q632"); break;
    case 4: OtpImage(data + 1, size - 1); break;
    default: NvramContent(data + 1, size - 1, "Q613"); break;
    }
    return 0;
}
