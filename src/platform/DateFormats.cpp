/*
 * Converts instants to and from UTC text and second counts, using neither locale nor local time
 * zone. The writers of text split the instant through utcFields into a calendar date and a time of
 * day, then print those fields. Both text readers start with takeUtcDateTime, which works like a
 * cursor: the take helpers strip what they matched from the front of the view, and the caller then
 * judges what is left. No state outlives a call, and input that cannot be used comes back as
 * nullopt.
 */
#include "platform/DateFormats.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace calmora::platform {

using namespace std::chrono;

namespace {

// Midnight UTC, 978307200 seconds after the 1970 epoch. Both reference-second functions must count
// from the same day, or stored values would shift when read back.
constexpr sys_days referenceDate = sys_days{year{2001} / January / 1};

struct UtcFields {
    year_month_day date;
    hh_mm_ss<nanoseconds> time;
};

UtcFields utcFields(TimePoint time)
{
    const auto ns = time_point_cast<nanoseconds>(time);
    // floor, unlike a cast, rounds towards the past, so the remainder is never negative. One
    // second before 1970 becomes 1969-12-31 with 23:59:59, not 1970-01-01 with minus one second.
    const auto day = floor<days>(ns);
    return {year_month_day{day}, hh_mm_ss<nanoseconds>{ns - day}};
}

std::string formatUtc(TimePoint time, bool withMilliseconds, const char* suffix)
{
    const auto [date, clock] = utcFields(time);
    char text[64];
    // The cast drops what is below a millisecond: 999.9 ms prints as 999 and cannot carry into the
    // seconds, which are already fixed.
    const auto millis = duration_cast<milliseconds>(clock.subseconds()).count();
    if (withMilliseconds)
        std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03d%s",
                      static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                      static_cast<unsigned>(date.day()), static_cast<int>(clock.hours().count()),
                      static_cast<int>(clock.minutes().count()), static_cast<int>(clock.seconds().count()),
                      static_cast<int>(millis), suffix);
    else
        std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d%s", static_cast<int>(date.year()),
                      static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                      static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                      static_cast<int>(clock.seconds().count()), suffix);
    return text;
}

// Reads exactly `width` decimal digits at the front of `text`.
bool takeDigits(std::string_view& text, std::size_t width, int& value)
{
    if (text.size() < width)
        return false;
    // The digits are checked first because from_chars alone would accept "-5" and would stop early
    // at "1-". On failure neither `text` nor `value` has changed.
    for (std::size_t i = 0; i < width; ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    std::from_chars(text.data(), text.data() + width, value);
    text.remove_prefix(width);
    return true;
}

// A mismatch leaves `text` untouched, so callers can try one character after another, such as 'T'
// and then 't'.
bool takeChar(std::string_view& text, char expected)
{
    if (text.empty() || text.front() != expected)
        return false;
    text.remove_prefix(1);
    return true;
}

// "yyyy-MM-ddTHH:mm:ss" with an optional fraction of 1 to 9 digits; the rest of the text is left in
// `text`. Gives the instant as if the fields were UTC.
std::optional<TimePoint> takeUtcDateTime(std::string_view& text)
{
    // A failure part way leaves `text` partly consumed, so after nullopt it must not be parsed
    // further.
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (!takeDigits(text, 4, y) || !takeChar(text, '-') || !takeDigits(text, 2, mo) || !takeChar(text, '-') ||
        !takeDigits(text, 2, d))
        return std::nullopt;
    if (!takeChar(text, 'T') && !takeChar(text, 't'))
        return std::nullopt;
    if (!takeDigits(text, 2, h) || !takeChar(text, ':') || !takeDigits(text, 2, mi) || !takeChar(text, ':') ||
        !takeDigits(text, 2, s))
        return std::nullopt;
    const year_month_day date{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
    // ok() refuses days the calendar lacks, such as 2023-02-29, before the date is turned into a
    // day count. A leap second written as 60 is refused too.
    if (!date.ok() || h > 23 || mi > 59 || s > 59)
        return std::nullopt;

    nanoseconds fraction{0};
    if (takeChar(text, '.')) {
        std::size_t digits = 0;
        long long value = 0;
        while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
            // Digits past the ninth are consumed without being counted, which keeps `value` below
            // one billion, under a full second of nanoseconds.
            if (digits < 9)
                value = value * 10 + (text[digits] - '0');
            ++digits;
        }
        if (digits == 0)
            return std::nullopt;
        // Scales the digits read to nanoseconds: ".25" gives 25 after two digits, and seven more
        // zeros make it 250000000.
        for (std::size_t i = digits; i < 9; ++i)
            value *= 10;
        fraction = nanoseconds{value};
        text.remove_prefix(digits);
    }
    // A time point counts nanoseconds and spans only about 1678 to 2262; a date outside that (a reply
    // saying year 9999) would wrap around, so it is refused. A day of margin leaves room for an offset.
    const sys_seconds wholeSeconds = sys_days{date} + hours{h} + minutes{mi} + seconds{s};
    const auto earliest = floor<days>(TimePoint::min()) + days{1};
    const auto latest = floor<days>(TimePoint::max()) - days{1};
    // The comparison is made in whole seconds, where a four-digit year cannot overflow; the
    // conversion to the finer unit comes only afterwards.
    if (wholeSeconds <= earliest || wholeSeconds >= latest)
        return std::nullopt;
    return time_point_cast<TimePoint::duration>(wholeSeconds) + fraction;
}

} // namespace

std::string toDatabaseText(TimePoint time)
{
    return formatUtc(time, true, "");
}

std::optional<TimePoint> fromDatabaseText(std::string_view text)
{
    auto instant = takeUtcDateTime(text);
    // Leftover text means another form: this one has no zone mark, so a trailing "Z" is refused.
    if (!instant || !text.empty())
        return std::nullopt;
    return instant;
}

std::string toInternetDateTime(TimePoint time)
{
    return formatUtc(time, false, "Z");
}

std::optional<TimePoint> fromInternetDateTime(std::string_view text)
{
    auto instant = takeUtcDateTime(text);
    if (!instant)
        return std::nullopt;
    if (takeChar(text, 'Z') || takeChar(text, 'z'))
        return text.empty() ? instant : std::nullopt;
    // The sign lets one subtraction serve both directions: 10:00 at "+08:00" becomes 02:00 UTC,
    // and 10:00 at "-05:00" becomes 15:00 UTC.
    int sign = 0;
    if (takeChar(text, '+'))
        sign = 1;
    else if (takeChar(text, '-'))
        sign = -1;
    else
        return std::nullopt;
    int offsetHours = 0, offsetMinutes = 0;
    // The internet date-time form writes the offset with a colon ("+08:00"); "+0800" is refused.
    if (!takeDigits(text, 2, offsetHours) || !takeChar(text, ':'))
        return std::nullopt;
    // With these limits an offset stays under 24 hours, which the day of margin in takeUtcDateTime
    // covers.
    if (!takeDigits(text, 2, offsetMinutes) || !text.empty() || offsetHours > 23 || offsetMinutes > 59)
        return std::nullopt;
    // The fields are local to the offset: UTC is the local time minus the offset.
    return *instant - sign * (hours{offsetHours} + minutes{offsetMinutes});
}

double toReferenceSeconds(TimePoint time)
{
    // A double near 7e8 seconds has steps of about 0.12 microseconds, so single nanoseconds do not
    // survive a round trip.
    return duration<double>(time - referenceDate).count();
}

std::optional<TimePoint> fromReferenceSeconds(double seconds)
{
    // Keep well inside the nanosecond range of a time point (about 292 years either side of 1970).
    if (!std::isfinite(seconds) || std::fabs(seconds) > 8.0e9)
        return std::nullopt;
    // At the limit the product is 8.0e18, and adding the 2001 date gives about 8.98e18, still
    // below the 9.22e18 that a signed 64-bit count holds.
    const auto offset = nanoseconds{std::llround(seconds * 1e9)};
    return time_point_cast<TimePoint::duration>(referenceDate + offset);
}

std::string toHttpDate(TimePoint time)
{
    // Fixed tables keep the names English, where strftime would follow the process locale. The
    // order matters: c_encoding() counts from Sunday as 0, while months count from 1 and need the
    // minus one below.
    static constexpr const char* weekdayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* monthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const auto [date, clock] = utcFields(time);
    const weekday day{sys_days{date}};
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02u %s %04d %02d:%02d:%02d GMT", weekdayNames[day.c_encoding()],
                  static_cast<unsigned>(date.day()), monthNames[static_cast<unsigned>(date.month()) - 1],
                  static_cast<int>(date.year()), static_cast<int>(clock.hours().count()),
                  static_cast<int>(clock.minutes().count()), static_cast<int>(clock.seconds().count()));
    return text;
}

} // namespace calmora::platform
