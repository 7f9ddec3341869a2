/*
 * Changes how widgets show their text. The font and colour functions take a copy of the widget's
 * font or palette, alter the values they are about and set it back, so its other settings stay.
 * Line height needs markup, so that function first lets setKerning reduce the label to plain text
 * and then wraps the text again.
 */
#include "app/style/TextStyle.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QTextDocumentFragment>

namespace calmora {

namespace {

constexpr double kStandardKerning = 1.12;
constexpr int kStandardLineHeightPercent = 118;

// A label's text without markup; a label shows markup when told to, or when its text looks like it.
QString plainTextOf(const QLabel* label)
{
    const bool rich = label->textFormat() == Qt::RichText ||
                      (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    return rich ? QTextDocumentFragment::fromHtml(label->text()).toPlainText() : label->text();
}

} // namespace

void setKerning(QWidget* widget, double kerning)
{
    if (!widget)
        return;
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        // Read before the format changes, because plainTextOf goes by the format to decide whether
        // there is markup to strip.
        const QString text = plainTextOf(label);
        label->setTextFormat(Qt::PlainText);
        label->setText(text);
    }
    QFont font = widget->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, kerning);
    widget->setFont(font);
}

void applyStandardKerning(QWidget* widget)
{
    setKerning(widget, kStandardKerning);
}

void applyStandardKerningAndLineHeight(QLabel* label)
{
    if (!label)
        return;
    // This also leaves plain text in the label, so a repeated call does not nest the markup of the
    // one before.
    setKerning(label, kStandardKerning);
    // Escaping comes first; the other way round, the inserted break tags would be escaped and
    // shown as text.
    const QString lines = label->text().toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    label->setTextFormat(Qt::RichText);
    label->setText(
        QStringLiteral("<div style=\"line-height:%1%\">%2</div>").arg(kStandardLineHeightPercent).arg(lines));
}

void setPlainTexts(QMessageBox& box)
{
    box.setTextFormat(Qt::PlainText);
    // Qt gives the informative text's label no format of its own.
    for (auto* label : box.findChildren<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
}

void setTitleColor(QAbstractButton* button, const QColor& color)
{
    setTextColor(button, color);
}

void setFontPixelSize(QWidget* widget, int pixelSize, QFont::Weight weight)
{
    if (!widget)
        return;
    QFont font = widget->font();
    // A pixel size takes the place of any point size the font had.
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    widget->setFont(font);
}

void setTextColor(QWidget* widget, const QColor& color)
{
    if (!widget)
        return;
    QPalette palette = widget->palette();
    // Without a colour group, setColor covers active, inactive and disabled alike. Buttons, labels
    // and text fields take their text colour from different roles, so all three are set.
    for (const QPalette::ColorRole role : {QPalette::ButtonText, QPalette::WindowText, QPalette::Text})
        palette.setColor(role, color);
    widget->setPalette(palette);
}

} // namespace calmora
