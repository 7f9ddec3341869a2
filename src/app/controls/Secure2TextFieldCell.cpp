#include "app/controls/Secure2TextFieldCell.h"

namespace calmora {

namespace {

QString bulletsFor(const QString& text)
{
    return QString(SecureTextMasking::characterCount(text), QChar(0x2022));
}

} // namespace

Secure2TextFieldCell::Secure2TextFieldCell(QWidget* parent) : SecureTextView(parent)
{
    // Until the editor exists the field is a plain display of its value.
    setSecure(false);
}

SecureTextView* Secure2TextFieldCell::fieldEditor()
{
    if (!m_hasEditor) {
        m_hasEditor = true;
        setSecure(true); // a new editor masks
        setCompare(false);
    }
    return this;
}

void Secure2TextFieldCell::focusInEvent(QFocusEvent* event)
{
    fieldEditor();
    SecureTextView::focusInEvent(event);
}

void Secure2TextFieldCell::secureDidSet()
{
    if (SecureTextView* ownEditor = editor()) {
        ownEditor->setSecure(m_secure);
        ownEditor->applySecure();
    }
    if (m_secure) {
        setText(bulletsFor(text()));
        return;
    }
    if (!editor())
        setText(QString());
    // With an editor, applySecure has just shown the plain text.
}

void Secure2TextFieldCell::setAccessibilityValue(const QVariant& value)
{
    if (value.typeId() != QMetaType::QString)
        return;
    fieldEditor()->setRawString(value.toString());
}

QString Secure2TextFieldCell::realText() const
{
    if (!m_hasEditor)
        return QString();
    return secure() ? rawString() : text();
}

} // namespace calmora
