/*
 * Shows one week's focus time as bars, or a picture and a line of text when the total is zero.
 * Construction only lays out the widgets; the data comes when weekChanged runs, from the
 * selector's signal or a direct call. That call reads the week in the background, stores it in the
 * shared stats and goes on through showStats to drawChart. The chart, its bar set and two of its
 * axes are built once and refilled, while the hours axis is replaced at every drawing.
 */
#include "screens/home/FocusTimeView.h"

#include "app/controls/StyleSegmentedControl.h"
#include "app/style/Palette.h"
#include "app/style/ViewLayer.h"
#include "app/threads/RunThen.h"
#include "records/SessionHistory.h"
#include "records/User.h"
#include "screens/home/HomeImages.h"
#include "screens/home/HomeWidgets.h"
#include "screens/home/WeekChart.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QValueAxis>

namespace calmora {

namespace {

// Share of a day's slot that its bar fills: 0.4 leaves 0.6 of the slot as the gap to the next bar.
constexpr double kBarWidth = 0.4;
// Hours between two labelled grid lines: a top of 6 gives 0, 2, 4 and 6.
constexpr double kHoursLabelStep = 2;

QFont axisFont(const QFont& base)
{
    QFont font = base;
    font.setPixelSize(11);
    font.setWeight(QFont::Medium);
    return font;
}

} // namespace

FocusTimeView::FocusTimeView(QWidget* parent) : QWidget(parent)
{
    setupContent();
}

void FocusTimeView::setupContent()
{
    contentView = new QWidget(this);
    contentView->setObjectName(QStringLiteral("focusTimeContent"));
    paintCard(contentView, Palette::cardBackground(), 8);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(contentView);

    auto* layout = new QVBoxLayout(contentView);
    layout->setContentsMargins(16, 14, 12, 8);
    layout->setSpacing(4);

    auto* header = new QHBoxLayout;
    titleView = makeLabel(tr("Focus time"), 16, QFont::DemiBold, Palette::white(), contentView);
    header->addWidget(titleView);
    header->addStretch();

    weekSelectView = new StyleSegmentedControl(contentView);
    weekSelectView->setObjectName(QStringLiteral("WeekSelector"));
    weekSelectView->setAccessibleName(tr("Week"));
    weekSelectView->setSegmentCount(2);
    weekSelectView->setLabel(kLastWeekSegment, tr("Last week"));
    weekSelectView->setLabel(kThisWeekSegment, tr("This week"));
    QFont segmentFont = font();
    segmentFont.setPixelSize(10);
    segmentFont.setWeight(QFont::Medium);
    const QFontMetrics metrics(segmentFont);
    // Each segment is as wide as its own translated text plus 20 pixels, so a 45-pixel label gets
    // 65. The labels must be set before this loop measures them.
    for (int segment = 0; segment < 2; ++segment)
        weekSelectView->setWidth(segment, metrics.horizontalAdvance(weekSelectView->label(segment)) + 20);
    // Chosen before the signal is connected below, so building the view starts no read.
    weekSelectView->setSelectedSegment(kThisWeekSegment);
    weekSelectView->setFixedHeight(28);
    ViewLayer* selectorLayer = ViewLayer::of(weekSelectView);
    selectorLayer->setBackgroundColor(Palette::controlBackground());
    selectorLayer->setCornerRadius(4);
    connect(weekSelectView, &StyleSegmentedControl::selectedSegmentChanged, this, [this] { weekChanged(); });
    header->addWidget(weekSelectView);
    layout->addLayout(header);

    auto* body = new QWidget(contentView);
    auto* stack = new QGridLayout(body);
    stack->setContentsMargins(0, 0, 0, 0);
    // setupChart creates chartView without a parent, so it has to run before the lines that place
    // the view in the body.
    setupChart();
    chartView->setParent(body);
    stack->addWidget(chartView, 0, 0);

    auto* empty = new QWidget(body);
    auto* emptyLayout = new QVBoxLayout(empty);
    emptyLayout->setSpacing(10);
    emptyLayout->addStretch();
    emptyImageView = new QLabel(empty);
    emptyImageView->setPixmap(homeImage(QStringLiteral("chart-empty"), QSize(96, 80)));
    emptyImageView->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(emptyImageView);
    emptyLabelView =
        makeLabel(tr("No focus time in this week"), 14, QFont::Medium, Palette::secondaryText(), empty);
    emptyLabelView->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(emptyLabelView);
    emptyLayout->addStretch();
    // Same grid cell as the chart: whichever of the two is visible gets the whole body, and
    // switching between them doesn't move the layout.
    stack->addWidget(empty, 0, 0);
    layout->addWidget(body, 1);

    // Nothing shows until the first week arrives.
    chartView->hide();
    emptyImageView->hide();
    emptyLabelView->hide();
}

void FocusTimeView::setupChart()
{
    auto* chart = new QChart;
    chart->legend()->hide();
    chart->setBackgroundVisible(false);
    chart->setPlotAreaBackgroundVisible(false);
    chart->setBackgroundRoundness(0);
    chart->setMargins(QMargins(0, 6, 0, 0));
    chart->setAnimationOptions(QChart::NoAnimation);

    auto* series = m_series = new QBarSeries(chart);
    series->setBarWidth(kBarWidth);
    series->setLabelsVisible(false);
    // The one bar set for the view's whole life; drawChart swaps its values and barValues reads
    // them back.
    m_bars = new QBarSet(QString(), series);
    m_bars->setColor(Palette::green());
    m_bars->setBorderColor(Palette::green());
    series->append(m_bars);
    chart->addSeries(series);

    const QFont labels = axisFont(font());
    m_dayAxis = new QBarCategoryAxis(chart);
    m_dayAxis->setLinePen(QPen(Palette::white(), 1.5));
    m_dayAxis->setLabelsColor(Palette::secondaryText());
    m_dayAxis->setLabelsFont(labels);
    m_dayAxis->setGridLineVisible(false);
    // An axis has to belong to the chart before a series can attach to it, hence addAxis first for
    // every axis here.
    chart->addAxis(m_dayAxis, Qt::AlignBottom);
    series->attachAxis(m_dayAxis);

    // Draws only the left edge line. Its range still matters: it scales the bars and is what
    // chartTopValue reports.
    m_leftAxis = new QValueAxis(chart);
    m_leftAxis->setLinePen(QPen(Palette::controlBackground(), 1));
    m_leftAxis->setLabelsVisible(false);
    m_leftAxis->setGridLineVisible(false);
    m_leftAxis->setMinorGridLineVisible(false);
    chart->addAxis(m_leftAxis, Qt::AlignLeft);
    series->attachAxis(m_leftAxis);

    chartView = new QChartView(chart);
    chartView->setObjectName(QStringLiteral("WeeklyFocusChart"));
    chartView->setAccessibleName(tr("Focus time per day"));
    chartView->setRenderHint(QPainter::Antialiasing);
    chartView->setFrameShape(QFrame::NoFrame);
    // The card behind shows through.
    chartView->setBackgroundBrush(Qt::NoBrush);
    chartView->viewport()->setAutoFillBackground(false);
}

void FocusTimeView::weekChanged()
{
    // The date and the user id are taken here and captured by value, so the background read
    // touches no widget and no member of the view.
    const auto reference = weekReferenceDate(weekSelectView->selectedSegment(), clock->now());
    const std::string userId = User::current()->userId();
    // Numbers each read so that late results can be told apart. Two quick choices get 1 and 2;
    // when read 1 finishes, the counter stands at 2 and its result is dropped, whichever finishes
    // first.
    const std::uint64_t generation = ++m_readGeneration;
    app::runThen(
        this, [userId, reference] { return SessionHistory(userId, true).weeklyStats(reference); },
        [this, generation](std::vector<StatDaily> week) {
            if (generation != m_readGeneration)
                return; // a newer choice is on its way
            // Stored before showStats, which works out the hours, the total and the labels from
            // it.
            stats = std::move(week);
            showStats();
            emit weekShown();
        });
}

void FocusTimeView::showStats()
{
    const auto hours = chartHours(stats);
    if (totalFocusSeconds(stats) != 0) {
        chartView->show();
        emptyImageView->hide();
        emptyLabelView->hide();
        drawChart(hours);
    } else {
        // drawChart is skipped here, so the hidden chart keeps the bars and labels of the week
        // drawn before.
        chartView->hide();
        emptyImageView->show();
        emptyLabelView->show();
    }
}

// The bars come from the argument but the day labels and the spoken text come from stats, so both
// must describe the same week.
void FocusTimeView::drawChart(const std::vector<double>& hours)
{
    m_bars->remove(0, m_bars->count());
    QList<qreal> values;
    for (const double value : hours)
        values.append(value);
    m_bars->append(values);

    const DayOfWeekAxisValueFormatter days(stats);
    // Three days labelled alike become the plain text, the text with one zero-width space and the
    // text with two. dayLabels returns them with those characters.
    QStringList categories;
    for (std::size_t position = 0; position < hours.size(); ++position) {
        QString label = days.stringForValue(static_cast<double>(position));
        // The axis keeps one category per distinct text; a repeated label gets an invisible twin.
        while (categories.contains(label))
            label += QChar(0x200B);
        categories.append(label);
    }
    m_dayAxis->setCategories(categories);

    // The bars are drawn; a screen reader reads the values.
    chartView->setAccessibleDescription(spokenWeek(stats));

    // One top for both vertical axes: the bars are attached to each, and the hour labels match the
    // bar heights only while the ranges agree.
    const double top = chartTop(hours);
    m_leftAxis->setRange(0, top);
    replaceHoursAxis(top);
}

// The hours axis is made anew for each week: the chart sizes an axis's label column when the axis
// joins it, so relabelling one in place would leave new labels squeezed into the old column.
void FocusTimeView::replaceHoursAxis(double top)
{
    QChart* chart = chartView->chart();
    if (m_hoursAxis) {
        // removeAxis hands ownership back to the caller, so the old axis must be deleted here or
        // it would stay behind at each redraw.
        chart->removeAxis(m_hoursAxis);
        delete m_hoursAxis;
    }
    m_hoursAxis = new QCategoryAxis(chart);
    m_hoursAxis->setLineVisible(false);
    m_hoursAxis->setLabelsColor(Palette::secondaryText());
    m_hoursAxis->setLabelsFont(axisFont(font()));
    // Puts each label at its grid line; by default a category's label sits in the middle of its
    // range.
    m_hoursAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    QPen grid(Palette::controlBackground(), 1);
    grid.setDashPattern({5, 5});
    m_hoursAxis->setGridLinePen(grid);
    m_hoursAxis->setGridLineVisible(true);
    const HoursAxisValueFormatter labels;
    m_hoursAxis->setStartValue(0);
    // Labels stop at the last even hour within the range: a top of 5 gives 0, 2 and 4, and the
    // axis still reaches 5.
    for (double value = 0; value <= top; value += kHoursLabelStep)
        m_hoursAxis->append(labels.stringForValue(value), value);
    m_hoursAxis->setRange(0, top);
    // Joins the chart only now that all its labels are in place, so the label column is sized for
    // them.
    chart->addAxis(m_hoursAxis, Qt::AlignRight);
    m_series->attachAxis(m_hoursAxis);
}

double FocusTimeView::chartTopValue() const
{
    return m_leftAxis->max();
}

QStringList FocusTimeView::dayLabels() const
{
    return m_dayAxis->categories();
}

QStringList FocusTimeView::hourLabels() const
{
    // No hours axis exists until the first week with focus time is drawn; until then the list is
    // empty.
    return m_hoursAxis ? m_hoursAxis->categoriesLabels() : QStringList();
}

std::vector<double> FocusTimeView::barValues() const
{
    std::vector<double> values;
    for (int index = 0; index < m_bars->count(); ++index)
        values.push_back(m_bars->at(index));
    return values;
}

} // namespace calmora
