#pragma once

#include "platform/Clock.h"

#include <chrono>
#include <string>

namespace calmora::platform {

// Calendar arithmetic in the process's time zone (TZ). Days are calendar days: across a
// daylight-saving change a day is 23 or 25 hours long, so nothing here adds 86400-second steps.

// Weekdays are numbered as the calendar numbers them: 1 = Sunday ... 7 = Saturday.
struct LocalDateTime {
    int year = 1970;
    int month = 1; // 1...12
    int day = 1;   // 1...31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int weekday = 5; // 1 = Sunday
};

LocalDateTime toLocalDateTime(TimePoint time);
// The instant of a local wall-clock time; out-of-range fields carry over (day 32 is next month's 1st).
// The weekday field is ignored. A wall-clock time that a daylight-saving change skips moves forward.
TimePoint fromLocalDateTime(const LocalDateTime& local);

// The local calendar date of `time`, as a count of days.
std::chrono::sys_days localDate(TimePoint time);
// The first instant of a local calendar date: its midnight, the earlier one where a clock change
// repeats midnight, or the moment the clock jumps to where a change skips midnight (the day then
// begins at, say, 01:00). Calendar ranges are walked date by date through this, never by adding days
// to an instant, so a day that begins late is neither lost nor doubled.
TimePoint startOfLocalDate(std::chrono::sys_days date);
// Re-reads the time zone setting (TZ, /etc/localtime). The conversions here read the zone as it was
// last read, so an operation that wants the zone of the moment calls this once before it starts.
void refreshTimeZone();

// The first instant of the day holding `time` (local midnight, see startOfLocalDate).
TimePoint startOfLocalDay(TimePoint time);
// The first instant of the local date `days` calendar days after (before, when negative) the date
// holding `time`.
TimePoint startOfLocalDayAfter(TimePoint time, int days);
// The same wall-clock time `days` calendar days later (earlier when negative); sub-second part kept.
TimePoint addLocalDays(TimePoint time, int days);
// 1 = Sunday ... 7 = Saturday.
int localWeekday(TimePoint time);
// The first day of the week in the user's locale (LC_TIME / LC_ALL / LANG), 1 = Sunday ... 7.
int firstWeekday();
// The first date of the calendar week holding `date`, weeks beginning on `firstDay`.
std::chrono::sys_days firstDateOfWeek(std::chrono::sys_days date, int firstDay = firstWeekday());
// The first instant of the calendar week holding `time`, weeks beginning on `firstDay`.
TimePoint startOfLocalWeek(TimePoint time, int firstDay = firstWeekday());

// Formats local time with a strftime pattern in the process's current C locale,
// e.g. "%Y-%m-%d %H:%M:%S" or "%b %d".
std::string formatLocal(TimePoint time, const char* strftimePattern);

} // namespace calmora::platform
