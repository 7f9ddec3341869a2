#pragma once

#include "app/navigation/NSNavigationController.h"
#include "platform/Clock.h"
#include "screens/common/PageOperations.h"

#include <QPointer>

class QLabel;
class QPushButton;
class QTimer;

namespace calmora {

class CircleView;

// The page "FocusTime": the running session's blocklist, a progress ring and a minutes-and-seconds
// countdown driven by the page's own one-second timer. At zero, or when the helper's notice says that
// the session ended, it stops the countdown and, from the event loop, replaces every page with
// "FocusComplete": with the actual end it recorded at zero, or with the helper's duration.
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

protected:
    void viewDidLoad() override;
    void viewWillAppear() override;
    void viewDidAppear() override;
    void viewWillDisappear() override;

private:
    void buildInterface();
    void stopTimer();
    void complete(const NavigationData& result);

    bool m_completing = false; // the swap to the complete page is on its way
};

} // namespace calmora
