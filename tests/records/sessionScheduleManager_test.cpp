/*
 * Exercises the per-user store of session schedules: opening its file, inserting, updating and
 * marking rows deleted, and expanding the schedules into the occurrences of the next seven days.
 * The fixture fixes the home folder, the time zone and the clock, so local times mean the same
 * instants on any machine. store() opens the same file anew on each call, which lets a test write
 * through one store and read through another. Opening and writing problems show as a printed line,
 * a null db() or a false result, not as exceptions.
 */
#include "platform/LocalCalendar.h"
#include "records/SessionScheduleManager.h"
#include "records/User.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <filesystem>

using namespace calmora;
using platform::TimePoint;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Reads the time in the zone in force at the call, so it belongs inside the fixture's lifetime,
// where that is Berlin.
TimePoint local(int year, int month, int day, int hour, int minute, int second = 0)
{
    return platform::fromLocalDateTime({year, month, day, hour, minute, second, 0});
}

// Masks have seven entries starting with Sunday: index 2 is Tuesday and index 4 is Thursday in the
// tests below.
const std::vector<bool> kEveryDay(7, true);

class ScheduleStoreTest : public ::testing::Test {
protected:
    // The store does not make this folder, so a read-write open would fail without it.
    ScheduleStoreTest() { fs::create_directories(userFolder()); }

    fs::path userFolder() const { return home.baseFolder() / "users" / "user-1"; }
    SessionScheduleManager store(bool readOnly = false)
    {
        return SessionScheduleManager(std::string("user-1"), readOnly, clock);
    }

    test::TempHome home;
    // Must stay declared before `clock`: members are initialised in this order, and the clock's
    // starting value comes from local(), which needs the zone to be set.
    test::ScopedTimeZone zone{"Europe/Berlin"};
    // The 250 ms let a test tell a time cut to whole seconds from the clock's exact reading.
    platform::ManualClock clock{local(2026, 5, 6, 12, 0, 0) + 250ms};
};

std::vector<std::string> uuids(const std::vector<SessionSchedule>& schedules)
{
    std::vector<std::string> result;
    for (const auto& schedule : schedules)
        result.push_back(schedule.uuid);
    return result;
}

} // namespace

TEST_F(ScheduleStoreTest, ReadOnlyStoreOnMissingFileIsEmptyAndCreatesNothing)
{
    // With no file to open, the store stays without a database, and the calls below give empty
    // results.
    auto readOnly = store(true);
    EXPECT_EQ(readOnly.filepath(), (userFolder() / "sessionSchedule.db").string());
    EXPECT_EQ(readOnly.db(), nullptr);
    EXPECT_TRUE(readOnly.activeSchedules().empty());
    EXPECT_FALSE(readOnly.findSchedule("x"));
    EXPECT_TRUE(readOnly.upcomingSchedules(clock.now()).empty());
    EXPECT_FALSE(fs::exists(readOnly.filepath()));

    auto readWrite = store();
    EXPECT_NE(readWrite.db(), nullptr);
    EXPECT_TRUE(fs::exists(readWrite.filepath()));
    EXPECT_TRUE(readWrite.db()->tableExists("schedules"));
}

TEST_F(ScheduleStoreTest, FolderComesFromTheSanitisedUserIdAndIsNeverCreated)
{
    SessionScheduleManager odd(std::string("a/b:c*d?e\"f<g>h|i\\j"), true);
    // The nine characters between the letters are dropped, not replaced, which leaves one folder
    // name of ten letters.
    EXPECT_EQ(odd.filepath(), (home.baseFolder() / "users" / "abcdefghij" / "sessionSchedule.db").string());

    testing::internal::CaptureStdout();
    SessionScheduleManager missingFolder(std::string("nobody"), false);
    // A missing folder is reported as "schedule init", a file that can't be opened as "schedule
    // open" in the next test.
    EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("schedule init ", 0), 0u);
    EXPECT_EQ(missingFolder.db(), nullptr);
    EXPECT_FALSE(fs::exists(home.baseFolder() / "users" / "nobody"));

    SessionScheduleManager noUser(std::nullopt, false);
    EXPECT_EQ(noUser.db(), nullptr);
    EXPECT_TRUE(noUser.activeSchedules().empty());
}

TEST_F(ScheduleStoreTest, FileThatCannotBeOpenedIsReportedAndLeavesAnEmptyStore)
{
    // A folder with the database's name makes the open fail even for root, whom file permissions
    // would not stop.
    fs::create_directories(userFolder() / "sessionSchedule.db");
    testing::internal::CaptureStdout();
    auto broken = store();
    EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("schedule open ", 0), 0u);
    EXPECT_EQ(broken.db(), nullptr);
    // The failed open was reported once; calls on the empty store then return false or nothing
    // without printing again.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(
        broken.insert(SessionSchedule(local(2026, 5, 7, 9, 0), local(2026, 5, 7, 10, 0), "Work", false)));
    EXPECT_TRUE(broken.activeSchedules().empty());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(ScheduleStoreTest, StoresAndReadsBackEveryField)
{
    SessionSchedule recurring(local(2026, 5, 1, 9, 0), local(2026, 5, 1, 10, 0), "Work", true,
                              std::vector<bool>{true, false, true, false, true, false, true}, "R");
    recurring.updateTime = local(2026, 5, 1, 8, 0, 7);
    // The half second checks that milliseconds survive storing.
    SessionSchedule oneOff(local(2026, 5, 7, 9, 0) + 500ms, local(2026, 5, 7, 10, 0), "Read", false,
                           std::nullopt, "O");
    // Each insert uses a store that closes at the end of its statement, so the reader depends on
    // the file alone.
    EXPECT_TRUE(store().insert(recurring));
    EXPECT_TRUE(store().insert(oneOff));

    auto reader = store(true);
    EXPECT_EQ(reader.findSchedule("R"), recurring);
    EXPECT_EQ(reader.findSchedule("O"), oneOff);
    EXPECT_EQ(reader.activeSchedules().size(), 2u);
    EXPECT_TRUE(reader.deletedSchedules().empty());
    // Writing through a read-only store is refused.
    EXPECT_FALSE(
        reader.insert(SessionSchedule(local(2026, 5, 7, 9, 0), local(2026, 5, 7, 10, 0), "Read", false)));
    // Counted through a fresh store, so that a row written in spite of the refusal would show.
    EXPECT_EQ(store(true).activeSchedules().size(), 2u);
}

TEST_F(ScheduleStoreTest, SoftDeletionHidesFromActiveButKeepsTheRow)
{
    SessionSchedule schedule(local(2026, 5, 7, 9, 0), local(2026, 5, 7, 10, 0), "Work", false, std::nullopt,
                             "A");
    SessionSchedule other(local(2026, 5, 8, 9, 0), local(2026, 5, 8, 10, 0), "Work", false, std::nullopt,
                          "B");
    auto writer = store();
    writer.insert(schedule);
    writer.insert(other);
    EXPECT_TRUE(writer.markDeleted("A"));
    EXPECT_FALSE(writer.markDeleted("no such row"));

    EXPECT_EQ(uuids(writer.activeSchedules()), std::vector<std::string>{"B"});
    EXPECT_EQ(uuids(writer.deletedSchedules()), std::vector<std::string>{"A"});
    // findSchedule() also returns rows marked deleted, unlike activeSchedules().
    const auto found = writer.findSchedule("A");
    ASSERT_TRUE(found);
    // Marking stamps the row with the clock's time cut to whole seconds: 12:00:00.250 becomes
    // 12:00:00.
    EXPECT_EQ(found->updateTime, local(2026, 5, 6, 12, 0, 0));

    // The uuid stays taken, and an update changes the values but not the mark.
    SessionSchedule again = schedule;
    again.mode = "Other";
    // A deleted row still holds its uuid, so the insert fails and the old mode stays; update() is
    // the call that changes it.
    EXPECT_FALSE(writer.insert(again));
    EXPECT_EQ(writer.findSchedule("A")->mode, "Work");
    EXPECT_TRUE(writer.update(again));
    EXPECT_EQ(writer.findSchedule("A")->mode, "Other");
    EXPECT_EQ(uuids(writer.deletedSchedules()), std::vector<std::string>{"A"});

    // An update of an unknown uuid changes nothing.
    SessionSchedule unknown = other;
    // A copy of B under a new uuid: B's row keeping its mode shows that the uuid alone picks the
    // row to update.
    unknown.uuid = "C";
    unknown.mode = "Changed";
    EXPECT_FALSE(writer.update(unknown));
    EXPECT_EQ(writer.findSchedule("B")->mode, "Work");
    EXPECT_FALSE(writer.findSchedule("C"));
}

TEST_F(ScheduleStoreTest, UnreadableRowsAreSkippedAndEmptyMaskMeansNoDays)
{
    auto writer = store();
    writer.insert(SessionSchedule(local(2026, 5, 7, 9, 0), local(2026, 5, 7, 10, 0), "Work", false,
                                  std::nullopt, "ok"));
    // Written as plain SQL to get past insert(). The start 'soon' does not parse, which makes the
    // row unreadable; the next row is valid apart from its empty mask.
    writer.db()->exec(
        R"(INSERT INTO "schedules" VALUES ('bad', 'soon', '2026-05-07T10:00:00.000', 0, '', 'x', )"
        R"('2026-05-07T10:00:00.000', 0))");
    writer.db()->exec(R"(INSERT INTO "schedules" VALUES ('nomask', '2026-05-07T07:00:00.000', )"
                      R"('2026-05-07T08:00:00.000', 1, '', 'x', '2026-05-07T10:00:00.000', 0))");

    // Only the bad row is left out. The rows around it are still returned, in the order they were
    // inserted.
    EXPECT_EQ(uuids(writer.activeSchedules()), (std::vector<std::string>{"ok", "nomask"}));
    EXPECT_EQ(writer.findSchedule("nomask")->recurringMask, std::vector<bool>(7, false));
    EXPECT_FALSE(writer.findSchedule("bad"));
    // "nomask" is recurring but has no day to recur on, so it yields no occurrence, although its
    // own date lies within the seven days.
    EXPECT_EQ(uuids(writer.upcomingSchedules(local(2026, 5, 6, 12, 0))), std::vector<std::string>{"ok"});
}

TEST_F(ScheduleStoreTest, ExistingFileWithoutTableGetsOneWhenOpenedForWriting)
{
    {
        // Makes a database without any table; the scope closes it before the stores open the file.
        SQLite::Database raw((userFolder() / "sessionSchedule.db").string(),
                             SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    }
    // A read-only store can't add the table, and reading without it gives an empty list.
    EXPECT_TRUE(store(true).activeSchedules().empty());
    auto writer = store();
    writer.insert(SessionSchedule(local(2026, 5, 7, 9, 0), local(2026, 5, 7, 10, 0), "Work", false));
    EXPECT_EQ(store(true).activeSchedules().size(), 1u);
}

TEST_F(ScheduleStoreTest, UpcomingListsSevenDaysInStartOrder)
{
    // 2026-05-06 is a Wednesday.
    const TimePoint from = local(2026, 5, 6, 12, 0);
    auto writer = store();
    // Every day 11:00-12:00: today's occurrence ends exactly at `from` and is still listed.
    writer.insert(SessionSchedule(local(2020, 1, 1, 11, 0), local(2020, 1, 1, 12, 0), "Daily", true,
                                  kEveryDay, "daily"));
    // Tuesdays only 08:00-09:00: next Tuesday is the last of the seven days.
    writer.insert(SessionSchedule(local(2020, 1, 1, 8, 0), local(2020, 1, 1, 9, 0), "Tue", true,
                                  std::vector<bool>{false, false, true, false, false, false, false}, "tue"));
    // One-offs: ended exactly at `from` (left out), ends a second later (kept though started earlier),
    // same start as tomorrow's daily occurrence (kept after it, in emitted order).
    writer.insert(SessionSchedule(from - 1h, from, "Past", false, std::nullopt, "ended"));
    // A one-off counts by its end, which must lie after `from`: one second is enough, and the
    // start an hour earlier does not matter.
    writer.insert(SessionSchedule(from - 1h, from + 1s, "Now", false, std::nullopt, "running"));
    writer.insert(SessionSchedule(local(2026, 5, 7, 11, 0), local(2026, 5, 7, 11, 30), "Tie", false,
                                  std::nullopt, "tie"));
    // Overnight window: the end lies before the start on the same day and is not carried over.
    writer.insert(SessionSchedule(local(2020, 1, 1, 22, 0), local(2020, 1, 1, 2, 0), "Night", true,
                                  std::vector<bool>{false, false, false, false, true, false, false},
                                  "night"));

    const auto upcoming = writer.upcomingSchedules(from);
    std::vector<std::pair<std::string, TimePoint>> got;
    for (const auto& occurrence : upcoming) {
        // Occurrences are handed out as one-offs with a date of their own: not recurring and
        // without a mask, but with the uuid of the schedule they come from.
        EXPECT_FALSE(occurrence.recurring);
        EXPECT_FALSE(occurrence.recurringMask);
        got.emplace_back(occurrence.uuid, occurrence.startTime);
    }
    // Seven days of "daily", 6 to 12 May, plus one entry for each of the four others makes eleven.
    // "ended" is missing.
    const std::vector<std::pair<std::string, TimePoint>> expected = {
        {"daily", local(2026, 5, 6, 11, 0)},  {"running", from - 1h},
        {"daily", local(2026, 5, 7, 11, 0)},  {"tie", local(2026, 5, 7, 11, 0)},
        {"night", local(2026, 5, 7, 22, 0)},  {"daily", local(2026, 5, 8, 11, 0)},
        {"daily", local(2026, 5, 9, 11, 0)},  {"daily", local(2026, 5, 10, 11, 0)},
        {"daily", local(2026, 5, 11, 11, 0)}, {"daily", local(2026, 5, 12, 11, 0)},
        {"tue", local(2026, 5, 12, 8, 0)},
    };
    auto sorted = expected;
    // Written by day above, so "tue" at 08:00 has to move ahead of "daily" at 11:00 on 12 May. The
    // sort must be stable, because two pairs share a start: "daily" and "running" on 6 May,
    // "daily" and "tie" on 7 May.
    std::stable_sort(sorted.begin(), sorted.end(), [](auto& a, auto& b) { return a.second < b.second; });
    EXPECT_EQ(got, sorted);
    ASSERT_EQ(upcoming.size(), expected.size());
    const auto night =
        std::find_if(upcoming.begin(), upcoming.end(), [](auto& s) { return s.uuid == "night"; });
    // Both times are put on the day of the occurrence, so the end at 02:00 lies twenty hours
    // before the start at 22:00.
    EXPECT_EQ(night->endTime, local(2026, 5, 7, 2, 0));
}

TEST_F(ScheduleStoreTest, UpcomingKeepsLocalTimesAcrossADaylightSavingChange)
{
    // Berlin moves its clocks forward in the night to Sunday 2026-03-29.
    auto writer = store();
    // The schedule's own date is in winter time. Adding its UTC time to each day would give 10:00
    // from 29 March on; keeping 09:00 local means 08:00 UTC on the 28th and 07:00 UTC on the 29th.
    writer.insert(
        SessionSchedule(local(2020, 1, 1, 9, 0), local(2020, 1, 1, 9, 45), "Work", true, kEveryDay, "d"));
    // Starts at 06:00, before that day's occurrence, so the seven days run from 27 March to 2
    // April with the change in between.
    const auto upcoming = writer.upcomingSchedules(local(2026, 3, 27, 6, 0));
    ASSERT_EQ(upcoming.size(), 7u);
    int expectedDay = 27;
    for (const auto& occurrence : upcoming) {
        const auto start = platform::toLocalDateTime(occurrence.startTime);
        EXPECT_EQ(std::make_tuple(start.day, start.hour, start.minute), std::make_tuple(expectedDay, 9, 0));
        EXPECT_EQ(occurrence.endTime - occurrence.startTime, 45min);
        // March has 31 days, so the expected day goes from 31 to 1.
        expectedDay = expectedDay == 31 ? 1 : expectedDay + 1;
    }
}
