#include "provider/core/support/QarnSleep.h"

#include <atomic>
#include <cerrno>
#include <ctime>

namespace {

std::atomic<QarnSleepHook> gSleepHook{nullptr};

void RealSleep(unsigned milliseconds) {
    timespec left{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    // A signal must not cut a wait short: sleep on for what is left.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

}  // namespace

void QarnSleepMillisec(unsigned milliseconds) {
    if (QarnSleepHook hook = gSleepHook.load(std::memory_order_acquire)) {
        hook(milliseconds);
        return;
    }
    RealSleep(milliseconds);
}

void QarnSetSleepHook(QarnSleepHook hook) { gSleepHook.store(hook, std::memory_order_release); }
