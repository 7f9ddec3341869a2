/*
 * Fills a frameless table view with two fixed language rows, each a text with an image. The nested
 * model answers the view's queries by row and role from constants, so there is no data to keep in
 * step. The constructor turns off headers, grid, selection and focus, which leaves a table that
 * only displays.
 */
#include "app/controls/SelectLanguageViewController.h"

#include "app/controls/ControlImages.h"
#include "app/style/Palette.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>

namespace calmora {

int SelectLanguageViewController::Rows::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : 2;
}

QVariant SelectLanguageViewController::Rows::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const bool english = index.row() == 0;
    switch (role) {
    // Rows has no Q_OBJECT and so no translation context of its own; the context is spelled out
    // and has to match the one in the translations.
    case Qt::DisplayRole:
        return english ? QCoreApplication::translate("calmora::SelectLanguageViewController", "EN")
                       : QCoreApplication::translate("calmora::SelectLanguageViewController", "ZH");
    case Qt::DecorationRole:
        return controlImage(english ? QStringLiteral("en-US") : QStringLiteral("zh-Hans"));
    case Qt::ForegroundRole:
        return Palette::white();
    default:
        return {};
    }
}

SelectLanguageViewController::SelectLanguageViewController(QWidget* parent)
    : QWidget(parent), m_rows(new Rows(this)), m_tableView(new QTableView(this))
{
    m_tableView->setObjectName(QStringLiteral("LanguageCell"));
    m_tableView->setModel(m_rows);
    m_tableView->horizontalHeader()->hide();
    m_tableView->verticalHeader()->hide();
    // A list model has a single column, so stretching the last one fills the table's width.
    m_tableView->horizontalHeader()->setStretchLastSection(true);
    m_tableView->verticalHeader()->setDefaultSectionSize(32);
    m_tableView->setShowGrid(false);
    m_tableView->setFrameShape(QFrame::NoFrame);
    m_tableView->setSelectionMode(QAbstractItemView::NoSelection);
    m_tableView->setFocusPolicy(Qt::NoFocus);
    m_tableView->setIconSize(QSize(20, 20));
    m_tableView->viewport()->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tableView);
}

int SelectLanguageViewController::numberOfRows() const
{
    return m_rows->rowCount();
}

} // namespace calmora
