#pragma once
// A full disk for the calling process: while one of these lives, writing any byte to a file fails
// (RLIMIT_FSIZE 0, SIGXFSZ ignored so that the write answers EFBIG instead of ending the process).
// Pipes and terminals are not files, so test output still flows. Nothing outside the process changes.
#include <signal.h>
#include <sys/resource.h>

namespace qvutest {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes = 0) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        savedSignal_ = signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved_;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, savedSignal_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    sighandler_t savedSignal_ = SIG_DFL;
};

}  // namespace qvutest
