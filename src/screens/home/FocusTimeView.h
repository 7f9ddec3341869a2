#pragma once

#include "platform/Clock.h"
#include "records/StatDaily.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <vector>

class QBarSeries;
class QBarSet;
class QCategoryAxis;
class QBarCategoryAxis;
class QChartView;
class QLabel;
class QValueAxis;

namespace calmora {

class StyleSegmentedControl;

// The weekly focus box of the home page: a selector for last week or this week, a bar chart of each
// day's focus hours, and an empty state in place of the chart while the week has no focus time.
class FocusTimeView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLastWeekSegment = 0;
    static constexpr int kThisWeekSegment = 1;

    explicit FocusTimeView(QWidget* parent = nullptr);

    QPointer<QWidget> contentView;
    QPointer<QLabel> titleView;
    QPointer<QChartView> chartView;
    QPointer<StyleSegmentedControl> weekSelectView;
    QPointer<QLabel> emptyImageView;
    QPointer<QLabel> emptyLabelView;

    // The days of the week shown, first day of the calendar week first.
    std::vector<StatDaily> stats;

    // Reads the week the selector chooses from the signed-in user's history (off the interface thread)
    // and shows it. A newer call wins over an older one still reading.
    void weekChanged();
    // Shows `stats`: the chart when the week has focus time, else the empty state.
    void showStats();
    // Rebuilds the chart from one value of hours per day.
    void drawChart(const std::vector<double>& hours);

    // What the chart shows now, for tests and the render tool.
    double chartTopValue() const;
    QStringList dayLabels() const;
    QStringList hourLabels() const;
    std::vector<double> barValues() const;

    // Where "now" comes from (the system clock unless a test says otherwise); must outlive the view.
    const platform::Clock* clock = &platform::systemClock();

signals:
    // The chosen week has been read and shown.
    void weekShown();

private:
    void setupContent();
    void setupChart();
    void replaceHoursAxis(double top);

    QBarSeries* m_series = nullptr;
    QBarSet* m_bars = nullptr;
    QBarCategoryAxis* m_dayAxis = nullptr;
    QValueAxis* m_leftAxis = nullptr;
    QCategoryAxis* m_hoursAxis = nullptr;
    std::uint64_t m_readGeneration = 0;
};

} // namespace calmora
