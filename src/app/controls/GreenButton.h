#pragma once

#include <QPushButton>

namespace calmora {

// The rounded green action button: green while enabled, pale green while disabled, with a white title.
class GreenButton : public QPushButton {
    Q_OBJECT
public:
    explicit GreenButton(QWidget* parent = nullptr);
    explicit GreenButton(const QString& title, QWidget* parent = nullptr);

    QColor backgroundColor() const;
    QSize sizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

} // namespace calmora
