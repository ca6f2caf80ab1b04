/*
 * Ties a job to the element that owns it or that it affects, and drops the tie once the job has
 * expired or is gone. Three strings per association go to disk; the roles come from the derived
 * constructors, and the base classes are worked out from the element's class name at construction
 * and again at load. The collection indexes associations by job id as they are filed, and a later
 * use goes through that index to drop those of jobs that left.
 */
#include "provider/core/job_associations.h"

#include <strings.h>

#include "provider/core/support/QarnDebug.h"
#include "provider/core/concrete_job.h"
#include "provider/core/data_container.h"

namespace {

const char* const kJobClass = "CIM_ConcreteJob";

struct BaseRow {
    const char* elementClass;
    std::vector<const char*> bases;
};

const std::vector<const char*> kLogicalTail = {"CIM_EnabledLogicalElement", "CIM_LogicalElement",
                                               "CIM_ManagedSystemElement", "CIM_ManagedElement"};

// Owner classes with bases of their own; every owner then gets the service tail.
const BaseRow kOwnerBases[] = {
    {"QARN_iSCSIConfigurationService", {"CIM_iSCSIConfigurationService"}},
    {"CIM_DiagnosticTest", {"CIM_DiagnosticService"}},
    {"CIM_AccountManagementService", {"CIM_SecurityService"}},
    {"CIM_RoleBasedAuthorizationService",
     {"CIM_PrivilegeManagementService", "CIM_AuthorizationService", "CIM_SecurityService"}},
};
const std::vector<const char*> kServiceTail = {"CIM_Service", "CIM_EnabledLogicalElement", "CIM_LogicalElement",
                                               "CIM_ManagedSystemElement", "CIM_ManagedElement"};

// Affected classes; "logical" rows end with the logical tail.
struct AffectedRow {
    const char* elementClass;
    std::vector<const char*> bases;
    // False for QARN_PhysicalPort, whose row runs up to CIM_ManagedElement by itself: the tail
    // would make it a logical element and repeat its last two bases.
    bool logicalTail;
};
const AffectedRow kAffectedBases[] = {
    {"QARN_PhysicalPort", {"CIM_PhysicalConnector", "CIM_PhysicalElement", "CIM_ManagedSystemElement", "CIM_ManagedElement"}, false},
    {"QARN_NetworkController", {"CIM_PCIDevice", "CIM_PCIController", "CIM_Controller", "CIM_LogicalDevice"}, true},
    {"QARN_PortController", {"CIM_PortController", "CIM_Controller", "CIM_LogicalDevice"}, true},
    {"QARN_EthernetPort", {"CIM_EthernetPort", "CIM_NetworkPort", "CIM_LogicalPort", "CIM_LogicalDevice"}, true},
    {"QARN_VLANEndpoint", {"CIM_LANEndpoint", "CIM_ProtocolEndpoint", "CIM_ServiceAccessPoint"}, true},
};

}  // namespace

// The role pointers are kept, not copied, so they must outlive the object; both derived classes
// pass literals. Base classes are left to the derived constructors, since a virtual call from here
// would not reach their AddBaseClasses.
VyxCIMJobAssociation::VyxCIMJobAssociation(const char* jobRole, const char* elementRole, const char* jobId,
                                           const char* elementClass, const char* elementId)
    : VyxCIMAssociation(kJobClass, jobRole, jobId, elementClass, elementRole, elementId),
      mJobRole(jobRole),
      mElementRole(elementRole),
      mstrJobID(jobId),
      mstrElementID(elementId),
      mstrElementClass(elementClass) {}

void VyxCIMJobAssociationCollection::IndexFiled(VyxCIMClassInstance* inst) {
    // The downcast is unchecked, so only job associations may be filed here.
    mByJob.emplace(static_cast<VyxCIMJobAssociation*>(inst)->JobId().c_str(), QarnString(inst->GetKeyString()));
}

bool VyxCIMJobAssociationCollection::DropsExpiredOnUse() {
    VyxCIMDataContainer* container = VyxCIMDataContainer::GetContainer(false);
    VyxCIMClassInstances* jobs = container ? container->GetInstanceProvider(kJobClass) : nullptr;
    if (!jobs) return false;
    std::vector<QarnString> left;
    if (!jobs->TakeLeft(this, left)) return true;
    // The keys for all jobs that left are gathered first, so the collection is written at most
    // once per use. A job with two associations here adds two keys, and its index range goes with
    // them.
    std::vector<QarnString> gone;
    for (const QarnString& job : left) {
        const auto range = mByJob.equal_range(job.c_str());
        for (auto it = range.first; it != range.second; ++it) gone.push_back(it->second);
        mByJob.erase(range.first, range.second);
    }
    if (DropIfExpired(gone)) Serialize();
    return false;
}

bool VyxCIMJobAssociation::IsExpired() {
    VyxCIMDataContainer* container = VyxCIMDataContainer::GetContainer(false);
    VyxCIMClassInstances* jobs = container ? container->GetInstanceProvider(kJobClass) : nullptr;
    InstanceRef inst(jobs ? jobs->GetInstance(mstrJobID.c_str()) : nullptr);
    // The cast gives null for a missing job and for an instance of another class alike, and both
    // count as expired.
    auto* job = dynamic_cast<VyxCIMConcreteJob*>(inst.get());
    return !job || job->IsExpired();
}

int VyxCIMJobAssociation::Serialize() {
    QarnString payload, path;
    // Deserialize reads these three strings in this same order, so the two must change together.
    WriteProperty(&payload, mstrJobID);
    WriteProperty(&payload, mstrElementID);
    WriteProperty(&payload, mstrElementClass);
    GetClassInstanceFilePath(path);
    return VyxCIMClassInstance::Serialize(payload, path, GetClassVersion());
}

int VyxCIMJobAssociation::Deserialize(QarnString* payload) {
    std::uint32_t at = 0;
    if (!ReadProperty(payload, at, mstrJobID) || !ReadProperty(payload, at, mstrElementID) ||
        !ReadProperty(payload, at, mstrElementClass))
        return 1;
    // This needs the job id just read; 3 marks an expired association, 1 a payload that could not
    // be read.
    if (IsExpired()) return 3;
    SetMember(mJobRole, kJobClass, mstrJobID.c_str());
    SetMember(mElementRole, mstrElementClass.c_str(), mstrElementID.c_str());
    // An object made by CreateContainedInstance already got bases for an empty class name; left in
    // place, they would stand beside the new ones. The members are set first because
    // AddBaseClasses goes by the new name.
    mMember1.mBaseClasses.clear();
    mMember2.mBaseClasses.clear();
    AddBaseClasses();
    return VyxCIMPersistenceObj::Deserialize(payload);
}

void VyxCIMJobAssociation::PrintMemory(const char* prefix) {
    QarnDebug::Print(1, "%s::%s at address[%p]\r\n", prefix, GetMofClassName(), static_cast<void*>(this));
    VyxCIMAssociation::PrintMemory(prefix);
    QarnDebug::Print(1, "%smstrJobID[%s] mstrElementID[%s] mstrElementClass[%s]\r\n", prefix, mstrJobID.c_str(),
                     mstrElementID.c_str(), mstrElementClass.c_str());
}

VyxCIMOwningJobElement::VyxCIMOwningJobElement(const char* jobId, const char* ownerId, const char* ownerClass)
    : VyxCIMJobAssociation("OwnedElement", "OwningElement", jobId, ownerClass, ownerId) {
    SetBaseClass();
}

void VyxCIMOwningJobElement::SetBaseClass() {
    AddBaseClass(kJobClass, "CIM_Job");
    const char* owner = mMember2.mClassName.c_str();
    // CIM_AccountManagementService ends with six bases, CIM_SecurityService and the five of the
    // tail; an owner found in no row gets the five alone.
    for (const BaseRow& row : kOwnerBases) {
        if (strcasecmp(row.elementClass, owner) != 0) continue;
        for (const char* base : row.bases) mMember2.mBaseClasses.push_back(QarnString(base));
        break;
    }
    for (const char* base : kServiceTail) mMember2.mBaseClasses.push_back(QarnString(base));
}

VyxCIMAffectedJobElement::VyxCIMAffectedJobElement(const char* jobId, const char* affectedClass,
                                                   const char* affectedId)
    : VyxCIMJobAssociation("AffectingElement", "AffectedElement", jobId, affectedClass, affectedId) {
    AddBaseClasses();
}

void VyxCIMAffectedJobElement::AddBaseClasses() {
    mMember1.mBaseClasses.push_back(QarnString("CIM_Job"));
    const char* affected = mMember2.mClassName.c_str();
    // Stays true when no row matches, so an unlisted class still gets the four logical bases.
    // QARN_VLANEndpoint gets its own three and those four, seven in all.
    bool tail = true;
    for (const AffectedRow& row : kAffectedBases) {
        if (strcasecmp(row.elementClass, affected) != 0) continue;
        for (const char* base : row.bases) mMember2.mBaseClasses.push_back(QarnString(base));
        tail = row.logicalTail;
        break;
    }
    if (tail)
        for (const char* base : kLogicalTail) mMember2.mBaseClasses.push_back(QarnString(base));
}
