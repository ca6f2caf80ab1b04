#pragma once
// What the boot configuration classes share: the one walk that decides which boot
// configurations exist, the lookups from a configuration's id to the model objects behind it,
// the device facts they show (names, MAC), the secondary-device search, and the read-modify-write
// of a boot record under the port's lock.
#include <cstdint>
#include <functional>
#include <optional>

#include "provider/model/parsers/boot_blocks.h"
#include "provider/model/parsers/boot_unfit.h"
#include "provider/cim/inventory/inventory_model.h"

namespace boot {

using Util = VyxCmpiProviderUtil;

constexpr const char* kConfigClass = "CIM_BootConfigSetting";
constexpr const char* kAgentSourceClass = "QARN_XRBBootSourceSetting";
constexpr const char* kFCoESourceClass = "QARN_FCoEBootSourceSetting";
constexpr const char* kISCSISourceClass = "QARN_iSCSIBootSourceSetting";
constexpr const char* kFCoEDataClass = "QARN_FCoEBootSettingData";
constexpr const char* kISCSIDataClass = "QARN_iSCSIBootSettingData";

// The two kinds of device boot configuration: where its keys and records differ.
enum class Kind { FCoE, ISCSI };
struct KindInfo {
    const char* sourceClass;
    const char* dataClass;
    const char* sourceKeyFormat;  // "%s_%u" of device id and target index
    const char* dataKeyFormat;
    unsigned targets;
};
const KindInfo& InfoOf(Kind kind);

QarnString ConfigKey(const char* id);                          // "BootConfigSetting:%s"
QarnString AgentSourceKey(const char* portId);                 // "XRBBootSourceSetting:%s"
QarnString DataKey(Kind kind, const char* deviceId);
QarnString SourceKey(Kind kind, const char* deviceId, unsigned index);

// The boot configurations of the maker's adapters, in adapter, port and function order: a port
// whose boot-agent settings read, then per function an FCoE and an iSCSI device whose boot
// record reads.
struct BootVisit {
    std::function<void(HxPhysicalPort&)> agent;
    std::function<void(HxFCoEDevice&)> fcoe;
    std::function<void(HxISCSIDevice&)> iscsi;
};
void ForEachBootConfig(const BootVisit& visit);

// The objects behind an id (a port id, or the id of a device below a function).
struct Chain {
    VyxHostRef host = inventory::Host();
    VyxAutoRefCountObjPtr<HxPhysicalAdapter> adapter;
    VyxAutoRefCountObjPtr<HxPhysicalPort> port;
    VyxAutoRefCountObjPtr<HxFunction> function;
    VyxAutoRefCountObjPtr<HxFCoEDevice> fcoe;
    VyxAutoRefCountObjPtr<HxISCSIDevice> iscsi;
};
bool FindPort(const char* id, Chain& c);
bool FindFunction(const char* id, Chain& c);
bool FindDevice(Kind kind, const char* id, Chain& c);

// What a boot class shows of a device: the description and title of its iSCSI or FCoE identity, and
// the device's MAC address.
struct DeviceFacts {
    QarnString description;
    QarnString title;
    std::uint8_t mac[6] = {};
    bool hasMac = false;
};
bool ReadFacts(Kind kind, Chain& c, DeviceFacts& out);

// Six bytes from a MAC text, whatever separators it uses and in either letter case.
bool MacBytes(const QarnString& text, std::uint8_t (&out)[6]);
QarnString MacText(const std::uint8_t (&mac)[6]);  // "%02X:%02X:%02X:%02X:%02X:%02X"

// The id of the device of this kind on another port of the host whose MAC equals the record's
// secondary-device MAC; empty when none does (as the writers refuse any other).
QarnString SecondaryDeviceId(Kind kind, const char* ownId, const QarnString& secondaryMac);
// A modify's SecondaryDevice, the failover device of the block of the device `ownId`: absent
// keeps the stored MAC (*stored untouched), empty clears it, the id of a device of the kind on
// another port of the host becomes that device's MAC text (`given` set); anything else (a value
// that is no string, a device of this port, an id no device of the kind has) is refused, named.
std::optional<hxmodel::BootUnfit> OverlaySecondary(Kind kind, const char* ownId, const CMPIInstance* inst,
                                                   QarnString& stored, bool& given);

// Property writer that honours the request's property list.
struct Filler {
    CMPIInstance* inst;
    const char** props;
    template <class T>
    void operator()(const char* name, const T& value) const {
        if (VyxCIMClassInstance::IsPropertyInFilter(name, props)) Util::SetInstanceProperty(inst, name, value);
    }
    void Bytes(const char* name, const std::uint8_t (&value)[8]) const {
        if (VyxCIMClassInstance::IsPropertyInFilter(name, props)) Util::SetInstanceProperty(inst, name, value, 8);
    }
};

// Modify overlays: a property is taken only when present, not null and of exactly that type.
template <class T>
bool Take(const CMPIInstance* inst, const char* name, T& field) {
    T value{};
    if (!Util::GetInstanceProperty(inst, name, value)) return false;
    field = value;
    return true;
}
bool TakeFlag(const CMPIInstance* inst, const char* name, std::uint8_t& field);   // boolean into 0/1
bool TakeBytes(const CMPIInstance* inst, const char* name, std::uint8_t (&field)[8]);  // exactly 8
// A secret is taken only when given and not empty: the stored one stays otherwise.
bool TakeSecret(const CMPIInstance* inst, const char* name, QarnString& field);

// After a device boot record was written: the model reloads it at the next request.
void MarkRefreshPending();

}  // namespace boot

namespace boot {

// Collection of a boot class, rebuilt by every enumeration. DeleteInstance answers 7; a
// read-only class answers 7 to ModifyInstance too, a setting class leaves it to the base
// (administrator check, instance by key, the instance's own modify).
using EnumerateFn = bool (*)(std::vector<VyxCIMClassInstance*>&);
class BootCollection : public VyxCIMClassInstances {
public:
    BootCollection(const char* className, EnumerateFn enumerate, bool writable)
        : mClass(className), mEnumerate(enumerate), mWritable(writable) {}
    const char* GetMofClassName() override { return mClass; }
    bool EnumNonSerializableInstances(std::vector<VyxCIMClassInstance*>& out) override { return mEnumerate(out); }
    CMPIStatus ModifyInstance(const CMPIContext* ctx, const CMPIResult* result, const CMPIObjectPath* path,
                              const CMPIInstance* inst, const char** properties) override {
        if (!mWritable) return {CMPI_RC_ERR_NOT_SUPPORTED, nullptr};
        return VyxCIMClassInstances::ModifyInstance(ctx, result, path, inst, properties);
    }
    CMPIStatus DeleteInstance(const CMPIContext*, const CMPIResult*, const CMPIObjectPath*) override {
        return {CMPI_RC_ERR_NOT_SUPPORTED, nullptr};
    }
    using VyxCIMClassInstances::DeleteInstance;

private:
    const char* mClass;
    EnumerateFn mEnumerate;
    bool mWritable;
};

}  // namespace boot

// Registers the collection class `Collection` of a boot class.
#define BOOT_COLLECTION(cimClass, Collection, enumerate, writable)                                \
    namespace {                                                                                   \
    class Collection : public boot::BootCollection {                                              \
    public:                                                                                       \
        Collection() : BootCollection(#cimClass, enumerate, writable) {}                          \
    };                                                                                            \
    }                                                                                             \
    VYX_REGISTER_COLLECTION(cimClass, Collection)

namespace boot {

// Read-modify-write of a device's boot record: the port's lock taken in one attempt, the record
// read again from the adapter under it (never the model's copy, which a write through another
// path leaves stale), the overlay laid over, the record written and the model's reload marked. CMPI 2 when
// the device or its record cannot be had or the port is busy, the overlay's refusal as it is, 1
// when the write fails; nothing is written unless the overlay answers 0.
CMPIStatus RewriteFCoE(const char* deviceId, const std::function<CMPIrc(FCOE_BOOT_CFG_INFO&)>& overlay);
CMPIStatus RewriteISCSI(const char* deviceId, const std::function<CMPIrc(ISCSI_BOOT_CFG_INFO&)>& overlay);

// An instance over a device's boot record (its setting data or one of its targets): the key it
// is known by and what every fill starts with.
class DeviceSetting : public VyxCIMClassInstance {
public:
    DeviceSetting(const char* mofClass, const char* printName, Kind kind, const char* deviceId, const QarnString& key);
    const char* GetMofClassName() override { return mMofClass; }
    void PrintMemory(const char* indent) override;

    const Kind mKind;
    QarnString m_strDeviceID;
    QarnString m_strInstanceID;

protected:
    // Keys, ElementName and Name, then the device with its names and its record: false when any
    // of them cannot be had.
    bool FillHead(const Filler& set, CMPIInstance* inst, Chain& c, FCOE_BOOT_CFG_INFO& r);
    bool FillHead(const Filler& set, CMPIInstance* inst, Chain& c, ISCSI_BOOT_CFG_INFO& r);

private:
    bool FillNames(const Filler& set, CMPIInstance* inst, Chain& c);
    const char* mMofClass;
    const char* mPrintName;
};

// A boot target of a device (an FCoE or iSCSI boot source setting): what the boot order method
// reads of the instance it finds by key.
class TargetSetting : public DeviceSetting {
public:
    TargetSetting(Kind kind, const char* deviceId, unsigned index);
    void PrintMemory(const char* indent) override;

    unsigned m_uTargetIndex;

protected:
    // "QARN:<kind>_<device id>:Target<index>"
    void SetStructuredBootString(const Filler& set, const char* kindName) const;
};

// Debug dump of an instance's id members.
void PrintIds(const char* cls, const QarnString& deviceId, const QarnString& instanceId);

}  // namespace boot

namespace boot {

// Base classes under which the ends of the boot associations also answer.
extern const inventory::BaseTable kBootEndBases;

// The (configuration or source, part) pairs the boot associations join, in walk order: the
// configuration of each port boot agent and of each device, with each of its sources.
struct SourcePair {
    QarnString configKey;
    QarnString sourceKey;
    const char* sourceClass;
    unsigned sequence;  // place in the boot order, 1 first
};
std::vector<SourcePair> SourcePairs();

}  // namespace boot
