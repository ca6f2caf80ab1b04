// Firmware information, VPD, SR-IOV, driver parameters, configuration blocks, ASF, LLDP and DCBX.
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/hxapi/src/call_gate.h"
#include "platform/hxapi/src/driver_params.h"
#include "hxapi.h"
#include "platform/hxapi/src/nvram_part.h"
#include "platform/hxapi/src/nvram_versions.h"
#include "platform/hxapi/src/record_fields.h"

using namespace hxsim;

namespace {

// Callers test the result as a truth value and return it when it is not zero, so this depends on
// HXAPI_SUCCESS being 0.
uint32_t FamilyOnly(const FunctionRef& ref, uint32_t nicType) {
  return ref.adapter->nicType == nicType ? HXAPI_SUCCESS : HXAPI_NOT_SUPPORTED;
}

// A record the caller reads and writes back: Get answers the written copy, or the defaults and
// host.xml's sets; Set checks the version word and keeps the record.
template <class R, class Defaults>
uint32_t GetSetting(const char* call, const char* record, uint32_t handle, R* out, Defaults defaults) {
  return OnHandle(call, handle, [&](Ctx& ctx, const FunctionRef& ref) {
    // The same record name and handle form the key SetSetting stores under, which is how a written
    // copy is found again. The inner lambda hands ref to defaults, since FillRecord calls back
    // with the record alone.
    return FillRecord(ctx, record, &ref, handle, out, [&](R& r) { return defaults(ref, r); });
  });
}

// The counterpart of GetSetting. R must be a flat record that starts with its 32-bit version word,
// because that word is read from the first four bytes and the record is then stored as raw bytes.
template <class R>
uint32_t SetSetting(const char* call, const char* record, uint32_t handle, const R* in) {
  return OnHandle(call, handle, [&](Ctx& ctx, const FunctionRef&) -> uint32_t {
    if (!in) return HXAPI_INVALID_PARAMETER;
    const RecordInfo* info = FindRecord(record);
    uint32_t version = 0;
    std::memcpy(&version, in, sizeof version);
    // The version must match exactly. A refused record leaves the stored one as it was, since
    // storing is the last step.
    if (version != info->version) return HXAPI_VERSION_MISMATCH;
    return ctx.sim().StoreSetting(record, handle, in, sizeof *in);
  });
}

// A generic lambda, so one object fits each record type that has no built-in defaults to fill.
auto NoDefaults = [](const FunctionRef&, auto&) { return HXAPI_SUCCESS; };

// A physical function may name its own iSCSI boot image; else the adapter's serves each function.
const std::string& BootImageOf(const FunctionRef& ref, const char* kind) {
  // The comparison goes through std::string so that it compares the text of kind and not two
  // pointers. Any kind but "iscsi" gets the FCoE image.
  if (std::string(kind) != "iscsi") return ref.adapter->fcoeBootImage;
  return ref.l2->iscsiBootImage.empty() ? ref.adapter->iscsiBootImage : ref.l2->iscsiBootImage;
}

// Boot blocks live on the offload adapters, and on any adapter whose host.xml names an image.
bool HasBootBlock(const FunctionRef& ref, const char* kind) {
  // SetBootBlock asks the same question as GetBootBlock, so a function that can't read a block
  // can't write one either.
  return IsOffloadFamily(*ref.adapter) || !BootImageOf(ref, kind).empty();
}

// Boot configuration blocks: a written copy, else the host's image file, else an empty block.
uint32_t GetBootBlock(const char* call, const char* kind, uint32_t handle, void* buffer,
                      uint32_t* size) {
  return OnHandle(call, handle, [&](Ctx& ctx, const FunctionRef& ref) -> uint32_t {
    if (!HasBootBlock(ref, kind)) return HXAPI_NOT_SUPPORTED;
    const bool iscsi = std::string(kind) == "iscsi";
    const std::string& source = BootImageOf(ref, kind);
    std::vector<uint8_t> image;
    // The name under which a written copy is kept: adapter id, kind and the PCI function of the L2
    // function, as in "a1.iscsi.0" for an adapter with id a1. SetBootBlock must build the very
    // same name, or a written block would not be read back. Functions that share an L2 function
    // share the block.
    const std::string name = ref.adapter->id + "." + kind + "." + std::to_string(ref.l2->pciFunction);
    const uint32_t rc = ctx.sim().ReadImage(name, source, 0, 0, image);
    if (rc != HXAPI_SUCCESS) return rc;
    // Reached when reading succeeded but gave no bytes. The caller then still gets a well-formed
    // block for its kind and not an answer of length zero.
    if (image.empty()) image = DefaultBootBlock(iscsi);
    return AnswerBlock(ctx, handle, std::string(image.begin(), image.end()), buffer, size);
  });
}

// Checks a whole block and stores it as the image GetBootBlock reads. sizes lists the lengths
// taken for this kind, and checked = false skips the check word for calls that accept a block
// without a valid one.
uint32_t SetBootBlock(const char* call, const char* kind, std::initializer_list<uint32_t> sizes,
                      uint32_t handle, const void* block, uint32_t size, bool checked = true) {
  return OnHandle(call, handle, [&](Ctx& ctx, const FunctionRef& ref) -> uint32_t {
    if (!HasBootBlock(ref, kind)) return HXAPI_NOT_SUPPORTED;
    // This must come before the check word is read: the sizes the callers list are 1024 and 2048,
    // so size - 4 below can't wrap under zero.
    if (!block || std::find(sizes.begin(), sizes.end(), size) == sizes.end())
      return HXAPI_INVALID_PARAMETER;
    const auto* p = static_cast<const uint8_t*>(block);
    // The check word: the CRC-32 of the bytes before it, stored little-endian.
    uint32_t check = 0;
    // Copied out with memcpy because the caller's block need not be aligned for a 32-bit read. In
    // a block of 1024 bytes the word sits at offset 1020.
    std::memcpy(&check, p + size - 4, 4);
    // The CRC covers everything but the word itself: 1020 bytes of a 1024-byte block, 2044 of a
    // 2048-byte one.
    if (checked && check != static_cast<uint32_t>(crc32(0, p, size - 4))) return HXAPI_INVALID_PARAMETER;
    const std::string name = ref.adapter->id + "." + kind + "." + std::to_string(ref.l2->pciFunction);
    // The block is stored whole, check word included, so a later Get returns the same bytes that
    // were set.
    return ctx.sim().WriteImage(name, std::vector<uint8_t>(p, p + size));
  });
}

// The firmware record of a second-generation family: versions from host.xml, the VPD image.
template <class R>
uint32_t FamilyFwInfo(const char* call, const char* record, uint32_t nicType, uint32_t handle, R* info) {
  // Shared by the Q472 and Q293 calls, which differ in record type and family. R must have the
  // members vpd and has_extended_vpd.
  return OnHandle(call, handle, [&](Ctx& ctx, const FunctionRef& ref) -> uint32_t {
    if (uint32_t rc = FamilyOnly(ref, nicType)) return rc;
    return FillRecord(ctx, record, &ref, 0, info, [&](R& r) {
      FillVpd(*ref.adapter, r.vpd);
      // Agrees with HxapiGetExtVPD, which answers HXAPI_NOT_SUPPORTED in the case where this is 0.
      r.has_extended_vpd = ref.adapter->extVpd.empty() ? 0 : 1;
      return HXAPI_SUCCESS;
    });
  });
}

// A first-generation NIC reports the firmware its NVRAM holds, read from the part as it stands
// (after an update, the new images): boot code, boot agent, EFI and management firmware. An image
// the NVRAM lacks reports no version. Only a blank part (a host without an image file) leaves
// host.xml's texts standing. A field beyond the caller's record version is not touched.
void VersionsFromNvram(Ctx& ctx, const Adapter& adapter, HX_FW_INFO& info) {
  std::vector<uint8_t> nvram;
  Kv1Versions v;
  // Either step may fail, and then info keeps the texts it already has. Nothing is written to info
  // before both have succeeded.
  if (!CurrentNvram(ctx, adapter, nvram) || !ReadKv1Versions(nvram, v)) return;
  // The number of bytes that belong to the caller's version of the record. An older caller may
  // have allocated just that much, so writing past it would hit memory that is not part of the
  // record.
  const uint32_t filled = FillSize(*FindRecord("HX_FW_INFO"), info.version);
  const auto put = [&](char* field, size_t size, const std::string& text) {
    // The field must end within the filled bytes: one at offset 100 with 32 bytes needs filled to
    // be at least 132. A field that would lie partly outside is skipped whole.
    if (static_cast<size_t>(field - reinterpret_cast<char*>(&info)) + size > filled) return;
    std::memset(field, 0, size);
    // Copies at most size - 1 bytes into the cleared field, so the text stays NUL-ended. A text of
    // 40 characters in a field of 32 is cut to 31. An image without a version gives an empty text
    // and so clears the field.
    std::memcpy(field, text.data(), std::min(text.size(), size - 1));
  };
  put(info.firmware_ver_desc, sizeof info.firmware_ver_desc, v.bootCode);
  put(info.pxe_ver_desc, sizeof info.pxe_ver_desc, v.agent);
  put(info.mgmt_ver, sizeof info.mgmt_ver, v.mgmt);
  put(info.efi_x64, sizeof info.efi_x64, v.efiX64);
}

// Returns the first parameter with exactly this name, or null for a null or unknown name. The
// pointer leads into the function's own list and is good for as long as that list is unchanged.
const DriverParam* FindParam(const FunctionRef& ref, const char* name) {
  if (!name) return nullptr;
  for (const auto& p : ref.function->params)
    if (p.name == name) return &p;
  return nullptr;
}

}  // namespace

extern "C" {

uint32_t HxapiGetFirmwareInfo(uint32_t handle, HX_FW_INFO* info) {
  return OnHandle("HxapiGetFirmwareInfo", handle, [&](Ctx& ctx, const FunctionRef& ref) -> uint32_t {
    if (ref.adapter->nicType != HX_NIC_TYPE_KV1) return HXAPI_FW_INFO_NOT_AVAILABLE;
    // Fills the record from host.xml and the adapter first. VersionsFromNvram then replaces the
    // version texts, so the order matters: the other way round host.xml's texts would win over the
    // NVRAM.
    const uint32_t rc = FillRecord(ctx, "HX_FW_INFO", &ref, 0, info, [&](HX_FW_INFO& r) {
      FillVpd(*ref.adapter, r.eeprom.vpd);
      r.has_extended_vpd = ref.adapter->extVpd.empty() ? 0 : 1;
      // Management firmware present: ASF (bit 0) and DASH (bit 4) firmware.
      if (ref.adapter->mgmt.processors & HX_MGMT_PROCESSOR_ASF) r.flags |= 0x01;
      if (ref.adapter->mgmt.processors & HX_MGMT_PROCESSOR_DASH) r.flags |= 0x10;
      return HXAPI_SUCCESS;
    });
    // Runs on success alone, because it dereferences info and relies on the version word that
    // FillRecord has accepted.
    if (rc == HXAPI_SUCCESS) VersionsFromNvram(ctx, *ref.adapter, *info);
    return rc;
  });
}

uint32_t HxapiGetQ472FwInfo(uint32_t handle, HX_FW_INFO_Q472* info) {
  return FamilyFwInfo("HxapiGetQ472FwInfo", "HX_FW_INFO_Q472", HX_NIC_TYPE_KV2_1G, handle, info);
}

uint32_t HxapiGetQ293FwInfo(uint32_t handle, HX_FW_INFO_Q293* info) {
  return FamilyFwInfo("HxapiGetQ293FwInfo", "HX_FW_INFO_Q293", HX_NIC_TYPE_KV2_10G, handle, info);
}

uint32_t HxapiGetExtVPD(uint32_t handle, uint8_t* buffer, uint32_t* size) {
  return OnHandle("HxapiGetExtVPD", handle, [&](Ctx& ctx, const FunctionRef& ref) -> uint32_t {
    const auto& v = ref.adapter->extVpd;
    // No extended VPD is reported as not supported and not as an empty block, so a caller can tell
    // the two apart.
    if (v.empty()) return HXAPI_NOT_SUPPORTED;
    return AnswerBlock(ctx, handle, std::string(v.begin(), v.end()), buffer, size);
  });
}

// Enable word and VF count: as last set, else as host.xml starts the function.
static void SriovState(Ctx& ctx, uint32_t handle, uint32_t (&words)[2]) {
  // Both words start at zero, which is the answer when nothing is stored and the handle is not
  // found.
  words[0] = words[1] = 0;
  // words is a reference to an array, so sizeof gives the full 8 bytes, the same size
  // HxapiSetSRIOVforSF stores. With a plain pointer parameter it would give the size of the
  // pointer.
  if (ctx.sim().LoadSetting("SRIOV", handle, words, sizeof words)) return;
  if (auto ref = ctx.Find(handle)) {
    words[1] = ref->l2->sriovVfs;
    // A start count above zero means enabled: 8 VFs in host.xml give the words 1 and 8.
    words[0] = words[1] ? 1 : 0;
  }
}

uint32_t HxapiGetSRIOVforSF(uint32_t handle, uint32_t* enable, uint32_t* vf_count) {
  return OnHandle("HxapiGetSRIOVforSF", handle, [&](Ctx& ctx, const FunctionRef&) -> uint32_t {
    if (!enable || !vf_count) return HXAPI_INVALID_PARAMETER;
    uint32_t words[2];
    SriovState(ctx, handle, words);
    *enable = words[0];
    *vf_count = words[1];
    return HXAPI_SUCCESS;
  });
}

uint32_t HxapiSetSRIOVforSF(uint32_t handle, uint32_t enable, uint32_t vf_count) {
  return OnHandle("HxapiSetSRIOVforSF", handle, [&](Ctx& ctx, const FunctionRef& ref) -> uint32_t {
    if (ref.adapter->nicType != HX_NIC_TYPE_KV2_10G) return HXAPI_NOT_SUPPORTED;
    // 64 is also the number HxapiGetSRIOVSwitchInfo subtracts the active VFs from, so the limit
    // here keeps a set count from taking that difference below zero.
    if (enable > 1 || vf_count > 64) return HXAPI_INVALID_PARAMETER;
    const uint32_t words[2] = {enable, vf_count};
    return ctx.sim().StoreSetting("SRIOV", handle, words, sizeof words);
  });
}

// The VF count that is in force. A count stored with the enable word at 0 is kept but has no
// effect: after a set of 0 and 16, HxapiGetSRIOVforSF still shows 16 while this gives 0.
static uint32_t ActiveVfs(Ctx& ctx, uint32_t handle) {
  uint32_t words[2];
  SriovState(ctx, handle, words);
  return words[0] ? words[1] : 0;
}

uint32_t HxapiGetSRIOVSwitchInfo(uint32_t handle, HX_SRIOV_SWITCH_INFO* info) {
  return OnHandle("HxapiGetSRIOVSwitchInfo", handle, [&](Ctx& ctx, const FunctionRef& ref) {
    return FillRecord(ctx, "HX_SRIOV_SWITCH_INFO", &ref, 0, info, [&](HX_SRIOV_SWITCH_INFO& r) {
      r.num_of_hw_available_vfs = 64;
      // What is left of the 64 once the active VFs are taken off: 8 active leave 56, and with
      // SR-IOV off all 64 are available.
      r.num_of_available_vfs = static_cast<uint8_t>(64 - ActiveVfs(ctx, handle));
      const std::string name = "vswitch-" + ref.function->mac;
      // Copies the name without a terminator and stops after 256 characters. With a MAC text of 17
      // characters the name is 25 long.
      for (size_t i = 0; i < name.size() && i < 256; ++i) r.switch_friendly_name[i] = name[i];
      return HXAPI_SUCCESS;
    });
  });
}

uint32_t HxapiGetSRIOVSwitchStats(uint32_t handle, HX_SRIOV_SWITCH_STATS* stats) {
  return OnHandle("HxapiGetSRIOVSwitchStats", handle, [&](Ctx& ctx, const FunctionRef& ref) {
    return FillRecord(ctx, "HX_SRIOV_SWITCH_STATS", &ref, 0, stats, [&](HX_SRIOV_SWITCH_STATS& r) {
      r.num_of_active_vfs = static_cast<uint8_t>(ActiveVfs(ctx, handle));
      return HXAPI_SUCCESS;
    });
  });
}

// count is both input and output: on entry the number of records vfs can hold, on success the
// number reported. A null vfs is accepted when *count is 0.
uint32_t HxapiGetSRIOVVFInfo(uint32_t handle, uint32_t* count, HX_SRIOV_VF_INFO* vfs) {
  return OnHandle("HxapiGetSRIOVVFInfo", handle, [&](Ctx& ctx, const FunctionRef& ref) -> uint32_t {
    if (!count || (*count && !vfs)) return HXAPI_INVALID_PARAMETER;
    const uint32_t n = std::min(*count, ActiveVfs(ctx, handle));
    for (uint32_t i = 0; i < n; ++i) {
      HX_SRIOV_VF_INFO& r = vfs[i];
      // Each record carries its own version word, which the caller must set beforehand. A mismatch
      // ends the call with the earlier records filled and *count unchanged.
      if (r.version != HX_SRIOV_VERSION) return HXAPI_VERSION_MISMATCH;
      r.vf_header.relative_vf_id = static_cast<uint8_t>(i);
      r.bus_no = static_cast<uint8_t>(ref.adapter->bus);
      // VFs are spread over the devices after the adapter's own, eight functions to each. With the
      // adapter on device 0, i = 9 lands on device 0 + 1 + 1 = 2, function 1, with the machine
      // name vm10.
      r.device_no = static_cast<uint8_t>(ref.adapter->device + 1 + i / 8);
      r.function_no = static_cast<uint8_t>(i % 8);
      r.num_of_QPs_allocated_to_VF = 4;
      const std::string vm = "vm" + std::to_string(i + 1);
      for (size_t k = 0; k < vm.size(); ++k) r.vm_name.name[k] = vm[k];
    }
    *count = n + ctx.OverReportFor(handle);
    return HXAPI_SUCCESS;
  });
}

uint32_t HxapiGetSRIOVVFStats(uint32_t handle, HX_SRIOV_SWITCH_STATS* sw, uint32_t count,
                              HX_SRIOV_VF_STATS* vfs) {
  return OnHandle("HxapiGetSRIOVVFStats", handle, [&](Ctx& ctx, const FunctionRef& ref) -> uint32_t {
    if (!sw || (count && !vfs)) return HXAPI_INVALID_PARAMETER;
    // The caller's count also limits the number of active VFs reported below: with 8 active and
    // room for 2, the switch record says 2, plus what OverReportFor adds.
    const uint32_t n = std::min(count, ActiveVfs(ctx, handle));
    const uint32_t rc = FillRecord(ctx, "HX_SRIOV_SWITCH_STATS", &ref, 0, sw, [&](HX_SRIOV_SWITCH_STATS& r) {
      r.num_of_active_vfs = static_cast<uint8_t>(n + ctx.OverReportFor(handle));
      return HXAPI_SUCCESS;
    });
    if (rc != HXAPI_SUCCESS) return rc;
    for (uint32_t i = 0; i < n; ++i) {
      // Checked record by record, so a mismatch can come after the switch record and earlier VF
      // records are filled. In a VF record only the id is written, and the rest stays as the
      // caller passed it.
      if (vfs[i].version != HX_SRIOV_VERSION) return HXAPI_VERSION_MISMATCH;
      vfs[i].vf_header.relative_vf_id = static_cast<uint8_t>(i);
    }
    return HXAPI_SUCCESS;
  });
}

uint32_t HxapiEnableDevice(uint32_t handle, uint32_t enable) {
  return OnHandle("HxapiEnableDevice", handle, [&](Ctx& ctx, const FunctionRef&) -> uint32_t {
    if (enable > 2) return HXAPI_INVALID_PARAMETER;
    ctx.sim().enabled[handle] = enable != 0;  // 2 restarts the device: it comes back enabled
    return HXAPI_SUCCESS;
  });
}

uint32_t HxapiGetQarnNicParamList(uint32_t handle, char* buffer, uint32_t* size) {
  return OnHandle("HxapiGetQarnNicParamList", handle, [&](Ctx& ctx, const FunctionRef& ref) {
    std::string block;
    // Adding the character '\0' appends a real NUL byte, where adding the literal "\0" would
    // append nothing.
    for (const auto& p : ref.function->params) block += p.name + '\0';
    // A second NUL ends the list: the names "mtu" and "tso" give 4 + 4 + 1 = 9 bytes. Without
    // parameters the block is this one byte.
    block += '\0';
    return AnswerBlock(ctx, handle, block, buffer, size);
  });
}

uint32_t HxapiGetQarnNicParamInfo(uint32_t handle, const char* name, char* value,
                                  uint32_t* value_size, char* description,
                                  uint32_t* description_size, char* enumeration,
                                  uint32_t* enumeration_size) {
  return OnHandle("HxapiGetQarnNicParamInfo", handle, [&](Ctx& ctx, const FunctionRef& ref) -> uint32_t {
    const DriverParam* p = FindParam(ref, name);
    if (!p) return HXAPI_INVALID_PARAMETER;
    // Values written by HxapiSetQarnNicParam2 are kept per handle and name and win over
    // host.xml's. A parameter that was cleared has an entry with an empty text, so it reads back
    // as empty and not as host.xml's value.
    auto written = ctx.sim().params.find({handle, p->name});
    const std::string current = written != ctx.sim().params.end() ? written->second : p->value;
    const std::pair<std::string, std::pair<char*, uint32_t*>> parts[] = {
        {current + '\0', {value, value_size}},
        {DescriptionText(*p), {description, description_size}},
        {EnumerationText(*p), {enumeration, enumeration_size}}};
    for (const auto& [text, out] : parts) {
      if (!out.second) continue;  // that part is not asked for
      // Parts are answered in order and the first failure ends the call. When the description
      // fails, the value has already been answered and the enumeration has not.
      if (uint32_t rc = AnswerBlock(ctx, handle, text, out.first, out.second)) return rc;
    }
    return HXAPI_SUCCESS;
  });
}

uint32_t HxapiSetQarnNicParam2(uint32_t handle, const char* name, const char* value) {
  return OnHandle("HxapiSetQarnNicParam2", handle, [&](Ctx& ctx, const FunctionRef& ref) -> uint32_t {
    const DriverParam* p = FindParam(ref, name);
    if (!p) return HXAPI_INVALID_PARAMETER;
    // No value clears the parameter: the driver falls back to its default.
    ctx.sim().params[{handle, p->name}] = value ? value : "";
    return HXAPI_SUCCESS;
  });
}

uint32_t HxapiGetResourceConfig(uint32_t handle, HX_RES_CFG* cfg) {
  return GetSetting("HxapiGetResourceConfig", "HX_RES_CFG", handle, cfg,
                    [](const FunctionRef& ref, HX_RES_CFG& r) {
                      // The iSCSI counts depend on the offload family and the FCoE counts on the
                      // nicType, by two separate tests. These are starting values, replaced once
                      // HxapiSetResourceConfig has stored a record for the handle.
                      const bool off = IsOffloadFamily(*ref.adapter);
                      r.iscsi_licensed_con = off ? 128 : 0;
                      r.max_iscsi_cons = off ? 128 : 0;
                      r.fcoe_init_licensed_con = ref.adapter->nicType == 5 ? 256 : 0;
                      r.max_fcoe_cons = r.fcoe_init_licensed_con;
                      return HXAPI_SUCCESS;
                    });
}
uint32_t HxapiSetResourceConfig(uint32_t handle, HX_RES_CFG* cfg) {
  return SetSetting("HxapiSetResourceConfig", "HX_RES_CFG", handle, cfg);
}

uint32_t HxapiGetXRBParams(uint32_t handle, HX_XRB_PARAMS* params) {
  return GetSetting("HxapiGetXRBParams", "HX_XRB_PARAMS", handle, params,
                    [](const FunctionRef&, HX_XRB_PARAMS& r) {
                      r.xrb_enable = 1;
                      r.banner_enable = 1;
                      r.banner_timeout = 5;
                      return HXAPI_SUCCESS;
                    });
}
uint32_t HxapiSetXRBParams(uint32_t handle, HX_XRB_PARAMS* params) {
  return SetSetting("HxapiSetXRBParams", "HX_XRB_PARAMS", handle, params);
}

uint32_t HxapiGetNicPartCfg(uint32_t handle, HX_NIC_PART_CFG* cfg) {
  return GetSetting("HxapiGetNicPartCfg", "HX_NIC_PART_CFG", handle, cfg,
                    [](const FunctionRef& ref, HX_NIC_PART_CFG& r) {
                      // The partitioning is built from the whole adapter, but a written copy is
                      // kept for the handle it was set on.
                      FillNicPartCfg(*ref.adapter, r);
                      return HXAPI_SUCCESS;
                    });
}
uint32_t HxapiSetNicPartCfg(uint32_t handle, HX_NIC_PART_CFG* cfg) {
  return SetSetting("HxapiSetNicPartCfg", "HX_NIC_PART_CFG", handle, cfg);
}

uint32_t HxapiGetNivCfg(uint32_t handle, HX_NIV_CFG* cfg) {
  return GetSetting("HxapiGetNivCfg", "HX_NIV_CFG", handle, cfg, NoDefaults);
}
uint32_t HxapiSetNivCfg(uint32_t handle, HX_NIV_CFG* cfg) {
  return SetSetting("HxapiSetNivCfg", "HX_NIV_CFG", handle, cfg);
}
uint32_t HxapiGetNivPortProfile(uint32_t handle, HX_NIV_PORT_PROFILES_CFG* cfg) {
  return GetSetting("HxapiGetNivPortProfile", "HX_NIV_PORT_PROFILES_CFG", handle, cfg, NoDefaults);
}

uint32_t HxapiGetIscsiCfg(uint32_t handle, void* buffer, uint32_t* size) {
  return GetBootBlock("HxapiGetIscsiCfg", "iscsi", handle, buffer, size);
}
uint32_t HxapiSetIscsiCfg(uint32_t handle, const void* block, uint32_t size) {
  return SetBootBlock("HxapiSetIscsiCfg", "iscsi", {1024, 2048}, handle, block, size);
}
uint32_t HxapiGetISCSIConfig(uint32_t handle, void* buffer, uint32_t* size) {
  // Reads the same stored block as HxapiGetIscsiCfg and HxapiGetISCSIConfig2. Just the call name
  // given to OnHandle differs.
  return GetBootBlock("HxapiGetISCSIConfig", "iscsi", handle, buffer, size);
}
uint32_t HxapiGetISCSIConfig2(uint32_t handle, void* buffer, uint32_t* size) {
  return GetBootBlock("HxapiGetISCSIConfig2", "iscsi", handle, buffer, size);
}
uint32_t HxapiSetISCSIConfig2(uint32_t handle, const void* block, uint32_t size) {
  // The last argument turns off the check word, so a block with any final four bytes is taken. The
  // size must still be 1024 or 2048, and the result replaces the block HxapiSetIscsiCfg writes.
  return SetBootBlock("HxapiSetISCSIConfig2", "iscsi", {1024, 2048}, handle, block, size, false);
}
uint32_t HxapiGetFcoeCfg(uint32_t handle, void* buffer, uint32_t* size) {
  return GetBootBlock("HxapiGetFcoeCfg", "fcoe", handle, buffer, size);
}
uint32_t HxapiSetFcoeCfg(uint32_t handle, const void* block, uint32_t size) {
  // FCoE blocks come in one size, so 2048 bytes are refused here although the iSCSI calls take
  // them.
  return SetBootBlock("HxapiSetFcoeCfg", "fcoe", {1024}, handle, block, size);
}

uint32_t HxapiGetASFTable(uint32_t handle, HX_ASF_TABLE* table) {
  return OnHandle("HxapiGetASFTable", handle, [&](Ctx& ctx, const FunctionRef& ref) -> uint32_t {
    // The same processor bit sets flag 0x01 in HxapiGetFirmwareInfo, so the two calls agree on
    // whether ASF is present.
    if (!(ref.adapter->mgmt.processors & HX_MGMT_PROCESSOR_ASF)) return HXAPI_NO_ASF_TABLE;
    return FillRecord(ctx, "HX_ASF_TABLE", &ref, handle, table, [](HX_ASF_TABLE& r) {
      r.smbusAddr = 0x64;
      r.size = sizeof(HX_ASF_TABLE);
      r.fw_asfcfg_ver = 6;
      r.fw_asfcfg_size = 548;
      return HXAPI_SUCCESS;
    });
  });
}

uint32_t HxapiSetASFTable(uint32_t handle, HX_ASF_TABLE* table) {
  return OnHandle("HxapiSetASFTable", handle, [&](Ctx& ctx, const FunctionRef& ref) -> uint32_t {
    if (!(ref.adapter->mgmt.processors & HX_MGMT_PROCESSOR_ASF)) return HXAPI_NO_ASF_TABLE;
    if (!table) return HXAPI_INVALID_PARAMETER;
    if (table->version != HX_ASF_TABLE_VERSION) return HXAPI_VERSION_MISMATCH;
    // Stored under the record name and handle HxapiGetASFTable reads with, so the next Get returns
    // this table.
    return ctx.sim().StoreSetting("HX_ASF_TABLE", handle, table, sizeof *table);
  });
}

uint32_t HxapiGetSystemASFTables(HX_ASF_TABLE* table) {
  return OnLibrary("HxapiGetSystemASFTables", [&](Ctx& ctx) {
    // A system-wide table has no function behind it, hence the null reference and the handle 0.
    return FillRecord(ctx, "HX_ASF_TABLE", nullptr, 0, table, [&](HX_ASF_TABLE& r) {
      r.size = sizeof(HX_ASF_TABLE);
      r.info.MinWatchdogResetValue = 1;
      r.info.MinPollingInterval = 1;
      // The field takes 16 raw bytes. A UUID of any other length is left out, since copying 16
      // bytes from a shorter one would read past its end.
      if (ctx.host().sysUuid.size() == 16)
        std::memcpy(r.misc.UuidGuid, ctx.host().sysUuid.data(), 16);
      return HXAPI_SUCCESS;
    });
  });
}

uint32_t HxapiGetLldpParams(uint32_t handle, HX_LLDP_PARAMS* params) {
  return OnHandle("HxapiGetLldpParams", handle, [&](Ctx& ctx, const FunctionRef& ref) -> uint32_t {
    if (uint32_t rc = FamilyOnly(ref, HX_NIC_TYPE_KV2_10G)) return rc;
    return FillRecord(ctx, "HX_LLDP_PARAMS", &ref, 0, params, [](HX_LLDP_PARAMS& r) {
      r.config.msg_tx_hold = 4;
      r.config.msg_fast_tx = 1;
      r.config.tx_credit_max = 5;
      // With the hold of 4 set above, an LLDP neighbour keeps an advertisement for about 4 x 30 =
      // 120 seconds.
      r.config.msg_tx_interval = 30;
      r.config.tx_fast = 4;
      r.admin_status = 3;  // transmit and receive
      return HXAPI_SUCCESS;
    });
  });
}

// The starting DCBX record, shared by both Get calls and WriteDcbxConfig so that a first write
// builds on the same values a reader has seen.
static uint32_t DcbxDefaults(HX_DCBX_PARAMS& r) {
  r.config.dcb_enable = 1;
  r.config.admin_dcbx_enable = 1;
  r.config.admin_dcbx_version = 2;
  r.config.admin_ets_enable = r.config.admin_pfc_enable = 1;
  r.config.admin_ets_willing = r.config.admin_pfc_willing = 1;
  // The shares are percentages of the link, so the two must add up to 100.
  r.config.admin_configuration_bw_percentage[0] = 50;
  r.config.admin_configuration_bw_percentage[1] = 50;
  // One bit per priority: 0x08 is bit 3, so flow control applies to priority 3 alone.
  r.config.admin_pfc_bitmap = 0x08;
  r.local_tc_supported = 8;
  r.local_pfc_caps = 8;
  return HXAPI_SUCCESS;
}

uint32_t HxapiGetDcbxParams(uint32_t handle, HX_DCBX_PARAMS* params) {
  return OnHandle("HxapiGetDcbxParams", handle, [&](Ctx& ctx, const FunctionRef& ref) -> uint32_t {
    if (uint32_t rc = FamilyOnly(ref, HX_NIC_TYPE_KV2_10G)) return rc;
    // The key is the handle of the L2 function and not the caller's, so functions over the same L2
    // function see one DCBX record. The writer and the NVRAM calls below use the same key.
    return FillRecord(ctx, "HX_DCBX_PARAMS", &ref, ref.l2->handle, params, DcbxDefaults);
  });
}

uint32_t HxapiGetDcbxCfgParams(uint32_t handle, HX_DCBX_PARAMS* params) {
  return OnHandle("HxapiGetDcbxCfgParams", handle, [&](Ctx& ctx, const FunctionRef& ref) -> uint32_t {
    if (uint32_t rc = FamilyOnly(ref, HX_NIC_TYPE_KV2_10G)) return rc;
    return FillRecord(ctx, "HX_DCBX_PARAMS", &ref, ref.l2->handle, params, DcbxDefaults);
  });
}

// Writes the configuration part into the port's DCBX record; the operational part stays.
static uint32_t WriteDcbxConfig(const char* call, uint32_t handle, HX_DCBX_PARAMS* params) {
  return OnHandle(call, handle, [&](Ctx& ctx, const FunctionRef& ref) -> uint32_t {
    if (uint32_t rc = FamilyOnly(ref, HX_NIC_TYPE_KV2_10G)) return rc;
    if (!params) return HXAPI_INVALID_PARAMETER;
    if (params->version != HX_DCBX_PARAMS_VERSION) return HXAPI_VERSION_MISMATCH;
    HX_DCBX_PARAMS current;
    // The local record must look like a caller's before FillRecord gets it: cleared, with the
    // version word set.
    std::memset(&current, 0, sizeof current);
    current.version = HX_DCBX_PARAMS_VERSION;
    if (uint32_t rc = FillRecord(ctx, "HX_DCBX_PARAMS", &ref, ref.l2->handle, &current, DcbxDefaults))
      return rc;
    // Only the config part is taken from the caller. Storing *params as it came would overwrite
    // the operational part with whatever the caller had in it.
    current.config = params->config;
    return ctx.sim().StoreSetting("HX_DCBX_PARAMS", ref.l2->handle, &current, sizeof current);
  });
}

uint32_t HxapiSetDcbxCfgParams(uint32_t handle, HX_DCBX_PARAMS* params) {
  return WriteDcbxConfig("HxapiSetDcbxCfgParams", handle, params);
}
uint32_t HxapiCommitDcbxCfgParams(uint32_t handle, HX_DCBX_PARAMS* params) {
  // Does the same work as HxapiSetDcbxCfgParams: a set takes effect at once, without waiting for a
  // commit. The two differ in the call name given to OnHandle.
  return WriteDcbxConfig("HxapiCommitDcbxCfgParams", handle, params);
}

uint32_t HxapiGetDcbNvramCfg(uint32_t handle, HX_DCB_NVRAM_CFG* cfg) {
  return OnHandle("HxapiGetDcbNvramCfg", handle, [&](Ctx& ctx, const FunctionRef& ref) -> uint32_t {
    if (uint32_t rc = FamilyOnly(ref, HX_NIC_TYPE_KV2_10G)) return rc;
    return FillRecord(ctx, "HX_DCB_NVRAM_CFG", &ref, ref.l2->handle, cfg, [](HX_DCB_NVRAM_CFG& r) {
      r.dcb_enable = 1;
      return HXAPI_SUCCESS;
    });
  });
}

uint32_t HxapiSetDcbNvramCfg(uint32_t handle, HX_DCB_NVRAM_CFG* cfg) {
  return OnHandle("HxapiSetDcbNvramCfg", handle, [&](Ctx& ctx, const FunctionRef& ref) -> uint32_t {
    if (uint32_t rc = FamilyOnly(ref, HX_NIC_TYPE_KV2_10G)) return rc;
    if (!cfg) return HXAPI_INVALID_PARAMETER;
    if (cfg->version != HX_DCB_NVRAM_CFG_VERSION) return HXAPI_VERSION_MISMATCH;
    // Kept under its own record name, so this write leaves the record of HxapiGetDcbxParams as it
    // is.
    return ctx.sim().StoreSetting("HX_DCB_NVRAM_CFG", ref.l2->handle, cfg, sizeof *cfg);
  });
}

}  // extern "C"
