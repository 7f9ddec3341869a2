#include "platform/LocalCalendar.h"

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <ctime>
#include <langinfo.h>
#include <locale.h>

namespace calmora::platform {

using namespace std::chrono;

namespace {

std::tm localFields(TimePoint time)
{
    const std::time_t seconds = system_clock::to_time_t(floor<std::chrono::seconds>(time));
    std::tm fields{};
    localtime_r(&seconds, &fields);
    return fields;
}

// mktime with the daylight-saving flag left to the time zone rules, so that a wall-clock time on the
// other side of a change gets that side's offset.
TimePoint fromFields(std::tm fields)
{
    fields.tm_isdst = -1;
    return system_clock::from_time_t(std::mktime(&fields));
}

// The zone's offset from UTC at a moment, from the zone as last read (localtime_r, unlike mktime,
// does not look at the zone file again on every call).
seconds utcOffsetAt(sys_seconds moment)
{
    const std::time_t value = moment.time_since_epoch().count();
    std::tm fields{};
    localtime_r(&value, &fields);
    return seconds{fields.tm_gmtoff};
}

TimePoint::duration subsecond(TimePoint time)
{
    return time - floor<seconds>(time);
}

int weekdayOfGlibcDate(long yyyymmdd)
{
    const int y = static_cast<int>(yyyymmdd / 10000);
    const unsigned m = static_cast<unsigned>(yyyymmdd / 100 % 100);
    const unsigned d = static_cast<unsigned>(yyyymmdd % 100);
    const year_month_day date{year{y}, month{m}, day{d}};
    if (!date.ok())
        return 1;
    return static_cast<int>(weekday{sys_days{date}}.c_encoding()) + 1;
}

int firstWeekdayOfEnvironmentLocale()
{
    locale_t locale = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
    if (!locale)
        return 1; // POSIX locale: weeks begin on Sunday
    // glibc gives the first weekday counted from the weekday of a reference date of its own; that
    // date (yyyymmdd) is a 32-bit word returned in place of the text pointer.
    const int first = static_cast<unsigned char>(nl_langinfo_l(_NL_TIME_FIRST_WEEKDAY, locale)[0]);
    const auto referenceDay = static_cast<long>(static_cast<std::uint32_t>(
        reinterpret_cast<std::uintptr_t>(nl_langinfo_l(_NL_TIME_WEEK_1STDAY, locale))));
    freelocale(locale);
    if (first < 1 || first > 7)
        return 1;
    return (weekdayOfGlibcDate(referenceDay) - 1 + first - 1) % 7 + 1;
}

} // namespace

LocalDateTime toLocalDateTime(TimePoint time)
{
    const std::tm fields = localFields(time);
    return {fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday,    fields.tm_hour,
            fields.tm_min,         fields.tm_sec,     fields.tm_wday + 1};
}

TimePoint fromLocalDateTime(const LocalDateTime& local)
{
    std::tm fields{};
    fields.tm_year = local.year - 1900;
    fields.tm_mon = local.month - 1;
    fields.tm_mday = local.day;
    fields.tm_hour = local.hour;
    fields.tm_min = local.minute;
    fields.tm_sec = local.second;
    return fromFields(fields);
}

sys_days localDate(TimePoint time)
{
    const std::tm fields = localFields(time);
    return sys_days{year{fields.tm_year + 1900} / month{static_cast<unsigned>(fields.tm_mon + 1)} /
                    day{static_cast<unsigned>(fields.tm_mday)}};
}

TimePoint startOfLocalDate(sys_days date)
{
    // Midnight's wall-clock reading, taken as if it were UTC, lies within a day of every instant that
    // shows it; the offsets a day before and a day after cover both sides of any change in between.
    const sys_seconds wallClock{date.time_since_epoch()};
    const seconds before = utcOffsetAt(wallClock - days{1});
    const seconds after = utcOffsetAt(wallClock + days{1});
    const sys_seconds withBefore = wallClock - before;
    const sys_seconds withAfter = wallClock - after;
    const bool beforeShowsMidnight = utcOffsetAt(withBefore) == before;
    const bool afterShowsMidnight = utcOffsetAt(withAfter) == after;
    if (beforeShowsMidnight && afterShowsMidnight)
        return std::min(withBefore, withAfter); // midnight came twice: the day began at the first
    if (beforeShowsMidnight)
        return withBefore;
    if (afterShowsMidnight)
        return withAfter;
    // Midnight was skipped: the day begins at the change, the first instant that shows this date.
    sys_seconds low = std::min(withBefore, withAfter);
    sys_seconds high = std::max(withBefore, withAfter);
    while (high - low > seconds{1}) {
        const sys_seconds middle = low + (high - low) / 2;
        if (localDate(middle) >= date)
            high = middle;
        else
            low = middle;
    }
    return high;
}

void refreshTimeZone()
{
    tzset();
}

TimePoint startOfLocalDay(TimePoint time)
{
    return startOfLocalDate(localDate(time));
}

TimePoint startOfLocalDayAfter(TimePoint time, int count)
{
    return startOfLocalDate(localDate(time) + days{count});
}

TimePoint addLocalDays(TimePoint time, int days)
{
    std::tm fields = localFields(time);
    fields.tm_mday += days;
    return fromFields(fields) + subsecond(time);
}

int localWeekday(TimePoint time)
{
    return localFields(time).tm_wday + 1;
}

int firstWeekday()
{
    static const int first = firstWeekdayOfEnvironmentLocale();
    return first;
}

sys_days firstDateOfWeek(sys_days date, int firstDay)
{
    const int weekdayNumber = static_cast<int>(weekday{date}.c_encoding()) + 1; // 1 = Sunday
    const int daysBack = ((weekdayNumber - firstDay) % 7 + 7) % 7;
    return date - days{daysBack};
}

TimePoint startOfLocalWeek(TimePoint time, int firstDay)
{
    return startOfLocalDate(firstDateOfWeek(localDate(time), firstDay));
}

std::string formatLocal(TimePoint time, const char* strftimePattern)
{
    const std::tm fields = localFields(time);
    char text[256];
    const std::size_t length = std::strftime(text, sizeof text, strftimePattern, &fields);
    return std::string(text, length);
}

} // namespace calmora::platform
