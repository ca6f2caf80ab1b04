/*
 * Builds the model of one adapter from parallel lists of function handles and records.
 * SetIdAndHandles stores the lists and runs refresh, which fetches extended records for the
 * maker's types, fills the adapter-wide information from the first function and sorts the
 * functions into port objects. The adapter owns those ports and replaces them at each full
 * refresh; the GetPhyPort lookups search the resulting list. GetASICVer and its helpers turn chip
 * numbers into display text, and the public class at the end forwards to the implementation.
 */
#include <cstring>
#include <map>

#include "src/common/chips/ChipTables.h"
#include "provider/model/adapter/HxRecordCall.h"
#include "provider/model/adapter/HxPhysicalAdapterImp.h"
#include "provider/model/adapter/HxFunction.h"
#include "provider/model/adapter/HxPhysicalPort.h"

namespace {

bool IsMakerType(unsigned t) { return t == HX_NIC_TYPE_KV1 || t == HX_NIC_TYPE_KV2_1G || t == HX_NIC_TYPE_KV2_10G; }

// External PHY types of the 10 Gbit/s family that mean a fibre (serdes) port.
constexpr uint8_t kFibrePhyTypes[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x09, 0x0A, 0x0F, 0xFC};

// KV1 and KV2_1G are decided by media type 4 alone. Other types need the extended record, and
// without it the answer is false, so GetASICVer then falls back to the ordinary suffix.
bool IsFibre(const _HX_ADAPTER_INFO_EX& record, const _HX_QARN_ADAPTER_INFO_EX* extended) {
    const unsigned type = record.info.nic_type;
    if (type == HX_NIC_TYPE_KV1 || type == HX_NIC_TYPE_KV2_1G) return record.media_type == 4;
    if (!extended) return false;
    if (record.media_type == 5 || record.media_type == 6) return true;
    // A first word of exactly 0xFF00 hands the choice to the second. The PHY type is bits 8 to 15:
    // 0x0900 gives 0x09, which is in the table, while 0x0800 gives 0x08, which is not.
    const uint32_t config = extended->ext_phy_config == 0xFF00 ? extended->ext_phy_config2 : extended->ext_phy_config;
    const uint8_t phyType = static_cast<uint8_t>(config >> 8);
    for (uint8_t t : kFibrePhyTypes)
        if (t == phyType) return true;
    return false;
}

}  // namespace

// Gives "Unknown" for a device ID without a table row, the bare name and suffix while the driver
// is not loaded, and empty text for a type outside the maker's three. Otherwise the name is
// followed by a revision such as "B2".
QarnStringT<char> GetASICVer(const _HX_ADAPTER_INFO_EX& record, const _HX_QARN_ADAPTER_INFO_EX* extended) {
    QarnStringT<char> text;
    const hxchip::ChipNameRow* row = hxchip::FindChipName(record.device_id);
    if (!row) return QarnStringT<char>("Unknown");
    if (record.info.driver_loaded == 0) {
        text.Format("%s%s", row->name, row->suffix);
        return text;
    }
    // Bits 8 to 11 choose the letter and the low byte the number: 0x0102 gives index 1 and number
    // 2, hence "B2". An index above 2 prints a space instead of a letter.
    const unsigned revisionIndex = (record.chip_rev_id >> 8) & 0xF;
    char letter = revisionIndex <= 2 ? static_cast<char>('A' + revisionIndex) : ' ';
    unsigned number = record.chip_rev_id & 0xFF;
    const uint32_t id = record.device_id;
    // For these four devices 0x9001 decodes to A1 by the general rule too; PCI revision 0xA2 is
    // what turns it into A2.
    if ((id == 0x2668 || id == 0x2669 || id == 0x2678 || id == 0x2679) && (record.chip_rev_id & 0xFFFF) == 0x9001) {
        letter = 'A';
        if (record.revision == 1) number = 1;
        else if (record.revision == 0xA2) number = 2;
    }
    const unsigned type = record.info.nic_type;
    if (type != HX_NIC_TYPE_KV1 && type != HX_NIC_TYPE_KV2_1G && type != HX_NIC_TYPE_KV2_10G) return text;
    // A fibre port shows "S" in place of the row's own suffix.
    if (IsFibre(record, extended))
        text.Format("%sS %c%d", row->name, letter, static_cast<int>(number));
    else
        text.Format("%s%s %c%d", row->name, row->suffix, letter, static_cast<int>(number));
    return text;
}

// ---- implementation -------------------------------------------------------------------------

HxPhysicalAdapterImp::HxPhysicalAdapterImp(HxPhysicalAdapter* api) : HxQarnObjImp(api) {
    // The firmware records start as zeros, so no field is read uninitialised before they are
    // loaded.
    std::memset(&mFw, 0, sizeof mFw);
    std::memset(&mFwQ472, 0, sizeof mFwQ472);
    std::memset(&mFwQ293, 0, sizeof mFwQ293);
}

HxPhysicalAdapterImp::~HxPhysicalAdapterImp() { DeletePorts(); }

// The list holds owning raw pointers. Clearing it after the deletes keeps a later refresh or the
// destructor from deleting the same ports twice.
void HxPhysicalAdapterImp::DeletePorts() {
    for (auto* p : mPhysicalPorts) delete p;
    mPhysicalPorts.clear();
}

// Answers from mNicType, which refresh overwrites for each record: inside its loop this means the
// current function, afterwards the last one.
bool HxPhysicalAdapterImp::IsTalvenor() const { return IsMakerType(mNicType); }

// Entry i of handles must belong to entry i of records. Both are copied, and the all-ones mask
// makes refresh rebuild everything.
int HxPhysicalAdapterImp::SetIdAndHandles(const char* id, const std::vector<unsigned int>& handles,
                                          const std::vector<_HX_ADAPTER_INFO_EX>& records) {
    mId = id;
    mHandles = handles;
    mRecords = records;
    return refresh(0xFFFFFFFF);
}

// Maps a PCI function to its port by a remainder. For KV2_10G, except chips 0x264E to 0x2650, the
// divisor is uMaxPhyPorts: with 2 ports, function 5 lands on port 1. Otherwise it is the number of
// handles, so functions 0 to 3 of four handles each get a port of their own.
unsigned HxPhysicalAdapterImp::GetKV2PortNum(unsigned functionNo, const _HX_QARN_ADAPTER_INFO_EX& extended) const {
    if (!mRecords.empty()) {
        const unsigned chip = mRecords[0].chip_rev_id >> 12;
        if (mRecords[0].info.nic_type == HX_NIC_TYPE_KV2_10G && !(chip >= 0x264E && chip <= 0x2650) &&
            extended.uMaxPhyPorts != 0)
            return functionNo % extended.uMaxPhyPorts;
    }
    // The 2 for an empty list keeps the remainder below from dividing by zero.
    const unsigned n = mHandles.empty() ? 2 : static_cast<unsigned>(mHandles.size());
    return functionNo % n;
}

// ext may be null; the bus mode, speed, clock and width are then 0.
void HxPhysicalAdapterImp::InitPhyAdapterInfo(const _HX_ADAPTER_INFO_EX& r, const _HX_QARN_ADAPTER_INFO_EX* ext) {
    mInfo.Description = RecordText(r.info.description, sizeof r.info.description);
    mInfo.Title = RecordText(r.info.title, sizeof r.info.title);
    mInfo.Manufacturer = RecordText(r.manufacturer, sizeof r.manufacturer);
    mInfo.BusType = r.bus_type;
    mInfo.BusMode = ext ? ext->info.mode : 0;
    mInfo.NicType = r.info.nic_type;
    mInfo.SlotNumber = r.ui_number;
    // The chip text is worked out only for the maker's types, and not when bit 0 of flags is set.
    if (!IsMakerType(r.info.nic_type) || (r.flags & 1))
        mInfo.AsicVersion = "N/A";
    else if (r.device_id == 0x5401)
        mInfo.AsicVersion.Format("KSX%d.4X", static_cast<int>(r.device_id));
    else
        mInfo.AsicVersion = GetASICVer(r, ext);
    mInfo.VendorId = r.vendor_id;
    mInfo.DeviceId = r.device_id;
    mInfo.SubsystemVendorId = r.subsystem_vendor_id;
    mInfo.SubsystemId = r.subsystem_id;
    // Translates 25 to 1 and 50 to 2; a different value, like a missing record, gives 0.
    mInfo.PCIESpeed = !ext ? 0 : ext->pcie_speed == 25 ? 1 : ext->pcie_speed == 50 ? 2 : 0;
    mInfo.BusSpeed = ext ? ext->info.clock : 0;
    mInfo.BusWidth = ext ? ext->info.bus_size : 0;
    mInfo.Valid = 1;
}

// Works only when bit 0 of the mask is set, so a mask of 2 returns 0 and keeps the ports. It
// regroups the stored records and does not read them again; only the extended records come fresh
// from the library.
int HxPhysicalAdapterImp::refresh(unsigned int mask) {
    if (mask != 0xFFFFFFFF && !(mask & 1)) return 0;
    DeletePorts();
    struct Group {
        std::vector<unsigned int> handles;
        std::vector<_HX_ADAPTER_INFO_EX> records;
        std::vector<_HX_QARN_ADAPTER_INFO_EX> extended;
    };
    // Keyed by port number. The map is walked in ascending order, which fixes the order of the
    // grouped ports in mPhysicalPorts.
    std::map<unsigned, Group> groups;
    _HX_QARN_ADAPTER_INFO_EX lastGood;
    std::memset(&lastGood, 0, sizeof lastGood);

    for (size_t i = 0; i < mHandles.size() && i < mRecords.size(); ++i) {
        const _HX_ADAPTER_INFO_EX& record = mRecords[i];
        mNicType = record.info.nic_type;
        _HX_QARN_ADAPTER_INFO_EX extended;
        std::memset(&extended, 0, sizeof extended);
        if (IsTalvenor()) {
            extended.version = HX_QARN_ADAPTER_INFO_EX_VERSION;
            const unsigned rc = HxapiGetQARNNicInfoEx(mHandles[i], &extended);
            if (rc == 0) {
                lastGood = extended;
            } else {
                QarnDebug::Print(4, "HxapiGetQARNNicInfoEx() call in HxPhysicalAdapterImp::refresh()failed return code = %lu\r\n",
                                 static_cast<unsigned long>(rc));
                // Marks this function's own record as unusable, so the key below is worked out
                // from lastGood instead.
                extended.version = 0;
                // Another function of the adapter stands in for the adapter-wide facts.
                for (size_t j = i + 1; j < mHandles.size(); ++j) {
                    lastGood.version = HX_QARN_ADAPTER_INFO_EX_VERSION;
                    if (HxapiGetQARNNicInfoEx(mHandles[j], &lastGood) == 0) break;
                    std::memset(&lastGood, 0, sizeof lastGood);
                }
            }
        }
        if (i == 0) InitPhyAdapterInfo(mRecords[0], lastGood.version ? &lastGood : nullptr);
        unsigned key;
        if (mNicType == HX_NIC_TYPE_KV2_1G || mNicType == HX_NIC_TYPE_KV2_10G) {
            // With uMaxPhyPorts of 2, functions 0 and 2 share key 0 and functions 1 and 3 share
            // key 1. A zeroed lastGood has uMaxPhyPorts 0, which makes GetKV2PortNum divide by the
            // number of handles.
            key = GetKV2PortNum(record.function_no, extended.version ? extended : lastGood);
        } else if (record.bus_no == 0xFFFFFFFF || record.device_no == 0xFFFFFFFF) {
            auto* port = new HxPhysicalPort();
            port->SetParent(mpApiObj);
            // Without a bus or device number the port takes the adapter's own id, with no "#"
            // part, and skips the grouping below.
            port->SetIdAndHandles(mId, {mHandles[0]}, 0, {mRecords[0]}, {});
            mPhysicalPorts.push_back(port);
            continue;
        } else {
            // For the remaining types each function becomes a port of its own, numbered by its
            // place in the list.
            key = static_cast<unsigned>(i);
        }
        Group& g = groups[key];
        g.handles.push_back(mHandles[i]);
        g.records.push_back(record);
        g.extended.push_back(extended);
    }
    for (auto& [key, g] : groups) {
        auto* port = new HxPhysicalPort();
        port->SetParent(mpApiObj);
        QarnStringT<char> id;
        // Adapter id "X" with key 1 becomes "X#1", which is the id GetPhyPort compares.
        id.Format("%s#%u", mId.c_str(), key);
        port->SetIdAndHandles(id, g.handles, key, g.records, g.extended);
        mPhysicalPorts.push_back(port);
    }
    return 0;
}

// Accepts the id of a port or of a function inside one, and hands out the port in both cases. A
// null or unknown id returns 1 and leaves the holder as it was.
int HxPhysicalAdapterImp::GetPhyPort(const char* id, VyxAutoRefCountObjPtr<HxPhysicalPort>& holder) {
    if (!id) return 1;
    for (auto* p : mPhysicalPorts) {
        if (std::strcmp(p->GetId(), id) == 0) {
            holder = p;
            return 0;
        }
        VyxAutoRefCountObjPtr<HxFunction> function;
        if (p->GetFunction(id, function) == 0) {
            holder = p;
            return 0;
        }
    }
    return 1;
}

// The index is a place in mPhysicalPorts, not a port number; the two differ when the keys have
// gaps.
int HxPhysicalAdapterImp::GetPhyPort(unsigned short index, VyxAutoRefCountObjPtr<HxPhysicalPort>& holder) {
    if (index >= mPhysicalPorts.size()) return 1;
    holder = mPhysicalPorts[index];
    return 0;
}

void HxPhysicalAdapterImp::PrintMemory(const char* prefix) {
    HxQarnObjImp::PrintMemory(prefix);
    for (size_t i = 0; i < mPhysicalPorts.size(); ++i) {
        QarnDebug::Print("%s.%s[%d]", prefix ? prefix : "HxPhysicalAdapterImp", "mPhysicalPorts", static_cast<int>(i));
        mPhysicalPorts[i]->PrintMemory(prefix);
    }
}

// ---- facade ---------------------------------------------------------------------------------

#define ADAPTER_FWD(missing, call) HX_FORWARD(HxPhysicalAdapterImp, HxPhysicalAdapter, missing, call)

// The implementation is given this object, and refresh sets mpApiObj as the parent of the ports it
// creates.
HxPhysicalAdapter::HxPhysicalAdapter() : HxQarnObj(new HxPhysicalAdapterImp(this)) {}
// The pointer leads into mId, which SetIdAndHandles replaces.
const char* HxPhysicalAdapter::GetId() { ADAPTER_FWD("", mId.c_str()); }
int HxPhysicalAdapter::SetIdAndHandles(const char* id, const std::vector<unsigned int>& handles,
                                       const std::vector<_HX_ADAPTER_INFO_EX>& records) {
    ADAPTER_FWD(6, SetIdAndHandles(id, handles, records));
}
int HxPhysicalAdapter::GetPhyPort(const char* id, VyxAutoRefCountObjPtr<HxPhysicalPort>& h) {
    ADAPTER_FWD(6, GetPhyPort(id, h));
}
int HxPhysicalAdapter::GetPhyPort(unsigned short index, VyxAutoRefCountObjPtr<HxPhysicalPort>& h) {
    ADAPTER_FWD(6, GetPhyPort(index, h));
}
unsigned HxPhysicalAdapter::GetPhyPortsCount() { ADAPTER_FWD(0u, GetPhyPortsCount()); }
int HxPhysicalAdapter::GetVPDValue(const char* keyword, QarnStringT<char>& value) {
    ADAPTER_FWD(6, GetVPDValue(keyword, value));
}
int HxPhysicalAdapter::GetFwVersion(std::map<eFirmwareType, QarnStringT<char>>& versions) {
    ADAPTER_FWD(6, GetFwVersion(versions));
}
int HxPhysicalAdapter::ReadFirmwareAgain() { ADAPTER_FWD(6, ReadFirmwareAgain()); }
// The result 0 does not show that the record was filled; Valid in the copy does, as
// InitPhyAdapterInfo sets it last.
int HxPhysicalAdapter::GetPhyAdapterInfo(PHYSICAL_ADAPTER_R_INFO& info) { ADAPTER_FWD(6, GetPhyAdapterInfo(info)); }
unsigned HxPhysicalAdapter::NicType() { ADAPTER_FWD(3u, NicType()); }
bool HxPhysicalAdapter::IsTalvenor() { ADAPTER_FWD(false, IsTalvenor()); }
bool HxPhysicalAdapter::IsMarovia() { ADAPTER_FWD(false, IsMarovia()); }
const char* HxPhysicalAdapter::GetBackupMACAddress() { ADAPTER_FWD("", GetBackupMACAddress()); }
