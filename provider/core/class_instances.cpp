/*
 * Holds the instances of one CIM class in a map by key string and answers lookups, walks and
 * client operations from it. EnumIfNeeded decides when Enumerate runs: a persistent collection is
 * then loaded from its files or rid of what expired, while a volatile one has its instances
 * replaced by fresh ones. The lookups do not trigger this themselves, so a caller wanting current
 * content calls EnumIfNeeded first. An instance leaves the map before it is retired, so that no
 * later lookup can find it while earlier holders finish with it. The map, date index, cursor and
 * key file ledger share the lock mCS, which nested calls take again on the same thread.
 */
#include "provider/core/class_instances.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>

#include "provider/core/support/QarnDebug.h"
#include "provider/core/support/QarnTimer.h"
#include "provider/core/cmpi_util.h"
#include "provider/core/dropped_files.h"
#include "provider/core/as_declared.h"
#include "provider/core/listed_properties.h"

// The derived part is already gone here, so a virtual call would reach the base version.
// DeleteAllInstances makes no virtual call on the collection and can still run.
VyxCIMClassInstances::~VyxCIMClassInstances() {
    CSingleLock lock(&mCS, true);
    DeleteAllInstances();
}

bool VyxCIMClassInstances::EnumNonSerializableInstances(std::vector<VyxCIMClassInstance*>&) { return false; }

const char* VyxCIMClassInstances::GetCollectionFile() { return ""; }

// With no blank instance to fill, LoadInstanceFile adds nothing and InstanceFolder falls back to
// the collection's own class name.
VyxCIMClassInstance* VyxCIMClassInstances::CreateContainedInstance() { return nullptr; }

// A class that keeps this default refuses creation by clients: CreateInstance turns the null into
// CMPI_RC_ERR_FAILED.
VyxCIMClassInstance* VyxCIMClassInstances::NewInstance(const CMPIInstance*) { return nullptr; }

// A null name and an empty one both count as volatile. The answer steers Enumerate, Serialize and
// the key file bookkeeping, so a class must give the same kind of answer throughout its life.
bool VyxCIMClassInstances::IsPersistent() {
    const char* file = GetCollectionFile();
    return file && *file;
}

void VyxCIMClassInstances::PrintMemory(const char* indent) {
    QarnDebug::Print(1, "%smTimeOfLastRefresh[%llu] mbEnumNeeded[%d]\r\n", indent,
                     static_cast<unsigned long long>(mTimeOfLastRefresh), mbEnumNeeded.load() ? 1 : 0);
    for (auto& [key, inst] : mInstance) inst->PrintMemory(indent);
    mCS.PrintMemory(indent);
}

void VyxCIMClassInstances::EnumIfNeeded() {
    // The flag is tested under the collection lock: a caller that finds it cleared by another
    // thread waits until that thread has filled the collection, rather than using it half-read.
    CSingleLock lock(&mCS, true);
    // A stamp of 0 switches the timed refresh off. With a stamp of 1000000 the collection becomes
    // due once the clock passes 91000000, that is 90 seconds later.
    const bool dueByTime = mTimeOfLastRefresh != 0 &&
                           QarnTimer::GetTimeStamp() > mTimeOfLastRefresh + kRefreshPeriod;
    // The exchange stands first so that the flag is cleared even when the time is due as well. It
    // is cleared before the work starts: SetPendingEnum takes no lock, and a request made during
    // the enumeration stays set for the next use.
    if (mbEnumNeeded.exchange(false) || dueByTime || (DropsExpiredOnUse() && HasExpiredInstance())) Enumerate();
}

// Dated collections ask the date index; the others have no such index and are walked until the
// first expired instance.
bool VyxCIMClassInstances::HasExpiredInstance() {
    if (Expires() == Expiry::kByDate) return DueByDate();
    for (auto& [key, inst] : mInstance)
        if (inst->IsExpired()) return true;
    return false;
}

// Returns the earliest date that still holds, repairing the index on the way. With (100, A) and
// (200, B) filed and A since moved to 300, the front entry does not match, is filed again as (300,
// A), and 200 is returned if B is unchanged.
std::uint64_t VyxCIMClassInstances::EarliestDate() {
    for (auto& [at, key] : expiry::TakeTold(GetMofClassName())) mDates.emplace(at, key);
    while (!mDates.empty()) {
        const auto front = mDates.begin();
        auto it = mInstance.find(QarnString(front->second.c_str()));
        // 0 stands both for an instance that is gone and for one without a date; either way the
        // entry is dropped and not filed again.
        const std::uint64_t at = it == mInstance.end() ? 0 : it->second->ExpiresAt();
        if (at == front->first) return at;
        // Copied because erasing the entry destroys the string it holds, and the key is still
        // needed to file it again.
        const std::string key = front->second;
        mDates.erase(front);
        if (at != 0) mDates.emplace(at, key);  // dated again without a word: filed at its date now
    }
    return UINT64_MAX;
}

bool VyxCIMClassInstances::DueByDate() {
    const std::uint64_t at = EarliestDate();
    if (at == UINT64_MAX) return false;
    // The find succeeds because EarliestDate has just left a live instance's entry at the front;
    // the lock held by the caller keeps it so.
    const auto it = mInstance.find(QarnString(mDates.begin()->second.c_str()));
    return it->second->IsExpired();
}

// The key is noted while the map entry still exists, and the path is read before Retire, after
// which the instance may be freed. The caller must have moved its own iterator on, since this one
// is invalid afterwards.
void VyxCIMClassInstances::DropOne(std::map<QarnString, VyxCIMClassInstance*>::iterator it) {
    VyxCIMClassInstance* inst = it->second;
    NoteLeft(it->first);
    mInstance.erase(it);
    InstancesChanged();
    Left(inst);
    // Its file goes by the provider's remover (dropped_files.h): a call that finds thousands
    // expired unlinks none of them while others wait for it.
    QarnString path;
    inst->GetClassInstanceFilePath(path);
    inst->Retire(false);
    dropped_files::Drop(path);
}

// A dated collection takes entries from the front of the index until the earliest is not yet due;
// another is walked once from start to end. The caller writes the key file afterwards.
bool VyxCIMClassInstances::DropExpired() {
    const bool byDate = Expires() == Expiry::kByDate;
    bool dropped = false;
    auto it = mInstance.begin();
    while (true) {
        if (byDate) {
            if (!DueByDate()) break;
            it = mInstance.find(QarnString(mDates.begin()->second.c_str()));
            // The entry goes before its instance does, while the front is known to belong to it.
            mDates.erase(mDates.begin());
        } else {
            while (it != mInstance.end() && !it->second->IsExpired()) ++it;
            if (it == mInstance.end()) break;
        }
        // The step happens before the call, so the walk already stands on the next entry when this
        // one is erased; erasing from a map leaves other iterators valid.
        DropOne(it++);
        dropped = true;
    }
    // One step for the whole pass, however many instances went: readers compare the value and do
    // not count with it.
    if (dropped) ++mExpiredDrops;
    return dropped;
}

// Keys that are missing, repeated or not yet expired are passed over. A date entry left behind by
// a dropped instance is discarded when EarliestDate meets it at the front.
bool VyxCIMClassInstances::DropIfExpired(const std::vector<QarnString>& keys) {
    bool dropped = false;
    for (const QarnString& key : keys) {
        auto it = mInstance.find(key);
        if (it == mInstance.end() || !it->second->IsExpired()) continue;
        DropOne(it);
        dropped = true;
    }
    if (dropped) ++mExpiredDrops;
    return dropped;
}

void VyxCIMClassInstances::NoteLeft(const QarnString& key) {
    if (!mLeftReaders.empty()) mLeftKeys.push_back(key);
}

// Positions count all keys ever noted, so they stay valid when the front of the list is cut. With
// mLeftFrom 10 and five keys, end is 15; a reader at 12 receives the last three and moves to 15.
bool VyxCIMClassInstances::TakeLeft(const void* reader, std::vector<QarnString>& keys) {
    CSingleLock lock(&mCS, true);
    const std::uint64_t end = mLeftFrom + mLeftKeys.size();
    // A new reader starts at the end and so receives no keys at its first call; a known reader
    // keeps its position, as emplace does not overwrite it.
    auto [at, fresh] = mLeftReaders.emplace(reader, end);
    for (std::uint64_t i = at->second; i < end; ++i) keys.push_back(mLeftKeys[i - mLeftFrom]);
    at->second = end;
    // What every reader has taken is cut off. If another reader still stands at 10 in the example,
    // nothing goes; once it reaches 15 too, the five keys are erased and mLeftFrom becomes 15.
    std::uint64_t lowest = end;
    for (auto& [r, next] : mLeftReaders) lowest = std::min(lowest, next);
    mLeftKeys.erase(mLeftKeys.begin(), mLeftKeys.begin() + static_cast<std::ptrdiff_t>(lowest - mLeftFrom));
    mLeftFrom = lowest;
    return !fresh;
}

// The use comes first because it loads a collection that is still empty and drops what is due.
// With no date to come, EarliestDate gives UINT64_MAX and next keeps its value.
void VyxCIMClassInstances::SweepExpired(std::uint64_t& next) {
    EnumIfNeeded();
    CSingleLock lock(&mCS, true);
    if (!IsPersistent() || mInstance.empty()) return;
    // Those that go with others went at the use above, which looks at what those others left.
    if (Expires() != Expiry::kByDate) return;
    if (DropExpired()) Serialize();
    next = std::min(next, EarliestDate());
}

// An empty persistent collection is read from its files, also when it was loaded before and has
// emptied since. Serialize follows in both cases, so that entries dropped or renamed during the
// load reach the key file.
void VyxCIMClassInstances::Enumerate() {
    CSingleLock lock(&mCS, true);
    if (IsPersistent()) {
        if (mInstance.empty()) Deserialize();
        else DropExpired();
        Serialize();
        return;
    }
    // Instances marked mbVolatile survive the rebuild; a fresh one with the same key replaces such
    // an instance in AddInstance.
    if (!mInstance.empty()) DeleteNonVolatileInstances();
    std::vector<VyxCIMClassInstance*> fresh;
    if (EnumNonSerializableInstances(fresh)) {
        for (VyxCIMClassInstance* inst : fresh) AddInstance(inst, false);
    } else {
        // On false the list may still hold instances, which belong to this method and were never
        // filed, so they are deleted directly.
        for (VyxCIMClassInstance* inst : fresh) delete inst;
    }
}

bool VyxCIMClassInstances::ShowOne(const char* key, bool present,
                                   const std::function<VyxCIMClassInstance*()>& make) {
    // Under the collection lock, as an enumeration: one that ran meanwhile has read the model as
    // the caller left it, and this only finds the instance already as it should be.
    CSingleLock lock(&mCS, true);
    // With an enumeration pending, a single change would be pointless, as the whole collection is
    // about to be rebuilt from the model.
    if (!key || mbEnumNeeded || IsPersistent()) return false;
    const QarnString name(key);
    auto it = mInstance.find(name);
    if (it != mInstance.end()) {
        if (present) return true;
        VyxCIMClassInstance* inst = it->second;
        if (inst->mbVolatile) return false;
        mInstance.erase(it);
        InstancesChanged();
        inst->Retire(false);
        return true;
    }
    if (!present) return true;
    VyxCIMClassInstance* inst = make();
    // The instance must carry the key it was asked for, or it would be filed under a name that
    // later calls cannot match to it. Deleting a null pointer does nothing.
    if (!inst || name != QarnString(inst->GetKeyString())) {
        delete inst;
        return false;
    }
    mInstance[name] = inst;
    InstancesChanged();
    return true;
}

std::uint16_t VyxCIMClassInstances::GetCount() {
    CSingleLock lock(&mCS, true);
    return static_cast<std::uint16_t>(mInstance.size());
}

// Each successful call takes a reference that the caller must release. A walk 0, 1, 2 moves the
// cursor one step per call; a smaller index, or a change to the map, starts again from the
// beginning.
VyxCIMClassInstance* VyxCIMClassInstances::GetInstance(std::uint16_t index) {
    CSingleLock lock(&mCS, true);
    if (index >= mInstance.size()) return nullptr;
    if (!mCursorValid || index < mCursorIndex) {
        mCursor = mInstance.begin();
        mCursorIndex = 0;
        mCursorValid = true;
    }
    std::advance(mCursor, index - mCursorIndex);
    mCursorIndex = index;
    mCursor->second->AddRef();
    return mCursor->second;
}

std::vector<VyxCIMClassInstance*> VyxCIMClassInstances::HeldInstances() {
    CSingleLock lock(&mCS, true);
    std::vector<VyxCIMClassInstance*> held;
    held.reserve(mInstance.size());
    for (auto& [key, inst] : mInstance) {
        inst->AddRef();
        held.push_back(inst);
    }
    return held;
}

// For the prefix "AB" among the keys AA, AB1, AB2 and AC, the walk begins at AB1 and ends at AC.
// An empty prefix matches every key; a null one is not allowed.
std::vector<VyxCIMClassInstance*> VyxCIMClassInstances::HeldInstancesWithPrefix(const char* prefix) {
    CSingleLock lock(&mCS, true);
    std::vector<VyxCIMClassInstance*> held;
    const std::size_t length = std::strlen(prefix);
    for (auto it = mInstance.lower_bound(QarnString(prefix));
         it != mInstance.end() && std::strncmp(it->first.c_str(), prefix, length) == 0; ++it) {
        it->second->AddRef();
        held.push_back(it->second);
    }
    return held;
}

VyxCIMClassInstance* VyxCIMClassInstances::GetInstance(const char* key) {
    CSingleLock lock(&mCS, true);
    auto it = mInstance.find(QarnString(key));
    if (it == mInstance.end()) return nullptr;
    it->second->AddRef();
    return it->second;
}

// The instance itself decides whether the path means it, so this walks the map instead of looking
// up a key. The one found carries a reference for the caller.
VyxCIMClassInstance* VyxCIMClassInstances::GetInstance(const CMPIObjectPath* path) {
    if (!path) return nullptr;
    CSingleLock lock(&mCS, true);
    for (auto& [key, inst] : mInstance) {
        if (inst->IsThisInstance(path)) {
            inst->AddRef();
            return inst;
        }
    }
    return nullptr;
}

bool VyxCIMClassInstances::HasInstance(const char* key) {
    CSingleLock lock(&mCS, true);
    return mInstance.count(QarnString(key)) != 0;
}

void VyxCIMClassInstances::GetInstanceKeys(std::vector<QarnString>& keys) {
    CSingleLock lock(&mCS, true);
    keys.clear();
    for (auto& [key, inst] : mInstance) keys.push_back(key);
}

bool VyxCIMClassInstances::AddInstance(VyxCIMClassInstance* inst) {
    CSingleLock lock(&mCS, true);
    return AddInstance(inst, true);
}

// A null entry is skipped, and of two instances with the same key the later one stays.
bool VyxCIMClassInstances::AddInstances(const std::vector<VyxCIMClassInstance*>& insts) {
    CSingleLock lock(&mCS, true);
    for (VyxCIMClassInstance* inst : insts) AddInstance(inst, false);
    return Serialize() == 0;
}

// Files the instance and replaces one with the same key. Without serialize the change stays in
// memory and the ledger until someone calls Serialize, which lets a load or a batch write once.
bool VyxCIMClassInstances::AddInstance(VyxCIMClassInstance* inst, bool serialize) {
    if (!inst) return false;
    QarnString key(inst->GetKeyString());
    auto it = mInstance.find(key);
    if (it != mInstance.end()) {
        QarnDebug::Print(1, "%s::AddInstance(%s) INSTANCE ALREADY EXISTS!!!\r\n", GetMofClassName(), key.c_str());
        VyxCIMClassInstance* old = it->second;
        mInstance.erase(it);
        InstancesChanged();
        // The new instance may already have written the same file: only drop the old one's
        // file when it lies elsewhere.
        QarnString oldPath, newPath;
        old->GetClassInstanceFilePath(oldPath);
        inst->GetClassInstanceFilePath(newPath);
        Retire(old, oldPath != newPath);
    }
    mInstance[key] = inst;
    InstancesChanged();
    // Told after the old instance was reported as left: when both share a path, the ledger's last
    // word must be that the path is in use.
    Filed(inst);
    IndexFiled(inst);
    // A date of 0 means the instance does not expire and gets no entry. An entry from an earlier
    // instance under this key may remain; EarliestDate sorts it out.
    if (Expires() == Expiry::kByDate)
        if (const std::uint64_t at = inst->ExpiresAt()) mDates.emplace(at, key.c_str());
    return !serialize || Serialize() == 0;
}

// The result tells whether the key was found. The key is noted before the erase, for the readers
// of TakeLeft.
bool VyxCIMClassInstances::DeleteInstance(const char* key) {
    CSingleLock lock(&mCS, true);
    auto it = mInstance.find(QarnString(key));
    if (it == mInstance.end()) return false;
    VyxCIMClassInstance* inst = it->second;
    NoteLeft(it->first);
    mInstance.erase(it);
    InstancesChanged();
    inst->DeleteInstance();
    Retire(inst, true);
    Serialize();
    return true;
}

bool VyxCIMClassInstances::DeleteInstances(const std::vector<QarnString>& keys) {
    bool all = true;
    // The call stands left of the && so that a missing key does not stop the remaining deletions.
    // Each deletion takes the lock for itself, so other threads may get in between.
    for (const QarnString& key : keys) all = DeleteInstance(key.c_str()) && all;
    return all;
}

// The map is emptied by the swap before the first instance is retired, so nothing reached from
// Retire finds a half-emptied collection. Retire(false) leaves the instance files in place.
void VyxCIMClassInstances::DeleteAllInstances() {
    std::map<QarnString, VyxCIMClassInstance*> gone;
    gone.swap(mInstance);
    mDates.clear();
    mKeyFile.AllLeft();
    for (auto& [key, inst] : gone) inst->Retire(false);
    InstancesChanged();
}

void VyxCIMClassInstances::DeleteNonVolatileInstances() {
    // Keys are gathered first because erasing inside the range loop would invalidate its iterator.
    std::vector<QarnString> keys;
    for (auto& [key, inst] : mInstance)
        if (!inst->mbVolatile) keys.push_back(key);
    for (const QarnString& key : keys) {
        VyxCIMClassInstance* inst = mInstance[key];
        mInstance.erase(key);
        InstancesChanged();
        Left(inst);
        inst->Retire(false);
    }
}

void VyxCIMClassInstances::Filed(VyxCIMClassInstance* inst) {
    if (!IsPersistent()) return;
    QarnString path;
    inst->GetClassInstanceFilePath(path);
    mKeyFile.Filed(path);
}

void VyxCIMClassInstances::Left(VyxCIMClassInstance* inst) {
    if (!IsPersistent()) return;
    QarnString path;
    inst->GetClassInstanceFilePath(path);
    mKeyFile.Left(path);
}

// The path is taken first because the instance may be freed by its own Retire. The ledger hears of
// the departure here, so callers need not call Left as well.
void VyxCIMClassInstances::Retire(VyxCIMClassInstance* inst, bool removeFile) {
    if (!IsPersistent()) {
        inst->Retire(removeFile);
        return;
    }
    QarnString path;
    inst->GetClassInstanceFilePath(path);
    mKeyFile.Left(path);
    inst->Retire(removeFile);
    // A dead entry stays listed only while its file is gone or past its date: one whose file
    // could not be removed would come back at the next start.
    if (removeFile && RelativeFileExists(path)) mKeyFile.WriteAnew();
}

// Returns 0 on success and also for a volatile collection, which has nothing to write, so callers
// can treat any other value as a failed write.
int VyxCIMClassInstances::Serialize() {
    if (!IsPersistent()) return 0;
    CSingleLock lock(&mCS, true);
    return mKeyFile.Sync(GetCollectionFile()) ? 0 : 4;
}

// Reads a record into a blank instance and files it without writing the key file; the caller does
// that after the whole load. A file that cannot be read, or fails for a reason other than expiry,
// is left where it is.
bool VyxCIMClassInstances::LoadInstanceFile(const QarnString& item) {
    if (!IsSafeRelativePath(item)) return false;  // a key file may not point outside the root
    VyxCIMClassInstance* inst = CreateContainedInstance();
    if (!inst) return false;
    QarnString record;
    if (!GetFileBuffer(item, inst->GetClassVersion(), record)) {
        delete inst;
        return false;
    }
    const int result = inst->Deserialize(&record);
    QarnString path;
    inst->GetClassInstanceFilePath(path);
    if (result != 0) {
        if (result == 3) {  // expired: its files go by the provider's remover
            dropped_files::Drop(item);
            if (path != item) dropped_files::Drop(path);
        }
        delete inst;
        return false;
    }
    // Files named by an older (lossy) rule move to the current name, so that the key file
    // written next lists a file that exists.
    if (path != item) {
        // If a file already exists under the current name, it is kept and the old one removed; a
        // rename would otherwise put the old file in its place.
        if (RelativeFileExists(path)) RemoveRelativeFilePath(item);
        else RenameRelativeFilePath(item, path);
    }
    AddInstance(inst, false);
    return true;
}

QarnString VyxCIMClassInstances::InstanceFolder() {
    // Instance files lie under the class name of the instances, which is what a blank one says.
    std::unique_ptr<VyxCIMClassInstance> blank(CreateContainedInstance());
    return QarnString(blank ? blank->GetMofClassName() : GetMofClassName());
}

void VyxCIMClassInstances::RebuildFromFolder(std::vector<QarnString>& seen) {
    std::vector<QarnString> files;
    ListRelativeFiles(InstanceFolder(), files);
    LogLine("%s: key file %s is damaged; the collection is rebuilt from its folder", GetMofClassName(),
            GetCollectionFile());
    for (const QarnString& file : files) {
        // Noted whether or not the file loads: Deserialize passes this list to the sweep, which
        // then spares files that could not be read.
        seen.push_back(file);
        LoadInstanceFile(file);
    }
}

// Listed files are kept even when they failed to load. The paths of loaded instances are added
// because a file may have been renamed during the load and no longer match its listed name.
void VyxCIMClassInstances::SweepUnlistedFiles(const std::vector<QarnString>& listed) {
    std::set<QarnString> keep(listed.begin(), listed.end());
    for (auto& [key, inst] : mInstance) {
        QarnString path;
        inst->GetClassInstanceFilePath(path);
        keep.insert(path);
    }
    std::vector<QarnString> files;
    ListRelativeFiles(InstanceFolder(), files, true);
    for (const QarnString& file : files)
        if (!keep.count(file)) dropped_files::Drop(file);
}

int VyxCIMClassInstances::Deserialize() {
    // Only the first load sweeps: later a writer may have written an instance file that it has
    // not added yet.
    const bool first = !mbLoadedOnce;
    mbLoadedOnce = true;
    std::vector<QarnString> listed;
    QarnString payload;
    const QarnString keyFile(GetCollectionFile());
    int result = 0;
    bool whole = false;
    KeyFileStamp stamp;
    if (ReadKeyFile(keyFile, payload, &whole, &stamp)) {
        std::uint32_t offset = 0;
        QarnString item;
        while (GetBufferNextItem(&payload, offset, item)) listed.push_back(item);
        // A file read short (an append cut off) or ending inside an entry is written anew before
        // anything is added to it: an entry appended after the cut would never be read.
        const bool clean = whole && offset == payload.str().size();
        // The ledger learns the list before the instances are loaded, since each load reports its
        // own filing to it. A null stamp marks the file as one that must not be appended to.
        mKeyFile.Read(listed, clean ? &stamp : nullptr);
        for (const QarnString& listedItem : listed) LoadInstanceFile(listedItem);
    } else if (RelativeFileExists(keyFile)) {
        mKeyFile.Read({}, nullptr);
        RebuildFromFolder(listed);
    } else {
        mKeyFile.Read({}, nullptr);
        result = 5;  // no key file: nothing was stored, and what lies in the folder is left over
    }
    if (first) {
        SweepUnlistedFiles(listed);
        RemoveLeftoverCopies(keyFile);
    }
    return result;
}

// Access is checked first, then the values against the class declaration, and only then is an
// instance made. The object path is returned once the instance has been added.
CMPIStatus VyxCIMClassInstances::CreateInstance(const CMPIContext* ctx, const CMPIResult* result,
                                                const CMPIObjectPath* path, const CMPIInstance* ci) {
    QarnDebug::Print(1, "%s::CreateInstance()\r\n", GetMofClassName());
    CSingleLock lock(&mCS, true);
    if (!IsAdmin(ctx)) return {CMPI_RC_ERR_ACCESS_DENIED, nullptr};
    const CMPIInstance* typed = nullptr;
    const CMPIStatus refused = InstanceAsDeclared(VyxCIMClassInstance::GetBroker(), GetMofClassName(), ci, typed);
    if (refused.rc != CMPI_RC_OK) return refused;
    VyxCIMClassInstance* inst = NewInstance(typed);
    if (!inst) return {CMPI_RC_ERR_FAILED, nullptr};
    // This reference belongs to the method, apart from the one the collection holds, and keeps the
    // instance alive until the path has been built. InstanceRef gives it back on every return
    // below.
    inst->AddRef();
    InstanceRef ref(inst);
    if (!AddInstance(inst)) return {CMPI_RC_ERR_FAILED, nullptr};
    CMPIObjectPath* op = nullptr;
    QarnString ns = PathNameSpace(path);
    if (inst->GetObjectPath(ns.c_str(), op).rc != CMPI_RC_OK || !op) return {CMPI_RC_ERR_FAILED, nullptr};
    result->ft->returnObjectPath(result, op);
    result->ft->returnDone(result);
    return {CMPI_RC_OK, nullptr};
}

// The collection lock is not held across the change; the reference taken by GetInstance keeps the
// instance alive even if another call takes it out meanwhile. Since values are checked before the
// instance is required, a wrong type is reported even for a path that names nothing.
CMPIStatus VyxCIMClassInstances::ModifyInstance(const CMPIContext* ctx, const CMPIResult* result,
                                                const CMPIObjectPath* path, const CMPIInstance* ci,
                                                const char** properties) {
    if (!IsAdmin(ctx)) return {CMPI_RC_ERR_ACCESS_DENIED, nullptr};
    // Every class's modify reads only what the PropertyList admits, so none writes or refuses a
    // property the list leaves out.
    const CMPIInstance* listed = ListedProperties(VyxCIMClassInstance::GetBroker(), ci, properties);
    if (ci && !listed) return {CMPI_RC_ERR_FAILED, nullptr};
    // Each value as the class declares it: one of another type is taken when it fits and refused,
    // naming the property, when it does not, before the class reads or writes anything. A value
    // the instance holds, given back as it is, is never refused for its domain.
    InstanceRef inst(GetInstance(path));
    CMPIInstance* held = nullptr;
    // Without readable current values the check simply has none to compare with; the modification
    // itself still goes on.
    if (inst && inst->GetInstance(path, nullptr, held).rc != CMPI_RC_OK) held = nullptr;
    const CMPIInstance* typed = nullptr;
    const CMPIStatus refused =
        InstanceAsDeclared(VyxCIMClassInstance::GetBroker(), GetMofClassName(), listed, typed, held);
    if (refused.rc != CMPI_RC_OK) return refused;
    if (!inst) return {CMPI_RC_ERR_NOT_FOUND, nullptr};
    QarnDebug::Print(1, "%s::ModifyInstance(%s)\r\n", GetMofClassName(), inst->GetKeyString());
    CMPIStatus st = inst->ModifyInstance(typed, properties);
    if (st.rc == CMPI_RC_OK) result->ft->returnDone(result);
    return st;
}

// The instance is asked first and may refuse, in which case it stays in the map and the client
// gets NOT_FOUND. Leaving the loop right after the erase matters, since the iterator is then
// invalid.
CMPIStatus VyxCIMClassInstances::DeleteInstance(const CMPIContext* ctx, const CMPIResult* result,
                                                const CMPIObjectPath* path) {
    CSingleLock lock(&mCS, true);
    if (!path) return {CMPI_RC_ERR_FAILED, nullptr};
    if (!IsAdmin(ctx)) return {CMPI_RC_ERR_ACCESS_DENIED, nullptr};
    for (auto it = mInstance.begin(); it != mInstance.end(); ++it) {
        VyxCIMClassInstance* inst = it->second;
        if (!inst->IsThisInstance(path)) continue;
        QarnDebug::Print(1, "%s::DeleteInstance(%s)\r\n", GetMofClassName(), inst->GetKeyString());
        if (!inst->DeleteInstance()) return {CMPI_RC_ERR_NOT_FOUND, nullptr};
        mInstance.erase(it);
        InstancesChanged();
        Retire(inst, IsPersistent());
        if (Serialize() != 0) return {CMPI_RC_ERR_FAILED, nullptr};
        result->ft->returnDone(result);
        return {CMPI_RC_OK, nullptr};
    }
    return {CMPI_RC_ERR_NOT_FOUND, nullptr};
}

// Each instance evaluates the query for itself. One that fails or yields no instance is passed
// over, so a query without matches still ends with OK and an empty result.
CMPIStatus VyxCIMClassInstances::ExecQuery(const CMPIResult* result, const CMPIObjectPath* path,
                                           const char* query, const char* language) {
    CSingleLock lock(&mCS, true);
    for (auto& [key, inst] : mInstance) {
        QarnDebug::Print(1, "%s::ExecQuery(%s, query=[%s])\r\n", GetMofClassName(), key.c_str(), query);
        CMPIInstance* ci = nullptr;
        CMPIStatus st = inst->ExecQuery(path, query, language, ci);
        if (st.rc == CMPI_RC_OK && ci && ci->hdl) result->ft->returnInstance(result, ci);
    }
    result->ft->returnDone(result);
    return {CMPI_RC_OK, nullptr};
}
