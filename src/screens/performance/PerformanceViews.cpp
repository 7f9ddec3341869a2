#include "screens/performance/PerformanceViews.h"

#include "app/controls/CircleView.h"
#include "app/style/Palette.h"
#include "screens/blocklists/PageLook.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace calmora {

namespace {

QLabel* rowLabel(const QString& objectName, int pixelSize, QFont::Weight weight, const QColor& color,
                 QWidget* parent)
{
    QLabel* label = pageLabel(QString(), pixelSize, weight, color, parent);
    label->setObjectName(objectName);
    return label;
}

} // namespace

QIcon performanceImage(const QString& name)
{
    return QIcon(QStringLiteral(":/performance/") + name + QStringLiteral(".svg"));
}

PerformanceEndLine::PerformanceEndLine(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PerformanceEndLine::paintEvent(QPaintEvent*)
{
    if (lineType == LineType::none)
        return;
    QPainter painter(this);
    // Lines on pixel centres, so a one-pixel stroke stays one crisp pixel.
    painter.setPen(QPen(Palette::secondaryText(), 1));
    const double left = 0.5;
    const double right = width() - 0.5;
    const double top = 0.5;
    const double bottom = height() - 0.5;
    const double middle = std::floor(width() / 2.0) + 0.5;
    const bool topEdge =
        lineType == LineType::begin || lineType == LineType::textsingle || lineType == LineType::textbegin;
    const bool bottomEdge =
        lineType == LineType::end || lineType == LineType::textsingle || lineType == LineType::textend;
    const bool vertical =
        lineType == LineType::begin || lineType == LineType::mid || lineType == LineType::end;
    if (topEdge)
        painter.drawLine(QPointF(left, top), QPointF(right, top));
    if (bottomEdge)
        painter.drawLine(QPointF(left, bottom), QPointF(right, bottom));
    if (vertical)
        painter.drawLine(QPointF(middle, bottom), QPointF(middle, top));
}

PerformanceBar::PerformanceBar(QWidget* parent) : QWidget(parent) {}

void PerformanceBar::paintEvent(QPaintEvent*)
{
    if (width() < 1 || height() < 1)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double x = box.left();
    const double y = box.top();
    const double right = box.right();
    const double bottom = box.bottom();
    // Square on the left, the right corners rounded; a bar narrower than its corners keeps its shape.
    const double radius = std::min({6.0, box.width(), box.height() / 2});
    QPainterPath path;
    path.moveTo(x, y);
    path.lineTo(x, bottom);
    path.lineTo(right - radius, bottom);
    path.cubicTo(right - radius / 2, bottom, right, bottom - radius / 2, right, bottom - radius);
    path.lineTo(right, y + radius);
    path.cubicTo(right, y + radius / 2, right - radius / 2, y, right - radius, y);
    path.closeSubpath();

    QColor fill = Palette::green();
    fill.setAlphaF(0.2f);
    painter.fillPath(path, fill);
    QPen outline(Palette::green(), 1);
    outline.setDashPattern({2, 2});
    painter.strokePath(path, outline);
}

DailyItemCell::DailyItemCell(QWidget* parent)
    : PerformanceCell(parent), m_bar(new PerformanceBar(this)), m_endLine(new PerformanceEndLine(this)),
      m_daysText(rowLabel(QStringLiteral("daysText"), 12, QFont::Medium, Palette::white(), this))
{
    setFixedHeight(kRowHeight);
    setBarWidthConstraint(&m_barWidth);
    setDaysTextCenterYConstraint(&m_labelOffset);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, kBracketWidth + 8, 0);
    layout->setSpacing(0);
    QLabel* date = rowLabel(QStringLiteral("dateText"), 13, QFont::Medium, Palette::lightGrey(), this);
    date->setFixedWidth(64);
    date->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(date);
    layout->addSpacing(14);
    auto* dot = new PerformanceDot(this);
    dot->setFixedSize(12, 12);
    layout->addWidget(dot, 0, Qt::AlignVCenter);
    layout->addSpacing(14);
    m_bar->setFixedSize(0, 14);
    layout->addWidget(m_bar, 0, Qt::AlignVCenter);
    layout->addSpacing(8);
    layout->addWidget(rowLabel(QStringLiteral("hoursText"), 12, QFont::Normal, Palette::lightGrey(), this));
    layout->addStretch(1);

    m_daysText->setAlignment(Qt::AlignCenter);
    m_daysText->setTextFormat(Qt::RichText);
    connect(&m_barWidth, &LayoutConstraint::constantChanged, this, [this](double width) {
        m_bar->setFixedWidth(std::max(0, static_cast<int>(std::lround(width))));
    });
    connect(&m_labelOffset, &LayoutConstraint::constantChanged, this, &DailyItemCell::placeBracket);
}

void DailyItemCell::resizeEvent(QResizeEvent* event)
{
    PerformanceCell::resizeEvent(event);
    placeBracket();
}

// The bracket fills the right column; the label is centred on it and moved down by the offset. The
// label is as high as the row, so the half moved out of the row is clipped and its neighbour shows it.
void DailyItemCell::placeBracket()
{
    const QRect column(width() - kBracketWidth, 0, kBracketWidth, height());
    m_endLine->setGeometry(QRect(0, 0, kBracketTickWidth, height())
                               .translated(column.center().x() - kBracketTickWidth / 2 + 1, 0));
    m_daysText->setGeometry(column.translated(0, static_cast<int>(std::lround(m_labelOffset.constant()))));
    m_daysText->raise();
}

} // namespace calmora
