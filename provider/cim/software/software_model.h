#pragma once
// What the software classes share: the software identity with its element list (read by the
// installation and driver-parameter services and by the associations), the firmware-kind tables,
// the read-only collection they all use and the lookups from an element id to its model objects.
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "provider/cim/boot/boot_model.h"
#include "provider/core/data_container.h"
#include "provider/cim/inventory/inventory_model.h"

namespace software {

using Util = VyxCmpiProviderUtil;
using boot::Chain;
using boot::Filler;

constexpr const char* kIdentityClass = "CIM_SoftwareIdentity";
constexpr const char* kNetworkControllerClass = "QARN_NetworkController";
constexpr const char* kPortControllerClass = "QARN_PortController";
constexpr const char* kSettingsClass = "QARN_DriverParameterSettings";
constexpr const char* kProviderIdentity = "Talvenor CMPI Provider";

// "QARN_DriverParameterSettings_%s" and "Network Controller Driver %s %s" of an L2 device.
QarnString SettingsKey(const char* deviceId);
QarnString DriverIdentityKey(const char* driverName, const char* deviceId);

// Identity name of an ordinary adapter's firmware kind; null for kinds without one.
const char* FirmwareName(int type);
// The short name and Classifications code of a kind on the OEM's adapters (code 0: no identity).
const char* GetMaroviaFwName(int type);
std::uint16_t GetMaroviaFwClassification(int type, const QarnString& version);
// The chip number of an ASIC version text ("KSX" and a decimal number); false leaves out unchanged.
bool ParseChipNumber(const QarnString& text, QarnString& out);

}  // namespace software

class VyxCIMSoftwareIdentity : public VyxCIMClassInstance {
public:
    VyxCIMSoftwareIdentity(const char* id, const char* description, const std::vector<std::uint16_t>& classifications,
                           std::uint16_t major, std::uint16_t minor, std::uint16_t revision, std::uint16_t build);
    VyxCIMSoftwareIdentity(const char* id, const char* description, const std::vector<std::uint16_t>& classifications,
                           const char* version);
    const char* GetMofClassName() override { return software::kIdentityClass; }
    bool FillInstanceProperties(const char* nameSpace, const char** props, CMPIInstance*& inst) override;
    void PrintMemory(const char* indent) override;

    void GetElements(std::vector<QarnString>& ids, std::vector<QarnString>& classes) const;
    // Appends the pair unless the id is already listed (whatever its class).
    void AddElement(const char* id, const char* className);

    QarnString mstrInstanceID;
    QarnString mstrDescription;
    QarnString mstrVersionString;
    QarnString mstrSoftwareID;
    std::uint16_t muMajorVersion = 0;
    std::uint16_t muMinorVersion = 0;
    std::uint16_t muRevNumber = 0;
    std::uint16_t muBuildNumber = 0;
    std::vector<std::uint16_t> mvClassifications;
    std::vector<QarnString> mvElements;
    std::vector<QarnString> mvElementClasses;
};

namespace software {

// Collection of a software class, rebuilt by every enumeration; a stamped one also every 90 s.
// Modify and delete answer 7; create keeps the core's answer.
using EnumerateFn = bool (*)(std::vector<VyxCIMClassInstance*>&);
class SoftwareCollection : public VyxCIMProviderOwnedInstances {
public:
    SoftwareCollection(const char* className, EnumerateFn enumerate, bool stamped)
        : mClass(className), mEnumerate(enumerate), mStamped(stamped) {}
    const char* GetMofClassName() override { return mClass; }
    bool EnumNonSerializableInstances(std::vector<VyxCIMClassInstance*>& out) override {
        const bool ok = mEnumerate(out);
        if (ok && mStamped) mTimeOfLastRefresh = Util::GetTimeStamp();
        return ok;
    }

private:
    const char* mClass;
    EnumerateFn mEnumerate;
    bool mStamped;
};

// The instance of a key in the CIM_SoftwareIdentity collection (enumerated first when due), with a
// reference for the caller (wrap it in an InstanceRef); null when there is none.
VyxCIMClassInstance* GetIdentity(const char* instanceId);

// The adapter, port and function that hold a function id (or the id of a device below it).
using boot::FindFunction;

// Every L2 device of the maker's adapters whose driver is loaded, with its information record:
// the devices that have driver-parameter settings.
void ForEachLoadedL2(const std::function<void(HxNdisDevice&, const NDIS_R_INFO&)>& visit);

// A two-ended association of the software classes with its base-class table.
using Pair = inventory::PairAssociation;

// The host's management controller for one enumeration: kind and DASH accounts, read under its
// device lock. None: no controller; false from Read: it cannot be had.
struct Controller {
    bool present = false;
    bool dash = false;
    std::vector<std::uint32_t> accounts;  // ordinals in ascending order (DASH only)
};
bool ReadController(Controller& out, bool withAccounts);

}  // namespace software

// Registers the collection class `Collection` of a software class.
#define SOFTWARE_COLLECTION(cimClass, Collection, enumerate, stamped)                              \
    namespace {                                                                                     \
    class Collection : public software::SoftwareCollection {                                        \
    public:                                                                                         \
        Collection() : SoftwareCollection(#cimClass, enumerate, stamped) {}                         \
    };                                                                                              \
    }                                                                                               \
    VYX_REGISTER_COLLECTION(cimClass, Collection)
