#pragma once

#include "app/controls/PerformanceCell.h"
#include "screens/performance/DailyStats.h"

#include <QIcon>
#include <QWidget>

class QLabel;

namespace calmora {

class PerformanceDot;

// The performance pages' own images by name ("back", "close").
QIcon performanceImage(const QString& name);

// The piece of a run's bracket that one row draws: edges across the top or bottom of the row and a
// vertical line through its middle, in grey, one pixel wide.
class PerformanceEndLine : public QWidget {
    Q_OBJECT
public:
    explicit PerformanceEndLine(QWidget* parent = nullptr);

    LineType lineType = LineType::none;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A day's bar: square on the left, its right corners rounded over 6 pixels, a dashed green outline
// around a pale green fill.
class PerformanceBar : public QWidget {
    Q_OBJECT
public:
    explicit PerformanceBar(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The row of one day: its date, a dot, the bar with the hours after it, and on the right the bracket
// column with the run's label over it. The bar's width and the label's vertical offset follow the
// cell's two constraints. The parts are found by object name: "dateText", "hoursText", "daysText".
class DailyItemCell : public PerformanceCell {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 26;
    static constexpr int kBracketWidth = 132;    // the label's column
    static constexpr int kBracketTickWidth = 28; // the bracket's edges, centred in it

    explicit DailyItemCell(QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeBracket();

    LayoutConstraint m_barWidth;
    LayoutConstraint m_labelOffset;
    PerformanceBar* m_bar;
    PerformanceEndLine* m_endLine;
    QLabel* m_daysText;
};

} // namespace calmora
