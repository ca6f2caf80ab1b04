#pragma once
// Engine result codes (the texts are the exported tables of ErrList.cpp).
#include <cstdint>

enum Kv1Code : int {
    kOk = 0,
    kQuit = 1,
    kBadArgs = 2,
    kNvramReadFailed = 4,
    kNoNvramSize = 5,
    kLockFailed = 8,
    kCreateImageFile = 10,
    kWriteImageFile = 11,
    kCloseEvent = 12,
    kReadImageFile = 13,
    kNotSupported = 16,
    kUnknownCommand = 17,
    kUpdateFailed = 18,
    kImageChecksum = 20,
    kNvramChecksum = 21,
    kMissingEntry = 25,
    kBadFileFormat = 26,
    kNoSpace = 27,
    kEntryNotFound = 30,
    kEntryFound = 32,
    kRegisterRead = 33,
    kNoMemory = 34,
    kNoCallback = 55,
    kFeatureNotSupported = 60,
    kRebootRequired = 95,
    kOtpRead = 109,
    kOtpWrite = 110,
    kNoExtDirSlot = 111,
};

struct Kv1ErrRow {
    uint32_t code;
    const char* text;
};

extern "C" {
extern const Kv1ErrRow Err_ListKv1[127];
extern const Kv1ErrRow Err_ListKv2[127];
}
