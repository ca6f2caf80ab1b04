/*
 * Declares the free functions that do the engine's work behind the facade. Each FwUpgKv1 operation
 * installs the caller's callback table in gpNvm, calls its counterpart here and hands the result
 * back. Call them through the facade, since gpNvm is NULL outside such a call.
 */
#pragma once
// The engine's commands and the filter entries behind the facade's operations.
#include <vector>

#include "hxapi.h"

int CmdDev(int argc, char** argv);
int CmdQuit(int argc, char** argv);
int CmdLog(int argc, char** argv);
int CmdDir(int argc, char** argv);
int CmdUpgfrm(int argc, char** argv);
int CmdDumpNvram(int argc, char** argv);
int CmdSeChkSum(int argc, char** argv);
int CmdRestoreNvram(int argc, char** argv);
int CmdAsfPrg(int argc, char** argv);
int CmdErase(int argc, char** argv);
int CmdSeRead(int argc, char** argv);
int CmdSeWrite(int argc, char** argv);
int CmdSeCfg(int argc, char** argv);
int CmdAsfCfg(int argc, char** argv);
int CmdSePrg(int argc, char** argv);
int CmdWol(int argc, char** argv);
int CmdNvmPrg(int argc, char** argv);
int CmdNvmCfg(int argc, char** argv);
int CmdNicReset(int argc, char** argv);
int CmdOtpChk(int argc, char** argv);

// Firmware-file filter entries: false (or 17) until the filter exists.
int FilterGetDevices(char* file, unsigned type, std::vector<unsigned>& devices);
// The facade's FilterDev_ methods pass their arguments on to these unchanged.
bool FilterIsDeviceSupported(_HX_ADAPTER_INFO_EX& adapter);
bool FilterIsValidFwFile(char* file, unsigned type);
bool FilterGetFwFileVerStr(char* file, unsigned type, char* version);

// The facade reaches these three through its util_ methods.
int SetSelectedNIC(unsigned index);
int EXTVPD_search(char k1, char k2, int section, unsigned char* value);
int GetPXEVer(unsigned* x86, unsigned* efi);
