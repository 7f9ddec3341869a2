#pragma once

#include "screens/blocklists/WebsiteRows.h"
#include "screens/common/PageLook.h"
#include "values/AppCategory.h"

#include <QAbstractItemModel>

#include <functional>
#include <vector>

namespace calmora {

// What the editor's outline shows, as the page holds it.
struct EditListOutlineState {
    const std::vector<AppCategoryPtr>* categories = nullptr;
    const std::vector<WebsiteRow>* websiteRows = nullptr;
    const bool* selectApp = nullptr;
};

// The outline of both tabs. Apps tab: the name row, the tab row, then one expandable row per application
// category with its applications as children. Websites tab: one flat row per website row. Every row
// reports its height as its size hint.
class EditListOutlineModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum class Kind { name, tab, category, application, websiteRow };
    enum Role {
        KindRole = Qt::UserRole + 1,
        PathRole,  // an application's desktop entry
        BlockRole, // an application's mark
    };

    explicit EditListOutlineModel(EditListOutlineState state, QObject* parent = nullptr);

    // Everything is read again from the state (the tab changed, the rows were rebuilt).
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
    const WebsiteRow* websiteRowAt(const QModelIndex& index) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    bool appsShown() const { return *m_state.selectApp; }

    EditListOutlineState m_state;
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
