// The provider's time base: microsecond time stamps for caches, lock tokens and jobs, and a
// stopwatch whose elapsed-time text goes with the entry and exit traces.
#pragma once

#include <sys/time.h>

#include <cstdint>

#include "provider/core/support/QarnStringT.h"

class QarnTimer {
public:
    // Replaces the clock for tests; nullptr restores the system clock.
    using TimeStampHook = std::uint64_t (*)();
    static void SetTimeStampHook(TimeStampHook hook);

    // Microseconds since 1 January 1970 UTC.
    static std::uint64_t GetTimeStamp();
    static bool IsTimeValid(const timeval& t) { return t.tv_sec != 0; }

    void Start();
    void Stop();  // keeps the first stop time
    const char* StartTime() const;
    const char* StopTime() const;
    std::uint64_t ElapsedTimeInMillisec() const;
    // "hh:mm:ss.mmm" below one day, "N days hh:mm:ss.mmm" above; valid until the next call.
    const char* ElapsedTime();

private:
    timeval mStartTime{};
    timeval mStopTime{};
    // Formatted when asked for: every provider call starts a timer, few print its times.
    mutable QarnStringT<char> mstrTimeStart;
    mutable QarnStringT<char> mstrTimeStop;
    QarnStringT<char> mstrTimeElapsed;
};

// Local time as "M/D/YYYY hh:mm:ss.mmm"; out is unchanged when the conversion fails.
void FormatTime(const timeval& t, QarnStringT<char>& out);
// FormatTime of the current time.
void GetTimeStamp(QarnStringT<char>& out);
