/*
 * Turns a run of daily totals into what the weekly chart shows: bar heights in hours, the top of
 * the value axis, labels for both axes and a spoken version. chartHours feeds both chartTop and
 * spokenWeek, while the two formatters share wholePart to reduce an axis position to a whole
 * number. The spoken text takes its weekdays from the same formatter as the bar labels, so the two
 * cannot disagree. weekReferenceDate picks the instant from which a caller finds the week to load.
 */
#include "screens/home/WeekChart.h"

#include "app/style/Translations.h"
#include "platform/LocalCalendar.h"
#include "screens/home/Weekdays.h"

#include <QCoreApplication>
#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace calmora {

namespace {

constexpr double kLowestTop = 8;

// The whole part of an axis value, or nothing when it is not a finite number a label can name.
std::optional<long long> wholePart(double value)
{
    // Below 9.0e15 a double still holds whole numbers exactly and the cast fits a long long;
    // converting a larger value or NaN could be undefined.
    if (!std::isfinite(value) || std::fabs(value) >= 9.0e15)
        return std::nullopt;
    return static_cast<long long>(std::trunc(value));
}

} // namespace

std::vector<double> chartHours(const std::vector<StatDaily>& stats)
{
    std::vector<double> hours;
    hours.reserve(stats.size());
    for (const auto& day : stats)
        hours.push_back(static_cast<double>(day.focusSeconds) / 3600.0);
    return hours;
}

std::int64_t totalFocusSeconds(const std::vector<StatDaily>& stats)
{
    std::int64_t total = 0;
    for (const auto& day : stats)
        total += day.focusSeconds;
    return total;
}

double chartTop(const std::vector<double>& hours)
{
    double largest = 0;
    for (const double value : hours)
        if (std::isfinite(value))
            largest = std::max(largest, value);
    if (largest <= kLowestTop)
        return kLowestTop;
    // Rounds up to an even number: 8.5 gives 2 * ceil(4.25) = 10, while 10 stays 10. Even tops
    // match the labels, which skip odd hours.
    return 2 * std::ceil(largest / 2);
}

platform::TimePoint weekReferenceDate(int segment, platform::TimePoint now, int firstDay)
{
    if (segment != 0)
        return now;
    // Must come before the local date is worked out, so that a changed system time zone counts.
    platform::refreshTimeZone();
    const auto thisWeek = platform::firstDateOfWeek(platform::localDate(now), firstDay);
    return platform::startOfLocalDate(thisWeek - std::chrono::days{7});
}

QString spokenWeek(const std::vector<StatDaily>& stats)
{
    const DayOfWeekAxisValueFormatter weekdays(stats);
    const auto hours = chartHours(stats);
    const QLocale locale = interfaceLanguageLocale();
    QStringList days;
    for (std::size_t position = 0; position < hours.size(); ++position) {
        const auto weekday = weekdays.weekdayForValue(static_cast<double>(position));
        // QLocale numbers weekdays from 1 for Monday to 7 for Sunday, so the formatter's 0 becomes
        // 7.
        const QString name = weekday ? locale.dayName(*weekday == 0 ? 7 : *weekday) : QString();
        days.append(QCoreApplication::translate("calmora::FocusTimeView", "%1: %2 hrs",
                                                "a day of the week chart read aloud: weekday, hours")
                        .arg(name, QString::number(hours[position], 'f', 1)));
    }
    return days.join(QCoreApplication::translate("calmora::FocusTimeView", ", ",
                                                 "between the days of the week chart read aloud"));
}

QString HoursAxisValueFormatter::stringForValue(double value) const
{
    const auto n = wholePart(value);
    if (!n)
        return {};
    if (*n == 0)
        return QStringLiteral("0");
    // The value was cut to its whole part first, so 3.9 counts as 3 and gets no label, while 2.5
    // reads as 2.
    if (*n > 0 && *n % 2 == 1)
        return {};
    return QCoreApplication::translate("calmora::HoursAxisValueFormatter", "%1 hrs").arg(*n);
}

std::optional<int> DayOfWeekAxisValueFormatter::weekdayForValue(double value) const
{
    const auto n = wholePart(value);
    if (!n || *n < 0)
        return std::nullopt;
    if (*n < static_cast<long long>(m_days.size())) {
        if (const auto& date = m_days[static_cast<std::size_t>(*n)].date)
            return platform::localWeekday(*date) - 1;
    }
    // Positions past the given days wrap round: 8 % 7 = 1, Monday.
    return static_cast<int>(*n % 7);
}

QString DayOfWeekAxisValueFormatter::stringForValue(double value) const
{
    const auto weekday = weekdayForValue(value);
    return weekday ? weekdayAbbreviation(*weekday) : QString();
}

} // namespace calmora
