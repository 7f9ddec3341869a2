#pragma once

#include "app/navigation/NSNavigationController.h"

#include <QPointer>

class QLabel;
class QPushButton;

namespace calmora {

class GreenButton;
class TutorialDots;

// The page "Tutorial": three onboarding pages with a picture, a title and a subtitle, stepped through with
// back and next; the last one's start button remembers that the program has been launched and opens the
// sign-up page, or the main pages when someone is signed in already (the helper may have signed them in).
class TutorialViewController : public NSNavigationController {
    Q_OBJECT
public:
    explicit TutorialViewController(QWidget* parent = nullptr);

    QPointer<QLabel> imageView;
    QPointer<QLabel> titleView;
    QPointer<QLabel> subtitleView;
    QPointer<QPushButton> prevButton;
    QPointer<QPushButton> nextButton;
    QPointer<GreenButton> startButton;

    int currentIndex() const { return m_currentIndex; }
    // Shows the page at `index`, brought into the range of pages.
    void showPage(int index);

    void prevButtonClicked();
    void nextButtonClicked();
    void startButtonClicked();

protected:
    void viewDidLoad() override;

private:
    QPointer<TutorialDots> m_dots;
    int m_currentIndex = 0;
};

} // namespace calmora
