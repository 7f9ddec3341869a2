#include "app/shell/Sidebar.h"

#include "app/controls/PageTabsAccessible.h"
#include "app/shell/ShellImages.h"
#include "app/style/FocusMark.h"
#include "app/style/Palette.h"
#include "app/style/TextStyle.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace calmora {

namespace {

constexpr int kWidth = 220;
constexpr int kRowHeight = 48;
constexpr int kImageSize = 24;
constexpr int kLogoSize = 40;

struct SidebarEntry {
    const char* pageId;
    const char* image;
    const char* label;
    const char* accessibilityId;
};

constexpr SidebarEntry kEntries[Sidebar::kRows] = {
    {"Home", "home-2", QT_TRANSLATE_NOOP("calmora::Sidebar", "Home"), "HomeTab"},
    {"Blocklists", "clipboard-list", QT_TRANSLATE_NOOP("calmora::Sidebar", "Blocklist"), "BlocklistTab"},
};

} // namespace

SidebarRow::SidebarRow(QWidget* parent)
    : QAbstractButton(parent), m_image(new QLabel(this)), m_label(new QLabel(this))
{
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    m_image->setProperty("tag", 1);
    m_image->setFixedSize(kImageSize, kImageSize);
    m_label->setProperty("tag", 2);
    setFontPixelSize(m_label, 15);
    for (QLabel* view : {m_image, m_label})
        view->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 0, 12, 0);
    layout->setSpacing(12);
    layout->addWidget(m_image);
    layout->addWidget(m_label, 1);
}

QLabel* SidebarRow::viewWithTag(int tag) const
{
    return tag == 1 ? m_image : tag == 2 ? m_label : nullptr;
}

void SidebarRow::setColor(const QColor& color)
{
    m_color = color;
    if (isVisible())
        drawImage();
    setTextColor(m_label, color);
}

// The image is drawn once the row is on screen: a start that shows a full page (the tutorial, the
// login) keeps the sidebar hidden, and draws none of its images before the window's first paint.
void SidebarRow::drawImage()
{
    if (m_imageColor == m_color)
        return;
    m_imageColor = m_color;
    m_image->setPixmap(tintedShellImage(m_image->property("imageResource").toString(),
                                        QSize(kImageSize, kImageSize), m_color));
}

void SidebarRow::showEvent(QShowEvent* event)
{
    drawImage();
    QAbstractButton::showEvent(event);
}

QSize SidebarRow::sizeHint() const
{
    return {kWidth - 32, kRowHeight};
}

// The row draws only its focus mark; the image and the label are its children.
void SidebarRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawFocusMark(this, painter, rect());
}

Sidebar::Sidebar(QWidget* parent) : QWidget(parent), m_rows(new QButtonGroup(this))
{
    setFixedWidth(kWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 24, 16, 24);
    layout->setSpacing(24);

    auto* brand = new QHBoxLayout;
    brand->setSpacing(12);
    m_logo = new QLabel(this);
    m_logo->setFixedSize(kLogoSize, kLogoSize);
    auto* name = new QLabel(QStringLiteral("Calmora"), this);
    setFontPixelSize(name, 20, QFont::Bold);
    setTextColor(name, Palette::buttonTitle());
    brand->addWidget(m_logo);
    brand->addWidget(name, 1);
    layout->addLayout(brand);

    // The rows are the page tabs of a list of their own, which assistive technology reads as such.
    auto* list = new QWidget(this);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    m_rows->setExclusive(true);
    for (int row = 0; row < kRows; ++row) {
        auto* view = new SidebarRow(list);
        const SidebarEntry& entry = kEntries[row];
        view->viewWithTag(1)->setObjectName(QString::fromLatin1(entry.accessibilityId));
        view->viewWithTag(1)->setProperty("imageResource", QString::fromLatin1(entry.image));
        view->setObjectName(QString::fromLatin1(entry.pageId));
        const QString label = tr(entry.label);
        view->setText(label); // what assistive technology reads
        view->viewWithTag(2)->setText(label);
        view->setColor(Palette::secondaryText());
        m_rows->addButton(view, row);
        rows->addWidget(view);
    }
    readAsPageTabs(list, m_rows);
    layout->addWidget(list);
    layout->addStretch();
    connect(m_rows, &QButtonGroup::idClicked, this, &Sidebar::rowClicked);
}

void Sidebar::showEvent(QShowEvent* event)
{
    // Like the rows' images, the logo is drawn once the sidebar is first on screen.
    if (m_logo->pixmap().isNull())
        m_logo->setPixmap(shellImage(QStringLiteral("logo-group"), QSize(kLogoSize, kLogoSize)));
    QWidget::showEvent(event);
}

QString Sidebar::pageIdForRow(int row)
{
    return row >= 0 && row < kRows ? QString::fromLatin1(kEntries[row].pageId) : QString();
}

int Sidebar::rowOfPage(const QString& pageId)
{
    if (pageId == QLatin1String("HomeFirstTime"))
        return 0;
    for (int row = 0; row < kRows; ++row) {
        if (pageId == QLatin1String(kEntries[row].pageId))
            return row;
    }
    return -1;
}

SidebarRow* Sidebar::rowView(int row) const
{
    return qobject_cast<SidebarRow*>(m_rows->button(row));
}

void Sidebar::setSelectedRow(int row)
{
    if (SidebarRow* view = rowView(row)) {
        view->setChecked(true);
        return;
    }
    // An exclusive group keeps one button checked; none may be while no row is selected.
    m_rows->setExclusive(false);
    for (QAbstractButton* button : m_rows->buttons())
        button->setChecked(false);
    m_rows->setExclusive(true);
}

void Sidebar::selectRow(int row)
{
    if (SidebarRow* view = rowView(row))
        view->click();
}

int Sidebar::checkedRow() const
{
    return m_rows->checkedId();
}

} // namespace calmora
