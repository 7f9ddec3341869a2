#pragma once

#include <QPalette>
#include <QString>

class QWidget;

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

// The looks the application style sheet keeps for widgets that ask for one, for what a palette cannot
// say: `frameless`, a button with neither frame nor fill in any state (an icon, a tab title); `link`, a
// button that is only its text, outlined while it has the keyboard focus; `picker`, a date or time field
// in the look of the program's pop-up buttons (a flat dark field, a light title, a small chevron where it
// opens its calendar), outlined while it has the keyboard focus; `outlined`, a rounded button on a card
// with a thin frame, the accent colour's while it has the keyboard focus. Button colours stay the widget's
// own (setTitleColor), except the outlined button's white title.
enum class Look { frameless, link, picker, outlined };
// Gives the widget the look, before or after it was first shown.
void setLook(QWidget* widget, Look look);
// Puts the style, the palette and the sheet on the running application. The program, the render tools
// and the tests of whole windows call it once after making the application.
void applyAppStyle();

} // namespace calmora
