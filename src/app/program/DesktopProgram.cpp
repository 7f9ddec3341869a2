#include "app/program/DesktopProgram.h"

#include "app/shell/LanguageChoice.h"
#include "app/shell/UserDefaults.h"
#include "app/shell/ViewController.h"
#include "app/shell/WindowActivation.h"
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

namespace calmora {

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

DesktopProgram::Options DesktopProgram::fromArguments(const QStringList& arguments)
{
    Options options;
    options.openedAddress = openedAddress(arguments);
    options.serviceManager = std::make_shared<platform::SystemctlServiceManager>();
    return options;
}

DesktopProgram::DesktopProgram(Options options) : m_options(std::move(options)) {}

DesktopProgram::~DesktopProgram()
{
    // Later requests must not reach a delegate that is going away.
    if (m_instance)
        m_instance->release();
    m_alive.reset();
    // Background work ends while the windows it reports to, the application and everything else it
    // may use still exist.
    platform::backgroundThreads()->joinAll();
}

bool DesktopProgram::launch()
{
    applyAppStyle();
    QApplication::setFont(interfaceFont());
    platform::setBackgroundThreads(
        std::make_shared<platform::BackgroundThreads>([](const std::string& line) { HelperLog::log(line); }));
    // Qt reads the system's font list on whichever thread first needs a font: read beside the launch, it
    // is ready when the window first measures its texts, instead of holding up the first paint.
    app::runInBackground([] { QFontDatabase::families(); });

    std::string error;
    if (const auto socketPath = SingleInstance::defaultSocketPath(error))
        m_instance.emplace(*socketPath);
    // Requests of later starts arrive on a thread of the instance socket; they are handled in the event
    // loop, once the delegate and the window exist, and never after the program has gone.
    const auto onRequest =
        [alive = std::weak_ptr<DesktopProgram*>(m_alive)](const SingleInstance::Request& request) {
            QMetaObject::invokeMethod(
                qApp,
                [alive, request] {
                    if (const auto program = alive.lock())
                        (*program)->handleRequest(request);
                },
                Qt::QueuedConnection);
        };
    if (m_instance) {
        switch (m_instance->claim(SingleInstance::Request{m_options.openedAddress}, onRequest, error)) {
        case SingleInstance::Outcome::handedOver:
            return false;
        case SingleInstance::Outcome::unanswered:
            std::cout << "Calmora is already running and did not take this start: " << error << std::endl;
            return false;
        case SingleInstance::Outcome::failed:
            std::cout << "Failed to take the instance socket: " << error << std::endl;
            m_instance.reset();
            break;
        case SingleInstance::Outcome::primary:
            break;
        }
    } else {
        std::cout << "Failed to take the instance socket: " << error << std::endl;
    }

    installTranslations(startLocale(UserDefaults::preferredLanguages()));

    m_services = AppServices::production(m_options.serviceManager, m_options.bundlePath);
    m_services.relaunchProgram = [this] {
        // The new instance must find the instance socket and the app's service free.
        if (m_instance)
            m_instance->release();
        m_delegate->releaseListener();
        if (const auto executable = platform::currentExecutablePath()) {
            std::string startError;
            if (!platform::startDetached(relaunchArguments(*executable), startError))
                std::cout << "Failed to relaunch: " << startError << std::endl;
        }
        QApplication::quit();
    };
    m_delegate = std::make_unique<AppDelegate>(m_services);

    m_window = std::make_unique<BtWindowController>(m_services.helperCheck);
    m_window->setWindowTitle(QStringLiteral("Calmora"));
    m_delegate->installMainMenu(*m_window);
    m_window->setCentralWidget(new ViewController(m_services));
    m_window->resize(1200, 800);
    m_window->show();

    m_delegate->applicationDidFinishLaunching();
    m_ready = true;
    if (m_options.openedAddress)
        m_delegate->handleURLEvent(*m_options.openedAddress);
    return true;
}

void DesktopProgram::handleRequest(const SingleInstance::Request& request)
{
    if (!m_ready)
        return;
    if (request.url) {
        m_delegate->handleURLEvent(*request.url);
    } else {
        const bool visible = m_window->isVisible() && !m_window->isMinimized();
        m_delegate->applicationShouldHandleReopen(visible);
    }
    // Whatever a later start asked for, it asked for this window: a window already on screen may still
    // be behind others.
    bringToFront(*m_window);
}

} // namespace calmora
