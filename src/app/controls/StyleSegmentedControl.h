#pragma once

#include <QList>
#include <QRectF>
#include <QString>
#include <QWidget>

class QPainter;

namespace calmora {

// How the segments of a StyleSegmentedControl are drawn: small labels side by side, the selected one
// green on a rounded dark fill, with no bezel and no separators.
class StyleSegmentedCell {
public:
    StyleSegmentedCell() = delete;

    // Where each segment goes in a control of the given height: the first 3 pixels in, each next one
    // 8 pixels after the one before, all 3 pixels from the top and 6 less than the height.
    static QList<QRectF> segmentRects(const QList<double>& widths, double height);
    static void drawSegment(QPainter& painter, const QRectF& rect, const QString& label, bool selected);
};

// A segmented control in the program's look (see StyleSegmentedCell). Each segment's width is set
// explicitly; clicking a segment selects it, and so do the arrow keys while it has the focus.
class StyleSegmentedControl : public QWidget {
    Q_OBJECT
public:
    explicit StyleSegmentedControl(QWidget* parent = nullptr);

    int segmentCount() const { return static_cast<int>(m_segments.size()); }
    void setSegmentCount(int count);
    QString label(int segment) const;
    void setLabel(int segment, const QString& label);
    double width(int segment) const;
    void setWidth(int segment, double width);
    // The selected segment; -1 for none.
    int selectedSegment() const { return m_selected; }
    void setSelectedSegment(int segment);

    QSize sizeHint() const override;

signals:
    // A click selected another segment.
    void selectedSegmentChanged(int segment);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Segment {
        QString label;
        double width = 0;
    };
    QList<double> widths() const;
    // Selects the segment when it is another one and says so.
    void choose(int segment);

    QList<Segment> m_segments;
    int m_selected = -1;
};

} // namespace calmora
