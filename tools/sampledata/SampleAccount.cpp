/*
 * Writes an invented signed-in person to disk, with past sessions and, if asked for, two planned
 * ones. fillSampleAccount() makes the user current and saves it first, then clears old record
 * files, and only then lets the two helpers open and fill them. Dates are counted from options.now
 * rather than the clock, and lengths and counts come from plain arithmetic, so the same options
 * give the same sessions apart from their new ids.
 */
#include "SampleAccount.h"

#include "platform/LocalCalendar.h"
#include "platform/Uuid.h"
#include "records/Auth0Token.h"
#include "records/Auth0UserInfo.h"
#include "records/SessionHistory.h"
#include "records/SessionHistoryItem.h"
#include "records/SessionSchedule.h"
#include "records/SessionScheduleManager.h"
#include "records/User.h"

#include <SQLiteCpp/Transaction.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>

namespace calmora::sample {
namespace {

using namespace std::chrono;

// Lengths of the focused runs, newest first, each followed by one empty day; repeated over the year.
constexpr std::array<int, 7> kRunLengths{5, 1, 3, 12, 2, 6, 4};

// Walks back one day at a time from today, using up a run and then skipping a day. Days 0 to 4
// back have sessions, day 5 is empty, day 6 stands alone, day 7 is empty, and days 8 to 10 form
// the next run. The pattern repeats after 40 days: 33 with sessions and 7 empty.
void fillHistory(const std::string& userId, const SampleAccountOptions& options)
{
    SessionHistory history(userId, false);
    // One transaction for the whole year: a commit per row would make the sample take many seconds.
    std::optional<SQLite::Transaction> transaction;
    // Without an open database there is no transaction to hold. Once begun, it must reach the
    // commit at the end, because SQLiteCpp rolls back a transaction destroyed before that.
    if (history.db())
        transaction.emplace(*history.db());
    const sys_days today = platform::localDate(options.now);
    int runIndex = 0;
    int leftInRun = kRunLengths[0];
    for (int back = 0; back < options.daysOfHistory; ++back) {
        if (leftInRun == 0) {
            // The empty day that ends a run; the next run starts the day before it.
            runIndex = (runIndex + 1) % static_cast<int>(kRunLengths.size());
            leftInRun = kRunLengths[runIndex];
            continue;
        }
        --leftInRun;
        const sys_days day = today - days(back);
        // One to three sessions a day, morning to afternoon, 25 to 90 minutes each.
        const int sessions = 1 + (back % 3);
        for (int index = 0; index < sessions; ++index) {
            const year_month_day date(day);
            platform::LocalDateTime local;
            local.year = static_cast<int>(date.year());
            local.month = static_cast<int>(static_cast<unsigned>(date.month()));
            local.day = static_cast<int>(static_cast<unsigned>(date.day()));
            // Starts fall at 9, 12 and 15 o'clock plus at most 39 minutes. With 90 minutes as the
            // longest length, a session from 9:39 ends at 11:09, so sessions of one day never
            // overlap.
            local.hour = 9 + 3 * index;
            local.minute = (back * 7) % 40;
            const auto start = platform::fromLocalDateTime(local);
            // One day back, the second session gets 25 + (13 + 29) % 66 = 67 minutes and runs from
            // 12:07 to 13:14.
            const auto length = minutes(25 + ((back * 13 + index * 29) % 66));
            SessionHistoryItem item;
            item.mode = index == 0 ? "Social Media" : "Entertainment";
            item.startTime = start;
            item.endTime = start + length;
            item.sessionId = platform::newUuidText();
            item.actualStartTime = start;
            item.actualEndTime = start + length;
            item.numTimesBlockingApp = (back + index) % 4;
            item.numTimesBlockingWebsite = (back * 3 + index) % 5;
            item.synced = true;
            // Leaves out what has not ended by options.now. Today has a single session, 9:00 to
            // 9:25, so an earlier time leaves today empty.
            if (item.actualEndTime <= options.now)
                history.insert(item);
        }
    }
    if (transaction)
        transaction->commit();
}

void fillSchedules(const std::string& userId, const SampleAccountOptions& options)
{
    SessionScheduleManager schedules(userId, false);
    const auto at = [&](int dayOffset, int hour, int minute) {
        platform::LocalDateTime local = platform::toLocalDateTime(options.now);
        local.day += dayOffset;
        local.hour = hour;
        local.minute = minute;
        local.second = 0;
        return platform::fromLocalDateTime(local);
    };
    schedules.insert(SessionSchedule(at(0, 9, 0), at(0, 11, 30), "Social Media", true,
                                     std::vector<bool>{false, true, true, true, true, true, false}));
    schedules.insert(SessionSchedule(at(1, 14, 0), at(1, 15, 0), "Entertainment", false));
}

} // namespace

std::string fillSampleAccount(const SampleAccountOptions& options)
{
    auto user = std::make_shared<User>();
    User::setCurrent(user);
    user->setUserId(options.userId);
    user->setToken(std::make_shared<Auth0Token>("sample-access-token", "sample-refresh-token", std::nullopt,
                                                86400, "Bearer"));
    Auth0UserInfo info(options.userId);
    info.firstName = options.firstName;
    info.lastName = options.lastName;
    info.nickName = options.firstName;
    info.email = options.email;
    user->setUserInfo(info);
    user->createUserFolder();
    user->saveUser();
    User::writeCurrentUserId(options.userId);

    // Filled again (a render tool's second language), the person's records start afresh rather than
    // holding every session and schedule twice.
    if (const auto folder = user->userFolder()) {
        // Taking the error code keeps remove() from throwing; on a first run there is no file to
        // remove, which is fine.
        std::error_code error;
        for (const auto name : {SessionHistory::fileName, SessionScheduleManager::fileName})
            std::filesystem::remove(std::filesystem::path(*folder) / name, error);
    }
    fillHistory(options.userId, options);
    if (options.withSchedules)
        fillSchedules(options.userId, options);
    return options.userId;
}

} // namespace calmora::sample
