#pragma once

#include "support/Eventually.h"

#include <QTest>

#include <gtest/gtest.h>

// Waits for an effect that comes through the event loop: runs the loop until the condition holds, for at
// most 30 seconds (test::waitBound: CI is a loaded machine under AddressSanitizer), and fails the test,
// naming the condition, when it never does. Use these in the Qt tests, not QtTest's QTRY_* macros: those only
// return from the test when they fail, which GoogleTest counts as a pass.
#define CALMORA_EVENTUALLY(condition)                                                                        \
    QTest::qWaitFor([&] { return static_cast<bool>(condition); },                                            \
                    static_cast<int>(::calmora::test::waitBound(std::chrono::seconds(30)).count()))

#define EXPECT_EVENTUALLY(condition) EXPECT_TRUE(CALMORA_EVENTUALLY(condition)) << "never held: " #condition
#define ASSERT_EVENTUALLY(condition) ASSERT_TRUE(CALMORA_EVENTUALLY(condition)) << "never held: " #condition
// Waits until the two are equal, then compares them (so a failure shows both values).
#define EXPECT_EVENTUALLY_EQ(actual, expected)                                                               \
    do {                                                                                                     \
        static_cast<void>(CALMORA_EVENTUALLY((actual) == (expected)));                                       \
        EXPECT_EQ(actual, expected);                                                                         \
    } while (false)
