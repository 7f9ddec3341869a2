#pragma once

#include "app/navigation/NSNavigationController.h"

#include <QPointer>

namespace calmora {

class GreenButton;

// The page "HomeFirstTime": stands in for the home page until the person has started once, and leads to
// the immediate-session page.
class HomeFirstTimeViewController : public NSNavigationController {
    Q_OBJECT
public:
    explicit HomeFirstTimeViewController(QWidget* parent = nullptr);

    QPointer<GreenButton> startButton;

    void startButtonClicked();

protected:
    void viewDidLoad() override;
};

} // namespace calmora
