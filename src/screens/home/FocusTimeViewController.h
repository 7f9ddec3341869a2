#pragma once

#include "app/navigation/NSNavigationController.h"
#include "platform/Clock.h"
#include "screens/common/PageOperations.h"

#include <QPointer>

#include <optional>

class QLabel;
class QPushButton;
class QTimer;

namespace calmora {

class CircleView;

// The page "FocusTime": the running session's blocklist, a progress ring and a minutes-and-seconds
// countdown driven by the page's own one-second timer. The helper runs the session by its own clock and
// has the last word on its end: its end notice stops the countdown at once; at zero, and when the window
// comes back, the page asks it whether the session still runs. Then, from the event loop, "FocusComplete"
// replaces every page, with the helper's duration, the session's end as the history recorded it, or the
// page's own end for a session that the helper ends with it.
class FocusTimeViewController : public NSNavigationController, public RunningSessionPageOperations {
    Q_OBJECT
public:
    explicit FocusTimeViewController(QWidget* parent = nullptr);

    QPointer<QLabel> modeLabel;
    QPointer<QPushButton> stopButton;
    QPointer<CircleView> circleView;
    QPointer<QLabel> countDownLabel;
    QPointer<QTimer> timer;

    // Where "now" comes from (the system clock unless a test says otherwise); must outlive the page.
    const platform::Clock* clock = &platform::systemClock();

    void stopButtonClicked();
    void stopSession();
    // One countdown step, worked out afresh from the session's dates.
    void tick();

    // The countdown stops and the complete page shows the helper's duration. The notice names no session:
    // the helper runs one at a time, and the page takes it for its own, as the home page does.
    void sessionEnded(std::int64_t duration) override;

signals:
    // A check with the helper and the history found no end of the session: the countdown goes on.
    void countdownKept();

protected:
    void viewDidLoad() override;
    void viewWillAppear() override;
    void viewDidAppear() override;
    void viewWillDisappear() override;
    bool event(QEvent* event) override;

private:
    void buildInterface();
    void stopTimer();
    // Asks the helper whether the page's session still runs; `pageEnd` is the page's own end once the
    // countdown is over. A session that runs on keeps its countdown; one that the helper no longer runs
    // ends as the history recorded it.
    void askWhetherSessionRuns(std::optional<platform::TimePoint> pageEnd);
    // Completes the page with the session's end as the history recorded it, else with `fallbackEnd`;
    // without either, the countdown goes on.
    void completeWithRecordedEnd(std::optional<platform::TimePoint> fallbackEnd);
    void complete(const NavigationData& result);

    bool m_completing = false; // the swap to the complete page is on its way
};

} // namespace calmora
