/*
 * Runs the page that edits one blocklist: its name, the applications and websites it marks, and
 * its own domains. The first viewWillAppear starts a load whose callback fills the members and
 * then builds the header and rows from them. Clicks change the marks and domains in memory at
 * once, and the rows concerned are then refreshed or rebuilt. Only saveBlocklist gathers the marks
 * into the blocklist and hands a copy to the store. Typed text lives in savedNameText and
 * savedAddSiteText, apart from the fields, so it does not depend on widgets that get replaced.
 */
#include "screens/blocklists/EditListViewController.h"

#include "app/controls/ControlImages.h"
#include "app/controls/GreenButton.h"
#include "app/controls/StringAugmentedTextField.h"
#include "app/controls/StyleTextField.h"
#include "app/controls/WebsiteButton.h"
#include "app/navigation/NSNavigationContainerController.h"
#include "app/style/AppStyle.h"
#include "app/style/FocusMark.h"
#include "app/style/Palette.h"
#include "app/style/TextStyle.h"
#include "app/style/ViewLayer.h"
#include "app/threads/RunThen.h"
#include "blocklists/BlocklistManager.h"
#include "blocklists/BlocklistSelections.h"
#include "helperlink/HelperProxy.h"
#include "records/User.h"
#include "screens/blocklists/ApplicationIcons.h"
#include "screens/blocklists/BlocklistNames.h"
#include "screens/blocklists/EditListData.h"
#include "screens/blocklists/EditListOutline.h"
#include "screens/blocklists/EditListTabBar.h"
#include "screens/blocklists/FullBlocklistViewController.h"
#include "screens/blocklists/OwnDomain.h"
#include "screens/common/BlocklistTitles.h"
#include "screens/common/MainWindowHost.h"
#include "screens/common/PageDialogs.h"
#include "screens/common/PageLook.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

namespace calmora {

namespace {

constexpr int kSideMargin = 32;
// These positions must match the order of the addTab calls in makeTabCell.
constexpr int kAppsTab = 0;
constexpr int kWebsitesTab = 1;
constexpr int kNameRowHeight = 78;
constexpr int kTabRowHeight = 41;
constexpr int kFieldHeight = 44;
constexpr double kCardRadius = 10;
// This must equal the context used in the table below; otherwise the lookup finds no translation
// and the stored name is shown.
const char* const kContext = "calmora::EditListViewController";

// The category names of the application catalogue, translated when shown.
[[maybe_unused]] const char* const kCategoryNames[] = {
    QT_TRANSLATE_NOOP("calmora::EditListViewController", "Business"),
    QT_TRANSLATE_NOOP("calmora::EditListViewController", "Developer Tools"),
    QT_TRANSLATE_NOOP("calmora::EditListViewController", "Education"),
    QT_TRANSLATE_NOOP("calmora::EditListViewController", "Entertainment"),
    QT_TRANSLATE_NOOP("calmora::EditListViewController", "Finance"),
    QT_TRANSLATE_NOOP("calmora::EditListViewController", "Games"),
    QT_TRANSLATE_NOOP("calmora::EditListViewController", "Graphics Design"),
    QT_TRANSLATE_NOOP("calmora::EditListViewController", "Health & Fitness"),
    QT_TRANSLATE_NOOP("calmora::EditListViewController", "Lifestyle"),
    QT_TRANSLATE_NOOP("calmora::EditListViewController", "Medical"),
    QT_TRANSLATE_NOOP("calmora::EditListViewController", "Music"),
    QT_TRANSLATE_NOOP("calmora::EditListViewController", "News"),
    QT_TRANSLATE_NOOP("calmora::EditListViewController", "Photography"),
    QT_TRANSLATE_NOOP("calmora::EditListViewController", "Productivity"),
    QT_TRANSLATE_NOOP("calmora::EditListViewController", "Reference"),
    QT_TRANSLATE_NOOP("calmora::EditListViewController", "Social Networking"),
    QT_TRANSLATE_NOOP("calmora::EditListViewController", "Sports"),
    QT_TRANSLATE_NOOP("calmora::EditListViewController", "Travel"),
    QT_TRANSLATE_NOOP("calmora::EditListViewController", "Utilities"),
    QT_TRANSLATE_NOOP("calmora::EditListViewController", "Video"),
    QT_TRANSLATE_NOOP("calmora::EditListViewController", "Weather"),
    QT_TRANSLATE_NOOP("calmora::EditListViewController", "Other"),
};

QString translatedCategoryName(const std::string& name)
{
    return QCoreApplication::translate(kContext, name.c_str());
}

QPixmap markImage(bool on, int size, qreal ratio)
{
    return controlImage(on ? QStringLiteral("block") : QStringLiteral("radio_button_unchecked"))
        .pixmap(QSize(size, size), ratio);
}

// The widget row that the outline shows at a visible row number, counted from the top.
QModelIndex indexAtVisibleRow(const QTreeView& outline, int row)
{
    if (row < 0 || !outline.model())
        return {};
    // indexBelow steps over the children of collapsed rows. With the first category collapsed, row
    // 1 is the second category; with it expanded, row 1 is its first application. A number past
    // the last row ends in an invalid index.
    QModelIndex index = outline.model()->index(0, 0);
    for (int i = 0; i < row && index.isValid(); ++i)
        index = outline.indexBelow(index);
    return index;
}

// The inverse of indexAtVisibleRow: it counts the rows above, so the first row gives 0. An invalid
// index gives -1, which indexAtVisibleRow turns back into an invalid one.
int visibleRowOf(const QTreeView& outline, QModelIndex index)
{
    if (!index.isValid())
        return -1;
    int row = 0;
    while ((index = outline.indexAbove(index)).isValid())
        ++row;
    return row;
}

// The Tab order of the widgets (each with the controls inside it) as listed.
void chainTabOrder(std::initializer_list<QWidget*> widgets)
{
    QWidget* previous = nullptr;
    for (QWidget* widget : widgets) {
        // A null entry leaves previous alone, so the chain closes over it: for A, null, B the
        // order goes from A to B.
        if (!widget)
            continue;
        if (previous)
            QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
}

} // namespace

EditListViewController::EditListViewController(QWidget* parent) : NSNavigationController(parent)
{
    setWindowTitle(QStringLiteral("EditList"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kSideMargin, 4, kSideMargin, 16);
    layout->setSpacing(4);

    auto* back = new FocusMarked<QToolButton>(this);
    back->setText(tr("Blocklists"));
    back->setAccessibleName(tr("Back to the blocklists"));
    back->setIcon(blocklistsImage(QStringLiteral("back")));
    back->setIconSize(QSize(20, 20));
    back->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    back->setAutoRaise(true);
    back->setCursor(Qt::PointingHandCursor);
    back->setFont(pageFont(15, QFont::Medium));
    setTitleColor(back, Palette::buttonTitle());
    connect(back, &QToolButton::clicked, this, &EditListViewController::backButtonClicked);
    layout->addWidget(back, 0, Qt::AlignLeft);
    backButton = back;

    // The name and tab rows, made once the blocklist is read; the Apps tab's outline and the Websites
    // tab's rows below them, one shown at a time. Every control is one of the page's own widgets, so
    // assistive technology reaches it and Tab visits it in order.
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("EditListHeader"));
    m_headerLayout = new QVBoxLayout(header);
    m_headerLayout->setContentsMargins(0, 0, 0, 0);
    m_headerLayout->setSpacing(0);
    layout->addWidget(header);

    // The model keeps the address of this member, so loading has to move new contents into the
    // same vector, and a model reset must follow before the outline is used again.
    m_model = new EditListOutlineModel(&categories, this);
    auto* outline = new BtOutlineView(this);
    outline->setAccessibleName(tr("Blocklist contents"));
    outline->setModel(m_model);
    outline->setItemDelegate(new ApplicationRowDelegate(outline));
    makePlainList(outline);
    // The view draws neither branch arrows nor indentation: the chevron in the category's widget
    // shows the state, and the delegate insets the application cards itself.
    outline->setRootIsDecorated(false);
    outline->setIndentation(0);
    outline->setUniformRowHeights(false);
    // clickRow already toggles a category, so the view's own double-click expansion would toggle
    // it once more.
    outline->setExpandsOnDoubleClick(false);
    outline->setItemsExpandable(true);
    outline->setAnimated(false);
    // The filter sees Enter and Space before the view does, which is how the keyboard gets to
    // clickRow.
    outline->installEventFilter(this);
    layout->addWidget(outline, 1);
    outlineView = outline;

    auto* websites = new QScrollArea(this);
    websites->setObjectName(QStringLiteral("WebsitesView"));
    websites->setAccessibleName(tr("Blocklist contents"));
    websites->setWidgetResizable(true);
    websites->setFrameShape(QFrame::NoFrame);
    // The scroll area takes no focus itself, so Tab does not stop on an empty frame before the
    // controls inside it.
    websites->setFocusPolicy(Qt::NoFocus);
    websites->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    websites->viewport()->setAutoFillBackground(false);
    websites->hide();
    layout->addWidget(websites, 1);
    websitesView = websites;
}

EditListViewController::~EditListViewController()
{
    // The popover goes first, while the page can still hear that it went (and ignores it).
    if (fullBlocklist) {
        // Deleting the popover emits destroyed, and the handler connected in showFullBlocklist
        // would then use this page's button and window while the page is being taken down. The
        // connection is therefore cut first.
        disconnect(fullBlocklist, nullptr, this, nullptr);
        delete fullBlocklist.data();
    }
}

void EditListViewController::viewDidLoad()
{
    if (!outlineView)
        return;
    outlineView->setClickRowDelegate(this);
    connect(outlineView, &QTreeView::expanded, this, &EditListViewController::expansionChanged);
    connect(outlineView, &QTreeView::collapsed, this, &EditListViewController::expansionChanged);
    // The selection model belongs to the model set on the outline in the constructor. Setting
    // another model would bring a new selection model and leave this connection behind.
    connect(outlineView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex& previous) {
                // Only category rows have an index widget. For an application row, or when there
                // was no previous row, markCard is given null.
                markCard(outlineView->indexWidget(previous), false);
                markCard(outlineView->indexWidget(current), true);
            });
}

void EditListViewController::viewWillAppear()
{
    // The first appearance loads and lets the callback build the rows. Later ones rebuild from the
    // members, so marks that were not saved yet are still there.
    if (!m_loaded) {
        startLoading();
        return;
    }
    buildWebsiteRows();
    reloadOutline();
}

void EditListViewController::startLoading()
{
    // The page may appear again before the data has arrived; m_loading keeps that from starting a
    // second load.
    if (m_loading || !outlineView)
        return;
    m_loading = true;
    const auto text = navigationData().text();
    // Without navigation text the name stays empty as an optional, which is different from a
    // blocklist named with an empty string.
    const std::optional<std::string> name = text ? std::optional(text->toStdString()) : std::nullopt;
    const auto user = User::current();
    const auto userFolder = user ? user->userFolder() : std::nullopt;
    // The name and folder are captured by value, so the loading step does not reach into the page.
    // Members are written in the second function only.
    app::runThen(
        this, [name, userFolder] { return loadEditListData(name, userFolder); },
        [this](EditListData data) {
            // The members are filled before any widget is made: makeNameCell reads blocklist and
            // m_nameFixed, updateSaveButton reads m_otherNames, and the category cells read
            // categories.
            blocklist = std::move(data.blocklist);
            categories = std::move(data.categories);
            websiteCategories = std::move(data.websiteCategories);
            websiteWebsites = std::move(data.websiteWebsites);
            m_otherNames = std::move(data.otherNames);
            m_nameFixed = data.nameFixed;
            m_loading = false;
            m_loaded = true;
            installHeader();
            buildWebsiteRows();
            reloadOutline();
            // Announced last, so a listener finds the header and the rows in place.
            emit loaded();
        });
}

void EditListViewController::buildWebsiteRows()
{
    // The calmora:: prefix picks the free function; without it the name would resolve to this
    // method. The rows depend on the three list sizes alone, so this must run after a domain is
    // added or removed and before reloadOutline.
    websiteRows = calmora::buildWebsiteRows(blocklist ? blocklist->customWebsites.size() : 0,
                                            websiteCategories.size(), websiteWebsites.size());
}

void EditListViewController::installHeader()
{
    // nameTextField also serves as the sign that the header exists, so a repeated call adds no
    // second name row.
    if (!m_headerLayout || nameTextField)
        return;
    QWidget* name = makeNameCell();
    name->setFixedHeight(kNameRowHeight);
    m_headerLayout->addWidget(name);
    QWidget* tabs = makeTabCell();
    tabs->setFixedHeight(kTabRowHeight);
    m_headerLayout->addWidget(tabs);
    // Shown at once (a layout would show them only on the next pass of the event loop), so the keyboard
    // can go on to them straight away.
    name->show();
    tabs->show();
    chainTabOrder({backButton, nameTextField, saveButton, tabBar, fullListButton, outlineView, websitesView});
    // A blocklist whose name can change starts at its name.
    if (nameTextField && nameTextField->isEnabled())
        nameTextField->setFocus(Qt::OtherFocusReason);
}

void EditListViewController::reloadOutline()
{
    if (!outlineView || !websitesView)
        return;
    outlineView->setVisible(selectApp);
    websitesView->setVisible(!selectApp);
    if (selectApp) {
        // The reset has to come first: it discards the widgets of the old category rows, and
        // installRowWidgets then gives the fresh rows new ones.
        m_model->reloadAll();
        installRowWidgets();
    } else {
        installWebsiteRows();
    }
}

void EditListViewController::installRowWidgets()
{
    // Called without a parent, rowCount counts the categories. Only they get widgets, which the
    // view then owns; application rows are left to the delegate.
    for (int category = 0; category < m_model->rowCount(); ++category) {
        if (QWidget* cell = makeCategoryCell(category))
            outlineView->setIndexWidget(m_model->categoryIndex(category), cell);
    }
}

void EditListViewController::installWebsiteRows()
{
    // Where the keyboard was among the old rows, it goes on in the new domain field.
    const bool hadFocus =
        websitesView->widget() && websitesView->widget()->isAncestorOf(QApplication::focusWidget());
    // It has no parent yet; setWidget below hands it to the scroll area, which owns it from then
    // on.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("WebsiteRows"));
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (const WebsiteRow& row : websiteRows) {
        QWidget* cell = makeWebsitesTabCell(row);
        if (!cell) {
            // A row without a widget still takes up its height, so blank rows space the others
            // apart.
            rows->addSpacing(static_cast<int>(row.rowHeight));
            continue;
        }
        cell->setFixedHeight(static_cast<int>(row.rowHeight));
        rows->addWidget(cell);
    }
    rows->addStretch(1);
    // The old rows go later: the click that rebuilt them may still be running in one of them.
    if (QWidget* old = websitesView->takeWidget()) {
        // takeWidget gives ownership back to the caller, so the old content has to be disposed of
        // here or it would stay in memory.
        old->hide();
        old->deleteLater();
    }
    websitesView->setWidget(content);
    // QScrollArea::setWidget switches this flag on, so it has to be cleared after that call.
    // Cleared earlier, the content would cover the page's background.
    content->setAutoFillBackground(false);
    chainTabOrder({fullListButton, outlineView, websitesView});
    // When the rows include the input row, makeWebsiteInputCell has already pointed
    // addSiteTextField at the new field in the loop above.
    if (hadFocus && addSiteTextField)
        addSiteTextField->setFocus(Qt::OtherFocusReason);
}

// --- the name row ---------------------------------------------------------------------------------

QWidget* EditListViewController::makeNameCell()
{
    auto* cell = new QWidget;
    cell->setObjectName(QStringLiteral("NameCell"));
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 10, 0, 0);
    layout->setSpacing(16);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);

    auto* field = new StyleTextField(cell);
    field->setAccessibleName(tr("Blocklist name"));
    field->setPlaceholderText(tr("Name your blocklist"));
    field->setFixedHeight(kFieldHeight);
    field->setFont(pageFont(17, QFont::DemiBold));
    // For a fixed name the shown title and the stored name can differ, so savedNameText is set
    // from the blocklist and not from the field. In the other cases the two are the same text.
    if (m_nameFixed && blocklist) {
        // A name that never changes is shown in the interface's language and saved as it is stored.
        field->setText(blocklistTitle(blocklist->name));
        savedNameText = QString::fromStdString(blocklist->name);
    } else if (savedNameText) {
        field->setText(*savedNameText);
    } else {
        field->setText(blocklist ? QString::fromStdString(blocklist->name) : QString());
        // Validation and saving read savedNameText and not the field, so it needs the starting
        // text even if the person types nothing.
        savedNameText = field->text();
    }
    QAction* clear = field->addAction(blocklistsImage(QStringLiteral("close")), QLineEdit::TrailingPosition);
    clear->setText(tr("Clear the name"));
    clear->setVisible(false);
    connect(clear, &QAction::triggered, this, &EditListViewController::nameClearButtonClicked);
    nameClearButton = clear;
    if (m_nameFixed) {
        // A disabled field gets no edit connection either, so savedNameText keeps the stored name
        // through to saving.
        field->setEnabled(false);
    } else {
        // Unlike textChanged, textEdited is emitted for the person's typing only. Calls such as
        // setText and clear do not come this way, so code that changes the text itself must also
        // update savedNameText and the button.
        connect(field, &QLineEdit::textEdited, this, &EditListViewController::nameTextChanged);
        // The weak pointer turns null once the action is destroyed, so a late focus report does
        // not touch a dead object.
        field->onFocusChange = [clear = QPointer<QAction>(clear)](bool focused) {
            if (clear)
                clear->setVisible(focused);
        };
    }
    nameTextField = field;
    column->addWidget(field);
    auto* problem = pageLabel(QString(), 12, QFont::Medium, Palette::yellow(), cell);
    problem->setObjectName(QStringLiteral("nameProblem"));
    problem->hide();
    nameProblemLabel = problem;
    column->addWidget(problem);
    column->addStretch();
    layout->addLayout(column, 1);

    auto* save = new GreenButton(tr("Save"), cell);
    save->setAccessibleName(tr("Save"));
    save->setFixedSize(120, kFieldHeight);
    save->setCursor(Qt::PointingHandCursor);
    connect(save, &QAbstractButton::clicked, this, &EditListViewController::saveButtonClicked);
    saveButton = save;
    layout->addWidget(save, 0, Qt::AlignTop);
    // Runs once both the button and the problem label exist, so the starting name is judged like a
    // typed one.
    updateSaveButton();
    return cell;
}

bool EditListViewController::isNameValid() const
{
    // A cleared name is passed on as no value at all, not as an empty string. The rules themselves
    // are in the free function, again chosen by its prefix.
    const std::optional<std::string> name =
        savedNameText ? std::optional(savedNameText->toStdString()) : std::nullopt;
    return calmora::isNameValid(name, blocklist.get(), m_otherNames);
}

void EditListViewController::updateSaveButton()
{
    const bool valid = isNameValid();
    if (saveButton)
        saveButton->setEnabled(valid);
    if (!nameProblemLabel)
        return;
    QString problem;
    const std::string name = savedNameText ? trimmedName(savedNameText->toStdString()) : std::string();
    // Blanks alone are no name, which the disabled button says well enough.
    if (!valid && !name.empty() && blocklist) {
        // The message is found by elimination: a refused name that is neither blank nor the
        // exception list's is reported as taken. A further reason for refusal in
        // calmora::isNameValid would need its own text here.
        problem = name == BlocklistManager::kExceptionListName
                      ? tr("This name belongs to the exception list.")
                      : tr("Another blocklist already has this name.");
    }
    nameProblemLabel->setText(problem);
    nameProblemLabel->setVisible(!problem.isEmpty());
}

void EditListViewController::nameTextChanged(const QString& text)
{
    savedNameText = text;
    updateSaveButton();
}

void EditListViewController::clearTextField(StyleTextField* field, std::optional<QString>& savedText)
{
    if (field)
        field->clear();
    // clear() does not emit textEdited, so the saved text has to be dropped here; otherwise the
    // old text would still be used for the next rebuild or save.
    savedText.reset();
    if (field)
        field->setFocus(Qt::OtherFocusReason);
}

void EditListViewController::nameClearButtonClicked()
{
    clearTextField(nameTextField, savedNameText);
    // No name is no valid name: the button follows as it does for typing.
    updateSaveButton();
}

// --- the tab row ----------------------------------------------------------------------------------

QWidget* EditListViewController::makeTabCell()
{
    auto* cell = new QWidget;
    cell->setObjectName(QStringLiteral("TabCell"));
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    auto* tabs = new EditListTabBar(cell);
    tabs->addTab(tr("Apps"));
    tabs->addTab(tr("Websites"));
    // The tab is chosen before the signal is connected, so this first choice does not run showTab
    // while the header is still being built.
    tabs->setCurrentIndex(selectApp ? kAppsTab : kWebsitesTab);
    connect(tabs, &QTabBar::currentChanged, this, [this](int index) { showTab(index == kAppsTab); });
    layout->addWidget(tabs, 0, Qt::AlignBottom);
    tabBar = tabs;
    layout->addStretch(1);

    auto* full = new FocusMarked<QPushButton>(tr("View full list"), cell);
    full->setFlat(true);
    full->setAccessibleName(tr("View full list"));
    full->setIcon(blocklistsImage(QStringLiteral("list")));
    full->setIconSize(QSize(20, 20));
    full->setCursor(Qt::PointingHandCursor);
    full->setFont(pageFont(14, QFont::DemiBold));
    setLook(full, Look::frameless);
    setTitleColor(full, Palette::green());
    connect(full, &QPushButton::clicked, this, &EditListViewController::viewFullBlocklistButtonClicked);
    layout->addWidget(full, 0, Qt::AlignVCenter);
    fullListButton = full;
    return cell;
}

void EditListViewController::tabAppsClicked()
{
    showTab(true);
}

void EditListViewController::tabWebsitesClicked()
{
    showTab(false);
}

void EditListViewController::showTab(bool apps)
{
    // The tab bar's change comes back here: the bar and the page always show the same tab.
    if (tabBar && tabBar->currentIndex() != (apps ? kAppsTab : kWebsitesTab)) {
        // With the bar on Apps, showTab(false) sets index 1; the bar's signal calls showTab(false)
        // again, and that inner call finds the bar in agreement and changes the page. Hence the
        // return here, which avoids doing the work twice.
        tabBar->setCurrentIndex(apps ? kAppsTab : kWebsitesTab);
        return;
    }
    // Asking for the tab already shown changes nothing, so its rows, expansion and focus are left
    // alone.
    if (selectApp == apps)
        return;
    selectApp = apps;
    reloadOutline();
}

// --- the Apps tab ---------------------------------------------------------------------------------

QWidget* EditListViewController::makeCategoryCell(int categoryIndex)
{
    // The caller gets null for a position outside the list and then installs no widget for it.
    if (categoryIndex < 0 || categoryIndex >= static_cast<int>(categories.size()))
        return nullptr;
    const AppCategory& category = *categories[static_cast<std::size_t>(categoryIndex)];
    auto* cell = new QWidget;
    cell->setObjectName(QStringLiteral("CategoryCell"));
    cell->setCursor(Qt::PointingHandCursor);
    auto* outer = new QVBoxLayout(cell);
    outer->setContentsMargins(0, 4, 0, 4);
    QFrame* card = pageCard(cell, kCardRadius);
    outer->addWidget(card);
    auto* layout = new QHBoxLayout(card);
    layout->setContentsMargins(14, 0, 16, 0);
    layout->setSpacing(12);

    const QString title = translatedCategoryName(category.name);
    auto* check = new QToolButton(card);
    check->setObjectName(QStringLiteral("check"));
    check->setCheckable(true);
    check->setAutoRaise(true);
    check->setIconSize(QSize(24, 24));
    check->setAccessibleName(tr("Block every app in %1").arg(title));
    setLook(check, Look::frameless);
    // This listens to clicked and not to toggled, because fillCategoryCell calls setChecked on
    // every refresh. With toggled, a mere refresh could write marks to the whole category.
    connect(check, &QToolButton::clicked, this, [this, check] { blockCategoryButtonClicked(check); });
    layout->addWidget(check);

    auto* name = new StringAugmentedTextField(title, card);
    name->setObjectName(QStringLiteral("name"));
    // The stored name travels along with the translated title, since blockCategoryButtonClicked
    // finds the category by it. Matching the title would fail in other languages.
    name->augmentedString = QString::fromStdString(category.name);
    name->setFont(pageFont(16, QFont::DemiBold));
    setForegroundColor(name, Palette::white());
    layout->addWidget(name);

    auto* count = pageLabel(QString(), 12, QFont::Bold, Palette::white(), card);
    count->setObjectName(QStringLiteral("count"));
    count->setAlignment(Qt::AlignCenter);
    count->setMinimumWidth(24);
    count->setContentsMargins(7, 2, 7, 2);
    ViewLayer* countLayer = ViewLayer::of(count);
    countLayer->setBackgroundColor(Palette::green());
    countLayer->setCornerRadius(10);
    layout->addWidget(count, 0, Qt::AlignVCenter);
    layout->addStretch(1);

    // The number selects the plural form in the translation. It is set once per cell, as marking
    // applications does not change how many there are.
    auto* total = pageLabel(tr("%n app(s)", nullptr, static_cast<int>(category.apps.size())), 13,
                            QFont::Medium, Palette::secondaryText(), card);
    layout->addWidget(total);
    auto* chevron = new QLabel(card);
    chevron->setObjectName(QStringLiteral("chevron"));
    chevron->setFixedSize(24, 24);
    layout->addWidget(chevron);

    // The cell is passed in directly because it is not in the outline yet; refreshCategoryCell
    // would look it up there and not find it.
    fillCategoryCell(cell, categoryIndex);
    return cell;
}

QWidget* EditListViewController::categoryCell(int categoryIndex) const
{
    // On the Websites tab there is nothing to refresh, so callers get null. Returning to Apps
    // builds every category cell anew from the current marks.
    if (!outlineView || !selectApp)
        return nullptr;
    return outlineView->indexWidget(m_model->categoryIndex(categoryIndex));
}

void EditListViewController::refreshCategoryCell(int categoryIndex)
{
    if (QWidget* cell = categoryCell(categoryIndex))
        fillCategoryCell(cell, categoryIndex);
}

// The mark is on while any application of the category is marked; the count says how many are.
void EditListViewController::fillCategoryCell(QWidget* cell, int categoryIndex)
{
    if (!cell || categoryIndex < 0 || categoryIndex >= static_cast<int>(categories.size()))
        return;
    const AppCategory& category = *categories[static_cast<std::size_t>(categoryIndex)];
    const auto marked = std::count_if(category.apps.begin(), category.apps.end(),
                                      [](const AppInfoPtr& app) { return app->block; });
    const qreal ratio = cell->devicePixelRatioF();
    if (auto* check = cell->findChild<QToolButton*>(QStringLiteral("check"))) {
        // With 2 of 5 applications marked the box is checked and the count reads 2. The next click
        // unchecks it, and blockCategoryButtonClicked then clears all five; with none marked, a
        // click marks all.
        check->setChecked(marked > 0);
        check->setIcon(markImage(marked > 0, 24, ratio));
    }
    if (auto* count = cell->findChild<QLabel*>(QStringLiteral("count"))) {
        count->setText(QString::number(marked));
        count->setVisible(marked > 0);
    }
    if (auto* chevron = cell->findChild<QLabel*>(QStringLiteral("chevron"))) {
        const bool expanded = outlineView && outlineView->isExpanded(m_model->categoryIndex(categoryIndex));
        chevron->setPixmap(
            blocklistsImage(expanded ? QStringLiteral("chevron-up") : QStringLiteral("chevron-down"))
                .pixmap(QSize(24, 24), ratio));
        // A pixmap does not tell which picture it was made from, so the name is kept beside it as
        // a property.
        chevron->setProperty("image",
                             expanded ? QStringLiteral("chevron-up") : QStringLiteral("chevron-down"));
    }
}

void EditListViewController::expansionChanged(const QModelIndex& index)
{
    // Serves both expanded and collapsed, as fillCategoryCell asks the outline for the present
    // state. The mark and count are worked out again with it, unchanged.
    refreshCategoryCell(m_model->categoryIndexOf(index));
}

void EditListViewController::blockCategoryButtonClicked(QAbstractButton* sender)
{
    if (!sender || !sender->parentWidget())
        return;
    // The box and the name share the card as parent, so the search from there stays within one
    // category's cell.
    const auto* name = sender->parentWidget()->findChild<StringAugmentedTextField*>(QStringLiteral("name"));
    if (!name)
        return;
    const std::string categoryName = name->augmentedString.toStdString();
    const auto found =
        std::find_if(categories.begin(), categories.end(),
                     [&](const AppCategoryPtr& category) { return category->name == categoryName; });
    if (found == categories.end())
        return;
    // The category's own whole-category flag stays as it was loaded.
    for (const auto& app : (*found)->apps)
        app->block = sender->isChecked();
    const int categoryIndex = static_cast<int>(found - categories.begin());
    // The category row is a widget and does not follow the model's signals, so it is refreshed by
    // hand. categoryChanged then makes the painted application rows show their new marks.
    refreshCategoryCell(categoryIndex);
    m_model->categoryChanged(categoryIndex);
}

void EditListViewController::clickRow(BtOutlineView* outline, int row)
{
    // Mouse clicks come through the outline's click delegate and key presses through eventFilter.
    // The row is a visible row number, and -1, meaning no current row, ends at the validity check
    // below.
    if (!selectApp || !outline)
        return;
    const QModelIndex index = indexAtVisibleRow(*outline, row);
    if (!index.isValid())
        return;
    switch (m_model->kindOf(index)) {
    case EditListOutlineModel::Kind::category:
        if (outline->isExpanded(index))
            outline->collapse(index);
        else
            outline->expand(index);
        break;
    case EditListOutlineModel::Kind::application: {
        const AppInfoPtr app = m_model->applicationAt(index);
        if (!app)
            break;
        // The pointer leads to the entry that categories holds, so the flipped mark is what the
        // model reports next and what saveBlocklist collects.
        app->block = !app->block;
        m_model->applicationChanged(m_model->categoryIndexOf(index), index.row());
        // The category that lists an application of that name follows: its mark and count.
        const auto holder =
            std::find_if(categories.begin(), categories.end(), [&](const AppCategoryPtr& category) {
                return std::any_of(category->apps.begin(), category->apps.end(),
                                   [&](const AppInfoPtr& other) { return other->name == app->name; });
            });
        if (holder != categories.end())
            refreshCategoryCell(static_cast<int>(holder - categories.begin()));
        break;
    }
    default:
        break;
    }
}

// --- the Websites tab -----------------------------------------------------------------------------

QWidget* EditListViewController::makeWebsitesTabCell(const WebsiteRow& row)
{
    // Rows of this type are told apart by name; the others stand for a slice of a list and are
    // picked by row number. A name not handled here returns null, which installWebsiteRows turns
    // into a gap of the row's height.
    if (row.type == RowType::UI) {
        if (row.name == "WebsiteInput")
            return makeWebsiteInputCell();
        if (row.name == "WebsiteTitleCell")
            return makeWebsiteTitleCell();
        if (row.name == "SeparatorCell") {
            auto* cell = new QWidget;
            cell->setObjectName(QStringLiteral("SeparatorCell"));
            auto* layout = new QVBoxLayout(cell);
            layout->setContentsMargins(0, 7, 0, 7);
            auto* line = new QFrame(cell);
            line->setFixedHeight(1);
            ViewLayer::of(line)->setBackgroundColor(Palette::controlBackground());
            layout->addWidget(line);
            return cell;
        }
        return nullptr; // "BlankCell": a gap
    }
    return makeWebsiteButtonsCell(row);
}

QWidget* EditListViewController::makeWebsiteInputCell()
{
    auto* cell = new QWidget;
    cell->setObjectName(QStringLiteral("WebsiteInputCell"));
    auto* layout = new QVBoxLayout(cell);
    layout->setContentsMargins(0, 16, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(
        pageLabel(tr("Add a website of your own"), 15, QFont::DemiBold, Palette::white(), cell));

    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    auto* field = new StyleTextField(cell);
    field->setAccessibleName(tr("Domain"));
    field->setPlaceholderText(tr("Enter a domain"));
    field->setFixedHeight(kFieldHeight);
    // The field is made anew whenever the rows are rebuilt, for example after a change of tab, so
    // unfinished text is put back from savedAddSiteText.
    if (savedAddSiteText)
        field->setText(*savedAddSiteText);
    QAction* clear = field->addAction(blocklistsImage(QStringLiteral("close")), QLineEdit::TrailingPosition);
    clear->setText(tr("Clear the domain"));
    clear->setVisible(false);
    connect(clear, &QAction::triggered, this, &EditListViewController::addSiteClearButtonClicked);
    addSiteClearButton = clear;
    field->onFocusChange = [clear = QPointer<QAction>(clear)](bool focused) {
        if (clear)
            clear->setVisible(focused);
    };
    connect(field, &QLineEdit::textEdited, this, &EditListViewController::addSiteTextChanged);
    // Return takes the same path as the Add button. An accepted domain rebuilds the rows while
    // this field's signal is still running, which is why installWebsiteRows defers deleting them.
    connect(field, &QLineEdit::returnPressed, this, &EditListViewController::addSiteButtonClicked);
    // Each rebuild moves this pointer, and those for the button, clear action and problem label,
    // to the newest cell, so the other methods act on the visible one.
    addSiteTextField = field;
    row->addWidget(field, 1);

    auto* add = new FocusMarked<QPushButton>(tr("Add"), cell);
    add->setAccessibleName(tr("Add the domain"));
    add->setFixedSize(120, kFieldHeight);
    add->setCursor(Qt::PointingHandCursor);
    add->setFont(pageFont(15, QFont::DemiBold));
    add->setFlat(true);
    setLook(add, Look::frameless);
    ViewLayer* layer = ViewLayer::of(add);
    layer->setCornerRadius(12);
    layer->setBorder(Palette::green(), 1);
    layer->setMasksToBounds(true);
    setTitleColor(add, Palette::green());
    connect(add, &QPushButton::clicked, this, &EditListViewController::addSiteButtonClicked);
    addSiteButton = add;
    row->addWidget(add);
    layout->addLayout(row);

    auto* problem = pageLabel(QString(), 12, QFont::Medium, Palette::yellow(), cell);
    problem->setObjectName(QStringLiteral("domainProblem"));
    problem->hide();
    addSiteProblemLabel = problem;
    layout->addWidget(problem);
    layout->addStretch();
    return cell;
}

QWidget* EditListViewController::makeWebsiteTitleCell()
{
    // The exception list holds what stays open, not what is kept away.
    const bool exceptionList = blocklist && blocklist->uuid == BlocklistManager::kExceptionListUuid;
    return titledCell(QStringLiteral("WebsiteTitleCell"), tr("Website categories and popular websites"),
                      exceptionList ? tr("Tick what stays open during every focus session.")
                                    : tr("Tick what this blocklist keeps out of reach."),
                      {15, QFont::DemiBold, 13, 4, QMargins(0, 10, 0, 8)});
}

QWidget* EditListViewController::makeWebsiteButtonsCell(const WebsiteRow& row)
{
    auto* cell = new QWidget;
    cell->setObjectName(QStringLiteral("WebsiteCell"));
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(4, 8, 0, 8);
    layout->setSpacing(12);
    // An empty widget with the same stretch fills each unused slot, so buttons in a partly filled
    // last row do not grow wider than those above.
    const auto placeholder = [&] {
        layout->addWidget(new QWidget(cell), 1);
    };

    if (row.type == RowType::Custom) {
        // Without a blocklist there are no own domains to show, and the row stays an empty cell of
        // its height.
        if (!blocklist)
            return cell;
        const auto& domains = blocklist->customWebsites;
        for (std::size_t i = 0; i < kCustomPerRow; ++i) {
            // Positions run on from row to row: with three to a row, slot 1 of row 2 would be
            // entry 7, as 2 * 3 + 1.
            const std::size_t u = static_cast<std::size_t>(row.row) * kCustomPerRow + i;
            if (u >= domains.size()) {
                placeholder();
                continue;
            }
            // The button remembers the position in customWebsites, which holds only until that
            // list changes. It is shown checked since being in the list is what counts; a click
            // removes the domain.
            auto* button = new WebsiteButton(WebsiteButtonType::custom, static_cast<int>(u), cell);
            button->setChecked(true);
            const QString domain = QString::fromStdString(domains[u]);
            button->configure(domain);
            button->setAccessibleName(tr("Remove %1").arg(domain));
            button->setToolTip(tr("Click to remove %1").arg(domain));
            connect(button, &QAbstractButton::clicked, this,
                    [this, button] { customWebsiteButtonClicked(button); });
            layout->addWidget(button, 1);
        }
        return cell;
    }

    const bool chinese = interfaceIsSimplifiedChinese();
    const bool categoryRow = row.type == RowType::Category;
    const auto& entries = categoryRow ? websiteCategories : websiteWebsites;
    for (std::size_t i = 0; i < kEntriesPerRow; ++i) {
        // The same numbering as for own domains. This position goes into the button, and
        // websiteButtonClicked uses it to find the entry again, so the lists must not be reordered
        // while the buttons exist.
        const std::size_t j = static_cast<std::size_t>(row.row) * kEntriesPerRow + i;
        if (j >= entries.size()) {
            placeholder();
            continue;
        }
        const WebsiteCategory& entry = *entries[j];
        auto* button =
            new WebsiteButton(categoryRow ? WebsiteButtonType::category : WebsiteButtonType::website,
                              static_cast<int>(j), cell);
        button->setChecked(entry.block);
        // Read out as it is shown; found by its catalogue name.
        button->configure(websiteTitle(entry, chinese));
        button->setObjectName(QString::fromStdString(entry.name));
        connect(button, &QAbstractButton::clicked, this, [this, button] { websiteButtonClicked(button); });
        layout->addWidget(button, 1);
    }
    return cell;
}

void EditListViewController::websiteButtonClicked(WebsiteButton* sender)
{
    if (!sender)
        return;
    const bool on = sender->isChecked();
    const auto mark = [&](std::vector<WebsiteCategoryPtr>& list) {
        // The index belongs to the list named by the button's type, and one outside that list is
        // ignored.
        if (sender->index() >= 0 && sender->index() < static_cast<int>(list.size()))
            list[static_cast<std::size_t>(sender->index())]->block = on;
    };
    if (sender->websiteButtonType() == WebsiteButtonType::category)
        mark(websiteCategories);
    else if (sender->websiteButtonType() == WebsiteButtonType::website)
        mark(websiteWebsites);
    // The picture alone is exchanged. The rows are not rebuilt, so the button stays in place and
    // keeps the keyboard.
    if (QLabel* image = sender->nImageView())
        image->setPixmap(markImage(on, 24, image->devicePixelRatioF()));
}

void EditListViewController::customWebsiteButtonClicked(WebsiteButton* sender)
{
    if (!sender || !blocklist || sender->index() < 0 ||
        sender->index() >= static_cast<int>(blocklist->customWebsites.size()))
        return;
    // Removal moves later domains down: after erasing position 1 of three, the domain from
    // position 2 sits at 1. The remaining buttons would then carry old positions, so all rows are
    // rebuilt.
    blocklist->customWebsites.erase(blocklist->customWebsites.begin() + sender->index());
    buildWebsiteRows();
    reloadOutline();
}

void EditListViewController::addSiteButtonClicked()
{
    addCustomWebsite();
}

void EditListViewController::addCustomWebsite()
{
    if (!blocklist || !addSiteTextField)
        return;
    const DomainCheck check = checkOwnDomain(addSiteTextField->text());
    if (!check.accepted()) {
        // The typed text stays for the person to correct.
        showDomainProblem(domainProblemText(check.problem));
        return;
    }
    // This must happen before the rebuild, or makeWebsiteInputCell would put the accepted domain
    // back into the new field.
    savedAddSiteText.reset();
    auto& domains = blocklist->customWebsites;
    // The comparison uses the domain returned by the check, not the raw text. One already in the
    // list is not added twice, yet the field is emptied just as after a successful addition.
    if (std::find(domains.begin(), domains.end(), check.domain) == domains.end())
        domains.push_back(check.domain);
    buildWebsiteRows();
    reloadOutline();
}

void EditListViewController::showDomainProblem(const QString& text)
{
    if (!addSiteProblemLabel)
        return;
    // An empty text hides the label, so callers pass one to take the message away.
    addSiteProblemLabel->setText(text);
    addSiteProblemLabel->setVisible(!text.isEmpty());
}

void EditListViewController::addSiteTextChanged(const QString& text)
{
    savedAddSiteText = text;
    // A message about the earlier text no longer applies once the person edits it; the next check
    // happens on Add or Return.
    showDomainProblem(QString());
}

void EditListViewController::addSiteClearButtonClicked()
{
    // Clearing goes around addSiteTextChanged, so the message has to be removed separately
    // afterwards.
    clearTextField(addSiteTextField, savedAddSiteText);
    showDomainProblem(QString());
}

// --- saving, the popover, leaving -----------------------------------------------------------------

void EditListViewController::saveButtonClicked()
{
    saveBlocklist();
}

void EditListViewController::saveBlocklist()
{
    // One save at a time: a second one of a new blocklist would try to add it again. A name that breaks
    // the rules is never stored, whatever state the button is in.
    if (!blocklist || m_saving || !isNameValid())
        return;
    // Held until the callback below runs, whether the store succeeded or not; clicks on Save in
    // between do nothing.
    m_saving = true;
    // A name stored with its blanks before names were trimmed stays as it is until the person changes it:
    // sessions and schedules find their blocklist by that name.
    if (const std::string name = trimmedName(savedNameText->toStdString());
        name != trimmedName(blocklist->name))
        blocklist->name = name;
    // Until now the marks existed only in the page's lists. The blocklist in memory takes them
    // before the result is known, so after a failure they are still there for another try.
    collectAppSelections(*blocklist, categories);
    collectWebsiteSelections(*blocklist, websiteCategories, websiteWebsites);
    blocklist->updateTime = std::chrono::system_clock::now();

    // The store and the helper get a copy: the marks may change again while they work.
    const auto user = User::current();
    const auto userFolder = user ? user->userFolder() : std::nullopt;
    // The first function works from its captured copy and folder and the second updates the page,
    // so anything the storing step needs has to be captured by value.
    app::runThen(
        this,
        [saved = copyOf(*blocklist), userFolder] {
            // Storing comes before the request, so the helper is told to reload only after the new
            // contents have been stored.
            const bool stored = storeBlocklist(saved, userFolder);
            // Told even when the page has gone meanwhile; nothing to reload when nothing was stored.
            if (stored)
                HelperProxy::sendRequest(
                    [&](BrisktideHelperProtocol& helper) { helper.reloadBlocklistWithUuid(saved.uuid); });
            return stored;
        },
        [this](bool stored) {
            // Cleared before any message is shown, so the page accepts another save after a
            // failure too.
            m_saving = false;
            MainWindowHost* host = mainWindowHost(this);
            if (stored) {
                if (host)
                    host->showMessageBox();
            } else {
                const QString failure = tr("Your blocklist could not be saved. Please try again.");
                // Without a main window host the failure is still reported, through the page's own
                // dialogs. A success then shows no message and is announced by the signal alone.
                if (host)
                    host->showMessage(failure);
                else
                    pageDialogs().information(this, failure, QString());
            }
            emit saveFinished(stored);
        });
}

void EditListViewController::viewFullBlocklistButtonClicked()
{
    showFullBlocklist();
}

FullBlocklistContents EditListViewController::fullBlocklistContents() const
{
    // Built from the lists in memory, so the popover includes marks and domains that have not been
    // saved yet.
    return calmora::fullBlocklistContents(categories, websiteCategories, websiteWebsites, blocklist.get());
}

void EditListViewController::showFullBlocklist()
{
    auto* popover = new FullBlocklistViewController(this);
    FullBlocklistContents contents = fullBlocklistContents();
    // Both lists have to be in place before reloadData, and the popover is positioned after it so
    // that its width can be used for centring.
    popover->fullListApps = std::move(contents.apps);
    popover->fullListWebsites = std::move(contents.websites);
    popover->reloadData();
    // Centred over the page, just below the row of tabs.
    const QWidget* anchor = fullListButton ? static_cast<QWidget*>(fullListButton.data()) : this;
    // The button's lower edge is converted to the page's coordinates: an edge at 120 puts the
    // popover's top at 128. Without the button, the page itself serves as the anchor.
    const int top = anchor->mapTo(this, QPoint(0, anchor->height())).y() + 8;
    // A page 800 wide and a popover 500 wide leave 150 on each side; the point is then turned into
    // screen coordinates.
    popover->move(mapToGlobal(QPoint((width() - popover->width()) / 2, top)));
    // The keyboard comes back to the button that opened it.
    connect(popover, &QObject::destroyed, this, [this] {
        // By the time the popover goes, the page may be hidden or its button gone, and then the
        // focus is left where it is. Otherwise the window is activated first, so that the button
        // really receives the keyboard.
        if (fullListButton && fullListButton->isVisible()) {
            activateWindow();
            fullListButton->setFocus(Qt::PopupFocusReason);
        }
    });
    popover->show();
    // Kept so that the destructor can remove a popover that is still open when the page goes.
    fullBlocklist = popover;
}

void EditListViewController::backButtonClicked()
{
    // Leaving does not save: edits made since the last save are not stored by this step. Outside a
    // navigation container the click has no effect.
    if (NSNavigationContainerController* container = navigationController())
        container->pop();
}

// Enter or Space on the outline acts as a click on the row the keyboard is on.
bool EditListViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == outlineView && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            // The outline's current index is turned into a visible row number because clickRow
            // takes the same kind of row for mouse and keyboard.
            clickRow(outlineView, visibleRowOf(*outlineView, outlineView->currentIndex()));
            // The key counts as handled even when no row is current, so the tree view does not act
            // on it as well.
            return true;
        }
    }
    return NSNavigationController::eventFilter(watched, event);
}

} // namespace calmora
