#pragma once

#include <QFont>

class QLabel;
class QMessageBox;
class QWidget;
class QAbstractButton;
class QColor;

namespace calmora {

// Letter spacing ("kerning") and line height of a text widget. The widget's text is kept as plain text:
// markup of a label is dropped, and the font's letter spacing carries the kerning in logical pixels.
void setKerning(QWidget* widget, double kerning);
// setKerning with 1.12.
void applyStandardKerning(QWidget* widget);
// As applyStandardKerning, and a label's lines 1.18 times their normal height.
void applyStandardKerningAndLineHeight(QLabel* label);

// The message box's text and informative text laid out as plain text: what the web service or a file
// says is shown as it stands, never as markup.
void setPlainTexts(QMessageBox& box);

// The colour of a button's title in every state. Font and alignment stay the button's.
void setTitleColor(QAbstractButton* button, const QColor& color);
// The colour of a label's (or any widget's) text in every state, through its palette.
void setTextColor(QWidget* widget, const QColor& color);
// The widget's font at a size in pixels and a weight; the family stays the application's.
void setFontPixelSize(QWidget* widget, int pixelSize, QFont::Weight weight = QFont::Normal);

} // namespace calmora
