#pragma once

class QWidget;

namespace calmora {

class PageFactory;

// Makes the factory build this area's pages: "Home", "AddSession", "FocusTime", "FocusComplete" and
// "ScheduleSession".
void addHomePages(PageFactory& factory);

// The running session and its end belong to the home page: the main window around `page` marks the
// home page's sidebar row while they show.
void markHomeRow(const QWidget* page);

} // namespace calmora
