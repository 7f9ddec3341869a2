#include "platform/BoundedJson.h"

#include <gtest/gtest.h>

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

} // namespace
