/*
 * Does calendar arithmetic on a plain date and time, and supplies the current one. Date steps pass
 * through Ymd into a chrono day count, which takes care of month lengths and leap years, and come
 * back as separate fields, so the date has to be valid first. The held moment lives in one static
 * optional: while it has a value Now returns it unchanged, and LocalClockHold saves and restores
 * that whole optional.
 */
#include "platform/core/local_clock.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace rf {
namespace {

std::optional<LocalDateTime>& Held() {
    static std::optional<LocalDateTime> held;
    return held;
}

std::chrono::year_month_day Ymd(const LocalDateTime& t) {
    return std::chrono::year{t.year} / std::chrono::month{static_cast<unsigned>(t.month)} /
           std::chrono::day{static_cast<unsigned>(t.day)};
}

// Digits [from, from + count) of `text` as a number; false on anything else.
bool Digits(std::string_view text, size_t from, size_t count, int& out) {
    int v = 0;
    // The range must lie within `text`; FromText checks the length first.
    for (size_t i = from; i < from + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    out = v;
    return true;
}

}  // namespace

bool LocalDateTime::IsValid() const {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31) return false;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return false;
    // The ranges come first because chrono's month and day hold only small numbers; ok() then
    // rejects dates such as 30 February or 29 February 2025.
    return Ymd(*this).ok();
}

int LocalDateTime::DayOfYear() const {
    using namespace std::chrono;
    const sys_days date{Ymd(*this)};
    const sys_days newYear{std::chrono::year{year} / January / 1};
    // The difference is 0 on 1 January, hence the added 1: 1 February is 31 days on and gives 32.
    return static_cast<int>((date - newYear).count()) + 1;
}

long LocalDateTime::DayNumber() const {
    return static_cast<long>(std::chrono::sys_days{Ymd(*this)}.time_since_epoch().count());
}

LocalDateTime LocalDateTime::AddDays(int days) const {
    const std::chrono::year_month_day d{std::chrono::sys_days{Ymd(*this)} + std::chrono::days{days}};
    LocalDateTime out = *this;
    out.year = static_cast<int>(d.year());
    out.month = static_cast<int>(static_cast<unsigned>(d.month()));
    out.day = static_cast<int>(static_cast<unsigned>(d.day()));
    return out;
}

LocalDateTime LocalDateTime::AddSeconds(long long seconds) const {
    const long long inDay = 24LL * 3600;
    long long total = static_cast<long long>(hour) * 3600 + minute * 60 + second + seconds;
    long long days = total / inDay;
    total %= inDay;
    // Division rounds toward zero, so going back past midnight leaves a negative rest. 00:00:30
    // less 60 seconds gives -30 and 0 days, which becomes 86370 on the day before: 23:59:30.
    if (total < 0) {
        total += inDay;
        --days;
    }
    LocalDateTime out = AddDays(static_cast<int>(days));
    out.hour = static_cast<int>(total / 3600);
    out.minute = static_cast<int>(total / 60 % 60);
    out.second = static_cast<int>(total % 60);
    return out;
}

std::string LocalDateTime::ToText() const {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d", year, month, day, hour, minute, second);
    return buffer;
}

std::optional<LocalDateTime> LocalDateTime::FromText(std::string_view text) {
    // YYYY-MM-DDTHH:MM:SS: nineteen characters, the separators in place.
    if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':')
        return std::nullopt;
    LocalDateTime t;
    if (!Digits(text, 0, 4, t.year) || !Digits(text, 5, 2, t.month) || !Digits(text, 8, 2, t.day) ||
        !Digits(text, 11, 2, t.hour) || !Digits(text, 14, 2, t.minute) || !Digits(text, 17, 2, t.second))
        return std::nullopt;
    if (!t.IsValid()) return std::nullopt;
    return t;
}

LocalDateTime LocalClock::Now() {
    if (Held()) return *Held();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // On failure the default moment comes back, 1970-01-01T00:00:00.
    if (!localtime_r(&now, &local)) return {};
    LocalDateTime t;
    t.year = local.tm_year + 1900;
    t.month = local.tm_mon + 1;
    t.day = local.tm_mday;
    t.hour = local.tm_hour;
    t.minute = local.tm_min;
    t.second = local.tm_sec > 59 ? 59 : local.tm_sec;  // a leap second reads as :59
    return t;
}

void LocalClock::Hold(const LocalDateTime& moment) { Held() = moment; }
void LocalClock::Release() { Held().reset(); }
bool LocalClock::IsHeld() { return Held().has_value(); }

// previous_ is filled before the body sets the new moment, so nested holds unwind to the outer
// one.
LocalClockHold::LocalClockHold(const LocalDateTime& moment) : previous_(Held()) { LocalClock::Hold(moment); }
// Written straight to Held, as previous_ may be empty, which sets the clock running again.
LocalClockHold::~LocalClockHold() { Held() = previous_; }

}  // namespace rf
