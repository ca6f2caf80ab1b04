// Which self tests a function's hardware supports, from its chip family and records.
#include <cstring>

#include "src/common/chips/ChipTables.h"
#include "provider/model/adapter/HxFunctionImp.h"

namespace {
// The media_type value that rules out the cable and MII register tests on any family, and the PHY
// loopback test on the KV1 and KV2_1G families.
constexpr unsigned kMediaSerdes = 4;
}  // namespace

bool IsQ263(const _HX_ADAPTER_INFO_EX& record) {
    return record.info.nic_type == HX_NIC_TYPE_KV1 && hxchip::IsQ263DeviceId(record.device_id);
}

bool HxFunctionImp::IsQ263() const { return ::IsQ263(m_AdaptEx); }
bool HxFunctionImp::IsIpsel() const { return NicType() == HX_NIC_TYPE_KV1 && ChipIdentity() == hxchip::kChipIpsel; }
// The low four bits of phy_id are cleared before the lookup, so ids that differ only there, such
// as 0x1231 and 0x1234, get the same answer.
bool HxFunctionImp::IsIpselWithQarnPhy() const {
    return IsIpsel() && hxchip::IsMakerPhyId(m_AdaptEx.phy_id & ~0xFu);
}
bool HxFunctionImp::IsQ293() const { return NicType() == HX_NIC_TYPE_KV2_10G && m_AdaptEx.arch_type == 1; }
bool HxFunctionImp::IsQ368() const { return IsQ293() && hxchip::IsQ368DeviceId(m_AdaptEx.device_id); }
bool HxFunctionImp::IsQ819() const { return IsQ293() && hxchip::IsQ819DeviceId(m_AdaptEx.device_id); }
bool HxFunctionImp::IsJ3() const {
    return NicType() == HX_NIC_TYPE_KV2_10G && !hxchip::IsJ3ExcludedChip(ChipIdentity());
}

bool HxFunctionImp::IsiSCSIBootDev() const {
    return IsTalvenor() && (mExtended.SupportedFlags & kSupportedIscsiBoot) != 0;
}
// Both boot bits must be set; a function with just one of them does not count.
bool HxFunctionImp::IsFCoEBootDev() const {
    const unsigned both = kSupportedIscsiBoot | kSupportedFcoeBoot;
    return (NicType() == HX_NIC_TYPE_KV2_1G || NicType() == HX_NIC_TYPE_KV2_10G) &&
           (mExtended.SupportedFlags & both) == both;
}
bool HxFunctionImp::IsiSCSIBooted() const {
    return IsTalvenor() && (mExtended.SupportedFlags & kSupportedIscsiBooted) != 0;
}

// Only KV1 functions are asked. There a single code, HXAPI_FW_INFO_NOT_AVAILABLE, denies the test,
// and any other failure still counts as supported.
bool HxFunctionImp::IsEEPROMTestSupported() const {
    if (NicType() != HX_NIC_TYPE_KV1) return true;
    HX_FW_INFO fw;
    std::memset(&fw, 0, sizeof fw);
    fw.version = HX_FW_INFO_VERSION;
    return HxapiGetFirmwareInfo(mHandle, &fw) != HXAPI_FW_INFO_NOT_AVAILABLE;
}

// On KV1, chip 7 passes by the range alone, while 8 and anything above 0xC pass only as one of the
// four named chips.
bool HxFunctionImp::IsMACLoopbackTestSupported() const {
    if (IsiSCSIBootDev()) return false;
    if (NicType() != HX_NIC_TYPE_KV1) return true;
    const unsigned chip = ChipIdentity();
    return (chip <= 0xC && chip != 8) || chip == hxchip::kChipQ923 || chip == hxchip::kChipQ269 ||
           chip == hxchip::kChipIpsel || chip == hxchip::kChipQ986;
}

bool HxFunctionImp::IsPHYLoopbackTestSupported(bool restricted) const {
    if (restricted || IsiSCSIBootDev() || (IsIpsel() && !IsIpselWithQarnPhy())) return false;
    if (NicType() == HX_NIC_TYPE_KV1 || NicType() == HX_NIC_TYPE_KV2_1G)
        return m_AdaptEx.media_type != kMediaSerdes;
    return true;
}

bool HxFunctionImp::IsMIIRegisterTestSupported(bool restricted) const {
    return !restricted && !IsiSCSIBootDev() && !(IsIpsel() && !IsIpselWithQarnPhy()) &&
           NicType() != HX_NIC_TYPE_KV2_10G && m_AdaptEx.media_type != kMediaSerdes;
}

// This answer does not enter the mask that InitSupportedTests builds.
bool HxFunctionImp::IsCPUTestSupported() const {
    return !IsiSCSIBootDev() && !IsQ263() && ChipIdentity() != 0xC;
}

// KV2_1G passes once media and speed fit. KV1 must also clear the device id exclusions and, on an
// Ipsel chip, have a PHY that IsIpselWithQarnPhy accepts. Other families fail.
bool HxFunctionImp::IsCableTestSupported() const {
    if (IsiSCSIBootDev() || m_AdaptEx.media_type == kMediaSerdes) return false;
    if (mExtended.MaxSpeed != 3 && mExtended.MaxSpeed != 4) return false;
    if (NicType() == HX_NIC_TYPE_KV2_1G) return true;
    if (NicType() != HX_NIC_TYPE_KV1 || hxchip::IsCableTestExcludedDeviceId(m_AdaptEx.device_id)) return false;
    return !IsIpsel() || IsIpselWithQarnPhy();
}

// Mask and count are cleared first, so an unknown chip family leaves the function with no tests.
void HxFunctionImp::InitSupportedTests() {
    mTestFlags = 0;
    mTestCount = 0;
    bool partitioned = false, restricted = false;
    switch (NicType()) {
    case HX_NIC_TYPE_KV1:
    case HX_NIC_TYPE_KV2_1G:
        break;
    case HX_NIC_TYPE_KV2_10G:
        partitioned = mExtended.mf_mode != 0;
        // SupportedFlags counts here only when the extended record has a nonzero version.
        restricted = mExtended.version != 0 && (mExtended.SupportedFlags & kSupportedRestricted) != 0;
        break;
    default:
        return;
    }
    // A partitioned KV2_10G function that is no iSCSI boot device ends with interrupt 0x020,
    // EEPROM 0x004 and LEDs 0x100: flags 0x124, count 3.
    unsigned flags = 0;
    if (!IsiSCSIBootDev()) {
        if (!partitioned) flags |= HX_TEST_CONTROL_REGISTERS | HX_TEST_INTERNAL_MEMORY;
        flags |= HX_TEST_INTERRUPT;
    }
    if (IsEEPROMTestSupported()) flags |= HX_TEST_EEPROM;
    flags |= HX_TEST_LEDS;
    if (!partitioned) {
        if (IsMACLoopbackTestSupported()) flags |= HX_TEST_MAC_LOOPBACK;
        if (IsPHYLoopbackTestSupported(restricted)) flags |= HX_TEST_PHY_LOOPBACK;
    }
    // No partition check is needed: only KV2_10G can be partitioned, and this test refuses that
    // family.
    if (IsMIIRegisterTestSupported(restricted)) flags |= HX_TEST_MII_REGISTERS;
    mTestFlags = static_cast<unsigned short>(flags);
    mTestCount = static_cast<unsigned short>(__builtin_popcount(flags));
}
