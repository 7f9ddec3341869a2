#pragma once

#include <QLabel>
#include <QStringList>

class QTextLayout;

namespace calmora {

// A plain-text label that shows all of its text at any width: it breaks its lines between words, and a
// word wider than the line (a file path, an address) within the word, so no part of it is ever cut off.
// Its width is that of the text on one line at most; its height follows the width it is given.
class WrappedText : public QLabel {
    Q_OBJECT
public:
    explicit WrappedText(QWidget* parent = nullptr);

    // The text on one line, with the label's margins.
    int oneLineWidth() const;
    // The lines as drawn at `width`, each as the part of the text it shows.
    QStringList linesAt(int width) const;
    // Every line's own width at `width`, none wider than the width it is given.
    int widestLineAt(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int contentWidth(int width) const;
    // Lays the text out in lines of `width`, returning the height they take.
    qreal layOut(QTextLayout& layout, int width) const;
};

} // namespace calmora
