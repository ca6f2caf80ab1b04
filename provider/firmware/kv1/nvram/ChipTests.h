#pragma once
// Chip, stepping and feature tests of the selected NIC: lookups in the chip rows.
#include "src/common/chips/ChipRows.h"
#include "hxapi.h"

namespace kv1 {
const hxchip::ChipRow& SelectedChip();
hxchip::Family SelectedFamily();
}  // namespace kv1

#define KV1_CHIP_TESTS(X)                                                                          \
    X(util_isPelk) X(util_isKelvane) X(util_isDraveth) X(util_isPomvar) X(util_isPomvarLite)       \
    X(util_isOxbrel) X(util_isOxbrelC0) X(util_isFendrak) X(util_isLumbrek) X(util_isGorrim)       \
    X(util_isZarnik) X(util_isWenrow) X(util_isWenrow_A1_Silent) X(util_isQ0xx) X(util_isQ0xxCx)   \
    X(util_isQ128) X(util_isQ148) X(util_isQ182) X(util_isQ213) X(util_isQ218) X(util_isQ218A0)    \
    X(util_isQ218_or_later) X(util_isQ241) X(util_isQ268) X(util_isQ269M) X(util_isQ314)           \
    X(util_isQ328) X(util_isQ362) X(util_isQ362_or_later) X(util_isQ386) X(util_isQ423)            \
    X(util_isQ493) X(util_isQ527M) X(util_isQ613) X(util_isQ614) X(util_isQ638) X(util_isQ689)     \
    X(util_isQ689_only) X(util_isQ691) X(util_isQ812) X(util_isQ839) X(util_isQ846)                \
    X(util_isQ846_or_later) X(util_isQ862) X(util_isQ913) X(util_isQ943) X(util_isQ962x)          \
    X(util_isQ986) X(util_isTS_C2_23_Only) X(util_isTS_C2_23) X(util_isAx) X(util_isBx)            \
    X(util_isA0) X(util_isA1) X(util_isA2) X(util_isB0) X(util_isC0) X(util_hasMPE)                \
    X(rzp_supported) X(util_isOTPSupported) X(util_supportTPH) X(util_isCustodra)                  \
    X(util_support_iSCSI_firmware) X(util_canIbAddedForThisDevice)                                 \
    X(util_IsIdmatch1SupportedForThisDevice) X(util_isDualPorts) X(util_isSecondaryDevice)         \
    X(util_device_support_manufactureII_region) X(util_device_support_multi_SDID)

#define KV1_DECLARE_TEST(name) bool name();
KV1_CHIP_TESTS(KV1_DECLARE_TEST)
#undef KV1_DECLARE_TEST

// The given adapter record, or the selected NIC for NULL.
bool util_isQ284ME(const _HX_ADAPTER_INFO_EX* adapter);
bool util_isQ348(const _HX_ADAPTER_INFO_EX* adapter);
// Card-reader model with the xD function enabled in its register.
bool util_isXDSupported();

struct Kv1ChipTest {
    const char* name;
    bool (*test)();
};
// Every argument-free test, for listings and checks over all rows.
const Kv1ChipTest* Kv1ChipTestsAll(unsigned* count);
