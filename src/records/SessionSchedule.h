#pragma once

#include "records/BlockSession.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace calmora {

// One planned focus session: a one-off session between two instants, or a weekly recurring session
// on chosen weekdays between two times of day (only the local hour and minute of the two dates count).
struct SessionSchedule {
    using TimePoint = std::chrono::system_clock::time_point;

    TimePoint startTime;
    TimePoint endTime;
    // Name of the blocklist the session uses.
    std::string mode;
    bool recurring = false;
    // Weekday flags of a recurring schedule, Sunday first; absent for one-off schedules.
    std::optional<std::vector<bool>> recurringMask;
    // Time of the last change; the later copy wins when synchronising.
    TimePoint updateTime;
    std::string uuid;

    // Stamps `updateTime` with the current time floored to a whole second; a new UUID unless given.
    SessionSchedule(TimePoint startTime, TimePoint endTime, std::string mode, bool recurring,
                    std::optional<std::vector<bool>> recurringMask = std::nullopt,
                    std::optional<std::string> uuid = std::nullopt);

    // The web API's dictionary form. Gives nothing when a required member is missing or mistyped.
    static std::optional<SessionSchedule> fromJson(const nlohmann::json& json);
    nlohmann::json toJson() const;

    // "1"/"0" per flag, the empty text without a mask.
    std::string maskText() const;
    // The daily time range, e.g. "9:05 - 10:30 am" or "11:00 am - 1:15 pm".
    std::string timeRangeText() const;

    // Whether the schedule covers the moment `at` (local calendar). A recurring schedule needs a
    // mask of exactly seven flags, its flag for the weekday of `at`, and the hour and minute of `at`
    // inside [start, end); seconds do not count and windows do not wrap past midnight.
    bool isActive(TimePoint at) const;
    // The first moment from `from` on at which the schedule is active: `from` itself while it is, else
    // the start of its next occurrence; nothing when it has none (a one-off schedule that is over, a
    // recurring one without a day).
    std::optional<TimePoint> nextActiveTime(TimePoint from) const;
    // A new session for the occurrence on the local day of `at`: a recurring schedule's times of day
    // on that date, or a one-off schedule's own times.
    BlockSession makeSession(TimePoint at) const;

    friend bool operator==(const SessionSchedule&, const SessionSchedule&) = default;
};

// Seven flags from a mask text: "1" sets a flag, anything else or a missing character leaves it clear.
std::vector<bool> parseRecurringMask(const std::optional<std::string>& text);

} // namespace calmora
