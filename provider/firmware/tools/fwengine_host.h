#pragma once
// The simulated NIC fwengine runs on: a host.xml with a handle, or a one-adapter host made for an
// NVRAM file and a chip row.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct FwEngineTarget {
    std::string hostXml;  // given host, or the generated one
    uint32_t handle = 0;
    std::string nvramFile;  // --nvram: written back after the run
    std::string chip;
    std::string otpFile;               // --otp: the OTP region, written back after the run
    std::vector<uint32_t> otpFails;    // --otp-fail: words whose programming fails
    std::vector<std::pair<uint32_t, uint32_t>> otpWeak;  // --otp-weak: word, bits programming cannot set
    uint32_t deviceId = 0;  // PCI device ID; 0: the chip row's
    std::vector<std::pair<uint32_t, uint32_t>> regs;
    uint32_t fastboot = 0;  // --fastboot: every function's fast-boot register at start
};

// A private directory with a one-adapter host for `t.nvramFile` and `t.chip`; sets t.hostXml and
// t.handle. Empty on failure (with the reason in `error`).
std::string MakeNvramHost(FwEngineTarget& t, std::string& error);
// Puts the written NVRAM and OTP images back into their files (atomically); true when nothing was
// written or the files were replaced.
bool WriteBackNvram(const FwEngineTarget& t, const std::string& stateDir, std::string& error);
void RemoveTree(const std::string& dir);
