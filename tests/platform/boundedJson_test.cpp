#include "platform/BoundedJson.h"

#include <gtest/gtest.h>

#include <time.h>

#include <algorithm>
#include <cstdint>

using calmora::platform::kMaxJsonNesting;
using calmora::platform::parseBoundedJson;

namespace {

std::string nestedArrays(int depth)
{
    return std::string(static_cast<std::size_t>(depth), '[') +
           std::string(static_cast<std::size_t>(depth), ']');
}

std::string nestedObjects(int depth)
{
    std::string text;
    for (int level = 0; level < depth; ++level)
        text += R"({"a":)";
    text += "1";
    text += std::string(static_cast<std::size_t>(depth), '}');
    return text;
}

TEST(BoundedJson, NestingUpToTheLimitIsReadAndDeeperIsRefused)
{
    EXPECT_FALSE(parseBoundedJson(nestedArrays(kMaxJsonNesting)).is_discarded());
    EXPECT_FALSE(parseBoundedJson(nestedObjects(kMaxJsonNesting)).is_discarded());
    EXPECT_TRUE(parseBoundedJson(nestedArrays(kMaxJsonNesting + 1)).is_discarded());
    EXPECT_TRUE(parseBoundedJson(nestedObjects(kMaxJsonNesting + 1)).is_discarded());
    // Deep enough to overflow the stack if a tree were built and then copied or walked.
    EXPECT_TRUE(parseBoundedJson(nestedArrays(200000)).is_discarded());
    // A deep part anywhere refuses the whole text, also when it closes again.
    EXPECT_TRUE(parseBoundedJson(R"({"ok":1,"deep":)" + nestedArrays(kMaxJsonNesting) + "}").is_discarded());
}

TEST(BoundedJson, BracketsInsideTextDoNotCountAndBadTextIsDiscarded)
{
    const std::string brackets(100000, '[');
    const auto value = parseBoundedJson(R"({"text":")" + brackets + R"("})");
    ASSERT_TRUE(value.is_object());
    EXPECT_EQ(value["text"], brackets);
    EXPECT_EQ(parseBoundedJson(R"({"a":[1,{"b":null}]})"), nlohmann::json::parse(R"({"a":[1,{"b":null}]})"));
    EXPECT_TRUE(parseBoundedJson("{").is_discarded());
    EXPECT_TRUE(parseBoundedJson("").is_discarded());
}

TEST(BoundedJson, TheThrowingFormTellsTooDeepFromNotJson)
{
    EXPECT_EQ(calmora::platform::parseBoundedJsonOrThrow("[[1]]"), nlohmann::json::parse("[[1]]"));
    EXPECT_THROW(calmora::platform::parseBoundedJsonOrThrow("{"), nlohmann::json::parse_error);
    try {
        calmora::platform::parseBoundedJsonOrThrow(nestedArrays(kMaxJsonNesting + 1));
        ADD_FAILURE() << "nothing thrown";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "JSON nested deeper than 256 levels");
    }
}

// `count` small numbers in one array, as a hostile peer would fill a frame.
std::string numbers(std::size_t count)
{
    std::string text = "[";
    for (std::size_t index = 0; index < count; ++index)
        text += index ? ",1" : "1";
    return text + "]";
}

TEST(BoundedJson, TextsHoldingMoreValuesThanTheBoundAreRefusedWhateverTheirSize)
{
    using calmora::platform::kMaxJsonElements;
    // Well below the byte limits of frames and replies.
    EXPECT_TRUE(parseBoundedJson(numbers(kMaxJsonElements)).is_discarded());
    // The array itself is one value.
    EXPECT_EQ(parseBoundedJson(numbers(999), 1000).size(), 999u);
    EXPECT_TRUE(parseBoundedJson(numbers(1000), 1000).is_discarded());
    // Member names count as well.
    EXPECT_FALSE(parseBoundedJson(R"({"a":1,"b":[2]})", 6).is_discarded());
    EXPECT_TRUE(parseBoundedJson(R"({"a":1,"b":[2]})", 5).is_discarded());
    try {
        calmora::platform::parseBoundedJsonOrThrow(numbers(10), 5);
        ADD_FAILURE() << "nothing thrown";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "JSON holding more than 5 values");
    }
}

// A list of `count` small objects, as a page of sessions from the web service is.
std::string objects(std::size_t count)
{
    std::string text = "[";
    for (std::size_t index = 0; index < count; ++index)
        text += (index ? "," : "") + std::string(R"({"sessionId":"s-)") + std::to_string(index) +
                R"(","mode":"Work"})";
    return text + "]";
}

// The processor time this thread has used, in microseconds: unlike the time on the clock, it does not grow
// while a busy machine runs other programs in its place.
std::int64_t threadTimeMicroseconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1'000;
}

// The best of three readings, in microseconds of this thread's time.
std::int64_t bestReadingMicroseconds(const std::string& text)
{
    std::int64_t best = -1;
    for (int round = 0; round < 3; ++round) {
        const auto start = threadTimeMicroseconds();
        const auto value = parseBoundedJson(text);
        const auto took = threadTimeMicroseconds() - start;
        EXPECT_FALSE(value.is_discarded());
        best = best < 0 ? took : std::min(best, took);
    }
    return std::max<std::int64_t>(best, 1);
}

TEST(BoundedJson, ALongListTakesTimeInProportionToItsLength)
{
    const auto tenth = bestReadingMicroseconds(objects(2000));
    const auto whole = bestReadingMicroseconds(objects(20000));
    // Ten times the text; a reading that grew with the square of its length would take about a hundred
    // times as long.
    EXPECT_LT(whole, 30 * tenth) << tenth << " us for 2,000 objects, " << whole << " us for 20,000";
    EXPECT_EQ(parseBoundedJson(objects(20000)).size(), 20000u);
}

} // namespace
