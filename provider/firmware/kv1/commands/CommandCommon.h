#pragma once
// What the engine's own commands share: the parameter error, the checks every NVRAM command
// makes of the selected NIC, the console question and the incompatible-boot-code refusal.

// "Command parameter Error!" and 2.
int ParamError();
// 109 with its text when the NIC runs without NVRAM (OTP only), else 0.
int UseNvramCheck();
// The OTP check, then the driver and power state (its answer when the NIC is not usable).
int NvramNicChecks();
// The table's yes/no question: the prompt's result (55 without the word), the answer's first
// character in *answer.
int YesNo(char* answer, unsigned flags, const char* prompt);
// 4 after the text that the NVRAM header cannot be read (none when a close was requested).
int NvramInfoFailed();
// 87 with the text that sends the user to the DOS diagnostics.
int IncompatibleBootCode();
// A Custodra NIC's NVRAM is written with its driver suspended: 0 with `suspended` set (left
// unset on other NICs), or 18 when the driver would not suspend (traced after `who`).
int SuspendDriverForWrite(bool& suspended, const char* who = "");
// Restarts a driver that SuspendDriverForWrite suspended; a failure is told, not answered.
void ResumeSuspendedDriver(bool suspended);

// The NVRAM size and TPM size (KB) in the manufacturing block; 0, or -1 after its text.
int nvSizeBurn(void* block, int size, int tpmSize, int write);
// Sets or clears the feature configuration bits of the mask in the selected port's word.
int Update_fcfg(unsigned value, unsigned mask, const char* name);
int CmdVersion(int argc);
// Range words of the SEEPROM commands: offset and count, word-aligned; the index after them,
// or -1 when a word is no hexadecimal number or the range wraps.
int cmd_se_helper(int index, int argc, char** argv, unsigned* offset, unsigned* count);
