#pragma once

class QWidget;

namespace calmora {

// The application's main window: the active window when there is one, else the first of its windows (a
// main window before any other), else none.
QWidget* mainOrFirstWindow();

} // namespace calmora
