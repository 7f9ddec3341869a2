#pragma once

#include "app/navigation/NSNavigationController.h"

class QScrollArea;
class QScrollBar;

namespace calmora {

// The page "Empty": a blank scroll view shown while the main window loads, before its start page.
class EmptyViewController : public NSNavigationController {
    Q_OBJECT
public:
    explicit EmptyViewController(QWidget* parent = nullptr);

    QScrollArea* scrollView() const;
    QScrollBar* vertScroller() const;

protected:
    void viewDidLoad() override;

private:
    QPointer<QScrollArea> m_scrollView;
    QPointer<QScrollBar> m_vertScroller;
};

} // namespace calmora
