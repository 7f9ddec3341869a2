/*
 * Checks the ways a SessionHistoryItem is made and written: from and to the web's dictionary, from
 * a finished BlockSession, to and from the coded JSON, plus its rounded length. Several tests
 * start from one valid dictionary and change one key at a time, so a failure points at that key.
 * The two JSON forms differ in strictness: the dictionary reader gives no item for a bad time, id
 * or mode but turns a bad counter into 0, while decode() throws.
 */
#include "records/SessionHistoryItem.h"

#include "platform/DateFormats.h"
#include "records/BlockSession.h"
#include "values/RecordDecodingError.h"

#include <gtest/gtest.h>

namespace calmora {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// For literals known to parse: the result is dereferenced without a check.
platform::TimePoint at(const char* internetDateTime)
{
    return *platform::fromInternetDateTime(internetDateTime);
}

// Mixes the forms the reader takes: a fraction of a second, an offset from UTC (16:30:01+08:00 is
// 08:30:01Z), and counters both as text and as a number.
json webSession()
{
    return json::parse(R"({"sessionId": "S1", "mode": "Work", "startTime": "2024-03-05T08:30:00.250Z",
        "endTime": "2024-03-05T09:30:00Z", "actualStartTime": "2024-03-05T16:30:01+08:00",
        "actualEndTime": "2024-03-05T09:29:59Z", "scheduleId": "P1", "tickedDuration": "12",
        "numTimesBlockingApp": 3, "numTimesBlockingWebsite": "-2", "synced": true})");
}

TEST(SessionHistoryItemTest, DefaultsAreEmptyAndTheEpoch)
{
    const SessionHistoryItem item;
    EXPECT_EQ(item.startTime, platform::TimePoint{});
    EXPECT_EQ(platform::toInternetDateTime(item.actualEndTime), "1970-01-01T00:00:00Z");
    EXPECT_EQ(item.mode, "");
    EXPECT_EQ(item.sessionId, "");
    EXPECT_FALSE(item.scheduleId);
    EXPECT_FALSE(item.synced);
}

TEST(SessionHistoryItemTest, ReadsTheWebDictionary)
{
    const auto item = SessionHistoryItem::fromDictionary(webSession());
    ASSERT_TRUE(item);
    EXPECT_EQ(item->sessionId, "S1");
    EXPECT_EQ(item->mode, "Work");
    EXPECT_EQ(item->startTime, at("2024-03-05T08:30:00Z") + 250ms);
    EXPECT_EQ(item->actualStartTime, at("2024-03-05T08:30:01Z"));
    EXPECT_EQ(item->scheduleId, "P1");
    EXPECT_EQ(item->tickedDuration, 12);
    EXPECT_EQ(item->numTimesBlockingApp, 3);
    EXPECT_EQ(item->numTimesBlockingWebsite, -2);
    // The dictionary says true, but its value is not taken over.
    EXPECT_FALSE(item->synced);

    // Written back: whole seconds in UTC, every value text.
    const auto dictionary = item->toDictionary();
    EXPECT_EQ(dictionary.at("startTime"), "2024-03-05T08:30:00Z");
    EXPECT_EQ(dictionary.at("actualStartTime"), "2024-03-05T08:30:01Z");
    EXPECT_EQ(dictionary.at("numTimesBlockingWebsite"), "-2");
    EXPECT_EQ(dictionary.at("tickedDuration"), "12");
    EXPECT_EQ(dictionary.at("scheduleId"), "P1");
    EXPECT_EQ(dictionary.count("synced"), 0u);
    // The input's eleven keys less synced.
    EXPECT_EQ(dictionary.size(), 10u);
}

TEST(SessionHistoryItemTest, DictionariesThatDescribeNoSession)
{
    // Each entry replaces one value the item can't do without; a wrong type or null is refused
    // just as unreadable text is.
    const std::pair<const char*, json> changes[] = {
        {"startTime", "2024-03-05T08:30:00"}, // no zone
        {"endTime", "yesterday"},
        {"actualEndTime", 1709627400},
        {"sessionId", 42},
        {"mode", nullptr},
    };
    for (const auto& [key, value] : changes) {
        json dictionary = webSession();
        dictionary[key] = value;
        EXPECT_FALSE(SessionHistoryItem::fromDictionary(dictionary)) << key;
    }
    // An absent key is tried apart from the null above.
    json withoutMode = webSession();
    withoutMode.erase("mode");
    EXPECT_FALSE(SessionHistoryItem::fromDictionary(withoutMode));
    EXPECT_FALSE(SessionHistoryItem::fromDictionary(json::array()));
}

TEST(SessionHistoryItemTest, LenientCountersAndScheduleId)
{
    // Text counts when it is digits with at most one sign. A number counts when it is whole and
    // fits: 7.0 gives 7, but 7.5 is not cut to 7. Values past the signed 64-bit range give 0 and
    // do not wrap; 18446744073709551615 would otherwise turn into -1.
    const std::pair<json, std::int64_t> counters[] = {
        {"12", 12},
        {"+7", 7},
        {"-3", -3},
        {"", 0},
        {"abc", 0},
        {"1 2", 0},
        {"+-1", 0},
        {"99999999999999999999", 0},
        {7, 7},
        {7.0, 7},
        {7.5, 0},
        {true, 0},
        {nullptr, 0},
        {json(9223372036854775808ull), 0},
        {json(18446744073709551615ull), 0},
    };
    for (const auto& [value, expected] : counters) {
        json dictionary = webSession();
        dictionary["tickedDuration"] = value;
        // Dereferenced at once, as a bad counter does not make the reader refuse the dictionary.
        EXPECT_EQ(SessionHistoryItem::fromDictionary(dictionary)->tickedDuration, expected) << value.dump();
    }

    json dictionary = webSession();
    dictionary["scheduleId"] = 5;
    auto item = SessionHistoryItem::fromDictionary(dictionary);
    // A scheduleId of the wrong type reads as none, and none is left out on writing, while an
    // empty one is written; the two stay distinct.
    EXPECT_FALSE(item->scheduleId);
    EXPECT_EQ(item->toDictionary().count("scheduleId"), 0u);
    item->scheduleId = "";
    EXPECT_EQ(item->toDictionary().at("scheduleId"), "");
}

TEST(SessionHistoryItemTest, FromAFinishedSession)
{
    BlockSession session;
    session.startTime = at("2024-03-05T08:30:00Z");
    session.endTime = at("2024-03-05T09:30:00Z");
    session.actualStartTime = at("2024-03-05T08:30:02Z");
    session.scheduleId = "P1";
    session.tickedDuration = 3598;
    session.numTimesBlockingApp = 4;
    session.numTimesBlockWebsite = 9;
    // actualEndTime is still unset, and that alone withholds the item: setting it below is the one
    // change before the second call.
    EXPECT_FALSE(SessionHistoryItem::fromSession(session)); // not finished

    session.actualEndTime = at("2024-03-05T09:30:00Z");
    const auto item = SessionHistoryItem::fromSession(session);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->sessionId, session.sessionId);
    EXPECT_EQ(item->mode, ""); // the session had none
    EXPECT_EQ(item->actualEndTime, *session.actualEndTime);
    EXPECT_EQ(item->scheduleId, "P1");
    EXPECT_EQ(item->tickedDuration, 3598);
    EXPECT_EQ(item->numTimesBlockingApp, 4);
    EXPECT_EQ(item->numTimesBlockingWebsite, 9);
    EXPECT_FALSE(item->synced);
}

TEST(SessionHistoryItemTest, CodedFormRoundTripsWithoutSynced)
{
    auto item = *SessionHistoryItem::fromDictionary(webSession());
    item.synced = true;
    const json coded = item.encode();
    EXPECT_FALSE(coded.contains("synced"));
    EXPECT_TRUE(coded["startTime"].is_number());
    EXPECT_TRUE(coded["tickedDuration"].is_number_integer());

    auto decoded = SessionHistoryItem::decode(coded);
    EXPECT_FALSE(decoded.synced);
    // Set again to match `item`, which still has it; the coded form does not carry it.
    decoded.synced = true;
    EXPECT_EQ(decoded, item);

    json withoutSchedule = coded;
    withoutSchedule.erase("scheduleId");
    EXPECT_FALSE(SessionHistoryItem::decode(withoutSchedule).scheduleId);
    // Unlike scheduleId, these may not be absent.
    for (const char* key : {"mode", "startTime", "sessionId", "numTimesBlockingWebsite"}) {
        json missing = coded;
        missing.erase(key);
        EXPECT_THROW(SessionHistoryItem::decode(missing), RecordDecodingError) << key;
    }
    json mistyped = coded;
    // The same text is a good counter in the web dictionary; here the type itself must be right.
    mistyped["tickedDuration"] = "12";
    EXPECT_THROW(SessionHistoryItem::decode(mistyped), RecordDecodingError);
}

TEST(SessionHistoryItemTest, RoundedActualDurationGoesHalfUp)
{
    SessionHistoryItem item;
    item.actualStartTime = at("2024-03-05T08:30:00Z");
    // The limit lies at the half second: 59500 ms gives 60 s, while 59499 ms stays at 59.
    const std::pair<std::chrono::milliseconds, std::int64_t> cases[] = {
        {59500ms, 60}, {59499ms, 59}, {59400ms, 59}, {0ms, 0}};
    for (const auto& [length, expected] : cases) {
        item.actualEndTime = item.actualStartTime + length;
        EXPECT_EQ(item.roundedActualDuration(), expected) << length.count();
    }
    // Dates centuries apart, as a bad reply may carry, still give their distance.
    item.actualStartTime = at("1700-01-01T00:00:00Z");
    item.actualEndTime = at("2100-01-01T00:00:00Z");
    // 400 Gregorian years are 146097 days, which makes 12,622,780,800 s. Counted in nanoseconds
    // that distance would pass the signed 64-bit limit of about 9.2e18.
    EXPECT_EQ(item.roundedActualDuration(), 146097LL * 86400);
}

} // namespace
} // namespace calmora
