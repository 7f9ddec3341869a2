#pragma once

#include "app/controls/NSClickableBox.h"
#include "app/navigation/NSNavigationContainerController.h"
#include "app/shell/AppServices.h"
#include "app/shell/LanguageChoice.h"
#include "app/shell/Sidebar.h"
#include "screens/common/MainWindowHost.h"

#include <QPointer>

class QFrame;
class QImage;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;

namespace calmora {

class Account;
class TopBar;
class TransientMessageBox;

// The main window's content and its only page container. It is made of parts: the sidebar with the two
// main pages, the top bar with the language indicator and the account buttons, the transient message box
// floating over the pages, and the account (the signed-in person's avatar, upload and sign-out). It
// chooses the start page whenever the window appears and switches between the full-window pages and the
// main pages beside the sidebar. Its outlets point into the parts; its operations are the parts' glue.
class ViewController : public NSNavigationContainerController,
                       public MainWindowHost,
                       public NSClickableBoxDelegate {
    Q_OBJECT
public:
    explicit ViewController(AppServices services, QWidget* parent = nullptr);
    ~ViewController() override;

    // The marked sidebar row: the one whose page, or a page belonging to it, is shown; -1 for none. It
    // follows the page shown (topPageChanged).
    int selectedRow = -1;

    QPointer<QWidget> contentView;
    QPointer<Sidebar> tableView;
    QPointer<QPushButton> avatarButton;
    QPointer<QToolButton> downArrowButton;
    QPointer<NSClickableBox> languageBox;
    QPointer<QLabel> languageCountryFlagView;
    QPointer<QLabel> languageCodeView;
    QPointer<QFrame> rightBox;
    QPointer<TransientMessageBox> messageBox;

    Sidebar* sidebar() const { return m_sidebar; }
    TopBar* topBar() const { return m_topBar; }
    Account* account() const { return m_account; }

    // The pages of the main window: every identifier of the page table. Pages that are not built yet show
    // as the empty page.
    static PageFactory mainPageFactory();

    // The page identifiers of the sidebar rows.
    static QString pageIdForRow(int row);

    // The top page, or nothing when the stack is empty.
    NSNavigationController* topPage() const { return topViewController(); }

    // Removes the top page. A page that replaced all pages (the immediate session page opened from the
    // first-run home, or the schedule editor that replaced it) leaves no page below it: the marked row's
    // page shows then, never an empty page area beside the sidebar.
    void pop() override;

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
    void showMessageBox() override;
    // A sidebar row was clicked: the row is marked and its page replaces all pages, unless that page
    // alone is shown already.
    void sidebarSelectionChanged(int row);
    void showFullPage(const QString& identifier);

    // The transient message box with another text; shown already, it takes the text and stays its time.
    void showMessage(const QString& text) override;
    // Pages that open a page of their own: no row is selected, in the sidebar as in its colours.
    void deselectSidebar() override;
    // The row of a page that was opened some other way than by the sidebar (the sign-in that ends on the
    // home page): marked as the selected row, without opening its page again.
    void markSidebarRow(int row);
    void markSidebarRowOf(const QString& mainPageId) override;
    // Shows or hides the sidebar column.
    void showSidebar(bool visible) override;

    // The language box was clicked.
    void boxClicked(NSClickableBox* box) override;
    void showLanguageMenu(QWidget* box);
    void enSelected();
    void zhSelected();
    // The language chosen in the menu: saved and told to the helper, with an offer to restart; the
    // language in effect asks nothing.
    void selectLanguage(InterfaceLanguage language);

    void loginButtonClicked();
    void messageBoxCloseButtonClicked();

    // The colour of a sidebar row: selected green or secondary grey.
    static QColor sidebarRowColor(bool selected);
    // Shows a menu of the top bar at `at` with its first entry current, as a menu opened from the
    // keyboard is: the arrow keys start there, and a screen reader reads the entry at once.
    static void popUpAtFirstEntry(QMenu* menu, const QPoint& at);

protected:
    void showEvent(QShowEvent* event) override;
    // Marks the row that belongs to the page now shown: a row's own page marks its row; any other page
    // marks the row that was marked when it was opened (its opener's row, or none when the opener
    // deselected the sidebar first), each time it shows again too.
    void topPageChanged() override;

private:
    void viewDidLoad();
    void viewWillAppear();
    void buildInterface();
    void setAvatarImages(const QPixmap& image);
    void setAccountButtonsVisible(bool visible);
    // Whether the row's own page is the one page on the stack.
    bool showsOnlyPageOfRow(int row) const;
    void sendToHelper(const AppServices::HelperRequest& request);
    // Saves the language for the next start and tells the helper, which speaks it from its next text on.
    void saveLanguageChoice(const LanguageOption& option);

    AppServices m_services;
    Sidebar* m_sidebar = nullptr;
    TopBar* m_topBar = nullptr;
    Account* m_account = nullptr;
};

} // namespace calmora
