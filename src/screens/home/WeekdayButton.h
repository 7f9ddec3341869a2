#pragma once

#include <QPushButton>

namespace calmora {

// A round weekday toggle of the schedule editor: 24 pixels across, grey while off, violet with a white
// title while on. Its layer paints the disc; the button adds the title and, with the keyboard focus, a
// ring.
class WeekdayButton : public QPushButton {
    Q_OBJECT
public:
    static constexpr int kSize = 24;

    WeekdayButton(const QString& title, QWidget* parent = nullptr);

    // Recolours the disc and the title for the button's state.
    void applyStateColours();

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace calmora
