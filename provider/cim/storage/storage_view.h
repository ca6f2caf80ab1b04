#pragma once
// What the iSCSI and SCSI storage classes share: the walk down to the iSCSI devices of the maker's
// adapters, the lookup of a device (and its owners) by an id, the host's target list, and the
// instance shape of the views (key members, a keys table and the read-only collection).
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <utility>

#include "provider/model/storage/HxFCoE.h"
#include "provider/cim/inventory/inventory_model.h"

namespace storage {

// The objects behind a device id, each found through the id itself (lookups are transitive).
struct DeviceOwners {
    VyxHostRef host = inventory::Host();
    VyxAutoRefCountObjPtr<HxPhysicalAdapter> adapter;
    VyxAutoRefCountObjPtr<HxPhysicalPort> port;
    VyxAutoRefCountObjPtr<HxFunction> function;
    VyxAutoRefCountObjPtr<HxISCSIDevice> iscsi;
    VyxAutoRefCountObjPtr<HxFCoEDevice> fcoe;
};
// Adapter, port and function of the id; false when one of them is missing.
bool FindFunction(const char* id, DeviceOwners& out);
// The same, then the function's iSCSI device.
bool FindISCSIDevice(const char* id, DeviceOwners& out);

using DeviceVisit = std::function<void(HxFunction&, HxISCSIDevice&)>;
// Every iSCSI device of every function of the maker's adapters, in adapter, port, function order.
void ForEachISCSIDevice(const DeviceVisit& visit);
// Every FCoE device of those functions, in the same order.
void ForEachFCoEDevice(const std::function<void(HxFCoEDevice&)>& visit);

// Owners, FCoE device and VN port behind a VN port id or the id of an FC target or FCoE LUN the
// port sees; false when one of them is gone.
bool FindVNPort(const char* id, DeviceOwners& o, VyxAutoRefCountObjPtr<HxVNPort>& port);
// Every VN port of every FCoE device, in device order, then index order (the count read again).
void ForEachVNPort(const std::function<void(HxFunction&, HxVNPort&)>& visit);
// The VN port's FC targets by index, each released before the count (which rebuilds the list)
// is read again.
void ForEachFCoETarget(HxVNPort& port, const std::function<void(HxFCoETarget&)>& visit);
// "%02X:%02X:%02X" of bits 23-16, 15-8 and 7-0 of a 24-bit FC value (port id, FC-MAP).
QarnString FcidText(std::uint32_t id);
// "%02X:%02X:..." of the bytes in record order.
QarnString WwnText(const std::uint8_t* bytes, unsigned count = 8);

// The device's sessions by index, the list re-read before every count and fetch.
void ForEachSession(HxISCSIDevice& device, const std::function<void(HxISCSISession&)>& visit);
// Every device's sessions rebuilt, so that the targets know their sessions (a target learns them
// only from a device's rebuild) before a LUN view reads them.
void BuildDeviceSessions();
// The host's targets as the list holds them at one moment, the list built first when due.
void ForEachTarget(HxHost& host, const std::function<void(HxISCSITarget&)>& visit);

// The session of the device with this id (sessions re-read first); false when gone.
bool FindSession(HxISCSIDevice& device, const char* id, VyxAutoRefCountObjPtr<HxISCSISession>& out);

// "%02X" of bytes[from], bytes[from-1], ..., bytes[0] of a little-endian number.
QarnString HexDigits(std::uint64_t value, unsigned bytes);
// The address text of a portal or session end: IPv4 when the word is non-zero, else IPv6.
bool AddressText(std::uint32_t ipv4, const std::uint8_t ipv6[16], QarnString& out);

// Status properties that many views set together, in one row.
struct StatusRow {
    std::uint16_t operational;
    std::uint16_t health;
    std::uint16_t enabled;
    std::uint16_t communication;
    std::uint16_t operating;
    std::uint16_t primary;
};

// A view instance: one key member filed as the key string, the keys table filled by the
// constructor, and a filter-aware property setter.
class ViewInstance : public VyxCIMClassInstance {
public:
    ViewInstance(const char* className, const char* key);
    const char* GetMofClassName() override { return mClassName; }
    void PrintMemory(const char* indent) override;

protected:
    // Name, CreationClassName, SystemName and SystemCreationClassName with the key as Name.
    void AddSystemKeys(const char* keyName);
    template <class T>
    void Set(CMPIInstance* inst, const char** props, const char* name, const T& value) {
        if (IsPropertyInFilter(name, props)) VyxCmpiProviderUtil::SetInstanceProperty(inst, name, value);
    }
    // The same text under each name.
    void SetTexts(CMPIInstance* inst, const char** props, std::initializer_list<const char*> names,
                  const QarnString& value);
    void SetStatus(CMPIInstance* inst, const char** props, const StatusRow& row, bool communication = true);
    // The debug dump line of a text member.
    void PrintText(const char* indent, const char* member, const QarnString& value);

    const char* mClassName;
    QarnString mstrKey;
};

}  // namespace storage
