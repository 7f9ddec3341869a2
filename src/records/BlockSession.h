#pragma once

#include "values/Blocklist.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace calmora {

// One focus session: when it is planned to run, which blocklist it applies, when it really ran and
// how often it blocked something. It travels between the programs as the session JSON and is kept
// as the running session in "config.json"; dates there are seconds since 2001-01-01T00:00:00Z.
//
// A running session is shared by reference (BlockSessionPtr). The record itself holds no lock: the
// running session lives in the shared settings and is changed and read inside Configuration::update().
class BlockSession {
public:
    using TimePoint = std::chrono::system_clock::time_point;

    // A new session: a fresh UUID text as sessionId, every optional field absent, counters 0.
    BlockSession();

    std::string sessionId;
    std::optional<TimePoint> startTime;
    std::optional<TimePoint> endTime;
    std::optional<std::string> mode;       // the blocklist's name
    std::optional<std::string> scheduleId; // the schedule that produced the session
    BlocklistPtr blocklist;                // absent when null
    BlocklistPtr exceptionlist;            // absent when null
    std::optional<TimePoint> actualStartTime;
    std::optional<TimePoint> actualEndTime;
    std::int64_t tickedDuration = 0;
    std::int64_t numTimesBlockingApp = 0;
    std::int64_t numTimesBlockWebsite = 0;

    // Whole seconds from actualStartTime to actualEndTime, truncated toward zero; -1 when either is absent.
    std::int64_t actualDuration() const;
    // The planned length: endTime minus startTime in whole seconds, truncated toward zero (negative
    // when the end lies before the start); 0 when either is absent.
    std::int64_t duration() const;

    // The session JSON: "sessionId" and the three counters always, every other member only when present.
    nlohmann::json encode() const;
    // Strict reader of the session JSON, as nested in "config.json": throws RecordDecodingError when
    // "sessionId" or a counter is missing or mistyped, a present member has the wrong kind, or a
    // nested blocklist does not decode. Missing or null optional members are absent; unknown keys
    // are ignored.
    static BlockSession decode(const nlohmann::json& json);

    // The compact session JSON text; empty text when encoding fails.
    std::string toJsonString() const;
    // The session in a JSON text, or nullptr: a text that does not decode prints "Failed to decode
    // json to BlockSession: " and the reason; a session without startTime, endTime or mode is logged
    // as missing necessary fields.
    static std::shared_ptr<BlockSession> fromJson(std::string_view text);
};

using BlockSessionPtr = std::shared_ptr<BlockSession>;

} // namespace calmora
