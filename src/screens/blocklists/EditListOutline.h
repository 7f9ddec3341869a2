#pragma once

#include "screens/common/PageLook.h"
#include "values/AppCategory.h"

#include <QAbstractItemModel>

#include <functional>
#include <vector>

namespace calmora {

// The outline of the Apps tab: one expandable row per application category of the page's list, with its
// applications as children. Every row reports its height as its size hint.
class EditListOutlineModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum class Kind { category, application };
    enum Role {
        KindRole = Qt::UserRole + 1,
        PathRole,  // an application's desktop entry
        BlockRole, // an application's mark
    };

    explicit EditListOutlineModel(const std::vector<AppCategoryPtr>* categories, QObject* parent = nullptr);

    // Everything is read again from the list.
    void reloadAll();
    // The rows of one application changed (its mark) or of a category and its applications.
    void applicationChanged(int categoryIndex, int appIndex);
    void categoryChanged(int categoryIndex);

    Kind kindOf(const QModelIndex& index) const;
    // The category of a category row, or of an application row's parent.
    int categoryIndexOf(const QModelIndex& index) const;
    QModelIndex categoryIndex(int categoryIndex) const;
    QModelIndex applicationIndex(int categoryIndex, int appIndex) const;
    AppCategoryPtr categoryAt(const QModelIndex& index) const;
    AppInfoPtr applicationAt(const QModelIndex& index) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    const std::vector<AppCategoryPtr>* m_categories;
};

// Draws the application rows (mark, icon, name); every other row is a widget of the page. Icons are
// looked up only when a row is drawn.
class ApplicationRowDelegate : public RowHeightDelegate {
    Q_OBJECT
public:
    using RowHeightDelegate::RowHeightDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

} // namespace calmora
