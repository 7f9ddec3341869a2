/*
 * Builds the shared pieces of a page: labels, rounded cards, titled rows and lists stripped of
 * Qt's usual decoration. Text colour goes through the widget's palette, while a card's background,
 * corners and border go through its ViewLayer. pageCard and markCard are tied by the object name
 * "card": the first sets it and the second searches for it, so the two must change together.
 */
#include "screens/common/PageLook.h"

#include "app/style/Palette.h"
#include "app/style/ViewLayer.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QTreeView>
#include <QVBoxLayout>

namespace calmora {

QFont pageFont(int pixelSize, QFont::Weight weight)
{
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QLabel* pageLabel(const QString& text, int pixelSize, QFont::Weight weight, const QColor& color,
                  QWidget* parent, bool wrap)
{
    auto* label = new QLabel(text, parent);
    label->setFont(pageFont(pixelSize, weight));
    // Without this, QLabel guesses the format and would render a text that contains markup as rich
    // text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    setForegroundColor(label, color);
    return label;
}

void setForegroundColor(QWidget* widget, const QColor& color)
{
    QPalette colours = widget->palette();
    // A palette holds a separate colour for each state, so a group left out would keep its former
    // colour.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (const auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
            colours.setColor(group, role, color);
    }
    widget->setPalette(colours);
}

QFrame* pageCard(QWidget* parent, double cornerRadius)
{
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("card"));
    ViewLayer* layer = ViewLayer::of(card);
    layer->setBackgroundColor(Palette::cardBackground());
    layer->setCornerRadius(cornerRadius);
    // The border starts at the width markCard uses, so marking a row changes only its colour.
    layer->setBorder(Qt::transparent, 1);
    return card;
}

void markCard(QWidget* cell, bool current)
{
    // A null cell, or one with no "card" among its descendants, is passed over.
    if (auto* card = cell ? cell->findChild<QFrame*>(QStringLiteral("card")) : nullptr)
        ViewLayer::of(card)->setBorder(current ? Palette::green() : QColor(Qt::transparent), 1);
}

QWidget* titledCell(const QString& objectName, const QString& title, const QString& explanation,
                    const TitleLook& look)
{
    // Made without a parent, so the caller has to give it an owner.
    auto* cell = new QWidget;
    cell->setObjectName(objectName);
    auto* layout = new QVBoxLayout(cell);
    layout->setContentsMargins(look.margins);
    layout->setSpacing(look.spacing);
    auto* titleLabel = pageLabel(title, look.titleSize, look.titleWeight, Palette::white(), cell);
    titleLabel->setObjectName(QStringLiteral("title"));
    layout->addWidget(titleLabel);
    layout->addWidget(
        pageLabel(explanation, look.explanationSize, QFont::Normal, Palette::secondaryText(), cell, true));
    // The stretch takes up spare height and keeps both texts together at the top of a tall row.
    layout->addStretch();
    return cell;
}

void makePlainList(QAbstractItemView* view)
{
    if (auto* table = qobject_cast<QTableView*>(view)) {
        table->horizontalHeader()->hide();
        table->horizontalHeader()->setStretchLastSection(true);
        table->verticalHeader()->hide();
        table->setShowGrid(false);
    } else if (auto* tree = qobject_cast<QTreeView*>(view)) {
        tree->header()->hide();
    }
    view->setFrameShape(QFrame::NoFrame);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Through the palette, not a style sheet: a sheet on the view would restyle the fields of its rows.
    QPalette colours = view->palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    view->setPalette(colours);
    view->viewport()->setAutoFillBackground(false);
    // The scroller is the application's thin one on the dark page.
}

QSize RowHeightDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    // A row without a size hint yields an invalid size (-1 by -1), not the style's default height.
    return index.data(Qt::SizeHintRole).toSize();
}

} // namespace calmora
