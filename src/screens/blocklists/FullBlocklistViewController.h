#pragma once

#include "screens/blocklists/FullBlocklistRows.h"
#include "screens/common/PageLook.h"
#include "values/AppInfo.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QAbstractButton;
class QFrame;
class QTableView;

namespace calmora {

// The table behind the full-list popover: one column, rows as FullBlocklistRows lays them out.
class FullBlocklistModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Role { CellRole = Qt::UserRole + 1 };

    FullBlocklistModel(const std::vector<AppInfoPtr>* apps, const std::vector<std::string>* websites,
                       std::function<bool()> boxShown, QObject* parent = nullptr);

    void reload();
    FullBlocklistRows rows() const;
    // The entries a row shows: application names (with their desktop entries) or addresses; a row has
    // four (applications) or three (addresses) places, the ones past the end of the list empty.
    QStringList titlesOf(int row) const;
    QStringList entriesOf(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    const std::vector<AppInfoPtr>* m_apps;
    const std::vector<std::string>* m_websites;
    std::function<bool()> m_boxShown;
};

class FullBlocklistDelegate : public RowHeightDelegate {
    Q_OBJECT
public:
    using RowHeightDelegate::RowHeightDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

// A read-only summary of everything a blocklist blocks, shown over the editor: the applications with
// their icons four to a row under "Blocked Apps", the addresses three to a row under "Blocked Sites". It
// takes the keyboard when it shows, closes with its close button, Escape or a click outside it, and
// follows no later change in the editor.
class FullBlocklistViewController : public QWidget {
    Q_OBJECT
public:
    explicit FullBlocklistViewController(QWidget* parent = nullptr);

    // Set by the editor before it shows the popover; reloadData() takes them in.
    std::vector<AppInfoPtr> fullListApps;
    std::vector<std::string> fullListWebsites;
    void reloadData();

    void closeButtonClicked();

    QPointer<QFrame> fullListBox;
    QPointer<QTableView> fullListTableView;
    QPointer<QAbstractButton> closeButton;
    FullBlocklistModel* model() const { return m_model; }

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    FullBlocklistModel* m_model = nullptr;
};

} // namespace calmora
