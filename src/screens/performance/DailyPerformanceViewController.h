#pragma once

#include "app/navigation/NSNavigationController.h"
#include "screens/performance/DailyStats.h"

#include <QPointer>
#include <QString>

#include <cstdint>
#include <vector>

class QAbstractButton;
class QLabel;
class QStandardItemModel;
class QTableView;

namespace calmora {

// The run label of a day ("5 days in row", "1 day in row"), white with the number in yellow: the number
// stands where the language's plural form puts it. Empty for a day that carries no label.
struct StreakText {
    QString text;
    qsizetype numberStart = 0;
    qsizetype numberLength = 0;

    bool operator==(const StreakText&) const = default;
};
StreakText streakText(const GroupedStatDaily& day);

// The page "DailyPerformance": focus hours day by day, newest first, for up to a year, with a bracket
// beside each run of consecutive focus days and the run's length in its middle. Above the list, a
// sentence sums up all focus time, and the share button (enabled while a current streak exists) opens
// the share card. The history is read once, off the interface thread, when the page loads.
class DailyPerformanceViewController : public NSNavigationController {
    Q_OBJECT
public:
    static constexpr int kHeaderRowHeight = 36;
    static constexpr int kSubtitleRowHeight = 82;

    explicit DailyPerformanceViewController(QWidget* parent = nullptr);

    // The summary sentence, as rich text.
    static QString headerText(std::int64_t totalSeconds);
    // A day's date: "MMM d" on the first row and on the last day of a month, else the day alone.
    static QString dailyDateText(platform::TimePoint date, int index);
    // "0.5 hr", "1.0 hr", "1.0 hrs" (the unit follows the unrounded hours); empty for no focus.
    static QString hoursText(double hours);
    // What assistive technology reads for a day's row: its whole date, its focus time and, on the row
    // that carries it, its run's label ("Friday, May 3, 2024: 1.5 hrs, 3 days in row").
    static QString spokenDay(const GroupedStatDaily& day);

    // Fills a day's row; anything but a performance cell is left as it is.
    void configureItemCell(QWidget* cell, int index) const;
    // The view of a day's row, made on demand.
    QWidget* makeRowView(int row);

    void shareButtonClicked();
    void backButtonClicked();

    std::vector<GroupedStatDaily> items;
    std::int64_t totalSeconds = 0;
    bool hasCurrentStreak = false;
    bool isLoaded() const { return m_loaded; }

    QPointer<QTableView> tableView;
    QPointer<QAbstractButton> shareButton;

signals:
    // The page's rows are filled from the history.
    void rowsShown();

protected:
    void viewDidLoad() override;

private:
    QWidget* makeHeader(QWidget* parent);
    QWidget* makeSubtitle(QWidget* parent);
    void showRows();
    void makeVisibleRows();

    QPointer<QLabel> headerLabel;

    QStandardItemModel* m_model = nullptr;
    bool m_loaded = false;
};

} // namespace calmora
