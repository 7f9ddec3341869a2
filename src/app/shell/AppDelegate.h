#pragma once

#include "app/shell/AppServices.h"
#include "helperlink/LinkEndpoint.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <string>

class QAction;
class QMainWindow;

namespace calmora {

class LinkListener;
class MainWindowPages;

// The life of the desktop program around its main window: its own listener on which the helper calls
// back, the launch sequence, the reopen, the addresses opened through the scheme handlers and the
// hidden debug menu.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    explicit AppDelegate(AppServices services, QObject* parent = nullptr);
    ~AppDelegate() override;

    // The debug menu's proxy item, whose check mark shows the helper's proxy mode.
    QPointer<QAction> enableProxyMenu;
    // The debug menu's entry in the main menu.
    QPointer<QAction> debugMenu;

    // Builds the main menu with the debug menu on `window` and connects its actions here.
    void installMainMenu(QMainWindow& window);

    // The launch sequence, run once the main window exists.
    void applicationDidFinishLaunching();
    // The version and endpoint exchange with the helper (run off the interface thread).
    void exchangeWithHelper();
    static void exchangeWithHelper(const AppServices& services, const LinkEndpoint& endpoint);
    // The reply of queryConfigWith:, back on the interface thread.
    void handleQueryConfigReply(const nlohmann::json& reply);
    // A second start without an address: brings a window that is not visible to the front. True when
    // it did (there was no visible window).
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    // Saves the user and shows the home page with the sidebar. The profile refresh that ends a URL
    // sign-in delivers its completion here on the interface thread.
    void showHomeAfterSignIn();

    // Addresses from the scheme handlers.
    void handleURLEvent(const std::string& text);
    void routeUrl(const std::string& remainder);
    void completeWechatLogin(const std::string& query);
    void openURLs(const QStringList& urls);

    // Stops listening, so that a new instance can take the service (the relaunch).
    void releaseListener();
    // The endpoint the helper is given to call back on.
    std::string listenerSocketPath() const;

public slots:
    void loginClicked();
    void showUserClicked();
    void toggleEnableProxyClicked();
    void installHelperMenuClicked();
    void uninstallHelperClicked();
    void stopCurrentSessionClicked();
    void showNotificationClicked();
    void clearLaunchedFlagClicked();
    void clearHomeFirstTimeFlagClicked();
    void removeUsersFolder();
    void resetBlocklistsClicked();

private:
    void sendToHelper(const AppServices::HelperRequest& request);
    void print(const std::string& line) const;

    AppServices m_services;
    std::shared_ptr<MainWindowPages> m_pages;
    std::unique_ptr<LinkListener> m_listener;
};

} // namespace calmora
