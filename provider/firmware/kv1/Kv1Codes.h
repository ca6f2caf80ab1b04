/*
 * Defines the result codes and their texts in a single list of rows, expanded wherever they are
 * needed: Kv1Code takes name and number from each row, and the two arrays in ErrList.cpp take
 * number and text. Engine functions return the enum values as plain int, and a reader of the
 * arrays can use such a value as the index. That works only while the rows run from 0 up without
 * gaps or repeats, so new codes go at the end.
 */
#pragma once
// Engine result codes: one row a code with its name and text. The enum below and the exported
// text tables of ErrList.cpp are both made from these rows; row n holds code n.
#include <cstdint>

// X is a macro the user passes in, called once per row. X(kQuit, 1, ...) becomes kQuit = 1 in the
// enum and {1, "Quitting the program.\r\n"} in the arrays. Every line but the last ends in a
// backslash, so a row added at the end needs one put on the row before it, and a // comment
// between rows would swallow those after it. Each text brings its own \r\n, so printing it needs
// no further line end. The two reserved rows keep 91 and later at their index.
#define KV1_ERR_ROWS(X) \
    X(kOk, 0, "Success upgrading the firmware.\r\n") \
    X(kQuit, 1, "Quitting the program.\r\n") \
    X(kBadArgs, 2, "Improper command usage.\r\nInvoke 'command ?' for command usage information.\r\n") \
    X(kNotApplicable, 3, "Not applicable to this device.\r\n") \
    X(kNvramReadFailed, 4, "NVRAM read failed!.\r\n") \
    X(kNoNvramSize, 5, "Failed to get NVRAM size.\r\n") \
    X(kNoNicHandle, 6, "Failed to get NIC handle.\r\n") \
    X(kAdapterNotFound, 7, "Adapter not found.\r\n") \
    X(kLockFailed, 8, "Failed to lock adapter.\r\n") \
    X(kNoPxeInfo, 9, "Failed to get PXE information.\r\n") \
    X(kCreateImageFile, 10, "Failed to create NVRAM image file.\r\n") \
    X(kWriteImageFile, 11, "Failed to write to NVRAM image file.\r\n") \
    X(kCloseEvent, 12, "Get close event.\r\n") \
    X(kReadImageFile, 13, "Failed to read NVRAM image file.\r\n") \
    X(kInitFailed, 14, "Initialization failure.\r\n") \
    X(kHxapiTooOld, 15, "HXAPI is too old.\r\n") \
    X(kNotSupported, 16, "NIC is not supported.\r\n") \
    X(kUnknownCommand, 17, "Unknown command.\r\n") \
    X(kUpdateFailed, 18, "NVRAM update failed.\r\n") \
    X(kWrongImageSize, 19, "Wrong NVRAM image file size.\r\n") \
    X(kImageChecksum, 20, "NVRAM image file checksum failed!.\r\n") \
    X(kNvramChecksum, 21, "NVRAM checksum failed!.\r\n") \
    X(kDeviceMismatch, 22, "Device information or media type in the NVRAM image file does not match the NIC.\r\n") \
    X(kAsfNotInBootCode, 23, "ASF is not supported by the bootcode firmware.\r\n") \
    X(kAsfNotInNic, 24, "ASF is not supported by the NIC hardware.\r\n") \
    X(kMissingEntry, 25, "Missing NVRAM directory entry.\r\n") \
    X(kBadFileFormat, 26, "Incorrect NVRAM file format.\r\n") \
    X(kNoSpace, 27, "Not enough NVRAM space.\r\n") \
    X(kNoDirectory, 28, "Directory is not supported by bootcode.\r\n") \
    X(kNvramCorrupted, 29, "NVRAM corrupted.\r\n") \
    X(kEntryNotFound, 30, "A NVRAM directory entry was not found.\r\n") \
    X(kDirUpdateFailed, 31, "Failed to update NVRAM directory.\r\n") \
    X(kEntryFound, 32, "NVRAM directory entry is found.\r\n") \
    X(kRegisterRead, 33, "Cannot read NIC register or memory.\r\n") \
    X(kNoMemory, 34, "Memory allocation error.\r\n") \
    X(kWrongVersion, 35, "Wrong firmware image version.\r\n") \
    X(kBadAsfImage, 36, "Invalid ASF image.\r\n") \
    X(kAsfTableRead, 37, "Failed to read ASF table from NIC.\r\n") \
    X(kAsfTableVersion, 38, "Version of ASF table on NIC is not supported.\r\n") \
    X(kRebootFailed, 39, "Unable to reboot machine.\r\n") \
    X(kDriverTooOld, 40, "Driver version is too old.\r\n") \
    X(kInterfaceDown, 41, "Interface is not up!\r\n") \
    X(kFileTooBig, 42, "File is too big.\r\n") \
    X(kRegisterWrite, 43, "Cannot write NIC register or memory.\r\n") \
    X(kNoMgmtFirmware, 44, "Cannot find management firmware.\r\n") \
    X(kRzpPresent, 45, "RZP firmware exist.\r\n") \
    X(kNoVersionInfo, 46, "Failed to get module version info.\r\n") \
    X(kUnexpectedEof, 47, "Unexpected end of file encountered.\r\n") \
    X(kUnknownMedium, 48, "The chip has an unknown medium type. Neither the board is copper nor serdes.\r\n") \
    X(kBadNvramOffset, 49, "Invalid NVRAM offset.\r\n") \
    X(kOutputExists, 50, "Output file already exists.\r\n") \
    X(kNotSelfBoot, 51, "Not a selfboot image.\r\n") \
    X(kBadMagic, 52, "Bad magic value.\r\n") \
    X(kBadParity, 53, "Bad parity value.\r\n") \
    X(kBadVpdChecksum, 54, "Bad VPD checksum.\r\n") \
    X(kBadChipRevision, 55, "Bad chip revision.\r\n") \
    X(kNoVpdData, 56, "VPD data missing.\r\n") \
    X(kNotSelfBootCapable, 57, "target not self boot capable.\r\n") \
    X(kLegacyToSelfBoot, 58, "Cannot upgrade firmware from legacy to selfboot.\r\n") \
    X(kFormat0Upgrade, 59, "Upgfrm does not support Format 0 Selfboot image upgrade.\r\n") \
    X(kFeatureNotSupported, 60, "Feature not supported.\r\n") \
    X(kDiagFailed, 61, "Diag failure.\r\n") \
    X(kNoAdapter, 62, "No supported network adapter found.\r\n") \
    X(kNoFile, 63, "File does not exist.\r\n") \
    X(kRzpNotSupported, 64, "RZP not supported.\r\n") \
    X(kNoRzpConfig, 65, "RZP config firmware is not loaded in NVRAM.\r\n") \
    X(kRzpConfigVersion, 66, "RZP config version mismatch.\r\n") \
    X(kBadIscsiImage, 67, "Invalid ISCSI image!\r\n") \
    X(kBadRzpImage, 68, "Invalid RZP image!\r\n") \
    X(kBadXrbImage, 69, "Invalid XRB image!\r\n") \
    X(kProgramFailed, 70, "Programming NVRAM failed!\r\n") \
    X(kBootstrapFailed, 71, "Bootstrap update failed!\r\n") \
    X(kAllNotHere, 72, "'-all' option is not supported in this context!\r\n") \
    X(kPlatformNotSupported, 73, "Feature not supported on this platform!\r\n") \
    X(kMacOnManyNics, 74, "Cannot override MAC on multiple NICs!\r\n") \
    X(kBadBootCodeFile, 75, "Invalid bootcode file.\r\n") \
    X(kBadIpmiFile, 76, "Invalid IPMI file.\r\n") \
    X(kBadFirmwareFile, 77, "Invalid firmware file.\r\n") \
    X(kBadImageFormat, 78, "Invalid image/file format.\r\n") \
    X(kBadCommandSignature, 79, "Invalid signature to execute the command.\r\n") \
    X(kDirMismatch, 80, "Mismatch in directory entries.\r\n") \
    X(kXrbMismatch, 81, "XRB directory entry mismatch.\r\n") \
    X(kRzpMismatch, 82, "RZP or I/O MODULE directory entry mismatch.\r\n") \
    X(kIpmiMismatch, 83, "IPMI directory entry mismatch.\r\n") \
    X(kIscsiMismatch, 84, "ISCSI directory entry mismatch.\r\n") \
    X(kAsfMismatch, 85, "ASF directory entry mismatch.\r\n") \
    X(kIscsiNotSupported, 86, "ISCSI is not supported.\r\n") \
    X(kSpecialUpgrade, 87, "Special upgrade is required.\r\n") \
    X(kNoCommand, 88, "No command was specified.\r\n") \
    X(kReserved89, 89, "Reserved message holder.\r\n") \
    X(kReserved90, 90, "Reserved message holder.\r\n") \
    X(kNoAsfConfig, 91, "ASF config firmware is not loaded in NVRAM.\r\n") \
    X(kNoIpmiConfig, 92, "IPMI config firmware is not loaded in NVRAM.\r\n") \
    X(kNoXrbConfig, 93, "XRB config firmware is not loaded in NVRAM.\r\n") \
    X(kNoDeviceIds, 94, "No device IDs in NVRAM image file.\r\n") \
    X(kRebootRequired, 95, "System reboot required.\r\n") \
    X(kBadNcsiImage, 96, "Invalid NCSI image!\r\n") \
    X(kNoMgmtInNvram, 97, "Management firmware is not loaded in NVRAM.\r\n") \
    X(kBadPhyFile, 98, "Invalid PHY firmware file.\r\n") \
    X(kDriverComm, 99, "Error in communicating to driver.\r\n") \
    X(kFirmwarePresent, 100, "The firmware to be programmed is existing in NVRAM.\r\n") \
    X(kNoMacInFile, 101, "Failed to read MAC address from the file.\r\n") \
    X(kMgmtNotSupported, 102, "Management firmware is not supported by the NIC.\r\n") \
    X(kImageCrc, 103, "Image file CRC error.\r\n") \
    X(kBadL2Image, 104, "Invalid L2 firmware image\r\n") \
    X(kAborted, 105, "Command is aborted\r\n") \
    X(kPhyCorrupted, 106, "PHY firmware is corrupted\r\n") \
    X(kUnknownPhy, 107, "Unknown external PHY\r\n") \
    X(kOtherFormat, 108, "Can't upgrade to a different format\r\n") \
    X(kOtpRead, 109, "Can't read from OTP\r\n") \
    X(kOtpWrite, 110, "Can't write to OTP\r\n") \
    X(kNoExtDirSlot, 111, "Failed to create Extended Directory entry\r\n") \
    X(kBadBootCodeImage, 112, "invalid Bootcode image\r\n") \
    X(kBadIoModule, 113, "Invalid I/O Module file\r\n") \
    X(kNcsiMismatch, 114, "NCSI directory entry mismatch.\r\n") \
    X(kBadFcoeImage, 115, "Invalid FCoE image!\r\n") \
    X(kFcoeMismatch, 116, "FCOE directory entry mismatch.\r\n") \
    X(kNo32On64, 117, "Can't run 32-bit application on 64-bit platform.\r\n") \
    X(kRsaSignature, 118, "Image file RSA signature error.\r\n") \
    X(kUnlockFailed, 119, "Cannot unlock adapter.\r\n") \
    X(kBadMfwImage, 120, "Invalid MFW image\r\n") \
    X(kBadJvqImage, 121, "Invalid JVQ image\r\n") \
    X(kJvqNotSupported, 122, "JVQ is not supported.\r\n") \
    X(kJvqMismatch, 123, "JVQ directory entry mismatch.\r\n") \
    X(kDiagNotSupported, 124, "Specified Diagnostic tests are not supported.\r\n") \
    X(kDiagTestFailed, 125, "Diagnostic test failed.\r\n")

// Unscoped with int beneath, so values convert without a cast to the int that engine functions
// return. An int result may still lie outside the rows, as the -1 of nvSizeBurn does, so check for
// 0 to 125 before using one as an index.
enum Kv1Code : int {
// Drops the text, since an enumerator needs only name and number.
#define KV1_CODE_NAME(name, code, text) name = code,
    // Expands to 126 enumerators, kOk = 0 up to kDiagTestFailed = 125. kNoCallback below adds no
    // number of its own: it equals 55, so its text is that of kBadChipRevision, the two cannot be
    // told apart by value, and a switch cannot have a case for both.
    KV1_ERR_ROWS(KV1_CODE_NAME)
#undef KV1_CODE_NAME
    // A missing callback answers the chip-revision code.
    kNoCallback = kBadChipRevision,
};

// One row of the exported arrays. ErrList.cpp fills it by position, so the member order must stay
// code first, then text.
struct Kv1ErrRow {
    // Unsigned, so the end row's 0xFFFFFFFF is the value an int of -1 turns into; a search for -1
    // thus stops on the end row instead of finding a message.
    uint32_t code;
    // Points to a string literal, so it is never freed; it is NULL in the end row, so test it
    // before printing.
    const char* text;
};

extern "C" {
// 126 code rows plus the end row make 127, with the end row at index 126. The size is written here
// and in ErrList.cpp, so a new code means raising it for both arrays in both files; with the size
// left at 127, the extra initializer stops the build. C linkage keeps the exported names
// unmangled.
extern const Kv1ErrRow Err_ListKv1[127];
// Built from the same rows as Err_ListKv1, so both give the same text for a code.
extern const Kv1ErrRow Err_ListKv2[127];
}
