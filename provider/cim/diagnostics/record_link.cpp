// The one class behind the three persisted record links: saved fields, ends and base classes
// built from them, expiry with the records they name.
#include "provider/core/support/QarnDebug.h"
#include <algorithm>
#include <map>

#include "provider/cim/diagnostics/diag_records.h"

namespace diag {

namespace {

// Indexed by RECORD_TYPE_T, nearest base first. Row 0 answers for each value IsRecordKind refuses.
// A new kind needs a row here, a name in GetClassName and a wider range in IsRecordKind, in the
// same order.
const std::vector<const char*> kRecordBases[5] = {
    {"CIM_DiagnosticRecord", "CIM_RecordForLog"},
    {"CIM_DiagnosticSettingRecord", "CIM_DiagnosticRecord", "CIM_RecordForLog"},
    {"CIM_DiagnosticRecord", "CIM_RecordForLog"},
    {"CIM_DiagnosticServiceRecord", "CIM_DiagnosticRecord", "CIM_RecordForLog"},
    {"CIM_DiagnosticCompletionRecord", "CIM_DiagnosticServiceRecord", "CIM_DiagnosticRecord", "CIM_RecordForLog"},
};

// Bases of a tested element end, chosen by its class (ignoring case); the common tail follows.
const std::vector<const char*>& ElementBases(const QarnString& cls) {
    static const struct {
        const char* cls;
        std::vector<const char*> bases;
    } kRows[] = {
        {"CIM_DiagnosticTest", {"CIM_DiagnosticService", "CIM_Service"}},
        {"QARN_NetworkController", {"CIM_PCIDevice", "CIM_PCIController", "CIM_Controller", "CIM_LogicalDevice"}},
        {"QARN_EthernetPort", {"CIM_EthernetPort", "CIM_NetworkPort", "CIM_LogicalPort", "CIM_LogicalDevice"}},
    };
    static const std::vector<const char*> kOther{"CIM_LANEndpoint", "CIM_ProtocolEndpoint", "CIM_ServiceAccessPoint"};
    for (const auto& row : kRows)
        if (cls.CompareNoCase(row.cls) == 0) return row.bases;
    // No row matched: an empty or unknown class name also ends here and gets the LAN endpoint's
    // bases.
    return kOther;
}

// Guards the two tables indexed by kind. The check matters because Deserialize casts whatever
// 16-bit number the file holds to RECORD_TYPE_T.
bool IsRecordKind(std::uint32_t type) { return type >= RT_Setting && type <= RT_CableCompletion; }

}  // namespace

const char* GetClassName(RECORD_TYPE_T type) {
    static const char* const kNames[] = {"", "QARN_DiagnosticSettingRecord", "CIM_DiagnosticServiceRecord",
                                         "CIM_DiagnosticCompletionRecord", "QARN_CableDiagnosticCompletionRecord"};
    return IsRecordKind(type) ? kNames[type] : "";
}

const std::vector<const char*>& RecordBaseClasses(RECORD_TYPE_T type) {
    return kRecordBases[IsRecordKind(type) ? static_cast<unsigned>(type) : 0u];
}

VyxCIMRecordLink::VyxCIMRecordLink(const LinkShape& shape, std::vector<QarnString> fields, RECORD_TYPE_T type)
    : VyxCIMAssociation("", shape.ends[0].role, "", "", shape.ends[1].role, ""),
      mShape(shape),
      mFields(std::move(fields)),
      mType(type) {
    // Missing fields become empty and surplus ones are cut, which keeps the shape's field indexes
    // in range and fixes how many fields Serialize writes and Deserialize expects.
    mFields.resize(shape.fieldCount);
    BuildEnds();
}

// Runs in the constructor and again in Deserialize, hence the clearing of the bases below.
void VyxCIMRecordLink::BuildEnds() {
    Link* ends[2] = {&mMember1, &mMember2};
    for (int i = 0; i < 2; ++i) {
        const LinkShape::End& e = mShape.ends[i];
        // Picks the row of base classes for a record end. A link of type RT_CableCompletion with
        // an end fixed to QARN_DiagnosticSettingRecord takes the setting row for that end; its
        // other record ends take the row of mType.
        const RECORD_TYPE_T kind = e.fixedClass && std::string(e.fixedClass) == GetClassName(RT_Setting) ? RT_Setting : mType;
        // A fixed class wins; a negative classField means the record kind's own class; otherwise
        // the class name comes from a saved field.
        const char* cls = e.fixedClass ? e.fixedClass : e.classField < 0 ? GetClassName(mType) : mFields[e.classField].c_str();
        SetMember(e.role, cls, mFields[e.keyField].c_str());
        Link& end = *ends[i];
        end.mBaseClasses.clear();
        if (e.fixedClass && std::string(e.fixedClass) == "CIM_DiagnosticsLog") {
            end.mBaseClasses = {QarnString("CIM_RecordLog"), QarnString("CIM_Log")};
        } else if (e.fixedClass || e.classField < 0) {
            for (const char* base : RecordBaseClasses(kind)) end.mBaseClasses.emplace_back(base);
        } else {
            for (const char* base : ElementBases(mFields[e.classField])) end.mBaseClasses.emplace_back(base);
            for (const char* base : kElementTail) end.mBaseClasses.emplace_back(base);
        }
    }
}

// No field count is written: the reader takes it from the shape. Order and width here must
// therefore match Deserialize, fields first and then the type as 16 bits.
int VyxCIMRecordLink::Serialize() {
    QarnString payload, path;
    for (const QarnString& f : mFields) WriteProperty(&payload, f);
    WriteProperty(&payload, static_cast<std::uint16_t>(mType));
    GetClassInstanceFilePath(path);
    return VyxCIMClassInstance::Serialize(payload, path, kClassVersion);
}

int VyxCIMRecordLink::Deserialize(QarnString* payload) {
    std::uint32_t at = 0;
    std::uint16_t type = 0;
    for (QarnString& f : mFields)
        if (!ReadProperty(payload, at, f)) return ES_ObjectExpired;  // short: dropped with its file
    if (!ReadProperty(payload, at, type)) return ES_ObjectExpired;
    // An out-of-range type gets through BuildEnds because both table lookups check it, and
    // IsExpired then refuses it.
    mType = static_cast<RECORD_TYPE_T>(type);
    BuildEnds();
    if (IsExpired()) return ES_ObjectExpired;
    return VyxCIMPersistenceObj::Deserialize(payload);
}

// A link lives only as long as each record it names: one that is missing, of another C++ type or
// itself expired ends the link. A type below the shape's lowestKind does too.
bool VyxCIMRecordLink::IsExpired() {
    if (!IsRecordKind(mType) || mType < mShape.lowestKind) return true;
    for (unsigned i = 0; i < mShape.recordCount; ++i) {
        const LinkShape::RecordRef& ref = mShape.records[i];
        const RECORD_TYPE_T kind = ref.kind == RT_None ? mType : ref.kind;
        if (!IsRecordKind(kind)) return true;
        VyxCIMClassInstances* records = Collection(GetClassName(kind));
        InstanceRef record(records ? records->GetInstance(mFields[ref.field].c_str()) : nullptr);
        auto* diagRecord = dynamic_cast<VyxCIMDiagRecord*>(record.get());
        if (!diagRecord || diagRecord->IsExpired()) return true;
    }
    return false;
}

std::vector<std::pair<RECORD_TYPE_T, QarnString>> VyxCIMRecordLink::Records() const {
    std::vector<std::pair<RECORD_TYPE_T, QarnString>> named;
    for (unsigned i = 0; i < mShape.recordCount; ++i) {
        const LinkShape::RecordRef& ref = mShape.records[i];
        const RECORD_TYPE_T kind = ref.kind == RT_None ? mType : ref.kind;
        if (IsRecordKind(kind)) named.emplace_back(kind, mFields[ref.field]);
    }
    return named;
}

// Files the link's key under each record it names, so a link naming two records can be found when
// either leaves.
void RecordLinkCollection::IndexFiled(VyxCIMClassInstance* inst) {
    const QarnString key(inst->GetKeyString());
    for (const auto& [kind, record] : static_cast<VyxCIMRecordLink*>(inst)->Records())
        mByRecord.emplace(std::make_pair(kind, std::string(record.c_str())), key);
}

// Narrows the expiry check to links whose records have left. If record r1 leaves the setting
// collection, the keys filed under (RT_Setting, r1) become suspects and only those are tested.
// True means a collection could not say what left it, so the suspects are not enough.
bool RecordLinkCollection::DropsExpiredOnUse() {
    bool checkAll = false;
    std::vector<QarnString> suspects;
    for (std::uint32_t k = RT_Setting; k <= RT_CableCompletion; ++k) {
        const auto kind = static_cast<RECORD_TYPE_T>(k);
        VyxCIMClassInstances* records = Collection(GetClassName(kind));
        if (!records) continue;
        records->EnumIfNeeded();  // the records past their date leave first
        std::vector<QarnString> left;
        if (!records->TakeLeft(this, left)) checkAll = true;
        for (const QarnString& record : left) {
            const auto range = mByRecord.equal_range({kind, record.c_str()});
            for (auto it = range.first; it != range.second; ++it) suspects.push_back(it->second);
            mByRecord.erase(range.first, range.second);
        }
    }
    if (checkAll) return true;
    if (DropIfExpired(suspects)) Serialize();
    return false;
}

void VyxCIMRecordLink::PrintMemory(const char* indent) {
    QarnDebug::Print(1, "%s%s type[%u]\r\n", indent, mShape.mofClass, static_cast<unsigned>(mType));
    VyxCIMAssociation::PrintMemory(indent);
}

namespace {
// Per thread, so AddLink joins only a step opened on its own thread.
thread_local LinkStep* tOpenStep = nullptr;
}  // namespace

LinkStep::LinkStep() { tOpenStep = this; }

LinkStep::~LinkStep() {
    Close();
    tOpenStep = nullptr;
}

LinkStep* LinkStep::Open() { return tOpenStep; }

// Groups links by collection, so that Close makes one AddInstances call per collection.
void LinkStep::Add(VyxCIMClassInstances* collection, VyxCIMClassInstance* link) {
    for (auto& [c, links] : mPending)
        if (c == collection) {
            links.push_back(link);
            return;
        }
    mPending.push_back({collection, {link}});
}

bool LinkStep::Close() {
    bool stored = true;
    // AddInstances stands left of && so that one collection's failure does not keep the others
    // from being stored.
    for (auto& [collection, links] : mPending) stored = collection->AddInstances(links) && stored;
    // Makes a second Close, such as the destructor's, a no-op that answers true.
    mPending.clear();
    return stored;
}

bool AddLink(const LinkShape& shape, std::vector<QarnString> fields, RECORD_TYPE_T type, bool persist) {
    // A link that is not persisted stays out of an open step.
    return FileInstance(new VyxCIMRecordLink(shape, std::move(fields), type), persist,
                        persist ? LinkStep::Open() : nullptr) != Filed::kNotStored;
}

}  // namespace diag
