// Commands and filter entries whose engine parts are not built yet: the commands answer
// "Unknown command." (17), the filter accepts nothing, so the front end refuses with 16.
#include "EngineCommands.h"
#include "Kv1Codes.h"

#define KV1_PENDING(name) \
    int name(int, char**) { return kUnknownCommand; }

KV1_PENDING(CmdDev)
KV1_PENDING(CmdLog)
KV1_PENDING(CmdDir)
KV1_PENDING(CmdDumpNvram)
KV1_PENDING(CmdSeChkSum)
KV1_PENDING(CmdAsfPrg)
KV1_PENDING(CmdErase)
KV1_PENDING(CmdSeRead)
KV1_PENDING(CmdSeWrite)
KV1_PENDING(CmdSeCfg)
KV1_PENDING(CmdAsfCfg)
KV1_PENDING(CmdSePrg)
KV1_PENDING(CmdWol)
KV1_PENDING(CmdNvmPrg)
KV1_PENDING(CmdOtpChk)
#undef KV1_PENDING

int FilterGetDevices(char*, unsigned, std::vector<unsigned>&) { return kUnknownCommand; }
bool FilterIsValidFwFile(char*, unsigned) { return false; }
bool FilterGetFwFileVerStr(char*, unsigned, char*) { return false; }

int EXTVPD_search(char, char, int, unsigned char*) { return 0; }
int GetPXEVer(unsigned*, unsigned*) { return kUnknownCommand; }

// Programmers not built yet: the upgrade answers "Feature is not supported" (60), nothing written.
#include "ImageWriters.h"
#define KV1_WRITER_PENDING(name, ...) \
    int name(__VA_ARGS__) { return kFeatureNotSupported; }
KV1_WRITER_PENDING(ProgramPXECode, unsigned char*, unsigned, unsigned)
KV1_WRITER_PENDING(program_rzp_code, const char*, int)
KV1_WRITER_PENDING(program_iscsi_code, unsigned char*, unsigned, int, int, unsigned)
KV1_WRITER_PENDING(EXTVPD_se_program, unsigned char, const char*)
KV1_WRITER_PENDING(EXTVPD_update, char, char, int, unsigned char*, int, int)
KV1_WRITER_PENDING(program_user_block, unsigned char*, unsigned)
KV1_WRITER_PENDING(fwkv1_program_jvq_code, unsigned char*, unsigned, unsigned)
KV1_WRITER_PENDING(program_mpe_code, const char*, unsigned char, int, int, unsigned)
KV1_WRITER_PENDING(program_asf_code, const char*, int, int)
#undef KV1_WRITER_PENDING
int util_checkFileType(const unsigned char*) { return 1; }
