#pragma once
// Base of every collection: all instances of one CIM class by key string. Decides when they are
// rebuilt (on demand, after a model refresh, or 90 s after a stamped enumeration), keeps
// persistent collections in step with their files, and implements the collection-level CMPI
// operations with the administrator check.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "provider/core/support/QarnSync.h"
#include "provider/core/class_instance.h"
#include "provider/core/expiry.h"
#include "provider/core/key_file_ledger.h"

class VyxCIMClassInstances : public VyxCIMPersistenceObj {
public:
    VyxCIMClassInstances() = default;
    ~VyxCIMClassInstances() override;

    using VyxCIMPersistenceObj::Deserialize;
    using VyxCIMPersistenceObj::Serialize;

    virtual CMPIStatus ModifyInstance(const CMPIContext* ctx, const CMPIResult* result,
                                      const CMPIObjectPath* path, const CMPIInstance* inst,
                                      const char** properties);
    virtual CMPIStatus CreateInstance(const CMPIContext* ctx, const CMPIResult* result,
                                      const CMPIObjectPath* path, const CMPIInstance* inst);
    virtual CMPIStatus DeleteInstance(const CMPIContext* ctx, const CMPIResult* result,
                                      const CMPIObjectPath* path);
    virtual CMPIStatus ExecQuery(const CMPIResult* result, const CMPIObjectPath* path,
                                 const char* query, const char* language);
    virtual bool DeleteInstances(const std::vector<QarnString>& keys);
    virtual const char* GetMofClassName() = 0;
    // Volatile collections deliver fresh instances here; false: nothing enumerated.
    virtual bool EnumNonSerializableInstances(std::vector<VyxCIMClassInstance*>& instances);
    // Empty for a volatile collection; the key file's name for a persistent one.
    virtual const char* GetCollectionFile();
    virtual VyxCIMClassInstance* CreateContainedInstance();
    // A persisted collection whose instances expire by date answers true: every use then first
    // drops the instances that have expired, so none is presented past its date.
    virtual bool DropsExpiredOnUse() { return false; }
    // Whether the instances expire on their own: by a date each has (jobs, records), or with
    // the instances they name (a job's associations, a record's links). The remover's sweep
    // takes the dated ones first, then the others, in one pass (expiry.h).
    enum class Expiry { kNever, kByDate, kWithOthers };
    virtual Expiry Expires() { return Expiry::kNever; }
    // Drops the expired instances (their files go by the remover) and lowers next to the earliest
    // date to come; a collection that was never loaded is loaded first.
    void SweepExpired(std::uint64_t& next);
    // Moves on whenever expired instances were dropped: what goes with them looks again only then.
    std::uint64_t ExpiredDrops() const { return mExpiredDrops.load(); }
    // The keys of the instances that left the collection since `reader` last asked, for the
    // collections whose instances go with them: false at a reader's first call, when it has yet to
    // look at all its instances once. Kept only while a reader is registered, and only until every
    // reader has taken them.
    bool TakeLeft(const void* reader, std::vector<QarnString>& keys);
    virtual VyxCIMClassInstance* NewInstance(const CMPIInstance* inst);
    virtual void PrintMemory(const char* indent);
    // Brings the key file in step with the collection (persistent collections), at the cost of
    // what changed since (key_file_ledger.h); 4 when it could not be written.
    virtual int Serialize();
    // Restores the instances listed in the key file; 5 when it cannot be read. A key file that
    // exists but fails its checks is replaced by what the collection's folder holds.
    virtual int Deserialize();

    void SetPendingEnum() { mbEnumNeeded = true; }
    // The one instance filed under the key brought into the collection (made by `make` when it is
    // missing) or out of it, every other instance kept: for a change of one object the caller
    // brought into the model itself, which so costs no enumeration of the whole collection at its
    // next use. False, nothing changed, when the collection is to be enumerated anyway, is kept in
    // files, or the instance is one an enumeration keeps (volatile) or `make` gives none.
    bool ShowOne(const char* key, bool present, const std::function<VyxCIMClassInstance*()>& make);
    void EnumIfNeeded();
    void Enumerate();
    std::uint16_t GetCount();
    VyxCIMClassInstance* GetInstance(std::uint16_t index);
    // Every instance, each with a reference taken for the caller to give back: the collection as
    // it stood at one moment. A walk by index meets another call's re-enumeration between two
    // indexes (every view is built again after a change) and leaves instances out.
    std::vector<VyxCIMClassInstance*> HeldInstances();
    // Those of them whose key begins with `prefix`, held the same way. Keys are ordered by their
    // bytes, so these are one stretch of the collection: the walk costs what it finds, not what
    // the collection holds (a self test's end finds its own few records among thousands kept).
    std::vector<VyxCIMClassInstance*> HeldInstancesWithPrefix(const char* prefix);
    VyxCIMClassInstance* GetInstance(const char* key);
    VyxCIMClassInstance* GetInstance(const CMPIObjectPath* path);
    bool HasInstance(const char* key);
    void GetInstanceKeys(std::vector<QarnString>& keys);
    // False for a null instance, or when the key file could not be rewritten (the instance is
    // held all the same).
    bool AddInstance(VyxCIMClassInstance* inst);
    bool AddInstance(VyxCIMClassInstance* inst, bool serialize);  // caller holds mCS
    // Files several instances at once, the key file brought in step once for all of them: false
    // when it could not be written (the instances are held all the same).
    bool AddInstances(const std::vector<VyxCIMClassInstance*>& insts);
    bool DeleteInstance(const char* key);
    // Taking an instance out never waits for its holders (who may need this lock before they
    // give it back): the instance is retired and freed at its last release.
    void DeleteAllInstances();         // caller holds mCS
    void DeleteNonVolatileInstances();  // caller holds mCS

    static constexpr std::uint64_t kRefreshPeriod = 90000000;  // microseconds

    // Kept in files (a collection file): not built from the model.
    bool IsPersistent();

protected:
    bool HasExpiredInstance();  // caller holds mCS
    // Whether an instance dated by the collection's index has expired: only the earliest dates are
    // looked at, so a use costs what expired, not what is kept (caller holds mCS).
    bool DueByDate();
    // Takes the expired instances out; their files go by the provider's remover (caller holds
    // mCS). True when one went.
    bool DropExpired();
    // Drops those of the instances filed under keys that have expired (caller holds mCS); true
    // when one went.
    bool DropIfExpired(const std::vector<QarnString>& keys);
    // Every instance filed comes by here (caller holds mCS): a collection whose instances go with
    // others indexes them by the keys of those others.
    virtual void IndexFiled(VyxCIMClassInstance*) {}
    // Every change of mInstance calls this (caller holds mCS): index lookups keep a cursor.
    void InstancesChanged() { mCursorValid = false; }

    std::uint64_t mTimeOfLastRefresh = 0;
    std::atomic<bool> mbEnumNeeded{true};
    std::map<QarnString, VyxCIMClassInstance*> mInstance;
    CCriticalSection mCS;

private:
    // Loads the instance files of the collection's folder that pass their checks (the key file
    // is damaged); the relative paths of the files seen are added to seen.
    void RebuildFromFolder(std::vector<QarnString>& seen);
    // Loads one instance file; true when the instance was added.
    bool LoadInstanceFile(const QarnString& item);
    // Removes the instance files of the folder that neither the key file nor a loaded instance names.
    void SweepUnlistedFiles(const std::vector<QarnString>& listed);
    QarnString InstanceFolder();
    // The key file's bookkeeping of an instance filed or leaving (persistent collections; caller
    // holds mCS).
    void Filed(VyxCIMClassInstance* inst);
    void Left(VyxCIMClassInstance* inst);
    // Takes an instance out (Retire) that left the collection, told to the key file's bookkeeping.
    void Retire(VyxCIMClassInstance* inst, bool removeFile);

    // A walk by index (0, 1, 2, ...) continues from the last position instead of the start.
    std::map<QarnString, VyxCIMClassInstance*>::iterator mCursor;
    std::size_t mCursorIndex = 0;
    bool mCursorValid = false;
    bool mbLoadedOnce = false;  // the folder is swept at the first load only
    // Takes the dates told since (expiry::Due) into mDates, then drops stale entries at its front
    // (an instance gone, or one whose date moved) until the front is a live instance's own date.
    // UINT64_MAX when nothing is dated (caller holds mCS).
    std::uint64_t EarliestDate();
    // Dates of the instances of a collection whose instances expire by date, earliest first; an
    // entry may be stale (its instance gone or dated again), which EarliestDate finds at the front.
    // (Plain strings: a pair of QarnStrings would compare their text pointers.)
    std::set<std::pair<std::uint64_t, std::string>> mDates;  // under mCS
    // Takes the instance out as expired: its file goes by the remover (caller holds mCS).
    void DropOne(std::map<QarnString, VyxCIMClassInstance*>::iterator it);
    // The keys that left, for the readers of TakeLeft; all under mCS.
    void NoteLeft(const QarnString& key);
    std::vector<QarnString> mLeftKeys;
    std::uint64_t mLeftFrom = 0;  // the position of mLeftKeys[0] among all keys noted
    std::map<const void*, std::uint64_t> mLeftReaders;  // reader -> position of its next key
    KeyFileLedger mKeyFile;  // what the key file lists; under mCS
    std::atomic<std::uint64_t> mExpiredDrops{0};
};

// A persistent collection whose instances only the provider creates: clients can neither change
// nor delete them (CMPI status 7).
class VyxCIMProviderOwnedInstances : public VyxCIMClassInstances {
public:
    CMPIStatus ModifyInstance(const CMPIContext*, const CMPIResult*, const CMPIObjectPath*, const CMPIInstance*,
                              const char**) override {
        return {CMPI_RC_ERR_NOT_SUPPORTED, nullptr};
    }
    CMPIStatus DeleteInstance(const CMPIContext*, const CMPIResult*, const CMPIObjectPath*) override {
        return {CMPI_RC_ERR_NOT_SUPPORTED, nullptr};
    }
    using VyxCIMClassInstances::DeleteInstance;
};

// Gives back a reference taken on an instance when the scope ends.
class InstanceRef {
public:
    explicit InstanceRef(VyxCIMClassInstance* inst = nullptr) : mInst(inst) {}
    ~InstanceRef() {
        if (mInst) mInst->Release();
    }
    InstanceRef(const InstanceRef&) = delete;
    InstanceRef& operator=(const InstanceRef&) = delete;
    VyxCIMClassInstance* get() const { return mInst; }
    VyxCIMClassInstance* operator->() const { return mInst; }
    explicit operator bool() const { return mInst != nullptr; }

private:
    VyxCIMClassInstance* mInst;
};
