/*
 * Shows and revokes the rights that one account or directory identity holds on one block of opaque
 * data. A block's record has a read and a write word for accounts and another pair for directory
 * identities, and ReadWord and WriteWord pick the pair. A fill and a delete both open the device
 * and read the record afresh, since the object keeps only the ordinal and the subject.
 * ForEachBlock stands apart: it walks the records and hands those in use to a callback while its
 * device is open.
 */
#include "provider/cim/oob/omd_rights.h"

#include "provider/core/support/QarnDebug.h"

namespace omd {

namespace {

const inventory::BaseTable kBases = {
    {"CIM_OpaqueManagementData",
     {"CIM_StorageExtent", "CIM_LogicalDevice", "CIM_EnabledLogicalElement", "CIM_LogicalElement",
      "CIM_ManagedSystemElement", "CIM_ManagedElement"}},
    {"CIM_Identity", {"CIM_ManagedElement"}}};

std::uint32_t& ReadWord(hxcfg_omdata_rec_t& rec, bool directory) {
    return directory ? rec.ad_read_access : rec.read_access;
}
std::uint32_t& WriteWord(hxcfg_omdata_rec_t& rec, bool directory) {
    return directory ? rec.ad_write_access : rec.write_access;
}

}  // namespace

RightsAssociation::RightsAssociation(const char* mofClass, std::uint16_t ordinal, const Principal& subject)
    : PairAssociation(mofClass, "CIM_OpaqueManagementData", "Target", DeviceId(ordinal).c_str(),
                      subject.directory ? "QARN_ADIdentity" : "CIM_Identity", "Subject", IdentityKey(subject).c_str(),
                      kBases),
      mOrdinal(ordinal),
      mSubject(subject) {}

bool RightsAssociation::FillInstanceProperties(const char* nameSpace, const char** props, CMPIInstance*& inst) {
    if (!PairAssociation::FillInstanceProperties(nameSpace, props, inst)) return false;
    accounts::Device device;
    hxcfg_omdata_rec_t rec;
    if (!device.Open() || !ReadInUse(device.Api(), mOrdinal, rec)) return false;
    // Principal n owns bit n - 1, so number 1 gives 0x1 and number 32 gives 0x80000000. The number
    // must be 1-32, because 0 would make the shift count wrap far beyond the word.
    const std::uint32_t bit = 1u << (mSubject.number - 1);
    // The qualifier and format arrays below are sized from this one, so the three stay parallel: a
    // subject with both rights gets {5, 6} and two entries in each of the others, one with no
    // rights gets three empty arrays.
    std::vector<std::uint16_t> activities;
    if (ReadWord(rec, mSubject.directory) & bit) activities.push_back(5);
    if (WriteWord(rec, mSubject.directory) & bit) activities.push_back(6);
    auto set = [&](const char* name, const auto& value) {
        if (IsPropertyInFilter(name, props)) VyxCmpiProviderUtil::SetInstanceProperty(inst, name, value);
    };
    set("UseKey", "QARN:instance");
    set("Activities", activities);
    set("ActivityQualifiers", std::vector<QarnString>(activities.size(), QarnString("DMTF:DSP1070:")));
    set("QualifierFormats", std::vector<std::uint16_t>(activities.size(), 12));
    return true;
}

bool RightsAssociation::DeleteInstance() {
    accounts::Device device;
    hxcfg_omdata_rec_t rec;
    if (!device.Open() || !ReadInUse(device.Api(), mOrdinal, rec)) return false;
    const std::uint32_t bit = 1u << (mSubject.number - 1);
    ReadWord(rec, mSubject.directory) &= ~bit;
    WriteWord(rec, mSubject.directory) &= ~bit;
    // WriteBack may also clear the owner in this record, when the owner it names is gone.
    const bool written = WriteBack(device.Api(), mOrdinal, rec);
    accounts::MarkRefresh();  // a write refused part way may have changed part of the record
    if (!written) return false;
    return true;
}

void RightsAssociation::PrintMemory(const char* indent) {
    QarnDebug::Print(1, "%s%s(OMD:%u, %s) at address[%p - 0x%x].", indent, GetMofClassName(),
                     static_cast<unsigned>(mOrdinal), IdentityKey(mSubject).c_str(), static_cast<void*>(this),
                     static_cast<unsigned>(sizeof *this));
    PairAssociation::PrintMemory(indent);
}

bool ForEachBlock(const std::function<void(HxMgmtApi&, std::uint16_t, const hxcfg_omdata_rec_t&)>& visit) {
    accounts::Device device;
    if (!device.HasController()) return true;
    if (!device.Open() || !device.Api().isDASH()) return false;
    hxcfg_omdata_rec_t rec;
    // The loop has no increment of its own: it relies on the call to move `ordinal` on and to
    // return false at the end.
    for (unsigned short ordinal = 0; device.Api().get_next_omdata_record(rec, ordinal);)
        if (rec.flags & kInUse) visit(device.Api(), ordinal, rec);
    return true;
}

}  // namespace omd
