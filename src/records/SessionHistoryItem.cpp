/*
 * Carries one session record between the shapes it takes: the web API's object, a finished
 * BlockSession and the keyed coded form. The two readers of outside data differ in strictness.
 * fromDictionary gives nothing when an identifying value or date is unusable and lets a bad
 * counter fall to 0, while decode throws and so never hands back a partly filled item. Neither
 * writer puts out the synced flag, so an item read back starts as not synced. The rounding at the
 * end is shared with the history's statistics.
 */
#include "records/SessionHistoryItem.h"

#include "platform/DateFormats.h"
#include "records/BlockSession.h"
#include "records/JsonIntegers.h"
#include "values/RecordDecodingError.h"
#include "values/RecordFields.h"

#include <charconv>
#include <chrono>
#include <cmath>

namespace calmora {

namespace {

// Missing text and text that does not parse both come back empty, so the caller has one case to
// test.
std::optional<platform::TimePoint> dateValue(const nlohmann::json& dictionary, std::string_view key)
{
    const auto text = recordfields::textValue(dictionary, key);
    if (!text)
        return std::nullopt;
    return platform::fromInternetDateTime(*text);
}

// A decimal integer with an optional leading sign and nothing else; 0 for anything else, also when it
// does not fit.
std::int64_t decimalTextValue(std::string_view text)
{
    // std::from_chars takes a leading minus but not a plus, so the plus is removed by hand.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        // A digit must follow the plus; otherwise "+-5" would go on as "-5" and be read as -5.
        if (text.empty() || text.front() < '0' || text.front() > '9')
            return 0;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Parsing stops at the first character that is no digit, so "12a" gives 12 without an error;
    // comparing the end pointer turns that into 0. Empty text and overflow are reported through
    // the error code.
    if (error != std::errc() || end != text.data() + text.size())
        return 0;
    return value;
}

// Both forms of a counter are needed because toDictionary writes counters as text: "42" and 42
// each give 42.
std::int64_t counterValue(const nlohmann::json& dictionary, std::string_view key)
{
    const auto* value = recordfields::find(dictionary, key);
    if (value == nullptr)
        return 0;
    if (value->is_string())
        return decimalTextValue(value->get_ref<const std::string&>());
    return wholeNumber(*value).value_or(0);
}

platform::TimePoint requireCodedDate(const nlohmann::json& coded, std::string_view key)
{
    const double seconds = recordfields::requireNumber(coded, key);
    if (auto time = platform::fromReferenceSeconds(seconds))
        return *time;
    throw RecordDecodingError("date out of range for key \"" + std::string(key) + "\"");
}

} // namespace

std::optional<SessionHistoryItem> SessionHistoryItem::fromDictionary(const nlohmann::json& dictionary)
{
    SessionHistoryItem item;
    auto sessionId = recordfields::textValue(dictionary, "sessionId");
    if (!sessionId)
        return std::nullopt;
    const auto startTime = dateValue(dictionary, "startTime");
    const auto endTime = dateValue(dictionary, "endTime");
    const auto actualStartTime = dateValue(dictionary, "actualStartTime");
    const auto actualEndTime = dateValue(dictionary, "actualEndTime");
    // The dereferences further down rely on all four dates having passed this test.
    if (!startTime || !endTime || !actualStartTime || !actualEndTime)
        return std::nullopt;
    auto mode = recordfields::textValue(dictionary, "mode");
    if (!mode)
        return std::nullopt;

    item.sessionId = std::move(*sessionId);
    item.startTime = *startTime;
    item.endTime = *endTime;
    item.actualStartTime = *actualStartTime;
    item.actualEndTime = *actualEndTime;
    item.mode = std::move(*mode);
    item.scheduleId = recordfields::textValue(dictionary, "scheduleId");
    item.tickedDuration = counterValue(dictionary, "tickedDuration");
    item.numTimesBlockingApp = counterValue(dictionary, "numTimesBlockingApp");
    item.numTimesBlockingWebsite = counterValue(dictionary, "numTimesBlockingWebsite");
    return item;
}

std::optional<SessionHistoryItem> SessionHistoryItem::fromSession(const BlockSession& session)
{
    if (!session.startTime || !session.endTime || !session.actualStartTime || !session.actualEndTime)
        return std::nullopt;
    SessionHistoryItem item;
    // A session without a mode is kept with an empty one, whereas fromDictionary rejects an object
    // that lacks it.
    item.mode = session.mode.value_or("");
    item.startTime = *session.startTime;
    item.endTime = *session.endTime;
    item.actualStartTime = *session.actualStartTime;
    item.actualEndTime = *session.actualEndTime;
    item.scheduleId = session.scheduleId;
    item.sessionId = session.sessionId;
    item.tickedDuration = session.tickedDuration;
    item.numTimesBlockingApp = session.numTimesBlockingApp;
    item.numTimesBlockingWebsite = session.numTimesBlockWebsite;
    item.synced = false;
    return item;
}

std::map<std::string, std::string> SessionHistoryItem::toDictionary() const
{
    std::map<std::string, std::string> dictionary = {
        {"sessionId", sessionId},
        {"mode", mode},
        {"startTime", platform::toInternetDateTime(startTime)},
        {"endTime", platform::toInternetDateTime(endTime)},
        {"actualStartTime", platform::toInternetDateTime(actualStartTime)},
        {"actualEndTime", platform::toInternetDateTime(actualEndTime)},
        {"tickedDuration", std::to_string(tickedDuration)},
        {"numTimesBlockingApp", std::to_string(numTimesBlockingApp)},
        {"numTimesBlockingWebsite", std::to_string(numTimesBlockingWebsite)},
    };
    // A map of strings has no null, so a missing schedule is told by leaving the key out; empty
    // text would be a value of its own.
    if (scheduleId)
        dictionary["scheduleId"] = *scheduleId;
    return dictionary;
}

// The key names must stay the same as those decode asks for. Unlike in toDictionary, dates and
// counters remain numbers here.
nlohmann::json SessionHistoryItem::encode() const
{
    nlohmann::json coded = nlohmann::json::object();
    coded["mode"] = mode;
    coded["startTime"] = platform::toReferenceSeconds(startTime);
    coded["endTime"] = platform::toReferenceSeconds(endTime);
    if (scheduleId)
        coded["scheduleId"] = *scheduleId;
    coded["sessionId"] = sessionId;
    coded["actualStartTime"] = platform::toReferenceSeconds(actualStartTime);
    coded["actualEndTime"] = platform::toReferenceSeconds(actualEndTime);
    coded["tickedDuration"] = tickedDuration;
    coded["numTimesBlockingApp"] = numTimesBlockingApp;
    coded["numTimesBlockingWebsite"] = numTimesBlockingWebsite;
    return coded;
}

SessionHistoryItem SessionHistoryItem::decode(const nlohmann::json& coded)
{
    SessionHistoryItem item;
    item.mode = recordfields::requireText(coded, "mode");
    item.startTime = requireCodedDate(coded, "startTime");
    item.endTime = requireCodedDate(coded, "endTime");
    item.scheduleId = recordfields::optionalText(coded, "scheduleId");
    item.sessionId = recordfields::requireText(coded, "sessionId");
    item.actualStartTime = requireCodedDate(coded, "actualStartTime");
    item.actualEndTime = requireCodedDate(coded, "actualEndTime");
    // There is no fallback to 0 as in counterValue: a counter that cannot be read fails the whole
    // decode.
    item.tickedDuration = requireWholeNumber(coded, "tickedDuration");
    item.numTimesBlockingApp = requireWholeNumber(coded, "numTimesBlockingApp");
    item.numTimesBlockingWebsite = requireWholeNumber(coded, "numTimesBlockingWebsite");
    return item;
}

std::int64_t SessionHistoryItem::roundedActualDuration() const
{
    return roundedDuration(actualStartTime, actualEndTime);
}

std::int64_t SessionHistoryItem::roundedDuration(platform::TimePoint start, platform::TimePoint end)
{
    // Adding a half before cutting off the fraction rounds a positive span: 89.5 becomes 90 and
    // 89.4 becomes 89. Statistics add up spans already rounded, so two sessions of 10.5 seconds
    // count as 22, not 21. Stored stretches hold such sums, so a new rounding rule would not reach
    // those already saved.
    return static_cast<std::int64_t>(std::trunc(platform::secondsBetween(start, end) + 0.5));
}

} // namespace calmora
