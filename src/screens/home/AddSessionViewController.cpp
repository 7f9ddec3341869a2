/*
 * Lets the person start a focus session now or move on to the schedule page. The constructor
 * builds the widgets; viewDidLoad fills the two menus and asks the helper whether a session
 * already runs. startSession turns the choices into a BlockSession, sends it as JSON and opens the
 * running page once the helper accepts it. A missing blocklist, a refusal or no answer ends in
 * startRefused, where m_sessionRuns, set from the answer to the load's question, decides whether
 * the start button works again.
 */
#include "screens/home/AddSessionViewController.h"

#include "app/controls/CircleView.h"
#include "app/controls/GreenButton.h"
#include "app/controls/StylePopupButtonCell.h"
#include "app/navigation/NSNavigationContainerController.h"
#include "app/style/Palette.h"
#include "app/style/TextStyle.h"
#include "app/style/ViewLayer.h"
#include "helperlink/BrisktideHelperProtocol.h"
#include "helperlink/HelperProxy.h"
#include "records/DateTextHelpers.h"
#include "screens/common/BlocklistTitles.h"
#include "screens/common/MainWindowHost.h"
#include "screens/home/BlocklistNames.h"
#include "screens/home/FirstSessionMark.h"
#include "screens/home/HelperRequests.h"
#include "screens/home/HomeImages.h"
#include "screens/home/HomeWidgets.h"
#include "screens/home/ImmediateSession.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <iostream>

namespace calmora {

namespace {

constexpr int kColumnWidth = 420;

} // namespace

AddSessionViewController::AddSessionViewController(QWidget* parent)
    : NSNavigationController(parent), elapsedTimeMenu(kElapsedTimeMenu.begin(), kElapsedTimeMenu.end())
{
    setWindowTitle(QStringLiteral("AddSession"));
    buildInterface();
}

void AddSessionViewController::buildInterface()
{
    // The helper returns the layout, not the widget that carries it; that widget is fetched next
    // because the page's controls need it as their parent.
    QVBoxLayout* layout = centredColumn(this, kColumnWidth, 12);
    QWidget* column = layout->parentWidget();
    auto* title = makeLabel(tr("Start a focus session"), 24, QFont::Bold, Palette::white(), column);
    title->setAlignment(Qt::AlignHCenter);
    layout->addWidget(title);
    auto* subtitle = makeLabel(tr("Choose how long to focus and what to keep out of reach."), 14,
                               QFont::Normal, Palette::secondaryText(), column);
    subtitle->setAlignment(Qt::AlignHCenter);
    subtitle->setWordWrap(true);
    layout->addWidget(subtitle);
    layout->addSpacing(8);

    auto* ring = new QWidget(column);
    ring->setFixedSize(168, 168);
    auto* ringLayout = new QGridLayout(ring);
    ringLayout->setContentsMargins(0, 0, 0, 0);
    circleView = new CircleView(ring);
    circleView->setCircleWidth(12);
    // The ring and its icon share grid cell 0,0, so they overlap; the icon is created later and is
    // therefore drawn on top.
    ringLayout->addWidget(circleView, 0, 0);
    auto* ringIcon = new QLabel(ring);
    ringIcon->setPixmap(
        tintedHomeIcon(QStringLiteral("timer"), QSize(56, 56), Palette::green()).pixmap(56, 56));
    ringIcon->setAlignment(Qt::AlignCenter);
    ringLayout->addWidget(ringIcon, 0, 0);
    layout->addWidget(ring, 0, Qt::AlignHCenter);
    layout->addSpacing(8);

    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    form->setHorizontalSpacing(16);
    form->setVerticalSpacing(12);
    elapsedTimeButton = new StylePopupButtonCell(column);
    elapsedTimeButton->setObjectName(QStringLiteral("DurationMenu"));
    elapsedTimeButton->setAccessibleName(tr("Duration"));
    modeButton = new StylePopupButtonCell(column);
    modeButton->setObjectName(QStringLiteral("BlocklistMenu"));
    modeButton->setAccessibleName(tr("Blocklist"));
    auto* durationLabel = makeLabel(tr("Duration"), 14, QFont::Medium, Palette::lightGrey(), column);
    // The buddy links the label to its menu for assistive tools, here and for the blocklist below.
    durationLabel->setBuddy(elapsedTimeButton);
    auto* blocklistLabel = makeLabel(tr("Blocklist"), 14, QFont::Medium, Palette::lightGrey(), column);
    blocklistLabel->setBuddy(modeButton);
    form->addRow(durationLabel, elapsedTimeButton);
    form->addRow(blocklistLabel, modeButton);
    layout->addLayout(form);
    layout->addSpacing(12);

    startNowButton = makeGreenButton(tr("Start now"), column);
    startNowButton->setObjectName(QStringLiteral("StartNowButton"));
    connect(startNowButton, &QPushButton::clicked, this, &AddSessionViewController::startButtonClicked);
    layout->addWidget(startNowButton);

    // A blank keeps the title clear of the icon; the name read out has none.
    scheduleButton = new QPushButton(QLatin1Char(' ') + tr("Schedule for later"), column);
    scheduleButton->setAccessibleName(tr("Schedule for later"));
    scheduleButton->setObjectName(QStringLiteral("ScheduleButton"));
    scheduleButton->setCursor(Qt::PointingHandCursor);
    scheduleButton->setFlat(true);
    scheduleButton->setMinimumHeight(48);
    QFont scheduleFont = scheduleButton->font();
    scheduleFont.setPixelSize(15);
    scheduleFont.setWeight(QFont::DemiBold);
    scheduleButton->setFont(scheduleFont);
    connect(scheduleButton, &QPushButton::clicked, this, &AddSessionViewController::scheduleButtonClicked);
    layout->addWidget(scheduleButton);
}

void AddSessionViewController::viewDidLoad()
{
    NSNavigationController::viewDidLoad();

    elapsedTimeButton->clear();
    // Items follow the order of elapsedTimeMenu because startSession passes on only the chosen
    // index, not the seconds. An extra or moved item here would make the index point at another
    // duration.
    for (const std::int64_t seconds : elapsedTimeMenu)
        elapsedTimeButton->addItem(QString::fromStdString(durationText(seconds)));

    modeButton->clear();
    // The names are read off the interface thread, so the menu stays empty until this callback.
    // The signal comes after the filling, so a listener can read the menu at once.
    loadBlocklistNames(this, [this](const QStringList& names) {
        setBlocklistChoices(*modeButton, names);
        emit blocklistsLoaded();
    });

    ViewLayer* schedule = ViewLayer::of(scheduleButton);
    schedule->setBackgroundColor(Palette::cardBackground());
    schedule->setCornerRadius(12);
    scheduleButton->setIcon(tintedHomeIcon(QStringLiteral("calendar"), QSize(20, 20), Palette::green()));
    scheduleButton->setIconSize(QSize(20, 20));
    setTitleColor(scheduleButton, Palette::white());

    HelperRequests::ask(
        this, [](BrisktideHelperProtocol& helper, auto reply) { helper.queryActiveSessionWithReply(reply); },
        [this](const std::optional<std::string>& reply) {
            // Only a reply that parses without an error means a session runs. No reply or an error
            // reply counts as none and leaves the start button as it is.
            const bool running = reply && !HelperProxy::parseReply(*reply).error;
            if (running) {
                // Nothing on this page enables it again: one session at a time.
                m_sessionRuns = true;
                startNowButton->setEnabled(false);
            }
            emit activeSessionAnswered(running);
        });
}

void AddSessionViewController::startButtonClicked()
{
    startSession();
}

void AddSessionViewController::scheduleButtonClicked()
{
    // The container lets a page go only after its slot has returned, so the page may replace itself here.
    auto* container = navigationController();
    if (!container)
        return;
    // This page is popped before the push, so the schedule page takes its place instead of going
    // on top of it.
    container->pop();
    container->pushController(QStringLiteral("ScheduleSession"));
}

void AddSessionViewController::startSession()
{
    // Marked before the outcome is known, so an attempt that is refused counts too.
    markFirstSession();
    auto made =
        makeImmediateSession(elapsedTimeButton->currentIndex(), chosenBlocklist(*modeButton), clock->now());
    // With no session made there is nothing to send: the page stays as it is, with no message and
    // no startFailed signal.
    if (!made)
        return;
    if (!made->mode) {
        // The helper takes no session without a blocklist, and says nothing when it refuses one.
        startRefused(tr("The session could not start: choose a blocklist first."));
        return;
    }
    // Shared, because the reply callback outlives this call and hands the same session on to the
    // running page. The JSON is made now and copied into the request.
    const auto session = std::make_shared<BlockSession>(std::move(*made));
    const std::string json = session->toJsonString();

    // One start at a time: the button waits for the helper's answer.
    startNowButton->setEnabled(false);
    HelperRequests::ask(
        this,
        [json](BrisktideHelperProtocol& helper, auto reply) {
            helper.executeSessionWithSessionJson(json, reply);
        },
        [this, session](const std::optional<std::string>& reply) {
            // No reply and a refusal are told apart, since only a refusal carries a reason to
            // show. Both go through startRefused, which may enable the button again.
            if (!reply) {
                startRefused(tr("The session could not start: the helper did not answer."));
                return;
            }
            // Joined into one string and flushed, so the line goes out in one piece and without
            // delay.
            std::cout << "executeSession: " + *reply + "\n" << std::flush;
            // One known error code is turned into advice the person can act on; any other is shown
            // in the helper's own words.
            if (const auto refusal = HelperProxy::parseReply(*reply).error) {
                if (*refusal == BrisktideHelperProtocol::kUnreadableUserError)
                    startRefused(tr("The session could not start: the signed-in account could not be read. "
                                    "Sign out and sign in again."));
                else
                    startRefused(tr("The session could not start: %1").arg(QString::fromStdString(*refusal)));
                return;
            }
            auto* container = navigationController();
            if (!container)
                return;
            // The host is looked up from this page, so this is done before the page is popped.
            // Without a host the step is skipped and the navigation still goes ahead.
            if (auto* host = mainWindowHost(this))
                host->refreshAccountView();
            container->pop();
            container->pushController(QStringLiteral("FocusTime"), NavigationData(session));
        });
}

void AddSessionViewController::startRefused(const QString& reason)
{
    // The button comes back only if the load's question did not find a running session; otherwise
    // it stays disabled after a refusal too.
    startNowButton->setEnabled(!m_sessionRuns);
    // Without a main window no message is shown, but the signal below is still emitted.
    if (auto* host = mainWindowHost(this))
        host->showMessage(reason);
    emit startFailed(reason);
}

} // namespace calmora
