/*
 * Pins down how a session schedule is read from and written to JSON, shown as text, tested against
 * a moment and turned into a concrete session. Moments are written either as UTC text or as local
 * calendar fields; a test that uses local fields first sets a zone with ScopedTimeZone, because
 * the fields are read in the zone in force at the call. Recurring schedules store January 2020
 * times and are asked about 2026, so the stored date cannot be what makes a result right.
 * Table-driven tests name their cases through SCOPED_TRACE where the values alone would not
 * identify a failure.
 */
#include "platform/DateFormats.h"
#include "platform/LocalCalendar.h"
#include "records/SessionSchedule.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

using namespace calmora;
using platform::TimePoint;
using namespace std::chrono_literals;

namespace {

// Reads the fields in the current time zone, so call it after the test's ScopedTimeZone exists and
// while it is still alive.
TimePoint local(int year, int month, int day, int hour, int minute, int second = 0)
{
    return platform::fromLocalDateTime({year, month, day, hour, minute, second, 0});
}

// Dereferences the parse result without a check, so the text must be a valid internet date-time.
TimePoint utc(const char* text)
{
    return *platform::fromInternetDateTime(text);
}

// Returns a fresh object on each call, so a test can change its copy freely. The times are on
// whole seconds because the written form carries no fraction, and the mask text is the same as
// kWeekdays.
nlohmann::json validJson()
{
    return {{"startTime", "2026-03-04T09:00:00Z"},
            {"endTime", "2026-03-04T10:30:00Z"},
            {"mode", "Work"},
            {"recurring", true},
            {"updateTime", "2026-03-01T12:00:00Z"},
            {"scheduleId", "S-1"},
            {"recurringMask", "0111110"}};
}

// Index 0 is Sunday and index 6 Saturday, so this is Monday to Friday, "0111110" as text.
const std::vector<bool> kWeekdays{false, true, true, true, true, true, false};

} // namespace

TEST(SessionScheduleJson, ReadsEveryMemberAndWritesThemBack)
{
    const auto schedule = SessionSchedule::fromJson(validJson());
    ASSERT_TRUE(schedule);
    EXPECT_EQ(schedule->startTime, utc("2026-03-04T09:00:00Z"));
    EXPECT_EQ(schedule->endTime, utc("2026-03-04T10:30:00Z"));
    EXPECT_EQ(schedule->mode, "Work");
    EXPECT_TRUE(schedule->recurring);
    EXPECT_EQ(schedule->recurringMask, kWeekdays);
    EXPECT_EQ(schedule->updateTime, utc("2026-03-01T12:00:00Z"));
    EXPECT_EQ(schedule->uuid, "S-1");
    // Comparing the whole object also catches a member that is written in addition or left out.
    EXPECT_EQ(schedule->toJson(), validJson());
}

TEST(SessionScheduleJson, RoundTripsWithAndWithoutMask)
{
    // Neither schedule is given a uuid or an update time, so the constructor fills them in. The
    // stamp falls on a whole second, which the JSON text can carry without loss.
    SessionSchedule recurring(utc("2026-01-01T08:15:00Z"), utc("2026-01-01T09:00:00Z"), "Deep", true,
                              kWeekdays);
    SessionSchedule oneOff(utc("2026-01-02T08:15:00Z"), utc("2026-01-02T09:00:00Z"), "Deep", false);

    EXPECT_EQ(SessionSchedule::fromJson(recurring.toJson()), recurring);
    EXPECT_EQ(SessionSchedule::fromJson(oneOff.toJson()), oneOff);
    // Without a mask the key is left out altogether, not written as an empty string, although
    // maskText() gives "".
    EXPECT_FALSE(oneOff.toJson().contains("recurringMask"));
    EXPECT_EQ(oneOff.maskText(), "");
}

TEST(SessionScheduleJson, LenientAboutTheMaskStrictAboutRequiredMembers)
{
    struct Case {
        const char* name;
        std::function<void(nlohmann::json&)> change;
        std::optional<std::vector<bool>> mask; // expected; ignored when `valid` is false
        // Defaults to true, so just the rejected cases have to spell it out.
        bool valid = true;
    };
    // Seven cleared flags are not the same as no mask: a recurring schedule whose mask is absent
    // or unusable gets these, while a one-off gets nullopt.
    const std::vector<bool> none(7, false);
    // A short mask is filled up with false: "1010" sets flags 0 and 2 and leaves 3 to 6 clear. A
    // long one is cut, so eight ones become seven. The number 1010 is not turned into text; it
    // counts as no mask.
    const std::vector<Case> cases = {
        {"recurring without mask", [](auto& j) { j.erase("recurringMask"); }, none},
        {"mask that is a number", [](auto& j) { j["recurringMask"] = 1010; }, none},
        {"short mask", [](auto& j) { j["recurringMask"] = "1010"; },
         std::vector<bool>{true, false, true, false, false, false, false}},
        {"long mask", [](auto& j) { j["recurringMask"] = "11111111"; }, std::vector<bool>(7, true)},
        {"one-off ignores its mask", [](auto& j) { j["recurring"] = false; }, std::nullopt},
        {"fractional seconds", [](auto& j) { j["startTime"] = "2026-03-04T09:00:00.750Z"; }, kWeekdays},
        {"recurring as text", [](auto& j) { j["recurring"] = "true"; }, std::nullopt, false},
        {"missing scheduleId", [](auto& j) { j.erase("scheduleId"); }, std::nullopt, false},
        {"missing mode", [](auto& j) { j.erase("mode"); }, std::nullopt, false},
        {"bad end date", [](auto& j) { j["endTime"] = "yesterday"; }, std::nullopt, false},
        {"missing updateTime", [](auto& j) { j.erase("updateTime"); }, std::nullopt, false},
        {"empty", [](auto& j) { j = nlohmann::json::object(); }, std::nullopt, false},
        {"not an object", [](auto& j) { j = nlohmann::json::array(); }, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an unchanged object, so edits do not add up from one case to the
        // next.
        nlohmann::json json = validJson();
        c.change(json);
        const auto schedule = SessionSchedule::fromJson(json);
        // Has to be an ASSERT, since the mask check below dereferences the schedule.
        ASSERT_EQ(schedule.has_value(), c.valid);
        if (c.valid) {
            EXPECT_EQ(schedule->recurringMask, c.mask);
        }
    }

    nlohmann::json fractional = validJson();
    fractional["startTime"] = "2026-03-04T09:00:00.750Z";
    // The fraction is cut, not rounded: 09:00:00.750 rounded to the nearest second would be
    // 09:00:01.
    EXPECT_EQ(SessionSchedule::fromJson(fractional)->toJson()["startTime"], "2026-03-04T09:00:00Z");

    nlohmann::json oneOff = validJson();
    oneOff["recurring"] = false;
    // The input still holds a mask here; turning recurring off is enough to keep it from being
    // written back.
    EXPECT_FALSE(SessionSchedule::fromJson(oneOff)->toJson().contains("recurringMask"));
}

TEST(SessionSchedule, ParsesMaskTextByCharacter)
{
    EXPECT_EQ(parseRecurringMask(std::nullopt), std::vector<bool>(7, false));
    EXPECT_EQ(parseRecurringMask(""), std::vector<bool>(7, false));
    // The seventh character is the Saturday flag, at index 6.
    EXPECT_EQ(parseRecurringMask("0000001"),
              (std::vector<bool>{false, false, false, false, false, false, true}));
    // A two-byte character takes one position.
    EXPECT_EQ(parseRecurringMask("\xC3\xA9"
                                 "1"),
              (std::vector<bool>{false, true, false, false, false, false, false}));
}

TEST(SessionSchedule, NewScheduleIsStampedOnTheWholeSecondAndGetsAUuid)
{
    const TimePoint before = std::chrono::system_clock::now();
    SessionSchedule schedule(before, before + 1h, "Work", false);
    EXPECT_EQ(schedule.updateTime, std::chrono::floor<std::chrono::seconds>(schedule.updateTime));
    // The lower bound is floored too, because the stamp may lie before `before`: created at 10.7
    // s, it reads 10.0 s.
    EXPECT_GE(schedule.updateTime, std::chrono::floor<std::chrono::seconds>(before));
    EXPECT_LE(schedule.updateTime, std::chrono::system_clock::now());
    // The usual text form of a UUID: 32 hex digits and four hyphens.
    EXPECT_EQ(schedule.uuid.size(), 36u);
    EXPECT_NE(schedule.uuid, SessionSchedule(before, before, "Work", false).uuid);
    EXPECT_EQ(SessionSchedule(before, before, "Work", false, std::nullopt, "given").uuid, "given");
}

TEST(SessionSchedule, TimeRangeText)
{
    test::ScopedTimeZone zone("Europe/Berlin");
    struct Case {
        int startHour, startMinute, endHour, endMinute;
        const char* text;
    };
    // The am/pm mark appears once when both ends share a half of the day, otherwise at each end.
    // Noon stays 12, midnight is 0 and 13 becomes 1. In the last case the end is on the same date
    // and so before the start, which the text does not mind.
    const Case cases[] = {
        {9, 5, 10, 30, "9:05 - 10:30 am"},     {11, 0, 13, 15, "11:00 am - 1:15 pm"},
        {12, 15, 12, 45, "12:15 - 12:45 pm"},  {0, 0, 0, 30, "0:00 - 0:30 am"},
        {13, 0, 14, 5, "1:00 - 2:05 pm"},      {11, 30, 12, 0, "11:30 am - 12:00 pm"},
        {23, 59, 0, 15, "11:59 pm - 0:15 am"},
    };
    for (const Case& c : cases) {
        SessionSchedule schedule(local(2026, 5, 6, c.startHour, c.startMinute),
                                 local(2026, 5, 6, c.endHour, c.endMinute), "Work", true, kWeekdays);
        EXPECT_EQ(schedule.timeRangeText(), c.text);
    }
}

TEST(SessionScheduleIsActive, OneOffIncludesItsStartAndExcludesItsEnd)
{
    const TimePoint start = utc("2026-05-06T09:00:00Z");
    const SessionSchedule schedule(start, start + 30min, "Work", false);
    EXPECT_FALSE(schedule.isActive(start - 1s));
    EXPECT_TRUE(schedule.isActive(start));
    // A one-off is compared finer than the minute: one millisecond before the end is still inside.
    EXPECT_TRUE(schedule.isActive(start + 30min - 1ms));
    EXPECT_FALSE(schedule.isActive(start + 30min));
}

TEST(SessionScheduleIsActive, RecurringLooksAtWeekdayAndMinutesOnly)
{
    test::ScopedTimeZone zone("America/New_York");
    // The dates of the stored times do not matter, only their times of day.
    const SessionSchedule weekdays(local(2020, 1, 1, 9, 15), local(2020, 1, 1, 10, 30), "Work", true,
                                   kWeekdays);
    // 2026-05-06 is a Wednesday, 2026-05-09 a Saturday.
    EXPECT_FALSE(weekdays.isActive(local(2026, 5, 6, 9, 14, 59)));
    // In minutes of the day the window runs from 555 (9:15) up to, but not including, 630 (10:30).
    // 9:14:59 is minute 554 and 10:29:59 is minute 629.
    EXPECT_TRUE(weekdays.isActive(local(2026, 5, 6, 9, 15, 0)));
    EXPECT_TRUE(weekdays.isActive(local(2026, 5, 6, 10, 29, 59)));
    EXPECT_FALSE(weekdays.isActive(local(2026, 5, 6, 10, 30, 0)));
    // The time is inside the window, so it is the cleared Saturday flag that turns this down.
    EXPECT_FALSE(weekdays.isActive(local(2026, 5, 9, 9, 30)));

    SessionSchedule sixFlags = weekdays;
    // The Wednesday flag, index 3, is present and set, yet a mask of the wrong length makes the
    // schedule inactive as a whole.
    sixFlags.recurringMask = std::vector<bool>(6, true);
    EXPECT_FALSE(sixFlags.isActive(local(2026, 5, 6, 9, 30)));
    SessionSchedule noMask = weekdays;
    noMask.recurringMask.reset();
    EXPECT_FALSE(noMask.isActive(local(2026, 5, 6, 9, 30)));

    // A window that would wrap past midnight is never active.
    const SessionSchedule overnight(local(2020, 1, 1, 22, 0), local(2020, 1, 1, 2, 0), "Work", true,
                                    std::vector<bool>(7, true));
    // Every day is flagged, so the mask is not the reason; both the evening part and the morning
    // part are refused.
    EXPECT_FALSE(overnight.isActive(local(2026, 5, 6, 23, 0)));
    EXPECT_FALSE(overnight.isActive(local(2026, 5, 6, 1, 0)));
}

TEST(SessionScheduleNextActiveTime, IsNowWhileActiveElseTheNextStartAndNothingWithoutOne)
{
    test::ScopedTimeZone zone("America/New_York");
    const TimePoint start = local(2026, 5, 6, 9, 0);
    const SessionSchedule oneOff(start, start + 30min, "Work", false);
    const SessionSchedule weekdays(local(2020, 1, 1, 9, 15), local(2020, 1, 1, 10, 30), "Work", true,
                                   kWeekdays);
    SessionSchedule noDays = weekdays;
    noDays.recurringMask = std::vector<bool>(7, false);
    // 2026-05-06 is a Wednesday, 2026-05-08 a Friday; 2026-03-08 the day clocks go forward.
    const SessionSchedule sundays(local(2020, 1, 1, 2, 30), local(2020, 1, 1, 4, 0), "Work", true,
                                  std::vector<bool>{true, false, false, false, false, false, false});
    struct Case {
        const char* name;
        // A reference, so the schedules must outlive the table; they are declared before it for
        // that reason.
        const SessionSchedule& schedule;
        TimePoint from;
        std::optional<TimePoint> expected;
    };
    // While active, the answer is the moment asked about, not the window's start. The end itself
    // is already outside, so a one-off gives nothing there and weekdays move on to tomorrow. From
    // Friday the 8th the search passes two cleared flags and lands on Monday the 11th. On 8 March
    // 2:30 does not exist, as clocks jump from 2:00 to 3:00, and the start becomes 3:30.
    const std::vector<Case> cases{
        {"one-off before", oneOff, start - 1h, start},
        {"one-off during", oneOff, start + 10min, start + 10min},
        {"one-off over", oneOff, start + 30min, std::nullopt},
        {"later today", weekdays, local(2026, 5, 6, 8, 0), local(2026, 5, 6, 9, 15)},
        {"during", weekdays, local(2026, 5, 6, 9, 20), local(2026, 5, 6, 9, 20)},
        {"after today's, tomorrow", weekdays, local(2026, 5, 6, 10, 30), local(2026, 5, 7, 9, 15)},
        {"friday evening, monday", weekdays, local(2026, 5, 8, 18, 0), local(2026, 5, 11, 9, 15)},
        {"no days", noDays, local(2026, 5, 6, 8, 0), std::nullopt},
        {"into the skipped hour", sundays, local(2026, 3, 7, 12, 0), local(2026, 3, 8, 3, 30)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.schedule.nextActiveTime(c.from), c.expected);
    }
}

TEST(SessionScheduleMakeSession, OneOffKeepsItsOwnTimes)
{
    const TimePoint start = utc("2026-05-06T09:00:00Z");
    const SessionSchedule schedule(start, start + 45min, "Reading", false, std::nullopt, "S-9");
    // The five minutes already gone do not shift the planned times checked below.
    const BlockSession session = schedule.makeSession(start + 5min);
    EXPECT_EQ(session.startTime, start);
    EXPECT_EQ(session.endTime, start + 45min);
    EXPECT_EQ(session.mode, "Reading");
    EXPECT_EQ(session.scheduleId, "S-9");
    // A new session holds just its plan: actual times and blocklist are unset and the counters
    // start at zero.
    EXPECT_FALSE(session.actualStartTime);
    EXPECT_FALSE(session.actualEndTime);
    EXPECT_FALSE(session.blocklist);
    EXPECT_EQ(session.tickedDuration, 0);
    EXPECT_EQ(session.numTimesBlockingApp, 0);
    EXPECT_EQ(session.numTimesBlockWebsite, 0);
    // Each call gives a new session id, even for the same schedule; scheduleId is what ties such
    // sessions together.
    EXPECT_NE(session.sessionId, schedule.makeSession(start).sessionId);
}

// On the days clocks change, a recurring session still runs at the local times the user chose.
TEST(SessionScheduleMakeSession, RecurringUsesLocalTimesOnDaylightSavingDays)
{
    struct Day {
        const char* zone;
        int year, month, day;
    };
    const Day days[] = {
        {"America/New_York", 2026, 3, 8},
        {"America/New_York", 2026, 11, 1},
        {"Europe/Berlin", 2026, 3, 29},
        {"Europe/Berlin", 2026, 10, 25},
    };
    for (const Day& d : days) {
        SCOPED_TRACE(std::string(d.zone) + " " + std::to_string(d.month) + "/" + std::to_string(d.day));
        test::ScopedTimeZone zone(d.zone);
        // The stored times carry January's offset. In New York 9:00 is then 14:00 UTC, which after
        // the March change would read 10:00, so the start must be rebuilt from local fields on the
        // session's day.
        const SessionSchedule schedule(local(2020, 1, 1, 9, 0), local(2020, 1, 1, 10, 30), "Work", true,
                                       std::vector<bool>(7, true));
        const BlockSession session = schedule.makeSession(local(d.year, d.month, d.day, 9, 10));
        ASSERT_TRUE(session.startTime && session.endTime);
        const auto start = platform::toLocalDateTime(*session.startTime);
        const auto end = platform::toLocalDateTime(*session.endTime);
        EXPECT_EQ(std::make_tuple(start.day, start.hour, start.minute, start.second),
                  std::make_tuple(d.day, 9, 0, 0));
        EXPECT_EQ(std::make_tuple(end.day, end.hour, end.minute), std::make_tuple(d.day, 10, 30));
        // Both ends lie after that night's change, so the real length equals the wall-clock
        // length.
        EXPECT_EQ(*session.endTime - *session.startTime, 90min);

        // A window around the change itself never ends before it starts.
        const SessionSchedule early(local(2020, 1, 1, 1, 30), local(2020, 1, 1, 3, 30), "Work", true,
                                    std::vector<bool>(7, true));
        // The real length varies here: 1:30 to 3:30 lasts one hour in spring and can last three in
        // autumn. That is why just the order of the two ends is checked.
        const BlockSession night = early.makeSession(local(d.year, d.month, d.day, 1, 40));
        EXPECT_GT(*night.endTime, *night.startTime);
    }
}

// When clocks go back, the wall-clock hour repeats; a session made inside either pass of that hour
// must hold the moment it was made, or the runner would stop it at once and start it again.
TEST(SessionScheduleMakeSession, RecurringSessionHoldsItsMomentInTheRepeatedHour)
{
    struct Night {
        const char* zone;
        int month, day, hour;
    };
    // The hour is the one that repeats: 1 in New York, 2 in Berlin.
    const Night nights[] = {{"America/New_York", 11, 1, 1}, {"Europe/Berlin", 10, 25, 2}};
    for (const Night& n : nights) {
        test::ScopedTimeZone zone(n.zone);
        const SessionSchedule schedule(local(2020, 1, 1, n.hour, 0), local(2020, 1, 1, n.hour, 45), "Work",
                                       true, std::vector<bool>(7, true));
        const TimePoint someReading = local(2026, n.month, n.day, n.hour, 20);
        // The local time has two readings an hour apart, and the test does not depend on which one
        // local() returns. One neighbour is the other reading; the other neighbour falls outside
        // the hour and is skipped.
        for (const TimePoint at : {someReading - 1h, someReading, someReading + 1h}) {
            if (platform::toLocalDateTime(at).hour != n.hour)
                continue; // not one of the two readings of that wall-clock time
            // %Z prints the zone abbreviation, which tells the two passes apart in a failure
            // message.
            SCOPED_TRACE(std::string(n.zone) + " " + platform::formatLocal(at, "%F %T %Z"));
            ASSERT_TRUE(schedule.isActive(at));
            const BlockSession session = schedule.makeSession(at);
            EXPECT_LE(*session.startTime, at);
            EXPECT_GT(*session.endTime, at);
            // Both ends must come from the same pass. A start in the first and an end in the
            // second would last 105 minutes; the other way round the end would be 15 minutes
            // before the start.
            EXPECT_EQ(*session.endTime - *session.startTime, 45min);
            // The start stays at the scheduled minute and is not moved up to `at`, which is 20
            // minutes past the hour.
            EXPECT_EQ(platform::toLocalDateTime(*session.startTime).minute, 0);
        }
    }
}
