#pragma once
// One PCI function of a physical port: one management-library handle. Builds its L2, iSCSI and
// FCoE devices, knows its supported self tests and runs them, reads and writes the driver's
// advanced parameters and hands firmware upgrades to the engines.
#include <vector>

#include "provider/model/adapter/HxModelRecords.h"
#include "provider/model/adapter/HxQarnObj.h"
#include "provider/model/adapter/VyxAutoRefCountObjPtr.h"
#include "hxapi.h"

class HxNdisDevice;
class HxISCSIDevice;
class HxFCoEDevice;

class HxFunction : public HxQarnObj {
public:
    HxFunction();

    const char* GetId();
    int SetIdAndHandle(const char* id, unsigned int handle, const _HX_ADAPTER_INFO_EX& record,
                       _HX_QARN_ADAPTER_INFO_EX* extended);
    unsigned NicType();
    bool IsQ263();
    unsigned short GetTestFlags();
    unsigned short GetTestCount();
    bool IsInDiag();
    int InitDiag();
    int UnInitDiag();
    unsigned TestLEDs(unsigned int seconds);
    unsigned TestCPU();
    unsigned TestLoopBackPhysical();
    unsigned TestLoopBackMAC();
    unsigned TestInterrupt();
    unsigned TestInternalMemory();
    unsigned TestEEPROM();
    unsigned TestMIIRegisters();
    unsigned TestControlRegisters();
    unsigned SuspendDriver(bool flag);
    unsigned ResumeDriver(bool flag);
    unsigned GetQarnNicParams(std::vector<ADVANCED_PARAM_INFO>& list);
    unsigned SetQarnNicParams(std::vector<ADVANCED_PARAM_INFO>& list, bool noRestart, bool onlyKnown);
    int GetNdisDevice(VyxAutoRefCountObjPtr<HxNdisDevice>& holder);
    int GetISCSIDevice(VyxAutoRefCountObjPtr<HxISCSIDevice>& holder);
    int GetFCoEDevice(VyxAutoRefCountObjPtr<HxFCoEDevice>& holder);
    int GetFunctionInfo(FUNCTION_R_INFO& info);
    bool IsChildDevice(const char* id);
    int FwUpg(bool noReset, bool force, const char* imageType, const char* file, const char* secondFile,
              unsigned int& code);
};

// True for the records of the two Q263 device IDs.
bool IsQ263(const _HX_ADAPTER_INFO_EX& record);

// Forgets which functions are in diagnostic mode: with the host, whose functions it names.
void ForgetFunctionsInDiag();
