/*
 * Declares the working half of a function: the class behind the HxFunction facade, the
 * SupportedFlags bits it tests and the global records shared with the firmware engines. The object
 * starts empty and becomes usable through SetIdAndHandle, which copies the records and runs
 * refresh to create the child devices. Later calls read those copies or pass the stored handle to
 * the library.
 */
#pragma once
#include <vector>

#include "provider/model/adapter/HxFunction.h"
#include "provider/core/support/QarnSync.h"

// Bits of the extended function record's SupportedFlags.
inline constexpr unsigned kSupportedIscsiBoot = 1u << 3;
inline constexpr unsigned kSupportedIscsiBooted = 1u << 10;
inline constexpr unsigned kSupportedRestricted = 1u << 12;
inline constexpr unsigned kSupportedFcoeBoot = 1u << 14;
// The unsigned literal matters here: bit 31, 0x80000000, does not fit a signed 32-bit int.
inline constexpr unsigned kSupportedInterruptInfo = 1u << 31;

class HxFunctionImp : public HxQarnObjImp {
public:
    explicit HxFunctionImp(HxFunction* api);
    ~HxFunctionImp() override;
    // Deletes and recreates the devices the mask selects, so raw pointers to them taken earlier no
    // longer hold afterwards.
    int refresh(unsigned int mask) override;
    void PrintMemory(const char* prefix) override;

    // The pointer belongs to mId and should not be kept across another SetIdAndHandle.
    const char* GetId() const { return mId.c_str(); }
    int SetIdAndHandle(const char* id, unsigned int handle, const _HX_ADAPTER_INFO_EX& record,
                       _HX_QARN_ADAPTER_INFO_EX* extended);
    // Reads 0 until SetIdAndHandle has stored a record.
    unsigned NicType() const { return m_AdaptEx.info.nic_type; }
    unsigned short GetTestFlags() const { return mTestFlags; }
    unsigned short GetTestCount() const { return mTestCount; }
    bool IsInDiag() const;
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
    // A refusal sets code to 16 for an unsupported chip or 8 when an upgrade or diagnostic mode is
    // in the way; otherwise code is handed to the engine.
    int FwUpg(bool noReset, bool force, const char* imageType, const char* file, const char* secondFile,
              unsigned int& code);

    // Chip-family and test-support predicates.
    bool IsQ263() const;
    bool IsIpsel() const;
    bool IsIpselWithQarnPhy() const;
    bool IsQ293() const;
    bool IsQ368() const;
    bool IsQ819() const;
    bool IsJ3() const;
    bool IsiSCSIBootDev() const;
    bool IsFCoEBootDev() const;
    bool IsiSCSIBooted() const;
    bool IsEEPROMTestSupported() const;
    bool IsMACLoopbackTestSupported() const;
    bool IsPHYLoopbackTestSupported(bool restricted) const;
    bool IsMIIRegisterTestSupported(bool restricted) const;
    bool IsCPUTestSupported() const;
    bool IsCableTestSupported() const;
    // Run by refresh only for the full mask, so a partial refresh keeps the earlier result.
    void InitSupportedTests();

private:
    bool IsTalvenor() const;
    // Drops the low 12 bits: 0x12345678 gives 0x12345.
    unsigned ChipIdentity() const { return m_AdaptEx.chip_rev_id >> 12; }
    void DeleteDevices();

    // Also the key under which the function is marked as being in diagnostic mode.
    QarnStringT<char> mId;
    unsigned int mHandle = 0;
    // Own copy of the caller's record; refresh gives its address to the L2 device.
    _HX_ADAPTER_INFO_EX m_AdaptEx;
    _HX_QARN_ADAPTER_INFO_EX mExtended;
    // This and the two pointers below are owned here, and null means the device does not exist.
    HxNdisDevice* mpNdis = nullptr;
    HxISCSIDevice* mpISCSI = nullptr;
    HxFCoEDevice* mpFCoE = nullptr;
    CCriticalSection m_CS;
    unsigned short mTestFlags = 0;
    unsigned short mTestCount = 0;
};

// Records the firmware engines read for the upgrade in progress.
extern _HX_ADAPTER_INFO_EX g_AdapterInfoEx;
extern _HX_QARN_ADAPTER_INFO_EX g_QarnAdapterInfoEx;
