/*
 * Checks e-mail addresses, splits query strings and words dates and durations for display. The
 * functions work from their arguments and share no state here; calendar bounds, date formats and
 * localized words come from the platform layer. Character tests are plain ASCII ranges, so the
 * process locale has no say in them.
 */
#include "records/DateTextHelpers.h"

#include "platform/DateFormats.h"
#include "platform/LocalCalendar.h"
#include "platform/Localization.h"

#include <limits>

namespace calmora {

namespace {

bool isAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isLocalPartChar(char c)
{
    return isAsciiLetter(c) || isAsciiDigit(c) || c == '.' || c == '_' || c == '%' || c == '+' || c == '-';
}

bool isHostChar(char c)
{
    return isAsciiLetter(c) || isAsciiDigit(c) || c == '.' || c == '-';
}

} // namespace

// Matched by hand rather than with a regular expression engine, whose backtracking recursion can
// exhaust the stack on long input. The host part "[A-Za-z0-9.-]+\.[A-Za-z]{2,}" can only split at
// its last dot, since the letters after the split hold no dot.
bool isValidEmail(std::string_view text)
{
    const auto at = text.find('@');
    if (at == std::string_view::npos || at == 0)
        return false;
    for (char c : text.substr(0, at))
        if (!isLocalPartChar(c))
            return false;
    // Splitting at the first "@" leaves a second one in the host, where isHostChar refuses it.
    const std::string_view host = text.substr(at + 1);
    for (char c : host)
        if (!isHostChar(c))
            return false;
    const auto lastDot = host.rfind('.');
    // Something must stand before the last dot: ".com" is refused, while "a.b.com" goes on with
    // "com" as its top level.
    if (lastDot == std::string_view::npos || lastDot == 0)
        return false;
    const std::string_view topLevel = host.substr(lastDot + 1);
    if (topLevel.size() < 2)
        return false;
    for (char c : topLevel)
        if (!isAsciiLetter(c))
            return false;
    return true;
}

std::string httpDateText(std::chrono::system_clock::time_point date)
{
    return platform::toHttpDate(date);
}

std::string dayLabel(std::chrono::system_clock::time_point date,
                     std::chrono::system_clock::time_point reference)
{
    // The bounds come from the calendar, not from adding 24 hours, because a day with a clock
    // change is shorter or longer. Each range includes its start and excludes its end, so midnight
    // belongs to the day it opens.
    const auto today = platform::startOfLocalDay(reference);
    const auto tomorrow = platform::startOfLocalDayAfter(reference, 1);
    const auto dayAfterTomorrow = platform::startOfLocalDayAfter(reference, 2);
    if (today <= date && date < tomorrow)
        return platform::localizedText("Today");
    if (tomorrow <= date && date < dayAfterTomorrow)
        return platform::localizedText("Tommorrow");
    return platform::formatLocal(date, "%b %d");
}

HourAndMinute hourAndMinute(std::chrono::system_clock::time_point date)
{
    const auto local = platform::toLocalDateTime(date);
    return {local.hour, local.minute};
}

std::map<std::string, std::string> parseQueryString(std::string_view query)
{
    std::map<std::string, std::string> pairs;
    std::size_t start = 0;
    for (;;) {
        const auto end = query.find('&', start);
        const std::string_view piece =
            query.substr(start, end == std::string_view::npos ? query.npos : end - start);
        const auto equals = piece.find('=');
        // For "a=1&b&c=2=3&a=4" the first and last pieces pass, and the result holds a=4 alone.
        if (equals != std::string_view::npos && piece.find('=', equals + 1) == std::string_view::npos)
            pairs[std::string(piece.substr(0, equals))] = std::string(piece.substr(equals + 1));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return pairs;
}

std::string durationText(std::int64_t seconds)
{
    // Durations of sessions and their sums never come near the limit; saturate instead of overflowing.
    if (seconds > std::numeric_limits<std::int64_t>::max() - 30)
        seconds = std::numeric_limits<std::int64_t>::max() - 30;
    // Adding half a minute before the integer division rounds to the nearest: 3929 becomes 3959,
    // then 65 whole minutes or 3900, giving 1 hour and 5 minutes.
    const std::int64_t rounded = (seconds + 30) / 60 * 60;
    const std::int64_t hours = rounded / 3600;
    const std::int64_t minutes = (rounded - hours * 3600) / 60;

    std::string text;
    if (hours == 1)
        text += "1 " + platform::localizedText("hour") + " ";
    else if (hours >= 2)
        text += std::to_string(hours) + " " + platform::localizedText("hours") + " ";
    if (minutes == 1)
        text += "1 " + platform::localizedText("minute") + " ";
    else if (minutes >= 2)
        text += std::to_string(minutes) + " " + platform::localizedText("minutes") + " ";

    // Each part ends in a space, so the last one is cut off here. With neither part written, as
    // for 29 or -90 seconds, the result is empty.
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

} // namespace calmora
