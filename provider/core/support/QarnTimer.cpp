/*
 * Reads the time through one replaceable clock and builds time stamps, a stopwatch and readable
 * texts on it. Start clears the previous stop time, Stop fixes the end once, and a timer still
 * running is measured against the current time. A timeval with zero seconds counts as "not set".
 */
#include "provider/core/support/QarnTimer.h"

#include <atomic>
#include <ctime>

namespace {

std::atomic<QarnTimer::TimeStampHook> gTimeStampHook{nullptr};

// False when the clock cannot be read; t is then unchanged.
bool ReadClock(timeval& t) {
    if (QarnTimer::TimeStampHook hook = gTimeStampHook.load(std::memory_order_acquire)) {
        // The hook answers in microseconds: 1,234,567 becomes 1 s and 234,567 us.
        const std::uint64_t now = hook();
        t.tv_sec = static_cast<time_t>(now / 1000000u);
        t.tv_usec = static_cast<suseconds_t>(now % 1000000u);
        return true;
    }
    timeval now{};
    if (gettimeofday(&now, nullptr) != 0) return false;
    t = now;
    return true;
}

std::uint64_t Millisec(const timeval& t) {
    return static_cast<std::uint64_t>(t.tv_sec) * 1000u + static_cast<std::uint64_t>(t.tv_usec) / 1000u;
}

}  // namespace

void QarnTimer::SetTimeStampHook(TimeStampHook hook) { gTimeStampHook.store(hook, std::memory_order_release); }

std::uint64_t QarnTimer::GetTimeStamp() {
    timeval now{};
    // 0 stands for a clock that could not be read.
    if (!ReadClock(now)) return 0;
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000u + static_cast<std::uint64_t>(now.tv_usec);
}

void QarnTimer::Start() {
    mStopTime = timeval{};
    ReadClock(mStartTime);
}

void QarnTimer::Stop() {
    // Does nothing before a start, and a second call keeps the first stop time.
    if (!IsTimeValid(mStartTime) || IsTimeValid(mStopTime)) return;
    ReadClock(mStopTime);
}

const char* QarnTimer::StartTime() const {
    if (!IsTimeValid(mStartTime)) return "";
    // The text lives in a mutable member, so the pointer lasts only until the next call, and
    // threads sharing a timer must not call this at the same time.
    FormatTime(mStartTime, mstrTimeStart);
    return mstrTimeStart.c_str();
}

const char* QarnTimer::StopTime() const {
    if (!IsTimeValid(mStopTime)) return "";
    FormatTime(mStopTime, mstrTimeStop);
    return mstrTimeStop.c_str();
}

std::uint64_t QarnTimer::ElapsedTimeInMillisec() const {
    if (!IsTimeValid(mStartTime)) return 0;
    timeval end = mStopTime;
    if (!IsTimeValid(end) && !ReadClock(end)) return 0;
    const std::uint64_t from = Millisec(mStartTime);
    const std::uint64_t to = Millisec(end);
    return to > from ? to - from : 0;  // a clock set back must not give a span of ages
}

// The span is treated as a moment after the epoch and split by gmtime_r, since local time would
// add the zone offset. 93,784,005 ms is 93,784 s and 5 ms, which falls on 2 January 1970 (tm_yday
// 1) and gives "1 days 02:03:04.005".
const char* QarnTimer::ElapsedTime() {
    const std::uint64_t ms = ElapsedTimeInMillisec();
    const time_t seconds = static_cast<time_t>(ms / 1000u);
    const int fraction = static_cast<int>(ms % 1000u);
    tm parts{};
    // On failure the text of the previous call is returned.
    if (gmtime_r(&seconds, &parts) == nullptr) return mstrTimeElapsed.c_str();
    if (parts.tm_year == 70 && parts.tm_yday == 0) {
        mstrTimeElapsed.Format("%02d:%02d:%02d.%03d", parts.tm_hour, parts.tm_min, parts.tm_sec, fraction);
    } else {
        // Leap days count only through the day of year: exact for spans under three years.
        const int days = parts.tm_yday + 365 * (parts.tm_year - 70);
        mstrTimeElapsed.Format("%d days %02d:%02d:%02d.%03d", days, parts.tm_hour, parts.tm_min, parts.tm_sec,
                               fraction);
    }
    return mstrTimeElapsed.c_str();
}

void FormatTime(const timeval& t, QarnStringT<char>& out) {
    const time_t seconds = t.tv_sec;
    tm parts{};
    if (localtime_r(&seconds, &parts) == nullptr) return;
    // tm counts months from 0 and years from 1900; microseconds are cut, not rounded, to
    // milliseconds.
    out.Format("%d/%d/%d %02d:%02d:%02d.%03d", parts.tm_mon + 1, parts.tm_mday, parts.tm_year + 1900, parts.tm_hour,
               parts.tm_min, parts.tm_sec, static_cast<int>(t.tv_usec / 1000));
}

void GetTimeStamp(QarnStringT<char>& out) {
    timeval now{};
    if (ReadClock(now)) FormatTime(now, out);
}
