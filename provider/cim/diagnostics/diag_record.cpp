// What the four diagnostic record classes share: the common fields and their payload, expiry,
// the properties every record presents, and filing a new record with its links.
#include "provider/core/support/QarnDebug.h"
#include "provider/core/support/QarnTimer.h"
#include "provider/core/concrete_job.h"
#include "provider/core/data_container.h"
#include "provider/cim/diagnostics/diag_records.h"

VyxCIMDiagRecord::VyxCIMDiagRecord(const char* instanceId, const char* serviceName, const char* elementName,
                                   const char* recordData, std::uint16_t recordType, const char* otherDescription)
    : VyxCIMClassInstance(mstrInstanceID),
      mstrInstanceID(instanceId),
      mstrServiceName(serviceName),
      mstrManagedElementName(elementName),
      mstrRecordData(recordData),
      mCreationTimeStamp(VyxCmpiProviderUtil::GetTimeStamp()),
      muRecordType(recordType),
      mstrOtherRecordTypeDescription(otherDescription) {
    AddKey("InstanceID", mstrInstanceID);
}

// A date of 0 means the record does not expire. The date is read once, so both comparisons see the
// same value even if it changes meanwhile; a record whose date equals the current time is still
// live.
bool VyxCIMDiagRecord::IsExpired() {
    const std::uint64_t expires = mExpirationDate;
    return expires != 0 && expires < VyxCmpiProviderUtil::GetTimeStamp();
}

bool VyxCIMDiagRecord::DeleteInstance() {
    // Only marks: the links of a removed record go at their collections' next use.
    if (VyxCIMDataContainer* container = VyxCIMDataContainer::GetContainer(false)) {
        container->InvalidateInstanceProvider("CIM_LogManagesRecord");
        container->InvalidateInstanceProvider("CIM_CorrespondingSettingsRecord");
        container->InvalidateInstanceProvider("CIM_RecordAppliesToElement");
    }
    return true;
}

bool VyxCIMDiagRecord::FillInstanceProperties(const char*, const char** props, CMPIInstance*& inst) {
    if (IsExpired()) return false;  // past its date a record is no longer presented
    FillInstanceKeys(inst);
    QarnString element(GetMofClassName());
    element += "_";
    element += mstrInstanceID.c_str();
    diag::SetIfWanted(inst, props, "Caption", Caption());
    diag::SetIfWanted(inst, props, "Description", Caption());
    diag::SetIfWanted(inst, props, "ElementName", element);
    diag::SetIfWanted(inst, props, "RecordFormat", "");
    diag::SetIfWanted(inst, props, "ServiceName", mstrServiceName);
    diag::SetIfWanted(inst, props, "ManagedElementName", mstrManagedElementName);
    diag::SetIfWanted(inst, props, "RecordData", mstrRecordData);
    diag::SetIfWanted(inst, props, "Locale", "en_US");
    if (IsPropertyInFilter("CreationTimeStamp", props))
        VyxCmpiProviderUtil::SetInstanceProperty(inst, "CreationTimeStamp", mCreationTimeStamp, true);
    // Read once, so the choice between null and a time and the time presented come from the same
    // value.
    const std::uint64_t expires = mExpirationDate;
    if (expires == 0)
        VyxCmpiProviderUtil::SetInstancePropertyNull(inst, "ExpirationDate");
    else if (IsPropertyInFilter("ExpirationDate", props))
        VyxCmpiProviderUtil::SetInstanceProperty(inst, "ExpirationDate", expires, true);
    diag::SetIfWanted(inst, props, "RecordType", static_cast<std::uint16_t>(muRecordType));
    // The derived class adds its properties last, to an instance that already has its keys and the
    // common ones.
    FillOwnProperties(props, inst);
    return true;
}

// The order of these writes is the file format: Deserialize reads the same fields in the same
// order, with the derived class's fields at the end. A common field added here must be added there
// at the same place. An expired record writes no file.
int VyxCIMDiagRecord::Serialize() {
    if (IsExpired()) return ES_ObjectExpired;
    QarnString payload, path;
    WriteProperty(&payload, mstrInstanceID);
    WriteProperty(&payload, mstrServiceName);
    WriteProperty(&payload, mstrManagedElementName);
    WriteProperty(&payload, mstrRecordData);
    WriteProperty(&payload, mstrOtherRecordTypeDescription);
    WriteProperty(&payload, std::uint64_t{mExpirationDate});
    WriteProperty(&payload, mCreationTimeStamp);
    WriteProperty(&payload, static_cast<std::uint16_t>(muRecordType));
    WriteOwnFields(payload);
    GetClassInstanceFilePath(path);
    return VyxCIMClassInstance::Serialize(payload, path, kClassVersion);
}

// The position moves on from read to read and is then passed to ReadOwnFields. The chain stops at
// the first field that cannot be read, so the object may be half filled when an error is returned
// and must not be used then.
int VyxCIMDiagRecord::Deserialize(QarnString* payload) {
    std::uint32_t at = 0;
    std::uint64_t expires = 0;
    std::uint16_t type = 0;
    const bool common = ReadProperty(payload, at, mstrInstanceID) && ReadProperty(payload, at, mstrServiceName) &&
                        ReadProperty(payload, at, mstrManagedElementName) && ReadProperty(payload, at, mstrRecordData) &&
                        ReadProperty(payload, at, mstrOtherRecordTypeDescription) &&
                        ReadProperty(payload, at, expires) && ReadProperty(payload, at, mCreationTimeStamp) &&
                        ReadProperty(payload, at, type);
    // A payload shorter than the class's fields is dropped with its file, like an expired one.
    if (!common) return ES_ObjectExpired;
    mExpirationDate = expires;
    muRecordType = type;
    // A derived class can ask for the expiry check before its own fields are read. The other
    // classes are checked on the next line, after their fields.
    if (ChecksExpiryEarly() && IsExpired()) return ES_ObjectExpired;
    if (!ReadOwnFields(*payload, at) || IsExpired()) return ES_ObjectExpired;
    // The key can be added only now that the InstanceID has been read, and it has to be there
    // before GetKeyString is called below.
    AddKey("InstanceID", mstrInstanceID);
    // A stored date of 0 means either that the run never reached its end or that its results are
    // kept without limit; DateCutRun tells the two apart. It must come before expiry::Due, which
    // is given the date it may have set.
    if (mExpirationDate == 0) DateCutRun();
    expiry::Due(ExpiresAt(), GetMofClassName(), GetKeyString());
    return 0;
}

// The setting record of a run has the job's id followed by ":0", so job "J" is looked up as "J:0".
// If the collection or the record is missing, or the record is of another class, the default of
// VyxCIMDiagSetting::Values applies.
std::uint32_t VyxCIMDiagRecord::RunPersistence(const QarnString& jobId) {
    VyxCIMClassInstances* settings = diag::Collection("QARN_DiagnosticSettingRecord");
    InstanceRef inst(settings ? settings->GetInstance(diag::Prefixed(jobId.c_str(), QarnString(":0")).c_str()) : nullptr);
    if (auto* setting = dynamic_cast<VyxCIMDiagSettingRecord*>(inst.get())) return setting->GetResultPersistence();
    return VyxCIMDiagSetting::Values{}.resultPersistence;
}

// Gives an undated record the expiry its run would have set. The job id is everything before the
// last colon, so "A:B:2" belongs to job "A:B"; a key without a colon is left undated.
void VyxCIMDiagRecord::DateCutRun() {
    const std::string& key = mstrInstanceID.str();
    const std::size_t colon = key.rfind(':');
    if (colon == std::string::npos) return;
    const QarnString jobId(key.substr(0, colon).c_str());
    // The record's creation time stands in for the end of the run when the job is not found.
    std::uint64_t ended = mCreationTimeStamp;
    {
        // Only a provider's load judges (and rewrites) a record: without its jobs there is none.
        VyxCIMClassInstances* jobs = diag::Collection("CIM_ConcreteJob");
        if (!jobs) return;
        InstanceRef inst(jobs->GetInstance(jobId.c_str()));
        if (auto* job = dynamic_cast<VyxCIMConcreteJob*>(inst.get())) {
            if (job->GetJobState() < JS_Completed) return;  // its run goes on in this process
            // A job that has finished gives a better end time than the record: its start plus the
            // time it took.
            ended = job->GetStartTime() + job->GetElapsedTime();
        }
    }
    // The braces above end the hold on the job before the setting record is looked up.
    const std::uint32_t persistence = RunPersistence(jobId);
    // This value means that results are kept without limit, so the date stays 0 and the file is
    // not rewritten.
    if (persistence == 0xFFFFFFFFu) return;
    // The persistence is scaled to the unit of the timestamps, so 60 adds 60000000. It is widened
    // to 64 bits first, because in 32 bits the product would overflow from 4295 upwards.
    mExpirationDate = ended + std::uint64_t{persistence} * 1000000u;
    // Called before Serialize, so that whatever the derived class changes in the record reaches
    // the file as well.
    TellCutOff();
    QarnDebug::Print(1, "%s[%s]: its run was cut off by a restart; it expires with the run's setting\r\n",
                     GetMofClassName(), mstrInstanceID.c_str());
    // The result is not used: the new date holds in memory either way. If that date has already
    // passed, Serialize returns ES_ObjectExpired and leaves the file untouched, and
    // FillInstanceProperties stops presenting the record.
    Serialize();
}

void VyxCIMDiagRecord::PrintMemory(const char* indent) {
    QarnDebug::Print(1, "%s%s[%s] service[%s] element[%s] data[%s] type[%u] expires[%llu]\r\n", indent,
                     GetMofClassName(), mstrInstanceID.c_str(), mstrServiceName.c_str(),
                     mstrManagedElementName.c_str(), mstrRecordData.c_str(), muRecordType,
                     static_cast<unsigned long long>(mExpirationDate.load()));
    VyxCIMClassInstance::PrintMemory(indent);
}

namespace diag {

// The record is filed first and its links after it, so that no link names a record that is not
// there. A false answer does not mean that nothing was filed: the record and some links may be in
// place when another link could not be stored.
bool FileRecord(VyxCIMDiagRecord* record, bool persist, const QarnString& testName, const QarnString& elementClass,
                const QarnString& deviceId, const QarnString& settingRecordId) {
    // A record that was to be kept but cannot be written is not filed: it would vanish at the
    // next start. The caller ends its run with the error.
    const QarnString id(record->GetKeyString());
    // The kind, like the id, is taken before FileInstance, which may delete the record.
    const RECORD_TYPE_T kind = record->GetLinkKind();
    if (FileInstance(record, persist) != Filed::kYes) return false;
    // The strings must follow the field order of the link's shape: element key, element class,
    // record id.
    bool stored = AddLink(kRecordAppliesToElement, {deviceId, elementClass, id}, kind, persist);
    // AddLink stands before "&& stored" so that it runs even when an earlier link failed; the
    // other way round, one failure would skip the links after it.
    stored = AddLink(kRecordAppliesToElement, {testName, QarnString("CIM_DiagnosticTest"), id}, kind, persist) && stored;
    // A setting record is not linked to itself, and the other kinds get this link only when the
    // run has a setting record.
    if (kind != RT_Setting && !settingRecordId.IsEmpty())
        stored = AddLink(kCorrespondingSettingsRecord, {settingRecordId, id}, kind, persist) && stored;
    stored = AddLink(kLogManagesRecord, {Prefixed("QARN:DiagnosticsLog_", testName), id}, kind, persist) && stored;
    return stored;
}

}  // namespace diag
