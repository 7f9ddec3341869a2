/*
 * Shows the blocklists as a table of card widgets laid over a one-column model, and opens the
 * editor for the row that is clicked or chosen by key. Each appearance starts reloadBlocklists,
 * whose reply fills the members and calls showRows to rebuild the model and its cells.
 * BlocklistListRows, made anew from the vector's size at each use, turns a table row into a
 * blocklist, the exception header or the exception list. The exception list is kept outside the
 * vector, in a member of its own.
 */
#include "screens/blocklists/BlocklistsViewController.h"

#include "app/controls/GreenButton.h"
#include "app/controls/RowListAccessible.h"
#include "app/navigation/NSNavigationContainerController.h"
#include "app/style/Palette.h"
#include "app/style/TextStyle.h"
#include "app/style/ViewLayer.h"
#include "app/threads/RunThen.h"
#include "blocklists/AppListQuery.h"
#include "blocklists/BlocklistManager.h"
#include "records/User.h"
#include "screens/blocklists/ApplicationIcons.h"
#include "screens/blocklists/BlocklistListRows.h"
#include "screens/blocklists/EditListData.h"
#include "screens/common/BlocklistTitles.h"
#include "screens/common/PageLook.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace calmora {

namespace {

constexpr int kSideMargin = 32;
// Height of the page header above the table, not of the exception header, which is a table row
// sized by BlocklistListRows.
constexpr int kHeaderHeight = 150;
constexpr double kCardRadius = 12;
// The same context that tr uses in this class, its name with the namespace, so that texts looked
// up through QCoreApplication::translate find their entries.
const char* const kContext = "calmora::BlocklistsViewController";

// The tags the store gives, translated when shown.
[[maybe_unused]] const char* const kTagTexts[] = {
    QT_TRANSLATE_NOOP("calmora::BlocklistsViewController", "frequently used")};

} // namespace

// Builds only what needs no data: the table has no rows until the first showRows, and the
// exception list starts with counts of zero.
BlocklistsViewController::BlocklistsViewController(QWidget* parent)
    : NSNavigationController(parent), exceptionlist(BlocklistManager::kExceptionListUuid,
                                                    BlocklistManager::kExceptionListName, std::string(), 0, 0)
{
    setWindowTitle(QStringLiteral("Blocklists"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kSideMargin, 0, kSideMargin, 16);
    layout->setSpacing(0);
    // The header with its button stands above the list, among the page's own widgets: assistive
    // technology reaches no control inside a list's row, and the Tab order follows the page.
    layout->addWidget(makeHeaderCell());

    theTableView = new NSClickRowTableView(this);
    theTableView->setAccessibleName(tr("Blocklists"));
    m_model = new QStandardItemModel(this);
    theTableView->setModel(m_model);
    makePlainList(theTableView);
    theTableView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Tab then moves on to the next widget of the page instead of going from cell to cell.
    theTableView->setTabKeyNavigation(false);
    // Lets eventFilter see the table's keys and focus changes before the table handles them.
    theTableView->installEventFilter(this);
    layout->addWidget(theTableView);
}

BlocklistsViewController::~BlocklistsViewController() = default;

void BlocklistsViewController::viewDidLoad()
{
    // theTableView is a QPointer and becomes null once the table is destroyed.
    if (!theTableView)
        return;
    theTableView->setClickRowDelegate(this);
    // This holds on to the selection model made by setModel in the constructor. showRows clears
    // and refills the same item model, so the connection lasts; giving the table another model
    // would replace the selection model and lose it.
    connect(theTableView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &BlocklistsViewController::markCurrentRow);
}

void BlocklistsViewController::viewWillAppear()
{
    // The counts follow the applications installed now: the next use of the catalogue scans again.
    AppListQuery::clearShared();
    reloadBlocklists();
}

void BlocklistsViewController::viewWillDisappear()
{
    blocklists.clear();
}

void BlocklistsViewController::reloadBlocklists()
{
    if (!theTableView)
        return;
    // Numbers this reload. With reloads 4 and 5 under way, m_reloads is 5, so the reply of 4 is
    // dropped whether it comes before or after that of 5.
    const std::uint64_t reload = ++m_reloads;
    const auto user = User::current();
    // The folder is found before the work starts and copied into the loading function, which
    // therefore uses neither the user nor this page while it runs.
    const auto userFolder = user ? user->userFolder() : std::nullopt;
    app::runThen(
        this, [userFolder] { return loadBlocklistListData(userFolder); },
        [this, reload](BlocklistListData data) {
            if (reload != m_reloads)
                return;
            blocklists = std::move(data.blocklists);
            // Without a readable exception list its row keeps the counts it had.
            if (data.exceptionCounts) {
                exceptionlist.numBlockedApps = data.exceptionCounts->numBlockedApps;
                exceptionlist.numBlockedWebsites = data.exceptionCounts->numBlockedWebsites;
            }
            showRows();
        });
}

QString BlocklistsViewController::summaryText(const BlocklistDisplayInfo& row)
{
    return blocklistSummaryText(row);
}

void BlocklistsViewController::showRows()
{
    const BlocklistListRows rows(static_cast<int>(blocklists.size()));
    // Clearing sets the row and column counts to zero, so both are set again before the loop sizes
    // rows and places widgets in them.
    m_model->clear();
    m_model->setColumnCount(1);
    m_model->setRowCount(rows.rowCount());
    for (int row = 0; row < rows.rowCount(); ++row) {
        auto* item = new QStandardItem;
        const BlocklistListCell cell = rows.cellAt(row);
        // Each row's text is what assistive technology reads for it.
        if (cell == BlocklistListCell::blockItem || cell == BlocklistListCell::exceptionItem) {
            // A blockItem row is below the vector's size, which keeps the index in range; the
            // exception row takes the separate member.
            const BlocklistDisplayInfo& shown = cell == BlocklistListCell::blockItem
                                                    ? blocklists[static_cast<std::size_t>(row)]
                                                    : exceptionlist;
            item->setText(blocklistTitle(shown.name) + QStringLiteral(", ") + summaryText(shown));
            // The editable flag is left out, so that the table opens no text editor over the card.
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        } else {
            // The header's cell is transparent and draws the title itself: the list must not paint it
            // a second time beneath, so the title is only the name assistive technology reads, as the
            // heading of the exception list. No flags: the keyboard passes over it, as over any heading.
            item->setData(exceptionsTitle(), Qt::AccessibleTextRole);
            item->setData(true, kHeadingRowRole);
            item->setFlags(Qt::NoItemFlags);
        }
        m_model->setItem(row, 0, item);
        // Fixed mode on the vertical header keeps the heights given here: 73 for the exception
        // header, 74 for the others.
        theTableView->verticalHeader()->resizeSection(row, rows.rowHeight(row));
        // The item is already in the model, so the index is valid. The table takes ownership of
        // the widget, which is why makeItemCell can create its cell without a parent.
        if (QWidget* view = makeCell(row))
            theTableView->setIndexWidget(m_model->index(row, 0), view);
    }
    emit blocklistsShown();
}

// Picks the cell by the kind of the row. The exception list is the one item made with showTag
// false; a row past the end gives null, and showRows then sets no widget.
QWidget* BlocklistsViewController::makeCell(int row)
{
    const BlocklistListRows rows(static_cast<int>(blocklists.size()));
    switch (rows.cellAt(row)) {
    case BlocklistListCell::blockItem:
        return makeItemCell(blocklists[static_cast<std::size_t>(row)], true);
    case BlocklistListCell::exceptionHeader:
        return makeExceptionHeaderCell();
    case BlocklistListCell::exceptionItem:
        return makeItemCell(exceptionlist, false);
    case BlocklistListCell::none:
        break;
    }
    return nullptr;
}

// Puts the title and its explanation on the left and the button on the right, and keeps the button
// in addButton.
QWidget* BlocklistsViewController::makeHeaderCell()
{
    auto* cell = new QWidget(this);
    cell->setObjectName(QStringLiteral("BlockHeader"));
    cell->setFixedHeight(kHeaderHeight);
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    QWidget* texts = titledCell(QStringLiteral("BlockHeaderCell"), tr("Blocklists"),
                                tr("Choose the apps and websites that stay out of reach while you focus."),
                                {28, QFont::Bold, 15, 8, QMargins(0, 28, 0, 20)});
    // The label is found by its object name, so this relies on titledCell calling its title label
    // "title".
    setKerning(texts->findChild<QLabel*>(QStringLiteral("title")), 0.2);
    // The stretch of 1 gives the texts the spare width, while the button column stays as wide as
    // it needs.
    layout->addWidget(texts, 1);

    auto* add = new GreenButton(tr("New blocklist"), cell);
    add->setObjectName(QStringLiteral("NewBlocklist"));
    add->setAccessibleName(tr("New blocklist"));
    add->setIcon(blocklistsImage(QStringLiteral("add")));
    add->setIconSize(QSize(18, 18));
    add->setMinimumWidth(168);
    add->setCursor(Qt::PointingHandCursor);
    connect(add, &QAbstractButton::clicked, this, &BlocklistsViewController::addBlocklistButtonClicked);
    auto* side = new QVBoxLayout;
    // The top margin of 28 equals that of the texts, so the button starts level with them; the
    // stretch below keeps it at the top.
    side->setContentsMargins(0, 28, 0, 0);
    side->addWidget(add);
    side->addStretch();
    layout->addLayout(side);
    addButton = add;
    return cell;
}

// One source for the title drawn in the exception header and the text showRows gives to assistive
// technology, so the two cannot differ.
QString BlocklistsViewController::exceptionsTitle()
{
    return tr("Exceptions");
}

QWidget* BlocklistsViewController::makeExceptionHeaderCell()
{
    return titledCell(QStringLiteral("ExceptionHeaderCell"), exceptionsTitle(),
                      tr("Apps and websites you can always use, even while you focus."),
                      {18, QFont::DemiBold, 14, 4, QMargins(0, 18, 0, 8)});
}

// showTag also chooses the look: false means the exception list, with the shield icon and the
// object name "ExceptionItemCell", and no badge whatever row.tag holds.
QWidget* BlocklistsViewController::makeItemCell(const BlocklistDisplayInfo& row, bool showTag)
{
    const bool exception = !showTag;
    auto* cell = new QWidget;
    cell->setObjectName(exception ? QStringLiteral("ExceptionItemCell") : QStringLiteral("BlockItemCell"));
    cell->setCursor(Qt::PointingHandCursor);
    auto* outer = new QVBoxLayout(cell);
    // In a row of 74 these margins leave 64 for the card, and 10 between the cards of neighbouring
    // rows.
    outer->setContentsMargins(0, 5, 0, 5);
    QFrame* card = pageCard(cell, kCardRadius);
    outer->addWidget(card);

    auto* layout = new QHBoxLayout(card);
    layout->setContentsMargins(20, 0, 16, 0);
    layout->setSpacing(12);
    if (exception) {
        auto* icon = new QLabel(card);
        // Passing the device pixel ratio gives a pixmap of 22 by 22 logical pixels that stays
        // sharp on a scaled display.
        icon->setPixmap(blocklistsImage(QStringLiteral("shield")).pixmap(QSize(22, 22), devicePixelRatioF()));
        layout->addWidget(icon);
    }
    auto* nameLabel = pageLabel(blocklistTitle(row.name), 16, QFont::DemiBold, Palette::white(), card);
    nameLabel->setObjectName(QStringLiteral("name"));
    layout->addWidget(nameLabel);

    auto* badge = new QFrame(card);
    badge->setObjectName(QStringLiteral("badge"));
    ViewLayer* badgeLayer = ViewLayer::of(badge);
    QColor badgeFill = Palette::green();
    badgeFill.setAlphaF(0.18);
    badgeLayer->setBackgroundColor(badgeFill);
    badgeLayer->setCornerRadius(10);
    auto* badgeLayout = new QHBoxLayout(badge);
    badgeLayout->setContentsMargins(10, 3, 10, 3);
    auto* tag = pageLabel(QString(), 12, QFont::DemiBold, Palette::green(), badge);
    tag->setObjectName(QStringLiteral("tag"));
    badgeLayout->addWidget(tag);
    // The badge is part of each card but starts hidden, and a hidden widget takes no room in the
    // layout. It is shown only when there is a tag to put in it.
    badge->hide();
    if (showTag && !row.tag.empty()) {
        // The stored tag is itself the key of the translation, which is why its text is listed in
        // kTagTexts. A tag without a translation appears as stored.
        tag->setText(QCoreApplication::translate(kContext, row.tag.c_str()));
        badge->show();
    }
    layout->addWidget(badge, 0, Qt::AlignVCenter);
    // Takes up the free width, so the name and badge stay on the left and the counts and chevron
    // on the right.
    layout->addStretch(1);

    auto* summary = pageLabel(summaryText(row), 14, QFont::Medium, Palette::secondaryText(), card);
    summary->setObjectName(QStringLiteral("summary"));
    layout->addWidget(summary);
    auto* chevron = new QLabel(card);
    chevron->setPixmap(
        blocklistsImage(QStringLiteral("chevron-right")).pixmap(QSize(20, 20), devicePixelRatioF()));
    layout->addWidget(chevron);
    return cell;
}

// Also called from eventFilter for the keyboard. With 2 listed blocklists, row 1 opens
// blocklists[1], row 2 is the header and does nothing, and row 3 opens the exception list. Outside
// a navigation container nothing happens.
void BlocklistsViewController::clickRow(int row)
{
    NSNavigationContainerController* container = navigationController();
    if (!container)
        return;
    const BlocklistListRows rows(static_cast<int>(blocklists.size()));
    if (const auto listed = rows.listedIndex(row)) {
        container->pushController(QStringLiteral("EditList"),
                                  QString::fromStdString(blocklists[static_cast<std::size_t>(*listed)].name));
    } else if (rows.cellAt(row) == BlocklistListCell::exceptionItem) {
        container->pushController(QStringLiteral("EditList"), QString::fromStdString(exceptionlist.name));
    }
}

void BlocklistsViewController::addBlocklistButtonClicked()
{
    if (NSNavigationContainerController* container = navigationController())
        container->pushController(QStringLiteral("EditList"));
}

// Enter or Space opens the row the keyboard is on; the row shows a green outline while the list has focus.
bool BlocklistsViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == theTableView) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
                if (theTableView->currentIndex().isValid())
                    clickRow(theTableView->currentIndex().row());
                // The key counts as handled even when no row is current, so the table does not act
                // on it as well.
                return true;
            }
        } else if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            // Moving the focus leaves the current row as it is, so currentChanged does not report
            // it and the outline has to be refreshed here. The event still goes on to the table.
            markCurrentRow();
        }
    }
    return NSNavigationController::eventFilter(watched, event);
}

void BlocklistsViewController::markCurrentRow()
{
    if (!theTableView)
        return;
    // Without focus this is -1, which equals no row, so every outline is taken off. A table with
    // focus but no current row gives -1 too, as an invalid index has that row.
    const int current = theTableView->hasFocus() ? theTableView->currentIndex().row() : -1;
    for (int row = 0; row < m_model->rowCount(); ++row)
        markCard(theTableView->indexWidget(m_model->index(row, 0)), row == current);
}

} // namespace calmora
