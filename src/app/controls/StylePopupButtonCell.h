#pragma once

#include <QComboBox>

namespace calmora {

// A pop-up button with a flat dark bezel, a light title and a small arrow at the right; the title keeps
// 24 pixels clear of the arrow.
class StylePopupButtonCell : public QComboBox {
    Q_OBJECT
public:
    explicit StylePopupButtonCell(QWidget* parent = nullptr);

    // Where the title goes for the given bounds.
    QRect titleRect(const QRect& bounds) const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace calmora
