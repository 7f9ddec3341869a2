/*
 * Ties the home area's page names to their classes, and lets pages without a sidebar row of their
 * own mark the home row.
 */
#include "screens/home/HomePages.h"

#include "app/navigation/PageFactory.h"
#include "screens/common/MainWindowHost.h"
#include "screens/home/AddSessionViewController.h"
#include "screens/home/FocusCompleteViewController.h"
#include "screens/home/FocusTimeViewController.h"
#include "screens/home/HomeViewController.h"
#include "screens/home/ScheduleSessionViewController.h"

namespace calmora {

namespace {

// The page is built when the registered function runs, not at registration, and the caller owns
// it.
template <class Page>
void add(PageFactory& factory, const char* identifier)
{
    factory.add(QString::fromLatin1(identifier), [] { return std::make_unique<Page>(); });
}

} // namespace

void addHomePages(PageFactory& factory)
{
    add<HomeViewController>(factory, "Home");
    add<AddSessionViewController>(factory, "AddSession");
    add<FocusTimeViewController>(factory, "FocusTime");
    add<FocusCompleteViewController>(factory, "FocusComplete");
    add<ScheduleSessionViewController>(factory, "ScheduleSession");
}

void markHomeRow(const QWidget* page)
{
    // A page with no main window around it has no host, and the call does nothing.
    if (MainWindowHost* host = mainWindowHost(page))
        host->markSidebarRowOf(QStringLiteral("Home"));
}

} // namespace calmora
