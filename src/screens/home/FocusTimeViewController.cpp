#include "screens/home/FocusTimeViewController.h"

#include "app/controls/CircleView.h"
#include "app/controls/GreenButton.h"
#include "app/navigation/NSNavigationContainerController.h"
#include "app/style/Palette.h"
#include "app/threads/RunThen.h"
#include "records/User.h"
#include "screens/common/BlocklistTitles.h"
#include "screens/home/Countdown.h"
#include "screens/home/HelperRequests.h"
#include "screens/home/HomePages.h"
#include "screens/home/HomeWidgets.h"
#include "screens/home/RecordedSession.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace calmora {

namespace {

constexpr int kRingSize = 280;

} // namespace

FocusTimeViewController::FocusTimeViewController(QWidget* parent) : NSNavigationController(parent)
{
    setWindowTitle(QStringLiteral("FocusTime"));
    buildInterface();
}

void FocusTimeViewController::buildInterface()
{
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(32, 24, 32, 32);
    page->setSpacing(12);
    page->addStretch(1);

    auto* caption = makeLabel(tr("Focusing with"), 14, QFont::Medium, Palette::secondaryText(), this);
    caption->setAlignment(Qt::AlignHCenter);
    page->addWidget(caption);
    modeLabel = makeLabel(QString(), 22, QFont::Bold, Palette::white(), this);
    modeLabel->setObjectName(QStringLiteral("SessionBlocklist"));
    modeLabel->setAlignment(Qt::AlignHCenter);
    page->addWidget(modeLabel);
    page->addSpacing(12);

    auto* ring = new QWidget(this);
    ring->setFixedSize(kRingSize, kRingSize);
    auto* ringLayout = new QGridLayout(ring);
    ringLayout->setContentsMargins(0, 0, 0, 0);
    circleView = new CircleView(ring);
    ringLayout->addWidget(circleView, 0, 0);
    auto* inside = new QWidget(ring);
    auto* insideLayout = new QVBoxLayout(inside);
    insideLayout->setSpacing(0);
    insideLayout->addStretch();
    countDownLabel = makeLabel(QString(), 52, QFont::Bold, Palette::white(), inside);
    countDownLabel->setObjectName(QStringLiteral("Countdown"));
    countDownLabel->setAlignment(Qt::AlignHCenter);
    insideLayout->addWidget(countDownLabel);
    auto* remaining = makeLabel(tr("remaining"), 14, QFont::Medium, Palette::secondaryText(), inside);
    remaining->setAlignment(Qt::AlignHCenter);
    insideLayout->addWidget(remaining);
    insideLayout->addStretch();
    ringLayout->addWidget(inside, 0, 0);
    page->addWidget(ring, 0, Qt::AlignHCenter);
    page->addSpacing(16);

    auto* hint = makeLabel(tr("Blocked apps and websites stay out of reach until the time is up."), 14,
                           QFont::Normal, Palette::secondaryText(), this);
    hint->setAlignment(Qt::AlignHCenter);
    hint->setWordWrap(true);
    page->addWidget(hint);

    stopButton = makeGreenButton(tr("Stop"), this);
    stopButton->setObjectName(QStringLiteral("StopButton"));
    connect(stopButton, &QPushButton::clicked, this, &FocusTimeViewController::stopButtonClicked);
    page->addWidget(stopButton, 0, Qt::AlignHCenter);
    page->addStretch(2);
}

void FocusTimeViewController::viewDidLoad()
{
    NSNavigationController::viewDidLoad();
    // A session runs until its time is up: nothing in the program shows this button.
    stopButton->hide();
}

void FocusTimeViewController::viewDidAppear()
{
    NSNavigationController::viewDidAppear();
    markHomeRow(this);
}

void FocusTimeViewController::viewWillAppear()
{
    NSNavigationController::viewWillAppear();
    const auto session = navigationData().session();
    if (!session)
        return;
    modeLabel->setText(blocklistTitle(session->mode.value_or(std::string())));
    const auto step = countdownOf(*session, clock->now());
    if (!step)
        return;
    circleView->setCirclePercent(remainingFraction(*step));

    stopTimer();
    timer = new QTimer(this);
    timer->setInterval(1000);
    connect(timer, &QTimer::timeout, this, &FocusTimeViewController::tick);
    timer->start();
    tick();
}

void FocusTimeViewController::viewWillDisappear()
{
    stopTimer();
    NSNavigationController::viewWillDisappear();
}

void FocusTimeViewController::stopTimer()
{
    if (!timer)
        return;
    timer->stop();
    timer->deleteLater();
    timer = nullptr;
}

void FocusTimeViewController::tick()
{
    const auto session = navigationData().session();
    if (!session)
        return;
    const auto step = countdownOf(*session, clock->now());
    if (!step)
        return;
    circleView->animateToPercent(step->fraction());
    countDownLabel->setText(countdownText(step->shown));
    if (!step->finished())
        return;

    stopTimer();
    if (m_completing)
        return;
    // The helper ends the session by its own clock: in the same second, or earlier when it was stopped.
    askWhetherSessionRuns(clock->now());
}

void FocusTimeViewController::sessionEnded(std::int64_t duration)
{
    complete(NavigationData(qint64{duration}));
}

bool FocusTimeViewController::event(QEvent* event)
{
    // The helper's notice can go missing (a helper started again knows no program to tell until the
    // program starts again): when the person comes back to the window, the countdown is checked.
    if (event->type() == QEvent::WindowActivate && timer)
        askWhetherSessionRuns(std::nullopt);
    return NSNavigationController::event(event);
}

void FocusTimeViewController::askWhetherSessionRuns(std::optional<platform::TimePoint> pageEnd)
{
    const auto session = navigationData().session();
    if (!session)
        return;
    HelperRequests::ask(
        this, [](BrisktideHelperProtocol& helper, auto reply) { helper.queryActiveSessionWithReply(reply); },
        [this, session, pageEnd](const std::optional<std::string>& reply) {
            if (m_completing)
                return; // the helper's notice came first
            const auto running = reply ? HelperRequests::runningSession(*reply) : nullptr;
            if (!running || running->sessionId != session->sessionId) {
                completeWithRecordedEnd(pageEnd);
                return;
            }
            if (!pageEnd) {
                emit countdownKept();
                return;
            }
            // In its last second on the helper's clock: it ends with the page's countdown.
            session->actualEndTime = *pageEnd;
            complete(NavigationData(session));
        });
}

void FocusTimeViewController::completeWithRecordedEnd(std::optional<platform::TimePoint> fallbackEnd)
{
    const auto session = navigationData().session();
    app::runThen(
        this,
        [userId = User::current()->userId(), sessionId = session->sessionId, startTime = session->startTime] {
            return recordedSession(userId, sessionId, startTime);
        },
        [this, session, fallbackEnd](std::optional<SessionHistoryItem> recorded) {
            if (m_completing)
                return;
            if (recorded) {
                session->actualStartTime = recorded->actualStartTime;
                session->actualEndTime = recorded->actualEndTime;
            } else if (fallbackEnd) {
                session->actualEndTime = *fallbackEnd;
            } else {
                // Not ended on record: a session handed to the helper a moment ago has yet to start, and
                // one that ends now sends its notice.
                emit countdownKept();
                return;
            }
            complete(NavigationData(session));
        });
}

void FocusTimeViewController::complete(const NavigationData& result)
{
    stopTimer();
    if (m_completing)
        return;
    m_completing = true;
    // The pages are swapped from the event loop, once whatever runs now (a push of this page, a slot of
    // its own) is done, so that the complete page ends up alone on the stack.
    QMetaObject::invokeMethod(
        this,
        [this, result] {
            auto* container = navigationController();
            if (!container || container->topViewController() != this)
                return;
            container->popAll();
            container->pushController(QStringLiteral("FocusComplete"), result);
        },
        Qt::QueuedConnection);
}

void FocusTimeViewController::stopButtonClicked()
{
    stopSession();
}

void FocusTimeViewController::stopSession()
{
    HelperRequests::ask(
        this, [](BrisktideHelperProtocol& helper, auto reply) { helper.stopCurrentSessionWithReply(reply); },
        [this](const std::optional<std::string>& reply) {
            if (!reply)
                return; // no answer: the page stays and the countdown goes on
            if (m_completing)
                return; // the helper's end notice came first: the complete page is on its way
            if (auto* container = navigationController()) {
                container->popAll();
                container->pushController(QStringLiteral("Home"));
            }
        });
}

} // namespace calmora
