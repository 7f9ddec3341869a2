/*
 * Lets the helper's notices act on whatever page is on top of the main window. Work queued through
 * runOnMainQueue runs on the interface thread, where the other methods look up window controller,
 * view controller and top page in turn. No step is kept between calls, so a notice that finds one
 * of them gone does nothing.
 */
#include "app/shell/MainWindowNotices.h"

#include "app/shell/BtWindowController.h"
#include "app/shell/ViewController.h"
#include "app/style/MainOrFirstWindow.h"
#include "screens/common/PageOperations.h"

#include <QApplication>
#include <QPointer>

namespace calmora {

namespace {

class MainWindowNotices final : public MainWindowPages {
public:
    void runOnMainQueue(std::function<void()> work) override
    {
        // Queued even when the caller is already on the interface thread, so the work runs from
        // the event loop and not inside the call that hands it over.
        QMetaObject::invokeMethod(qApp, std::move(work), Qt::QueuedConnection);
    }

    bool hasWindowController() override { return controller() != nullptr; }
    bool hasViewController() override { return viewController() != nullptr; }

    // Tells pages apart by the operations they implement. The first match wins, so a page
    // implementing two of these interfaces would count as the earlier one.
    Page topPage() override
    {
        auto* page = topPageWidget();
        if (!page)
            return Page::none;
        if (dynamic_cast<HomePageOperations*>(page))
            return Page::home;
        if (dynamic_cast<RunningSessionPageOperations*>(page))
            return Page::runningSession;
        if (dynamic_cast<BlocklistsPageOperations*>(page))
            return Page::blocklists;
        return Page::other;
    }

    void onSessionStarted() override
    {
        if (auto* vc = viewController())
            vc->onSessionStarted();
    }
    void onScheduleChanged() override
    {
        if (auto* vc = viewController())
            vc->onScheduleChanged();
    }
    void homeSessionEnded(std::int64_t duration) override
    {
        // Cast again and not relying on an earlier topPage() answer: if another page has come to
        // the top since, the cast gives null and the notice is dropped.
        if (auto* home = dynamic_cast<HomePageOperations*>(topPageWidget()))
            home->sessionEnded(duration);
    }
    void runningSessionEnded(std::int64_t duration) override
    {
        if (auto* running = dynamic_cast<RunningSessionPageOperations*>(topPageWidget()))
            running->sessionEnded(duration);
    }
    void homeReloadStatistics() override
    {
        if (auto* home = dynamic_cast<HomePageOperations*>(topPageWidget()))
            home->reloadStatistics();
    }
    void blocklistsReloadBlocklists() override
    {
        if (auto* blocklists = dynamic_cast<BlocklistsPageOperations*>(topPageWidget()))
            blocklists->reloadBlocklists();
    }

private:
    static BtWindowController* controller() { return BtWindowController::ofWindow(mainOrFirstWindow()); }
    // Null without a window controller, and also when the controller has no view controller, so
    // hasWindowController() can be true while hasViewController() is false.
    static ViewController* viewController()
    {
        auto* window = controller();
        return window ? window->vc.data() : nullptr;
    }
    static QWidget* topPageWidget()
    {
        auto* vc = viewController();
        return vc ? vc->topPage() : nullptr;
    }
};

} // namespace

std::shared_ptr<MainWindowPages> makeMainWindowNotices()
{
    return std::make_shared<MainWindowNotices>();
}

} // namespace calmora
