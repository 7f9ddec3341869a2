// The desktop program: one instance per user, the main window, and the helper greeted at launch.
#include "app/shell/AppDelegate.h"
#include "app/shell/BtWindowController.h"
#include "app/shell/LanguageChoice.h"
#include "app/shell/SingleInstance.h"
#include "app/shell/UserDefaults.h"
#include "app/shell/ViewController.h"
#include "app/style/AppStyle.h"
#include "app/style/InterfaceFont.h"
#include "app/style/Translations.h"
#include "app/threads/RunThen.h"
#include "platform/BackgroundThreads.h"
#include "platform/BundleLocator.h"
#include "platform/CommandRunner.h"
#include "platform/UserServiceManager.h"
#include "records/HelperLog.h"

#include <QApplication>
#include <QFontDatabase>

#include <iostream>

using namespace calmora;

namespace {

// The address the desktop entry passes (%u), if any: the first argument that is not an option.
std::optional<std::string> openedAddress(const QStringList& arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (!arguments[i].startsWith(QLatin1Char('-')))
            return arguments[i].toStdString();
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication::setOrganizationName(QStringLiteral("Calmora"));
    QApplication::setApplicationName(QStringLiteral("Calmora"));
    QApplication application(argc, argv);
    applyAppStyle();
    QApplication::setFont(interfaceFont());
    platform::setBackgroundThreads(
        std::make_shared<platform::BackgroundThreads>([](const std::string& line) { HelperLog::log(line); }));
    // Qt reads the system's font list on whichever thread first needs a font: read beside the launch, it
    // is ready when the window first measures its texts, instead of holding up the first paint.
    app::runInBackground([] { QFontDatabase::families(); });

    const auto address = openedAddress(QApplication::arguments());
    std::string error;
    std::optional<SingleInstance> instance;
    if (const auto socketPath = SingleInstance::defaultSocketPath(error))
        instance.emplace(*socketPath);
    // Requests of later starts arrive on a thread of the instance socket; they are handled here once the
    // delegate and the window exist (the queued call runs in the event loop).
    AppDelegate* delegate = nullptr;
    BtWindowController* window = nullptr;
    const auto onRequest = [&delegate, &window](const SingleInstance::Request& request) {
        QMetaObject::invokeMethod(
            qApp,
            [&delegate, &window, request] {
                if (!delegate || !window)
                    return;
                if (request.url) {
                    delegate->handleURLEvent(*request.url);
                    return;
                }
                const bool visible = window->isVisible() && !window->isMinimized();
                delegate->applicationShouldHandleReopen(visible);
                // A window already on screen may still be behind others: bring it forward too.
                window->raise();
                window->activateWindow();
            },
            Qt::QueuedConnection);
    };
    if (instance) {
        switch (instance->claim(SingleInstance::Request{address}, onRequest, error)) {
        case SingleInstance::Outcome::handedOver:
            return 0;
        case SingleInstance::Outcome::failed:
            std::cout << "Failed to take the instance socket: " << error << std::endl;
            instance.reset();
            break;
        case SingleInstance::Outcome::primary:
            break;
        }
    } else {
        std::cout << "Failed to take the instance socket: " << error << std::endl;
    }

    installTranslations(startLocale(UserDefaults::preferredLanguages()));

    auto services = AppServices::production(std::make_shared<platform::SystemctlServiceManager>());
    AppDelegate appDelegate(services);
    services.relaunchProgram = [&instance, &appDelegate] {
        // The new instance must find the instance socket and the app's service free.
        if (instance)
            instance->release();
        appDelegate.releaseListener();
        if (const auto executable = platform::currentExecutablePath()) {
            std::string startError;
            if (!platform::startDetached(relaunchArguments(*executable), startError))
                std::cout << "Failed to relaunch: " << startError << std::endl;
        }
        QApplication::quit();
    };

    BtWindowController mainWindow(services.helperCheck);
    mainWindow.setWindowTitle(QStringLiteral("Calmora"));
    appDelegate.installMainMenu(mainWindow);
    mainWindow.setCentralWidget(new ViewController(services));
    mainWindow.resize(1200, 800);
    mainWindow.show();

    appDelegate.applicationDidFinishLaunching();
    delegate = &appDelegate;
    window = &mainWindow;
    if (address)
        appDelegate.handleURLEvent(*address);

    const int status = QApplication::exec();
    // Later requests must not reach a delegate that is going away.
    if (instance)
        instance->release();
    delegate = nullptr;
    window = nullptr;
    // Background work ends while the windows it reports to, the application and everything else it
    // may use still exist.
    platform::backgroundThreads()->joinAll();
    return status;
}
