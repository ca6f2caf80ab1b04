// Firmware files and NVRAM areas from outside, against a sound NIC held in memory: VPD areas
// through the parser, boot-code files through the legacy writer, NVRAM dumps through the
// restore, every file kind through the filter, ROM chains through the boot-agent writer,
// segmented files through the iSCSI and pre-boot configuration writers, configuration blocks
// through the layout conversions, management images through their writer. Nothing may read or
// write outside the buffers, the part or the file.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "provider/firmware/kv1/EngineCommands.h"
#include "provider/firmware/kv1/FwUpgKv1Facade.h"
#include "provider/firmware/kv1/images/ImageWriters.h"
#include "provider/firmware/kv1/IscsiBlock.h"
#include "provider/firmware/kv1/filter/FilterDevices.h"
#include "provider/firmware/kv1/nvram/NvramUtil.h"
#include "provider/firmware/kv1/vpd/Vpd.h"
#include "provider/firmware/tools/kv1_image.h"
#include "provider/firmware/tools/kv1_memory_nic.h"

namespace {

using kv1mem::gPart;

// The NVRAM the files meet: boot code, a boot agent and a VPD, every check value sound.
void LoadBase() {
    static const kv1img::Image base = [] {
        kv1img::Image img(0x10000);
        img.BootCode(0x200, 0x1000);
        img.Put(0, 0x00, 0x1200, 0x800, true, 0x10000);
        img.Vpd("Fuzz", {{"PN", "P"}, {"SN", "S"}});
        img.b[0xA0] = 0x27;
        img.b[0xA1] = 0x81;
        img.Seal();
        return img;
    }();
    gPart = base.b;
}

// Runs `use` against the base NVRAM on a NIC of the chip row, selected as the commands do.
template <class Use>
void OnBaseNic(Use use, const char* chip = "Q268") {
    LoadBase();
    kv1mem::MemoryNic nic(chip);
    SObject scope(&nic.table);
    SetSelectedNIC(0);
    HasEEPROMInfo();
    use();
}

// The bytes as a file the engine opens by name.
template <class Use>
void AsFile(const uint8_t* data, size_t size, Use use) {
    const int fd = memfd_create("image", 0);
    if (fd < 0) return;
    if (::write(fd, data, size) == static_cast<ssize_t>(size)) use("/proc/self/fd/" + std::to_string(fd));
    ::close(fd);
}

void VpdArea(const uint8_t* data, size_t size) {
    unsigned char area[kVpdBytes];
    std::memset(area, 0, sizeof area);
    std::memcpy(area, data, size < sizeof area ? size : sizeof area);
    LoadBase();
    kv1mem::MemoryNic nic;
    SObject scope(&nic.table);
    VpdInfo info;
    int alt = 0;
    if (get_vpd_info(&info, area, &alt) == 0) set_vpd_info(&info, area);
}

void BootCodeFile(const uint8_t* data, size_t size) {
    std::vector<unsigned char> image(data, data + size);
    image.resize((image.size() + 3) & ~size_t{3});
    OnBaseNic([&] { ProgramBootCode(image.data(), static_cast<unsigned>(image.size()), 1, kPrgForce, 0); });
}

void DumpFile(const uint8_t* data, size_t size) {
    AsFile(data, size, [](std::string path) {
        OnBaseNic([&] {
            char word[] = "restorenvram";
            char* argv[] = {word, path.data(), nullptr};
            CmdRestoreNvram(2, argv);
        });
    });
}

void FilterFile(const uint8_t* data, size_t size) {
    if (size < 1) return;
    OnBaseNic([&] {
        const auto kind = static_cast<eFwFileType>(data[0] % 16);
        FilterDevices f(reinterpret_cast<const char*>(data + 1), static_cast<unsigned>(size - 1), kind);
        char text[kFwVersionText];
        f.getFwFileVerStr(text);
        f.isFwValidForCurrentDevice(kind);
        bool downgrade = false;
        f.isBootCodeDowngrade(downgrade);
        f.isPXEVersionDowngrade(downgrade);
        f.isISCSIDowngrade(downgrade);
        f.isJVQDowngrade(downgrade);
        std::vector<unsigned> devices;
        f.getDevices(devices);
    });
}

void RomChain(const uint8_t* data, size_t size) {
    std::vector<unsigned char> image(data, data + size);
    image.resize(size + 4);
    OnBaseNic([&] { ProgramPXECode(image.data(), static_cast<unsigned>(size), kPrgForce); });
}

void Segments(const uint8_t* data, size_t size) {
    std::vector<unsigned char> image(data, data + size);
    image.resize(size + 4);
    OnBaseNic([&] {
        program_iscsi_code(image.data(), static_cast<unsigned>(size), 1, 1, kPrgForce | kPrgCommand);
        fwkv1_program_jvq_code(image.data(), static_cast<unsigned>(size), kPrgCommand);
    });
}

void ConfigBlock(const uint8_t* data, size_t size) {
    std::vector<uint8_t> in(kIscsiCfgV2Bytes, 0), out(kIscsiCfgV2Bytes, 0);
    std::memcpy(in.data(), data, size < in.size() ? size : in.size());
    ib_migrate_cfgblk_v1_to_v2(in.data(), out.data(), size & 1);
    ib_migrate_cfgblk_v2_to_v1(in.data(), out.data());
    ib_migrate_v2_cfgblk(in.data(), size & 2);
}

void MgmtImage(const uint8_t* data, size_t size) {
    // A chip with a management processor.
    AsFile(data, size, [](const std::string& path) {
        OnBaseNic([&] { program_mpe_code(path.c_str(), 0x0D, 0, 1, kPrgForce | kPrgCommand); }, "Q632");
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 0x20000) return 0;
    switch (data[0] % 8) {
    case 0: VpdArea(data + 1, size - 1); break;
    case 1: BootCodeFile(data + 1, size - 1); break;
    case 2: DumpFile(data + 1, size - 1); break;
    case 3: FilterFile(data + 1, size - 1); break;
    case 4: RomChain(data + 1, size - 1); break;
    case 5: Segments(data + 1, size - 1); break;
    case 6: ConfigBlock(data + 1, size - 1); break;
    default: MgmtImage(data + 1, size - 1); break;
    }
    return 0;
}
