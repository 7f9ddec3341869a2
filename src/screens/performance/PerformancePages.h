#pragma once

namespace calmora {

class PageFactory;

// Makes the factory build the performance pages: "DailyPerformance" and "Share".
void addPerformancePages(PageFactory& factory);

} // namespace calmora
