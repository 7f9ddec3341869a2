#pragma once

#include <QColor>
#include <QLineEdit>

#include <functional>

namespace calmora {

// The dark text field: light text on the control background with a green border while it has focus, a
// grey placeholder, and a callback that tells the page when it gains focus (true) and when it loses focus
// or its editing ends (false; so a page may hear false twice for one editing). The text shows
// focusTextColor from gaining focus until editing ends, normalTextColor otherwise. Focus that goes to a
// menu or another window and comes back neither ends the editing nor starts a new one.
class StyleTextField : public QLineEdit {
    Q_OBJECT
public:
    explicit StyleTextField(QWidget* parent = nullptr);

    std::function<void(bool)> onFocusChange = [](bool) {
    };

    QColor normalTextColor() const { return m_normalTextColor; }
    void setNormalTextColor(const QColor& color);
    QColor focusTextColor() const { return m_focusTextColor; }
    void setFocusTextColor(const QColor& color);

    // The line edit's own hint, without the margins that centre the text in whatever height the field has
    // (counting them would make a field in a layout grow with every pass).
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Room kept free of text at the field's right edge, for a button that sits inside the field.
    int trailingInset() const { return m_trailingInset; }
    void setTrailingInset(int inset);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

    void setTextColor(const QColor& color);
    void applyStyle();

private:
    void endEditing();
    void updateTextMargins();

    QColor m_normalTextColor = Qt::white;
    QColor m_focusTextColor = Qt::white;
    int m_trailingInset = 0;
};

} // namespace calmora
