#pragma once

#include "app/shell/AppDelegate.h"
#include "app/shell/AppServices.h"
#include "app/shell/BtWindowController.h"
#include "app/shell/SingleInstance.h"

#include <QStringList>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace calmora::platform {
class UserServiceManager;
}

namespace calmora {

// The desktop program around its event loop: one instance per user, the main window, and the helper
// greeted at launch. The entry makes one inside the application object and runs the loop between
// launch() and the object's end; a test of the whole system runs the very same launch in its own process.
class DesktopProgram {
public:
    struct Options {
        // The address the desktop entry passed (%u), if any.
        std::optional<std::string> openedAddress;
        // The application bundle whose resources and helper are used; the running program's own when
        // nothing is given.
        std::optional<std::filesystem::path> bundlePath;
        // How the helper's units are loaded.
        std::shared_ptr<platform::UserServiceManager> serviceManager;
    };

    // The options of the program started with these arguments: the user's systemd manager, the bundle
    // it runs from.
    static Options fromArguments(const QStringList& arguments);

    explicit DesktopProgram(Options options);
    // Lets go of the instance socket and waits for background work to end while the windows it reports
    // to still exist.
    ~DesktopProgram();
    DesktopProgram(const DesktopProgram&) = delete;
    DesktopProgram& operator=(const DesktopProgram&) = delete;

    // Styles the application, claims the instance and shows the main window with the launch sequence.
    // False when a running instance took over the request: nothing was shown and the program should end.
    bool launch();

    // After launch(): the main window and the application delegate.
    BtWindowController* mainWindow() const { return m_window.get(); }
    AppDelegate* delegate() const { return m_delegate.get(); }

private:
    void handleRequest(const SingleInstance::Request& request);

    Options m_options;
    std::optional<SingleInstance> m_instance;
    AppServices m_services;
    std::unique_ptr<AppDelegate> m_delegate;
    std::unique_ptr<BtWindowController> m_window;
    // Set once the delegate and the window exist: requests of later starts are handled from then on.
    bool m_ready = false;
    // What the queued handling of a later start's request checks: gone once the program goes.
    std::shared_ptr<DesktopProgram*> m_alive = std::make_shared<DesktopProgram*>(this);
};

} // namespace calmora
