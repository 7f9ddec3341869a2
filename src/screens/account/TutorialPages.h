#pragma once

#include <array>

namespace calmora {

// One onboarding page of the tutorial: its picture's name and its title and subtitle as translation keys
// (context "calmora::TutorialViewController").
struct TutorialPageContent {
    const char* image;
    const char* title;
    const char* subtitle;
};

// The tutorial's three pages, in order.
const std::array<TutorialPageContent, 3>& tutorialPageContents();

// A requested page index brought into 0 ... count - 1 (count above 0).
int clampTutorialIndex(int requested, int count);

// Which of the tutorial's buttons show on the page at `index` of `count`.
struct TutorialButtons {
    bool previous;
    bool next;
    bool start;
};
TutorialButtons tutorialButtonsFor(int index, int count);

} // namespace calmora
