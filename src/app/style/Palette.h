#pragma once

#include <QColor>

namespace calmora {

// The interface's fixed colours. Each is made from its hex text the first time it is asked for and then
// shared for the life of the process; the first use may come from any thread.
class Palette {
public:
    Palette() = delete;

    static const QColor& windowBackground();    // #111827
    static const QColor& cardBackground();      // #1F2937
    static const QColor& controlBackground();   // #323B49
    static const QColor& selectionBackground(); // #6A5AE0
    static const QColor& disabledGreen();       // #86D7B0
    static const QColor& white();               // #FFFFFF
    static const QColor& buttonTitle();         // #FAFAFA
    static const QColor& green();               // #0CAF60
    static const QColor& secondaryText();       // #718096
    static const QColor& lightGrey();           // #CBD5E0
    static const QColor& inactiveTabTitle();    // #626974
    static const QColor& mutedText();           // #979797
    static const QColor& yellow();              // #FFD023
    static const QColor& ringTrack();           // #103632
    static const QColor& popupFill();           // #6772E5
};

} // namespace calmora
