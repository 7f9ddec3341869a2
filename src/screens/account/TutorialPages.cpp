/*
 * Supplies the tutorial's fixed texts and the index arithmetic that decides which page and buttons
 * show, free of any widgets.
 */
#include "screens/account/TutorialPages.h"

#include <QtGlobal>

namespace calmora {

// QT_TRANSLATE_NOOP marks the texts for extraction but leaves them untranslated, so they must be
// translated when displayed. The static table lives until the program ends, which keeps the
// returned reference valid.
const std::array<TutorialPageContent, 3>& tutorialPageContents()
{
    static const std::array<TutorialPageContent, 3> pages = {{
        {"tutorial_page0",
         QT_TRANSLATE_NOOP("calmora::TutorialViewController", "Work Smarter, Not Just Harder"),
         QT_TRANSLATE_NOOP(
             "calmora::TutorialViewController",
             "Transform your screen time into productive time with Calmora, your ultimate companion "
             "for unlock true focus")},
        {"tutorial_page1",
         QT_TRANSLATE_NOOP("calmora::TutorialViewController", "Create a Customized Schedule"),
         QT_TRANSLATE_NOOP("calmora::TutorialViewController",
                           "Allocate specific time blocks for focusing on tasks and taking breaks")},
        {"tutorial_page2", QT_TRANSLATE_NOOP("calmora::TutorialViewController", "Tracking Your Progress"),
         QT_TRANSLATE_NOOP("calmora::TutorialViewController",
                           "Monitoring your focus time with Calmora's comprehensive reports")},
    }};
    return pages;
}

// With count 3, a request for 5 gives 2, -1 gives 0 and 1 stays 1. A count of 0 would give -1 for
// a request of 0, hence the need for a positive count.
int clampTutorialIndex(int requested, int count)
{
    if (requested >= count)
        return count - 1;
    if (requested <= 0)
        return 0;
    return requested;
}

// For three pages, index 0 gives next alone, index 1 gives previous and next, and index 2 gives
// previous and start. Next and start are opposites, so exactly one of them shows.
TutorialButtons tutorialButtonsFor(int index, int count)
{
    const bool last = index == count - 1;
    return {index != 0, !last, last};
}

} // namespace calmora
