// The device's local date and time: what the calendar and the wall clock
// say now, in the device's time zone. The game reads it for things that go
// by calendar days (a reward for playing on consecutive days); tests and the
// command line can hold it at a set moment. The unscaled clock of Time
// (seconds since launch) is unrelated and keeps running as it does.
//
// Stored dates use one fixed text form, whatever the device's region:
//   YYYY-MM-DDTHH:MM:SS   e.g. 2026-12-31T23:59:00
// FromText reads exactly that form and nothing else (no spaces, no zone, no
// fractions, a real calendar date, hours 00-23, minutes and seconds 00-59).
#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace rf {

struct LocalDateTime {
    int year = 1970;  // 1..9999
    int month = 1;    // 1..12
    int day = 1;      // 1..31, a day of that month
    int hour = 0;     // 0..23
    int minute = 0;   // 0..59
    int second = 0;   // 0..59

    auto operator<=>(const LocalDateTime&) const = default;

    // A real calendar date and a time of day within the ranges above.
    bool IsValid() const;
    // 1 on 1 January, 365 or 366 on 31 December.
    int DayOfYear() const;
    // Days since 1970-01-01 of the date (the time of day does not count).
    long DayNumber() const;
    // Whole calendar days later (earlier when negative), same time of day.
    LocalDateTime AddDays(int days) const;
    // That many seconds later (earlier when negative), across days and years.
    LocalDateTime AddSeconds(long long seconds) const;
    // Same calendar date, whatever the time of day.
    bool SameDate(const LocalDateTime& other) const {
        return year == other.year && month == other.month && day == other.day;
    }

    // The fixed text form, "YYYY-MM-DDTHH:MM:SS".
    std::string ToText() const;
    // Reads the fixed text form strictly; none for anything else.
    static std::optional<LocalDateTime> FromText(std::string_view text);
};

class LocalClock {
public:
    // The local date and time now: the held moment while one is set,
    // otherwise the device's clock in its time zone.
    static LocalDateTime Now();
    // Holds the clock at `moment` (it does not advance) until Release.
    static void Hold(const LocalDateTime& moment);
    static void Release();
    static bool IsHeld();
};

// Holds the local clock at a moment for a scope (a test, a command), then
// puts back what was there before.
class LocalClockHold {
public:
    explicit LocalClockHold(const LocalDateTime& moment);
    ~LocalClockHold();
    LocalClockHold(const LocalClockHold&) = delete;
    LocalClockHold& operator=(const LocalClockHold&) = delete;
    // Moves the held moment (the next day of a test, say).
    void Set(const LocalDateTime& moment) { LocalClock::Hold(moment); }

private:
    std::optional<LocalDateTime> previous_;
};

}  // namespace rf
