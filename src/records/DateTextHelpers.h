#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace calmora {

// Small date and text functions shared by the pages, the web client and the helper's loops.
// Dates are read in the process's time zone; texts marked "localized" go through
// platform::localizedText with their English text as the key.

// True exactly when the whole text is an e-mail address of the form local@host.tld: the local part
// of letters, digits and ._%+-, the host of letters, digits, dots and minus signs, and a final
// top-level part of two or more letters. Nothing is trimmed.
bool isValidEmail(std::string_view text);

// The date for an If-Modified-Since header: "Thu, 01 Jan 1970 00:00:00 GMT".
std::string httpDateText(std::chrono::system_clock::time_point date);

// "Today" when `date` lies on the local calendar day of `reference`, "Tommorrow" (both keys
// localized) on the day after, otherwise the date as "MMM dd" (e.g. "Mar 09").
std::string dayLabel(std::chrono::system_clock::time_point date,
                     std::chrono::system_clock::time_point reference);

struct HourAndMinute {
    int hour = 0;
    int minute = 0;
    auto operator<=>(const HourAndMinute&) const = default;
};

// The local hour (0-23) and minute of a date.
HourAndMinute hourAndMinute(std::chrono::system_clock::time_point date);

// The key=value pieces of a query text joined by "&". A piece with no "=" or more than one is
// dropped; a later key replaces an earlier one; nothing is percent-decoded or trimmed.
std::map<std::string, std::string> parseQueryString(std::string_view query);

// A duration rounded to the nearest minute as "1 hour 5 minutes", "2 hours", "1 minute" (words
// localized); the empty text for less than 30 seconds and for negative durations.
std::string durationText(std::int64_t seconds);

} // namespace calmora
