#pragma once

namespace calmora {

class PageFactory;

// Makes the factory build this area's pages: "Home", "AddSession", "FocusTime", "FocusComplete" and
// "ScheduleSession".
void addHomePages(PageFactory& factory);

} // namespace calmora
