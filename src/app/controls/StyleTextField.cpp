#include "app/controls/StyleTextField.h"

#include "app/controls/StyleTextFieldCell.h"
#include "app/style/Palette.h"
#include "app/style/ViewLayer.h"

#include <QEvent>
#include <QFocusEvent>

#include <algorithm>

namespace calmora {

namespace {

constexpr int kHorizontalPadding = 12;
constexpr double kCornerRadius = 8;

QSize withoutCentringMargins(QSize hint, const QMargins& margins, int minimumHeight)
{
    hint.setHeight(std::max(minimumHeight, hint.height() - margins.top() - margins.bottom()));
    return hint;
}

QFont fieldFont()
{
    QFont font;
    font.setPixelSize(16);
    font.setWeight(QFont::Medium);
    return font;
}

// Focus that comes back from a menu or another window returns to an editing that never ended: the
// caret, the selection and the focus colour stay as they were, and the page hears nothing.
bool movesFocus(Qt::FocusReason reason)
{
    switch (reason) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
    case Qt::MouseFocusReason:
    case Qt::OtherFocusReason:
        return true;
    default:
        return false;
    }
}

} // namespace

StyleTextField::StyleTextField(QWidget* parent) : QLineEdit(parent)
{
    setFrame(false);
    setMinimumHeight(40);
    applyStyle();
    // Return ends an editing while the field keeps focus; a focus loss ends it in focusOutEvent.
    connect(this, &QLineEdit::returnPressed, this, &StyleTextField::endEditing);
}

void StyleTextField::applyStyle()
{
    setFont(fieldFont());
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::PlaceholderText, Palette::secondaryText());
    colours.setColor(QPalette::Highlight, Palette::green());
    colours.setColor(QPalette::HighlightedText, Palette::white());
    setPalette(colours);
    setTextColor(m_normalTextColor);
    ViewLayer* layer = ViewLayer::of(this);
    layer->setBackgroundColor(Palette::controlBackground());
    layer->setCornerRadius(kCornerRadius);
    layer->setBorder(Qt::transparent, 1);
    updateTextMargins();
}

void StyleTextField::setNormalTextColor(const QColor& color)
{
    m_normalTextColor = color;
    if (!hasFocus())
        setTextColor(color);
}

void StyleTextField::setFocusTextColor(const QColor& color)
{
    m_focusTextColor = color;
    if (hasFocus())
        setTextColor(color);
}

QSize StyleTextField::sizeHint() const
{
    return withoutCentringMargins(QLineEdit::sizeHint(), textMargins(), minimumHeight());
}

QSize StyleTextField::minimumSizeHint() const
{
    return withoutCentringMargins(QLineEdit::minimumSizeHint(), textMargins(), minimumHeight());
}

void StyleTextField::setTrailingInset(int inset)
{
    m_trailingInset = std::max(0, inset);
    updateTextMargins();
}

void StyleTextField::setTextColor(const QColor& color)
{
    QPalette colours = palette();
    colours.setColor(QPalette::Text, color);
    setPalette(colours);
}

void StyleTextField::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    if (!movesFocus(event->reason()))
        return;
    // Whatever focus selected collapses to a caret after it: after the whole text when all was selected.
    const qsizetype selected = selectedText().size();
    deselect();
    setCursorPosition(static_cast<int>(selected));
    setTextColor(m_focusTextColor);
    ViewLayer::of(this)->setBorder(Palette::green(), 1);
    onFocusChange(true);
}

// Losing focus ends the editing too, whether or not the text changed.
void StyleTextField::focusOutEvent(QFocusEvent* event)
{
    if (!movesFocus(event->reason())) {
        QLineEdit::focusOutEvent(event);
        return;
    }
    setTextColor(m_focusTextColor);
    ViewLayer::of(this)->setBorder(Qt::transparent, 1);
    onFocusChange(false);
    QLineEdit::focusOutEvent(event);
    endEditing();
}

void StyleTextField::endEditing()
{
    setTextColor(m_normalTextColor);
    onFocusChange(false);
}

void StyleTextField::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    updateTextMargins();
}

void StyleTextField::changeEvent(QEvent* event)
{
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateTextMargins();
}

// The text sits in the centred band of the cell; the line edit centres it within the margins left.
void StyleTextField::updateTextMargins()
{
    const QRectF bounds(rect());
    const QRectF band = StyleTextFieldCell::centeredRect(bounds, font());
    const int top = std::max(0, static_cast<int>(band.top() - bounds.top()));
    const int bottom = std::max(0, static_cast<int>(bounds.bottom() - band.bottom()));
    setTextMargins(kHorizontalPadding, top, kHorizontalPadding + m_trailingInset, bottom);
}

} // namespace calmora
