/*
 * Tests the timer on a fake clock that counts microseconds since the epoch, so spans and texts
 * come out exactly. The fixture installs the clock through a static hook and takes it out again;
 * the last test uses no fixture and compares with the system's time. Start, Advance and Stop set a
 * span, which is read as milliseconds or as text.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>

#include "provider/core/support/QarnTimer.h"

namespace {

// A clock that only moves when the test says so.
std::atomic<std::uint64_t> gNow{0};
std::uint64_t FakeNow() { return gNow.load(); }

class TimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        gNow = 1700000000ull * 1000000ull;  // 2023-11-14 22:13:20 UTC
        QarnTimer::SetTimeStampHook(&FakeNow);
    }
    void TearDown() override { QarnTimer::SetTimeStampHook(nullptr); }
    static void Advance(std::uint64_t micro) { gNow += micro; }
};

}  // namespace

TEST_F(TimerTest, ElapsedTimeText) {
    // The texts cut off below a millisecond, so 999 microseconds read as zero, and the day part
    // appears from 24 hours on: 51 hours are 2 days and 3 hours. 65250000 microseconds are 65.25
    // seconds, hence 1 minute 5.250.
    const struct {
        std::uint64_t micro;
        const char* text;
    } cases[] = {
        {0, "00:00:00.000"},
        {65250000ull, "00:01:05.250"},
        {999ull, "00:00:00.000"},
        {86399999000ull, "23:59:59.999"},
        {86400000000ull, "1 days 00:00:00.000"},
        {51ull * 3600 * 1000000, "2 days 03:00:00.000"},
        {400ull * 86400 * 1000000 + 1000, "400 days 00:00:00.001"},
    };
    for (const auto& c : cases) {
        QarnTimer t;
        t.Start();
        Advance(c.micro);
        t.Stop();
        EXPECT_EQ(t.ElapsedTimeInMillisec(), c.micro / 1000) << c.text;
        EXPECT_STREQ(t.ElapsedTime(), c.text);
    }
}

TEST_F(TimerTest, StartAndStopRules) {
    QarnTimer t;
    EXPECT_EQ(t.ElapsedTimeInMillisec(), 0u);
    EXPECT_STREQ(t.StartTime(), "");
    EXPECT_STREQ(t.StopTime(), "");
    t.Stop();  // not started: nothing
    EXPECT_STREQ(t.StopTime(), "");

    t.Start();
    Advance(2000000);
    EXPECT_EQ(t.ElapsedTimeInMillisec(), 2000u);  // running: measured to now
    t.Stop();
    const std::string firstStop = t.StopTime();
    Advance(5000000);
    t.Stop();  // keeps the first stop time
    EXPECT_EQ(t.StopTime(), firstStop);
    EXPECT_EQ(t.ElapsedTimeInMillisec(), 2000u);

    t.Start();  // clears the stop time
    EXPECT_STREQ(t.StopTime(), "");
    Advance(1000);
    EXPECT_EQ(t.ElapsedTimeInMillisec(), 1u);
}

TEST_F(TimerTest, ClockSetBackGivesZeroSpan) {
    QarnTimer t;
    t.Start();
    // The clock now lies five seconds before the start. A plain unsigned difference would wrap to
    // a huge span.
    gNow -= 5000000;
    EXPECT_EQ(t.ElapsedTimeInMillisec(), 0u);
}

// The test program runs with TZ=UTC.
TEST_F(TimerTest, TimeTextsAreLocalTimeWithoutLeadingZerosOnDate) {
    gNow = 1704164645007000ull;  // 2024-01-02 03:04:05.007 UTC
    QarnTimer t;
    t.Start();
    EXPECT_STREQ(t.StartTime(), "1/2/2024 03:04:05.007");
    QarnStringT<char> text;
    GetTimeStamp(text);
    EXPECT_EQ(text, "1/2/2024 03:04:05.007");
    EXPECT_EQ(QarnTimer::GetTimeStamp(), 1704164645007000ull);
}

TEST(QarnTimerClock, RealClockIsMicrosecondsSinceEpoch) {
    const std::uint64_t stamp = QarnTimer::GetTimeStamp();
    timeval now{};
    gettimeofday(&now, nullptr);
    // Read after the stamp, so the stamp is not later unless the clock is set back; the lower
    // bound allows a minute between the two readings.
    const std::uint64_t later = static_cast<std::uint64_t>(now.tv_sec) * 1000000u + now.tv_usec;
    EXPECT_LE(stamp, later);
    EXPECT_GT(stamp, later - 60000000u);
}
