/*
 * Converts a focus session to and from JSON and works out its planned and actual lengths. encode
 * and decode are the strict pair for a session nested in other JSON; toJsonString and fromJson
 * wrap them for plain text and turn exceptions into an empty string or a null pointer. Dates pass
 * through one pair of helpers, so both directions share the same number format. fromJson asks for
 * more than decode does, because it also rejects a session that lacks its planned times or mode.
 */
#include "records/BlockSession.h"

#include "platform/BoundedJson.h"
#include "platform/DateFormats.h"
#include "platform/Uuid.h"
#include "records/HelperLog.h"
#include "records/JsonIntegers.h"
#include "values/RecordDecodingError.h"
#include "values/RecordFields.h"

#include <cmath>
#include <cstdio>

namespace calmora {

namespace rf = recordfields;

namespace {

// Whole values are written without a fraction (60, not 60.0); others keep every digit a double holds.
nlohmann::json encodeDate(BlockSession::TimePoint time)
{
    const double seconds = platform::toReferenceSeconds(time);
    // The limit lies just below 2^53, up to which a double holds each whole number exactly, so the
    // cast neither overflows nor loses a digit. NaN fails the first comparison and infinity the
    // second. 60.5 differs from its truncation 60 and stays a double.
    if (std::trunc(seconds) == seconds && std::fabs(seconds) < 9.0e15)
        return static_cast<std::int64_t>(seconds);
    return seconds;
}

// Folds a missing key and an explicit null into one null pointer, so the optional readers below
// need a single check. The pointer refers into `json` and is valid just as long as that object is.
const nlohmann::json* presentValue(const nlohmann::json& json, std::string_view key)
{
    const nlohmann::json* value = rf::find(json, key);
    return value && !value->is_null() ? value : nullptr;
}

std::optional<BlockSession::TimePoint> optionalDate(const nlohmann::json& json, std::string_view key)
{
    const nlohmann::json* value = presentValue(json, key);
    if (!value)
        return std::nullopt;
    // Integers and fractions both pass, which matters because encodeDate writes either form.
    if (!value->is_number())
        throw RecordDecodingError("type mismatch for key \"" + std::string(key) +
                                  "\": expected a date number");
    // A number can be valid JSON and still lie outside what the clock type can hold, so the
    // conversion has its own failure.
    const auto time = platform::fromReferenceSeconds(value->get<double>());
    if (!time)
        throw RecordDecodingError("data corrupted for key \"" + std::string(key) +
                                  "\": not a representable date");
    return time;
}

BlocklistPtr optionalBlocklist(const nlohmann::json& json, std::string_view key)
{
    const nlohmann::json* value = presentValue(json, key);
    if (!value)
        return nullptr;
    return Blocklist::fromRecord(*value);
}

// Truncation drops the fraction on both sides of zero: 1.9 seconds give 1, and -1.9 give -1.
std::int64_t wholeSecondsBetween(BlockSession::TimePoint from, BlockSession::TimePoint to)
{
    return static_cast<std::int64_t>(std::trunc(platform::secondsBetween(from, to)));
}

} // namespace

// decode also starts from this constructor and then replaces the fresh id with the stored one.
BlockSession::BlockSession() : sessionId(platform::newUuidText()) {}

std::int64_t BlockSession::actualDuration() const
{
    if (!actualStartTime || !actualEndTime)
        return -1;
    return wholeSecondsBetween(*actualStartTime, *actualEndTime);
}

std::int64_t BlockSession::duration() const
{
    // Two times less than a second apart give 0 as well, so 0 alone does not tell that a time is
    // absent.
    if (!startTime || !endTime)
        return 0;
    return wholeSecondsBetween(*startTime, *endTime);
}

nlohmann::json BlockSession::encode() const
{
    // Starting from an explicit object matters because a default-constructed value would be JSON
    // null.
    nlohmann::json json = nlohmann::json::object();
    json["sessionId"] = sessionId;
    if (startTime)
        json["startTime"] = encodeDate(*startTime);
    if (endTime)
        json["endTime"] = encodeDate(*endTime);
    if (mode)
        json["mode"] = *mode;
    if (scheduleId)
        json["scheduleId"] = *scheduleId;
    if (blocklist)
        json["blocklist"] = blocklist->encodeRecord();
    if (exceptionlist)
        json["exceptionlist"] = exceptionlist->encodeRecord();
    if (actualStartTime)
        json["actualStartTime"] = encodeDate(*actualStartTime);
    if (actualEndTime)
        json["actualEndTime"] = encodeDate(*actualEndTime);
    json["tickedDuration"] = tickedDuration;
    json["numTimesBlockingApp"] = numTimesBlockingApp;
    json["numTimesBlockWebsite"] = numTimesBlockWebsite;
    return json;
}

BlockSession BlockSession::decode(const nlohmann::json& json)
{
    // Checked before the keys are looked up, so an array or a plain number is reported as a wrong
    // session, not as a missing key.
    rf::requireObject(json, "session");
    BlockSession session;
    session.sessionId = rf::requireText(json, "sessionId");
    session.startTime = optionalDate(json, "startTime");
    session.endTime = optionalDate(json, "endTime");
    session.mode = rf::optionalText(json, "mode");
    session.scheduleId = rf::optionalText(json, "scheduleId");
    session.blocklist = optionalBlocklist(json, "blocklist");
    session.exceptionlist = optionalBlocklist(json, "exceptionlist");
    session.actualStartTime = optionalDate(json, "actualStartTime");
    session.actualEndTime = optionalDate(json, "actualEndTime");
    // The counters have no fallback to 0: encode writes them even when they are zero, so their
    // absence marks a damaged record.
    session.tickedDuration = requireWholeNumber(json, "tickedDuration");
    session.numTimesBlockingApp = requireWholeNumber(json, "numTimesBlockingApp");
    session.numTimesBlockWebsite = requireWholeNumber(json, "numTimesBlockWebsite");
    return session;
}

std::string BlockSession::toJsonString() const
{
    try {
        return encode().dump();
    } catch (const std::exception&) {
        // Text fields that are not valid UTF-8 cannot be written as JSON.
        return {};
    }
}

std::shared_ptr<BlockSession> BlockSession::fromJson(std::string_view text)
{
    std::shared_ptr<BlockSession> session;
    try {
        // Parse errors and decoding errors both end in the handler below, so the caller sees a
        // null pointer and no exception from either.
        session = std::make_shared<BlockSession>(decode(platform::parseBoundedJsonOrThrow(text)));
    } catch (const std::exception& error) {
        std::printf("Failed to decode json to BlockSession: %s\n", error.what());
        // Flushed at once, since stdout is buffered when it goes to a pipe or file and the line
        // could otherwise appear much later.
        std::fflush(stdout);
        return nullptr;
    }
    // decode lets these three be absent, so the check belongs here. A default-constructed session
    // therefore encodes to valid text that this function still turns into nullptr.
    if (!session->startTime || !session->endTime || !session->mode) {
        HelperLog::log("Failed to parse BlockSession from json because some necessary fields is missing");
        return nullptr;
    }
    return session;
}

} // namespace calmora
