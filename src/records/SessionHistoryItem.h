#pragma once

#include "platform/Clock.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace calmora {

class BlockSession;

// One finished focus session as the history keeps it and the web API exchanges it.
struct SessionHistoryItem {
    std::string mode;                      // name of the blocklist the session used
    platform::TimePoint startTime{};       // planned start
    platform::TimePoint endTime{};         // planned end
    std::optional<std::string> scheduleId; // the schedule that started it; absent when started by hand
    std::string sessionId;                 // UUID text, unique within one user's history
    platform::TimePoint actualStartTime{}; // when blocking really began
    platform::TimePoint actualEndTime{};   // when blocking really stopped
    std::int64_t tickedDuration = 0;       // sent to the web API, not kept in the database
    std::int64_t numTimesBlockingApp = 0;
    std::int64_t numTimesBlockingWebsite = 0;
    bool synced = false; // the web API has this session

    // The web API's session object. Nothing when "sessionId" or "mode" is not text, or one of the four
    // dates is missing or not an internet date-time with a zone. Counters take whole numbers or decimal
    // text (anything else reads as 0); "scheduleId" only when text; "synced" is never read.
    static std::optional<SessionHistoryItem> fromDictionary(const nlohmann::json& dictionary);
    // A finished session; nothing unless all four of its dates are present.
    static std::optional<SessionHistoryItem> fromSession(const BlockSession& session);

    // The web API's upload body: every value text, dates as "yyyy-MM-ddTHH:mm:ssZ", no "synced",
    // "scheduleId" only when present.
    std::map<std::string, std::string> toDictionary() const;

    // The keyed coded form (camelCase keys, counters as integers, dates as seconds since 2001-01-01 UTC,
    // no "synced"). decode throws RecordDecodingError for a missing or mistyped key ("scheduleId" is the
    // one optional key) and gives synced false.
    nlohmann::json encode() const;
    static SessionHistoryItem decode(const nlohmann::json& coded);

    // actualEndTime - actualStartTime in seconds, rounded half up to a whole second: the focus time of
    // the session that every statistic adds up.
    std::int64_t roundedActualDuration() const;
    // The same rounding for any two instants.
    static std::int64_t roundedDuration(platform::TimePoint start, platform::TimePoint end);

    bool operator==(const SessionHistoryItem&) const = default;
};

} // namespace calmora
