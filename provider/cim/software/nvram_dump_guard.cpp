#include "provider/cim/software/nvram_dump_guard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <sstream>

#include "provider/core/concrete_job.h"
#include "provider/core/data_container.h"
#include "provider/core/data_obj_lock.h"
#include "provider/core/support/QarnCounter.h"
#include "provider/core/support/QarnDebug.h"
#include "provider/cim/software/image_uri.h"
#include "provider/cim/software/software_jobs.h"
#include "provider/cim/software/software_model.h"
#include "provider/firmware/FwUpgrade.h"

namespace software {

QarnCounter& InstallCounter();

namespace {

constexpr const char* kDumpName = "/nvram_dump.bin";
// The worker of the start's restore is registered under a name no job has: the container counts
// it as unfinished, so no refresh rebuilds the model under it.
constexpr const char* kRestoreWorker = "QARN:NvramDumpRestore";
constexpr const char* kCutOff = "Job was terminated unexpectedly.";
constexpr const char* kNoDumpLeft =
    "No NVRAM dump was left to restore: the update had not begun to write, had ended, or its dump was moved away.";

bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::string Folder(const std::string& dumpPath) { return dumpPath.substr(0, dumpPath.rfind('/')); }

// What the administrator can do about a held dump: the two ways out.
std::string WaysOut(const std::string& dumpPath) {
    return "The provider restores it onto that NIC, in whichever slot, when it starts with the NIC in the host; "
           "moving the dump out of " + Folder(dumpPath) + ", to keep it elsewhere, releases the hold.";
}

std::string UnreadableRecordText(const std::string& dumpPath) {
    return "the record of its owner, " + OwnerPath(dumpPath) +
           ", cannot be read, so the NIC it was taken from is not known. The dump is kept, and no update runs "
           "until the hold is released: moving the dump out of " + Folder(dumpPath) +
           ", to keep it elsewhere, releases it.";
}

// The job's text after the start's restore: what the installation that was cut off left, and what
// was done about it. `at`: where the NIC was found; empty when it was not.
std::string RestoreOutcome(const DumpOwner& owner, const std::string& dumpPath, const std::string& at, int rc,
                           unsigned code) {
    if (at.empty())
        return "The NVRAM dump taken before the update was not restored: " + OwnerName(owner) +
               " was not found. The dump is kept in " + dumpPath +
               ", and no update runs until it is restored or its hold released. " + WaysOut(dumpPath);
    if (rc == 0) {
        std::string text = "The NVRAM was restored from the dump taken before the update.";
        if (at != owner.elementId) text += " The NIC now sits at " + at + ".";
        return text;
    }
    std::ostringstream s;
    s << "The NVRAM could not be restored from the dump taken before the update (code " << code
      << "): it may be left mixed. The dump is kept in " << dumpPath
      << ", and no update runs until it is restored; the provider tries again when it next starts. Moving the dump "
         "out of "
      << Folder(dumpPath) << ", to keep it elsewhere, releases the hold.";
    return s.str();
}

// A job cut off was ended as terminated unexpectedly when it was read back; one that ended with
// its dump kept ended failed (`endCode`). Either keeps its end and says what became of the NVRAM.
void Tell(VyxCIMConcreteJob& job, int endCode, const std::string& text) {
    if (endCode >= 0) {
        const std::string status = std::string(EngineText(static_cast<unsigned>(endCode)).c_str()) + text;
        job.SetJobStatus(status.c_str());
        job.SetJobState(JS_Exception, ES_FwUpgradeFailed, status.c_str());
    } else {
        const std::string status = std::string(kCutOff) + " " + text;
        job.SetJobStatus(status.c_str());
        job.SetJobState(JS_Exception, ES_TerminatedUnexpectedly, status.c_str());
    }
    job.Serialize();
}

void TellTheJob(const DumpOwner& owner, const std::string& text) {
    InstanceRef held(GetJob(owner.jobId.c_str()));
    if (auto* job = dynamic_cast<VyxCIMConcreteJob*>(held.get())) Tell(*job, owner.endCode, text);
}

// A record that cannot be read does not name its job: the installations cut off that nothing was
// told yet are told instead (one installation runs at a time, so that is the dump's own).
void TellTheCutOffJobs(const std::string& text) {
    for (const QarnString& key : inventory::KeysOf("CIM_ConcreteJob")) {
        InstanceRef held(GetJob(key.c_str()));
        auto* job = dynamic_cast<VyxCIMConcreteJob*>(held.get());
        if (job && job->GetJobType() == JT_SoftwareInstallation && job->GetJobState() == JS_Exception &&
            job->GetJobStatus() == kCutOff)
            Tell(*job, -1, text);
    }
}

struct LeftDump {
    std::string dumpPath;
    OwnerRecord record = OwnerRecord::None;
    DumpOwner owner;
    std::unique_ptr<DumpRunLock> lock;
};

// What the start does with the dump: restored onto its NIC, kept, or nothing left to do.
void SettleLeftDump(LeftDump& left) {
    const std::string& dump = left.dumpPath;
    std::string text;
    if (!Exists(dump)) {
        // The server ended before the dump was whole (nothing was written yet), after the front
        // end had found the NVRAM whole, or the dump was moved away: there is nothing to restore.
        ::unlink((dump + ".part").c_str());
        RemoveOwner(dump);
        if (left.record == OwnerRecord::Readable) text = kNoDumpLeft;
    } else if (left.record == OwnerRecord::Unreadable) {
        text = "The NVRAM dump in " + dump + " was not restored: " + UnreadableRecordText(dump);
    } else {
        Chain c;
        const bool found = FindOwnerNic(left.owner, c);
        int rc = 1;
        unsigned code = 0;
        if (found) {
            VyxAutoDataObjLock lock(c.port->GetId(), 0);
            rc = c.function->FwUpg(false, false, kFwRestoreKind, dump.c_str(), "", code);
        }
        ReleaseDump(dump, rc != 0);
        text = RestoreOutcome(left.owner, dump, found ? c.function->GetId() : "", rc, code);
    }
    // The dump's fate is settled: an installation of another process may go on before the job is told.
    left.lock.reset();
    QarnDebug::Print(4, "software::RestoreWorker(): %s\r\n", text.c_str());
    if (text.empty()) return;
    if (left.record == OwnerRecord::Readable)
        TellTheJob(left.owner, text);
    else
        TellTheCutOffJobs(text);
}

void* RestoreWorker(void* argument) {
    std::unique_ptr<LeftDump> left(static_cast<LeftDump*>(argument));
    SettleLeftDump(*left);
    if (VyxCIMDataContainer* container = VyxCIMDataContainer::GetContainer(false)) {
        container->setRefreshPending();
        container->DeleteJobThread(kRestoreWorker, true);
    }
    left.reset();
    InstallCounter().Decrement();
    return nullptr;
}

// Where the start's restore stands. A new container arms it; the container's first refresh runs
// its probes before it reaches the host, so the worker starts with the next refresh, when the
// container holds the host (asking for the container before that would drop it).
enum class StartRestore { Armed, HostDue, Done };
std::atomic<StartRestore> gStartRestore{StartRestore::Done};

bool StartRestoreProbe() {
    StartRestore armed = StartRestore::Armed;
    if (gStartRestore.compare_exchange_strong(armed, StartRestore::HostDue)) return false;
    StartRestore due = StartRestore::HostDue;
    if (!gStartRestore.compare_exchange_strong(due, StartRestore::Done)) return false;
    const std::string dir = WorkDir();
    if (dir.empty()) return false;
    auto left = std::make_unique<LeftDump>();
    left->dumpPath = dir + kDumpName;
    // An update that another provider process runs on this root holds the lock: its dump and
    // record are its own, and that process settles them. The record is read only under the lock,
    // so that it is not one such an update changes meanwhile.
    left->lock = std::make_unique<DumpRunLock>(left->dumpPath);
    if (!left->lock->Held()) {
        QarnDebug::Print(4, "software::StartRestoreProbe(): an update of another process holds %s\r\n",
                         left->dumpPath.c_str());
        return false;
    }
    left->record = ReadOwner(left->dumpPath, left->owner);
    if (left->record == OwnerRecord::None) return false;
    // Installations wait for the restore: the counter admits none while it is taken.
    InstallCounter().Increment();
    VyxCIMDataContainer* container = VyxCIMDataContainer::GetContainer(false);
    if (container && container->CreateJobThread(kRestoreWorker, RestoreWorker, left.get())) {
        left.release();  // the worker owns it now
    } else {
        InstallCounter().Decrement();
    }
    return false;
}

}  // namespace

DumpRunLock::DumpRunLock(const std::string& dumpPath) {
    fd_ = ::open(Folder(dumpPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;
    int rc;
    while ((rc = ::flock(fd_, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (rc != 0) Release();
}

DumpRunLock::~DumpRunLock() { Release(); }

void DumpRunLock::Release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

DumpClaim ClaimDump(const std::string& dumpPath, const DumpOwner& owner, const DumpRunLock& lock, std::string& refusal) {
    if (!lock.Held()) {
        refusal = "cannot be started because an update in another process holds the NVRAM dump in " + dumpPath + ".";
        return DumpClaim::Held;
    }
    DumpOwner holder;
    switch (ReadOwner(dumpPath, holder)) {
    case OwnerRecord::Readable:
        if (Exists(dumpPath)) {
            Chain c;
            refusal = "cannot be started because the NVRAM dump of an earlier update of " + OwnerName(holder) + " in " +
                      dumpPath + " has not been restored" +
                      (FindOwnerNic(holder, c) ? "" : ", and that NIC was not found in the host") + ". " +
                      WaysOut(dumpPath);
            return DumpClaim::Held;
        }
        // No update runs (the lock is ours) and its dump is gone: the record guards nothing.
        ReleaseDump(dumpPath, false);
        TellTheJob(holder, kNoDumpLeft);
        break;
    case OwnerRecord::Unreadable:
        if (Exists(dumpPath)) {
            refusal = "cannot be started because the NVRAM dump in " + dumpPath + " is held: " +
                      UnreadableRecordText(dumpPath);
            return DumpClaim::Held;
        }
        ::unlink((dumpPath + ".part").c_str());
        if (!RemoveOwner(dumpPath)) {
            refusal = "cannot be started because the record " + OwnerPath(dumpPath) +
                      ", which cannot be read, cannot be removed.";
            return DumpClaim::Failed;
        }
        break;
    case OwnerRecord::None:
        // A dump without a record was left by an installation that completed before dumps were
        // recorded: it is no NIC's only copy.
        ::unlink(dumpPath.c_str());
        break;
    }
    if (WriteOwner(dumpPath, owner) == 0) return DumpClaim::Claimed;
    refusal = "cannot be started because the NVRAM dump cannot be recorded.";
    return DumpClaim::Failed;
}

bool ReleaseDump(const std::string& dumpPath, bool needed) {
    if (needed && Exists(dumpPath)) return true;
    ::unlink(dumpPath.c_str());
    ::unlink((dumpPath + ".part").c_str());  // a dump whose process ended before it was whole
    RemoveOwner(dumpPath);
    return false;
}

QarnStringT<char> KeptDumpText(const std::string& dumpPath) {
    const std::string text = "The NVRAM may be left mixed: the dump taken before the update is kept in " + dumpPath +
                             ", and no update runs until it is restored; the provider tries again when it next "
                             "starts. Moving the dump out of " + Folder(dumpPath) +
                             ", to keep it elsewhere, releases the hold.";
    return QarnString(text.c_str());
}

QarnStringT<char> LostDumpText(const std::string& dumpPath) {
    const std::string text = "The NVRAM may be left mixed: it could not be restored, as the dump taken before the "
                             "update is no longer in " + dumpPath + ".";
    return QarnString(text.c_str());
}

void NoteKeptDump(const std::string& dumpPath, unsigned code) {
    DumpOwner owner;
    if (ReadOwner(dumpPath, owner) != OwnerRecord::Readable) return;
    owner.endCode = static_cast<int>(code);
    WriteOwner(dumpPath, owner);
}

void RestoreLeftDumpAtStart() {
    static const bool registered = VyxCIMDataContainer::AddChangeProbe(&StartRestoreProbe);
    (void)registered;
    // Armed once per process; a container made again before the worker started (the last one
    // lost its host) waits for its own first refresh.
    static std::atomic<bool> first{true};
    StartRestore due = StartRestore::HostDue;
    if (first.exchange(false))
        gStartRestore = StartRestore::Armed;
    else
        gStartRestore.compare_exchange_strong(due, StartRestore::Armed);
}

}  // namespace software
