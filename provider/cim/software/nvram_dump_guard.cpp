#include "provider/cim/software/nvram_dump_guard.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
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
#include "src/common/sysroot/replace_file.h"

namespace software {

QarnCounter& InstallCounter();

namespace {

constexpr const char* kDumpName = "/nvram_dump.bin";
// The worker of the start's restore is registered under a name no job has: the container counts
// it as unfinished, so no refresh rebuilds the model under it.
constexpr const char* kRestoreWorker = "QARN:NvramDumpRestore";

std::string OwnerPath(const std::string& dumpPath) { return dumpPath + ".owner"; }

bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool ReadOwner(const std::string& dumpPath, DumpOwner& out) {
    std::ifstream in(OwnerPath(dumpPath));
    if (!in) return false;
    std::string line;
    out = DumpOwner{};
    while (std::getline(in, line)) {
        if (line.rfind("element=", 0) == 0) out.elementId = line.substr(8);
        if (line.rfind("job=", 0) == 0) out.jobId = line.substr(4);
        if (line.rfind("code=", 0) == 0) out.endCode = std::atoi(line.c_str() + 5);
    }
    return true;  // a record that names nothing still holds the dump
}

// The job's text after the start's restore: what the installation that was cut off left, and what
// was done about it.
std::string RestoreOutcome(const DumpOwner& owner, const std::string& dumpPath, bool found, int rc, unsigned code) {
    if (!found)
        return "The NVRAM dump taken before the update was not restored: the function " + owner.elementId +
               " was not found. The dump is kept in " + dumpPath + ", and no update runs until it is restored.";
    if (rc == 0) return "The NVRAM was restored from the dump taken before the update.";
    std::ostringstream s;
    s << "The NVRAM could not be restored from the dump taken before the update (code " << code
      << "): it may be left mixed. The dump is kept in " << dumpPath
      << ", and no update runs until it is restored; the provider tries again when it next starts.";
    return s.str();
}

struct LeftDump {
    std::string dumpPath;
    DumpOwner owner;
};

void TellTheJob(const DumpOwner& owner, const std::string& text) {
    InstanceRef held(GetJob(owner.jobId.c_str()));
    auto* job = dynamic_cast<VyxCIMConcreteJob*>(held.get());
    if (!job) return;
    // A job cut off was ended as terminated unexpectedly when it was read back; one that ended
    // with its dump kept ended failed. Either keeps its end and says what became of the NVRAM.
    if (owner.endCode >= 0) {
        const std::string status = std::string(EngineText(static_cast<unsigned>(owner.endCode)).c_str()) + text;
        job->SetJobStatus(status.c_str());
        job->SetJobState(JS_Exception, ES_FwUpgradeFailed, status.c_str());
    } else {
        const std::string status = "Job was terminated unexpectedly. " + text;
        job->SetJobStatus(status.c_str());
        job->SetJobState(JS_Exception, ES_TerminatedUnexpectedly, status.c_str());
    }
    job->Serialize();
}

void* RestoreWorker(void* argument) {
    std::unique_ptr<LeftDump> left(static_cast<LeftDump*>(argument));
    const std::string& dump = left->dumpPath;
    std::string text;
    if (!Exists(dump)) {
        // The server ended before the dump was whole (nothing was written yet) or after the front
        // end had found the NVRAM whole: there is nothing to restore.
        ::unlink(OwnerPath(dump).c_str());
        text = "No NVRAM dump was left to restore: the update had not begun to write, or had ended.";
    } else {
        boot::Chain c;
        const bool found = FindFunction(left->owner.elementId.c_str(), c);
        int rc = 1;
        unsigned code = 0;
        if (found) {
            VyxAutoDataObjLock lock(c.port->GetId(), 0);
            rc = c.function->FwUpg(false, false, kFwRestoreKind, dump.c_str(), "", code);
        }
        ReleaseDump(dump, rc != 0);
        text = RestoreOutcome(left->owner, dump, found, rc, code);
    }
    QarnDebug::Print(4, "software::RestoreWorker(): %s\r\n", text.c_str());
    TellTheJob(left->owner, text);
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
    if (!ReadOwner(left->dumpPath, left->owner)) return false;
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

std::string Record(const DumpOwner& owner) {
    std::string record = "element=" + owner.elementId + "\njob=" + owner.jobId + "\n";
    if (owner.endCode >= 0) record += "code=" + std::to_string(owner.endCode) + "\n";
    return record;
}

}  // namespace

DumpClaim ClaimDump(const std::string& dumpPath, const DumpOwner& owner, DumpOwner& holder) {
    if (ReadOwner(dumpPath, holder)) return DumpClaim::Held;
    // A dump without a record was left by an installation that completed before dumps were
    // recorded: it is no NIC's only copy.
    ::unlink(dumpPath.c_str());
    return qvu::ReplaceFile(OwnerPath(dumpPath), Record(owner), 0600) == 0 ? DumpClaim::Claimed : DumpClaim::Failed;
}

bool ReleaseDump(const std::string& dumpPath, bool needed) {
    if (needed && Exists(dumpPath)) return true;
    ::unlink(dumpPath.c_str());
    ::unlink((dumpPath + ".part").c_str());  // a dump whose process ended before it was whole
    ::unlink(OwnerPath(dumpPath).c_str());
    return false;
}

QarnStringT<char> KeptDumpText(const std::string& dumpPath) {
    const std::string text = "The NVRAM dump taken before the update is kept in " + dumpPath +
                             ", and no update runs until it is restored; the provider tries again when it next starts.";
    return QarnString(text.c_str());
}

void NoteKeptDump(const std::string& dumpPath, unsigned code) {
    DumpOwner owner;
    if (!ReadOwner(dumpPath, owner)) return;
    owner.endCode = static_cast<int>(code);
    qvu::ReplaceFile(OwnerPath(dumpPath), Record(owner), 0600);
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
