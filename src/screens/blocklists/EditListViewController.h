#pragma once

#include "app/controls/BtOutlineView.h"
#include "app/navigation/NSNavigationController.h"
#include "screens/blocklists/FullBlocklistRows.h"
#include "screens/blocklists/WebsiteRows.h"
#include "values/AppCategory.h"
#include "values/Blocklist.h"
#include "values/WebsiteCategory.h"

#include <QPointer>

#include <optional>
#include <set>
#include <vector>

class QAbstractButton;
class QAction;
class QLabel;
class QScrollArea;
class QTabBar;
class QVBoxLayout;

namespace calmora {

class EditListOutlineModel;
class FullBlocklistViewController;
class GreenButton;
class StyleTextField;
class WebsiteButton;

// The page "EditList": one blocklist's name, the applications it blocks (Apps tab: the installed
// applications by category, each with a mark) and the websites it blocks (Websites tab: the catalogue's
// categories and websites as marks, and domains of the person's own). Its navigation data is the name of
// the blocklist to edit; without data it makes a new one. Saving stores the marks and asks the helper to
// reload the blocklist; leaving with the back button drops every change.
//
// The catalogue scan and the store run off the interface thread: the outline fills once they are done
// (isLoaded(), the loaded() signal).
class EditListViewController : public NSNavigationController, public BtOutlineViewDelegate {
    Q_OBJECT
public:
    explicit EditListViewController(QWidget* parent = nullptr);
    ~EditListViewController() override;

    BlocklistPtr blocklist;
    std::vector<AppCategoryPtr> categories;
    std::vector<WebsiteCategoryPtr> websiteCategories;
    std::vector<WebsiteCategoryPtr> websiteWebsites;
    std::vector<WebsiteRow> websiteRows;
    bool selectApp = true;
    std::optional<QString> savedNameText;
    std::optional<QString> savedAddSiteText;

    QPointer<BtOutlineView> outlineView; // the Apps tab
    QPointer<QScrollArea> websitesView;  // the Websites tab's rows
    QPointer<QAbstractButton> backButton;
    QPointer<StyleTextField> nameTextField;
    QPointer<QAction> nameClearButton;
    QPointer<QLabel> nameProblemLabel;
    QPointer<GreenButton> saveButton;
    QPointer<QTabBar> tabBar; // Apps, then Websites
    QPointer<QAbstractButton> fullListButton;
    QPointer<StyleTextField> addSiteTextField;
    QPointer<QAction> addSiteClearButton;
    QPointer<QAbstractButton> addSiteButton;
    QPointer<QLabel> addSiteProblemLabel;
    QPointer<FullBlocklistViewController> fullBlocklist; // the popover last shown

    bool isLoaded() const { return m_loaded; }
    EditListOutlineModel* outlineModel() const { return m_model; }

    // The rows of the Websites tab for the current lists.
    void buildWebsiteRows();
    bool isNameValid() const;
    // The name field is disabled: the exception list and the built-in blocklists keep their names.
    bool isNameFixed() const { return m_nameFixed; }
    void clearTextField(StyleTextField* field, std::optional<QString>& savedText);

    // Collects the marks into the blocklist, stores it off the interface thread and, once it is stored,
    // tells the helper and shows the main window's message; a failed save shows why instead.
    void saveBlocklist();
    // The popover with everything the blocklist blocks as the marks stand now.
    void showFullBlocklist();
    FullBlocklistContents fullBlocklistContents() const;
    // Adds the typed domain (when it is a host name) to the blocklist's own domains.
    void addCustomWebsite();

    // The outline's click report: a category row opens or closes, an application row flips its mark;
    // only on the Apps tab.
    void clickRow(BtOutlineView* outline, int row) override;

    void backButtonClicked();
    void saveButtonClicked();
    void nameClearButtonClicked();
    void tabAppsClicked();
    void tabWebsitesClicked();
    // Shows the Apps tab or the Websites tab, and selects it in the tab bar.
    void showTab(bool apps);
    void viewFullBlocklistButtonClicked();
    void blockCategoryButtonClicked(QAbstractButton* sender);
    void websiteButtonClicked(WebsiteButton* sender);
    void customWebsiteButtonClicked(WebsiteButton* sender);
    void addSiteButtonClicked();
    void addSiteClearButtonClicked();

    // The widget of a category row (its mark, name, count and chevron), while the Apps tab shows it.
    QWidget* categoryCell(int categoryIndex) const;

signals:
    // The outline shows the blocklist (after the first appearance's loading).
    void loaded();
    // A save ended: stored or not.
    void saveFinished(bool stored);

protected:
    void viewDidLoad() override;
    void viewWillAppear() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startLoading();
    void installHeader();
    void reloadOutline();
    void installRowWidgets();
    void installWebsiteRows();
    QWidget* makeNameCell();
    QWidget* makeTabCell();
    QWidget* makeCategoryCell(int categoryIndex);
    QWidget* makeWebsitesTabCell(const WebsiteRow& row);
    QWidget* makeWebsiteInputCell();
    QWidget* makeWebsiteButtonsCell(const WebsiteRow& row);
    QWidget* makeWebsiteTitleCell();
    void refreshCategoryCell(int categoryIndex);
    void fillCategoryCell(QWidget* cell, int categoryIndex);
    void updateSaveButton();
    void nameTextChanged(const QString& text);
    void addSiteTextChanged(const QString& text);
    void showDomainProblem(const QString& text);
    void expansionChanged(const QModelIndex& index);

    EditListOutlineModel* m_model = nullptr;
    QVBoxLayout* m_headerLayout = nullptr;
    std::set<std::string> m_otherNames;
    bool m_nameFixed = false;
    bool m_loading = false;
    bool m_loaded = false;
    bool m_saving = false;
};

} // namespace calmora
