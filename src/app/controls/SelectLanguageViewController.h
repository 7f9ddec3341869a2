#pragma once

#include <QAbstractListModel>
#include <QWidget>

class QTableView;

namespace calmora {

// A two-row language table: row 0 "EN" with the image "en-US", every other row "ZH" with "zh-Hans".
// It only shows them; choosing is the language menu's.
class SelectLanguageViewController : public QWidget {
    Q_OBJECT
public:
    explicit SelectLanguageViewController(QWidget* parent = nullptr);

    QTableView* tableView() const { return m_tableView; }
    int numberOfRows() const;

private:
    class Rows : public QAbstractListModel {
    public:
        using QAbstractListModel::QAbstractListModel;
        int rowCount(const QModelIndex& parent = {}) const override;
        QVariant data(const QModelIndex& index, int role) const override;
    };

    Rows* m_rows;
    QTableView* m_tableView;
};

} // namespace calmora
