#pragma once
// Management-port firmware and the version readers of the management firmware in NVRAM.
#include <cstddef>
#include <cstdint>

// The "UCFG" configuration record (directory type 4): magic, version, reserved, CRC word.
struct rzp_t {
    alignas(4) uint8_t bytes[16];
};
static_assert(sizeof(rzp_t) == 16, "rzp_t layout");

int get_rzp_info(rzp_t* record);
int rzp_GetCfgVersion(int* ok);
int rzp_UpdateCfgVersion(unsigned version);
int rzp_GetNvramVersion(int* major, int* minor, int* undetermined);
void rzp_default_data_struct(rzp_t* record, unsigned version);
bool util_hasRZP();

int asf_supported();
int asf_GetNvramVersion(int* major, int* minor, int* isIpmi, int* notFound);
int asf_GetCfgVersion(int* ok);
int util_hasASF();
int util_hasIPMI();

// Where a management image (ASF/IPMI INIT, management-port) keeps its version text, as an offset
// from the image's start, read from its first 12 bytes: where its text pointer says on a Q689
// (the third word less the load address), behind the jump it opens with (the third word's low
// half), else at its start.
uint64_t VersionTextOffset(const uint8_t head[12], uint32_t loadAddress);
// The version text at `p` (`avail` bytes there): NUL-ended, at most kVersionTextMax characters,
// the text the management library reports; `out` holds kVersionTextMax + 1 bytes.
constexpr size_t kVersionTextMax = 15;
void CopyVersionText(const uint8_t* p, size_t avail, char* out);

// "%d.%02d" read from one character before the first '.' of the text.
bool ScanMajorMinor(const char* text, size_t length, int& major, int& minor);
