// Commands and filter entries whose engine parts are not built yet: the commands answer
// "Unknown command." (17), the filter accepts nothing, so the front end refuses with 16.
#include "EngineCommands.h"
#include "Kv1Codes.h"

#define KV1_PENDING(name) \
    int name(int, char**) { return kUnknownCommand; }

KV1_PENDING(CmdDev)
KV1_PENDING(CmdQuit)
KV1_PENDING(CmdLog)
KV1_PENDING(CmdDir)
KV1_PENDING(CmdUpgfrm)
KV1_PENDING(CmdDumpNvram)
KV1_PENDING(CmdSeChkSum)
KV1_PENDING(CmdRestoreNvram)
KV1_PENDING(CmdAsfPrg)
KV1_PENDING(CmdErase)
KV1_PENDING(CmdSeRead)
KV1_PENDING(CmdSeWrite)
KV1_PENDING(CmdSeCfg)
KV1_PENDING(CmdAsfCfg)
KV1_PENDING(CmdSePrg)
KV1_PENDING(CmdWol)
KV1_PENDING(CmdNvmPrg)
KV1_PENDING(CmdNvmCfg)
KV1_PENDING(CmdNicReset)
KV1_PENDING(CmdOtpChk)
#undef KV1_PENDING

int FilterGetDevices(char*, unsigned, std::vector<unsigned>&) { return kUnknownCommand; }
bool FilterIsDeviceSupported(_HX_ADAPTER_INFO_EX&) { return false; }
bool FilterIsValidFwFile(char*, unsigned) { return false; }
bool FilterGetFwFileVerStr(char*, unsigned, char*) { return false; }

int EXTVPD_search(char, char, int, unsigned char*) { return 0; }
int GetPXEVer(unsigned*, unsigned*) { return kUnknownCommand; }
