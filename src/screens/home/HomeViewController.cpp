/*
 * Builds the home page once, then fills it from answers that arrive later. The constructor makes
 * the widgets; viewDidLoad starts the streaks, the week chart and the question to the helper, and
 * viewWillAppear reads the schedules. A schedule answer lands in `schedules`, and reloadData turns
 * it into cells through homeTableRows. Generation counters drop answers that a newer reading has
 * overtaken, and m_statisticsPending joins the chart and the streaks into one statisticsShown. The
 * buttons and the tip float outside the table's layout, so placeFloatingControls must run whenever
 * the page's size or the running-session button changes.
 */
#include "screens/home/HomeViewController.h"

#include "app/controls/GreenButton.h"
#include "app/controls/PopupBox.h"
#include "app/controls/ScheduleItemBox.h"
#include "app/navigation/NSNavigationContainerController.h"
#include "app/style/Palette.h"
#include "app/style/TextStyle.h"
#include "app/style/Translations.h"
#include "app/style/ViewLayer.h"
#include "app/threads/RunThen.h"
#include "helperlink/HelperProxy.h"
#include "platform/LocalCalendar.h"
#include "records/BlockSession.h"
#include "records/DateTextHelpers.h"
#include "records/SessionHistory.h"
#include "records/SessionScheduleManager.h"
#include "records/User.h"
#include "screens/common/BlocklistTitles.h"
#include "screens/common/MainWindowHost.h"
#include "screens/common/UserDefaults.h"
#include "screens/home/FocusTimeView.h"
#include "screens/home/HelperRequests.h"
#include "screens/home/HomeImages.h"
#include "screens/home/HomeWidgets.h"
#include "screens/home/StreaksView.h"

#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace calmora {

namespace {

constexpr int kSideMargin = 32;
constexpr int kRoundButtonSize = 60;
constexpr int kFloatingMargin = 28;
constexpr int kFloatingGap = 16;
constexpr int kPopupWidth = 300;
// Room below the last row, so that it can scroll clear of the floating buttons.
constexpr int kBottomRoom = kRoundButtonSize + 2 * kFloatingMargin;

// Whether a helper reply says that a session runs.
bool sessionRuns(const std::string& reply)
{
    // A reply that parses to an error counts as no session. A missing reply is a different case,
    // which callers sort out before they come here.
    return !HelperProxy::parseReply(reply).error;
}

// The day of a coming session: "Today" and "Tomorrow" as the records name them, other days as a short
// date in the interface's language ("Dec 15", "12月15日"), whatever the system's locale.
QString scheduleDayLabel(platform::TimePoint date, platform::TimePoint now)
{
    // The upper bound is excluded: with now on the 10th, dates from the start of the 10th up to,
    // but not including, the start of the 12th take this branch.
    if (date >= platform::startOfLocalDay(now) && date < platform::startOfLocalDayAfter(now, 2))
        return QString::fromStdString(dayLabel(date, now));
    // QDateTime works in local time here, so the date taken from it is the local day and not the
    // UTC one.
    const QDate day = QDateTime::fromSecsSinceEpoch(
                          std::chrono::duration_cast<std::chrono::seconds>(date.time_since_epoch()).count())
                          .date();
    // The pattern goes through tr so that a translation can reorder month and day; the locale
    // supplies the month's name.
    return interfaceLanguageLocale().toString(day,
                                              HomeViewController::tr("MMM dd", "a short date: month, day"));
}

// A round icon button; it has no title, so its name for assistive technology is its tool tip.
GreenButton* roundButton(const QString& image, const QString& identifier, const QString& name,
                         QWidget* parent)
{
    auto* button = makeGreenButton(QString(), parent);
    button->setObjectName(identifier);
    button->setAccessibleName(name);
    button->setToolTip(name);
    button->setFixedSize(kRoundButtonSize, kRoundButtonSize);
    button->setIcon(homeImage(image, QSize(28, 28)));
    button->setIconSize(QSize(28, 28));
    ViewLayer* layer = ViewLayer::of(button);
    // Half of the 60 pixel side gives a radius of 30, which turns the square into a circle.
    layer->setCornerRadius(kRoundButtonSize / 2.0);
    return button;
}

} // namespace

HomeViewController::HomeViewController(QWidget* parent) : NSNavigationController(parent)
{
    setWindowTitle(QStringLiteral("Home"));
    // Nothing here reads `clock`, so a caller can still replace it between construction and
    // loading.
    buildInterface();
}

HomeViewController::~HomeViewController() = default;

// The page's parts exist from creation; viewDidLoad gives them their state.
void HomeViewController::buildInterface()
{
    scrollView = new QScrollArea(this);
    scrollView->setObjectName(QStringLiteral("homeScrollView"));
    scrollView->setFrameShape(QFrame::NoFrame);
    // The table follows the width of the view; only its height can outgrow it, which is why the
    // horizontal bar can stay off.
    scrollView->setWidgetResizable(true);
    scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollView->viewport()->setAutoFillBackground(false);
    // Tab goes to the controls inside, and the area scrolls to show each; the area is no stop of its own.
    scrollView->setFocusPolicy(Qt::NoFocus);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(scrollView);

    // Made without a parent because setWidget below hands it to the scroll area, which then owns
    // it.
    tableView = new QWidget;
    tableView->setObjectName(QStringLiteral("HomeTable"));
    m_tableLayout = new QVBoxLayout(tableView);
    // The bottom margin is 60 + 2 * 28 = 116 pixels.
    m_tableLayout->setContentsMargins(kSideMargin, 0, kSideMargin, kBottomRoom);
    m_tableLayout->setSpacing(0);
    scrollView->setWidget(tableView);

    // The statistics cell is made once and reused by each reloadData, so focusTimeView and
    // streaksView survive a rebuild of the rows. It needs tableView as its parent, hence its place
    // after the table.
    m_statCell = makeStatCell();

    // The floating controls are children of the page and not of the table, so they stay put while
    // the rows scroll.
    activeSessionButton = roundButton(QStringLiteral("timer"), QStringLiteral("ActiveSessionButton"),
                                      tr("Back to the running session"), this);
    connect(activeSessionButton, &QPushButton::clicked, this,
            &HomeViewController::activeSessionButtonClicked);
    addButton =
        roundButton(QStringLiteral("plus"), QStringLiteral("AddButton"), tr("Add a focus session"), this);
    connect(addButton, &QPushButton::clicked, this, &HomeViewController::addButtonClicked);

    addPopupBox = new PopupBox(this);
    addPopupBox->setObjectName(QStringLiteral("addPopupBox"));
    auto* tips = new QHBoxLayout(addPopupBox);
    tips->setContentsMargins(14, 10, 6, 10);
    tips->setSpacing(6);
    auto* tipsText = makeLabel(tr("Start a focus session now, or schedule one for later."), 13, QFont::Medium,
                               Palette::white(), addPopupBox);
    tipsText->setWordWrap(true);
    tips->addWidget(tipsText, 1);
    auto* closeTips = new QToolButton(addPopupBox);
    // orderTabStops finds the button by this name; the two must stay the same.
    closeTips->setObjectName(QStringLiteral("CloseTipsButton"));
    // Its title is a sign, not a word.
    closeTips->setAccessibleName(tr("Close the tip"));
    closeTips->setToolTip(tr("Close"));
    closeTips->setAutoRaise(true);
    closeTips->setCursor(Qt::PointingHandCursor);
    closeTips->setText(QStringLiteral("×"));
    setTitleColor(closeTips, Palette::white());
    QFont closeFont = closeTips->font();
    closeFont.setPixelSize(18);
    closeTips->setFont(closeFont);
    tips->addWidget(closeTips, 0, Qt::AlignTop);
    connect(closeTips, &QToolButton::clicked, this, &HomeViewController::closeAddTipsButtonClicked);
    // The size is fixed once the content is in, because placeFloatingControls positions the bubble
    // from its width and height.
    addPopupBox->setFixedWidth(kPopupWidth);
    addPopupBox->setFixedHeight(addPopupBox->sizeHint().height());
}

void HomeViewController::viewDidLoad()
{
    NSNavigationController::viewDidLoad();
    applyOverlayScroller();
    // Hidden until the helper confirms a running session; refreshActiveSession below asks it.
    activeSessionButton->hide();
    addPopupBox->setVisible(!hidePopupBoxForGood());
    // The schedules are read as the page appears, which follows at once.
    startScrollerTimer();
    // Two parts are awaited, the streaks and the week chart. The count is set before either is
    // started, so that neither can report against a stale number.
    m_statisticsPending = 2;
    loadStreaks();
    // `schedules` is normally still unset here, which gives a blank last row until
    // viewWillAppear's reading is answered.
    reloadData();
    fillStatCell();
    refreshActiveSession();
    placeFloatingControls();
}

void HomeViewController::viewWillAppear()
{
    NSNavigationController::viewWillAppear();
    // The store is read again on each appearance, so changes made on other pages show on return.
    loadSchedules();
}

void HomeViewController::pageWillAppear()
{
    refreshActiveSession();
}

bool HomeViewController::hidePopupBoxForGood() const
{
    // closeAddTipsButtonClicked stores true under this key; viewDidLoad and showActiveSession ask
    // here before they show the tip.
    return UserDefaults::value(UserDefaults::kHomeHidePopupBox).toBool();
}

void HomeViewController::applyOverlayScroller()
{
    // The nearest a scroll area comes to an overlay scroller: the application's slim bar over the dark
    // page, there only while the content is taller than the view.
    scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

// The scroller style is set again for a short while after load, until the view has settled.
void HomeViewController::startScrollerTimer()
{
    timerCallCount = 0;
    timer = new QTimer(this);
    timer->setInterval(10);
    connect(timer, &QTimer::timeout, this, [this] {
        ++timerCallCount;
        applyOverlayScroller();
        // With 11 firings 10 ms apart, the repetition ends after about 110 ms.
        if (timerCallCount >= kScrollerTimerFirings) {
            timer->stop();
            // The timer is still emitting timeout at this point, so its deletion waits for the
            // event loop. The pointer is cleared at once to show that no timer runs.
            timer->deleteLater();
            timer = nullptr;
        }
    });
    timer->start();
}

std::vector<HomeTableRow> HomeViewController::rows() const
{
    // Schedules not read yet count as 0. The table then has its empty row, which
    // makeEmptyScheduleCell leaves blank.
    return homeTableRows(schedules ? schedules->size() : 0);
}

int HomeViewController::numberOfRows() const
{
    return static_cast<int>(rows().size());
}

int HomeViewController::heightOfRow(int row) const
{
    const auto all = rows();
    // A row outside the table has height 0. The answer comes from `schedules` as it is now, not
    // from the cells on screen.
    return row >= 0 && row < static_cast<int>(all.size()) ? all[static_cast<std::size_t>(row)].height : 0;
}

QWidget* HomeViewController::viewForRow(int row) const
{
    // This looks at the cells of the last reloadData, so it can differ from rows() when
    // `schedules` was changed without a reload. A cell destroyed meanwhile gives null.
    return row >= 0 && row < static_cast<int>(m_cells.size()) ? m_cells[static_cast<std::size_t>(row)].data()
                                                              : nullptr;
}

// Replaces the cells with new ones that match rows(), keeping only the statistics cell. Positions
// in m_cells equal row numbers afterwards, which viewForRow and orderTabStops build on.
void HomeViewController::reloadData()
{
    for (const auto& cell : m_cells) {
        if (!cell)
            continue;
        m_tableLayout->removeWidget(cell);
        if (cell != m_statCell) {
            // deleteLater leaves the old cell alive until the event loop runs, so it is hidden
            // first to keep it from showing among the new rows. A direct delete could destroy a
            // widget whose event is still being handled.
            cell->hide();
            cell->deleteLater();
        }
    }
    m_cells.clear();
    // The trailing stretch of the previous build is left over; without this, stretches would pile
    // up with each reload. Deleting a layout item does not delete a widget it holds.
    while (QLayoutItem* item = m_tableLayout->takeAt(0))
        delete item;

    for (const HomeTableRow& row : rows()) {
        QWidget* cell = nullptr;
        // An identifier that matches no branch ends up as the empty cell. A "ScheduleCell" row
        // exists only when rows() found schedules, so its index and the list are both present when
        // they are dereferenced.
        if (row.identifier == "HeaderCell")
            cell = makeHeaderCell();
        else if (row.identifier == "StatCell")
            cell = m_statCell;
        else if (row.identifier == "Header2Cell")
            cell = makeHeader2Cell();
        else if (row.identifier == "ScheduleCell")
            cell = makeScheduleCell((*schedules)[*row.scheduleIndex]);
        else
            cell = makeEmptyScheduleCell();
        cell->setObjectName(
            QString::fromLatin1(row.identifier.data(), static_cast<qsizetype>(row.identifier.size())));
        cell->setFixedHeight(row.height);
        m_tableLayout->addWidget(cell);
        // A widget added to a parent that is already on screen stays hidden until it is shown
        // explicitly.
        cell->show();
        m_cells.emplace_back(cell);
    }
    // The stretch takes up the spare height, so a short table keeps its rows at the top.
    m_tableLayout->addStretch();
    // The new cells' controls would otherwise come last in the tab chain, after the floating
    // buttons.
    orderTabStops();
}

// Tab follows the page from top to bottom: the controls of the rows in their order (rows are made at
// different times, so the order they were made in is not the order they show in), then the tip and the
// round buttons that float over the table.
void HomeViewController::orderTabStops()
{
    QList<QWidget*> stops;
    for (const auto& cell : m_cells) {
        if (!cell)
            continue;
        for (QWidget* widget : cell->findChildren<QWidget*>()) {
            // The mask also matches Qt::StrongFocus, which contains the tab bit, so the schedule
            // boxes are included while plain labels are not.
            if (widget->focusPolicy() & Qt::TabFocus)
                stops.append(widget);
        }
    }
    // The floating controls are added even while hidden; Qt passes over hidden widgets when Tab is
    // pressed.
    stops.append(addPopupBox->findChild<QToolButton*>(QStringLiteral("CloseTipsButton")));
    stops.append(activeSessionButton);
    stops.append(addButton);
    // Links neighbours pair by pair: stops A, B, C give the calls (A, B) and (B, C). The order of
    // the calls matters, since each one continues the chain from the last.
    for (qsizetype index = 1; index < stops.size(); ++index)
        QWidget::setTabOrder(stops[index - 1], stops[index]);
}

QWidget* HomeViewController::makeHeaderCell()
{
    auto* cell = new QWidget(tableView);
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 24, 0, 12);
    layout->addWidget(makeLabel(tr("Your focus"), 24, QFont::Bold, Palette::white(), cell), 0,
                      Qt::AlignBottom);
    layout->addStretch();
    auto* daily = new QPushButton(tr("Daily performance"), cell);
    daily->setObjectName(QStringLiteral("DailyPerformanceButton"));
    daily->setFlat(true);
    daily->setCursor(Qt::PointingHandCursor);
    setTitleColor(daily, Palette::green());
    QFont font = daily->font();
    font.setPixelSize(14);
    font.setWeight(QFont::DemiBold);
    daily->setFont(font);
    // The button is made anew with each rebuild, and its connection disappears with it, so clicks
    // do not add up.
    connect(daily, &QPushButton::clicked, this, &HomeViewController::viewDailyPerformanceButtonClicked);
    layout->addWidget(daily, 0, Qt::AlignBottom);
    return cell;
}

QWidget* HomeViewController::makeStatCell()
{
    auto* cell = new QWidget(tableView);
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    // These are kept as members because fillStatCell and the statistics readings reach the two
    // views directly, without going through the cell.
    focusTimeView = new FocusTimeView(cell);
    streaksView = new StreaksView(cell);
    streaksView->setFixedWidth(320);
    // The chart takes whatever width is left beside the fixed 320 pixels of the streaks and the
    // gap of 16.
    layout->addWidget(focusTimeView, 1);
    layout->addWidget(streaksView);
    return cell;
}

QWidget* HomeViewController::makeHeader2Cell()
{
    auto* cell = new QWidget(tableView);
    auto* layout = new QVBoxLayout(cell);
    layout->setContentsMargins(0, 28, 0, 12);
    layout->setSpacing(2);
    // The stretch pushes both lines to the bottom of the row, close to the schedules they
    // introduce.
    layout->addStretch();
    layout->addWidget(makeLabel(tr("Upcoming sessions"), 18, QFont::DemiBold, Palette::white(), cell));
    layout->addWidget(
        makeLabel(tr("The next seven days"), 13, QFont::Normal, Palette::secondaryText(), cell));
    return cell;
}

QWidget* HomeViewController::makeScheduleCell(const SessionSchedule& schedule)
{
    auto* cell = new QWidget(tableView);
    auto* cellLayout = new QVBoxLayout(cell);
    // The gap between schedule boxes is part of the row: of its 74 pixels, 12 are this margin and
    // 62 remain for the box.
    cellLayout->setContentsMargins(0, 0, 0, 12);

    auto* box = new ScheduleItemBox(cell);
    box->setObjectName(QStringLiteral("scheduleBox"));
    box->setCursor(Qt::PointingHandCursor);
    box->setFocusPolicy(Qt::StrongFocus);
    // Works together with the focus policy above: the box can take the focus, and eventFilter
    // turns its keys into boxClicked and draws the focus border.
    box->installEventFilter(this);
    paintCard(box, Palette::cardBackground(), 8);
    box->setDelegate(this);
    // The box holds its own copy, so a click still finds its schedule after `schedules` has been
    // replaced.
    box->schedule = std::make_shared<SessionSchedule>(schedule);
    cellLayout->addWidget(box);

    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(16, 8, 20, 8);
    layout->setSpacing(14);
    auto* icon = new QLabel(box);
    icon->setFixedSize(36, 36);
    icon->setAlignment(Qt::AlignCenter);
    // A radius of 18 on a 36 pixel square makes a round backdrop for the icon.
    paintCard(icon, Palette::ringTrack(), 18);
    icon->setPixmap(tintedHomeIcon(QStringLiteral("clock"), QSize(20, 20), Palette::green()).pixmap(20, 20));
    layout->addWidget(icon);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* timeRange = makeLabel(QString::fromStdString(schedule.timeRangeText()), 15, QFont::DemiBold,
                                Palette::white(), box);
    timeRange->setObjectName(QStringLiteral("tag2"));
    // The day is worked out when the cell is built, so "Today" and "Tomorrow" are brought up to
    // date by the next reload, not by midnight passing.
    auto* day = makeLabel(scheduleDayLabel(schedule.startTime, clock->now()), 13, QFont::Normal,
                          Palette::secondaryText(), box);
    day->setObjectName(QStringLiteral("tag3"));
    texts->addWidget(timeRange);
    texts->addWidget(day);
    layout->addLayout(texts, 1);

    auto* mode = makeLabel(blocklistTitle(schedule.mode), 13, QFont::DemiBold, Palette::green(), box);
    mode->setObjectName(QStringLiteral("tag4"));
    layout->addWidget(mode);

    // The box takes the focus as one control, so its name joins the three texts. Passing them in a
    // single arg call keeps a "%1" inside a title from being replaced.
    box->setAccessibleName(
        tr("Scheduled session %1, %2, %3").arg(timeRange->text(), day->text(), mode->text()));
    return cell;
}

QWidget* HomeViewController::makeEmptyScheduleCell()
{
    // Even the blank cell is a real widget, since reloadData gives it a name, a height and a place
    // in the layout.
    auto* cell = new QWidget(tableView);
    if (!schedules)
        return cell; // not read yet: no word about an empty week before the store has answered
    auto* cellLayout = new QVBoxLayout(cell);
    cellLayout->setContentsMargins(0, 0, 0, 12);
    auto* box = new QWidget(cell);
    paintCard(box, Palette::cardBackground(), 8);
    cellLayout->addWidget(box);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(24, 16, 24, 16);
    layout->setSpacing(20);
    auto* image = new QLabel(box);
    image->setPixmap(homeImage(QStringLiteral("calendar-empty"), QSize(56, 56)));
    layout->addWidget(image);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addStretch();
    texts->addWidget(makeLabel(tr("No sessions scheduled"), 16, QFont::DemiBold, Palette::white(), box));
    auto* hint = makeLabel(tr("Press + to start a session now or to plan one ahead."), 13, QFont::Normal,
                           Palette::secondaryText(), box);
    hint->setWordWrap(true);
    texts->addWidget(hint);
    texts->addStretch();
    layout->addLayout(texts, 1);
    return cell;
}

void HomeViewController::fillStatCell()
{
    if (focusTimeView) {
        // The chart gets the page's clock before its week is loaded, so both agree on what "now"
        // is.
        focusTimeView->clock = clock;
        // Connected before weekChanged, so that its report cannot be missed. The unique connection
        // keeps a repeated call from counting one report twice.
        connect(focusTimeView, &FocusTimeView::weekShown, this, &HomeViewController::statisticsPartShown,
                Qt::UniqueConnection);
        focusTimeView->weekChanged();
    }
    if (streaksView) {
        // Puts the streaks held so far into the view; loadStreaks calls showStreaks again when its
        // answer arrives.
        showStreaks();
        connect(streaksView->shareButton, &QPushButton::clicked, this,
                &HomeViewController::shareButtonClicked, Qt::UniqueConnection);
    }
}

void HomeViewController::statisticsPartShown()
{
    // After a load the count goes 2, 1, 0, and the signal is sent on reaching 0, whichever part
    // finishes first. A weekShown that comes later finds 0 and is ignored, so the count never
    // drops below zero.
    if (m_statisticsPending > 0 && --m_statisticsPending == 0)
        emit statisticsShown();
}

void HomeViewController::loadSchedules()
{
    // The user and the time are taken here and captured by value, so the reading function touches
    // no member of the page from another thread.
    const std::string userId = User::current()->userId();
    const auto now = clock->now();
    // Each reading takes the next number. If readings 4 and 5 are both under way, the counter
    // stands at 5 and the answer to 4 is dropped, in whatever order they finish.
    const std::uint64_t generation = ++m_schedulesGeneration;
    app::runThen(
        this, [userId, now] { return SessionScheduleManager(userId, true).upcomingSchedules(now); },
        [this, generation](std::vector<SessionSchedule> upcoming) {
            if (generation != m_schedulesGeneration)
                return; // a later reading is on its way, and may have been shown already
            // From here on `schedules` has a value, even when the list is empty, and the blank row
            // becomes the message about no sessions.
            schedules = std::move(upcoming);
            reloadData();
            emit schedulesShown();
        });
}

// Follows the pattern of loadSchedules with a counter of its own, so reading streaks does not
// cancel a reading of schedules.
void HomeViewController::loadStreaks()
{
    const std::string userId = User::current()->userId();
    const auto now = clock->now();
    const std::uint64_t generation = ++m_streaksGeneration;
    app::runThen(
        this, [userId, now] { return SessionHistory(userId, true).currentAndLongestStreak(now); },
        [this, generation](std::pair<std::optional<StatStreak>, std::optional<StatStreak>> streaks) {
            // A dropped answer also skips statisticsPartShown; only the latest streaks count
            // towards statisticsShown.
            if (generation != m_streaksGeneration)
                return; // a later reading is on its way, and may have been shown already
            // The pair holds the current streak first and the longest second; either can be empty.
            currentStreak = std::move(streaks.first);
            longestStreak = std::move(streaks.second);
            showStreaks();
            statisticsPartShown();
        });
}

void HomeViewController::showStreaks()
{
    if (!streaksView)
        return;
    streaksView->currentStreak = currentStreak;
    streaksView->longestStreak = longestStreak;
    // The streaks are plain fields of the view, so it has to be told to repaint after they change.
    streaksView->update();
}

void HomeViewController::reloadStatistics()
{
    // Starts the count afresh before the readings begin. Without a chart only the streaks will
    // report, so 1 is enough; waiting for 2 would hold back statisticsShown for good.
    m_statisticsPending = focusTimeView ? 2 : 1;
    loadStreaks();
    if (focusTimeView)
        focusTimeView->weekChanged();
}

void HomeViewController::replaceSchedules(std::vector<SessionSchedule> replacement)
{
    // The list is taken as given without reading the store, so schedulesShown is not emitted.
    schedules = std::move(replacement);
    reloadData();
}

void HomeViewController::setActiveSessionVisible(bool running)
{
    activeSessionButton->setVisible(running);
    // The tip gives way to a running session without being marked as closed for good. isHidden
    // tells whether the tip itself was hidden, even while the whole page is off screen, where
    // isVisible would be false anyway.
    if (running && !addPopupBox->isHidden())
        addPopupBox->hide();
    // One round button is centred differently from two, so a change of visibility moves the add
    // button and the tip as well.
    placeFloatingControls();
}

void HomeViewController::refreshActiveSession()
{
    HelperRequests::ask(
        this, [](BrisktideHelperProtocol& helper, auto reply) { helper.queryActiveSessionWithReply(reply); },
        [this](const std::optional<std::string>& reply) {
            if (!reply)
                return; // no answer: the button keeps its state
            const bool running = sessionRuns(*reply);
            setActiveSessionVisible(running);
            // Sent after the button has changed, so a listener already sees the new state.
            emit activeSessionAnswered(running);
        });
}

void HomeViewController::activeSessionButtonClicked()
{
    showActiveSession();
}

void HomeViewController::showActiveSession()
{
    // The helper is asked again on the click, because the session may have ended since the button
    // was shown.
    HelperRequests::ask(
        this, [](BrisktideHelperProtocol& helper, auto reply) { helper.queryActiveSessionWithReply(reply); },
        [this](const std::optional<std::string>& reply) {
            if (!reply)
                return; // the helper is out of reach: the button keeps its state
            if (const auto session = HelperRequests::runningSession(*reply)) {
                if (auto* container = navigationController()) {
                    // Earlier pages are popped before the push; the other way round, the new page
                    // would be popped too.
                    container->popAll();
                    container->pushController(QStringLiteral("FocusTime"), NavigationData(session));
                }
                return;
            }
            // The helper answered, but no session runs: the button was out of date, so the page
            // returns to its idle look, with the tip unless the user has closed it for good.
            activeSessionButton->hide();
            if (!hidePopupBoxForGood())
                addPopupBox->show();
            placeFloatingControls();
        });
}

// Another session may run by the time this one's end is reported, so the button follows the
// helper's answer. The completion page opens after that answer in either case.
void HomeViewController::sessionEnded(std::int64_t duration)
{
    HelperRequests::ask(
        this, [](BrisktideHelperProtocol& helper, auto reply) { helper.queryActiveSessionWithReply(reply); },
        [this, duration](const std::optional<std::string>& reply) {
            if (!reply)
                return; // the helper is out of reach: nothing is shown
            setActiveSessionVisible(sessionRuns(*reply));
            // The duration travels as qint64, which can be a different type from std::int64_t
            // although the width is the same.
            if (auto* container = navigationController())
                container->pushController(QStringLiteral("FocusComplete"), NavigationData(qint64{duration}));
        });
}

void HomeViewController::addButtonClicked()
{
    if (auto* container = navigationController())
        container->pushController(QStringLiteral("AddSession"));
}

void HomeViewController::viewDailyPerformanceButtonClicked()
{
    auto* container = navigationController();
    // Returning before the sidebar is touched leaves its selection alone when no page can be
    // opened. shareButtonClicked and boxClicked keep the same order.
    if (!container)
        return;
    deselectSidebar();
    container->pushController(QStringLiteral("DailyPerformance"));
}

void HomeViewController::shareButtonClicked()
{
    auto* container = navigationController();
    if (!container)
        return;
    deselectSidebar();
    container->pushController(QStringLiteral("Share"));
}

void HomeViewController::closeAddTipsButtonClicked()
{
    addPopupBox->hide();
    // The choice is stored, so the tip stays away the next time the page loads.
    UserDefaults::setValue(UserDefaults::kHomeHidePopupBox, true);
}

void HomeViewController::boxClicked(NSClickableBox* box)
{
    auto* scheduleBox = qobject_cast<ScheduleItemBox*>(box);
    auto* container = navigationController();
    // Clickable boxes of other kinds are ignored, as they carry no schedule.
    if (!scheduleBox || !container)
        return;
    deselectSidebar();
    // Only the uuid is passed on, not the box's copy of the schedule. A box without one opens the
    // page with no data.
    if (scheduleBox->schedule)
        container->pushController(QStringLiteral("ScheduleSession"),
                                  NavigationData(QString::fromStdString(scheduleBox->schedule->uuid)));
    else
        container->pushController(QStringLiteral("ScheduleSession"));
}

void HomeViewController::deselectSidebar()
{
    // A page with no main window around it has no sidebar, and nothing happens.
    if (auto* host = mainWindowHost(this))
        host->deselectSidebar();
}

// The schedule boxes answer the keyboard as they answer the mouse, and show when they have the focus.
bool HomeViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (auto* box = qobject_cast<ScheduleItemBox*>(watched)) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Key_Return is the main key and Key_Enter the one on the number pad, so both are
            // checked.
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
                boxClicked(box);
                // The key press is used up here. Focus events are passed on to the base class
                // after the border is set, so normal focus handling still takes place.
                return true;
            }
        } else if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            // The border is 2 wide while the box has the focus and 0, that is none, once it
            // leaves.
            ViewLayer::of(box)->setBorder(Palette::green(), event->type() == QEvent::FocusIn ? 2 : 0);
        }
    }
    return NSNavigationController::eventFilter(watched, event);
}

void HomeViewController::resizeEvent(QResizeEvent* event)
{
    NSNavigationController::resizeEvent(event);
    // No layout manages the floating controls, so they must be moved by hand at each new size.
    placeFloatingControls();
}

// The round buttons float at the bottom, centred together, the tips bubble above the add button.
void HomeViewController::placeFloatingControls()
{
    // isVisibleTo tells whether the button would show along with the page. isVisible would be
    // false while the page is off screen, as it can be when viewDidLoad calls this.
    const bool active = activeSessionButton->isVisibleTo(this);
    // On a page 800 wide with a session running, the pair is 60 + 76 = 136 wide, so the buttons
    // start at 332 and 408. Without a session the add button stands alone at 370.
    const int pairWidth = kRoundButtonSize + (active ? kRoundButtonSize + kFloatingGap : 0);
    const int left = (width() - pairWidth) / 2;
    const int top = height() - kFloatingMargin - kRoundButtonSize;
    activeSessionButton->move(left, top);
    addButton->move(left + (active ? kRoundButtonSize + kFloatingGap : 0), top);
    const int addCentre = addButton->x() + kRoundButtonSize / 2;
    // The bubble is centred on the add button and ends 8 pixels above it. For a button at 408 the
    // centre is 438, so the 300 wide bubble starts at 288.
    addPopupBox->move(addCentre - addPopupBox->width() / 2, top - 8 - addPopupBox->height());
    // The controls overlap the scroll area, their sibling, and must stay above it to be seen and
    // clicked. The tip is raised last and lies on top.
    activeSessionButton->raise();
    addButton->raise();
    addPopupBox->raise();
}

} // namespace calmora
