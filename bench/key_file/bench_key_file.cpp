// What a persistent collection's key file costs per change: an add and a removal of one instance
// in a collection holding 5,000 instances against the same in one holding 10, in one run. After a
// day of self tests a record link's collection holds some 5,000 (each run files about 20
// instances and its records keep them 5 minutes), and each add and each removal is paid for in
// its key file. Each step files a new instance (its own file written first, untimed: the same at
// any size) and removes it (its file goes with it, timed), as a run's record and its expiry do.
// The persistence root lies on disk (TMPDIR, else /tmp): the flushes cost what a server pays.
// Keys are as long as a record link's (its file's path some 100 bytes, as in its key file). The
// large collection is made by writing its files and its key file, then loaded. Five rounds of
// both sizes in turn; the median step of each size over all rounds, in the time a client waits
// (wall) and in the processor time the step takes (what a busy server pays for it). Last line:
// the median step's processor time at the large size against the small one, the line before it
// the same for the wall time (goal: 1.5 or below for both).
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "provider/core/tests/stored_collection.h"
#include "src/common/text/help_option.h"

namespace {

using Clock = std::chrono::steady_clock;
using storedtest::StoredCollection;
using storedtest::StoredInstance;

double Us(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::micro>(to - from).count();
}

// The processor time of this thread, microseconds.
double CpuUs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

// A key as long as a record link's, numbered.
std::string Key(const char* kind, std::size_t n) {
    char key[128];
    std::snprintf(key, sizeof key, "%s-%08zu:QARN:ConcreteJob_Diag_000F4240-0000002A:QARN_NetworkController:5:0:0:vyx2nd",
                  kind, n);
    return key;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Store {
    Store(std::string r, std::size_t n) : root(std::move(r)), size(n) {}
    std::string root;
    std::size_t size;
    StoredCollection* collection = nullptr;
    std::vector<double> add, removal, step, cpu;
    unsigned made = 0;
};

void Use(const Store& s) { setenv("QVU_SYSROOT", s.root.c_str(), 1); }

// `size` instances filed as a store left by an earlier run: their files, a key file listing
// them, loaded by a new collection.
bool Fill(Store& s) {
    Use(s);
    QarnString listed;
    for (std::size_t i = 0; i < s.size; ++i) {
        const std::string key = Key("held", i);
        StoredInstance inst(key.c_str());
        if (inst.Serialize() != 0) return false;
        QarnString path;
        inst.GetClassInstanceFilePath(path);
        VyxCIMPersistenceObj::WriteProperty(&listed, path);
    }
    if (!VyxCIMPersistenceObj::WriteToKeyFile(listed, storedtest::kKeyFile)) return false;
    s.collection = new StoredCollection;
    s.collection->EnumIfNeeded();
    return s.collection->GetCount() == s.size;
}

// One add and one removal of a new instance; false when a write failed.
bool Step(Store& s) {
    Use(s);
    const std::string key = Key("step", s.made++);
    auto* inst = new StoredInstance(key.c_str());
    if (inst->Serialize() != 0) {
        delete inst;
        return false;
    }
    const double cpu = CpuUs();
    const auto start = Clock::now();
    const bool added = s.collection->AddInstance(inst);
    const auto between = Clock::now();
    const bool removed = s.collection->DeleteInstance(key.c_str());
    const auto end = Clock::now();
    s.cpu.push_back(CpuUs() - cpu);
    s.add.push_back(Us(start, between));
    s.removal.push_back(Us(between, end));
    s.step.push_back(Us(start, end));
    return added && removed;
}

}  // namespace

int main(int argc, char** argv) {
    if (qvu::AnswerHelp(argc, argv, "usage: bench_key_file [--quick]\n")) return 0;
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const std::size_t large = quick ? 500 : 5000;
    const int rounds = quick ? 1 : 5, steps = quick ? 20 : 100;
    const char* tmp = getenv("TMPDIR");
    std::string base = std::string(tmp && *tmp ? tmp : "/tmp") + "/qvu-bench-keyfile-XXXXXX";
    if (!mkdtemp(base.data())) return 1;
    Store small{base + "/small", 10}, big{base + "/large", large};
    const auto filling = Clock::now();
    const bool filled = Fill(small) && Fill(big);
    std::printf("filled %zu and %zu instances in %.1f s\n", small.size, big.size, Us(filling, Clock::now()) / 1e6);
    bool ok = filled;
    for (int round = 0; ok && round < rounds; ++round)
        for (Store* s : {&small, &big})
            for (int i = 0; ok && i < steps; ++i) ok = Step(*s);
    for (Store* s : {&small, &big}) {
        std::printf("holding %zu: add %.0f us, removal %.0f us, both %.0f us, processor time %.0f us (medians of %zu)\n",
                    s->size, Median(s->add), Median(s->removal), Median(s->step), Median(s->cpu), s->step.size());
        delete s->collection;
    }
    std::filesystem::remove_all(base);
    if (!ok) {
        std::printf("a write failed\n");
        return 1;
    }
    std::printf("key file add and removal wall time ratio %zu vs %zu instances: %.1f\n", big.size, small.size,
                Median(big.step) / Median(small.step));
    std::printf("key file add and removal ratio %zu vs %zu instances: %.1f\n", big.size, small.size,
                Median(big.cpu) / Median(small.cpu));
    return 0;
}
