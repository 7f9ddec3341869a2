#include "app/navigation/EmptyViewController.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace calmora {

EmptyViewController::EmptyViewController(QWidget* parent) : NSNavigationController(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scrollView = new QScrollArea(this);
    m_scrollView->setFrameShape(QFrame::NoFrame);
    m_scrollView->setWidgetResizable(true);
    m_scrollView->setWidget(new QWidget);
    m_vertScroller = m_scrollView->verticalScrollBar();
    layout->addWidget(m_scrollView);
}

QScrollArea* EmptyViewController::scrollView() const
{
    return m_scrollView;
}

QScrollBar* EmptyViewController::vertScroller() const
{
    return m_vertScroller;
}

// A light knob over the content, shown only while there is something to scroll.
void EmptyViewController::viewDidLoad()
{
    if (!m_scrollView || !m_vertScroller)
        return;
    m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scrollView->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_vertScroller->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 8px; margin: 0; }"
        "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 0.45); border-radius: 4px; "
        "min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
}

} // namespace calmora
