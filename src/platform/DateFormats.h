#pragma once

#include "platform/Clock.h"

#include <optional>
#include <string>
#include <string_view>

namespace calmora::platform {

// Dates take one of three forms depending on where they are stored or sent.

// Database columns: "yyyy-MM-ddTHH:mm:ss.SSS" in UTC, milliseconds truncated.
std::string toDatabaseText(TimePoint time);
// Reads the database form; the ".SSS" part may be left out or hold 1 to 9 digits.
std::optional<TimePoint> fromDatabaseText(std::string_view text);

// Web API dictionaries: ISO 8601 internet date-time in UTC, written as "yyyy-MM-ddTHH:mm:ssZ".
std::string toInternetDateTime(TimePoint time);
// Reads an internet date-time with "Z" or a "+hh:mm"/"-hh:mm" offset, with or without fractional seconds.
std::optional<TimePoint> fromInternetDateTime(std::string_view text);

// Settings file and session JSON: seconds since 2001-01-01T00:00:00Z as a double, fractions kept.
double toReferenceSeconds(TimePoint time);
// Nothing for a value that is not finite or lies outside what a time point can hold.
std::optional<TimePoint> fromReferenceSeconds(double seconds);

// HTTP date for headers such as If-Modified-Since: "EEE, dd MMM yyyy HH:mm:ss GMT", English names.
std::string toHttpDate(TimePoint time);

} // namespace calmora::platform
