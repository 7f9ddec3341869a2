/*
 * Defines the palette's accessors through one macro, so that they differ only in name and hex
 * text. The first call of an accessor parses its text with colorFromHex, and later calls return a
 * reference to that same constant.
 */
#include "app/style/Palette.h"

#include "app/style/ColorFromHex.h"

namespace calmora {

// Function-local statics: made on first use, and C++ makes that first use safe from any thread.
#define CALMORA_PALETTE_ENTRY(name, hex)                                                                     \
    const QColor& Palette::name()                                                                            \
    {                                                                                                        \
        static const QColor color = colorFromHex(QStringLiteral(hex));                                       \
        return color;                                                                                        \
    }

// Each name must match a declaration in Palette: an entry without one does not compile, and a
// declaration without an entry fails to link once it is used. The hex text must be a literal,
// because QStringLiteral takes nothing else.
CALMORA_PALETTE_ENTRY(windowBackground, "#111827")
CALMORA_PALETTE_ENTRY(cardBackground, "#1F2937")
CALMORA_PALETTE_ENTRY(controlBackground, "#323B49")
CALMORA_PALETTE_ENTRY(selectionBackground, "#6A5AE0")
CALMORA_PALETTE_ENTRY(disabledGreen, "#86D7B0")
CALMORA_PALETTE_ENTRY(white, "#FFFFFF")
CALMORA_PALETTE_ENTRY(buttonTitle, "#FAFAFA")
CALMORA_PALETTE_ENTRY(green, "#0CAF60")
CALMORA_PALETTE_ENTRY(secondaryText, "#718096")
CALMORA_PALETTE_ENTRY(lightGrey, "#CBD5E0")
CALMORA_PALETTE_ENTRY(inactiveTabTitle, "#626974")
CALMORA_PALETTE_ENTRY(mutedText, "#979797")
CALMORA_PALETTE_ENTRY(yellow, "#FFD023")
CALMORA_PALETTE_ENTRY(ringTrack, "#103632")
CALMORA_PALETTE_ENTRY(popupFill, "#6772E5")

#undef CALMORA_PALETTE_ENTRY

} // namespace calmora
