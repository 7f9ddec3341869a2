/*
 * Tests how a BlockSession is created, turned into JSON and back, and measured. decode applies the
 * strict rules for types and required members and throws RecordDecodingError. fromJson builds on
 * text instead: it also demands start, end and mode, and reports failure by printing a line and
 * returning nothing. The durations are whole seconds derived from the planned or the actual times.
 */
#include "records/BlockSession.h"

#include "platform/DateFormats.h"
#include "values/RecordDecodingError.h"

#include <gtest/gtest.h>

namespace calmora {
namespace {

using namespace std::chrono;
using nlohmann::json;

// The result is dereferenced unchecked, so pass only values the conversion can represent; 1e300,
// for instance, is refused when a session is decoded.
BlockSession::TimePoint referenceTime(double seconds)
{
    return *platform::fromReferenceSeconds(seconds);
}

// Fills both category kinds, the optional Chinese name and a fractional update time, so that a
// round trip passes through the nested records too.
BlocklistPtr sampleBlocklist(const std::string& uuid, const std::string& name)
{
    auto blocklist = std::make_shared<Blocklist>(uuid, name);
    blocklist->blockedAppCategories.push_back(std::make_shared<AppCategory>(
        "Games", std::vector<AppInfoPtr>{std::make_shared<AppInfo>("Chess", "Games", "/usr/bin/chess", true)},
        false));
    blocklist->blockedWebsites.push_back(std::make_shared<WebsiteCategory>(
        "Video", std::optional<std::string>("视频"), std::vector<std::string>{"v.example"}, true));
    blocklist->customWebsites = {"news.example"};
    blocklist->updateTime = referenceTime(700000000.5);
    return blocklist;
}

TEST(BlockSession, NewSessionHasAFreshIdAndOnlyTheRequiredMembers)
{
    const BlockSession first;
    const BlockSession second;
    EXPECT_EQ(first.sessionId.size(), 36u);
    EXPECT_NE(first.sessionId, second.sessionId);

    // Unset optional members are omitted, but the counters are written even at zero because
    // decoding requires them.
    const json encoded = json::parse(first.toJsonString());
    EXPECT_EQ(encoded, (json{{"sessionId", first.sessionId},
                             {"tickedDuration", 0},
                             {"numTimesBlockingApp", 0},
                             {"numTimesBlockWebsite", 0}}));
}

TEST(BlockSession, RoundTripKeepsEveryMember)
{
    BlockSession session;
    session.startTime = referenceTime(60);
    session.endTime = referenceTime(86400);
    session.mode = "Deep work";
    session.scheduleId = "SCHEDULE-1";
    session.blocklist = sampleBlocklist("B-1", "Deep work");
    session.exceptionlist = sampleBlocklist("exceptionlist", "Exception List");
    // The fractions used here, .25 and .125, are exact in binary, so the times can be compared for
    // equality after the trip through text.
    session.actualStartTime = referenceTime(-12.25);
    session.actualEndTime = referenceTime(755000000.125);
    session.tickedDuration = 3;
    session.numTimesBlockingApp = 4;
    session.numTimesBlockWebsite = 5;

    const std::string text = session.toJsonString();
    const json encoded = json::parse(text);
    // Whole seconds are written as integers, fractions kept.
    EXPECT_EQ(encoded["startTime"].dump(), "60");
    EXPECT_EQ(encoded["endTime"].dump(), "86400");
    EXPECT_EQ(encoded["actualStartTime"].get<double>(), -12.25);

    const auto decoded = BlockSession::fromJson(text);
    ASSERT_TRUE(decoded);
    // Decoding creates new blocklist objects, so comparing pointers would fail. Comparing the
    // encoded forms checks the nested contents as well.
    EXPECT_EQ(decoded->encode(), encoded);
    EXPECT_EQ(decoded->startTime, session.startTime);
    EXPECT_EQ(decoded->actualEndTime, session.actualEndTime);
    ASSERT_TRUE(decoded->blocklist);
    EXPECT_EQ(decoded->blocklist->blockedWebsites.at(0)->zhcn, "视频");
}

TEST(BlockSession, DecodingAcceptsIntegerAndFractionalDatesNullsAndUnknownKeys)
{
    // Null counts as absent for optional members, and unknown keys are skipped. A counter of 1.0
    // is accepted since it has no fraction, unlike 1.5. The planned duration is 160.75 - 100 =
    // 60.75 seconds, cut to 60.
    const json input = {{"sessionId", "S"},         {"startTime", 100},
                        {"endTime", 160.75},        {"mode", nullptr},
                        {"scheduleId", nullptr},    {"blocklist", nullptr},
                        {"somethingNew", {1, 2}},   {"tickedDuration", 0},
                        {"numTimesBlockingApp", 2}, {"numTimesBlockWebsite", 1.0}};
    const BlockSession session = BlockSession::decode(input);
    EXPECT_EQ(session.startTime, referenceTime(100));
    EXPECT_EQ(session.endTime, referenceTime(160.75));
    EXPECT_FALSE(session.mode);
    EXPECT_FALSE(session.scheduleId);
    EXPECT_FALSE(session.blocklist);
    EXPECT_EQ(session.numTimesBlockingApp, 2);
    EXPECT_EQ(session.numTimesBlockWebsite, 1);
    EXPECT_EQ(session.duration(), 60);
}

TEST(BlockSession, StrictDecodingRejectsMissingOrMistypedMembers)
{
    const json valid = {{"sessionId", "S"},
                        {"startTime", 1},
                        {"endTime", 2},
                        {"mode", "m"},
                        {"tickedDuration", 0},
                        {"numTimesBlockingApp", 0},
                        {"numTimesBlockWebsite", 0}};
    // The base record has to decode, otherwise the failures below could not be blamed on the one
    // member changed in each.
    ASSERT_NO_THROW(BlockSession::decode(valid));

    // A null value marks a member to erase; it is not itself put into the record. Optional members
    // may be missing but not mistyped, so mode 7 fails. 1e300 is a valid JSON number but too large
    // for a time point.
    const std::vector<std::pair<std::string, json>> faults = {
        {"numTimesBlockWebsite", nullptr}, // erase
        {"sessionId", nullptr},
        {"tickedDuration", "0"},
        {"numTimesBlockingApp", 1.5},
        {"startTime", "2024-01-01T00:00:00Z"},
        {"mode", 7},
        {"blocklist", json{{"uuid", "only"}}},
        {"actualEndTime", 1e300},
    };
    for (const auto& [key, value] : faults) {
        json broken = valid;
        if (value.is_null())
            broken.erase(key);
        else
            broken[key] = value;
        EXPECT_THROW(BlockSession::decode(broken), RecordDecodingError) << key << " = " << value.dump();
    }
    EXPECT_THROW(BlockSession::decode(json::array()), RecordDecodingError);
}

TEST(BlockSession, FromJsonNeedsStartEndAndMode)
{
    BlockSession bare;
    testing::internal::CaptureStdout();
    // A bare session passes decoding, since its dates and mode are optional there. It is then
    // refused for the missing fields, which is why this message differs from the decoding one
    // below.
    EXPECT_FALSE(BlockSession::fromJson(bare.toJsonString()));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Failed to parse BlockSession from json because some necessary fields is missing\n");

    bare.startTime = referenceTime(0);
    bare.endTime = referenceTime(10);
    json nullMode = bare.encode();
    nullMode["mode"] = nullptr;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(BlockSession::fromJson(nullMode.dump()));
    testing::internal::GetCapturedStdout();

    // Brackets nested 20000 deep must end in the ordinary decoding failure and not exhaust the
    // stack.
    const std::string nestedTooDeep =
        R"({"mode": "x", "blocklist": )" + std::string(20000, '[') + std::string(20000, ']') + "}";
    for (const std::string& bad : {std::string(), std::string("not json"), std::string("[]"),
                                   std::string(R"({"sessionId": "S"})"), nestedTooDeep}) {
        testing::internal::CaptureStdout();
        EXPECT_FALSE(BlockSession::fromJson(bad)) << bad;
        // rfind with position 0 can match only at the start, so a result of 0 means the output
        // begins with this prefix. The detail after it is left open.
        EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("Failed to decode json to BlockSession: ", 0),
                  0u);
    }
}

TEST(BlockSession, ActualDurationAndPlannedDurationTruncateTowardZero)
{
    BlockSession session;
    // -1 stands for an actual duration that is not known because a time is missing. The planned
    // duration gives 0 in that case.
    EXPECT_EQ(session.actualDuration(), -1);
    EXPECT_EQ(session.duration(), 0);

    const auto ten = referenceTime(36000);
    session.actualStartTime = ten + 900ms;
    EXPECT_EQ(session.actualDuration(), -1);
    session.actualEndTime = ten + 10s + 100ms;
    // From 0.9 s to 10.1 s after the same instant is 9.2 s, cut to 9. Subtracting times already
    // rounded down to whole seconds would give 10.
    EXPECT_EQ(session.actualDuration(), 9);
    session.actualEndTime = ten - 1s;
    EXPECT_EQ(session.actualDuration(), -1); // -1.9 s truncates to -1

    session.startTime = ten;
    session.endTime = ten + 3600s + 999ms;
    EXPECT_EQ(session.duration(), 3600);
    session.endTime = ten - 5s;
    // An end before the start is not clamped to zero.
    EXPECT_EQ(session.duration(), -5);
}

TEST(BlockSession, TextThatCannotBeJsonEncodesToEmptyText)
{
    BlockSession session;
    // The bytes FF and FE never occur in UTF-8, so the text cannot be written as JSON. The failure
    // shows as an empty string, which fromJson in turn refuses.
    session.mode = std::string("\xff\xfe");
    EXPECT_EQ(session.toJsonString(), "");
}

} // namespace
} // namespace calmora
