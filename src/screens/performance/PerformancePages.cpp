/*
 * Registers the two performance pages with the page factory by name, each with a lambda that makes
 * a new controller per call and hands over its ownership.
 */
#include "screens/performance/PerformancePages.h"

#include "app/navigation/PageFactory.h"
#include "screens/performance/DailyPerformanceViewController.h"
#include "screens/performance/ShareViewController.h"

namespace calmora {

void addPerformancePages(PageFactory& factory)
{
    factory.add(QStringLiteral("DailyPerformance"),
                [] { return std::make_unique<DailyPerformanceViewController>(); });
    factory.add(QStringLiteral("Share"), [] { return std::make_unique<ShareViewController>(); });
}

} // namespace calmora
