#pragma once

// A long session history for the benchmarks that read it.

#include "records/SessionHistory.h"

#include <SQLiteCpp/Transaction.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace calmora::bench {

// Writes `years` years of history ending at `now` for `userId` into the base folder `base`: about
// `perYear` sessions a year, several a day, with a day off now and then so that there are many runs.
inline void makeHistory(const std::filesystem::path& base, const std::string& userId, int years, int perYear,
                        platform::TimePoint now)
{
    using namespace std::chrono;
    std::filesystem::create_directories(base / "users" / userId);
    SessionHistory history(userId, false);
    SQLite::Transaction transaction(*history.db());
    const auto total = static_cast<long>(years) * perYear;
    const auto spacing = duration_cast<seconds>(hours(24 * 365) * years) / total;
    for (long i = 0; i < total; ++i) {
        const platform::TimePoint start = now - spacing * (i + 1);
        if ((i / 4) % 11 == 5)
            continue; // a day without sessions now and then
        SessionHistoryItem item;
        item.sessionId = "s" + std::to_string(i);
        item.mode = "Work";
        item.startTime = item.actualStartTime = start;
        item.endTime = item.actualEndTime = start + minutes(25) + milliseconds(i % 1000);
        item.numTimesBlockingApp = i % 3;
        item.synced = true;
        history.insert(item);
    }
    transaction.commit();
}

} // namespace calmora::bench
