#pragma once
#include <optional>
// The library's answers before host.xml's sets: what a real adapter of the described kind reports.
#include <cstdint>
#include <vector>

#include "platform/hxapi/src/host_model.h"
#include "hxapi.h"

namespace hxsim {

struct Runtime {
  bool enabled = true;  // device enable state of the handle
  // The MTU of the function's network interface as the simulated kernel holds it (what ifconfig
  // set); none: the host file's.
  std::optional<uint32_t> mtu;
};

void FillAdapterInfo(const FunctionRef& ref, const Runtime& rt, HX_ADAPTER_INFO& out);
void FillAdapterInfoEx(const Host& host, const FunctionRef& ref, const Runtime& rt,
                       HX_ADAPTER_INFO_EX& out);
void FillQarnInfoEx(const Host& host, const FunctionRef& ref, uint32_t nvramSize,
                    HX_QARN_ADAPTER_INFO_EX& out);
void FillLinkStatusEx(const FunctionRef& ref, const Runtime& rt, HX_LINK_STATUS_EX& out);
void FillVpd(const Adapter& adapter, HX_FW_MEDIA_VPD& out);
void FillNicPartCfg(const Adapter& adapter, HX_NIC_PART_CFG& out);

// The boot configuration block an adapter ships with, in the form the library moves it: an empty
// configuration with its signature and layout version (iSCSI layout 2, 2048 bytes; FCoE 1024
// bytes), each 32-bit word byte-reversed and the CRC-32 of the reversed bytes in the last word.
std::vector<uint8_t> DefaultBootBlock(bool iscsi);

// The handles of the offload functions that belong to an L2 function (0 when none).
uint32_t OffloadHandle(const FunctionRef& ref, FunctionKind kind);

// Physical memory 0xE0000-0xFFFFF with an SMBIOS entry point and structure table describing the
// host's system identity.
constexpr uint32_t kBiosBase = 0xE0000;
constexpr uint32_t kBiosSize = 0x20000;
std::vector<uint8_t> BuildBiosImage(const Host& host);

}  // namespace hxsim
