// 500 plain reads right after a long day of self tests has expired, against 500 on a fresh
// provider, in one run. A read is an EnumerateInstances of QARN_PhysicalPort through its CMPI
// entry point, as a server calls it. The day: the records of 1,000 self tests on the default host
// (14 files each), loaded by the provider, their date passed, and one call of each record and
// link class, which finds them expired and drops them; the 500 reads follow at once, while their
// files are still being removed. The reference is a fresh provider's 500 reads just before, the
// floor of the work. The persistence root lies on disk (TMPDIR, else /tmp), as a server's does:
// removing a file costs there what it costs a server. Five rounds; last line: the day's reads
// against the fresh ones (total time) of the median round; the line before it, the same reads while
// the remover's own sweep takes the day at its date, no call of its classes made, against a fresh
// provider's reads again just before that day (its own reference of the round, made once the
// first day's files went; the two fresh series against each other are the swing the figures
// cannot tell from a cost, with what the removals leave the disk).
//
// Job lives: a self test's job made, run and ended, each followed by a listing of the jobs, beside
// 1,000 finished jobs whose time has not come against the same beside 1,000 running jobs (as many
// instances listed, no date to watch), in rounds, the median of the rounds' ratios.
//
// The day is made in seconds, not in the two minutes that filing 1,000 self tests one by one
// takes (each add writes its files and its key file's entry, flushed to disk): one self test's files
// are filed by the records' own creators, then written again by the persistence writer once per
// self test of the day with the job's number changed (the same length, so every name and field
// keeps its form), the key files once with every file listed; written in memory (/dev/shm) when
// there is one, then copied to the root on disk.
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "src/common/text/help_option.h"
#include "platform/cmpi/broker/arena.h"
#include "platform/cmpi/broker/cmpi_broker.h"
#include "provider/core/support/QarnTimer.h"
#include "provider/core/cmpi_util.h"
#include "provider/core/concrete_job.h"
#include "provider/core/data_container.h"
#include "provider/core/dropped_files.h"
#include "provider/core/persistence_obj.h"
#include "src/common/sysroot/host_file.h"
#include "provider/cim/tests/self_test_records.h"
#include "hxapi_sim.h"

extern "C" CMPIInstanceMI* QARN_PhysicalPortProvider_Create_InstanceMI(const CMPIBroker*, const CMPIContext*, CMPIStatus*);
extern "C" CMPIInstanceMI* CIM_ConcreteJobProvider_Create_InstanceMI(const CMPIBroker*, const CMPIContext*, CMPIStatus*);

namespace {

using Clock = std::chrono::steady_clock;
using diagtest::InstanceMIFactory;
using diagtest::kRecordClasses;

std::atomic<std::uint64_t> gNow{1700000000000000ull};
std::uint64_t BenchClock() { return gNow; }


// One EnumerateInstances (names alone when `names`) through the class's entry point; the count.
std::size_t Call(InstanceMIFactory factory, const char* cls, bool names) {
    const CMPIBroker* b = cmpibroker::Broker();
    cmpibroker::CallScope scope;
    cmpibroker::ResultSink sink;
    CMPIInstanceMI* mi = factory(b, nullptr, nullptr);
    CMPIObjectPath* op = b->eft->newObjectPath(b, "root/zezudevar", cls, nullptr);
    const CMPIContext* ctx = cmpibroker::NewCallContext("root", "root/zezudevar");
    if (names) mi->ft->enumerateInstanceNames(mi, ctx, sink.cmpi(), op);
    else mi->ft->enumerateInstances(mi, ctx, sink.cmpi(), op, nullptr);
    return sink.items().size();
}

struct Reads {
    double totalMs = 0;
    double medianMs = 0;
    std::size_t instances = 0;
};

Reads TimeReads(int count) {
    std::vector<double> ms;
    Reads r;
    for (int i = 0; i < count; ++i) {
        const auto start = Clock::now();
        r.instances = Call(QARN_PhysicalPortProvider_Create_InstanceMI, "QARN_PhysicalPort", false);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        r.totalMs += ms.back();
    }
    std::sort(ms.begin(), ms.end());
    r.medianMs = ms[ms.size() / 2];
    return r;
}

// A fresh provider over an empty persistence root, its model built by a first read.
void FreshProvider(const std::string& root) {
    VyxCIMDataContainer::DestroyContainer();
    std::filesystem::remove_all(root + "/QARN");
    VyxCIMDataContainer::GetContainer(true);
    Call(QARN_PhysicalPortProvider_Create_InstanceMI, "QARN_PhysicalPort", false);
}

// One self test's files as the records' writer wrote them (relative path, class version of an
// instance file, payload), and each key file's items.
struct Template {
    struct File {
        std::string path;
        std::uint32_t version;
        std::string payload;
    };
    std::vector<File> files;
    std::vector<std::pair<std::string, std::vector<std::string>>> keyFiles;
};

constexpr unsigned kTemplateTest = 77777777;  // a number no self test of the day has

std::string Renumbered(std::string text, unsigned test) {
    const std::string from = diagtest::SelfTestJobId(kTemplateTest), to = diagtest::SelfTestJobId(test);
    const std::string number = from.substr(from.size() - 17, 8), now = to.substr(to.size() - 17, 8);
    for (std::size_t at = text.find(number); at != std::string::npos; at = text.find(number, at + now.size()))
        text.replace(at, number.size(), now);
    return text;
}

// The files under the current root's persistence folder: key files at its top, instance files below.
Template ReadTemplate(const std::string& root) {
    namespace fs = std::filesystem;
    Template t;
    const fs::path folder = root + "/QARN/Ethernet";
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        if (!e.is_regular_file()) continue;
        const std::string rel = fs::relative(e.path(), folder).string();
        QarnString payload;
        if (rel.find('/') == std::string::npos) {
            if (!VyxCIMPersistenceObj::GetFileBuffer(QarnString(rel), payload)) continue;
            std::vector<std::string> items;
            std::uint32_t at = 0;
            QarnString item;
            while (VyxCIMPersistenceObj::GetBufferNextItem(&payload, at, item)) items.push_back(item.str());
            t.keyFiles.emplace_back(rel, items);
        } else if (VyxCIMPersistenceObj::GetFileBuffer(QarnString(rel), 0, payload)) {
            std::string bytes;
            qvu::ReadHostFile(e.path().string(), bytes);
            std::uint32_t version = 0;
            for (int i = 0; i < 4; ++i) version |= std::uint32_t{static_cast<unsigned char>(bytes[8 + i])} << (8 * i);
            t.files.push_back({rel, version, payload.str()});
        }
    }
    return t;
}

// Writes the day under the current root: every file of the template once per self test when it
// names the template's job, else once; every key file once, listing them all.
unsigned WriteDay(const Template& t, unsigned tests) {
    unsigned written = 0;
    VyxCIMPersistenceObj writer;
    for (const Template::File& f : t.files) {
        const bool perTest = Renumbered(f.path, 0) != f.path || Renumbered(f.payload, 0) != f.payload;
        for (unsigned i = 0; i < (perTest ? tests : 1u); ++i)
            written += writer.Serialize(QarnString(perTest ? Renumbered(f.payload, i) : f.payload),
                                        QarnString(perTest ? Renumbered(f.path, i) : f.path), f.version) == 0;
    }
    for (const auto& [file, items] : t.keyFiles) {
        QarnString payload;
        for (const std::string& item : items) {
            const bool perTest = Renumbered(item, 0) != item;
            for (unsigned i = 0; i < (perTest ? tests : 1u); ++i)
                VyxCIMPersistenceObj::WriteProperty(&payload, QarnString(perTest ? Renumbered(item, i) : item));
        }
        VyxCIMPersistenceObj::WriteToKeyFile(payload, file.c_str());
    }
    return written;
}

// A day of `tests` self tests' records under `root`, dated to expire at `expires`, made over
// `staging` (another root) and copied; answers the instance files written.
unsigned MakeDay(const std::string& staging, const std::string& root, unsigned tests, std::uint64_t expires) {
    namespace fs = std::filesystem;
    VyxCIMDataContainer::DestroyContainer();
    setenv("QVU_SYSROOT", staging.c_str(), 1);
    std::string device;
    {
        cmpibroker::CallScope scope;
        VyxCIMClassInstances* controllers =
            VyxCIMDataContainer::GetContainer(true)->GetInstanceProvider("QARN_NetworkController");
        std::vector<QarnString> keys;
        if (controllers) controllers->GetInstanceKeys(keys);
        if (!keys.empty()) device = keys.front().c_str();
        if (!diagtest::FileSelfTestRecords(diagtest::SelfTestJobId(kTemplateTest), device, expires)) return 0;
    }
    VyxCIMDataContainer::DestroyContainer();
    const Template t = ReadTemplate(staging);
    fs::remove_all(staging + "/QARN");
    const unsigned written = WriteDay(t, tests);
    fs::remove_all(root + "/QARN");
    fs::copy(staging + "/QARN", root + "/QARN", fs::copy_options::recursive);
    fs::remove_all(staging + "/QARN");
    setenv("QVU_SYSROOT", root.c_str(), 1);
    return written;
}

double Ms(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }

// A self test's job created with its associations, moved through `states` (written at each);
// answers its InstanceID.
std::string JobThrough(std::initializer_list<JobState> states) {
    QarnString id;
    VyxCIMClassInstance* inst = VyxCIMConcreteJob::CreateConcreteJob("QARN:TestEEPROM", "CIM_DiagnosticTest",
                                                                     "QARN_NetworkController", "3:0:0:vyx2nd",
                                                                     JT_Diagnostic, id);
    auto* job = dynamic_cast<VyxCIMConcreteJob*>(inst);
    if (!job) return "";
    for (JobState state : states) {
        job->SetJobState(state, ES_NoError);
        job->Serialize();
        gNow += 10;
    }
    inst->Release();
    return id.c_str();
}

// One job's life as a self test's: created, started, run, ended.
std::string JobLife() { return JobThrough({JS_Starting, JS_Running, JS_Completed}); }

// What a fresh provider holds beside the job lives: nothing, jobs still running (undated: the
// same instances and files, listed alike, with no date to watch) or finished jobs whose time has
// not come (dated).
enum class Held { kNone, kRunning, kFinished };

// `lives` job lives beside `held` jobs of the kind given, each life followed by a listing of the
// jobs' names (as a client that follows its jobs makes); ms.
double TimeJobLives(const std::string& root, Held kind, int held, int lives) {
    FreshProvider(root);
    cmpibroker::CallScope scope;
    for (int i = 0; kind != Held::kNone && i < held; ++i)
        kind == Held::kRunning ? JobThrough({JS_Starting, JS_Running}) : JobLife();
    const auto start = Clock::now();
    for (int i = 0; i < lives; ++i) {
        JobLife();
        Call(CIM_ConcreteJobProvider_Create_InstanceMI, "CIM_ConcreteJob", true);
    }
    return Ms(start);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The job lives in rounds, each against its own references of the same round: beside no job,
// and beside as many running jobs as finished ones (the same number of instances listed, the
// equal work); the figure is the median of the rounds' ratios of finished against running.
void JobLives(const std::string& root, int held, int lives, int rounds) {
    std::vector<double> none, running, finished, ratios;
    for (int round = 0; round < rounds; ++round) {
        none.push_back(TimeJobLives(root, Held::kNone, held, lives));
        running.push_back(TimeJobLives(root, Held::kRunning, held, lives));
        finished.push_back(TimeJobLives(root, Held::kFinished, held, lives));
        ratios.push_back(finished.back() / std::max(1e-3, running.back()));
    }
    const double listed = static_cast<double>(lives) * held;  // held instances listed over the lives
    std::printf("%d job lives, each with a listing of the jobs (median of %d rounds): %.1f ms alone, %.1f ms beside %d "
                "running jobs, %.1f ms beside %d finished jobs\n",
                lives, rounds, Median(none), Median(running), held, Median(finished), held);
    std::printf("  the lives' time above alone, per held job and life: %.2f us beside running jobs, %.2f us beside "
                "finished ones\n",
                1000 * (Median(running) - Median(none)) / listed, 1000 * (Median(finished) - Median(none)) / listed);
    std::printf("job lives beside finished jobs vs as many running: %.2f (rounds %.2f-%.2f; what it can miss: a cost "
                "running and finished jobs share, which the line per held job shows)\n",
                Median(ratios), *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()));
}

}  // namespace

int main(int argc, char** argv) {
    if (qvu::AnswerHelp(argc, argv, "usage: bench_diag_expiry [--quick]\n")) return 0;
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const unsigned selfTests = quick ? 40 : 1000;
    const int reads = quick ? 50 : 500;
    const int rounds = quick ? 1 : 5;  // the median round's ratio: one round's reads last some 50 ms
    namespace fs = std::filesystem;
    const char* tmp = getenv("TMPDIR");
    std::string base = std::string(tmp && *tmp ? tmp : "/tmp") + "/qvu-bench-expiry-XXXXXX";
    if (!mkdtemp(base.data())) return 1;
    std::string staging = fs::is_directory("/dev/shm") ? "/dev/shm/qvu-bench-expiry-XXXXXX" : base + "/staging-XXXXXX";
    if (!mkdtemp(staging.data())) return 1;
    setenv("QVU_SYSROOT", base.c_str(), 1);
    setenv("QVU_SIM_HOST", (std::string(QVU_SOURCE_DIR) + "/sim/hosts/default/host.xml").c_str(), 1);
    hxsim_set_state_dir((base + "/hxsim").c_str());
    hxsim_reset();
    QarnTimer::SetTimeStampHook(BenchClock);
    VyxCmpiProviderUtil::PushBroker(cmpibroker::Broker());

    // Jobs: their lives and listings beside finished jobs (whose dates the sweep and each use
    // of the jobs' collection watch), against the same beside as many running jobs.
    // Their files are written in memory (staging): the flushes of a disk would hide what the
    // lives cost the provider.
    const int lives = quick ? 20 : 200, held = quick ? 100 : 1000;
    setenv("QVU_SYSROOT", staging.c_str(), 1);
    JobLives(staging, held, lives, quick ? 1 : 5);
    VyxCIMDataContainer::DestroyContainer();
    fs::remove_all(staging + "/QARN");
    setenv("QVU_SYSROOT", base.c_str(), 1);

    std::vector<double> ratios, sweepRatios, freshRatios;
    for (int round = 1; round <= rounds; ++round) {
        FreshProvider(base);
        const Reads fresh = TimeReads(reads);

        // The day, loaded by a provider before its date.
        auto start = Clock::now();
        const unsigned written = MakeDay(staging, base, selfTests, gNow + 300000000ull);
        const double dayMs = Ms(start);
        VyxCIMDataContainer::GetContainer(true);
        Call(QARN_PhysicalPortProvider_Create_InstanceMI, "QARN_PhysicalPort", false);
        start = Clock::now();
        std::size_t loaded = 0;
        for (const auto& c : kRecordClasses) loaded += Call(c.factory, c.cls, true);
        const double loadMs = Ms(start);
        gNow += 400000000ull;  // past every record's date
        start = Clock::now();
        std::size_t answered = 0;
        for (const auto& c : kRecordClasses) answered += Call(c.factory, c.cls, true);
        const double expiryMs = Ms(start);
        const std::size_t dropped = dropped_files::Pending();
        const Reads day = TimeReads(reads);
        const std::size_t leftAfterReads = dropped_files::Pending();
        start = Clock::now();
        dropped_files::WaitUntilNonePending(std::chrono::minutes(10));
        const double drainMs = Ms(start);
        ratios.push_back(day.totalMs / std::max(1e-3, fresh.totalMs));

        // A fresh provider's reads again, the reference of what follows: the same day again, and
        // its date passes with no call of its classes: the remover's sweep drops it at its date while
        // the 500 reads go on beside it.
        FreshProvider(base);
        const Reads freshAgain = TimeReads(reads);
        freshRatios.push_back(freshAgain.totalMs / std::max(1e-3, fresh.totalMs));
        MakeDay(staging, base, selfTests, gNow + 300000000ull);
        VyxCIMDataContainer::GetContainer(true);
        Call(QARN_PhysicalPortProvider_Create_InstanceMI, "QARN_PhysicalPort", false);
        for (const auto& c : kRecordClasses) Call(c.factory, c.cls, true);
        gNow += 400000000ull;
        const std::uint64_t swept = gNow;
        dropped_files::ClockMoved();
        const Reads beside = TimeReads(reads);
        start = Clock::now();
        dropped_files::WaitUntilSweptAndRemoved(swept, std::chrono::minutes(10));
        const double sweepMs = Ms(start);
        sweepRatios.push_back(beside.totalMs / std::max(1e-3, freshAgain.totalMs));

        std::printf("round %d: a day of %u self tests made in %.0f ms (%u instance files), loaded in %.0f ms (%zu instances)\n",
                    round, selfTests, dayMs, written, loadMs, loaded);
        std::printf("  the call of each record class after their date: %.1f ms, %zu instances answered, %zu files dropped\n",
                    expiryMs, answered, dropped);
        std::printf("  %d reads on a fresh provider: %.1f ms, median %.3f ms (%zu instances)\n", reads, fresh.totalMs,
                    fresh.medianMs, fresh.instances);
        std::printf("  %d reads after the day expired: %.1f ms, median %.3f ms (%zu instances): %.2fx\n", reads,
                    day.totalMs, day.medianMs, day.instances, ratios.back());
        std::printf("  dropped files left after the reads: %zu; the remover took the rest %.0f ms after them\n",
                    leftAfterReads, drainMs);
        std::printf("  %d reads on a fresh provider again: %.1f ms, median %.3f ms: %.2fx of the first\n", reads,
                    freshAgain.totalMs, freshAgain.medianMs, freshRatios.back());
        std::printf("  %d reads while the remover's sweep takes the day at its date: %.1f ms, median %.3f ms: %.2fx "
                    "(%.2fx of the round's first fresh reads); swept and removed %.0f ms after them\n",
                    reads, beside.totalMs, beside.medianMs, sweepRatios.back(),
                    beside.totalMs / std::max(1e-3, fresh.totalMs), sweepMs);
    }

    VyxCIMDataContainer::DestroyContainer();
    VyxCmpiProviderUtil::PopBroker();
    QarnTimer::SetTimeStampHook(nullptr);
    fs::remove_all(base);
    fs::remove_all(staging);
    std::printf("what it can miss: a cost within a fresh provider's reads against its own again once the day's files "
                "went (%.2f-%.2fx a round: the swing, and what the removals leave the disk), and what the remover "
                "takes after the reads (the files left and its time, printed apart)\n",
                *std::min_element(freshRatios.begin(), freshRatios.end()),
                *std::max_element(freshRatios.begin(), freshRatios.end()));
    std::sort(ratios.begin(), ratios.end());
    std::sort(sweepRatios.begin(), sweepRatios.end());
    std::printf("diag expiry reads beside the sweep ratio vs fresh server: %.1f\n", sweepRatios[sweepRatios.size() / 2]);
    std::printf("diag expiry reads ratio vs fresh server: %.1f\n", ratios[ratios.size() / 2]);
    return 0;
}
