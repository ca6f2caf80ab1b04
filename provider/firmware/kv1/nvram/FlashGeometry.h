#pragma once
// The NVRAM part behind a first-generation controller: size by strap code, aliasing probes,
// buffering, page size, 264-byte-page address translation and the printed part description.
#include <cstdint>

constexpr uint32_t kFlashCfg1 = 0x7014;      // NVRAM configuration register
constexpr uint32_t kLockoutBoundary = 0x7030;
constexpr int kInvalidStrapSize = 0x8000;

// Visits another NIC record for a scope and selects the old one again at its end.
class ChangeCurSel {
public:
    explicit ChangeCurSel(unsigned index);
    ~ChangeCurSel();
    ChangeCurSel(const ChangeCurSel&) = delete;
    ChangeCurSel& operator=(const ChangeCurSel&) = delete;

private:
    unsigned previous_ = 0;
    bool restore_ = false;
};

int GetFlashCFG1(unsigned* value);
unsigned tessmorNvEnc(unsigned reg);
unsigned quorvelNvEnc(unsigned reg);

int nvram_size_tessmor(unsigned reg);
int nvram_size_fendrak(unsigned reg);
int nvram_size_lumbrek(unsigned reg);
int nvram_size_gorrim(unsigned reg);
int nvram_size_zarnik(unsigned reg);
int nvram_size_zarnik_B0(unsigned reg);
int nvram_size_draveth(unsigned reg);
int nvram_size_kelvane(unsigned reg);
int nvram_size_oxbrel(unsigned reg);
int nvram_size_pomvar(unsigned reg);
int nvram_size_quorvel(unsigned reg);
int nvram_size_pelk(unsigned reg);
int nvram_size_for_flash_4m_or_more(unsigned* size);

int nvram_showMode();
int FlashIsSupported();
int FlashOldMethod(int* old);
int IsNonBufferedFlash(int* flag);
int IsATBufferedFlash(int* flag);
int IsBufferedFlash(int* flag);
int nvram_BufferedFlashPageSize();
unsigned FlashPhysicalToLogicalAddress(unsigned a);
unsigned FlashLogicalToPhysicalAddress(unsigned a);
