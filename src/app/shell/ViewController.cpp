#include "app/shell/ViewController.h"

#include "app/navigation/EmptyViewController.h"
#include "app/shell/BtTitlebarViewController.h"
#include "app/shell/BtWindowController.h"
#include "app/shell/ShellImages.h"
#include "app/shell/UserDefaults.h"
#include "app/style/Palette.h"
#include "network/ServerRequest.h"
#include "records/SessionScheduleManager.h"
#include "records/User.h"
#include "screens/account/AccountPages.h"
#include "screens/blocklists/BlocklistPages.h"
#include "screens/common/PageOperations.h"
#include "screens/performance/PerformancePages.h"

#include <QApplication>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QShowEvent>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace calmora {

namespace {

constexpr int kAvatarSize = 32;
constexpr int kSidebarWidth = 220;
constexpr int kSidebarRowHeight = 48;
constexpr int kMessageBoxRestingTrailing = 16;

struct SidebarEntry {
    const char* pageId;
    const char* image;
    const char* label;
    const char* accessibilityId;
};

constexpr SidebarEntry kSidebar[ViewController::kSidebarRows] = {
    {"Home", "home-2", QT_TRANSLATE_NOOP("calmora::ViewController", "Home"), "HomeTab"},
    {"Blocklists", "clipboard-list", QT_TRANSLATE_NOOP("calmora::ViewController", "Blocklist"),
     "BlocklistTab"},
};

// The subviews of a sidebar cell, found by their tag as the interface description names them.
QLabel* cellImage(QWidget* cell)
{
    return cell ? cell->findChild<QLabel*>(QStringLiteral("tag1")) : nullptr;
}
QLabel* cellLabel(QWidget* cell)
{
    return cell ? cell->findChild<QLabel*>(QStringLiteral("tag2")) : nullptr;
}

} // namespace

ViewController::ViewController(AppServices services, QWidget* parent)
    : NSNavigationContainerController(mainPageFactory(), parent), m_services(std::move(services))
{
    buildInterface();
    viewDidLoad();
}

ViewController::~ViewController() = default;

QString ViewController::pageIdForRow(int row)
{
    return row >= 0 && row < kSidebarRows ? QString::fromLatin1(kSidebar[row].pageId) : QString();
}

QColor ViewController::sidebarRowColor(bool selected)
{
    return selected ? Palette::green() : Palette::secondaryText();
}

void ViewController::print(const std::string& line) const
{
    if (m_services.print)
        m_services.print(line);
}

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
    addPerformancePages(factory);
    for (const char* identifier :
         {"Tutorial", "Login", "Signup", "RecoverPassword", "HomeFirstTime", "Home", "Blocklists", "EditList",
          "AddSession", "ScheduleSession", "FocusTime", "FocusComplete", "DailyPerformance", "Share"}) {
        if (!factory.contains(QString::fromLatin1(identifier)))
            factory.add(QString::fromLatin1(identifier),
                        [] { return std::make_unique<EmptyViewController>(); });
    }
    return factory;
}

void ViewController::pushController(const QString& identifier, const NavigationData& data)
{
    auto* before = topViewController();
    NSNavigationContainerController::pushController(identifier, data);
    if (auto* page = topViewController(); page && page != before)
        page->setObjectName(identifier);
}

void ViewController::buildInterface()
{
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Palette::cardBackground());
    setPalette(colours);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_sidebar = new QWidget(this);
    m_sidebar->setObjectName(QStringLiteral("sidebar"));
    m_sidebar->setFixedWidth(kSidebarWidth);
    auto* sidebarLayout = new QVBoxLayout(m_sidebar);
    sidebarLayout->setContentsMargins(16, 24, 16, 24);
    sidebarLayout->setSpacing(24);
    auto* brand = new QHBoxLayout;
    brand->setSpacing(12);
    auto* logo = new QLabel(m_sidebar);
    logo->setPixmap(shellImage(QStringLiteral("logo-group"), QSize(40, 40)));
    auto* name = new QLabel(QStringLiteral("Calmora"), m_sidebar);
    name->setStyleSheet(QStringLiteral("color: #FAFAFA; font-size: 20px; font-weight: 700;"));
    brand->addWidget(logo);
    brand->addWidget(name, 1);
    sidebarLayout->addLayout(brand);

    tableView = new QTableWidget(kSidebarRows, 1, m_sidebar);
    tableView->setAccessibleName(QStringLiteral("Sidebar"));
    tableView->horizontalHeader()->hide();
    tableView->verticalHeader()->hide();
    tableView->horizontalHeader()->setStretchLastSection(true);
    tableView->verticalHeader()->setDefaultSectionSize(kSidebarRowHeight);
    tableView->setShowGrid(false);
    tableView->setFrameShape(QFrame::NoFrame);
    tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableView->setFocusPolicy(Qt::NoFocus);
    tableView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tableView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row colours show the selection; the table draws none of its own.
    tableView->setStyleSheet(QStringLiteral("QTableWidget { background: transparent; }"
                                            "QTableWidget::item:selected { background: transparent; }"));
    tableView->setFixedHeight(kSidebarRows * kSidebarRowHeight);
    for (int row = 0; row < kSidebarRows; ++row)
        tableView->setCellWidget(row, 0, makeSidebarCell(row));
    connect(tableView, &QTableWidget::itemSelectionChanged, this, &ViewController::sidebarSelectionChanged);
    // A click on the row the table still has selected (after a page deselected the sidebar) opens it too.
    connect(tableView, &QTableWidget::cellClicked, this, [this](int row, int) {
        if (row != selectedRow)
            sidebarSelectionChanged();
    });
    sidebarLayout->addWidget(tableView);
    sidebarLayout->addStretch();
    layout->addWidget(m_sidebar);

    rightBox = new QFrame(this);
    rightBox->setObjectName(QStringLiteral("rightBox"));
    rightBox->setAutoFillBackground(true);
    auto* rightLayout = new QVBoxLayout(rightBox);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);

    auto* topBar = new QHBoxLayout;
    topBar->setContentsMargins(16, 12, 16, 4);
    topBar->setSpacing(8);
    topBar->addStretch();

    languageBox = new QPushButton(rightBox);
    languageBox->setAccessibleName(QStringLiteral("LanguageBox"));
    languageBox->setFlat(true);
    languageBox->setCursor(Qt::PointingHandCursor);
    languageBox->setFixedSize(72, 32);
    languageBox->setStyleSheet(
        QStringLiteral("QPushButton { border: 1px solid #323B49; border-radius: 8px; }"));
    auto* languageLayout = new QHBoxLayout(languageBox);
    languageLayout->setContentsMargins(8, 4, 8, 4);
    languageLayout->setSpacing(6);
    languageCountryFlagView = new QLabel(languageBox);
    languageCountryFlagView->setFixedSize(20, 20);
    languageCountryFlagView->setScaledContents(true);
    languageCodeView = new QLabel(languageBox);
    languageCodeView->setStyleSheet(QStringLiteral("color: #FAFAFA; font-weight: 600;"));
    languageLayout->addWidget(languageCountryFlagView);
    languageLayout->addWidget(languageCodeView);
    connect(languageBox, &QPushButton::clicked, this, [this] { showLanguageMenu(languageBox); });
    topBar->addWidget(languageBox);

    avatarButton = new QPushButton(rightBox);
    avatarButton->setAccessibleName(QStringLiteral("AvatarButton"));
    avatarButton->setFixedSize(kAvatarSize, kAvatarSize);
    avatarButton->setIconSize(QSize(kAvatarSize, kAvatarSize));
    avatarButton->setFlat(true);
    connect(avatarButton, &QPushButton::clicked, this, &ViewController::showAccountMenu);
    topBar->addWidget(avatarButton);

    downArrowButton = new QToolButton(rightBox);
    downArrowButton->setAccessibleName(QStringLiteral("DownArrowButton"));
    downArrowButton->setAutoRaise(true);
    downArrowButton->setIcon(shellImage(QStringLiteral("down-arrow"), QSize(16, 16)));
    connect(downArrowButton, &QToolButton::clicked, this, &ViewController::showAccountMenu);
    topBar->addWidget(downArrowButton);
    rightLayout->addLayout(topBar);

    contentView = new QWidget(rightBox);
    contentView->setObjectName(QStringLiteral("contentView"));
    rightLayout->addWidget(contentView, 1);
    layout->addWidget(rightBox, 1);

    messageBox = new QFrame(rightBox);
    messageBox->setObjectName(QStringLiteral("messageBox"));
    messageBox->setStyleSheet(QStringLiteral("#messageBox { background: #1F2937; border: 1px solid #0CAF60;"
                                             " border-radius: 12px; } QLabel { color: #FAFAFA; }"
                                             " QToolButton { color: #CBD5E0; border: none; }"));
    auto* messageLayout = new QHBoxLayout(messageBox);
    messageLayout->setContentsMargins(16, 12, 8, 12);
    messageText = new QLabel(tr("Your blocklist has been saved."), messageBox);
    messageLayout->addWidget(messageText);
    auto* closeButton = new QToolButton(messageBox);
    closeButton->setAccessibleName(QStringLiteral("MessageBoxClose"));
    closeButton->setAutoRaise(true);
    closeButton->setText(QStringLiteral("×"));
    connect(closeButton, &QToolButton::clicked, this, &ViewController::messageBoxCloseButtonClicked);
    messageLayout->addWidget(closeButton);
    messageBox->adjustSize();
}

QWidget* ViewController::makeSidebarCell(int row)
{
    auto* cell = new QWidget;
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(12, 0, 12, 0);
    layout->setSpacing(12);
    auto* image = new QLabel(cell);
    image->setObjectName(QStringLiteral("tag1"));
    image->setFixedSize(24, 24);
    auto* label = new QLabel(cell);
    label->setObjectName(QStringLiteral("tag2"));
    layout->addWidget(image);
    layout->addWidget(label, 1);

    const auto& entry = kSidebar[row];
    label->setText(tr(entry.label));
    image->setAccessibleName(QString::fromLatin1(entry.accessibilityId));
    image->setProperty("imageResource", QString::fromLatin1(entry.image));
    applySidebarCellColor(cell, row == selectedRow);
    return cell;
}

void ViewController::applySidebarCellColor(QWidget* cell, bool selected)
{
    const QColor colour = sidebarRowColor(selected);
    if (auto* image = cellImage(cell)) {
        image->setPixmap(
            tintedShellImage(image->property("imageResource").toString(), QSize(24, 24), colour));
        image->setProperty("tintColor", colour);
    }
    if (auto* label = cellLabel(cell))
        label->setStyleSheet(QStringLiteral("color: %1; font-size: 15px;").arg(colour.name()));
}

void ViewController::viewDidLoad()
{
    setContainerView(contentView);
    if (avatarButton) {
        // A round button: the picture is clipped to a circle of the button's size.
        avatarButton->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: %1px; }")
                                        .arg(std::min(avatarButton->width(), avatarButton->height()) / 2));
    }
    if (rightBox) {
        QPalette colours = rightBox->palette();
        colours.setColor(QPalette::Window, Palette::windowBackground());
        rightBox->setPalette(colours);
    }
    if (messageBox)
        messageBox->hide();
    updateLanguageIndicator();
    pushController(QStringLiteral("Empty"));
    if (m_services.refreshUserInfo) {
        QPointer<ViewController> self(this);
        m_services.refreshUserInfo(User::current(), false, [self] { queueAccountViewRefresh(self); });
    }
    m_didLoad = true;
}

void ViewController::queueAccountViewRefresh(QPointer<ViewController> self)
{
    QMetaObject::invokeMethod(
        qApp,
        [self] {
            if (self)
                self->refreshAccountView();
        },
        Qt::QueuedConnection);
}

void ViewController::showEvent(QShowEvent* event)
{
    // Each time the window's content appears (not when the desktop merely restores it).
    if (!event->spontaneous())
        viewWillAppear();
    NSNavigationContainerController::showEvent(event);
}

void ViewController::viewWillAppear()
{
    if (auto* controller = BtWindowController::ofWindow(window())) {
        if (!controller->titlevc) {
            auto* titlebar = new BtTitlebarViewController(controller);
            titlebar->attachTo(*controller);
            controller->titlevc = titlebar;
        }
        controller->vc = this;
    }
    refreshAccountView();
    showStartPage();
    if (auto* page = topPage())
        page->pageWillAppear();
}

void ViewController::showStartPage()
{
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
    if (downArrowButton)
        downArrowButton->setVisible(visible);
    if (avatarButton)
        avatarButton->setVisible(visible);
    if (auto* controller = BtWindowController::ofWindow(window()); controller && controller->titlevc)
        controller->titlevc->setButtonsVisible(visible);
}

void ViewController::showSidebar(bool visible)
{
    if (m_sidebar)
        m_sidebar->setVisible(visible);
    if (tableView)
        tableView->setVisible(visible);
}

void ViewController::showFullPage(const QString& identifier)
{
    showSidebar(false);
    setAccountButtonsVisible(false);
    refreshAccountView();
    popAll();
    pushController(identifier);
}

void ViewController::showMainPages()
{
    showSidebar(true);
    setAccountButtonsVisible(true);
    refreshAccountView();
    if (tableView)
        tableView->selectRow(0);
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
}

void ViewController::sidebarSelectionChanged()
{
    if (!tableView)
        return;
    const auto rows = tableView->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    const int row = rows.front().row();
    if (row < 0 || row == selectedRow)
        return;
    highlightSidebarRow(selectedRow, false);
    highlightSidebarRow(row, true);
    popAll();
    pushController(pageIdForRow(row));
    selectedRow = row;
}

void ViewController::highlightSidebarRow(int row, bool selected)
{
    if (row < 0 || !tableView || row >= tableView->rowCount())
        return;
    if (auto* cell = tableView->cellWidget(row, 0))
        applySidebarCellColor(cell, selected);
}

void ViewController::deselectSidebar()
{
    selectedRow = -1;
    if (tableView) {
        const QSignalBlocker quiet(tableView);
        tableView->clearSelection();
        for (int row = 0; row < tableView->rowCount(); ++row)
            highlightSidebarRow(row, false);
    }
}

void ViewController::onSessionStarted()
{
    if (auto* home = dynamic_cast<HomePageOperations*>(topPage()))
        home->refreshActiveSession();
}

void ViewController::onScheduleChanged()
{
    auto* home = dynamic_cast<HomePageOperations*>(topPage());
    if (!home)
        return;
    SessionScheduleManager store(User::current()->userId(), true);
    home->replaceSchedules(store.activeSchedules());
}

void ViewController::setMessageBoxTrailing(int trailing)
{
    m_messageBoxTrailing = trailing;
    if (messageBox && rightBox)
        messageBox->move(rightBox->width() - trailing - messageBox->width(), 56);
}

void ViewController::resizeEvent(QResizeEvent* event)
{
    NSNavigationContainerController::resizeEvent(event);
    setMessageBoxTrailing(m_messageBoxTrailing);
}

void ViewController::showMessage(const QString& text)
{
    if (messageText)
        messageText->setText(text);
    if (messageBox && messageBox->isVisible())
        messageBox->adjustSize();
    else
        slideMessageBoxIn();
}

void ViewController::showMessageBox()
{
    if (messageText && !(messageBox && messageBox->isVisible()))
        messageText->setText(tr("Your blocklist has been saved."));
    slideMessageBoxIn();
}

void ViewController::slideMessageBoxIn()
{
    if (!messageBox || messageBox->isVisible())
        return;
    if (auto* controller = BtWindowController::ofWindow(window()); controller && controller->titlevc)
        controller->titlevc->setButtonsVisible(false);
    messageBox->adjustSize();
    setMessageBoxTrailing(-messageBox->width());
    messageBox->setGraphicsEffect(nullptr);
    messageBox->show();
    messageBox->raise();

    auto* slide = new QVariantAnimation(this);
    slide->setDuration(static_cast<int>(messageBoxTimings.slide.count()));
    slide->setStartValue(-messageBox->width());
    slide->setEndValue(kMessageBoxRestingTrailing);
    connect(slide, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setMessageBoxTrailing(value.toInt()); });
    connect(slide, &QVariantAnimation::finished, this, [this] {
        // Never cancelled: a close click before it fires only makes this a second, harmless fade.
        QTimer::singleShot(messageBoxTimings.shown, this, &ViewController::hideMessageBox);
    });
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void ViewController::hideMessageBox()
{
    if (!messageBox)
        return;
    auto* opacity = new QGraphicsOpacityEffect(messageBox);
    opacity->setOpacity(1.0);
    messageBox->setGraphicsEffect(opacity);
    auto* fade = new QPropertyAnimation(opacity, "opacity", this);
    fade->setDuration(static_cast<int>(messageBoxTimings.fade.count()));
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    connect(fade, &QPropertyAnimation::finished, this, [this] {
        if (messageBox)
            messageBox->hide();
        if (auto* controller = BtWindowController::ofWindow(window()); controller && controller->titlevc)
            controller->titlevc->setButtonsVisible(true);
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void ViewController::messageBoxCloseButtonClicked()
{
    hideMessageBox();
}

} // namespace calmora
