/*
 * Presents a vector of application categories as a two-level Qt tree and paints the application
 * rows. The model keeps no copy: it reads through a pointer to a vector held elsewhere, so code
 * that edits the data has to call reloadAll, applicationChanged or categoryChanged before views
 * follow. An index carries a row number and an integer id, and that id alone separates category
 * rows from application rows and leads back to the parent. The delegate gets what it draws through
 * the model's roles and leaves category rows unpainted, since the page puts widgets on them.
 */
#include "screens/blocklists/EditListOutline.h"

#include "app/controls/ControlImages.h"
#include "app/style/Palette.h"
#include "screens/blocklists/ApplicationIcons.h"
#include "screens/common/PageLook.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>

namespace calmora {

namespace {

// Top-level rows have no parent id; an application's id is its category's position plus one.
constexpr quintptr kTopLevel = 0;

constexpr int kCategoryRowHeight = 56;
constexpr int kApplicationRowHeight = 56;

} // namespace

// The vector is borrowed: it must outlive the model and stay at the same address. Its contents may
// be replaced as long as reloadAll follows.
EditListOutlineModel::EditListOutlineModel(const std::vector<AppCategoryPtr>* categories, QObject* parent)
    : QAbstractItemModel(parent), m_categories(categories)
{
}

void EditListOutlineModel::reloadAll()
{
    // Nothing is cached here, so an empty reset pair is enough. A Qt tree view answers it by
    // dropping expansion, selection and index widgets, which then have to be installed again.
    beginResetModel();
    endResetModel();
}

void EditListOutlineModel::applicationChanged(int categoryIndex, int appIndex)
{
    const QModelIndex changed = applicationIndex(categoryIndex, appIndex);
    if (changed.isValid())
        emit dataChanged(changed, changed);
}

void EditListOutlineModel::categoryChanged(int categoryIndexValue)
{
    const QModelIndex category = categoryIndex(categoryIndexValue);
    if (!category.isValid())
        return;
    // One dataChanged range must stay under one parent, so the category row and its applications
    // need a signal each. An empty category skips the second, whose last row would be -1.
    emit dataChanged(category, category);
    if (const int children = rowCount(category); children > 0)
        emit dataChanged(index(0, 0, category), index(children - 1, 0, category));
}

EditListOutlineModel::Kind EditListOutlineModel::kindOf(const QModelIndex& index) const
{
    return index.internalId() != kTopLevel ? Kind::application : Kind::category;
}

int EditListOutlineModel::categoryIndexOf(const QModelIndex& index) const
{
    if (!index.isValid())
        return -1;
    // The id holds the position plus one, so id 3 leads back to the category at position 2.
    if (index.internalId() != kTopLevel)
        return static_cast<int>(index.internalId()) - 1;
    return index.row();
}

QModelIndex EditListOutlineModel::categoryIndex(int categoryIndexValue) const
{
    if (categoryIndexValue < 0 || categoryIndexValue >= static_cast<int>(m_categories->size()))
        return {};
    return createIndex(categoryIndexValue, 0, kTopLevel);
}

QModelIndex EditListOutlineModel::applicationIndex(int categoryIndexValue, int appIndex) const
{
    const QModelIndex category = categoryIndex(categoryIndexValue);
    if (!category.isValid() || appIndex < 0 || appIndex >= rowCount(category))
        return {};
    // Adding one keeps the applications of the first category, id 1, apart from top-level rows,
    // whose id is 0.
    return createIndex(appIndex, 0, static_cast<quintptr>(categoryIndexValue + 1));
}

AppCategoryPtr EditListOutlineModel::categoryAt(const QModelIndex& index) const
{
    const int category = categoryIndexOf(index);
    if (category < 0 || category >= static_cast<int>(m_categories->size()))
        return nullptr;
    return (*m_categories)[static_cast<std::size_t>(category)];
}

AppInfoPtr EditListOutlineModel::applicationAt(const QModelIndex& index) const
{
    if (!index.isValid() || kindOf(index) != Kind::application)
        return nullptr;
    const AppCategoryPtr category = categoryAt(index);
    // The row is compared with the list as it is now, so an index kept from before the list shrank
    // gives null instead of reading past the end.
    if (!category || index.row() >= static_cast<int>(category->apps.size()))
        return nullptr;
    return category->apps[static_cast<std::size_t>(index.row())];
}

QModelIndex EditListOutlineModel::index(int row, int column, const QModelIndex& parent) const
{
    // rowCount supplies the upper bound for both levels. It is 0 under an application, so an index
    // asked for there comes back invalid.
    if (column != 0 || row < 0 || row >= rowCount(parent))
        return {};
    if (!parent.isValid())
        return createIndex(row, 0, kTopLevel);
    return createIndex(row, 0, static_cast<quintptr>(categoryIndexOf(parent) + 1));
}

QModelIndex EditListOutlineModel::parent(const QModelIndex& child) const
{
    if (!child.isValid() || child.internalId() == kTopLevel)
        return {};
    // The parent's row comes straight from the id, without a search. This must stay the inverse of
    // the plus one in index() and applicationIndex().
    return createIndex(static_cast<int>(child.internalId()) - 1, 0, kTopLevel);
}

int EditListOutlineModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return static_cast<int>(m_categories->size());
    if (parent.internalId() != kTopLevel || kindOf(parent) != Kind::category)
        return 0;
    const AppCategoryPtr category = categoryAt(parent);
    return category ? static_cast<int>(category->apps.size()) : 0;
}

int EditListOutlineModel::columnCount(const QModelIndex&) const
{
    return 1;
}

bool EditListOutlineModel::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return rowCount(parent) > 0;
    // A category claims children even when its list is empty; rowCount still gives the true
    // number, 0.
    return kindOf(parent) == Kind::category;
}

QVariant EditListOutlineModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const Kind kind = kindOf(index);
    if (role == KindRole)
        return static_cast<int>(kind);
    if (role == Qt::SizeHintRole)
        return QSize(-1, kind == Kind::category ? kCategoryRowHeight : kApplicationRowHeight);
    if (kind == Kind::application) {
        const AppInfoPtr app = applicationAt(index);
        if (!app)
            return {};
        switch (role) {
        case Qt::DisplayRole:
            return QString::fromStdString(app->name);
        case Qt::AccessibleTextRole:
            return QString::fromStdString(app->name) + QStringLiteral(", ") +
                   (app->block
                        ? QCoreApplication::translate("calmora::EditListViewController", "blocked")
                        : QCoreApplication::translate("calmora::EditListViewController", "not blocked"));
        case PathRole:
            return QString::fromStdString(app->path);
        case BlockRole:
            return app->block;
        default:
            return {};
        }
    }
    if (kind == Kind::category && (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)) {
        // The stored name doubles as the translation key; a name without a translation is shown as
        // it is stored.
        const AppCategoryPtr category = categoryAt(index);
        return category
                   ? QCoreApplication::translate("calmora::EditListViewController", category->name.c_str())
                   : QVariant();
    }
    return {};
}

Qt::ItemFlags EditListOutlineModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void ApplicationRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    if (index.data(EditListOutlineModel::KindRole).toInt() !=
        static_cast<int>(EditListOutlineModel::Kind::application))
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect row = option.rect;
    const bool current = option.state.testFlag(QStyle::State_HasFocus);
    // The applications sit inside their category's card, indented under its name.
    const QRectF card = QRectF(row).adjusted(0.5, 0.5, -0.5, -0.5);
    // The card's fill is only 55 percent opaque, so the page colour goes down first and shows
    // through it.
    painter->fillRect(row, Palette::windowBackground());
    QColor fill = Palette::cardBackground();
    fill.setAlphaF(0.55);
    QPainterPath shape;
    shape.addRoundedRect(card.adjusted(12, 2, -12, -2), 8, 8);
    painter->fillPath(shape, fill);
    if (current) {
        painter->setPen(QPen(Palette::green(), 1));
        painter->drawPath(shape);
    }

    // Pixmaps are asked for at the device's own ratio, so on a screen scaled by 2 the 22-pixel
    // mark is drawn from 44 real pixels.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const int middle = row.center().y();
    const bool blocked = index.data(EditListOutlineModel::BlockRole).toBool();
    const QIcon mark =
        controlImage(blocked ? QStringLiteral("block") : QStringLiteral("radio_button_unchecked"));
    const QRect markRect(row.left() + 44, middle - 11, 22, 22);
    painter->drawPixmap(markRect, mark.pixmap(markRect.size(), ratio));
    // QRect::right() is the last pixel inside. In a row starting at 0 the mark covers 44 to 65, so
    // the icon starts at 82 with 16 clear pixels between them.
    const QRect iconRect(markRect.right() + 17, middle - 14, 28, 28);
    const QIcon icon = applicationIcon(index.data(EditListOutlineModel::PathRole).toString().toStdString());
    painter->drawPixmap(iconRect, icon.pixmap(iconRect.size(), ratio));

    painter->setFont(pageFont(15, QFont::Medium));
    painter->setPen(Palette::white());
    // For a row from 0 to 599 the icon ends at 109, so the text starts at 123 and is 450 wide,
    // ending at 572, well inside the card. Longer names are elided to that width.
    const QRect textRect(iconRect.right() + 14, row.top(), row.right() - iconRect.right() - 40, row.height());
    const QString name = painter->fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(),
                                                           Qt::ElideRight, textRect.width());
    painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, name);
    painter->restore();
}

} // namespace calmora
