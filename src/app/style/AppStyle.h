#pragma once

#include <QPalette>
#include <QString>

namespace calmora {

// The program's one style source: Qt's Fusion style with a dark palette and one small application style
// sheet, both built from Palette. Widgets take their colours from the palette (setTitleColor,
// setTextColor, ViewLayer); the sheet only shapes what the palette cannot (scroll bars, tool tips), so it
// never overrides a colour a widget sets for itself. Menus, alerts, dialogs and scroll bars follow the
// dark window whatever the desktop's theme; menus show their icons at 24 pixels.

// The application palette: the window background behind everything, light text, green selection.
QPalette darkPalette();
// The application style sheet.
QString appStyleSheet();
// Puts the style, the palette and the sheet on the running application. The program, the render tools
// and the tests of whole windows call it once after making the application.
void applyAppStyle();

} // namespace calmora
