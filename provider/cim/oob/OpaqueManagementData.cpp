// CIM_OpaqueManagementData: the blocks of opaque data a DASH controller keeps for management
// clients, one per record in use ("OMD:<ordinal>"). Clients shrink, rename and delete them; the
// service creates them and moves their bytes. Enumerating only reads.
#include <cstring>

#include "provider/core/support/QarnDebug.h"
#include "provider/core/collection_registry.h"
#include "provider/cim/oob/opaque_data.h"

namespace opaque_management_data {
namespace {

// Represents one opaque-data record by its ordinal and lets clients read, change and free it. An
// object keeps no copy of the record: fill, modify and delete each open the device and read the
// record again through ReadInUse, so an object that outlives its record fails instead of showing
// old data. Changes are made in a local record and sent back as a whole. The collection walks the
// controller's records and creates one object for each that is in use.
class VyxCIMOpaqueMgmtData : public VyxCIMClassInstance {
public:
    explicit VyxCIMOpaqueMgmtData(std::uint16_t ordinal)
        : VyxCIMClassInstance(m_strDeviceID), m_strDeviceID(omd::DeviceId(ordinal)), m_uOrdinal(ordinal) {
        AddKey("DeviceID", m_strDeviceID);
        AddKey("CreationClassName", "CIM_OpaqueManagementData");
        AddKey("SystemName", VyxCmpiProviderUtil::CSName());
        AddKey("SystemCreationClassName", "CIM_ComputerSystem");
    }
    const char* GetMofClassName() override { return "CIM_OpaqueManagementData"; }

    bool FillInstanceProperties(const char*, const char** props, CMPIInstance*& inst) override {
        FillInstanceKeys(inst);
        accounts::Device device;
        hxcfg_omdata_rec_t rec;
        // The record may have been freed since this object was listed; ReadInUse then fails and so
        // does the fill.
        if (!device.Open() || !omd::ReadInUse(device.Api(), m_uOrdinal, rec)) return false;
        auto set = [&](const char* name, const auto& value) {
            if (IsPropertyInFilter(name, props)) VyxCmpiProviderUtil::SetInstanceProperty(inst, name, value);
        };
        set("ElementName", QarnString(rec.element_name));
        set("DataSize", std::uint64_t{rec.data_size});
        set("MaxSize", std::uint64_t{rec.max_size});
        set("DataFormat", QarnString(rec.data_format));
        set("EnabledState", std::uint16_t{2});
        set("RequestedState", std::uint16_t{5});
        set("HealthState", std::uint16_t{0});
        set("WriteLimited", std::uint16_t{0});
        return true;
    }

    // DataSize may only shrink the data (4 above it); texts not carried or outside the property
    // list keep what is stored, an empty text empties; a text its field cannot hold refuses the
    // change (4, naming it), nothing written.
    CMPIStatus ModifyInstance(const CMPIInstance* inst, const char** props) override {
        accounts::Device device;
        if (!device.Open()) return {CMPI_RC_ERR_ACCESS_DENIED, nullptr};
        hxcfg_omdata_rec_t rec;
        if (!omd::ReadInUse(device.Api(), m_uOrdinal, rec)) return {CMPI_RC_ERR_FAILED, nullptr};
        using Util = VyxCmpiProviderUtil;
        std::uint64_t size = 0;
        if (IsPropertyInFilter("DataSize", props) && Util::GetInstanceProperty(inst, "DataSize", size)) {
            // With 300 bytes stored, 200 or 300 is accepted and 301 is refused. The bound also
            // means that the cast to 32 bits below cannot cut the value.
            if (size > rec.data_size)
                return RefusedSetting("DataSize: give at most " + std::to_string(rec.data_size) +
                                      " bytes (the data the area holds), not " + std::to_string(size));
            rec.data_size = static_cast<std::uint32_t>(size);
        }
        // Each row ties a property to its limit and its field in the record, so the loop treats
        // both texts alike.
        const struct {
            const char* property;
            const mgmtlimits::MgmtText& limit;
            char* field;
        } texts[] = {{"DataFormat", mgmtlimits::kOmdDataFormat, rec.data_format},
                     {"ElementName", mgmtlimits::kOmdElementName, rec.element_name}};
        for (const auto& t : texts) {
            QarnString text;
            if (!IsPropertyInFilter(t.property, props) || !Util::GetInstanceProperty(inst, t.property, text)) continue;
            // strnlen stops after capacity + 1 bytes, so a stored text without a terminator is not
            // read beyond that length, and the std::string copy supplies the terminator that c_str
            // needs.
            const QarnString held(std::string(t.field, strnlen(t.field, t.limit.capacity + 1)).c_str());
            const CMPIStatus refused = accounts::RefusedText(t.property, t.limit, text, held);
            // Only the local record has been changed so far, so a refused ElementName also drops a
            // DataSize or DataFormat already accepted in this call.
            if (refused.rc != CMPI_RC_OK) return refused;
            mgmtlimits::PutText(t.limit, t.field, t.limit.capacity + 1, text.c_str(), static_cast<size_t>(text.GetLength()));
        }
        return omd::WriteBack(device.Api(), m_uOrdinal, rec) ? CMPIStatus{CMPI_RC_OK, nullptr}
                                                             : CMPIStatus{CMPI_RC_ERR_FAILED, nullptr};
    }

    // Frees the slot: no owner and no rights remain; the block is free for the next creation.
    bool DeleteInstance() override {
        accounts::Device device;
        hxcfg_omdata_rec_t rec;
        if (!device.Open() || !omd::ReadInUse(device.Api(), m_uOrdinal, rec)) return false;
        // Clears the in-use bit alone and keeps the other flags. That bit is what the enumeration
        // tests, so the record is no longer listed.
        rec.flags &= ~omd::kInUse;
        rec.owner = 0;
        rec.read_access = rec.write_access = 0;
        rec.ad_read_access = rec.ad_write_access = 0;
        const bool put = device.Api().put_omdata_record(rec, m_uOrdinal);
        accounts::MarkRefresh();  // a write refused part way may have changed part of the record
        if (!put) return false;
        return true;
    }

    void PrintMemory(const char* indent) override {
        QarnDebug::Print(1, "%s%s.%s(\"%s\") ordinal %u at address[%p - 0x%x].", indent, "VyxCIMOpaqueMgmtData",
                         "m_strDeviceID", m_strDeviceID.c_str(), static_cast<unsigned>(m_uOrdinal),
                         static_cast<void*>(this), static_cast<unsigned>(sizeof *this));
        VyxCIMClassInstance::PrintMemory(indent);
    }

private:
    QarnString m_strDeviceID;
    std::uint16_t m_uOrdinal;
};

class VyxCIMOpaqueMgmtDatas : public VyxCIMClassInstances {
public:
    const char* GetMofClassName() override { return "CIM_OpaqueManagementData"; }

    bool EnumNonSerializableInstances(std::vector<VyxCIMClassInstance*>& out) override {
        accounts::Device device;
        // No controller is a valid, empty result. A controller that cannot be opened or lacks DASH
        // is a failure instead, and the refresh time below is not set.
        if (!device.HasController()) return true;
        if (!device.Open() || !device.Api().isDASH()) return false;
        hxcfg_omdata_rec_t rec;
        // The loop has no step of its own: get_next_omdata_record moves ordinal on and ends the
        // walk by returning false. After each call ordinal names the record in rec, which is why
        // it can be handed to the new object.
        for (unsigned short ordinal = 0; device.Api().get_next_omdata_record(rec, ordinal);)
            if (rec.flags & omd::kInUse) out.push_back(new VyxCIMOpaqueMgmtData(ordinal));
        mTimeOfLastRefresh = VyxCmpiProviderUtil::GetTimeStamp();
        return true;
    }
};

}  // namespace

VYX_REGISTER_COLLECTION(CIM_OpaqueManagementData, VyxCIMOpaqueMgmtDatas);

}  // namespace opaque_management_data
