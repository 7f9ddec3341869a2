#pragma once

#include "app/controls/NSClickRowTableView.h"
#include "app/navigation/NSNavigationController.h"
#include "screens/common/PageOperations.h"
#include "values/BlocklistDisplayInfo.h"

#include <QPointer>

#include <cstdint>
#include <vector>

class QAbstractButton;
class QStandardItemModel;

namespace calmora {

// The page "Blocklists": the signed-in person's blocklists with their counts (the most used one tagged
// "frequently used"), and below them the exception list. A click opens the editor with the list's name;
// the add button opens it without one, for a new blocklist. The rows are read again each time the page
// appears and whenever the helper has downloaded blocklists; the store is only read.
class BlocklistsViewController : public NSNavigationController,
                                 public BlocklistsPageOperations,
                                 public NSClickRowTableViewDelegate {
    Q_OBJECT
public:
    explicit BlocklistsViewController(QWidget* parent = nullptr);
    ~BlocklistsViewController() override;

    // Reads the rows again off the interface thread and shows them when they arrive; a reply that a
    // later reload overtook is dropped.
    void reloadBlocklists() override;
    // Rows 0 to n - 1 open their blocklist in the editor, row n + 1 the exception list; the rest do
    // nothing.
    void clickRow(int row) override;
    void addBlocklistButtonClicked();

    // "12 apps 9 sites".
    static QString summaryText(const BlocklistDisplayInfo& row);

    QPointer<NSClickRowTableView> theTableView;
    QPointer<QAbstractButton> addButton;
    std::vector<BlocklistDisplayInfo> blocklists;
    BlocklistDisplayInfo exceptionlist;

signals:
    // The rows of a reload are shown.
    void blocklistsShown();

protected:
    void viewDidLoad() override;
    void viewWillAppear() override;
    void viewWillDisappear() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showRows();
    QWidget* makeCell(int row);
    QWidget* makeHeaderCell();
    QWidget* makeExceptionHeaderCell();
    static QString exceptionsTitle();
    QWidget* makeItemCell(const BlocklistDisplayInfo& row, bool showTag);
    void markCurrentRow();

    QStandardItemModel* m_model = nullptr;
    std::uint64_t m_reloads = 0;
};

} // namespace calmora
