#pragma once
// A first-generation NIC held in memory for fuzz targets: the part is a byte vector, registers
// report a 64 KiB unbuffered part, every console word is silent.
#include <cstdint>
#include <cstring>
#include <vector>

#include "src/common/chips/ChipRows.h"
#include "provider/firmware/kv1/FwUpgKv1Facade.h"
#include "provider/firmware/kv1/NicInfo.h"

namespace kv1mem {

inline std::vector<uint8_t> gPart;

inline uint32_t ReadPart(uint32_t, uint32_t off, uint32_t* buf, uint32_t words, char*) {
    if (off % 4 || uint64_t{off} + uint64_t{words} * 4 > gPart.size()) return 5;
    std::memcpy(buf, gPart.data() + off, size_t{words} * 4);
    return 0;
}
inline uint32_t WritePart(uint32_t, uint32_t off, uint32_t* buf, uint32_t words, char*) {
    if (off % 4 || uint64_t{off} + uint64_t{words} * 4 > gPart.size()) return 5;
    std::memcpy(gPart.data() + off, buf, size_t{words} * 4);
    return 0;
}
inline uint32_t ReadReg(uint32_t, uint32_t, uint32_t off, uint32_t* v, char*) {
    *v = off == 0x7014 ? hxchip::StrapBits(6) : 0;
    return 0;
}
inline uint32_t Ok(uint32_t) { return 0; }
inline void Quiet(unsigned, const char*, ...) {}
inline void QuietDebug(const char*, ...) {}
inline int QuietWait(unsigned, const char*, ...) { return 0; }

// One record of a chip row (Q268 unless named) over gPart, with its table.
struct MemoryNic {
    _NIC_INFO info{};
    unsigned count = 1, sel = 0, flags = 4;
    _KV1_NVM_INTERFACE_ table{};
    explicit MemoryNic(const char* chip = "Q268") {
        const hxchip::ChipRow* row = hxchip::ChipRowByName(chip);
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

}  // namespace kv1mem
