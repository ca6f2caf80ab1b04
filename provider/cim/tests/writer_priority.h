#pragma once
// The priority a thread works at, and (FailedWriteNices) that of the threads whose file writes
// failed while one of these lives: the store tells each failed write in a log line from the thread
// that wrote, and this reads that thread's priority there. With the disk full
// (qvutest::FileSizeLimit) it shows at what priority a call's or a job's writes were made.
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <mutex>
#include <vector>

#include "provider/core/persistence_obj.h"

namespace cimtest {

// The running thread's nice value.
inline int ThisThreadsNice() { return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid))); }

class FailedWriteNices {
public:
    FailedWriteNices() {
        std::lock_guard<std::mutex> lock(Mutex());
        Nices().clear();
        VyxCIMPersistenceObj::SetLogSink(Noted);
    }
    ~FailedWriteNices() { VyxCIMPersistenceObj::SetLogSink(nullptr); }
    FailedWriteNices(const FailedWriteNices&) = delete;
    FailedWriteNices& operator=(const FailedWriteNices&) = delete;

    std::vector<int> Seen() const {
        std::lock_guard<std::mutex> lock(Mutex());
        return Nices();
    }

private:
    static std::mutex& Mutex() {
        static std::mutex mutex;
        return mutex;
    }
    static std::vector<int>& Nices() {
        static std::vector<int> nices;
        return nices;
    }
    static void Noted(const char*) {
        const int nice = ThisThreadsNice();
        std::lock_guard<std::mutex> lock(Mutex());
        Nices().push_back(nice);
    }
};

}  // namespace cimtest
