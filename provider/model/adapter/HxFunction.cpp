/*
 * Implements one adapter function of the provider model in two layers: HxFunction forwards each
 * call through HX_FORWARD to HxFunctionImp, which holds the adapter records and does the work
 * through the Hxapi library. SetIdAndHandle must come first, because it stores the handle and
 * records and then has refresh build the L2, iSCSI and FCoE child devices from them. Self tests
 * and parameter calls then go to the library by that handle. Diagnostic mode is kept outside the
 * objects, in a process-wide set of ids under a lock, which InitDiag, UnInitDiag and FwUpg update.
 * FwUpg also uses a process-wide counter and two global records, so it lets one upgrade through at
 * a time.
 */
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "provider/firmware/FwUpgrade.h"
#include "provider/model/adapter/HxFunctionImp.h"
#include "provider/model/adapter/HxNdisDevice.h"
#include "provider/model/storage/HxStorage.h"
#include "provider/model/system/HxUtility.h"
#include "provider/model/adapter/AdvancedParams.h"
#include "provider/core/support/QarnSleep.h"

// FwUpg overwrites both globals with the function's own records just before it calls an engine.
// They hold one function's data at a time, which is why the write happens only after the upgrade
// has been admitted.
_HX_ADAPTER_INFO_EX g_AdapterInfoEx;
_HX_QARN_ADAPTER_INFO_EX g_QarnAdapterInfoEx;

namespace {

// Admits one firmware upgrade at a time across the process.
QarnCounter& UpgradeCounter() {
    // A function-local static is built on the first call, and the language makes that first
    // construction safe between threads.
    static QarnCounter counter(0);
    return counter;
}

// The one HxapiInitDiag result that InitDiag retries; another nonzero code ends its loop at once.
constexpr unsigned kBusy = 63;

// The functions in diagnostic mode (a self test or a firmware upgrade), by id: a state of the
// hardware, not of one build of the model, so the build a rebuild makes while a self test runs
// on the function of an older build still shows it in test, and its writers still keep off.
std::mutex gInDiagLock;
// Hands out a bare reference, so the caller must hold gInDiagLock for as long as it uses the set.
std::set<std::string>& FunctionsInDiag() {
    // Allocated once and not deleted, so no destructor runs on the set at process exit and a late
    // call still finds it alive.
    static auto* ids = new std::set<std::string>;
    return *ids;
}
bool InDiag(const QarnStringT<char>& id) {
    std::lock_guard<std::mutex> lock(gInDiagLock);
    return FunctionsInDiag().count(id.c_str()) != 0;
}
// The set records presence, not a count: marking the same id twice and clearing it once leaves it
// unmarked. Clearing an id that is not there does nothing.
void SetInDiag(const QarnStringT<char>& id, bool inDiag) {
    std::lock_guard<std::mutex> lock(gInDiagLock);
    if (inDiag) FunctionsInDiag().insert(id.c_str());
    else FunctionsInDiag().erase(id.c_str());
}

// Backslashes become slashes and the text is put in double quotes, as the 2nd-generation engine
// strips the first and last character of its file arguments.
QarnStringT<char> QuoteForKv2(const char* file) {
    // For example C:\fw\a.bin becomes "C:/fw/a.bin", quotes included. The pointer must not be
    // null; FwUpg passes an empty text instead, which comes out as just the two quotes.
    QarnStringT<char> text(file);
    text.Replace("\\", "/");
    QarnStringT<char> quoted("\"");
    quoted += text;
    quoted += "\"";
    return quoted;
}

}  // namespace

// Only the bookkeeping is emptied; the library is not told to leave diagnostic mode.
void ForgetFunctionsInDiag() {
    std::lock_guard<std::mutex> lock(gInDiagLock);
    FunctionsInDiag().clear();
}

// Looks the id up in the shared set rather than in a member, so two objects with the same id give
// the same answer.
bool HxFunctionImp::IsInDiag() const { return InDiag(mId); }

// ---- facade ---------------------------------------------------------------------------------

HxFunction::HxFunction() : HxQarnObj(new HxFunctionImp(this)) {}

const char* HxFunction::GetId() { HX_FORWARD(HxFunctionImp, HxFunction, "", GetId()); }
int HxFunction::SetIdAndHandle(const char* id, unsigned int handle, const _HX_ADAPTER_INFO_EX& record,
                               _HX_QARN_ADAPTER_INFO_EX* extended) {
    HX_FORWARD(HxFunctionImp, HxFunction, 6, SetIdAndHandle(id, handle, record, extended));
}
unsigned HxFunction::NicType() { HX_FORWARD(HxFunctionImp, HxFunction, 3u, NicType()); }
bool HxFunction::IsQ263() { HX_FORWARD(HxFunctionImp, HxFunction, false, IsQ263()); }
unsigned short HxFunction::GetTestFlags() {
    HX_FORWARD(HxFunctionImp, HxFunction, static_cast<unsigned short>(0), GetTestFlags());
}
unsigned short HxFunction::GetTestCount() {
    HX_FORWARD(HxFunctionImp, HxFunction, static_cast<unsigned short>(0), GetTestCount());
}
bool HxFunction::IsInDiag() { HX_FORWARD(HxFunctionImp, HxFunction, false, IsInDiag()); }
int HxFunction::InitDiag() { HX_FORWARD(HxFunctionImp, HxFunction, 6, InitDiag()); }
int HxFunction::UnInitDiag() { HX_FORWARD(HxFunctionImp, HxFunction, 6, UnInitDiag()); }
unsigned HxFunction::TestLEDs(unsigned int s) { HX_FORWARD(HxFunctionImp, HxFunction, 1u, TestLEDs(s)); }
unsigned HxFunction::TestCPU() { HX_FORWARD(HxFunctionImp, HxFunction, 1u, TestCPU()); }
unsigned HxFunction::TestLoopBackPhysical() {
    HX_FORWARD(HxFunctionImp, HxFunction, 1u, TestLoopBackPhysical());
}
unsigned HxFunction::TestLoopBackMAC() { HX_FORWARD(HxFunctionImp, HxFunction, 1u, TestLoopBackMAC()); }
unsigned HxFunction::TestInterrupt() { HX_FORWARD(HxFunctionImp, HxFunction, 1u, TestInterrupt()); }
unsigned HxFunction::TestInternalMemory() {
    HX_FORWARD(HxFunctionImp, HxFunction, 1u, TestInternalMemory());
}
unsigned HxFunction::TestEEPROM() { HX_FORWARD(HxFunctionImp, HxFunction, 1u, TestEEPROM()); }
unsigned HxFunction::TestMIIRegisters() { HX_FORWARD(HxFunctionImp, HxFunction, 1u, TestMIIRegisters()); }
unsigned HxFunction::TestControlRegisters() {
    HX_FORWARD(HxFunctionImp, HxFunction, 1u, TestControlRegisters());
}
unsigned HxFunction::SuspendDriver(bool f) { HX_FORWARD(HxFunctionImp, HxFunction, 1u, SuspendDriver(f)); }
unsigned HxFunction::ResumeDriver(bool f) { HX_FORWARD(HxFunctionImp, HxFunction, 1u, ResumeDriver(f)); }
unsigned HxFunction::GetQarnNicParams(std::vector<ADVANCED_PARAM_INFO>& list) {
    HX_FORWARD(HxFunctionImp, HxFunction, 6u, GetQarnNicParams(list));
}
unsigned HxFunction::SetQarnNicParams(std::vector<ADVANCED_PARAM_INFO>& list, bool noRestart, bool onlyKnown) {
    HX_FORWARD(HxFunctionImp, HxFunction, 6u, SetQarnNicParams(list, noRestart, onlyKnown));
}
int HxFunction::GetNdisDevice(VyxAutoRefCountObjPtr<HxNdisDevice>& h) {
    HX_FORWARD(HxFunctionImp, HxFunction, 6, GetNdisDevice(h));
}
int HxFunction::GetISCSIDevice(VyxAutoRefCountObjPtr<HxISCSIDevice>& h) {
    HX_FORWARD(HxFunctionImp, HxFunction, 6, GetISCSIDevice(h));
}
int HxFunction::GetFCoEDevice(VyxAutoRefCountObjPtr<HxFCoEDevice>& h) {
    HX_FORWARD(HxFunctionImp, HxFunction, 6, GetFCoEDevice(h));
}
int HxFunction::GetFunctionInfo(FUNCTION_R_INFO& info) {
    HX_FORWARD(HxFunctionImp, HxFunction, 6, GetFunctionInfo(info));
}
bool HxFunction::IsChildDevice(const char* id) { HX_FORWARD(HxFunctionImp, HxFunction, false, IsChildDevice(id)); }
int HxFunction::FwUpg(bool noReset, bool force, const char* imageType, const char* file,
                      const char* secondFile, unsigned int& code) {
    HX_FORWARD(HxFunctionImp, HxFunction, 6, FwUpg(noReset, force, imageType, file, secondFile, code));
}

// ---- implementation -------------------------------------------------------------------------

HxFunctionImp::HxFunctionImp(HxFunction* api) : HxQarnObjImp(api) {
    // The records have no initializers of their own. Zeroing them gives NicType and the
    // SupportedFlags checks defined values before SetIdAndHandle runs, and keeps the extended
    // record at zero when none is supplied.
    std::memset(&m_AdaptEx, 0, sizeof m_AdaptEx);
    std::memset(&mExtended, 0, sizeof mExtended);
}

HxFunctionImp::~HxFunctionImp() { DeleteDevices(); }

// The three devices are owned through raw pointers. Setting each to null after the delete makes a
// second call harmless.
void HxFunctionImp::DeleteDevices() {
    delete mpNdis;
    mpNdis = nullptr;
    delete mpISCSI;
    mpISCSI = nullptr;
    delete mpFCoE;
    mpFCoE = nullptr;
}

// Gate for diagnostic mode, advanced parameters, firmware upgrade and the interrupt part of
// GetFunctionInfo. A new chip family has to be added here before those will accept it.
bool HxFunctionImp::IsTalvenor() const {
    const unsigned t = NicType();
    return t == HX_NIC_TYPE_KV1 || t == HX_NIC_TYPE_KV2_1G || t == HX_NIC_TYPE_KV2_10G;
}

int HxFunctionImp::SetIdAndHandle(const char* id, unsigned int handle, const _HX_ADAPTER_INFO_EX& record,
                                  _HX_QARN_ADAPTER_INFO_EX* extended) {
    // Id, handle and records must be in place before refresh, which reads all of them to build the
    // devices. Without an extended record the earlier contents of mExtended stay. The result is
    // that of refresh: 0, or 1 when a needed device id could not be obtained.
    mId = id;
    mHandle = handle;
    m_AdaptEx = record;
    if (extended) mExtended = *extended;
    return refresh(0xFFFFFFFF);
}

int HxFunctionImp::refresh(unsigned int mask) {
    // The mask picks what is rebuilt: 2 for L2, 4 for iSCSI, 8 for FCoE. A mask of 6 rebuilds L2
    // and iSCSI and leaves FCoE alone, while all ones rebuilds everything and also works out the
    // supported tests again.
    const bool full = mask == 0xFFFFFFFF;
    if (full) InitSupportedTests();
    const bool kv2 = NicType() == HX_NIC_TYPE_KV2_1G || NicType() == HX_NIC_TYPE_KV2_10G;
    if (full || (mask & 2)) {
        delete mpNdis;
        mpNdis = nullptr;
        QarnStringT<char> id;
        // The old device is already gone here, so a failed lookup leaves mpNdis null. It also
        // returns before the iSCSI and FCoE steps.
        if (HxUtility::GetUniqueID(m_AdaptEx, id) != 0) return 1;
        mpNdis = new HxNdisDevice();
        // The parent is the facade object, not this implementation object.
        mpNdis->SetParent(mpApiObj);
        mpNdis->SetIdAndHandle(id, mHandle, &m_AdaptEx);
    }
    if (full || (mask & 4)) {
        delete mpISCSI;
        mpISCSI = nullptr;
        QarnStringT<char> id;
        // A missing iSCSI id is not an error, unlike for L2 and FCoE: the device stays null and
        // refresh carries on.
        if (kv2 && m_AdaptEx.iscsi_handle != 0 && HxUtility::GetUniqueID(m_AdaptEx.iscsi_handle, id) == 0) {
            const uint8_t* m = mExtended.iscsi_mac_addr;
            QarnStringT<char> mac;
            // The iSCSI address is written with colons and the FCoE one below without. Bytes 02 1A
            // 2B 3C 4D 5E give 02:1A:2B:3C:4D:5E here and 021A2B3C4D5E there.
            mac.Format("%02X:%02X:%02X:%02X:%02X:%02X", m[0], m[1], m[2], m[3], m[4], m[5]);
            mpISCSI = new HxISCSIDevice();
            mpISCSI->SetParent(mpApiObj);
            mpISCSI->SetIdAndHandle(id, m_AdaptEx.iscsi_handle, mHandle, mac);
        }
    }
    if (full || (mask & 8)) {
        delete mpFCoE;
        mpFCoE = nullptr;
        // A zero handle means there is no FCoE device to build, which still counts as success.
        // With a nonzero handle, a failed id lookup makes refresh return 1.
        if (kv2 && m_AdaptEx.fcoe_handle != 0) {
            QarnStringT<char> id;
            if (HxUtility::GetUniqueID(m_AdaptEx.fcoe_handle, id) != 0) return 1;
            const uint8_t* m = mExtended.fcoe_mac_addr;
            QarnStringT<char> mac;
            mac.Format("%02X%02X%02X%02X%02X%02X", m[0], m[1], m[2], m[3], m[4], m[5]);
            mpFCoE = new HxFCoEDevice();
            mpFCoE->SetParent(mpApiObj);
            mpFCoE->SetIdAndHandle(id, m_AdaptEx.fcoe_handle, mac);
        }
    }
    return 0;
}

int HxFunctionImp::InitDiag() {
    if (!IsTalvenor()) return 1;
    // Up to five tries, with a 500 ms pause after each busy answer. If the library stays busy
    // throughout, the caller waits about 2.5 seconds and gets 1.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const unsigned rc = HxapiInitDiag(mHandle);
        if (rc == 0) {
            // Marked only once the library has accepted, so a failed attempt does not make the
            // function look as if it were in test.
            SetInDiag(mId, true);
            return 0;
        }
        if (rc != kBusy) break;
        QarnSleepMillisec(500);
    }
    return 1;
}

int HxFunctionImp::UnInitDiag() {
    if (!IsTalvenor()) return 1;
    // If the library refuses, the mark stays: IsInDiag remains true and FwUpg keeps turning this
    // function away.
    if (HxapiUnInitDiag(mHandle) != 0) return 1;
    SetInDiag(mId, false);
    return 0;
}

// The test wrappers return the library's code unchanged. They neither enter nor check diagnostic
// mode themselves.
unsigned HxFunctionImp::TestLEDs(unsigned int seconds) { return HxapiTestLEDsEx(mHandle, seconds); }
unsigned HxFunctionImp::TestCPU() { return HxapiTestCPUEx(mHandle); }
// The last argument selects the loopback point: 1 for physical, 0 for MAC.
unsigned HxFunctionImp::TestLoopBackPhysical() { return HxapiTestLoopBackEx(mHandle, 1); }
unsigned HxFunctionImp::TestLoopBackMAC() { return HxapiTestLoopBackEx(mHandle, 0); }
unsigned HxFunctionImp::TestInterrupt() { return HxapiTestInterruptEx(mHandle); }
unsigned HxFunctionImp::TestInternalMemory() { return HxapiTestInternalMemoryEx(mHandle); }
unsigned HxFunctionImp::TestEEPROM() { return HxapiTestEEPROMEx(mHandle); }
unsigned HxFunctionImp::TestMIIRegisters() { return HxapiTestMIIRegistersEx(mHandle); }
unsigned HxFunctionImp::TestControlRegisters() { return HxapiTestControlRegistersEx(mHandle); }
unsigned HxFunctionImp::SuspendDriver(bool) { return HxapiSuspendDriverEx(mHandle); }
unsigned HxFunctionImp::ResumeDriver(bool) { return HxapiResumeDriverEx(mHandle); }

unsigned HxFunctionImp::GetQarnNicParams(std::vector<ADVANCED_PARAM_INFO>& list) {
    if (!IsTalvenor()) {
        QarnDebug::Print(4, "HxFunctionImp::GetQarnNicParams() failed because m_AdaptEx is not Talvenor\r\n");
        return 1;
    }
    return GetAdvancedParams(mHandle, list);
}

unsigned HxFunctionImp::SetQarnNicParams(std::vector<ADVANCED_PARAM_INFO>& list, bool noRestart,
                                         bool onlyKnown) {
    if (!IsTalvenor()) return 1;
    // The last argument tells the parameter writer whether bit 3 of SupportedFlags, iSCSI boot, is
    // set. With a zeroed extended record it is false.
    return SetAdvancedParams(mHandle, list, noRestart, onlyKnown,
                             (mExtended.SupportedFlags & kSupportedIscsiBoot) != 0);
}

int HxFunctionImp::GetNdisDevice(VyxAutoRefCountObjPtr<HxNdisDevice>& holder) {
    // A null pointer means the device was not built. The caller gets 1 and the holder is left
    // untouched, as in the two getters below.
    if (!mpNdis) return 1;
    holder = mpNdis;
    return 0;
}

int HxFunctionImp::GetISCSIDevice(VyxAutoRefCountObjPtr<HxISCSIDevice>& holder) {
    if (!mpISCSI) return 1;
    holder = mpISCSI;
    return 0;
}

int HxFunctionImp::GetFCoEDevice(VyxAutoRefCountObjPtr<HxFCoEDevice>& holder) {
    if (!mpFCoE) return 1;
    holder = mpFCoE;
    return 0;
}

// Compares exactly, case included, with the ids of the function's own devices, then asks FCoE for
// its ports and iSCSI for its sessions and portals. The holders only receive the lookup result and
// are dropped on return.
bool HxFunctionImp::IsChildDevice(const char* id) {
    if (!id) return false;
    if (mpNdis && std::strcmp(mpNdis->GetId(), id) == 0) return true;
    if (mpFCoE) {
        if (std::strcmp(mpFCoE->GetId(), id) == 0) return true;
        VyxAutoRefCountObjPtr<HxVNPort> port;
        if (mpFCoE->GetVNPort(id, port) == 0) return true;
    }
    if (mpISCSI) {
        if (std::strcmp(mpISCSI->GetId(), id) == 0) return true;
        VyxAutoRefCountObjPtr<HxISCSISession> session;
        if (mpISCSI->GetSession(id, session, false) == 0) return true;
        VyxAutoRefCountObjPtr<HxPortal> portal;
        if (mpISCSI->GetPortal(id, portal) == 0) return true;
        VyxAutoRefCountObjPtr<HxPortal> discovery;
        if (mpISCSI->GetDiscoveryPortal(id, discovery, false) == 0) return true;
    }
    return false;
}

int HxFunctionImp::GetFunctionInfo(FUNCTION_R_INFO& info) {
    // Valid is cleared first and set again as the last step, so a record with Valid at 1 has been
    // through every step below.
    info.Valid = 0;
    HX_LINK_STATUS_EX status;
    std::memset(&status, 0, sizeof status);
    // Has to follow the memset, which would otherwise wipe the version out before the library sees
    // it.
    status.version = HX_LINK_STATUS_EX_VERSION;
    const unsigned rc = HxapiRetrieveLinkStatusEx(mHandle, &status);
    if (rc == 0) {
        info.DriverLoaded = status.driver_loaded != 0;
        // Only link_status 1 counts as up; another value gives 0.
        info.LinkUp = status.status.link_status == 1 ? 1 : 0;
    } else {
        // A failed status query does not fail the call. Driver and link are reported as down, and
        // the rest is still filled in from the stored record with Valid ending at 1.
        info.DriverLoaded = false;
        info.LinkUp = 0;
        QarnDebug::Print(4, "HxapiRetrieveLinkStatusEx() call in HxFunctionImp::GetFunctionInfo()failed return code = %lu\r\n",
                         static_cast<unsigned long>(rc));
    }
    const HX_ADAPTER_INFO& a = m_AdaptEx.info;
    info.FunctionNumber = m_AdaptEx.function_no;
    info.Id = mId;
    // The record's texts are fixed-size arrays that may fill their field without a terminator.
    // strnlen stops at the field's end, and the std::string adds the terminator the conversion
    // needs.
    info.Description = QarnStringT<char>(std::string(a.description, strnlen(a.description, sizeof a.description)));
    info.Title = QarnStringT<char>(std::string(a.title, strnlen(a.title, sizeof a.title)));
    info.DriverName =
        QarnStringT<char>(std::string(m_AdaptEx.driver_name, strnlen(m_AdaptEx.driver_name, sizeof m_AdaptEx.driver_name)));
    info.DriverVersion =
        QarnStringT<char>(std::string(a.driver_version, strnlen(a.driver_version, sizeof a.driver_version)));
    info.PermanentMac = QarnStringT<char>(
        std::string(a.permanent_mac_addr, strnlen(a.permanent_mac_addr, sizeof a.permanent_mac_addr)));
    // Takes the driver name as input, so it must run after DriverName has been set.
    HxUtility::GetDriverDate(info.DriverName, info.DriverDate);
    // Default for every function; only a KV2 10G chip replaces it with the mode from the extended
    // record.
    info.MfMode = 0;
    if (IsTalvenor()) {
        // The interrupt data counts only when its flag is set. IntType 0 then reports the line
        // interrupt from the adapter record, and 1 reports message data instead.
        const bool interruptValid = (mExtended.SupportedFlags & kSupportedInterruptInfo) != 0;
        if (interruptValid && mExtended.interrupt_info.IntType == 0) {
            info.Irq = m_AdaptEx.irq;
            info.MsiData = 0;
        } else if (interruptValid && mExtended.interrupt_info.IntType == 1) {
            uint32_t first = 0;
            // Copies the first four bytes of the field, which avoids reading it through a pointer
            // of another type.
            std::memcpy(&first, &mExtended.interrupt_info.Charactristic, sizeof first);
            info.MsiData = first;
            info.Irq = 0;
        } else if (m_AdaptEx.irq != 0xFFFFFFFF && m_AdaptEx.bus_type == 2) {
            // Fallback when the extended record gives neither type: the adapter record's irq is
            // used, provided it is not all ones and bus_type is 2.
            info.Irq = m_AdaptEx.irq;
            info.MsiData = 0;
        }
        if (NicType() == HX_NIC_TYPE_KV2_10G) info.MfMode = mExtended.mf_mode;
    } else {
        info.Irq = 0;
        info.MsiData = 0;
    }
    // MemoryRange is written only for a nonzero low base with bus_type 2. The format pads to eight
    // digits, so a low base of 0x1000 with a zero high part prints as 0x00001000.
    if (m_AdaptEx.mem_base_low != 0 && m_AdaptEx.bus_type == 2) {
        if (m_AdaptEx.mem_base_high != 0)
            info.MemoryRange.Format("0x%8.8X  - 0x%8.8X", m_AdaptEx.mem_base_low, m_AdaptEx.mem_base_high);
        else
            info.MemoryRange.Format("0x%8.8X", m_AdaptEx.mem_base_low);
    }
    info.Valid = 1;
    return 0;
}

int HxFunctionImp::FwUpg(bool noReset, bool force, const char* imageType, const char* file,
                         const char* secondFile, unsigned int& code) {
    if (!IsTalvenor()) {
        // Refused before the counter is touched, so nothing has to be undone on this path.
        code = 16;
        return 1;
    }
    // The increment itself claims the slot, with no gap between checking and taking it. The first
    // caller gets 1 and goes on; a second gets 2 and backs out with code 8. A function already in
    // diagnostic mode is refused in the same way.
    if (UpgradeCounter().Increment() > 1 || IsInDiag()) {
        code = 8;
        // Undoes the increment made in the condition, whichever half of it refused. Without this
        // the count would never return to 0 and each later upgrade would be turned away.
        UpgradeCounter().Decrement();
        return 1;
    }
    // Only the shared mark is set, without a call to HxapiInitDiag. While the engine runs,
    // IsInDiag answers true for this id.
    SetInDiag(mId, true);
    g_AdapterInfoEx = m_AdaptEx;
    g_QarnAdapterInfoEx = mExtended;
    int answer;
    if (NicType() == HX_NIC_TYPE_KV1) {
        answer = FwUpgKv1(noReset, force, imageType, file, secondFile, code);
    } else {
        // The IsTalvenor gate leaves only the two KV2 types for this branch. A null file becomes a
        // quoted empty text, whereas the KV1 engine above receives the pointers as they came.
        const QarnStringT<char> quoted = QuoteForKv2(file ? file : "");
        const QarnStringT<char> quotedSecond = QuoteForKv2(secondFile ? secondFile : "");
        answer = FwUpgKv2(noReset, force, imageType, quoted, quotedSecond, code);
    }
    // The mark goes before the slot is released. In the other order, a new upgrade of the same
    // function could be refused because of the old mark, or have its own mark erased here.
    SetInDiag(mId, false);
    UpgradeCounter().Decrement();
    return answer;
}

void HxFunctionImp::PrintMemory(const char* prefix) {
    // The base class reports first; of the child devices only L2 is descended into.
    HxQarnObjImp::PrintMemory(prefix);
    if (mpNdis) mpNdis->PrintMemory(prefix);
}
