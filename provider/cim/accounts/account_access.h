// What the account classes ask of the host's management controller before they answer: whether
// there is one, and whether it can be had (its device lock, 100 tries, and its object) as a
// DASH controller; and the texts they share (principal numbers, passwords, account paths).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "provider/model/mgmt/HxMgmtApi.h"
#include "provider/model/adapter/VyxAutoRefCountObjPtr.h"
#include "provider/core/class_instance.h"
#include "provider/core/class_instances.h"
#include "provider/core/cmpi_util.h"
#include "provider/core/host_seam.h"
#include "provider/mgmtcfg/mgmt_text_limits.h"

class VyxAutoDataObjLock;

namespace accounts {

enum class Controller {
    None,         // the host has no management controller
    Unreachable,  // locked elsewhere beyond the tries, no controller object, or not DASH
    Dash,
};

// Takes the device lock only for the length of the question.
Controller DashController();

// The enumeration of a class that exists only beside a DASH controller: no instance without a
// controller, a failure when it cannot be had, else the one instance that `make` builds.
template <class Make>
bool EnumerateBesideDash(std::vector<VyxCIMClassInstance*>& out, Make make) {
    switch (DashController()) {
    case Controller::None: return true;
    case Controller::Unreachable: return false;
    case Controller::Dash: break;
    }
    out.push_back(make());
    return true;
}

// The enumeration of a class built on the accounts in use beside a DASH controller: `visit` gets
// each account number (1-32) in ascending order. True with no visit when the host has no
// controller; false when it cannot be had or is not DASH.
bool ForEachAccount(const std::function<void(unsigned)>& visit);

// One instance of `Instance` beside any controller that can be had, DASH or ASF: none without a
// controller, a failure when it cannot be had.
template <class Instance>
bool OneBesideController(std::vector<VyxCIMClassInstance*>& out);

// The volatile collection of a class over the host's management controller: `enumerate` builds
// its instances, stamped for the periodic rebuild; clients change them through the instances'
// ModifyInstance and never delete them (CMPI 7).
class ControllerCollection : public VyxCIMClassInstances {
public:
    using EnumerateFn = bool (*)(std::vector<VyxCIMClassInstance*>&);
    ControllerCollection(const char* className, EnumerateFn enumerate) : mClass(className), mEnumerate(enumerate) {}
    const char* GetMofClassName() override { return mClass; }
    CMPIStatus DeleteInstance(const CMPIContext*, const CMPIResult*, const CMPIObjectPath*) override {
        return {CMPI_RC_ERR_NOT_SUPPORTED, nullptr};
    }
    using VyxCIMClassInstances::DeleteInstance;
    bool EnumNonSerializableInstances(std::vector<VyxCIMClassInstance*>& out) override;

private:
    const char* mClass;
    EnumerateFn mEnumerate;
};

// The controller for the length of one operation: the device lock (100 tries) and the model's
// controller object, given back in that order when the operation ends.
class Device {
public:
    Device();
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;
    bool HasController() const { return !mDevId.IsEmpty(); }
    // Takes the lock and the controller; false when either cannot be had.
    bool Open();
    HxMgmtApi& Api() { return *mApi.get(); }

private:
    VyxHostRef mHost;
    QarnString mDevId;
    std::unique_ptr<VyxAutoDataObjLock> mLock;
    VyxAutoRefCountObjPtr<HxMgmtApi> mApi;
};

// Account and role numbers that name a principal: 1-32 (one bit of a 32-bit mask each).
inline bool IsPrincipalNumber(std::uint64_t n) { return n >= 1 && n <= 32; }

// The controller's account record of `id`, its secrets wiped when it goes.
struct AccountRecord {
    hxcfg_account_rec_t rec{};
    int index = 0;
    ~AccountRecord();
    bool Read(HxMgmtApi& api, std::uint64_t id);
};

// An account is enabled (2) or offline (6), and nothing else: the one domain of EnabledState on
// every road that writes it (ModifyInstance, CreateInstance, CreateAccount's template). CIM
// error 4 naming `property` otherwise.
inline constexpr std::uint16_t kEnabledState = 2, kOfflineState = 6;
CMPIStatus RefusedState(const char* property, std::uint16_t state);

enum class PasswordText { Valid, Invalid };
// The elements of a "UserPassword" joined in order and decoded as a CIM OctetString ("0x"
// optional, an 8-character length field, two hexadecimal digits per byte). Invalid when the
// text does not decode, decodes to no byte, or holds a zero byte (which would cut the password).
PasswordText DecodePassword(const std::vector<QarnString>& elements, QarnString& out);
// Clears a text that held a secret before it is given back.
void Wipe(QarnString& text);
// A text given for `property` that its field cannot hold: CIM error 4 naming the property and its
// bound (never the text); CMPI 0 when it fits, or when it is the text `held` that the controller
// keeps (a value stored beyond the domain never blocks a change that leaves it alone).
CMPIStatus RefusedText(const char* property, const mgmtlimits::MgmtText& limit, const QarnString& text,
                       const QarnString& held = QarnString());
// Bytes given for `property` beyond what its record holds: CIM error 4 naming the property and its
// bound (never the bytes); CMPI 0 when they fit.
CMPIStatus RefusedBytes(const char* property, const mgmtlimits::MgmtBytes& limit, std::size_t length);

// "User:%d": the key text of an account.
QarnString AccountName(std::uint64_t id);
// The four keys of an account's path: its name and the keys of its computer system.
std::map<QarnString, QarnString> AccountKeys(std::uint64_t id);
// The container's next use enumerates the classes again (accounts came or went).
void MarkRefresh();

template <class Instance>
bool OneBesideController(std::vector<VyxCIMClassInstance*>& out) {
    Device device;
    if (!device.HasController()) return true;
    if (!device.Open()) return false;
    out.push_back(new Instance);
    return true;
}

}  // namespace accounts
