#pragma once

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QString>
#include <QStyledItemDelegate>

class QAbstractItemView;
class QFrame;
class QLabel;
class QWidget;

namespace calmora {

// The text looks the pages share.
QFont pageFont(int pixelSize, QFont::Weight weight = QFont::Normal);
// A label of the given look; its text wraps when `wrap` is set.
QLabel* pageLabel(const QString& text, int pixelSize, QFont::Weight weight, const QColor& color,
                  QWidget* parent, bool wrap = false);
// The colour of a widget's text (and of a button's title) in every state.
void setForegroundColor(QWidget* widget, const QColor& color);

// The rounded dark box a row shows its content on (object name "card"). Its border marks the row the
// keyboard is on.
QFrame* pageCard(QWidget* parent, double cornerRadius);
void markCard(QWidget* cell, bool current);

// A row of a white title above a line of grey explanation.
struct TitleLook {
    int titleSize = 18;
    QFont::Weight titleWeight = QFont::DemiBold;
    int explanationSize = 14;
    int spacing = 4;
    QMargins margins;
};
QWidget* titledCell(const QString& objectName, const QString& title, const QString& explanation,
                    const TitleLook& look);

// A list of rows the page draws itself: no headers, grid, frame, selection or editing, and a transparent
// background; it scrolls by pixels.
void makePlainList(QAbstractItemView* view);

// Rows as high as their model says (the size hint role).
class RowHeightDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace calmora
