// CIM_OpaqueManagementDataService: creates opaque data on a DASH controller, reads and writes its
// bytes, hands it to another owner and sets the identities' rights on it. Every method answers
// 0 or 2; nothing is written when it answers 2 before its transfer.
#include <strings.h>

#include <cstring>
#include <limits>

#include "provider/core/support/QarnDebug.h"
#include "provider/core/collection_registry.h"
#include "provider/core/data_container.h"
#include "provider/cim/diagnostics/diag_common.h"
#include "provider/cim/oob/oob_setting.h"
#include "provider/cim/oob/opaque_data.h"

namespace opaque_management_data_service {
namespace {

using Util = VyxCmpiProviderUtil;
// Carries out the service's methods on opaque-data blocks. InvokeMethod checks the caller's
// rights, finds the method in a table and hands it a device that is not yet open. Each method
// first checks its parameters and turns references into an ordinal or a principal, and only then
// opens the device. Those given a block read its record afresh, so what they check and change is
// the controller's current state. Results travel back as 0, 2 or the internal kLockNotHad, which
// InvokeMethod turns into a CIM error.
constexpr std::uint32_t kDone = 0, kRefused = 2;
constexpr std::uint64_t kReadBytes = 128;
constexpr std::uint16_t kReadActivity = 5, kWriteActivity = 6;

// Whether the data container holds an instance of `cls` whose one key is `value`.
bool Listed(const char* cls, const QarnString& value) {
    VyxCIMDataContainer* container = VyxCIMDataContainer::GetContainer(false);
    // A missing container or an unknown class gives a null collection, which counts as not listed.
    VyxCIMClassInstances* collection = container ? container->GetInstanceProvider(cls) : nullptr;
    if (!collection || value.IsEmpty()) return false;
    VyxCIMClassInstance* found = collection->GetInstance(value.c_str());
    // GetInstance hands back a reference that has to be released here. After that the pointer is
    // only compared with null, never followed.
    if (found) found->Release();
    return found != nullptr;
}

// The ordinal of an opaque-data reference that names a listed record.
bool DataReference(const CMPIObjectPath* ref, std::uint16_t& ordinal) {
    QarnString cls, id;
    if (!Util::GetRefClassName(ref, cls) || strcasecmp(cls.c_str(), "CIM_OpaqueManagementData") != 0) return false;
    // The key has to match a listed instance before it is parsed, so a well-formed DeviceID for a
    // record that is not listed is refused.
    if (!Util::GetRefKey(ref, "DeviceID", id) || !Listed("CIM_OpaqueManagementData", id)) return false;
    return omd::ParseDeviceId(id.c_str(), ordinal);
}

// The principal of a "CIM_Identity" or "QARN_ADIdentity" reference; `listed` asks that the
// identity be one the container holds.
bool IdentityReference(const CMPIObjectPath* ref, bool listed, omd::Principal& who) {
    QarnString cls, id;
    if (!Util::GetRefClassName(ref, cls)) return false;
    // Class names are compared without regard to case. The result is kept because the last line
    // checks it against the parsed identity.
    const bool account = strcasecmp(cls.c_str(), "CIM_Identity") == 0;
    if (!account && strcasecmp(cls.c_str(), "QARN_ADIdentity") != 0) return false;
    if (!Util::GetRefKey(ref, "InstanceID", id) || id.IsEmpty()) return false;
    if (listed && !Listed(cls.c_str(), id)) return false;
    // The class of the reference and the kind of its InstanceID must agree: a CIM_Identity that
    // parses to a directory principal is refused, and so is a QARN_ADIdentity that parses to an
    // account or role.
    return omd::ParsePrincipal(id.c_str(), who) && who.directory == !account;
}

class VyxCIMOpaqueMgmtDataService : public VyxCIMClassInstance {
public:
    VyxCIMOpaqueMgmtDataService() : VyxCIMClassInstance(msName), msName("OpaqueManagementDataService") {
        AddKey("Name", msName);
        AddKey("CreationClassName", "CIM_OpaqueManagementDataService");
        AddKey("SystemName", Util::CSName());
        AddKey("SystemCreationClassName", "CIM_ComputerSystem");
    }
    static constexpr const char* kClass = "CIM_OpaqueManagementDataService";
    const char* GetMofClassName() override { return kClass; }

    bool FillInstanceProperties(const char*, const char** props, CMPIInstance*& inst) override {
        FillInstanceKeys(inst);
        accounts::Device device;
        if (!device.Open()) return false;
        const oob::Filler set{props, inst};
        set("Caption", kClass);
        set("Description", kClass);
        set("ElementName", "Opaque Management Data Service");
        set("RequestedState", std::uint16_t{5});
        set("EnabledState", std::uint16_t{2});
        set("HealthState", std::uint16_t{2});
        HxMgmtApi& api = device.Api();
        // Without DASH the fill still succeeds, only without the two storage figures.
        if (!api.isDASH()) return true;
        const int available = api.get_omdata_total_available_storage();
        // A negative answer is no size; the property is then left out instead of being cast to a
        // huge unsigned number.
        if (available >= 0) set("AvailableStorage", static_cast<std::uint64_t>(available));
        // Needed only because the call takes it; the value is not published.
        unsigned offset = 0;
        const int largest = api.get_omdata_largest_available_storage(offset);
        if (largest >= 0) set("MaxCreateSize", static_cast<std::uint64_t>(largest));
        return true;
    }

    CMPIStatus InvokeMethod(const CMPIContext* ctx, const char* method, const char* nameSpace,
                            const CMPIResult* result, const CMPIArgs* in, CMPIArgs* out) override {
        // Rights are checked before the name is looked up, so a caller without them gets the same
        // error for a known and an unknown method.
        if (!IsAdmin(ctx)) return {CMPI_RC_ERR_ACCESS_DENIED, nullptr};
        using Method = std::uint32_t (VyxCIMOpaqueMgmtDataService::*)(const char*, const CMPIArgs*, CMPIArgs*,
                                                                       accounts::Device&);
        // All the methods share one signature, so a new one needs only a row here and a member
        // function of that shape.
        static const struct {
            const char* name;
            Method run;
        } kMethods[] = {{"Create", &VyxCIMOpaqueMgmtDataService::Create},
                        {"Read", &VyxCIMOpaqueMgmtDataService::Read},
                        {"Write", &VyxCIMOpaqueMgmtDataService::Write},
                        {"ReassignOwnership", &VyxCIMOpaqueMgmtDataService::ReassignOwnership},
                        {"AssignAccess", &VyxCIMOpaqueMgmtDataService::AssignAccess}};
        for (const auto& m : kMethods) {
            if (!method || strcasecmp(method, m.name) != 0) continue;
            accounts::Device device;
            if (!device.HasController()) return {CMPI_RC_ERR_ACCESS_DENIED, nullptr};
            const std::uint32_t answer = (this->*m.run)(nameSpace, in, out, device);
            // Must be tested before the answer is returned, or the internal marker would reach the
            // client as a method result.
            if (answer == kLockNotHad) return {CMPI_RC_ERR_ACCESS_DENIED, nullptr};
            return diag::ReturnUint32(result, answer);
        }
        return {CMPI_RC_ERR_METHOD_NOT_AVAILABLE, nullptr};
    }

    void PrintMemory(const char* indent) override {
        QarnDebug::Print(1, "%s%s.%s(\"%s\") at address[%p - 0x%x].", indent, "VyxCIMOpaqueMgmtDataService", "msName",
                         msName.c_str(), static_cast<void*>(&msName), static_cast<unsigned>(sizeof msName));
        VyxCIMClassInstance::PrintMemory(indent);
    }

private:
    // The largest 32-bit value, 4294967295, cannot be confused with the 0 and 2 that the methods
    // answer.
    static constexpr std::uint32_t kLockNotHad = std::numeric_limits<std::uint32_t>::max();

    // The owner must be an identity the controller holds; the block one free block of MaxSize; the
    // format and name texts their fields hold (never cut).
    std::uint32_t Create(const char* nameSpace, const CMPIArgs* in, CMPIArgs* out, accounts::Device& device) {
        CMPIObjectPath* ownerRef = nullptr;
        QarnString format, name;
        std::uint64_t maxSize = 0;
        // All four parameters are required, but only the name must have text: an empty DataFormat
        // is accepted.
        if (!Util::GetMethodParam(in, "Owner", ownerRef) || !Util::GetMethodParam(in, "DataFormat", format) ||
            !Util::GetMethodParam(in, "ElementName", name) || !Util::GetMethodParam(in, "MaxSize", maxSize) ||
            maxSize == 0 || name.IsEmpty())
            return kRefused;
        if (!mgmtlimits::TextFits(mgmtlimits::kOmdDataFormat, format.c_str(), static_cast<size_t>(format.GetLength())) ||
            !mgmtlimits::TextFits(mgmtlimits::kOmdElementName, name.c_str(), static_cast<size_t>(name.GetLength())))
            return kRefused;
        omd::Principal owner;
        // Passing false skips the lookup in the container. Whether the owner exists is asked of
        // the controller itself further down, once the device is open.
        if (!IdentityReference(ownerRef, false, owner)) return kRefused;
        if (!device.Open()) return kLockNotHad;
        HxMgmtApi& api = device.Api();
        const int available = api.get_omdata_total_available_storage();
        // The negative test comes first so that the cast to unsigned is sound. As maxSize then
        // cannot exceed an int, the narrowing in the create call loses nothing; unchecked,
        // 4294967297 would become a block of 1 byte.
        if (available < 0 || maxSize > static_cast<std::uint64_t>(available) || !omd::Exists(api, owner))
            return kRefused;
        unsigned short ordinal = 0;
        const bool created = api.create_omdata_record(static_cast<unsigned>(maxSize), owner.OwnerCode(), name, format, ordinal);
        accounts::MarkRefresh();  // a creation refused part way may have left part of the record
        if (!created) return kRefused;
        CMPIObjectPath* path = nullptr;
        if (!Util::MakeObjectPath(nameSpace, "CIM_OpaqueManagementData",
                                  {{"DeviceID", omd::DeviceId(ordinal)},
                                   {"CreationClassName", "CIM_OpaqueManagementData"},
                                   {"SystemName", Util::CSName()},
                                   {"SystemCreationClassName", "CIM_ComputerSystem"}},
                                  path))
            return kRefused;
        Util::SetMethodParam(out, "OpaqueManagementData", path);
        return kDone;
    }

    // At most 128 bytes from Offset, never past the data; reading marks no refresh.
    std::uint32_t Read(const char*, const CMPIArgs* in, CMPIArgs* out, accounts::Device& device) {
        CMPIObjectPath* ref = nullptr;
        std::uint64_t offset = 0, length = 0;
        if (!Util::GetMethodParam(in, "OpaqueManagementData", ref) || !Util::GetMethodParam(in, "Offset", offset) ||
            !Util::GetMethodParam(in, "Length", length) || length == 0)
            return kRefused;
        std::uint16_t ordinal = 0;
        if (!DataReference(ref, ordinal)) return kRefused;
        if (!device.Open()) return kLockNotHad;
        hxcfg_omdata_rec_t rec;
        // An offset at the end of the data is refused as well, so at least one byte is left and
        // the subtraction below cannot wrap.
        if (!omd::ReadInUse(device.Api(), ordinal, rec) || offset >= rec.data_size) return kRefused;
        // With 300 bytes of data, offset 250 and length 100, the three values are 100, 50 and 128,
        // so 50 bytes are read. All three have to be 64 bits wide for std::min to take them in one
        // list.
        const std::uint64_t count = std::min({length, rec.data_size - offset, kReadBytes});
        std::vector<unsigned char> bytes(count, 0);
        void* buffer = bytes.data();
        if (device.Api().read_omdata(rec, static_cast<unsigned>(offset), buffer, static_cast<unsigned>(count)) != 0)
            return kRefused;
        Util::SetMethodParam(out, "Data", bytes.data(), static_cast<unsigned>(count));
        // Gives the bytes really read, which may be fewer than asked for; a client reading a
        // longer block moves its offset on by this number.
        Util::SetMethodParam(out, "Length", count);
        return kDone;
    }

    // Any length that fits the block, from an offset inside the data or at its end.
    std::uint32_t Write(const char*, const CMPIArgs* in, CMPIArgs* out, accounts::Device& device) {
        CMPIObjectPath* ref = nullptr;
        std::uint64_t length = 0, offset = 0;
        bool truncate = false;
        if (!Util::GetMethodParam(in, "OpaqueManagementData", ref) || !Util::GetMethodParam(in, "Length", length) ||
            !Util::GetMethodParam(in, "Offset", offset) || !Util::GetMethodParam(in, "Truncate", truncate) ||
            length == 0)
            return kRefused;
        std::uint16_t ordinal = 0;
        if (!DataReference(ref, ordinal)) return kRefused;
        if (!device.Open()) return kLockNotHad;
        hxcfg_omdata_rec_t rec;
        HxMgmtApi& api = device.Api();
        // The offset may not pass the end of the data, so a write leaves no gap of unwritten
        // bytes. The length is compared with max_size before it is subtracted from it, so the
        // difference cannot wrap: in a block of 1000 bytes, a write of 300 may start at 700 at the
        // latest.
        if (!omd::ReadInUse(api, ordinal, rec) || offset > rec.data_size || length > rec.max_size ||
            offset > rec.max_size - length)
            return kRefused;
        std::vector<std::uint8_t> bytes;
        // The transfer below reads length bytes from this vector, so Data must hold exactly as
        // many as Length says.
        if (!Util::GetMethodParam(in, "Data", bytes) || bytes.size() != length) return kRefused;
        // The bytes go first and the record after them, so when the transfer fails the recorded
        // data size is not changed.
        bool written = api.write_omdata(rec, static_cast<unsigned>(offset), bytes.data(), static_cast<unsigned>(length)) == 0;
        const std::uint64_t end = offset + length;
        // With 500 bytes stored, 100 bytes written at 450 end at 550, and the size grows to 550.
        // Written at 100 they end at 200: the size stays 500, or drops to 200 with Truncate. When
        // the end is exactly 500, the record needs no write.
        if (written && (end > rec.data_size || (end < rec.data_size && truncate))) {
            rec.data_size = static_cast<std::uint32_t>(end);
            written = omd::WriteBack(api, ordinal, rec);
        }
        accounts::MarkRefresh();  // the data of a write that failed part way too
        if (!written) return kRefused;
        Util::SetMethodParam(out, "Length", length);
        return kDone;
    }

    // Only the owner code changes; every right stays as it was.
    std::uint32_t ReassignOwnership(const char*, const CMPIArgs* in, CMPIArgs*, accounts::Device& device) {
        CMPIObjectPath *ref = nullptr, *ownerRef = nullptr;
        if (!Util::GetMethodParam(in, "OpaqueManagementData", ref) || !Util::GetMethodParam(in, "NewOwner", ownerRef))
            return kRefused;
        std::uint16_t ordinal = 0;
        omd::Principal owner;
        // Unlike Create, this asks for an identity the container lists, and it does so before the
        // device is opened.
        if (!DataReference(ref, ordinal) || !IdentityReference(ownerRef, true, owner)) return kRefused;
        if (!device.Open()) return kLockNotHad;
        hxcfg_omdata_rec_t rec;
        if (!omd::ReadInUse(device.Api(), ordinal, rec)) return kRefused;
        rec.owner = owner.OwnerCode();
        const bool written = omd::WriteBack(device.Api(), ordinal, rec);
        accounts::MarkRefresh();  // as for a creation
        if (!written) return kRefused;
        return kDone;
    }

    // The identity's rights become exactly the listed activities (5 read, 6 write).
    std::uint32_t AssignAccess(const char*, const CMPIArgs* in, CMPIArgs*, accounts::Device& device) {
        CMPIObjectPath *ref = nullptr, *identityRef = nullptr;
        if (!Util::GetMethodParam(in, "OpaqueManagementData", ref) || !Util::GetMethodParam(in, "Identity", identityRef))
            return kRefused;
        std::vector<std::uint16_t> activities;
        // The result is not checked: without Activities the list stays empty, and the identity
        // loses both rights on the block.
        Util::GetMethodParam(in, "Activities", activities);
        // Values other than 5 and 6 are ignored, and their order or repetition makes no
        // difference.
        const bool read = std::find(activities.begin(), activities.end(), kReadActivity) != activities.end();
        const bool write = std::find(activities.begin(), activities.end(), kWriteActivity) != activities.end();
        std::uint16_t ordinal = 0;
        omd::Principal who;
        if (!DataReference(ref, ordinal) || !IdentityReference(identityRef, true, who)) return kRefused;
        if (!device.Open()) return kLockNotHad;
        hxcfg_omdata_rec_t rec;
        if (!omd::ReadInUse(device.Api(), ordinal, rec)) return kRefused;
        // These are references into rec, so assigning to them below changes the record that
        // WriteBack sends. Directory identities have their own pair of words, so an account and a
        // directory identity with the same number do not share a bit.
        std::uint32_t& readWord = who.directory ? rec.ad_read_access : rec.read_access;
        std::uint32_t& writeWord = who.directory ? rec.ad_write_access : rec.write_access;
        // Numbers count from 1: number 1 has bit value 1, number 3 has 4. The shift is defined
        // only for numbers 1 to 32.
        const std::uint32_t bit = 1u << (who.number - 1);
        // Only this identity's bit moves. With a word of 5 (numbers 1 and 3), granting number 2
        // gives 7 and withdrawing number 1 gives 4.
        const std::uint32_t newRead = read ? readWord | bit : readWord & ~bit;
        const std::uint32_t newWrite = write ? writeWord | bit : writeWord & ~bit;
        // Rights that are already as asked are answered with 0, without a write or a refresh.
        if (newRead != readWord || newWrite != writeWord) {
            readWord = newRead;
            writeWord = newWrite;
            const bool written = omd::WriteBack(device.Api(), ordinal, rec);
            accounts::MarkRefresh();  // a write refused part way may have changed part of the record
            if (!written) return kRefused;
        }
        return kDone;
    }

    QarnString msName;
};

using VyxCIMOpaqueMgmtDataServices =
    oob::SettingCollection<VyxCIMOpaqueMgmtDataService, oob::Serves::Dash, oob::Changes::Refused>;

}  // namespace

VYX_REGISTER_COLLECTION(CIM_OpaqueManagementDataService, VyxCIMOpaqueMgmtDataServices);

}  // namespace opaque_management_data_service
