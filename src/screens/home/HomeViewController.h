#pragma once

#include "app/controls/NSClickableBox.h"
#include "app/navigation/NSNavigationController.h"
#include "platform/Clock.h"
#include "records/SessionSchedule.h"
#include "records/StatStreak.h"
#include "screens/common/PageOperations.h"
#include "screens/home/HomeTable.h"

#include <QPointer>

#include <cstdint>
#include <optional>
#include <vector>

class QPushButton;
class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace calmora {

class FocusTimeView;
class PopupBox;
class StreaksView;

// The page "Home": the week's focus chart and the streaks, then the scheduled sessions of the coming
// seven days; a button back to the running session while one runs; the add button with its tips bubble.
// It reads the signed-in user's schedules and history (off the interface thread) and asks the helper
// whether a session runs. The main window calls its HomePageOperations for the helper's notices.
class HomeViewController : public NSNavigationController,
                           public HomePageOperations,
                           public NSClickableBoxDelegate {
    Q_OBJECT
public:
    // How often the scroller style is set again after load, 10 ms apart.
    static constexpr int kScrollerTimerFirings = 11;

    explicit HomeViewController(QWidget* parent = nullptr);
    ~HomeViewController() override;

    QPointer<FocusTimeView> focusTimeView;
    QPointer<StreaksView> streaksView;
    QPointer<QScrollArea> scrollView;
    QPointer<QPushButton> activeSessionButton;
    QPointer<QPushButton> addButton;
    QPointer<QWidget> tableView;
    QPointer<PopupBox> addPopupBox;

    std::optional<std::vector<SessionSchedule>> schedules;
    std::optional<StatStreak> currentStreak;
    std::optional<StatStreak> longestStreak;
    QPointer<QTimer> timer;
    int timerCallCount = 0;

    // Where "now" comes from (the system clock unless a test says otherwise); must outlive the page.
    const platform::Clock* clock = &platform::systemClock();

    // The table: its rows in order, and the cell shown for a row (null outside the table).
    std::vector<HomeTableRow> rows() const;
    int numberOfRows() const;
    int heightOfRow(int row) const;
    QWidget* viewForRow(int row) const;
    // Rebuilds the rows from `schedules`.
    void reloadData();

    void activeSessionButtonClicked();
    void addButtonClicked();
    void viewDailyPerformanceButtonClicked();
    void shareButtonClicked();
    void closeAddTipsButtonClicked();
    void showActiveSession();

    void boxClicked(NSClickableBox* box) override;

    void refreshActiveSession() override;
    void sessionEnded(std::int64_t duration) override;
    void reloadStatistics() override;
    void replaceSchedules(std::vector<SessionSchedule> schedules) override;
    void pageWillAppear() override;

signals:
    // The streaks and the chosen week have been read and shown (after load and after a reload).
    void statisticsShown();
    // The schedule rows were rebuilt from a new reading of the store.
    void schedulesShown();
    // The helper answered whether a session runs (none: no answer).
    void activeSessionAnswered(bool running);

protected:
    void viewDidLoad() override;
    void viewWillAppear() override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildInterface();
    QWidget* makeHeaderCell();
    QWidget* makeStatCell();
    QWidget* makeHeader2Cell();
    QWidget* makeScheduleCell(const SessionSchedule& schedule);
    QWidget* makeEmptyScheduleCell();
    void fillStatCell();
    void applyOverlayScroller();
    void orderTabStops();
    void startScrollerTimer();
    void loadSchedules();
    void loadStreaks();
    void showStreaks();
    void setActiveSessionVisible(bool running);
    void deselectSidebar();
    void placeFloatingControls();
    void statisticsPartShown();
    bool hidePopupBoxForGood() const;

    QVBoxLayout* m_tableLayout = nullptr;
    std::vector<QPointer<QWidget>> m_cells;
    QPointer<QWidget> m_statCell;
    int m_statisticsPending = 0;
    std::uint64_t m_schedulesGeneration = 0;
    std::uint64_t m_streaksGeneration = 0;
};

} // namespace calmora
