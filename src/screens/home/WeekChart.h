#pragma once

#include "platform/Clock.h"
#include "platform/LocalCalendar.h"
#include "records/StatDaily.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace calmora {

// The values behind the weekly focus chart, apart from any widget.

// The focus hours of each day, in order.
std::vector<double> chartHours(const std::vector<StatDaily>& stats);
// The week's focus in whole seconds.
std::int64_t totalFocusSeconds(const std::vector<StatDaily>& stats);
// The top of the value axes: 8 hours, or the next even number of hours at or above the largest day.
double chartTop(const std::vector<double>& hours);

// The instant whose calendar week the week selector shows: for segment 0 (last week) an instant in the
// calendar week before the one holding `now`, for any other segment `now` itself. Calendar weeks, not
// 604800-second steps, so a clock change or the locale's first weekday cannot shift it by a week.
// `firstDay` is the weekday weeks begin on (1 = Sunday).
platform::TimePoint weekReferenceDate(int segment, platform::TimePoint now,
                                      int firstDay = platform::firstWeekday());

// The chart's values as assistive technology reads them: each day's weekday in full and its focus hours
// to one decimal ("Monday: 1.5 hrs, Tuesday: 0.0 hrs, ..."), in the interface's language.
QString spokenWeek(const std::vector<StatDaily>& stats);

// The labels of the value axis: "0" for the whole part 0, nothing for odd hours, else "N hrs".
class HoursAxisValueFormatter {
public:
    QString stringForValue(double value) const;
};

// The weekday labels under the bars. Each bar is labelled with the weekday of its own day, so labels and
// bars agree whatever weekday the locale starts its weeks on; a bar without a date (or a value past the
// days given) falls back to its position, Sunday first.
class DayOfWeekAxisValueFormatter {
public:
    DayOfWeekAxisValueFormatter() = default;
    explicit DayOfWeekAxisValueFormatter(std::vector<StatDaily> days) : m_days(std::move(days)) {}

    // The weekday of the bar at `value` (0 = Sunday), or nothing for a value with no label.
    std::optional<int> weekdayForValue(double value) const;
    QString stringForValue(double value) const;

private:
    std::vector<StatDaily> m_days;
};

} // namespace calmora
