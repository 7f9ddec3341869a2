/*
 * Drives the desktop program around its main window and keeps it in touch with the helper.
 * Requests go out through the callables in m_services, while the helper calls back on m_listener,
 * whose connections share m_pages. Launch starts the listener before its endpoint goes to the
 * helper, puts the bundled files in place and asks for the helper's configuration. A sign-in
 * address passes through handleURLEvent, routeUrl and completeWechatLogin, and showHomeAfterSignIn
 * ends it once the profile refresh completes. installMainMenu has to run before
 * applicationDidFinishLaunching, which hides the debug menu.
 */
#include "app/shell/AppDelegate.h"

#include "app/shell/AppAlerts.h"
#include "app/shell/BtWindowController.h"
#include "app/shell/LanguageChoice.h"
#include "app/shell/MainWindowNotices.h"
#include "app/shell/UrlCallback.h"
#include "app/shell/UserDefaults.h"
#include "app/shell/ViewController.h"
#include "app/style/MainOrFirstWindow.h"
#include "app/threads/RunThen.h"
#include "helperlink/BrisktideAppExport.h"
#include "helperlink/BrisktideAppProtocolImpl.h"
#include "helperlink/HelperManager.h"
#include "helperlink/LinkListener.h"
#include "helperlink/LinkServiceNames.h"
#include "network/ResourceRefresh.h"
#include "platform/BoundedJson.h"
#include "platform/BundleInfo.h"
#include "records/BtConfig.h"
#include "records/User.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

#include <filesystem>

namespace calmora {

namespace fs = std::filesystem;

namespace {

// Every connection the helper opens to us gets its own receiver of the helper's notices.
class AppListenerDelegate final : public LinkListener::Delegate {
public:
    explicit AppListenerDelegate(std::shared_ptr<MainWindowPages> pages) : m_pages(std::move(pages)) {}

    bool shouldAcceptNewConnection(LinkListener&, LinkServerConnection& connection) override
    {
        connection.setExportedObject(
            std::make_shared<BrisktideAppExport>(std::make_shared<BrisktideAppProtocolImpl>(m_pages)));
        return true;
    }

private:
    std::shared_ptr<MainWindowPages> m_pages;
};

// For example, "/opt/Calmora.app" and "blocked.html" give
// "/opt/Calmora.app/Contents/Resources/blocked.html".
std::string resourcePath(const fs::path& bundle, const std::string& name)
{
    return bundle.string() + "/Contents/Resources/" + name;
}

// The main window's controller with its view controller, when the window's content has appeared.
ViewController* mainViewController()
{
    auto* controller = BtWindowController::ofWindow(mainOrFirstWindow());
    return controller ? controller->vc.data() : nullptr;
}

// The menu bar holds the entry only while the entry is visible, and the window has no menu bar while it
// holds nothing: assistive technology lists a hidden entry and an empty bar that nobody can see or use.
void keepInMenuBarWhileVisible(QMainWindow& window, QAction* entry)
{
    const auto place = [&window, entry] {
        // Read through menuWidget() because menuBar() would create an empty bar just by being
        // asked.
        auto* bar = qobject_cast<QMenuBar*>(window.menuWidget());
        if (entry->isVisible()) {
            window.menuBar()->addAction(entry);
        } else if (bar) {
            // The entry belongs to its QMenu, a child of the window, so it survives the bar, and a
            // later show puts it in a new one.
            bar->removeAction(entry);
            if (bar->actions().isEmpty())
                window.setMenuWidget(nullptr);
        }
    };
    QObject::connect(entry, &QAction::visibleChanged, &window, place);
    // visibleChanged reports only changes, so the starting state is placed by hand.
    place();
}

} // namespace

// The members are built in the header's order, so m_services is ready before the listener, whose
// log callback goes through print(). Listening starts later, with resume() in
// applicationDidFinishLaunching.
AppDelegate::AppDelegate(AppServices services, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_pages(makeMainWindowNotices()),
      m_listener(std::make_unique<LinkListener>(std::string(kAppServiceName),
                                                [this](const std::string& line) { print(line); }))
{
}

AppDelegate::~AppDelegate()
{
    releaseListener();
}

void AppDelegate::print(const std::string& line) const
{
    if (m_services.print)
        m_services.print(line);
}

void AppDelegate::sendToHelper(const AppServices::HelperRequest& request)
{
    if (m_services.sendToHelper)
        m_services.sendToHelper(request);
}

// m_listener is kept, not reset, so listenerSocketPath() can still dereference it. A relaunch
// calls this and the destructor calls it again, so invalidate() must bear a second call.
void AppDelegate::releaseListener()
{
    if (m_listener)
        m_listener->invalidate();
}

std::string AppDelegate::listenerSocketPath() const
{
    return m_listener->endpoint().socketPath;
}

void AppDelegate::installMainMenu(QMainWindow& window)
{
    // The window owns the menu; the menu bar shows it only while its entry is visible.
    auto* menu = new QMenu(tr("Debug"), &window);
    // Each item is connected with this delegate as the receiver, so Qt drops the connections when
    // the delegate goes, even if the window and its menu live longer.
    const auto add = [this, menu](const QString& title, void (AppDelegate::*action)()) {
        auto* item = menu->addAction(title);
        connect(item, &QAction::triggered, this, action);
        return item;
    };
    add(tr("Show Login Page"), &AppDelegate::loginClicked);
    add(tr("Show User"), &AppDelegate::showUserClicked);
    enableProxyMenu = add(tr("Enable Proxy"), &AppDelegate::toggleEnableProxyClicked);
    enableProxyMenu->setCheckable(true);
    menu->addSeparator();
    add(tr("Install Helper"), &AppDelegate::installHelperMenuClicked);
    add(tr("Uninstall Helper"), &AppDelegate::uninstallHelperClicked);
    add(tr("Stop Current Session"), &AppDelegate::stopCurrentSessionClicked);
    add(tr("Show Notification"), &AppDelegate::showNotificationClicked);
    menu->addSeparator();
    add(tr("Clear Launched Flag"), &AppDelegate::clearLaunchedFlagClicked);
    add(tr("Clear Home First Time Flag"), &AppDelegate::clearHomeFirstTimeFlagClicked);
    add(tr("Remove User Folder"), &AppDelegate::removeUsersFolder);
    add(tr("Reset Blocklists"), &AppDelegate::resetBlocklistsClicked);
    // menuAction() stands for the whole menu in the bar. It starts visible and stays so until the
    // end of applicationDidFinishLaunching hides it.
    debugMenu = menu->menuAction();
    keepInMenuBarWhileVisible(window, debugMenu);
}

void AppDelegate::applicationDidFinishLaunching()
{
    // The delegate has to be in place before resume(), or an early connection would find nobody to
    // accept it. A failure to listen is only printed, and the launch goes on.
    m_listener->setDelegate(std::make_shared<AppListenerDelegate>(m_pages));
    if (std::string error; !m_listener->resume(error))
        print("Failed to listen on " + std::string(kAppServiceName) + ": " + error);
    print("Started as PRODUCTION");
    if (m_services.helperCheck)
        m_services.helperCheck();
    // The background work holds copies only: it may outlive this delegate at exit.
    app::runInBackground([services = m_services, endpoint = m_listener->endpoint()] {
        exchangeWithHelper(services, endpoint);
    });

    // The bundled files are handled before the server refresh starts; the other way round, a
    // bundled copy could land on top of a newer download.
    for (const std::string name : {"websites.json", "blocklists.json"})
        ResourceRefresh::installBundledResource(resourcePath(m_services.bundlePath, name),
                                                BtConfig::getPath(name, true));
    for (const std::string name : {"blocked.html", "background.png"})
        HelperManager::copyFileIfChanged(resourcePath(m_services.bundlePath, name),
                                         BtConfig::getPath("html/" + name, true));
    if (m_services.updateResourcesFromServer)
        m_services.updateResourcesFromServer();

    // Until the person chooses a language, the helper speaks the one the interface follows.
    if (!UserDefaults::contains(UserDefaults::kAppleLanguages)) {
        sendToHelper(
            [language = languageOption(languageInEffect()).helperLanguage](BrisktideHelperProtocol& helper) {
                helper.setConfig({{"language", language}});
            });
    }
    // Addresses reach us through the single-instance socket and the command line (see main).
    sendToHelper([reply = app::deliverTo<nlohmann::json>(this, [this](const nlohmann::json& config) {
                      // The helper answers on another thread; deliverTo brings the reply to the
                      // interface thread, where the menu may be touched.
                      handleQueryConfigReply(config);
                  })](BrisktideHelperProtocol& helper) { helper.queryConfigWith(reply); });
    if (debugMenu)
        debugMenu->setVisible(false);
}

void AppDelegate::exchangeWithHelper()
{
    exchangeWithHelper(m_services, m_listener->endpoint());
}

void AppDelegate::exchangeWithHelper(const AppServices& services, const LinkEndpoint& endpoint)
{
    // Copied out because the reply may come after this function has returned and its services are
    // gone.
    const auto print = services.print;
    // Only a version the bundle states is printed; the helper's reply stands in "0" for none.
    const auto appVersion = platform::bundleInfoText(services.bundlePath, "CFBundleShortVersionString");
    const auto send = services.sendToHelper;
    if (!send || !print)
        return;
    send([print, appVersion](BrisktideHelperProtocol& helper) {
        // The app version is printed inside the reply, so neither line appears if the helper
        // doesn't answer. A reply of {"version": "2.1"} prints "helper version = 2.1"; a version
        // that isn't a string skips that line but not the app version.
        helper.queryVersionWith([print, appVersion](const std::string& reply) {
            const auto parsed = platform::parseBoundedJson(reply);
            if (parsed.is_object() && !parsed.empty()) {
                if (const auto version = parsed.find("version");
                    version != parsed.end() && version->is_string())
                    print("helper version = " + version->get<std::string>());
            }
            if (appVersion)
                print("app version = " + *appVersion);
        });
    });
    // A request of its own, so the helper learns where to call back without waiting for the
    // version reply.
    send([endpoint](BrisktideHelperProtocol& helper) { helper.setAppEndpoint(endpoint); });
}

// Reads only the proxy mode from the configuration. A reply that is empty, isn't an object or
// lacks a boolean "enableProxy" leaves the check mark as it was.
void AppDelegate::handleQueryConfigReply(const nlohmann::json& reply)
{
    if (!reply.is_object() || reply.empty())
        return;
    const auto enableProxy = reply.find("enableProxy");
    if (enableProxy == reply.end() || !enableProxy->is_boolean())
        return;
    // setChecked() emits toggled but not triggered, so showing the helper's state does not send it
    // back through toggleEnableProxyClicked.
    if (enableProxyMenu)
        enableProxyMenu->setChecked(enableProxy->get<bool>());
}

bool AppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows)
{
    if (!hasVisibleWindows) {
        for (auto* widget : QApplication::topLevelWidgets()) {
            if (auto* controller = qobject_cast<BtWindowController*>(widget)) {
                // show() alone would leave a minimized window minimized, so that case needs
                // showNormal().
                if (controller->isMinimized())
                    controller->showNormal();
                else
                    controller->show();
                controller->raise();
                controller->activateWindow();
            }
        }
    }
    return !hasVisibleWindows;
}

void AppDelegate::showHomeAfterSignIn()
{
    // Saved before the view controller is looked up, so the user is kept even when there is no
    // page to show.
    User::current()->saveUser();
    auto* vc = mainViewController();
    if (!vc)
        return;
    vc->showSidebar(true);
    vc->refreshAccountView();
    // Emptying the stack first keeps pages from before the sign-in from staying beneath Home.
    vc->popAll();
    vc->pushController("Home"); // which marks its row, and no other
}

void AppDelegate::handleURLEvent(const std::string& text)
{
    const auto route = routeUrlEvent(text);
    if (!route.schemeMatched)
        return;
    // The query carries the access token: it is never printed.
    print("URLEvent: " + printableUrl(text));
    if (route.remainder)
        routeUrl(*route.remainder);
}

void AppDelegate::routeUrl(const std::string& remainder)
{
    if (const auto query = wechatSuccessQuery(remainder))
        completeWechatLogin(*query);
}

void AppDelegate::completeWechatLogin(const std::string& query)
{
    const auto login = readWechatLoginQuery(query);
    if (!login)
        return;
    // Only a sign-in this process started may end here, and only as someone whose data has a folder.
    if (!User::userFolderFor(login->userId)) {
        print("wechat login: the user id names no user, ignored");
        return;
    }
    // consume() uses up the waiting sign-in, so it comes after the other checks: an unreadable
    // query or an unusable id leaves the sign-in waiting.
    if (!WechatSignInWindow::shared()->consume(std::nullopt)) {
        print("wechat login: no WeChat sign-in is waiting, ignored");
        return;
    }
    print("wechat login: " + login->userId);
    const auto user = User::current();
    // The previous user is logged out before the new id and token go in, and the folder, which
    // depends on the id, is made before saveUser().
    user->logout();
    user->setUserId(login->userId);
    user->setToken(std::make_shared<const Auth0Token>(login->accessToken));
    User::writeCurrentUserId(login->userId);
    user->createUserFolder();
    user->saveUser();
    const std::string userId = login->userId;
    // Sent after saveUser(), so the helper is not asked to reload a user who has yet to be saved.
    // Its reply is not used.
    sendToHelper([userId](BrisktideHelperProtocol& helper) {
        helper.reloadUserWithUserId(userId, [](const std::string&) {});
    });
    // refreshUserInfo starts nothing without a token, so setToken() above has to come first or the
    // home page would never follow. The completion runs on a background thread; deliverTo brings
    // it back to the interface thread.
    if (m_services.refreshUserInfo)
        m_services.refreshUserInfo(user, false, app::deliverTo(this, [this] { showHomeAfterSignIn(); }));
}

void AppDelegate::openURLs(const QStringList& urls)
{
    for (const auto& url : urls)
        print("open url: " + printableUrl(url.toStdString()));
}

void AppDelegate::loginClicked()
{
    // The same as the window's own login action: the sign-in page, and no sidebar row left marked.
    if (auto* vc = mainViewController())
        vc->loginButtonClicked();
}

void AppDelegate::showUserClicked()
{
    const auto user = User::current();
    std::string text = "userId: " + user->userId() + "\n";
    if (const auto info = user->userInfo()) {
        text += "email: " + info->email + "\n";
        text += "firstName: " + info->firstName.value_or("") + "\n";
        text += "lastName: " + info->lastName.value_or("") + "\n";
    }
    if (const auto token = user->token()) {
        // A debug alert may end up in a screenshot: tokens show only their first characters.
        text += "accessToken: " + shortenedToken(token->accessToken()) + "\n";
        text += "refreshToken: " +
                (token->refreshToken() ? shortenedToken(*token->refreshToken()) : std::string()) + "\n";
    }
    auto* window = mainOrFirstWindow();
    if (!window)
        return;
    AlertSpec alert;
    alert.message = QString::fromStdString(text);
    alert.buttons = {QStringLiteral("OK")};
    showSheetAlert(*window, alert, {});
}

void AppDelegate::toggleEnableProxyClicked()
{
    if (!enableProxyMenu)
        return;
    // The check mark already flipped when the item was chosen; it is now the state to send.
    const bool on = enableProxyMenu->isChecked();
    sendToHelper([on](BrisktideHelperProtocol& helper) { helper.setConfig({{"enableProxy", on}}); });
}

void AppDelegate::installHelperMenuClicked()
{
    print("forceInstallHelper");
    if (const auto& manager = m_services.helperManager) {
        // The agent is reloaded last, so that it starts from the plist and the helper just put in
        // place.
        manager->installAgentPlist();
        manager->copyHelper();
        manager->reloadAgent();
    }
}

void AppDelegate::uninstallHelperClicked()
{
    if (const auto& manager = m_services.helperManager)
        manager->uninstallHelper();
}

void AppDelegate::stopCurrentSessionClicked()
{
    // Copied so that a late reply doesn't reach back through this delegate, which may be gone.
    const auto print = m_services.print;
    sendToHelper([print](BrisktideHelperProtocol& helper) {
        helper.stopCurrentSessionWithReply(
            [print](const std::string& reply) { print("stopCurrentSession: " + reply); });
    });
}

void AppDelegate::showNotificationClicked()
{
    sendToHelper([](BrisktideHelperProtocol& helper) { helper.debugNotification(); });
}

void AppDelegate::clearLaunchedFlagClicked()
{
    UserDefaults::remove(UserDefaults::kLaunched);
}

void AppDelegate::clearHomeFirstTimeFlagClicked()
{
    UserDefaults::remove(UserDefaults::kHomeFirstTime);
}

void AppDelegate::removeUsersFolder()
{
    const auto user = User::current();
    // Without a user id nobody's folder is meant, so remove_all is not reached.
    if (user->userId().empty())
        return;
    if (const auto folder = user->userFolder()) {
        std::error_code ignored;
        fs::remove_all(*folder, ignored);
    }
}

void AppDelegate::resetBlocklistsClicked()
{
    const auto user = User::current();
    // The local database goes whether or not there is a token; only the server's reset needs one.
    if (const auto folder = user->userFolder()) {
        std::error_code ignored;
        fs::remove(fs::path(*folder) / "blocklists.db", ignored);
    }
    const auto token = user->token();
    // The request blocks, so it runs in the background, with copies of the callable and the token
    // so that it doesn't depend on this delegate.
    if (token && m_services.resetBlocklists)
        app::runInBackground(
            [reset = m_services.resetBlocklists, accessToken = token->accessToken()] { reset(accessToken); });
}

} // namespace calmora
