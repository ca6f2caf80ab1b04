/*
 * Wraps the engine behind an abstract interface, so the host can hold either the built-in engine
 * or another one set with Kv1UseEngine. The interface takes the callback table by value; the
 * built-in class lends its copy to SObject, which makes it reachable through gpNvm while the
 * engine function runs. Whatever an operation changes in the table is therefore lost when it
 * returns, while changes made through the pointers in it reach the host.
 */
#pragma once
// The engine's one entry: every operation installs the caller's callback table for exactly its
// own duration (gpNvm), runs the engine function and returns its result unchanged.
#include <vector>

#include "provider/firmware/kv1/Kv1Interface.h"

// The table of the running operation; NULL between operations.
extern _KV1_NVM_INTERFACE_* gpNvm;

// Installs a table for the life of the scope.
class SObject {
public:
    // Keeps only the address, so the table must outlive the scope; in the facade it is the
    // method's by-value parameter, which does.
    explicit SObject(_KV1_NVM_INTERFACE_* table) { gpNvm = table; }
    // Sets NULL instead of an earlier table, so scopes must not nest: after an inner one ends, the
    // outer operation would have no table. Runs on a return and on an exception alike.
    ~SObject() { gpNvm = nullptr; }
    // A copy's destructor would clear gpNvm while the first scope is still running.
    SObject(const SObject&) = delete;
    SObject& operator=(const SObject&) = delete;
};

using Kv1Table = _KV1_NVM_INTERFACE_;

// A new operation needs a pure virtual here, an override in FwUpgKv1 and a body in the .cpp; for a
// command that body is one KV1_COMMAND line.
class IFwUpgKv1 {
public:
    // Lets an engine be destroyed through this interface type.
    virtual ~IFwUpgKv1() = default;
    // For the commands, argc and argv reach the engine function as given.
    virtual int CmdDev(Kv1Table table, int argc, char** argv) = 0;
    virtual int CmdQuit(Kv1Table table, int argc, char** argv) = 0;
    virtual int CmdLog(Kv1Table table, int argc, char** argv) = 0;
    virtual int CmdDir(Kv1Table table, int argc, char** argv) = 0;
    virtual int CmdUpgfrm(Kv1Table table, int argc, char** argv) = 0;
    virtual int CmdDumpNvram(Kv1Table table, int argc, char** argv) = 0;
    virtual int CmdSeChkSum(Kv1Table table, int argc, char** argv) = 0;
    virtual int CmdRestoreNvram(Kv1Table table, int argc, char** argv) = 0;
    virtual int CmdAsfPrg(Kv1Table table, int argc, char** argv) = 0;
    virtual int CmdErase(Kv1Table table, int argc, char** argv) = 0;
    virtual int CmdSeRead(Kv1Table table, int argc, char** argv) = 0;
    virtual int CmdSeWrite(Kv1Table table, int argc, char** argv) = 0;
    virtual int CmdSeCfg(Kv1Table table, int argc, char** argv) = 0;
    virtual int CmdAsfCfg(Kv1Table table, int argc, char** argv) = 0;
    virtual int CmdSePrg(Kv1Table table, int argc, char** argv) = 0;
    virtual int CmdWol(Kv1Table table, int argc, char** argv) = 0;
    virtual int CmdNvmPrg(Kv1Table table, int argc, char** argv) = 0;
    virtual int CmdNvmCfg(Kv1Table table, int argc, char** argv) = 0;
    virtual int CmdNicReset(Kv1Table table, int argc, char** argv) = 0;
    virtual int CmdOtpChk(Kv1Table table, int argc, char** argv) = 0;
    // devices is passed by reference, so what the engine function puts in it reaches the caller
    // directly, unlike changes to table.
    virtual int FilterDev_getDevices(Kv1Table table, char* file, unsigned type,
                                     std::vector<unsigned>& devices) = 0;
    virtual bool FilterDev_isDeviceSupported(Kv1Table table, _HX_ADAPTER_INFO_EX& adapter) = 0;
    virtual bool FilterDev_isValidFwFile(Kv1Table table, char* file, unsigned type) = 0;
    virtual bool FilterDev_getFwFileVerStr(Kv1Table table, char* file, unsigned type, char* version) = 0;
    virtual int util_SetSelectedNic(Kv1Table table, unsigned nic) = 0;
    virtual int util_EXTVPD_Search(Kv1Table table, char key1, char key2, int section,
                                   unsigned char* value) = 0;
    virtual int util_GetPXEVer(Kv1Table table, unsigned* version1, unsigned* version2) = 0;
};

// Has no data members, so one shared object serves callers in turn; the per-call state is the
// table parameter.
class FwUpgKv1 : public IFwUpgKv1 {
public:
    ~FwUpgKv1() override = default;
    int CmdDev(Kv1Table table, int argc, char** argv) override;
    int CmdQuit(Kv1Table table, int argc, char** argv) override;
    int CmdLog(Kv1Table table, int argc, char** argv) override;
    int CmdDir(Kv1Table table, int argc, char** argv) override;
    int CmdUpgfrm(Kv1Table table, int argc, char** argv) override;
    int CmdDumpNvram(Kv1Table table, int argc, char** argv) override;
    int CmdSeChkSum(Kv1Table table, int argc, char** argv) override;
    int CmdRestoreNvram(Kv1Table table, int argc, char** argv) override;
    int CmdAsfPrg(Kv1Table table, int argc, char** argv) override;
    int CmdErase(Kv1Table table, int argc, char** argv) override;
    int CmdSeRead(Kv1Table table, int argc, char** argv) override;
    int CmdSeWrite(Kv1Table table, int argc, char** argv) override;
    int CmdSeCfg(Kv1Table table, int argc, char** argv) override;
    int CmdAsfCfg(Kv1Table table, int argc, char** argv) override;
    int CmdSePrg(Kv1Table table, int argc, char** argv) override;
    int CmdWol(Kv1Table table, int argc, char** argv) override;
    int CmdNvmPrg(Kv1Table table, int argc, char** argv) override;
    int CmdNvmCfg(Kv1Table table, int argc, char** argv) override;
    int CmdNicReset(Kv1Table table, int argc, char** argv) override;
    int CmdOtpChk(Kv1Table table, int argc, char** argv) override;
    int FilterDev_getDevices(Kv1Table table, char* file, unsigned type,
                             std::vector<unsigned>& devices) override;
    bool FilterDev_isDeviceSupported(Kv1Table table, _HX_ADAPTER_INFO_EX& adapter) override;
    bool FilterDev_isValidFwFile(Kv1Table table, char* file, unsigned type) override;
    bool FilterDev_getFwFileVerStr(Kv1Table table, char* file, unsigned type, char* version) override;
    int util_SetSelectedNic(Kv1Table table, unsigned nic) override;
    int util_EXTVPD_Search(Kv1Table table, char key1, char key2, int section,
                           unsigned char* value) override;
    int util_GetPXEVer(Kv1Table table, unsigned* version1, unsigned* version2) override;
};

// The class shares its name with the front end's update function, hence "class" here.
extern class FwUpgKv1 gFwUpgKv1;
// What Kv1Engine returns while no other engine is set.
IFwUpgKv1* get_FwUpgKv1();
