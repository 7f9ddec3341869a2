#pragma once

#include <QColor>
#include <QObject>
#include <QPainterPath>

class QWidget;

namespace calmora {

// What a widget draws behind its own content: a background colour, rounded corners and an optional
// border, and whether its content (children included) is clipped to the rounded shape. One layer per
// widget, made on first use and owned by the widget; it paints before the widget's own painting, with
// antialiased edges.
//
// The background never leaves the rounded shape. Children are clipped to it only where they must be: when
// masksToBounds is on and a visible child reaches into a rounded corner, the widget gets a graphics effect
// that draws it and its children through the antialiased shape; otherwise nothing is clipped (a widget
// that already carries a graphics effect of its own, a fading one say, keeps it and is not clipped).
class ViewLayer : public QObject {
    Q_OBJECT
public:
    enum Corner : unsigned { topLeft = 1, topRight = 2, bottomLeft = 4, bottomRight = 8, allCorners = 15 };

    // The widget's layer, made the first time.
    static ViewLayer* of(QWidget* widget);
    // The widget's layer when it has one.
    static ViewLayer* find(const QWidget* widget);

    QColor backgroundColor() const { return m_background; }
    void setBackgroundColor(const QColor& color);
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius);
    bool masksToBounds() const { return m_masksToBounds; }
    void setMasksToBounds(bool masks);
    // Which corners the radius rounds; all four unless told otherwise.
    unsigned maskedCorners() const { return m_maskedCorners; }
    void setMaskedCorners(unsigned corners);
    QColor borderColor() const { return m_borderColor; }
    double borderWidth() const { return m_borderWidth; }
    void setBorder(const QColor& color, double width);

    // The layer's shape for the widget's current size.
    QPainterPath shape() const;
    // Whether the children are being clipped to the shape now.
    bool clipsChildren() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ViewLayer(QWidget* widget);
    void changed();
    void scheduleClipCheck();
    void updateChildClipping();
    bool childReachesACorner() const;
    void paint();

    QWidget* m_widget;
    QColor m_background = Qt::transparent;
    double m_cornerRadius = 0;
    bool m_masksToBounds = false;
    unsigned m_maskedCorners = allCorners;
    QColor m_borderColor = Qt::transparent;
    double m_borderWidth = 0;
    bool m_clipCheckPending = false;
};

// Gives the widget a background colour. A radius of 0 or more also rounds the corners by it and clips the
// content to them; a negative radius (callers pass -1) leaves rounding and clipping as they were.
void setBackgroundColor(QWidget* widget, const QColor& color, double cornerRadius);

} // namespace calmora
