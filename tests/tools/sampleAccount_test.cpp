/*
 * Fills a sample account in a temporary home, then reads it back through the record classes, once
 * after the first fill and again after a repeat.
 */
#include "SampleAccount.h"

#include "platform/LocalCalendar.h"
#include "records/SessionHistory.h"
#include "records/SessionScheduleManager.h"
#include "records/User.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <set>

using namespace std::chrono;

TEST(SampleAccount, HoldsAYearOfRunsAndTwoSchedulesForTheCurrentUser)
{
    calmora::test::TempHome home;
    calmora::sample::SampleAccountOptions options;
    // A fixed moment, 13 December 2026 at 20:00 UTC, keeps the result independent of the day the
    // test runs.
    options.now = sys_days(2026y / 12 / 13) + 20h;
    const auto userId = calmora::sample::fillSampleAccount(options);

    EXPECT_EQ(calmora::User::readCurrentUserId(), userId);
    calmora::SessionHistory history(userId, true);
    const auto streaks = history.streaks();
    ASSERT_GT(streaks.size(), 40u);
    std::set<std::int64_t> lengths;
    for (const auto& streak : streaks)
        lengths.insert(streak.numDays());
    // The set drops repeats, so this asks that streaks of 1, 3 and 12 days each occur at least
    // once.
    EXPECT_TRUE(lengths.count(1) && lengths.count(3) && lengths.count(12));
    calmora::SessionScheduleManager schedules(userId, true);
    EXPECT_EQ(schedules.activeSchedules().size(), 2u);

    // Filled again, as a render tool does for its second language: the same records, not twice over.
    const auto sessions = history.query(std::nullopt, std::nullopt).size();
    calmora::sample::fillSampleAccount(options);
    // New objects are made here, so the counts don't rest on what the earlier ones read before the
    // second fill.
    EXPECT_EQ(calmora::SessionHistory(userId, true).query(std::nullopt, std::nullopt).size(), sessions);
    EXPECT_EQ(calmora::SessionScheduleManager(userId, true).activeSchedules().size(), 2u);
}
