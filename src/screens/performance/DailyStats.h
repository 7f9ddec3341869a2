#pragma once

#include "platform/Clock.h"
#include "records/SessionHistoryItem.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace calmora {

class SessionHistory;

// A day's place in its run of consecutive focus days: which piece of the bracket beside the list its row
// draws, and whether the row carries the run's label.
enum class LineType {
    none,       // not in a run
    begin,      // newest row of a run of 3 or more: top edge and vertical line
    mid,        // inner row of a run of 3 or more: vertical line
    end,        // oldest row of a run of 3 or more: bottom edge and vertical line
    text,       // middle row of an odd run of 3 or more: the label, no line
    textsingle, // the only row of a run of 1: the label between top and bottom edge
    textbegin,  // first row of a run of 2: top edge, the label's upper half
    textend,    // second row of a run of 2: bottom edge, the label's lower half
    textup,     // upper middle row of an even run of 4 or more: the label's upper half
    textdown,   // lower middle row of an even run of 4 or more: the label's lower half
};

// Whether a row of this type shows the run's label.
bool carriesRunLabel(LineType type);
// How far the label's centre sits below the row's centre: +13 on the upper row of a label shared by two
// rows, -13 on the lower one, so the two halves meet on the line between them (rows are 26 high).
double runLabelOffset(LineType type);

// One listed day of the daily performance page.
struct GroupedStatDaily {
    platform::TimePoint date;         // the start of the local calendar day
    double hours = 0;                 // focus hours of the day
    LineType type = LineType::none;   // the day's role in its run of focus days
    std::int64_t consecutiveDays = 0; // the run's length, on the rows that carry its label; else 0

    bool operator==(const GroupedStatDaily&) const = default;
};

// Marks one run of consecutive focus days, newest first.
void markStreakRun(std::span<GroupedStatDaily> run);

// The days from today back to the day of the oldest stored session (at most `maximumDays` of them),
// newest first, each with the focus of the sessions that started on it, and their runs marked. Days
// are local calendar days. The store is read with one query for the oldest session and one over the
// whole range. A negative maximum counts as 0.
std::vector<GroupedStatDaily> buildDailyStats(SessionHistory& store, platform::TimePoint now,
                                              std::int64_t maximumDays);

// What the daily performance page shows, read once as it opens.
struct DailyPerformanceData {
    std::vector<GroupedStatDaily> items;
    std::int64_t totalSeconds = 0; // every stored session, each rounded to whole seconds
    bool hasCurrentStreak = false;
};

inline constexpr std::int64_t kDailyPerformanceDays = 365;

// Reads the page's data from the user's history, read-only; no user or no readable history gives
// nothing to list.
DailyPerformanceData loadDailyPerformance(const std::optional<std::string>& userId, platform::TimePoint now);

// True when the local calendar day after `date` begins a new month.
bool isLastDayOfMonth(platform::TimePoint date);

} // namespace calmora
