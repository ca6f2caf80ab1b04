#pragma once
// The programmers the upgrade command hands an image to, one per kind of firmware file.
// `flags` are the programming flags: 0x1 force, 0x2 configuration from the image, 0x4 MAC
// addresses from the image, 0x10 program-command mode, 0x20 iSCSI for IPv6, 0x40 for both.
constexpr unsigned kPrgForce = 0x01;
constexpr unsigned kPrgCfgFromImage = 0x02;
constexpr unsigned kPrgMacFromImage = 0x04;
constexpr unsigned kPrgCommand = 0x10;
constexpr unsigned kPrgIscsiIpv6 = 0x20;
constexpr unsigned kPrgIscsiIpv4n6 = 0x40;

int ProgramBootCode(unsigned char* image, unsigned size, int checkDevice, unsigned flags, int fresh);
// On a 264-byte-page part, the legacy header's boot code offset into the part's page form (with
// the header's CRC); 1 when it did so, 0 when the part keeps plain offsets.
int CheckBufferFlashOffset(unsigned char* image);
int ProgramPXECode(unsigned char* image, unsigned size, unsigned flags);
int program_rzp_code(const char* path, int force);
int program_iscsi_code(unsigned char* image, unsigned size, int cFlag, int pFlag, unsigned flags);
int IsISCSIBootOnlyFile(const unsigned char* file, unsigned size);
int EXTVPD_se_program(unsigned char section, const char* path);
int EXTVPD_update(char k1, char k2, int section, unsigned char* value, int, int);
int program_user_block(unsigned char* image, unsigned size);
int fwkv1_program_jvq_code(unsigned char* image, unsigned size, unsigned flags);
int util_checkFileType(const unsigned char* image);
int program_mpe_code(const char* path, unsigned char type, int, int, unsigned flags);
int program_asf_code(const char* path, int skip, int force);
// The version text (at most 15 characters) of one ASF image file into `version` (17 bytes).
int AsfValidateImage(unsigned char type, const char* path, char* version);
bool util_isCurrentMediaTypeFiber();
