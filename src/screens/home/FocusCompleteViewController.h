#pragma once

#include "app/navigation/NSNavigationController.h"

#include <QPointer>

class QLabel;

namespace calmora {

class GreenButton;

// The page "FocusComplete": how long the person stayed focused, and the way to the share card.
class FocusCompleteViewController : public NSNavigationController {
    Q_OBJECT
public:
    explicit FocusCompleteViewController(QWidget* parent = nullptr);

    QPointer<QLabel> concludeTextView;
    QPointer<GreenButton> shareButton;

    void shareButtonClicked();

protected:
    void viewWillAppear() override;
    void viewDidAppear() override;

private:
    void buildInterface();
};

} // namespace calmora
