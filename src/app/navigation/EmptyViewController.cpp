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

// A light knob over the content (the application's scroll bars), shown only while there is something to
// scroll; the page itself stays transparent over the window.
void EmptyViewController::viewDidLoad()
{
    if (!m_scrollView || !m_vertScroller)
        return;
    m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scrollView->viewport()->setAutoFillBackground(false);
    m_scrollView->setFocusPolicy(Qt::NoFocus); // a blank placeholder is no stop for the Tab key
    if (QWidget* content = m_scrollView->widget())
        content->setAutoFillBackground(false);
}

} // namespace calmora
