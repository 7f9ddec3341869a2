#pragma once

class QWidget;

namespace calmora {

// Brings a top-level window to the front and gives it the keyboard, as a later start of the program (or
// a link it opens) asks: shown again when minimised, raised and activated. A window manager may refuse
// an activation that it takes for focus stealing, as it does when the program had no input for a while;
// where the window is still not active a moment later, it is asked once more with the window manager's
// own request (_NET_ACTIVE_WINDOW, on behalf of the person, as a task bar asks).
void bringToFront(QWidget& window);

} // namespace calmora
