#pragma once
// The engine's per-NIC record: the management library's two adapter records, the cached NVRAM
// header and the engine's bookkeeping for that NIC.
#include <cstddef>
#include <cstdint>

#include "hxapi.h"

struct _NIC_INFO {
    _HX_QARN_ADAPTER_INFO_EX qarn_info;
    _HX_ADAPTER_INFO_EX adapter_info;
    uint8_t nvram_header[0x200];  // NVRAM 0x000-0x1FF in NVRAM byte order
    uint32_t nvram_info_cached;   // 11 while nvram_header is current
    uint32_t in_diag;
    uint32_t nvram_size;          // bytes, 0 until known
    uint32_t buffered_flash;
    uint32_t non_buffered_flash;
    uint32_t selfboot;            // bit 0: the NIC holds a self-boot image
    uint32_t update_passed;
    uint32_t update_failed;
    uint32_t no_reset;
    uint8_t use_nvram;
    uint8_t mpe_restart;
    uint8_t otp_write_enable;
    uint8_t otp_cache_in_use;
    uint8_t rirs_in_use;
    uint8_t reserved1;
    uint16_t otp_minor_rev;
    uint8_t otp_cache[0x200];     // indexed by OTP byte address
    uint8_t reserved2[40];
};

static_assert(sizeof(_NIC_INFO) == 2784, "_NIC_INFO layout");
static_assert(offsetof(_NIC_INFO, adapter_info) == 332, "_NIC_INFO layout");
static_assert(offsetof(_NIC_INFO, nvram_header) == 1676, "_NIC_INFO layout");
