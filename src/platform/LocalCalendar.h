#pragma once

#include "platform/Clock.h"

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

// Local midnight that begins the day holding `time`.
TimePoint startOfLocalDay(TimePoint time);
// The same wall-clock time `days` calendar days later (earlier when negative); sub-second part kept.
TimePoint addLocalDays(TimePoint time, int days);
// 1 = Sunday ... 7 = Saturday.
int localWeekday(TimePoint time);
// The first day of the week in the user's locale (LC_TIME / LC_ALL / LANG), 1 = Sunday ... 7.
int firstWeekday();
// Local midnight that begins the calendar week holding `time`, weeks beginning on `firstDay`.
TimePoint startOfLocalWeek(TimePoint time, int firstDay = firstWeekday());

// Formats local time with a strftime pattern in the process's current C locale,
// e.g. "%Y-%m-%d %H:%M:%S" or "%b %d".
std::string formatLocal(TimePoint time, const char* strftimePattern);

} // namespace calmora::platform
