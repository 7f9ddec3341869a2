#pragma once

#include <QAbstractButton>
#include <QString>
#include <QWidget>

class QButtonGroup;
class QLabel;

namespace calmora {

// One row of the sidebar: a checkable button holding the row's image (tag 1) and label (tag 2). The image's
// object name is the row's identifier ("HomeTab", "BlocklistTab").
class SidebarRow : public QAbstractButton {
    Q_OBJECT
public:
    explicit SidebarRow(QWidget* parent = nullptr);

    // The row's subviews by their tag: 1 the image, 2 the label.
    QLabel* viewWithTag(int tag) const;
    // Tints the image and colours the label.
    void setColor(const QColor& color);
    QColor color() const { return m_color; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void drawImage();

    QLabel* m_image;
    QLabel* m_label;
    QColor m_color;
    QColor m_imageColor; // the colour the image was last drawn in
};

// The sidebar of the main window: the program's name and one row per main page, an exclusive group of
// checkable buttons, which assistive technology reads as the page tabs of a page tab list, the checked row
// selected. A click on a row is reported whatever the row's state, so a row that shows as selected can
// never swallow a click; which row shows as selected is the main window's to say.
class Sidebar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRows = 2;

    explicit Sidebar(QWidget* parent = nullptr);

    // The page identifier of a row ("Home", "Blocklists"); empty for any other row.
    static QString pageIdForRow(int row);
    // The row whose own page `pageId` is, or -1. The Home row's page is "HomeFirstTime" until the first
    // session.
    static int rowOfPage(const QString& pageId);

    int numberOfRows() const { return kRows; }
    // The row's view; null for a row the sidebar does not have.
    SidebarRow* rowView(int row) const;
    // The row that shows as selected (its button checked), or none for -1. Tells nobody.
    void setSelectedRow(int row);
    // Chooses the row as a click on it does.
    void selectRow(int row);
    int checkedRow() const;

signals:
    // A row was clicked, or chosen with the keyboard.
    void rowClicked(int row);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QButtonGroup* m_rows;
    QLabel* m_logo;
};

} // namespace calmora
