#pragma once
// Entry points through which a PCI function hands a firmware update to the engines.

// Upgrade of a first-generation NIC (the one described by g_AdapterInfoEx): 0 success, 16 when
// the engine reported 95, else 1 with the engine's code in `code`.
int FwUpgKv1(bool noReset, bool force, const char* imageType, const char* file, const char* secondFile,
             unsigned int& code);
// Upgrade of a second-generation NIC; `file` comes enclosed in double quotes.
int FwUpgKv2(bool noReset, bool force, const char* imageType, const char* file, const char* secondFile,
             unsigned int& code);

// Set once the front end has initialised the Tcl library for an upgrade interpreter.
extern bool g_TclInitialized;
