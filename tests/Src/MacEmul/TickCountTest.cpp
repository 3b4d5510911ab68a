/*
 * Checks the conversion from milliseconds to sixtieths of a second on fixed values, then that the
 * running counter advances with real time.
 */
#include "Src/MacEmul/TickCount.h"

#include <gtest/gtest.h>

#include <ctime>

#include "Src/OSLib/Posix.h"

namespace {

TEST(TickCount, SixtiethsOfTheMillisecondClock)
{
    // The result is ms * 60 / 1000 rounded down: 16 ms gives 0.96 and so 0, 17 ms gives 1.02 and
    // so 1.
    struct Case {
        uint32_t ms, ticks;
    } cases[] = {
        {0, 0},
        {999, 59},
        {1000, 60},
        {16, 0},
        {17, 1},
        {72000000, 4320000},  // 20 hours: ms * 60 exceeds 32 bits
        {0xFFFFFFFFu, 257698037},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TickCount_FromMilliseconds(c.ms), c.ticks) << c.ms;
}

TEST(TickCount, FollowsTheClock)
{
    uint32_t a = TickCount();
    struct timespec ts = {0, 100 * 1000 * 1000};
    nanosleep(&ts, nullptr);
    uint32_t b = TickCount();
    // 100 ms is 6 ticks; the bounds are wide, 3 to 600 ticks, so that a busy machine doesn't fail
    // the test.
    EXPECT_GE(b - a, 3u);
    EXPECT_LE(b - a, 600u);
}

}  // namespace
