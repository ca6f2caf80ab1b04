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

#include "ChipRows.h"
#include "EngineCommands.h"
#include "FwUpgKv1Facade.h"
#include "ImageWriters.h"
#include "NvramUtil.h"
#include "Vpd.h"
#include "kv1_image.h"

namespace {

std::vector<uint8_t> gPart;

uint32_t ReadPart(uint32_t, uint32_t off, uint32_t* buf, uint32_t words, char*) {
    if (off % 4 || uint64_t{off} + uint64_t{words} * 4 > gPart.size()) return 5;
    std::memcpy(buf, gPart.data() + off, size_t{words} * 4);
    return 0;
}
uint32_t WritePart(uint32_t, uint32_t off, uint32_t* buf, uint32_t words, char*) {
    if (off % 4 || uint64_t{off} + uint64_t{words} * 4 > gPart.size()) return 5;
    std::memcpy(gPart.data() + off, buf, size_t{words} * 4);
    return 0;
}
uint32_t ReadReg(uint32_t, uint32_t, uint32_t off, uint32_t* v, char*) {
    *v = off == 0x7014 ? hxchip::StrapBits(6) : 0;  // 64 KiB, no buffer
    return 0;
}
uint32_t Ok(uint32_t) { return 0; }
void Quiet(unsigned, const char*, ...) {}
void QuietDebug(const char*, ...) {}
int QuietWait(unsigned, const char*, ...) { return 0; }

struct Nic {
    _NIC_INFO info{};
    unsigned count = 1, sel = 0, flags = 4;
    _KV1_NVM_INTERFACE_ table{};
    Nic() {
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
        const hxchip::ChipRow* row = hxchip::ChipRowByName("Q268");
        info.adapter_info.upper_misc_host_ctrl_reg = hxchip::AsicWord(*row);
        info.adapter_info.device_id = row->deviceId;
        info.adapter_info.info.driver_loaded = 1;
        info.qarn_info.nvram_size = static_cast<uint32_t>(gPart.size());
        table.read_fw = ReadPart;
        table.write_fw = WritePart;
        table.read_nic_mem = ReadReg;
        table.init_diag = Ok;
        table.uninit_diag = Ok;
        table.output = Quiet;
        table.debug_print = QuietDebug;
        table.disp_wait = QuietWait;
        table.nics = &info;
        table.m_global_vars.g_nQarnNics = &count;
        table.m_global_vars.g_uCurSel = &sel;
        table.m_global_vars.g_uFlags = &flags;
    }
};

void VpdArea(const uint8_t* data, size_t size) {
    unsigned char area[kVpdBytes];
    std::memset(area, 0, sizeof area);
    std::memcpy(area, data, size < sizeof area ? size : sizeof area);
    Nic nic;
    SObject scope(&nic.table);
    VpdInfo info;
    int alt = 0;
    if (get_vpd_info(&info, area, &alt) == 0) set_vpd_info(&info, area);
}

void BootCodeFile(const uint8_t* data, size_t size) {
    std::vector<unsigned char> image(data, data + size);
    image.resize((image.size() + 3) & ~size_t{3});
    Nic nic;
    SObject scope(&nic.table);
    SetSelectedNIC(0);
    HasEEPROMInfo();
    ProgramBootCode(image.data(), static_cast<unsigned>(image.size()), 1, kPrgForce, 0);
}

void DumpFile(const uint8_t* data, size_t size) {
    const int fd = memfd_create("dump", 0);
    if (fd < 0) return;
    if (::write(fd, data, size) == static_cast<ssize_t>(size)) {
        Nic nic;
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
