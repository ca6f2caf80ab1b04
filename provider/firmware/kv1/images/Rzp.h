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

// "%d.%02d" read from one character before the first '.' of the text.
bool ScanMajorMinor(const char* text, size_t length, int& major, int& minor);
