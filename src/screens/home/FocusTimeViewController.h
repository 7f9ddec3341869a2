#pragma once

#include "app/navigation/NSNavigationController.h"
#include "platform/Clock.h"

#include <QPointer>

class QLabel;
class QPushButton;
class QTimer;

namespace calmora {

class CircleView;

// The page "FocusTime": the running session's blocklist, a progress ring and a minutes-and-seconds
// countdown driven by the page's own one-second timer. At zero it records the session's actual end and,
// from the event loop, replaces every page with "FocusComplete".
class FocusTimeViewController : public NSNavigationController {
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

protected:
    void viewDidLoad() override;
    void viewWillAppear() override;
    void viewDidAppear() override;
    void viewWillDisappear() override;

private:
    void buildInterface();
    void stopTimer();

    bool m_completing = false; // the swap to the complete page is on its way
};

} // namespace calmora
