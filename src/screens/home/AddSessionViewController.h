#pragma once

#include "app/navigation/NSNavigationController.h"
#include "platform/Clock.h"

#include <QPointer>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QPushButton;

namespace calmora {

class CircleView;
class GreenButton;
class StylePopupButtonCell;

// The page "AddSession": a focus session that starts now. The person picks a duration and a blocklist;
// the page hands the session to the helper and, once the helper has taken it, replaces itself with the
// running-session page. A second button leads to the schedule editor instead.
class AddSessionViewController : public NSNavigationController {
    Q_OBJECT
public:
    explicit AddSessionViewController(QWidget* parent = nullptr);

    QPointer<StylePopupButtonCell> elapsedTimeButton;
    QPointer<StylePopupButtonCell> modeButton;
    QPointer<GreenButton> startNowButton;
    QPointer<QPushButton> scheduleButton;
    QPointer<CircleView> circleView;
    // The durations of the menu, in seconds.
    const std::vector<std::int64_t> elapsedTimeMenu;

    // Where "now" comes from (the system clock unless a test says otherwise); must outlive the page.
    const platform::Clock* clock = &platform::systemClock();

    void startButtonClicked();
    void scheduleButtonClicked();
    void startSession();

signals:
    // The blocklist menu has been filled.
    void blocklistsLoaded();
    // The helper answered the load's question whether a session runs.
    void activeSessionAnswered(bool running);
    // A start ended without the running page: the helper refused the session or did not answer.
    void startFailed(const QString& reason);

protected:
    void viewDidLoad() override;

private:
    void buildInterface();
    void startRefused(const QString& reason);

    bool m_sessionRuns = false;
};

} // namespace calmora
