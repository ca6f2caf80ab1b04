// Commands whose engine parts are not built yet answer "Unknown command." (17).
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

// Programmers not built yet: the upgrade answers "Feature is not supported" (60), nothing written.
#include "ImageWriters.h"
#define KV1_WRITER_PENDING(name, ...) \
    int name(__VA_ARGS__) { return kFeatureNotSupported; }
KV1_WRITER_PENDING(EXTVPD_se_program, unsigned char, const char*)
KV1_WRITER_PENDING(program_asf_code, const char*, int, int)
#undef KV1_WRITER_PENDING
