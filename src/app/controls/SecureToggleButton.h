#pragma once

#include <QAbstractButton>

namespace calmora {

// The eye button next to a password field: checkable, showing "eye-on" while on and "eye-off" while off.
class SecureToggleButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit SecureToggleButton(QWidget* parent = nullptr);

    bool state() const { return isChecked(); }
    void setState(bool on) { setChecked(on); }

    QSize sizeHint() const override { return {24, 24}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateImage();
};

} // namespace calmora
