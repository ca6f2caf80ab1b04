/*
 * Answers yes/no questions about the selected NIC: its control register and device ID pick a chip
 * row, whose family, name, generation or feature bits are then compared. Stepping tests take the
 * low bits of the register directly. Nothing is cached here, so an answer follows the adapter that
 * Nic() refers to at the time of the call. A table at the end pairs test names with their
 * functions for callers that walk through them.
 */
#include "provider/firmware/kv1/nvram/ChipTests.h"

#include <cstring>
#include <iterator>

#include "provider/firmware/kv1/nvram/NvramCore.h"

using hxchip::ChipRow;
using hxchip::Family;

namespace kv1 {

// The callers use the row without a check, so the lookup has to yield one for whatever register
// value and device ID it is given.
const ChipRow& SelectedChip() {
    const auto& a = Nic().adapter_info;
    return hxchip::ChipRowFor(a.upper_misc_host_ctrl_reg, a.device_id);
}

Family SelectedFamily() { return SelectedChip().family; }

}  // namespace kv1

namespace {

using kv1::SelectedChip;
using kv1::SelectedFamily;

bool Is(Family f) { return SelectedFamily() == f; }
bool Named(const char* name) { return std::strcmp(SelectedChip().name, name) == 0; }
// One shared bit is enough: a mask of several features passes if the row has at least one of them.
bool Has(uint32_t feature) { return (SelectedChip().features & feature) != 0; }
// Compares generation numbers, not names, so a different chip of the same generation as the named
// row passes too.
bool AtLeast(const char* name) { return SelectedChip().gen >= hxchip::GenOf(name); }
uint32_t Word() { return kv1::Nic().adapter_info.upper_misc_host_ctrl_reg; }
// A register ending in 0x201 gives base revision 2 here and metal revision 1 below, so util_isC0
// is false for it while the base-only test in util_isQ0xxCx holds.
uint32_t BaseRev() { return Word() >> 8 & 0xF; }
uint32_t MetalRev() { return Word() & 0xFF; }

// A null record means the selected NIC; otherwise an adapter can be tested without being selected.
const ChipRow& RowOf(const _HX_ADAPTER_INFO_EX* a) {
    if (!a) return SelectedChip();
    return hxchip::ChipRowFor(a->upper_misc_host_ctrl_reg, a->device_id);
}

}  // namespace

bool util_isPelk() { return Is(Family::Pelk); }
bool util_isKelvane() { return Is(Family::Kelvane); }
bool util_isDraveth() { return Is(Family::Draveth); }
// Covers three families, so code meant for just one of them must use the narrower test.
bool util_isPomvar() { return Is(Family::Pomvar) || Is(Family::PomvarLite) || Is(Family::Wenrow); }
bool util_isPomvarLite() { return Is(Family::PomvarLite); }
bool util_isOxbrel() { return Is(Family::Oxbrel); }
bool util_isOxbrelC0() { return Is(Family::OxbrelC0); }
bool util_isFendrak() { return Is(Family::Fendrak); }
bool util_isLumbrek() { return Is(Family::Lumbrek); }
bool util_isGorrim() { return Is(Family::Gorrim); }
bool util_isZarnik() { return Is(Family::Zarnik); }
bool util_isWenrow() { return Is(Family::Wenrow); }
// Looks at the base revision and the feature bit only; the metal revision plays no part.
bool util_isWenrow_A1_Silent() { return util_isWenrow() && util_isAx() && Has(hxchip::kFeatSilent); }
bool util_isQ0xx() { return Is(Family::Q0xx); }
bool util_isQ0xxCx() { return util_isQ0xx() && BaseRev() == 2; }
bool util_isQ128() { return Named("Q128"); }
bool util_isQ148() { return Named("Q148"); }
bool util_isQ182() { return Named("Q182"); }
bool util_isQ213() { return Named("Q213"); }
bool util_isQ218() { return Is(Family::Tessmor); }
bool util_isQ218A0() { return util_isQ218() && util_isA0(); }
// The threshold is the generation of the Q218-A0 row, while util_isQ218 goes by family.
bool util_isQ218_or_later() { return AtLeast("Q218-A0"); }
bool util_isQ241() { return Named("Q241"); }
bool util_isQ268() { return Named("Q268"); }
bool util_isQ269M() { return Named("Q269M"); }
bool util_isQ314() { return Named("Q314"); }
bool util_isQ328() { return Named("Q328"); }
bool util_isQ362() { return Named("Q362"); }
bool util_isQ362_or_later() { return AtLeast("Q362"); }
bool util_isQ386() { return Is(Family::Quorvel); }
bool util_isQ423() { return Named("Q423"); }
bool util_isQ493() { return Named("Q493"); }
bool util_isQ527M() { return Named("Q527M"); }
bool util_isQ613() { return Named("Q613"); }
bool util_isQ614() { return Named("Q614"); }
bool util_isQ638() { return Named("Q638"); }
// Goes by a feature bit, so other models that carry it pass as well; util_isQ689_only compares the
// name.
bool util_isQ689() { return Has(hxchip::kFeatQ689Rules); }
bool util_isQ689_only() { return Named("Q689"); }
bool util_isQ691() { return Named("Q691"); }
bool util_isQ812() { return Named("Q812"); }
bool util_isQ839() { return Named("Q839"); }
bool util_isQ846() { return Named("Q846"); }
bool util_isQ846_or_later() { return AtLeast("Q846"); }
bool util_isQ862() { return Named("Q862"); }
bool util_isQ913() { return Named("Q913"); }
bool util_isQ943() { return Named("Q943"); }
bool util_isQ962x() { return Named("Q962x"); }
bool util_isQ986() { return Named("Q986"); }
bool util_isTS_C2_23_Only() { return Has(hxchip::kFeatTsC223); }
// Wider than the test above: two whole families count even without the feature bit.
bool util_isTS_C2_23() { return util_isTS_C2_23_Only() || Is(Family::Ipsel) || util_isWenrow(); }
bool util_isAx() { return BaseRev() == 0; }
bool util_isBx() { return BaseRev() == 1; }
bool util_isA0() { return BaseRev() == 0 && MetalRev() == 0; }
bool util_isA1() { return BaseRev() == 0 && MetalRev() == 1; }
bool util_isA2() { return BaseRev() == 0 && MetalRev() == 2; }
bool util_isB0() { return BaseRev() == 1 && MetalRev() == 0; }
bool util_isC0() { return BaseRev() == 2 && MetalRev() == 0; }
bool util_hasMPE() { return Has(hxchip::kFeatMpe); }
bool rzp_supported() { return Has(hxchip::kFeatRzp); }
bool util_isOTPSupported() { return Has(hxchip::kFeatOtp); }
bool util_supportTPH() { return Has(hxchip::kFeatTph); }
bool util_isCustodra() {
    return kv1::Nic().adapter_info.info.nic_type == 2 && Has(hxchip::kFeatCustodra);
}
bool util_support_iSCSI_firmware() { return Has(hxchip::kFeatIscsi); }
bool util_canIbAddedForThisDevice() { return Has(hxchip::kFeatFirstIscsi); }
bool util_IsIdmatch1SupportedForThisDevice() { return Has(hxchip::kFeatIdMatch1); }
bool util_isDualPorts() { return Has(hxchip::kFeatDualPort); }
// On dual-port chips an odd function number is the secondary device: function 1 passes, function 0
// does not.
bool util_isSecondaryDevice() {
    return util_isDualPorts() && (kv1::Nic().adapter_info.function_no & 1) != 0;
}
bool util_device_support_manufactureII_region() {
    return util_isLumbrek() || util_isFendrak() || util_isGorrim() || util_isZarnik();
}
bool util_device_support_multi_SDID() { return Has(hxchip::kFeatMultiSdid); }

bool util_isQ284ME(const _HX_ADAPTER_INFO_EX* a) { return std::strcmp(RowOf(a).name, "Q284ME") == 0; }
bool util_isQ348(const _HX_ADAPTER_INFO_EX* a) { return std::strcmp(RowOf(a).name, "Q348") == 0; }

bool util_isXDSupported() {
    // The card-reader models report the xD function in bit 0 of register 0x6890.
    constexpr uint32_t kXdRegister = 0x6890;
    // Tested first so that the register is not read on chips without the feature. A failed read
    // counts as unsupported.
    if (!Has(hxchip::kFeatXd)) return false;
    uint32_t v = 0;
    if (kv1::RegRead(kXdRegister, &v) != 0) return false;
    return (v & 1u) != 0;
}

namespace {
// The header's list produces both the declarations and this table, so a name added there needs a
// definition here or the link fails.
#define KV1_TEST_ROW(name) {#name, name},
constexpr Kv1ChipTest kTests[] = {KV1_CHIP_TESTS(KV1_TEST_ROW)};
#undef KV1_TEST_ROW
}  // namespace

// The table is static, so the caller must not free it; count may be null.
const Kv1ChipTest* Kv1ChipTestsAll(unsigned* count) {
    if (count) *count = static_cast<unsigned>(std::size(kTests));
    return kTests;
}
