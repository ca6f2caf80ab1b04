/*
 * Walks the adapter model from host to adapter, port and function and hands each live object to a
 * callback, so the inventory classes share one order and one rule for skipping what cannot be
 * fetched. DevicesOf then reduces a function to the ids that associations use as keys. The rest
 * turns plain enumeration functions into collections: RegisterReadOnly, run by static initialisers
 * in the class files, stores the function in a list and gives the registry a numbered factory,
 * which later builds the collection from that list entry.
 */
#include "provider/cim/inventory/inventory_model.h"

#include <array>
#include <utility>

#include "provider/core/support/QarnDebug.h"
#include "provider/core/collection_registry.h"
#include "provider/core/data_container.h"
#include "provider/cim/inventory/storage_ends.h"

namespace inventory {

// Gives an empty reference when there is no container, so callers must test the result before
// using it.
VyxHostRef Host() {
    VyxCIMDataContainer* container = VyxCIMDataContainer::GetContainer(false);
    return container ? container->GetHost() : VyxHostRef();
}

// An adapter that cannot be fetched is skipped without ending the walk. The counted reference is
// local to one step, so a visitor must not keep the plain reference it is given.
void ForEachAdapter(HxHost& host, const AdapterVisit& visit) {
    for (unsigned a = 0; a < host.GetPhyAdaptersCount(); ++a) {
        VyxAutoRefCountObjPtr<HxPhysicalAdapter> adapter;
        if (host.GetPhyAdapter(static_cast<unsigned short>(a), adapter) == 0 && !adapter.IsNull()) visit(*adapter);
    }
}

void ForEachPort(HxHost& host, const PortVisit& visit) {
    ForEachAdapter(host, [&](HxPhysicalAdapter& adapter) {
        for (unsigned p = 0; p < adapter.GetPhyPortsCount(); ++p) {
            VyxAutoRefCountObjPtr<HxPhysicalPort> port;
            if (adapter.GetPhyPort(static_cast<unsigned short>(p), port) == 0 && !port.IsNull()) visit(adapter, *port);
        }
    });
}

void ForEachFunction(HxHost& host, bool makerOnly, const FunctionVisit& visit) {
    ForEachPort(host, [&](HxPhysicalAdapter& adapter, HxPhysicalPort& port) {
        // Tested once per port, before any function of the port is fetched.
        if (makerOnly && !adapter.IsTalvenor()) return;
        for (unsigned f = 0; f < port.GetFunctionCount(); ++f) {
            VyxAutoRefCountObjPtr<HxFunction> function;
            if (port.GetFunction(static_cast<unsigned short>(f), function) != 0 || function.IsNull()) continue;
            visit(adapter, port, *function);
        }
    });
}

// A missing container or an unknown class gives an empty list, which callers cannot tell from a
// collection without instances.
std::vector<QarnString> KeysOf(const char* className) {
    std::vector<QarnString> keys;
    VyxCIMDataContainer* container = VyxCIMDataContainer::GetContainer(false);
    VyxCIMClassInstances* collection = container ? container->GetInstanceProvider(className) : nullptr;
    if (collection) collection->GetInstanceKeys(keys);
    return keys;
}

QarnString AdapterTag(HxPhysicalAdapter& adapter) {
    return QarnString(adapter.IsMarovia() ? adapter.GetBackupMACAddress() : adapter.GetId());
}

// The three device lookups are independent: one that fails or returns null leaves its id empty and
// the others still run. VN ports are listed only when there is an FCoE device.
FunctionDevices DevicesOf(HxFunction& function) {
    FunctionDevices d;
    d.functionId = function.GetId();
    VyxAutoRefCountObjPtr<HxNdisDevice> l2;
    if (function.GetNdisDevice(l2) == 0 && !l2.IsNull()) d.l2 = l2->GetId();
    VyxAutoRefCountObjPtr<HxFCoEDevice> fcoe;
    if (function.GetFCoEDevice(fcoe) == 0 && !fcoe.IsNull()) {
        d.fcoe = fcoe->GetId();
        ListVNPorts(*fcoe, d.vnPorts);
    }
    VyxAutoRefCountObjPtr<HxISCSIDevice> iscsi;
    if (function.GetISCSIDevice(iscsi) == 0 && !iscsi.IsNull()) d.iscsi = iscsi->GetId();
    return d;
}

// className is kept as a pointer, not copied, so it must outlive the instance; a string literal
// does.
DeviceInstance::DeviceInstance(const char* className, const char* deviceId)
    : VyxCIMClassInstance(mstrDeviceID), mClassName(className), mstrDeviceID(deviceId) {
    AddKey("DeviceID", mstrDeviceID);
    AddKey("CreationClassName", QarnString(className));
    AddKey("SystemName", VyxCmpiProviderUtil::CSName());
    AddKey("SystemCreationClassName", QarnString("CIM_ComputerSystem"));
}

void DeviceInstance::PrintMemory(const char* indent) {
    QarnDebug::Print(1, "%s%s.%s(\"%s\") at address[%p - 0x%x].", indent, mClassName, "mstrDeviceID",
                     mstrDeviceID.c_str(), static_cast<void*>(&mstrDeviceID), static_cast<unsigned>(sizeof mstrDeviceID));
    VyxCIMClassInstance::PrintMemory(indent);
}

// One device id is resolved at every level, each step using the object found by the one before, so
// the order cannot change. On false, the owners found up to that point remain set in o.
bool DeviceInstance::FindOwners(Owners& o) {
    const char* id = mstrDeviceID.c_str();
    return o.host && o.host.get()->GetPhyAdapter(id, o.adapter) == 0 && !o.adapter.IsNull() &&
           o.adapter->GetPhyPort(id, o.port) == 0 && !o.port.IsNull() && o.port->GetFunction(id, o.function) == 0 &&
           !o.function.IsNull();
}

void DeviceInstance::SetNames(CMPIInstance* inst, const char** props, const FUNCTION_R_INFO& function) {
    QarnString element;
    element.Format("%s_%s", mClassName, mstrDeviceID.c_str());
    // The record's Description feeds Caption, and its Title feeds Description; the crossing is
    // easy to miss when editing.
    const std::pair<const char*, const QarnString*> names[] = {
        {"Caption", &function.Description}, {"Description", &function.Title}, {"ElementName", &element}, {"Name", &element}};
    for (auto [name, value] : names)
        if (IsPropertyInFilter(name, props)) VyxCmpiProviderUtil::SetInstanceProperty(inst, name, *value);
}

namespace {

using EnumFn = EnumerateFn;

// Factories of the registered collections, one per class name; the registry takes plain functions.
struct Registration {
    const char* className;
    EnumFn enumerate;
};
// Static initialisers in other source files call this in no fixed order. A local static exists
// from the first call, whichever file comes first.
std::vector<Registration>& Registrations() {
    static std::vector<Registration> all;
    return all;
}

// A plain function pointer cannot carry data, so the list index is part of the function itself. An
// index with no entry makes at() throw.
template <size_t N>
VyxCIMClassInstances* MakeNth() {
    const Registration& r = Registrations().at(N);
    return new ReadOnlyCollection(r.className, r.enumerate);
}

// Expands to the addresses of MakeNth<0>, MakeNth<1> and so on, up to MakeNth<127> for 128 slots.
template <size_t... I>
constexpr std::array<VyxCollectionFactory, sizeof...(I)> Factories(std::index_sequence<I...>) {
    return {&MakeNth<I>...};
}

constexpr size_t kMaxCollections = 128;  // room for every class of the class table

}  // namespace

bool RegisterReadOnly(const char* className, EnumFn enumerate) {
    static const auto factories = Factories(std::make_index_sequence<kMaxCollections>());
    auto& all = Registrations();
    // Beyond the last slot there is no factory to hand out, so the class is refused and the list
    // is left unchanged.
    if (all.size() >= kMaxCollections) return false;
    all.push_back({className, enumerate});
    // The entry just added sits at size - 1: the first class gets factory 0, which reads entry 0.
    // Entries must therefore not be removed or reordered.
    return VyxRegisterCollection(className, factories[all.size() - 1]);
}

// Passes on every row of the table, including those for classes that are not an end of this
// association; each call names the class it belongs to.
void AddBases(VyxCIMAssociation& assoc, const BaseTable& rows) {
    for (const BaseRow& row : rows)
        for (const char* base : row.bases) assoc.AddBaseClass(row.endClass, base);
}

PairAssociation::PairAssociation(const char* mofClass, const char* class1, const char* role1, const char* key1,
                                 const char* class2, const char* role2, const char* key2, const BaseTable& bases)
    : VyxCIMAssociation(class1, role1, key1, class2, role2, key2), mMofClass(mofClass) {
    AddBases(*this, bases);
}

// A const object at namespace scope is private to its file by default; the extern declaration in
// the header is what lets other files share these rows.
const BaseRow kNetworkControllerBases{"QARN_NetworkController",
                                      {"CIM_PCIDevice", "CIM_PCIController", "CIM_Controller", "CIM_LogicalDevice"}};
const BaseRow kPortControllerBases{"QARN_PortController", {"CIM_PortController", "CIM_Controller", "CIM_LogicalDevice"}};
const BaseRow kEthernetPortBases{"QARN_EthernetPort",
                                 {"CIM_EthernetPort", "CIM_NetworkPort", "CIM_LogicalPort", "CIM_LogicalDevice"}};
const BaseRow kFCPortBases{"QARN_FCPort", {"CIM_FCPort", "CIM_NetworkPort", "CIM_LogicalPort", "CIM_LogicalDevice"}};

}  // namespace inventory
