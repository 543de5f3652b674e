// The local date and time: the one text form stored dates are written in and
// read back strictly, calendar arithmetic across month, year and leap-day
// ends, and a clock held at a moment for a test or a command.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/local_clock.h"

namespace rf {
namespace {

TEST(LocalDateTimeTest, TheTextFormReadsBackToTheSameMoment) {
    const std::vector<LocalDateTime> moments = {
        {2026, 12, 31, 23, 59, 0}, {2027, 1, 1, 0, 0, 0}, {2024, 2, 29, 12, 30, 45}, {1, 1, 1, 0, 0, 0},
        {9999, 12, 31, 23, 59, 59}};
    for (const LocalDateTime& t : moments) {
        const std::string text = t.ToText();
        const std::optional<LocalDateTime> back = LocalDateTime::FromText(text);
        ASSERT_TRUE(back) << text;
        EXPECT_EQ(*back, t) << text;
    }
    EXPECT_EQ((LocalDateTime{2026, 12, 31, 23, 59, 0}).ToText(), "2026-12-31T23:59:00");
    EXPECT_EQ((LocalDateTime{7, 3, 4, 5, 6, 7}).ToText(), "0007-03-04T05:06:07");
}

TEST(LocalDateTimeTest, AnythingButTheOneFormDoesNotRead) {
    const char* texts[] = {
        "",                        // nothing stored
        "2026-12-31",              // no time
        "2026-12-31 23:59:00",     // a space for the T
        "31/12/2026 23:59:00",     // a regional form
        "12/31/2026 11:59:00 PM",  // another
        "2026-12-31T23:59:00Z",    // a zone
        "2026-12-31T23:59:00.5",   // fractions
        " 2026-12-31T23:59:00",    // padding
        "2026-12-31T23:59",        // no seconds
        "+026-12-31T23:59:00",     // a sign
        "2026-1a-31T23:59:00",     // a letter
        "2026-02-29T10:00:00",     // no leap day in 2026
        "2026-04-31T10:00:00",     // April has 30 days
        "2026-13-01T10:00:00",     // month 13
        "2026-00-10T10:00:00",     // month 0
        "2026-12-00T10:00:00",     // day 0
        "2026-12-31T24:00:00",     // hour 24
        "2026-12-31T23:60:00",     // minute 60
        "2026-12-31T23:59:60",     // second 60
        "0000-01-01T00:00:00",     // year 0
    };
    for (const char* text : texts) EXPECT_FALSE(LocalDateTime::FromText(text)) << "\"" << text << "\"";
}

TEST(LocalDateTimeTest, DaysOfTheYearAndWholeDaysLater) {
    struct Case {
        LocalDateTime date;
        int dayOfYear;
        int add;
        LocalDateTime later;
    };
    const std::vector<Case> cases = {
        {{2026, 1, 1, 8, 0, 0}, 1, 1, {2026, 1, 2, 8, 0, 0}},
        {{2026, 12, 31, 23, 59, 0}, 365, 1, {2027, 1, 1, 23, 59, 0}},
        {{2024, 12, 31, 0, 0, 0}, 366, 1, {2025, 1, 1, 0, 0, 0}},
        {{2024, 2, 28, 6, 0, 0}, 59, 1, {2024, 2, 29, 6, 0, 0}},
        {{2026, 3, 1, 6, 0, 0}, 60, -1, {2026, 2, 28, 6, 0, 0}},
        {{2027, 1, 1, 0, 1, 0}, 1, -1, {2026, 12, 31, 0, 1, 0}},
        {{2026, 6, 10, 12, 0, 0}, 161, -365, {2025, 6, 10, 12, 0, 0}},
    };
    for (const Case& c : cases) {
        const std::string at = c.date.ToText();
        EXPECT_EQ(c.date.DayOfYear(), c.dayOfYear) << at;
        EXPECT_EQ(c.date.AddDays(c.add), c.later) << at;
        EXPECT_EQ(c.date.AddDays(c.add).DayNumber() - c.date.DayNumber(), c.add) << at;
    }
    EXPECT_EQ((LocalDateTime{1970, 1, 1, 0, 0, 0}).DayNumber(), 0);
    EXPECT_TRUE((LocalDateTime{2026, 6, 10, 0, 0, 0}).SameDate({2026, 6, 10, 23, 59, 59}));
    EXPECT_FALSE((LocalDateTime{2026, 6, 10, 0, 0, 0}).SameDate({2025, 6, 10, 0, 0, 0}));
}

TEST(LocalClockTest, AHeldClockShowsItsMomentAndPutsBackWhatWasThere) {
    ASSERT_FALSE(LocalClock::IsHeld());
    EXPECT_TRUE(LocalClock::Now().IsValid()) << "the device's own clock";
    const LocalDateTime eve{2026, 12, 31, 23, 59, 0};
    {
        LocalClockHold hold(eve);
        EXPECT_TRUE(LocalClock::IsHeld());
        EXPECT_EQ(LocalClock::Now(), eve);
        EXPECT_EQ(LocalClock::Now(), eve) << "a held clock does not advance";
        {
            LocalClockHold inner(eve.AddDays(1));
            EXPECT_EQ(LocalClock::Now(), eve.AddDays(1));
            inner.Set(eve.AddDays(2));
            EXPECT_EQ(LocalClock::Now(), eve.AddDays(2));
        }
        EXPECT_EQ(LocalClock::Now(), eve) << "the outer hold again";
    }
    EXPECT_FALSE(LocalClock::IsHeld());
}

}  // namespace
}  // namespace rf
