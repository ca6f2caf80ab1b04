#pragma once
// What the inventory classes share: the walk over the adapter model, the names by which the
// classes find each other's instances, the device-class instance with its four keys, and the
// read-only collection every inventory class uses.
#include <functional>
#include <vector>

#include "provider/model/adapter/HxFunction.h"
#include "provider/model/adapter/HxHost.h"
#include "provider/model/adapter/HxNdisDevice.h"
#include "provider/model/adapter/HxPhysicalAdapter.h"
#include "provider/model/adapter/HxPhysicalPort.h"
#include "provider/model/storage/HxStorage.h"
#include "provider/core/association.h"
#include "provider/core/class_instances.h"
#include "provider/core/collection_registry.h"
#include "provider/core/cmpi_util.h"
#include "provider/core/host_seam.h"

namespace inventory {

// The model's host as the container holds it, without running a pending refresh.
VyxHostRef Host();

using AdapterVisit = std::function<void(HxPhysicalAdapter&)>;
using PortVisit = std::function<void(HxPhysicalAdapter&, HxPhysicalPort&)>;
using FunctionVisit = std::function<void(HxPhysicalAdapter&, HxPhysicalPort&, HxFunction&)>;
// Every adapter in host order (the adapter count read again before each index).
void ForEachAdapter(HxHost& host, const AdapterVisit& visit);
// Every port of every adapter, in host order (the adapter count read again before each index).
void ForEachPort(HxHost& host, const PortVisit& visit);
// Every PCI function below those ports; makerOnly skips adapters of other makers.
void ForEachFunction(HxHost& host, bool makerOnly, const FunctionVisit& visit);

// Key strings of another class's collection, in its order (enumerating it first when due).
std::vector<QarnString> KeysOf(const char* className);

// An adapter's name in CIM: the backup MAC for the OEM's adapters, else the adapter id.
QarnString AdapterTag(HxPhysicalAdapter& adapter);

// "Name" of an adapter: by VPD serial number, else by the permanent MAC of its first function
// ("MAC %s" for the OEM's adapters, "MAC%s" for others), else by nothing (OEM) or its element name.
QarnString AdapterName(bool oem, const QarnString* serial, const QarnString* mac, const QarnString& element);

// One VN port of an FCoE device as the associations name it.
struct VNPortEnd {
    QarnString id;            // "Port %02X:...": the FC port's key
    QarnString physicalId;    // for a virtual port, the id of the port it was created on
};

// The devices a PCI function carries, by the ids their classes key them with; empty: none.
struct FunctionDevices {
    QarnString functionId;
    QarnString l2;
    QarnString fcoe;
    QarnString iscsi;
    std::vector<VNPortEnd> vnPorts;  // of the FCoE device, in index order
};
FunctionDevices DevicesOf(HxFunction& function);

// A device class instance: key string = DeviceID, plus CreationClassName, SystemName and
// SystemCreationClassName.
class DeviceInstance : public VyxCIMClassInstance {
public:
    DeviceInstance(const char* className, const char* deviceId);
    const char* GetMofClassName() override { return mClassName; }
    void PrintMemory(const char* indent) override;

protected:
    // The adapter, port and function that own the device, looked up by its id.
    struct Owners {
        VyxHostRef host = Host();
        VyxAutoRefCountObjPtr<HxPhysicalAdapter> adapter;
        VyxAutoRefCountObjPtr<HxPhysicalPort> port;
        VyxAutoRefCountObjPtr<HxFunction> function;
    };
    bool FindOwners(Owners& out);
    // Caption and Description from the function record, ElementName and Name "<class>_<id>".
    void SetNames(CMPIInstance* inst, const char** props, const FUNCTION_R_INFO& function);

    const char* mClassName;
    QarnString mstrDeviceID;
};

// The collection of a read-only inventory class: modify and delete answer 7, create keeps the
// core's answer (2 for a non-administrator, else 1).
using EnumerateFn = bool (*)(std::vector<VyxCIMClassInstance*>&);
class ReadOnlyCollection : public VyxCIMProviderOwnedInstances {
public:
    ReadOnlyCollection(const char* className, EnumerateFn enumerate) : mClass(className), mEnumerate(enumerate) {}
    const char* GetMofClassName() override { return mClass; }
    bool EnumNonSerializableInstances(std::vector<VyxCIMClassInstance*>& out) override { return mEnumerate(out); }

private:
    const char* mClass;
    EnumerateFn mEnumerate;
};

// Registers a read-only collection whose enumeration is a plain function.
bool RegisterReadOnly(const char* className, EnumerateFn enumerate);
#define INVENTORY_COLLECTION(cimClass, enumerate) \
    static const bool inventoryRegistered_##cimClass = inventory::RegisterReadOnly(#cimClass, enumerate)

// Base classes an association end answers to, by the end's class.
struct BaseRow {
    const char* endClass;
    std::vector<const char*> bases;
};
using BaseTable = std::vector<BaseRow>;
void AddBases(VyxCIMAssociation& assoc, const BaseTable& rows);

// A two-ended association of the inventory: the ends and the base-class table given.
class PairAssociation : public VyxCIMAssociation {
public:
    PairAssociation(const char* mofClass, const char* class1, const char* role1, const char* key1,
                    const char* class2, const char* role2, const char* key2, const BaseTable& bases);
    const char* GetMofClassName() override { return mMofClass; }

private:
    const char* mMofClass;
};

// Base classes of the device ends shared by several associations.
extern const BaseRow kNetworkControllerBases;
extern const BaseRow kPortControllerBases;
extern const BaseRow kEthernetPortBases;
extern const BaseRow kFCPortBases;

}  // namespace inventory
