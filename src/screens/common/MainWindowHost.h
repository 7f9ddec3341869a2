#pragma once

#include <QImage>
#include <QString>

class QWidget;

namespace calmora {

// What a page asks of the main window around it. The main window's content (the shell's
// ViewController) implements it; a page finds it among its ancestors with mainWindowHost(), and does
// without when there is none (a page shown on its own in a test or a render).
class MainWindowHost {
public:
    virtual ~MainWindowHost() = default;

    // The signed-in layout with the sidebar and the first main page.
    virtual void showMainPages() = 0;
    // The sign-in page as a full page, without the sidebar.
    virtual void showLoginPage() = 0;
    // Shows or hides the sidebar column.
    virtual void showSidebar(bool visible) = 0;
    // The account buttons follow the signed-in user again (avatar, name).
    virtual void refreshAccountView() = 0;
    // Pages that open a page of their own: no sidebar row is marked while that page shows; the main window
    // marks the opener's row again whenever the opener shows again.
    virtual void deselectSidebar() = 0;
    // Pages that belong to a main page (the running session and its end belong to "Home"): the sidebar
    // row of that main page is marked while they show. A window without a sidebar has nothing to mark.
    virtual void markSidebarRowOf(const QString& mainPageId) { static_cast<void>(mainPageId); }
    // The transient message box with its usual text ("Your blocklist has been saved.").
    virtual void showMessageBox() = 0;
    // The transient message box with another text (why a request failed).
    virtual void showMessage(const QString& text) = 0;
    // Uploads a new avatar for the signed-in user and shows it once the web API has it.
    virtual void uploadAvatar(const QImage& image) = 0;
};

// The main window around `page`, or none.
MainWindowHost* mainWindowHost(const QWidget* page);

} // namespace calmora
