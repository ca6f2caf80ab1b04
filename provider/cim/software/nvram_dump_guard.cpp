#include "provider/cim/software/nvram_dump_guard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <sstream>
#include <string>
#include <vector>

#include "provider/core/concrete_job.h"
#include "provider/core/data_container.h"
#include "provider/core/data_obj_lock.h"
#include "provider/core/support/QarnDebug.h"
#include "provider/cim/software/download_file.h"
#include "provider/cim/software/image_uri.h"
#include "provider/cim/software/software_jobs.h"
#include "provider/cim/software/software_model.h"
#include "provider/cim/software/write_back.h"
#include "provider/firmware/FwUpgrade.h"

namespace software {

namespace {

constexpr const char* kDumpName = "/nvram_dump.bin";
constexpr const char* kCutOff = "Job was terminated unexpectedly.";
constexpr const char* kNoDumpLeft =
    "No NVRAM dump was left to restore: the update had not begun to write, had ended, or its dump was moved away.";

bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::string Folder(const std::string& dumpPath) { return dumpPath.substr(0, dumpPath.rfind('/')); }

// The way back for a dump moved out of the work folder: an installation of that file through the
// installation service with the engine's restore word as its extra option.
std::string WriteBack(const std::string& nic) {
    return std::string("installing the moved file onto a firmware identity of ") + nic +
           " with InstallOptions 5 and 32768 (the extra option) and the value " + kFwRestoreKind + " writes it back";
}

// What the held file is: the dump taken before an update, or a write-back's copy of its file.
const char* Held(const DumpOwner& owner) { return HoldsWriteBackCopy(owner) ? "copy" : "dump"; }

std::string Release(const std::string& dumpPath, const std::string& nic, const char* held = "dump") {
    return std::string("moving the ") + held + " out of " + Folder(dumpPath) +
           ", to keep it elsewhere, releases the hold, and " + WriteBack(nic) + ".";
}

// A clause of the texts as a sentence of its own.
std::string Sentence(std::string clause) {
    if (!clause.empty()) clause[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(clause[0])));
    return clause;
}

// Why a held dump's NIC cannot be restored now, as a clause after "has not been restored"; empty
// when the restore can reach it (it failed, or a driver was loaded since the start).
std::string Hindrance(const DumpOwner& owner, const OwnerRoute& route) {
    if (!route.found)
        return NamedByFunctionAlone(owner) ? ", and no NIC sits at " + owner.elementId
                                           : ", and that NIC was not found in the host";
    if (route.through.empty())
        return ", and no function of that NIC has its driver loaded (" + Listed(route.driverless) + ")";
    return "";
}

// What the administrator can do about a held dump: how the start restores it, and the release.
std::string WaysOut(const DumpOwner& owner, const OwnerRoute& route, const std::string& dumpPath) {
    std::string how;
    if (HoldsWriteBackCopy(owner))
        how = "The provider writes it onto that NIC, in whichever slot, when it starts with the NIC in the host";
    else if (NamedByFunctionAlone(owner))
        how = "The provider restores it only when it starts with that NIC at " + owner.elementId +
              ": its record, of an older release, names the NIC by that function alone, so the NIC is not found in "
              "another slot";
    else
        how = "The provider restores it onto that NIC, in whichever slot, when it starts with the NIC in the host";
    if (route.found && route.through.empty())
        how += ", through a function whose driver is loaded: load the driver of " +
               std::string(route.driverless.size() == 1 ? "" : "one of ") + Listed(route.driverless) +
               " and restart the CIM server";
    return how + "; " + Release(dumpPath, "that NIC", Held(owner));
}

std::string UnreadableRecordText(const std::string& dumpPath) {
    return "the record of its owner, " + OwnerPath(dumpPath) +
           ", cannot be read, so the NIC it was taken from is not known. The dump is kept, and no update runs "
           "until the hold is released: " + Release(dumpPath, "its NIC");
}

// The job's text once the dump it was told is kept was moved away.
std::string MovedAwayText(const std::string& dumpPath, const std::string& nic, const char* why) {
    return "The NVRAM dump taken before the update was moved out of " + Folder(dumpPath) +
           ", which released its hold; nothing was restored from it" + why + ". " + Sentence(WriteBack(nic)) + ".";
}

// The job's text once a write-back's copy was moved away: nothing wrote the NVRAM since the
// write-back stopped, so it may be as that left it.
std::string CopyMovedAwayText(const std::string& dumpPath, const DumpOwner& owner) {
    return "The copy of the write-back from " + owner.source + " was moved out of " + Folder(dumpPath) +
           ", which released its hold; nothing was written from it since, so the NVRAM may be left as the write-back "
           "left it, part written. " + Sentence(WriteBack("that NIC")) + ".";
}

// Where the NIC was written, when not through the function the record names at its place.
std::string Through(const DumpOwner& owner, const OwnerRoute& route, const char* done) {
    if (route.at.empty())
        return std::string(" It was ") + done + " through " + route.through + ", another function of that NIC, as " +
               owner.elementId + " is no longer in the host.";
    std::string text;
    if (route.at != owner.elementId) text += " The NIC now sits at " + route.at + ".";
    if (route.through != route.at)
        text += std::string(" It was ") + done + " through " + route.through + ", as " + route.at +
                " has no driver loaded.";
    return text;
}

// The job's text after the start's restore: what the installation that was cut off left, and what
// was done about it.
std::string RestoreOutcome(const DumpOwner& owner, const std::string& dumpPath, const OwnerRoute& route, int rc,
                           unsigned code) {
    const std::string kept = " The dump is kept in " + dumpPath +
                             ", and no update runs until it is restored or its hold released. ";
    if (!route.found)
        return "The NVRAM dump taken before the update was not restored: " + OwnerName(owner) + " was not found." +
               kept + WaysOut(owner, route, dumpPath);
    if (route.through.empty())
        return "The NVRAM dump taken before the update was not restored: no function of " + OwnerName(owner) +
               " has its driver loaded (" + Listed(route.driverless) + ")." + kept + WaysOut(owner, route, dumpPath);
    if (rc == 0) {
        std::string text = "The NVRAM was restored from the dump taken before the update.";
        text += Through(owner, route, "restored");
        return text;
    }
    std::ostringstream s;
    s << "The NVRAM could not be restored from the dump taken before the update (code " << code
      << "): it may be left mixed. The dump is kept in " << dumpPath
      << ", and no update runs until it is restored; the provider tries again when it next starts. "
      << Sentence(Release(dumpPath, "that NIC"));
    return s.str();
}

// The job's text after the start wrote, or could not write, a write-back's copy.
std::string WriteBackOutcome(const DumpOwner& owner, const std::string& dumpPath, const OwnerRoute& route, int rc,
                             unsigned code) {
    std::string text = "The write-back from " + owner.source + (owner.endCode >= 0 ? " did not complete" : " was cut off");
    const std::string kept = " Its copy is kept in " + dumpPath + ", and no update runs until it is written whole";
    if (!route.found)
        return text + ", and was not done again: " + OwnerName(owner) + " was not found." + kept +
               " or its hold released. " + WaysOut(owner, route, dumpPath);
    if (route.through.empty())
        return text + ", and was not done again: no function of " + OwnerName(owner) + " has its driver loaded (" +
               Listed(route.driverless) + ")." + kept + " or its hold released. " + WaysOut(owner, route, dumpPath);
    if (rc == 0)
        return text + "; the provider's start wrote it back whole from its copy in " + dumpPath + "." +
               Through(owner, route, "written");
    std::ostringstream s;
    s << ", and was done again at the provider's start, which failed (code " << code
      << "): the NVRAM may be left mixed." << kept << "; the provider tries again when it next starts. "
      << Sentence(Release(dumpPath, "that NIC", "copy"));
    return text + s.str();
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

// A record that cannot be read does not name its job: the installations cut off whose status is
// `told` are told instead (one installation runs at a time, so that is the dump's own).
void TellTheCutOffJobs(const std::string& told, const std::string& text) {
    for (const QarnString& key : inventory::KeysOf("CIM_ConcreteJob")) {
        InstanceRef held(GetJob(key.c_str()));
        auto* job = dynamic_cast<VyxCIMConcreteJob*>(held.get());
        if (job && job->GetJobType() == JT_SoftwareInstallation && job->GetJobState() == JS_Exception &&
            job->GetJobStatus() == told.c_str())
            Tell(*job, -1, text);
    }
}

std::string UnreadableHeldText(const std::string& dumpPath) {
    return "The NVRAM dump in " + dumpPath + " was not restored: " + UnreadableRecordText(dumpPath);
}

// A dump whose hold was released (moved out of the folder): the record that is left goes, and the
// job that was told the dump is kept is told where it went; one that was told nothing learns that
// no dump was left to restore.
void ReleasedHold(const std::string& dumpPath, OwnerRecord record, const DumpOwner& owner) {
    ::unlink((dumpPath + ".part").c_str());  // a dump whose process ended before it was whole
    RemoveOwner(dumpPath);
    if (record == OwnerRecord::Unreadable)
        TellTheCutOffJobs(std::string(kCutOff) + " " + UnreadableHeldText(dumpPath),
                          MovedAwayText(dumpPath, "its NIC", ", as the record of its owner could not be read"));
    else if (record == OwnerRecord::Readable && HoldsWriteBackCopy(owner))
        TellTheJob(owner, CopyMovedAwayText(dumpPath, owner));
    else if (record == OwnerRecord::Readable)
        TellTheJob(owner, JobToldKept(owner) ? MovedAwayText(dumpPath, "that NIC", "") : std::string(kNoDumpLeft));
}

// Writes the file onto the owner's NIC through a function of it whose driver is loaded, the port
// held as for any installation. rc is 1 with nothing written when no such function was found.
struct WrittenBack {
    OwnerRoute route;
    int rc = 1;
    unsigned code = 0;
};
WrittenBack WriteOntoOwnerNic(const DumpOwner& owner, const std::string& file) {
    WrittenBack w;
    Chain c;
    w.route = RouteToOwnerNic(owner, c);
    if (!w.route.through.empty()) {
        VyxAutoDataObjLock lock(c.port->GetId(), 0);
        w.rc = c.function->FwUpg(false, false, kFwRestoreKind, file.c_str(), "", w.code);
    }
    return w;
}

// A write-back of an older release that did not end (its process was gone): its record names its
// file alone, which the administrator keeps; it is written again onto the NIC, found as a dump's
// NIC is, when it is a dump of that NIC. The file stays, and so no hold is left. True when the NIC
// was written.
bool WriteBackAgain(const std::string& dump, const DumpOwner& owner, DumpRunLock& runLock) {
    // Only a dump of that NIC is written back, as at the installation.
    std::string bytes;
    if (const std::string refused = ReadWriteBackFile(owner.source, owner.source, owner, bytes); !refused.empty()) {
        RemoveOwner(dump);
        runLock.Release();
        TellTheJob(owner, "The write-back from " + owner.source + " was cut off, and was not done again: " + refused +
                              ". The NVRAM may be left mixed.");
        return false;
    }
    const auto [route, rc, code] = WriteOntoOwnerNic(owner, owner.source);
    RemoveOwner(dump);
    runLock.Release();
    std::string text = "The write-back from " + owner.source + " was cut off";
    if (!route.found) {
        text += ", and was not done again: " + OwnerName(owner) + " was not found. ";
    } else if (route.through.empty()) {
        text += ", and was not done again: no function of " + OwnerName(owner) + " has its driver loaded (" +
                Listed(route.driverless) + "). ";
    } else if (rc == 0) {
        text += "; the provider's start wrote it back whole." + Through(owner, route, "written");
        TellTheJob(owner, text);
        return true;
    } else {
        std::ostringstream s;
        s << ", and was done again at the provider's start, which failed (code " << code << "). ";
        text += s.str();
    }
    text += WriteBackText(owner.source, false).c_str();
    TellTheJob(owner, text);
    return !route.through.empty();
}

// The start: restores the dump onto its NIC, keeps it (and says why), or finds nothing left to
// do. True when the NIC was written.
bool SettleLeftDump(const std::string& dump, OwnerRecord record, DumpOwner& owner, DumpRunLock& runLock) {
    std::string text;
    bool wrote = false;
    if (!Exists(dump) && record == OwnerRecord::Readable && !HoldsWriteBackCopy(owner) && !owner.source.empty() &&
        Exists(owner.source))
        return WriteBackAgain(dump, owner, runLock);
    if (!Exists(dump)) {
        // The server ended before the dump was whole (nothing was written yet), after the front
        // end had found the NVRAM whole, or the dump was moved away: there is nothing to restore.
        runLock.Release();
        ReleasedHold(dump, record, owner);
        return false;
    }
    if (record == OwnerRecord::Unreadable) {
        text = UnreadableHeldText(dump);
    } else {
        const auto [route, rc, code] = WriteOntoOwnerNic(owner, dump);
        wrote = !route.through.empty();
        if (ReleaseDump(dump, rc != 0)) {
            owner.toldHeld = true;
            WriteOwner(dump, owner);
        }
        text = HoldsWriteBackCopy(owner) ? WriteBackOutcome(owner, dump, route, rc, code)
                                         : RestoreOutcome(owner, dump, route, rc, code);
    }
    // The dump's fate is settled: an installation of another process may go on before the job is told.
    runLock.Release();
    QarnDebug::Print(4, "software::RestoreLeftDumpAtStart(): %s\r\n", text.c_str());
    if (record == OwnerRecord::Readable)
        TellTheJob(owner, text);
    else
        TellTheCutOffJobs(kCutOff, text);
    return wrote;
}

// The provider's start, run over the first model before any call is answered from it (a call
// that came first would find the NIC as the cut update left it): a record left means an update
// that did not end. True when a NIC was written, so that the model is read again.
bool RestoreAtStart() {
    const std::string dir = WorkDir();
    if (dir.empty()) return false;
    const std::string dump = dir + kDumpName;
    // An update that another provider process runs on this root holds the lock: its dump and
    // record are its own, and that process settles them. The record is read only under the lock,
    // so that it is not one such an update changes meanwhile.
    DumpRunLock lock(dump);
    if (!lock.Held()) {
        QarnDebug::Print(4, "software::RestoreLeftDumpAtStart(): an update of another process holds %s\r\n",
                         dump.c_str());
        return false;
    }
    // A TFTP image is the installation's own and goes when it ends; one whose process ended first
    // (killed while it fetched, or before its job ended) is named by no job. One that a process
    // still fetches or installs (another CIM server on this root) is that process's.
    RemoveLeftDownloads(dir);
    DumpOwner owner;
    const OwnerRecord record = ReadOwner(dump, owner);
    return record != OwnerRecord::None && SettleLeftDump(dump, record, owner, lock);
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
    const OwnerRecord record = ReadOwner(dumpPath, holder);
    if (Exists(dumpPath)) {
        if (record == OwnerRecord::Readable) {
            Chain c;
            const OwnerRoute route = RouteToOwnerNic(holder, c);
            refusal = HoldsWriteBackCopy(holder)
                          ? "cannot be started because the write-back from " + holder.source + " onto " +
                                OwnerName(holder) + " has not completed: its copy in " + dumpPath +
                                " has not been written whole"
                          : "cannot be started because the NVRAM dump of an earlier update of " + OwnerName(holder) +
                                " in " + dumpPath + " has not been restored";
            refusal += Hindrance(holder, route) + ". " + WaysOut(holder, route, dumpPath);
        } else if (record == OwnerRecord::Unreadable) {
            refusal = "cannot be started because the NVRAM dump in " + dumpPath + " is held: " +
                      UnreadableRecordText(dumpPath);
        } else {
            // A dump without a record (the record removed, or a released dump copied back) may be
            // a NIC's only good NVRAM copy: it is kept, whoever left it.
            refusal = "cannot be started because the NVRAM dump in " + dumpPath +
                      " has no record of its owner, so the NIC it was taken from is not known; it may be that NIC's "
                      "only good NVRAM copy and is kept. Until it is moved, no update runs: " +
                      Release(dumpPath, "its NIC");
        }
        return DumpClaim::Held;
    }
    if (record != OwnerRecord::None) {
        // No update runs (the lock is ours) and its dump is gone: the record guards nothing.
        ReleasedHold(dumpPath, record, holder);
        if (record == OwnerRecord::Unreadable && ReadOwner(dumpPath, holder) != OwnerRecord::None) {
            refusal = "cannot be started because the record " + OwnerPath(dumpPath) +
                      ", which cannot be read, cannot be removed.";
            return DumpClaim::Failed;
        }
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
                             "starts. " + Sentence(Release(dumpPath, "that NIC"));
    return QarnString(text.c_str());
}

QarnStringT<char> LostDumpText(const std::string& dumpPath) {
    const std::string text = "The NVRAM may be left mixed: it could not be restored, as the dump taken before the "
                             "update is no longer in " + dumpPath + ".";
    return QarnString(text.c_str());
}

QarnStringT<char> WriteBackText(const std::string& file, bool done) {
    const std::string text =
        done ? "The NVRAM was written back from " + file + "."
             : "The NVRAM may be left mixed: it could not be written back from " + file +
                   ", which is kept; installing it again the same way tries once more.";
    return QarnString(text.c_str());
}

QarnStringT<char> KeptCopyText(const std::string& dumpPath, const std::string& file) {
    const std::string text = "The NVRAM may be left mixed: the write-back from " + file +
                             " stopped part-way. Its copy is kept in " + dumpPath +
                             ", and no update runs until it is written whole; the provider tries again when it next "
                             "starts. " + Sentence(Release(dumpPath, "that NIC", "copy"));
    return QarnString(text.c_str());
}

QarnStringT<char> LostCopyText(const std::string& dumpPath, const std::string& file) {
    const std::string text = "The NVRAM may be left mixed: the write-back from " + file +
                             " stopped part-way, and its copy is no longer in " + dumpPath + " to write it again from.";
    return QarnString(text.c_str());
}

QarnStringT<char> UnchangedText(const std::string& why) {
    const bool ended = !why.empty() && std::string(".!?").find(why.back()) != std::string::npos;
    const std::string text = "The NVRAM was not changed: " + why + (ended ? "" : ".");
    return QarnString(text.c_str());
}

void NoteKeptDump(const std::string& dumpPath, unsigned code) {
    DumpOwner owner;
    if (ReadOwner(dumpPath, owner) != OwnerRecord::Readable) return;
    owner.endCode = static_cast<int>(code);
    WriteOwner(dumpPath, owner);
}

void RestoreLeftDumpAtStart() {
    static const bool registered = VyxCIMDataContainer::AddStartTask(&RestoreAtStart);
    (void)registered;
}

}  // namespace software
