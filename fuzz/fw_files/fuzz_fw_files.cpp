// Firmware files and NVRAM areas from outside, against a sound NIC held in memory: VPD areas
// through the parser, boot-code files through the legacy writer, NVRAM dumps through the
// restore. Nothing may read or write outside the buffers, the part or the file.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "EngineCommands.h"
#include "FwUpgKv1Facade.h"
#include "ImageWriters.h"
#include "NvramUtil.h"
#include "Vpd.h"
#include "kv1_image.h"
#include "kv1_memory_nic.h"

namespace {

using kv1mem::gPart;

// The NVRAM the files meet: boot code, a boot agent and a VPD, every check value sound.
void LoadBase() {
    static const kv1img::Image base = [] {
        kv1img::Image img(0x10000);
        img.BootCode(0x200, 0x1000);
        img.Put(0, 0x00, 0x1200, 0x800, true, 0x10000);
        img.Vpd("Fuzz", {{"PN", "P"}, {"SN", "S"}});
        img.b[0xA0] = 0x16;
        img.b[0xA1] = 0x39;
        img.Seal();
        return img;
    }();
    gPart = base.b;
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
    LoadBase();
    kv1mem::MemoryNic nic;
    SObject scope(&nic.table);
    SetSelectedNIC(0);
    HasEEPROMInfo();
    ProgramBootCode(image.data(), static_cast<unsigned>(image.size()), 1, kPrgForce, 0);
}

void DumpFile(const uint8_t* data, size_t size) {
    const int fd = memfd_create("dump", 0);
    if (fd < 0) return;
    if (::write(fd, data, size) == static_cast<ssize_t>(size)) {
        LoadBase();
        kv1mem::MemoryNic nic;
        SObject scope(&nic.table);
        SetSelectedNIC(0);
        std::string path = "/proc/self/fd/" + std::to_string(fd);
        char word[] = "restorenvram";
        char* argv[] = {word, path.data(), nullptr};
        CmdRestoreNvram(2, argv);
    }
    ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 0x20000) return 0;
    switch (data[0] % 3) {
    case 0: VpdArea(data + 1, size - 1); break;
    case 1: BootCodeFile(data + 1, size - 1); break;
    default: DumpFile(data + 1, size - 1); break;
    }
    return 0;
}
