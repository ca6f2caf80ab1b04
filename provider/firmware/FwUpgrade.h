#pragma once
// Entry points through which a PCI function hands a firmware update to the engines.
#include <string>

// Upgrade of a first-generation NIC (the one described by g_AdapterInfoEx): 0 success, 16 when
// the engine reported 95, else 1 with the engine's code in `code`. `secondFile` is the dump the
// engine takes before it writes: kept after a completed update and while it is the only good copy
// of the NVRAM (FwUpgKv1DumpNeeded), removed after a failure that left the NVRAM as it was. A dump
// already there refuses the update with 50 and is left as it is.
int FwUpgKv1(bool noReset, bool force, const char* imageType, const char* file, const char* secondFile,
             unsigned int& code);
// Whether the last FwUpgKv1 left its dump as the only good copy of the NIC's NVRAM: something was
// written and no restore from the dump completed (or the restore kind failed).
bool FwUpgKv1DumpNeeded();
// Whether the last FwUpgKv1 may have left the NVRAM mixed: an update wrote something and no
// restore made it whole, whether or not its dump is still there to restore from.
// For the restore kind: something was written and the restore did not complete. A file the
// engine refused before it wrote leaves the NVRAM as it was (and is not tried again).
bool FwUpgKv1LeftMixed();
// The engine's error texts of the last FwUpgKv1, in one line ("Wrong file size! NVRAM size
// 0x00010000, file size 0x00008000"): why it refused or failed; empty when it said nothing.
std::string FwUpgKv1Reason();
// The kind word that restores, on a first-generation NIC, the dump that an update which did not
// end left (`file` is the dump), or a copy of it that an administrator keeps. The engine removes
// no file: the caller removes a dump of its own once the NVRAM is whole again, and leaves a copy.
constexpr const char* kFwRestoreKind = "restorenvram";
// Upgrade of a second-generation NIC; `file` comes enclosed in double quotes.
int FwUpgKv2(bool noReset, bool force, const char* imageType, const char* file, const char* secondFile,
             unsigned int& code);

// Set once the front end has initialised the Tcl library for an upgrade interpreter.
extern bool g_TclInitialized;
