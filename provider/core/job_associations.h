#pragma once
// The two associations that tie every job into the CIM model: to the service whose method
// created it (CIM_OwningJobElement) and to the element it works on (CIM_AffectedJobElement).
// Both are persisted with the job and dropped once the job has expired or is gone.
#include <cstdint>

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

// Brings the jobs up to date (their collection drops its expired ones at its use) and answers
// whether jobs were dropped since `seen` (which it moves on): only then may an association have
// lost its job. Looking at every association's job at each use instead cost a self test's
// creation two lookups per association of the day. Caller holds the association collection's
// lock, which is taken before the jobs'.
bool JobsDropped(std::uint64_t& seen);

// Clients can neither change nor delete job associations.
template <typename Assoc, const char* ClassName, const char* KeyFile>
class VyxCIMJobAssociations : public VyxCIMProviderOwnedInstances {
public:
    const char* GetMofClassName() override { return ClassName; }
    const char* GetCollectionFile() override { return KeyFile; }
    VyxCIMClassInstance* CreateContainedInstance() override { return new Assoc("", "", ""); }
    // Gone with its job: no answer shows one whose job has expired, and the remover's sweep
    // takes it with the job.
    Expiry Expires() override { return Expiry::kWithOthers; }
    bool DropsExpiredOnUse() override { return JobsDropped(mJobDropsSeen); }

private:
    std::uint64_t mJobDropsSeen = 0;  // under mCS
};


inline constexpr char kOwningJobElementClass[] = "CIM_OwningJobElement";
inline constexpr char kOwningJobElementFile[] = "CIM_OwningJobElement.bin";
inline constexpr char kAffectedJobElementClass[] = "CIM_AffectedJobElement";
inline constexpr char kAffectedJobElementFile[] = "CIM_AffectedJobElement.bin";

using VyxCIMOwningJobElements =
    VyxCIMJobAssociations<VyxCIMOwningJobElement, kOwningJobElementClass, kOwningJobElementFile>;
using VyxCIMAffectedJobElements =
    VyxCIMJobAssociations<VyxCIMAffectedJobElement, kAffectedJobElementClass, kAffectedJobElementFile>;
