/*
 * Shows the blocked applications and addresses as a table in a frameless window. The model reads
 * the window's two lists through pointers, without copying them, and works out the row layout anew
 * from their current sizes for each request. The delegate paints a whole row at once, because
 * several entries share the table's single column. Whoever changes the lists must call reloadData
 * afterwards, or the table keeps its old rows. The close button, Escape and loss of activation all
 * close the window, which also deletes it.
 */
#include "screens/blocklists/FullBlocklistViewController.h"

#include "app/style/FocusMark.h"
#include "app/style/Palette.h"
#include "app/style/ViewLayer.h"
#include "screens/blocklists/ApplicationIcons.h"
#include "screens/common/PageLook.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace calmora {

namespace {

constexpr QSize kPopoverSize(680, 520);
constexpr int kCellGap = 12;

} // namespace

// Only the pointers are kept, so both vectors must stay in place for as long as the model is asked
// for rows. boxShown is called again at each row count, so hiding or showing the box reaches the
// table only with the next reset.
FullBlocklistModel::FullBlocklistModel(const std::vector<AppInfoPtr>* apps,
                                       const std::vector<std::string>* websites,
                                       std::function<bool()> boxShown, QObject* parent)
    : QAbstractTableModel(parent), m_apps(apps), m_websites(websites), m_boxShown(std::move(boxShown))
{
}

// Nothing stands between the two calls because the data lives outside the model and has already
// changed. The reset makes the view ask for the row count again, and it drops the selection and
// the current row.
void FullBlocklistModel::reload()
{
    beginResetModel();
    endResetModel();
}

FullBlocklistRows FullBlocklistModel::rows() const
{
    return FullBlocklistRows(m_apps->size(), m_websites->size());
}

// The titles of a row by column. A row of entries always yields its full number of titles, padded
// with empty strings: with 6 applications, row 2 starts at entry 4 and gives two names and two
// empty strings. A header yields one title.
QStringList FullBlocklistModel::titlesOf(int row) const
{
    const FullBlocklistRows layout = rows();
    QStringList titles;
    const std::size_t first = layout.firstEntry(row);
    switch (layout.cellAt(row)) {
    case FullBlocklistCell::apps:
        for (std::size_t i = first; i < first + FullBlocklistRows::kAppsPerRow; ++i)
            titles << (i < m_apps->size() ? QString::fromStdString((*m_apps)[i]->name) : QString());
        break;
    case FullBlocklistCell::sites:
        for (std::size_t i = first; i < first + FullBlocklistRows::kSitesPerRow; ++i)
            titles << (i < m_websites->size() ? QString::fromStdString((*m_websites)[i]) : QString());
        break;
    case FullBlocklistCell::appsHeader:
        titles << tr("Blocked Apps");
        break;
    case FullBlocklistCell::sitesHeader:
        titles << tr("Blocked Sites");
        break;
    }
    return titles;
}

// Uses the same start and padding as titlesOf, so that position i in both lists means the same
// application. Rows of any other kind give an empty list.
QStringList FullBlocklistModel::entriesOf(int row) const
{
    const FullBlocklistRows layout = rows();
    QStringList paths;
    if (layout.cellAt(row) != FullBlocklistCell::apps)
        return paths;
    const std::size_t first = layout.firstEntry(row);
    for (std::size_t i = first; i < first + FullBlocklistRows::kAppsPerRow; ++i)
        paths << (i < m_apps->size() ? QString::fromStdString((*m_apps)[i]->path) : QString());
    return paths;
}

int FullBlocklistModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : rows().rowCount(m_boxShown());
}

int FullBlocklistModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 1;
}

QVariant FullBlocklistModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: {
        QStringList shown = titlesOf(index.row());
        // The padding of a last, partly filled row would otherwise be read out as trailing commas.
        shown.removeAll(QString());
        return shown.join(QStringLiteral(", "));
    }
    case Qt::SizeHintRole:
        // The vertical header sizes rows to their contents, so the differing heights are handed
        // over as size hints. The width of -1 leaves the width open.
        return QSize(-1, rows().rowHeight(index.row()));
    case CellRole:
        return static_cast<int>(rows().cellAt(index.row()));
    default:
        return {};
    }
}

void FullBlocklistDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const
{
    // The titles and paths come from methods of this model and not from roles, so an index of
    // another model, such as a proxy put in between, paints nothing.
    const auto* model = qobject_cast<const FullBlocklistModel*>(index.model());
    if (!model)
        return;
    painter->save();
    const QRect rect = option.rect;
    const QStringList titles = model->titlesOf(index.row());
    const auto cell = static_cast<FullBlocklistCell>(index.data(FullBlocklistModel::CellRole).toInt());
    // Passed on with the icon's size, so that on a high-density screen the pixmap has enough
    // device pixels to stay sharp.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    switch (cell) {
    case FullBlocklistCell::appsHeader:
    case FullBlocklistCell::sitesHeader:
        painter->setFont(pageFont(16, QFont::DemiBold));
        painter->setPen(Palette::white());
        // The bottom edge is raised by 8, which keeps the title near the rows it heads while
        // leaving a gap above them.
        painter->drawText(rect.adjusted(0, 0, 0, -8), Qt::AlignLeft | Qt::AlignBottom, titles.value(0));
        break;
    case FullBlocklistCell::apps: {
        const QStringList paths = model->entriesOf(index.row());
        // Four columns have three gaps between them: a row 640 wide gives (640 - 36) / 4 = 151, so
        // the second column starts at 163.
        const int width = (rect.width() - kCellGap * 3) / 4;
        painter->setFont(pageFont(13, QFont::Medium));
        painter->setPen(Palette::white());
        for (int i = 0; i < titles.size(); ++i) {
            // Without this, the padded places would still get an icon drawn for an empty path.
            if (titles[i].isEmpty())
                continue;
            const QRect place(rect.left() + i * (width + kCellGap), rect.top(), width, rect.height());
            const QRect iconRect(place.left(), place.center().y() - 12, 24, 24);
            painter->drawPixmap(iconRect,
                                applicationIcon(paths.value(i).toStdString()).pixmap(iconRect.size(), ratio));
            // QRect::right() is the last pixel inside the rectangle, so adding 9 leaves 8 free
            // pixels: an icon at 0 to 23 puts the text at 32.
            const QRect textRect(iconRect.right() + 9, place.top(), place.right() - iconRect.right() - 9,
                                 place.height());
            painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                              painter->fontMetrics().elidedText(titles[i], Qt::ElideRight, textRect.width()));
        }
        break;
    }
    case FullBlocklistCell::sites: {
        // Three columns, two gaps: 640 gives (640 - 24) / 3 = 205. Padded places need no check
        // here, as drawing an empty string leaves no mark.
        const int width = (rect.width() - kCellGap * 2) / 3;
        painter->setFont(pageFont(13, QFont::Normal));
        painter->setPen(Palette::lightGrey());
        for (int i = 0; i < titles.size(); ++i) {
            const QRect place(rect.left() + i * (width + kCellGap), rect.top(), width, rect.height());
            painter->drawText(place, Qt::AlignVCenter | Qt::AlignLeft,
                              painter->fontMetrics().elidedText(titles[i], Qt::ElideRight, place.width()));
        }
        break;
    }
    }
    painter->restore();
}

// A window of its own that closes as soon as another one is active, as a popup does, but that is no popup:
// assistive technology lists no popup among the program's windows, and Tab moves inside this one.
FullBlocklistViewController::FullBlocklistViewController(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("FullBlocklist"));
    // close() thus ends the object's life, so code that keeps a pointer to this window needs one
    // that notices the deletion, such as QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    // Lets the corners outside the box's rounded border show what lies behind the window.
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(tr("Full blocklist"));
    resize(kPopoverSize);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    fullListBox = new QFrame(this);
    fullListBox->setObjectName(QStringLiteral("fullListBox"));
    ViewLayer* box = ViewLayer::of(fullListBox);
    box->setBackgroundColor(Palette::cardBackground());
    box->setCornerRadius(16);
    box->setBorder(Palette::controlBackground(), 1);
    outer->addWidget(fullListBox);

    auto* layout = new QVBoxLayout(fullListBox);
    layout->setContentsMargins(24, 16, 16, 16);
    layout->setSpacing(0);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(
        pageLabel(tr("Everything this blocklist blocks"), 18, QFont::Bold, Palette::white(), fullListBox), 1);
    auto* close = new FocusMarked<QToolButton>(fullListBox);
    close->setAccessibleName(tr("Close"));
    close->setIcon(blocklistsImage(QStringLiteral("close")));
    close->setIconSize(QSize(20, 20));
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    connect(close, &QToolButton::clicked, this, &FullBlocklistViewController::closeButtonClicked);
    titleRow->addWidget(close);
    closeButton = close;
    layout->addLayout(titleRow);

    auto* table = new QTableView(fullListBox);
    table->setAccessibleName(tr("Full blocklist"));
    // isHidden() is asked instead of !isVisible(): a child not hidden itself is not visible either
    // until its window is shown, and the table would then count no rows before the first
    // appearance.
    m_model = new FullBlocklistModel(
        &fullListApps, &fullListWebsites, [this] { return fullListBox && !fullListBox->isHidden(); }, this);
    table->setModel(m_model);
    table->setItemDelegate(new FullBlocklistDelegate(table));
    makePlainList(table);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The keyboard reaches the table, and assistive technology reads its rows as the arrows move.
    table->setFocusPolicy(Qt::StrongFocus);
    table->setTabKeyNavigation(false); // Tab goes on to the close button; the arrows move through rows
    layout->addWidget(table, 1);
    fullListTableView = table;
}

void FullBlocklistViewController::reloadData()
{
    m_model->reload();
}

void FullBlocklistViewController::closeButtonClicked()
{
    close();
}

// The window closes on losing activation, so it has to become active first; otherwise a click
// elsewhere would send it no deactivation. Focus starts on the close button, so the keyboard can
// close the window at once.
void FullBlocklistViewController::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    activateWindow();
    if (closeButton)
        closeButton->setFocus(Qt::PopupFocusReason);
}

bool FullBlocklistViewController::event(QEvent* event)
{
    // Closing an active window can itself bring a deactivation; the visibility check keeps that
    // from calling close() a second time. The deletion waits for the event loop, so the object
    // still exists for the base call below.
    if (event->type() == QEvent::WindowDeactivate && isVisible())
        close();
    return QWidget::event(event);
}

// Receives Escape when the focused child leaves the key unhandled. The key stops here and does not
// travel on to the base class.
void FullBlocklistViewController::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace calmora
