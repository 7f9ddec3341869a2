#pragma once

#include "app/navigation/NSNavigationContainerController.h"
#include "app/shell/AppServices.h"
#include "app/shell/LanguageChoice.h"
#include "screens/common/MainWindowHost.h"

#include <QPointer>

#include <chrono>
#include <memory>

class QFrame;
class QImage;
class QLabel;
class QPushButton;
class QTableWidget;
class QToolButton;
class QVariantAnimation;

namespace calmora {

class ServerRequest;

// The main window's content and its only page container. Around the pages it holds the sidebar with
// the two main pages, the account buttons, the language indicator and a transient message box. It
// chooses the start page whenever the window appears.
class ViewController : public NSNavigationContainerController, public MainWindowHost {
    Q_OBJECT
public:
    // How long the message box slides in, stays and fades out.
    struct MessageBoxTimings {
        std::chrono::milliseconds slide{200};
        std::chrono::milliseconds shown{3000};
        std::chrono::milliseconds fade{200};
    };
    static constexpr int kSidebarRows = 2;

    explicit ViewController(AppServices services, QWidget* parent = nullptr);
    ~ViewController() override;

    // The sidebar row whose page was last opened from the sidebar; -1 for none.
    int selectedRow = -1;

    QPointer<QWidget> contentView;
    QPointer<QTableWidget> tableView;
    QPointer<QPushButton> avatarButton;
    QPointer<QToolButton> downArrowButton;
    QPointer<QPushButton> languageBox;
    QPointer<QLabel> languageCountryFlagView;
    QPointer<QLabel> languageCodeView;
    QPointer<QFrame> rightBox;
    QPointer<QFrame> messageBox;
    QPointer<QLabel> messageText;

    MessageBoxTimings messageBoxTimings;
    // Where the web API's avatar requests go (the shared client unless a test says otherwise).
    std::shared_ptr<ServerRequest> serverRequest;

    // The pages of the main window: every identifier of the page table. Pages that are not built yet show
    // as the empty page.
    static PageFactory mainPageFactory();

    // The page identifiers of the sidebar rows.
    static QString pageIdForRow(int row);

    // The top page, or nothing when the stack is empty.
    NSNavigationController* topPage() const { return topViewController(); }

    // Pushes the page made for `identifier`, which the page carries as its object name.
    void pushController(const QString& identifier, const NavigationData& data = {}) override;

    void updateLanguageIndicator();
    void relaunch();
    void showStartPage();
    void showTutorialPage();
    void showLoginPage() override;
    void showMainPages() override;
    void showAvatarPopup();
    void uploadAvatar(const QImage& image) override;
    void logout();
    void showAccountMenu();
    void refreshAccountView() override;
    void highlightSidebarRow(int row, bool selected);
    void onSessionStarted();
    void onScheduleChanged();
    void hideMessageBox();
    void showMessage(const QString& text) override;
    void showMessageBox() override;
    void sidebarSelectionChanged();
    void showFullPage(const QString& identifier);

    // Pages that open a page of their own: no row is selected, in the table as in its colours.
    void deselectSidebar() override;
    // Shows or hides the sidebar column.
    void showSidebar(bool visible) override;

    void showLanguageMenu(QWidget* box);
    void enSelected();
    void zhSelected();
    void selectLanguage(InterfaceLanguage language);

    void loginButtonClicked();
    void messageBoxCloseButtonClicked();

    // The colour of a sidebar row: selected green or secondary grey.
    static QColor sidebarRowColor(bool selected);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void viewDidLoad();
    void slideMessageBoxIn();
    void viewWillAppear();
    void buildInterface();
    QWidget* makeSidebarCell(int row);
    void applySidebarCellColor(QWidget* cell, bool selected);
    void setAvatarImages(const QPixmap& image);
    void setAccountButtonsVisible(bool visible);
    void setMessageBoxTrailing(int trailing);
    void sendToHelper(const AppServices::HelperRequest& request);
    void print(const std::string& line) const;

    AppServices m_services;
    QPointer<QWidget> m_sidebar;
    int m_messageBoxTrailing = 16;
    bool m_didLoad = false;
};

} // namespace calmora
