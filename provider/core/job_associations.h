#pragma once
// The two associations that tie every job into the CIM model: to the service whose method
// created it (CIM_OwningJobElement) and to the element it works on (CIM_AffectedJobElement).
// Both are persisted with the job and dropped once the job has expired or is gone.
#include <cstdint>
#include <map>
#include <string>

#include "provider/core/association.h"
#include "provider/core/class_instances.h"

// Shared by both job associations: three persisted strings, expiry through the job.
class VyxCIMJobAssociation : public VyxCIMAssociation {
public:
    using VyxCIMClassInstance::Serialize;
    int Deserialize(QarnString* payload) override;
    bool IsExpired() override;
    int Serialize() override;
    void PrintMemory(const char* prefix) override;

    const QarnString& JobId() const { return mstrJobID; }
    const QarnString& ElementId() const { return mstrElementID; }
    const QarnString& ElementClass() const { return mstrElementClass; }

protected:
    VyxCIMJobAssociation(const char* jobRole, const char* elementRole, const char* jobId,
                         const char* elementClass, const char* elementId);
    // Base classes of both ends, derived from the element class.
    virtual void AddBaseClasses() = 0;

    const char* mJobRole;
    const char* mElementRole;
    QarnString mstrJobID;
    QarnString mstrElementID;
    QarnString mstrElementClass;
};

class VyxCIMOwningJobElement : public VyxCIMJobAssociation {
public:
    // Note the order: owner id before owner class.
    VyxCIMOwningJobElement(const char* jobId, const char* ownerId, const char* ownerClass);
    const char* GetMofClassName() override { return "CIM_OwningJobElement"; }
    std::uint32_t GetClassVersion() override { return 101; }
    void SetBaseClass();

protected:
    void AddBaseClasses() override { SetBaseClass(); }
};

class VyxCIMAffectedJobElement : public VyxCIMJobAssociation {
public:
    // Note the order: affected class before affected id.
    VyxCIMAffectedJobElement(const char* jobId, const char* affectedClass, const char* affectedId);
    const char* GetMofClassName() override { return "CIM_AffectedJobElement"; }

protected:
    void AddBaseClasses() override;
};

// What both job association collections share: an association goes with its job (no answer
// shows one whose job has expired, and the remover's sweep takes it with the job), found by the
// job's key: each association is indexed by its job, and a use drops exactly those of the jobs
// that left the job collection since (expired or deleted). Looking at every association's job
// whenever any job left cost each expiry a lookup per association of the day.
class VyxCIMJobAssociationCollection : public VyxCIMProviderOwnedInstances {
public:
    Expiry Expires() override { return Expiry::kWithOthers; }
    // Caller holds mCS (the collection's use), which is taken before the jobs' lock: the jobs are
    // used first (those past their date leave), then the associations of the jobs that left go;
    // true (every association looked at) at the first use only.
    bool DropsExpiredOnUse() override;

private:
    void IndexFiled(VyxCIMClassInstance* inst) override;
    // Job id -> association key; an entry whose association is gone stays until its job leaves.
    // Under mCS.
    std::multimap<std::string, QarnString> mByJob;
};

// Clients can neither change nor delete job associations.
template <typename Assoc, const char* ClassName, const char* KeyFile>
class VyxCIMJobAssociations : public VyxCIMJobAssociationCollection {
public:
    const char* GetMofClassName() override { return ClassName; }
    const char* GetCollectionFile() override { return KeyFile; }
    VyxCIMClassInstance* CreateContainedInstance() override { return new Assoc("", "", ""); }
};


inline constexpr char kOwningJobElementClass[] = "CIM_OwningJobElement";
inline constexpr char kOwningJobElementFile[] = "CIM_OwningJobElement.bin";
inline constexpr char kAffectedJobElementClass[] = "CIM_AffectedJobElement";
inline constexpr char kAffectedJobElementFile[] = "CIM_AffectedJobElement.bin";

using VyxCIMOwningJobElements =
    VyxCIMJobAssociations<VyxCIMOwningJobElement, kOwningJobElementClass, kOwningJobElementFile>;
using VyxCIMAffectedJobElements =
    VyxCIMJobAssociations<VyxCIMAffectedJobElement, kAffectedJobElementClass, kAffectedJobElementFile>;
