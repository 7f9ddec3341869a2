/*
 * Builds the main window's widgets once, then drives a stack of pages inside contentView. Showing
 * the window leads through showEvent and viewWillAppear to showStartPage, which picks the
 * tutorial, the login page or the main pages from the saved choices and the current user's token.
 * Page switches empty the stack and push one page. The row in selectedRow is shared by clicks, pop
 * and topPageChanged, and markSidebarRow is where it is set, so that the number, the sidebar and
 * the row colours stay in step. Messages and session events end in the message box or in the home
 * page when that is on top.
 */
#include "app/shell/ViewController.h"

#include "app/navigation/EmptyViewController.h"
#include "app/shell/Account.h"
#include "app/shell/BtWindowController.h"
#include "app/shell/ShellImages.h"
#include "app/shell/Sidebar.h"
#include "app/shell/TopBar.h"
#include "app/shell/TransientMessageBox.h"
#include "app/shell/UserDefaults.h"
#include "app/style/Palette.h"
#include "app/threads/RunThen.h"
#include "records/SessionScheduleManager.h"
#include "records/User.h"
#include "screens/account/AccountPages.h"
#include "screens/blocklists/BlocklistPages.h"
#include "screens/common/PageOperations.h"
#include "screens/home/HomePages.h"
#include "screens/performance/PerformancePages.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace calmora {

namespace {

// Name of the dynamic property in which topPageChanged keeps the marked row on a page. Since it
// lives on the page object, it goes away with the page and needs no cleaning up.
constexpr char kMarkedRowProperty[] = "markedSidebarRow";

} // namespace

// The factory is made while the base class is still being constructed, which works because
// mainPageFactory is static and touches no member. The widgets must exist before viewDidLoad,
// which hands contentView to the container and pushes the first page into it.
ViewController::ViewController(AppServices services, QWidget* parent)
    : NSNavigationContainerController(mainPageFactory(), parent), m_services(std::move(services))
{
    buildInterface();
    viewDidLoad();
}

ViewController::~ViewController() = default;

QString ViewController::pageIdForRow(int row)
{
    return Sidebar::pageIdForRow(row);
}

QColor ViewController::sidebarRowColor(bool selected)
{
    return selected ? Palette::green() : Palette::secondaryText();
}

void ViewController::popUpAtFirstEntry(QMenu* menu, const QPoint& at)
{
    menu->popup(at);
    if (!menu->actions().isEmpty())
        menu->setActiveAction(menu->actions().front());
}

// Without a helper function in the services the request is dropped silently, so callers need no
// check of their own.
void ViewController::sendToHelper(const AppServices::HelperRequest& request)
{
    if (m_services.sendToHelper)
        m_services.sendToHelper(request);
}

PageFactory ViewController::mainPageFactory()
{
    PageFactory factory;
    addAccountPages(factory);
    addBlocklistPages(factory);
    addHomePages(factory);
    addPerformancePages(factory);
    // The fallback comes after the real pages are added and fills only the identifiers still
    // absent, so a page added above is kept. With every identifier registered, a push by one of
    // these names finds a page to make.
    for (const char* identifier :
         {"Tutorial", "Login", "Signup", "RecoverPassword", "HomeFirstTime", "Home", "Blocklists", "EditList",
          "AddSession", "ScheduleSession", "FocusTime", "FocusComplete", "DailyPerformance", "Share"}) {
        if (!factory.contains(QString::fromLatin1(identifier)))
            factory.add(QString::fromLatin1(identifier),
                        [] { return std::make_unique<EmptyViewController>(); });
    }
    return factory;
}

void ViewController::pop()
{
    NSNavigationContainerController::pop();
    // An empty stack makes topPageChanged return early, so selectedRow still holds the row marked
    // before the pop. With a hidden sidebar, as on the full-window pages, or with no row marked
    // (-1), nothing is pushed and the stack stays empty.
    if (viewControllers().isEmpty() && !m_sidebar->isHidden() && selectedRow >= 0)
        pushController(pageIdForRow(selectedRow));
}

// The parts: the sidebar at the leading side; beside it the page area (rightBox) with the top bar above
// the pages (contentView) and the message box floating over the top bar's free part.
void ViewController::buildInterface()
{
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Palette::cardBackground());
    setPalette(colours);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_sidebar = new Sidebar(this);
    m_sidebar->setObjectName(QStringLiteral("sidebar"));
    // The public outlets are second pointers to widgets owned through their Qt parents. They are
    // QPointers, so they turn null if a widget is destroyed.
    tableView = m_sidebar;
    connect(m_sidebar, &Sidebar::rowClicked, this, &ViewController::sidebarSelectionChanged);
    layout->addWidget(m_sidebar);

    rightBox = new QFrame(this);
    rightBox->setObjectName(QStringLiteral("rightBox"));
    rightBox->setAutoFillBackground(true);
    auto* rightLayout = new QVBoxLayout(rightBox);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);

    m_topBar = new TopBar(rightBox);
    m_topBar->setObjectName(QStringLiteral("topBar"));
    avatarButton = m_topBar->avatarButton();
    downArrowButton = m_topBar->downArrowButton();
    languageBox = m_topBar->languageBox();
    languageCountryFlagView = m_topBar->languageCountryFlagView();
    languageCodeView = m_topBar->languageCodeView();
    connect(m_topBar, &TopBar::accountMenuRequested, this, &ViewController::showAccountMenu);
    rightLayout->addWidget(m_topBar);

    contentView = new QWidget(rightBox);
    contentView->setObjectName(QStringLiteral("contentView"));
    rightLayout->addWidget(contentView, 1);
    layout->addWidget(rightBox, 1);

    // Messages show in the top bar beside the language box, where they cover neither the account
    // controls nor, when one line holds them, the buttons at the top of a page; a longer one grows
    // downwards over the page.
    messageBox = new TransientMessageBox(m_topBar->messageArea(), rightBox);
    connect(messageBox, &TransientMessageBox::closeClicked, this,
            &ViewController::messageBoxCloseButtonClicked);
    // The end of the showing time only starts the fade; the box hides itself when the fade is
    // over.
    connect(messageBox, &TransientMessageBox::timedOut, this, &ViewController::hideMessageBox);

    m_account = new Account(m_services, this);
    connect(m_account, &Account::avatarChanged, this, &ViewController::setAvatarImages);
    connect(m_account, &Account::avatarUploaded, this, &ViewController::refreshAccountView);
}

void ViewController::viewDidLoad()
{
    // The container view has to be set before the first push below, since pages are shown in it.
    setContainerView(contentView);
    // The avatar button is round: its pictures are drawn into a circle (TopBar::setAvatar).
    if (rightBox) {
        QPalette colours = rightBox->palette();
        colours.setColor(QPalette::Window, Palette::windowBackground());
        rightBox->setPalette(colours);
    }
    if (messageBox)
        messageBox->hide();
    if (languageBox)
        languageBox->setDelegate(this);
    updateLanguageIndicator();
    // Holds the page area until the window is shown; showStartPage then replaces this page.
    pushController(QStringLiteral("Empty"));
    if (m_services.refreshUserInfo)
        m_services.refreshUserInfo(User::current(), false,
                                   app::deliverTo(this, [this] { refreshAccountView(); }));
}

void ViewController::showEvent(QShowEvent* event)
{
    // Each time the window's content appears (not when the desktop merely restores it).
    if (!event->spontaneous())
        viewWillAppear();
    NSNavigationContainerController::showEvent(event);
}

// Runs again each time the window is shown after being hidden. As showStartPage empties the stack,
// pages open before the hiding are not kept.
void ViewController::viewWillAppear()
{
    // The window manager draws the title bar: the account buttons live in the top bar alone.
    if (auto* controller = BtWindowController::ofWindow(window()))
        controller->vc = this;
    refreshAccountView();
    showStartPage();
    if (auto* page = topPage())
        page->pageWillAppear();
}

void ViewController::showStartPage()
{
    // The launch mark is tested before the token: someone with a token but no launch mark still
    // gets the tutorial.
    if (!UserDefaults::contains(UserDefaults::kLaunched))
        showTutorialPage();
    else if (User::current()->token())
        showMainPages();
    else
        showLoginPage();
}

void ViewController::showTutorialPage()
{
    showFullPage(QStringLiteral("Tutorial"));
}

void ViewController::showLoginPage()
{
    showFullPage(QStringLiteral("Login"));
}

void ViewController::setAccountButtonsVisible(bool visible)
{
    m_topBar->setAccountButtonsVisible(visible);
}

void ViewController::showSidebar(bool visible)
{
    m_sidebar->setVisible(visible);
}

void ViewController::showFullPage(const QString& identifier)
{
    // Hidden at once rather than faded, so a message about the old page neither lingers over the
    // new one nor times out there.
    messageBox->hideNow();
    showSidebar(false);
    setAccountButtonsVisible(false);
    refreshAccountView();
    popAll();
    pushController(identifier);
}

void ViewController::showMainPages()
{
    messageBox->hideNow();
    showSidebar(true);
    setAccountButtonsVisible(true);
    refreshAccountView();
    // Marked before the push, because a page without a row of its own takes over whatever row is
    // marked when it arrives.
    markSidebarRow(0);
    const QString page = UserDefaults::contains(UserDefaults::kHomeFirstTime)
                             ? QStringLiteral("Home")
                             : QStringLiteral("HomeFirstTime");
    popAll();
    pushController(page);
}

void ViewController::loginButtonClicked()
{
    popAll();
    pushController(QStringLiteral("Login"));
    deselectSidebar();
}

void ViewController::sidebarSelectionChanged(int row)
{
    if (row < 0 || row >= m_sidebar->numberOfRows())
        return;
    // A row stays marked on pages that belong to its page (the complete page alone on the stack, the
    // schedule editor above Home): a click on it leads back to its page from all of them.
    const bool alreadyShown = showsOnlyPageOfRow(row);
    markSidebarRow(row);
    if (alreadyShown)
        return;
    popAll();
    pushController(pageIdForRow(row));
}

bool ViewController::showsOnlyPageOfRow(int row) const
{
    // The size is tested first, so topPage() is not null when its name is read.
    return viewControllers().size() == 1 && Sidebar::rowOfPage(topPage()->objectName()) == row;
}

void ViewController::highlightSidebarRow(int row, bool selected)
{
    if (SidebarRow* view = m_sidebar->rowView(row))
        view->setColor(sidebarRowColor(selected));
}

void ViewController::deselectSidebar()
{
    markSidebarRow(-1);
}

void ViewController::markSidebarRow(int row)
{
    // A number without a row view, such as -1, is stored as -1. The loop then recolours every row,
    // which also takes the green from the row marked before.
    selectedRow = m_sidebar->rowView(row) ? row : -1;
    m_sidebar->setSelectedRow(selectedRow);
    for (int each = 0; each < m_sidebar->numberOfRows(); ++each)
        highlightSidebarRow(each, each == selectedRow);
}

void ViewController::topPageChanged()
{
    NSNavigationController* page = topPage();
    if (!page)
        return;
    if (const int ownRow = Sidebar::rowOfPage(page->objectName()); ownRow >= 0) {
        markSidebarRow(ownRow);
        return;
    }
    // The page carries the row it was opened with, for as long as it lives.
    if (const QVariant kept = page->property(kMarkedRowProperty); kept.isValid())
        markSidebarRow(kept.toInt()); // shown again by a pop
    else
        page->setProperty(kMarkedRowProperty, selectedRow);
}

void ViewController::markSidebarRowOf(const QString& mainPageId)
{
    markSidebarRow(Sidebar::rowOfPage(mainPageId));
}

void ViewController::onSessionStarted()
{
    // The cast gives null both for an empty stack and for a page that is not a home page, and the
    // event is then ignored.
    if (auto* home = dynamic_cast<HomePageOperations*>(topPage()))
        home->refreshActiveSession();
}

void ViewController::onScheduleChanged()
{
    auto* home = dynamic_cast<HomePageOperations*>(topPage());
    if (!home)
        return;
    // Opened only once a home page is known to be on top, so other pages cost no reading of the
    // schedules.
    SessionScheduleManager store(User::current()->userId(), true);
    // The coming occurrences, as the page lists them when it appears.
    home->replaceSchedules(store.upcomingSchedules(platform::systemClock().now()));
}

void ViewController::showMessage(const QString& text)
{
    messageBox->present(text);
}

void ViewController::showMessageBox()
{
    showMessage(tr("Your blocklist has been saved."));
}

void ViewController::hideMessageBox()
{
    messageBox->fadeOut();
}

void ViewController::messageBoxCloseButtonClicked()
{
    // Closing by hand takes the same fade as the timeout; a click during a running fade changes
    // nothing, as fadeOut returns early.
    hideMessageBox();
}

} // namespace calmora
