#pragma once

#include "app/controls/PerformanceCell.h"
#include "screens/performance/DailyStats.h"

#include <QIcon>
#include <QWidget>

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

// One line of text in a table row, drawn directly: a year of rows makes many of them, and a label's
// machinery (rich text, size hints) is more than a row needs. A range of the text can take its own
// colour (the number of "5 days in row").
class CellText : public QWidget {
    Q_OBJECT
public:
    CellText(const QString& objectName, int pixelSize, QFont::Weight weight, const QColor& color,
             Qt::Alignment alignment, QWidget* parent);

    QString text() const { return m_text; }
    void setText(const QString& text);
    // The UTF-16 range [start, start + length) in `color`; a length of 0 colours nothing.
    void setHighlight(qsizetype start, qsizetype length, const QColor& color);
    qsizetype highlightStart() const { return m_highlightStart; }
    qsizetype highlightLength() const { return m_highlightLength; }
    QColor color() const { return m_color; }
    QColor highlightColor() const { return m_highlightColor; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QColor m_color;
    QColor m_highlightColor;
    qsizetype m_highlightStart = 0;
    qsizetype m_highlightLength = 0;
    Qt::Alignment m_alignment;
};

// The row of one day: its date, a dot, the bar with the hours after it, and on the right the bracket
// column with the run's label over it. The bar's width and the label's vertical offset follow the
// cell's two constraints. The texts are found by object name: "dateText", "hoursText", "daysText".
class DailyItemCell : public PerformanceCell {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 26;
    static constexpr int kDateWidth = 64;
    static constexpr int kBracketWidth = 132;    // the label's column
    static constexpr int kBracketTickWidth = 28; // the bracket's edges, centred in it

    explicit DailyItemCell(QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeParts();

    LayoutConstraint m_barWidth;
    LayoutConstraint m_labelOffset;
    CellText* m_dateText;
    PerformanceDot* m_dot;
    PerformanceBar* m_bar;
    CellText* m_hoursText;
    PerformanceEndLine* m_endLine;
    CellText* m_daysText;
};

} // namespace calmora
