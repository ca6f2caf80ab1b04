/*
 * Puts the engine's free functions behind the one FwUpgKv1 object. A call arrives with the
 * callback table by value, an SObject points gpNvm at that copy, the free function runs, and the
 * scope clears gpNvm on return. Since gpNvm is one global, operations must run one at a time and
 * must not call each other through the facade.
 */
#include "provider/firmware/kv1/FwUpgKv1Facade.h"

#include "provider/firmware/kv1/EngineCommands.h"

_KV1_NVM_INTERFACE_* gpNvm = nullptr;

class FwUpgKv1 gFwUpgKv1;

// Hands out the static object, so callers must not delete it.
IFwUpgKv1* get_FwUpgKv1() { return &gFwUpgKv1; }

// Each operation: the scope points gpNvm at this call's own copy of the table.
#define KV1_COMMAND(name)                                      \
    int FwUpgKv1::name(Kv1Table table, int argc, char** argv) { \
        SObject scope(&table);                                 \
        return ::name(argc, argv);                             \
    }

// Expands to FwUpgKv1::CmdDev, which calls ::CmdDev. The leading :: is needed because the plain
// name would find the method itself, not the free function.
KV1_COMMAND(CmdDev)
KV1_COMMAND(CmdQuit)
KV1_COMMAND(CmdLog)
KV1_COMMAND(CmdDir)
KV1_COMMAND(CmdUpgfrm)
KV1_COMMAND(CmdDumpNvram)
KV1_COMMAND(CmdSeChkSum)
KV1_COMMAND(CmdRestoreNvram)
KV1_COMMAND(CmdAsfPrg)
KV1_COMMAND(CmdErase)
KV1_COMMAND(CmdSeRead)
KV1_COMMAND(CmdSeWrite)
KV1_COMMAND(CmdSeCfg)
KV1_COMMAND(CmdAsfCfg)
KV1_COMMAND(CmdSePrg)
KV1_COMMAND(CmdWol)
KV1_COMMAND(CmdNvmPrg)
KV1_COMMAND(CmdNvmCfg)
KV1_COMMAND(CmdNicReset)
KV1_COMMAND(CmdOtpChk)
#undef KV1_COMMAND

int FwUpgKv1::FilterDev_getDevices(Kv1Table table, char* file, unsigned type,
                                   std::vector<unsigned>& devices) {
    // The scope needs a name: an unnamed temporary would clear gpNvm before the next line ran.
    SObject scope(&table);
    return FilterGetDevices(file, type, devices);
}

bool FwUpgKv1::FilterDev_isDeviceSupported(Kv1Table table, _HX_ADAPTER_INFO_EX& adapter) {
    SObject scope(&table);
    return FilterIsDeviceSupported(adapter);
}

bool FwUpgKv1::FilterDev_isValidFwFile(Kv1Table table, char* file, unsigned type) {
    SObject scope(&table);
    return FilterIsValidFwFile(file, type);
}

bool FwUpgKv1::FilterDev_getFwFileVerStr(Kv1Table table, char* file, unsigned type, char* version) {
    SObject scope(&table);
    return FilterGetFwFileVerStr(file, type, version);
}

int FwUpgKv1::util_SetSelectedNic(Kv1Table table, unsigned nic) {
    SObject scope(&table);
    return SetSelectedNIC(nic);
}

int FwUpgKv1::util_EXTVPD_Search(Kv1Table table, char key1, char key2, int section,
                                 unsigned char* value) {
    SObject scope(&table);
    return EXTVPD_search(key1, key2, section, value);
}

int FwUpgKv1::util_GetPXEVer(Kv1Table table, unsigned* version1, unsigned* version2) {
    SObject scope(&table);
    return GetPXEVer(version1, version2);
}
