/*
 * Builds the daily performance page and fills it in two passes. The constructor lays out header,
 * summary and an empty table; viewDidLoad shows that state, starts reading the history and, when
 * the data arrives, stores it and calls showRows again. showRows puts the spoken text into the
 * model, and makeVisibleRows lays a painted row view over each cell in sight. Both draw on items,
 * so items must be set before showRows runs, and a row's index in the model is its index in items.
 */
#include "screens/performance/DailyPerformanceViewController.h"

#include "app/controls/CircleView.h"
#include "app/controls/GreenButton.h"
#include "app/controls/PerformanceCell.h"
#include "app/navigation/NSNavigationContainerController.h"
#include "app/style/FocusMark.h"
#include "app/style/Palette.h"
#include "app/style/TextStyle.h"
#include "app/style/Translations.h"
#include "app/threads/RunThen.h"
#include "records/DateTextHelpers.h"
#include "records/User.h"
#include "screens/common/PageLook.h"
#include "screens/performance/PerformanceViews.h"
#include "screens/performance/PlainNumbers.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QTextDocumentFragment>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace calmora {

namespace {

// Wraps one piece of a sentence in a styled span. The text is escaped so that characters such as <
// stay text, and pre-wrap keeps the spaces at the ends of pieces, which separate them once joined.
QString coloured(const QString& text, const QColor& color, int weight)
{
    return QStringLiteral("<span style=\"color:%1; font-weight:%2; white-space:pre-wrap\">%3</span>")
        .arg(color.name(), QString::number(weight), text.toHtmlEscaped());
}

} // namespace

StreakText streakText(const GroupedStatDaily& day)
{
    if (day.consecutiveDays == 0)
        return {};
    // Plural translation takes an int, so a larger count is capped instead of wrapping round.
    const int days =
        static_cast<int>(std::min<std::int64_t>(day.consecutiveDays, std::numeric_limits<int>::max()));
    const QString text = DailyPerformanceViewController::tr("%n day(s) in row", "performance page", days);
    // The run's number is the one number of the label, wherever the language puts it.
    const QString number = QString::number(days);
    // For "5 days in row" the number is found at 0 with length 1. A translation that spells the
    // number out, or leaves it out, yields the text with no highlighted part.
    const qsizetype at = text.indexOf(number);
    if (at < 0)
        return {text, 0, 0};
    return {text, at, number.size()};
}

DailyPerformanceViewController::DailyPerformanceViewController(QWidget* parent)
    : NSNavigationController(parent)
{
    setWindowTitle(QStringLiteral("DailyPerformance"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 12, 24, 0);
    layout->setSpacing(0);
    // A year of days reads best in one column of moderate width, centred in a wide window. The header
    // and the summary with its button stand above the days as the page's own widgets, so that the
    // keyboard and assistive technology reach them as they reach any other control.
    auto* column = new QWidget(this);
    column->setMaximumWidth(780);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    columnLayout->addWidget(makeHeader(column));
    columnLayout->addWidget(makeSubtitle(column));
    tableView = new QTableView(column);
    tableView->setAccessibleName(tr("Daily performance"));
    m_model = new QStandardItemModel(this);
    tableView->setModel(m_model);
    makePlainList(tableView);
    tableView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // With this off, Tab moves on to the next control instead of stepping through the cells.
    tableView->setTabKeyNavigation(false);
    columnLayout->addWidget(tableView, 1);
    auto* centring = new QHBoxLayout;
    centring->addStretch(1);
    // The large stretch gives the column nearly all the width until it reaches its maximum of 780;
    // what is left is then shared equally by the two side stretches.
    centring->addWidget(column, 1000);
    centring->addStretch(1);
    layout->addLayout(centring);
    // Scrolling changes the value, while resizing or refilling the table changes the range. Either
    // can bring rows into sight that have no view yet, so both signals are needed.
    connect(tableView->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &DailyPerformanceViewController::makeVisibleRows);
    connect(tableView->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            &DailyPerformanceViewController::makeVisibleRows);
}

QWidget* DailyPerformanceViewController::makeHeader(QWidget* parent)
{
    auto* cell = new QWidget(parent);
    cell->setObjectName(QStringLiteral("HeaderCell"));
    cell->setFixedHeight(kHeaderRowHeight);
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* back = new FocusMarked<QToolButton>(cell);
    back->setObjectName(QStringLiteral("backButton"));
    back->setAccessibleName(tr("Back"));
    back->setToolTip(tr("Back"));
    back->setIcon(performanceImage(QStringLiteral("back")));
    back->setIconSize(QSize(20, 20));
    back->setAutoRaise(true);
    back->setCursor(Qt::PointingHandCursor);
    connect(back, &QToolButton::clicked, this, &DailyPerformanceViewController::backButtonClicked);
    layout->addWidget(back);
    layout->addWidget(pageLabel(tr("Daily Performance"), 22, QFont::Bold, Palette::white(), cell));
    layout->addStretch(1);
    return cell;
}

QWidget* DailyPerformanceViewController::makeSubtitle(QWidget* parent)
{
    auto* cell = new QWidget(parent);
    cell->setObjectName(QStringLiteral("SubtitleCell"));
    cell->setFixedHeight(kSubtitleRowHeight);
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 0, 8, 0);
    layout->setSpacing(16);
    // Nothing is said until the history has been read.
    headerLabel = pageLabel(QString(), 14, QFont::Normal, Palette::mutedText(), cell, true);
    headerLabel->setObjectName(QStringLiteral("headerText"));
    // headerText returns HTML spans, so the format is fixed here and not guessed from the text.
    headerLabel->setTextFormat(Qt::RichText);
    layout->addWidget(headerLabel, 1);
    auto* share = new GreenButton(tr("Share"), cell);
    share->setObjectName(QStringLiteral("shareButton"));
    share->setAccessibleName(tr("Share your streak"));
    setTitleColor(share, Palette::white());
    // Stays off until showRows learns that a current streak exists.
    share->setEnabled(false);
    connect(share, &QAbstractButton::clicked, this, &DailyPerformanceViewController::shareButtonClicked);
    layout->addWidget(share, 0, Qt::AlignVCenter);
    shareButton = share;
    return cell;
}

void DailyPerformanceViewController::viewDidLoad()
{
    showRows(); // header and subtitle until the history arrives
    const auto user = User::current();
    std::optional<std::string> userId;
    // With nobody signed in the id stays unset, and loadDailyPerformance answers with empty data,
    // so the page still reaches its loaded state.
    if (user)
        userId = user->userId();
    const platform::TimePoint now = platform::systemClock().now();
    // The reading lambda captures copies of the id and the time and nothing of the page, since it
    // runs off the interface thread. Members are touched in the second lambda alone.
    app::runThen(
        this, [userId, now] { return loadDailyPerformance(userId, now); },
        [this](DailyPerformanceData data) {
            items = std::move(data.items);
            totalSeconds = data.totalSeconds;
            hasCurrentStreak = data.hasCurrentStreak;
            // Has to be set before showRows: it separates "no focus yet" from "not read yet", as
            // totalSeconds is 0 in both cases.
            m_loaded = true;
            showRows();
            emit rowsShown();
        });
}

void DailyPerformanceViewController::showRows()
{
    if (headerLabel) {
        headerLabel->setText(m_loaded ? headerText(totalSeconds) : QString());
        // The tags are stripped so that assistive technology reads the sentence and not its
        // markup.
        headerLabel->setAccessibleName(QTextDocumentFragment::fromHtml(headerLabel->text()).toPlainText());
    }
    if (shareButton)
        shareButton->setEnabled(hasCurrentStreak);
    // Clearing resets the model, which also makes the table drop the row views set on its old
    // indexes. Column and row counts are therefore set anew, and makeVisibleRows builds fresh
    // views from the new items.
    m_model->clear();
    m_model->setColumnCount(1);
    m_model->setRowCount(static_cast<int>(items.size()));
    tableView->verticalHeader()->setDefaultSectionSize(DailyItemCell::kRowHeight);
    // The rows' views are drawn over the cells; assistive technology reads the cells.
    for (std::size_t day = 0; day < items.size(); ++day)
        m_model->setData(m_model->index(static_cast<int>(day), 0), spokenDay(items[day]),
                         Qt::AccessibleTextRole);
    makeVisibleRows();
}

// Builds the row's text in two steps: date and focus time first, then the run's label appended if
// the day's type carries one. A day without focus is put into words here, because hoursText gives
// an empty string for it.
QString DailyPerformanceViewController::spokenDay(const GroupedStatDaily& day)
{
    const QDate date =
        QDateTime::fromMSecsSinceEpoch(
            std::chrono::duration_cast<std::chrono::milliseconds>(day.date.time_since_epoch()).count())
            .date();
    const QString hours = hoursText(day.hours);
    QString spoken = tr("%1: %2", "a day's row read aloud: date, focus time")
                         .arg(interfaceLanguageLocale().toString(date, QLocale::LongFormat),
                              hours.isEmpty() ? tr("no focus time") : hours);
    if (carriesRunLabel(day.type)) {
        if (const StreakText run = streakText(day); !run.text.isEmpty())
            spoken = tr("%1, %2", "a day's row read aloud, then its run of days").arg(spoken, run.text);
    }
    return spoken;
}

// Row views are made as rows come into sight, so a year of days costs only the rows on screen.
void DailyPerformanceViewController::makeVisibleRows()
{
    if (!tableView || m_model->rowCount() == 0)
        return;
    const int height = std::max(tableView->viewport()->height(), 1);
    // rowAt gives -1 where no row lies. With three rows in a tall window the bottom edge hits
    // nothing, so last becomes 2, the final row.
    int first = tableView->rowAt(0);
    int last = tableView->rowAt(height - 1);
    if (first < 0)
        first = 0;
    if (last < 0)
        last = m_model->rowCount() - 1;
    // Views are made as the scroller moves, before the rows are drawn.
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = m_model->index(row, 0);
        // A view once made is kept, so scrolling back over a row costs nothing and its contents
        // are not filled again.
        if (tableView->indexWidget(index))
            continue;
        if (QWidget* view = makeRowView(row))
            tableView->setIndexWidget(index, view);
    }
}

QWidget* DailyPerformanceViewController::makeRowView(int row)
{
    auto* cell = new DailyItemCell;
    configureItemCell(cell, row);
    return cell;
}

// Finds the cell's parts by type and object name among its direct children, so those names must
// match the ones the cell gives them. A part that is not found is skipped, and an index outside
// items changes nothing.
void DailyPerformanceViewController::configureItemCell(QWidget* view, int index) const
{
    auto* cell = qobject_cast<PerformanceCell*>(view);
    if (!cell || index < 0 || index >= static_cast<int>(items.size()))
        return;
    const GroupedStatDaily& item = items[static_cast<std::size_t>(index)];
    if (auto* date = cell->findChild<CellText*>(QStringLiteral("dateText"), Qt::FindDirectChildrenOnly))
        date->setText(dailyDateText(item.date, index));
    if (auto* dot = cell->findChild<PerformanceDot*>(QString(), Qt::FindDirectChildrenOnly)) {
        dot->color = item.hours > 0 ? Palette::yellow() : Palette::selectionBackground();
        dot->update();
    }
    if (LayoutConstraint* barWidth = cell->barWidthConstraint())
        barWidth->setConstant(item.hours * 30);
    if (auto* hours = cell->findChild<CellText*>(QStringLiteral("hoursText"), Qt::FindDirectChildrenOnly))
        hours->setText(hoursText(item.hours));
    auto* endLine = cell->findChild<PerformanceEndLine*>(QString(), Qt::FindDirectChildrenOnly);
    auto* days = cell->findChild<CellText*>(QStringLiteral("daysText"), Qt::FindDirectChildrenOnly);
    if (endLine && days) {
        // The middle row of an odd run shows its label in place of the line; the other types are
        // handed on to the line as they are.
        endLine->lineType = item.type == LineType::text ? LineType::none : item.type;
        endLine->update();
        // A row without a label gets an empty StreakText, which also clears text and highlight set
        // earlier.
        const StreakText label = carriesRunLabel(item.type) ? streakText(item) : StreakText{};
        days->setText(label.text);
        days->setHighlight(label.numberStart, label.numberLength, Palette::yellow());
        if (LayoutConstraint* offset = cell->daysTextCenterYConstraint())
            offset->setConstant(runLabelOffset(item.type));
    }
}

// Joins three separately coloured pieces, with the duration in white and heavier. Zero seconds
// gets a plain invitation instead, escaped because the label shows rich text.
QString DailyPerformanceViewController::headerText(std::int64_t totalSeconds)
{
    if (totalSeconds == 0)
        return tr("You haven't focused yet, start today!").toHtmlEscaped();
    return coloured(tr("You've focused "), Palette::mutedText(), 400) +
           coloured(QString::fromStdString(durationText(totalSeconds)), Palette::white(), 500) +
           coloured(tr(" with Calmora. Great Job!"), Palette::mutedText(), 400);
}

QString DailyPerformanceViewController::dailyDateText(platform::TimePoint date, int index)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count());
    // The list runs from newest to oldest, so a month's last day is where that month begins on the
    // page: May 31 reads "May 31", and the row below it "30".
    const bool withMonth = index == 0 || isLastDayOfMonth(date);
    return interfaceLanguageLocale().toString(local.date(),
                                              withMonth ? QStringLiteral("MMM d") : QStringLiteral("d"));
}

QString DailyPerformanceViewController::hoursText(double hours)
{
    // An exact comparison is enough, since a day of 0 seconds divided by 3600 is exactly 0.
    if (hours == 0)
        return {};
    return (hours <= 1 ? tr("%1 hr") : tr("%1 hrs")).arg(oneDecimal(hours));
}

void DailyPerformanceViewController::shareButtonClicked()
{
    // The container is kept in a local because popAll may take this page off the stack before the
    // push. Outside a container the click does nothing.
    if (NSNavigationContainerController* container = navigationController()) {
        container->popAll();
        container->pushController(QStringLiteral("Share"));
    }
}

void DailyPerformanceViewController::backButtonClicked()
{
    if (NSNavigationContainerController* container = navigationController())
        container->pop();
}

} // namespace calmora
